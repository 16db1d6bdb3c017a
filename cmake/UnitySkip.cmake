# Unity build of the test configuration: every target that compiles C++ units
# compiles them in batches, except the units named below. Each is compiled on
# its own because a name it defines file-locally (anonymous namespace, static
# function, or a global enumerator of a header) clashes with one of another
# unit that may land in the same batch.

# Paths relative to the source root.
set(HV_UNITY_SKIP
    # file-local helper names shared by the component stream and registry units
    platform/ComponentStreamWriter.cpp platform/ComponentStreamReader.cpp platform/Messages.cpp
    platform/ClassRegistry.cpp platform/Registry.cpp
    base/networking/OverlapHandler.cpp base/controls/QvPrinter.cpp
    # command tables: each unit defines the same file-local helpers
    app/HelpCommands.cpp app/MarketCommands.cpp app/NewsCommands.cpp app/PortfolioCommands.cpp
    app/ProfileCommands.cpp app/QuoteWindowCommands.cpp app/SymbolCommands.cpp app/WorkspaceTabs.cpp
    chart/GannTools.cpp chartui/ChartProperties.cpp chartui/IndicatorDialogs.cpp chartui/IndicatorProperties.cpp
    core/host/HostServices.cpp localfeed/storage/MetaStockCodec.cpp marketui/OptionChainModel.cpp
    marketui/OrderBookForm.cpp serverfeed/dialogs/LoginForm.cpp serverfeed/dialogs/SearchForm.cpp
    serverfeed/dialogs/ServerSettingsForm.cpp serverfeed/feed/SymbolRecords.cpp
    # file-local helpers or types named as those of another unit of the same target
    app/LookupCommands.cpp app/SharingCommands.cpp app/WindowIcons.cpp base/threads/XvThreads.cpp
    chartui/StrategyPropForm.cpp chartui/WindowProperties.cpp chartui/ToolProperties.cpp
    tools/dataserver/SyntheticMarket.cpp marketui/OptionChainForm.cpp marketui/TickerScrollForm.cpp
    marketui/TimeSaleForm.cpp tests/app/EndToEndHostileTest.cpp tests/app/TabSheetFormTest.cpp
    tests/base/XvCompressTest.cpp tests/chart/ChartStreamingTest.cpp tests/chartui/ToolPropertiesTest.cpp
    tests/serverfeed/OnlineHistoryTest.cpp tests/studies/ClassicSignalsTest.cpp tests/chart/ChartMouseTest.cpp
    # tests/SlotOf.h defines SLOT, which Qt's headers in an earlier unit of a batch define already
    tests/base/InternalParamTest.cpp tests/core/ContractTest.cpp
    # hpDaily and the other periodicities: base/SymbolHistory.h against core/contract/DataFeedTypes.h
    core/api/ApiIntf.cpp
    # TLookupParams: serverfeed/client/KvtInfoRequests.h against core/contract/DataFeedTypes.h
    serverfeed/feed/ServerRequests.cpp tests/serverfeed/InfoRequestsTest.cpp tests/serverfeed/RequestDispatchTest.cpp
    tests/serverfeed/CutRepliesTest.cpp tests/serverfeed/DispatchBacklogTest.cpp tests/serverfeed/KvtConnectionTest.cpp
    # the studies' price enumerators and TAnalisysTool against the chart tool tests' own; a study
    # adding helper named as one of another study test
    tests/chart/ChartRenderTest.cpp tests/studies/StudyStrokesTest.cpp
    # test fixtures and helpers of the same name in several test units
    tests/app/MainFormTest.cpp tests/base/XvTimeZoneTest.cpp tests/base/storage/PagedStorageTest.cpp
    tests/base_controls/XvUtilsTest.cpp tests/chart/PeriodToolsTest.cpp tests/chartui/ChartStrategyTest.cpp
    tests/chartui/StrategyPropFormTest.cpp tests/core/WindowHelpersTest.cpp tests/core/WorkspaceTest.cpp
    tests/localfeed/LocalRequestsTest.cpp tests/marketui/ActivityProfileStorageTest.cpp
    tests/marketui/NewsTickerTest.cpp tests/marketui/NewsWindowsTest.cpp tests/marketui/OptionChainFormTest.cpp
    tests/studies/StudyBaseTest.cpp
)

# Targets left out of batching altogether.
set(HV_UNITY_SKIP_TARGETS
)

function(hv_unity_targets out dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    hv_unity_targets(more ${sub})
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(hv_unity_build_all)
  set(skip)
  foreach(f ${HV_UNITY_SKIP})
    list(APPEND skip ${CMAKE_SOURCE_DIR}/${f})
  endforeach()
  hv_unity_targets(targets ${CMAKE_SOURCE_DIR})
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
       OR t IN_LIST HV_UNITY_SKIP_TARGETS)
      continue()
    endif()
    set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
    # gcc warns of a class with a base or field of an anonymous namespace
    # when it is defined outside the main file, which in a batch every unit
    # but the first is; the batch is still one translation unit.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${t} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
    endif()
    get_target_property(srcs ${t} SOURCES)
    get_target_property(srcdir ${t} SOURCE_DIR)
    foreach(src ${srcs})
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${srcdir} NORMALIZE OUTPUT_VARIABLE abs)
      if(abs IN_LIST skip)
        set_source_files_properties(${abs} TARGET_DIRECTORY ${t} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()

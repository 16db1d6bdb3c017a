/*
 * Builds and owns the application's long-lived services, loads the data feeds and plug-ins, and
 * takes them down again in a fixed order. The constructor prepares storage, journal, container,
 * alerts and timers and posts an activation; Activate then runs from the message loop, loads the
 * two feeds and reads the saved data. StartPlugins follows separately, because the default API
 * server needs the online feed. Shutdown removes the plug-ins before the feeds, and the destructor
 * repeats it before freeing the services. The state sits in one TData, where the flags Activated,
 * PluginsStarted and FeedsUnloaded make the matching steps run once.
 */
#include "core/MainDataModule.h"

#include "base/storage/CompoundStorage.h"
#include "core/api/ApiServer.h"
#include "base/storage/StorageFormat.h"
#include "base/threads/TaskInc.h"
#include "base/threads/XvActivator.h"
#include "base/XvVersionInfo.h"
#include "core/alerts/AlertMonitor.h"
#include "core/ApplicationData.h"
#include "core/host/DataFeedContainer.h"
#include "core/api/FeedClientService.h"
#include "core/host/FeedRegistry.h"
#include "core/host/HostServices.h"
#include "core/host/JavaRuntime.h"
#include "core/api/LookupServer.h"
#include "core/MainWindowLink.h"
#include "core/host/PluginModule.h"
#include "core/Symbols.h"
#include "core/TimeSynchronizer.h"
#include "core/trading/TradeOrders.h"
#include "core/trading/TradingFeedListener.h"
#include "core/UserPrompts.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/ExceptionHandler.h"
#include "platform/Messages.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/SettingsStore.h"
#include "platform/Translator.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <cstdio>

TMainDataModule* MainDataModule = nullptr;

namespace {

// The leading backslash differs between these keys. This one has none, as the settings stores take
// it; the build check puts one in front before giving it to TRegistry.
const char* const CommonKey = "Software\\Orvel\\Halvern\\2.0\\Common";
const char* const EnvironmentKey = "Software\\Orvel\\Halvern\\2.0\\Environment";
const char* const FormsKey = "SOFTWARE\\Orvel\\Halvern\\2.0\\Settings\\Forms";
const char* const ColorSchemesKey = "Software\\Orvel\\Halvern\\2.0\\Settings\\Grid Color Schemes";
const char* const GridColumnsKey = "Software\\Orvel\\Halvern\\2.0\\Settings\\Grid Columns";
const char* const MainMenuKey = "\\Software\\Orvel\\Halvern\\2.0\\Settings\\Main Menu";
const char* const PluginsKey = "\\Software\\Orvel\\Halvern\\2.0\\Plugins\\";
// The constructor reads the language from here and SetLanguage writes it here, both under the
// current user, so the two must keep using the same key and value name.
const char* const LanguageKey = "\\Software\\Halvern\\2.0\\Common\\";
const char* const CurrentLanguage = "Current Language";
constexpr int ServantFactor = 16;
constexpr uint32_t StorageGrowth = 4096;
constexpr uint32_t StorageCache = 409600;

// Sync message parameters.
enum TSyncKind : intptr_t { skDialUp = 0, skWarning = 1, skRun = 2 };

// The Java runtime when no Java support is installed: never starts a VM.
class TInactiveJavaRuntime final : public IJavaRuntime {
public:
    // Always false, in step with SetActive, which refuses to switch the runtime on.
    bool Active() const override { return false; }
    void SetActive(bool active) override
    {
        // Throwing, rather than ignoring the request, lets Activate write the reason to the
        // journal when the settings name a runtime. Switching off is accepted, since the runtime
        // is never on.
        if (active)
            throw Exception("The Java runtime is not available");
    }
    // Root, class path and debug flag are only remembered, so callers read back what they set
    // although nothing uses the values here.
    std::string Root() const override { return FRoot; }
    void SetRoot(const std::string& root) override { FRoot = root; }
    std::string ClassPath() const override { return FClassPath; }
    void SetClassPath(const std::string& classPath) override { FClassPath = classPath; }
    bool Debug() const override { return FDebug; }
    void SetDebug(bool debug, const std::string&) override { FDebug = debug; }

private:
    std::string FRoot, FClassPath;
    bool FDebug = false;
};

// The local API server as a service that stops before the feeds unload.
class TApiServerService final : public IFeedClientService {
public:
    TApiServerService(IDataFeed* feed, uint16_t port) : FListener(std::make_unique<TClientApiListener>(feed, port)) {}
    // Stopping destroys the listener, so a stopped service cannot be started again; a new one has
    // to be made. A second Stop finds a null pointer and does nothing.
    void Stop() override { FListener.reset(); }

private:
    std::unique_ptr<TClientApiListener> FListener;
};

std::string ExceptionText(std::exception_ptr e)
{
    return ExceptionMessage(e);
}

} // namespace

// Members are destroyed in reverse order of declaration. Host stands before the module lists, so a
// library still held at the end goes before the host object it was given. The destructor resets
// most of the others by hand, in an order of its own.
struct TMainDataModule::TData {
    TMainDataModuleOptions Options;
    // Filled only when the options bring no prompts. Prompts points either here or at the caller's
    // object, which is not owned and has to outlive the module.
    std::unique_ptr<IUserPrompts> OwnPrompts;
    IUserPrompts* Prompts = nullptr;

    TSettingsStore Common{HKEY_LOCAL_MACHINE, CommonKey};
    TSettingsStore Environment{HKEY_CURRENT_USER, EnvironmentKey};
    TSettingsStore CurrentSettings{HKEY_CURRENT_USER, FormsKey};
    TSettingsStore ColorScheme{HKEY_CURRENT_USER, ColorSchemesKey};
    TSettingsStore GridColumn{HKEY_CURRENT_USER, GridColumnsKey};

    std::unique_ptr<TMessageReceiver> SyncWindow;
    // Set to a registered type in the constructor; RunOnGui posts with it and SyncWindow handles
    // it.
    QEvent::Type SyncMessage = QEvent::None;
    std::unique_ptr<TCompoundStorage> Storage;
    std::unique_ptr<TApplicationStreams> Streams;
    std::unique_ptr<TApplicationData> AppData;
    std::unique_ptr<TDataFeedContainer> Container;
    std::unique_ptr<TXvActivator> Activator;
    std::unique_ptr<QTimer> TimeTimer;
    std::unique_ptr<QTimer> TerminateTimer;
    std::unique_ptr<TMainHost> Host;

    // Owns the feed libraries. LocalFeed and OnlineFeed point at objects obtained from them, so
    // those pointers are cleared before a library here is released.
    std::vector<std::unique_ptr<TPluginModule>> FeedModules; // in load order
    // Not owned. Atomic, so OnlineFeed() and LocalFeed() can be read from another thread while the
    // feeds are loaded or cleared.
    std::atomic<IDataFeed*> LocalFeed{nullptr};
    std::atomic<IDataFeed*> OnlineFeed{nullptr};
    std::vector<std::unique_ptr<TPluginItem>> Plugins;

    std::unique_ptr<IAlertService> Alerts;
    std::unique_ptr<ITimeSyncService> TimeSync;
    std::unique_ptr<IFeedClientService> LookupServer;
    std::unique_ptr<IFeedClientService> ApiServer;
    std::unique_ptr<IJavaRuntime> Jre;
    std::unique_ptr<TTradingFeedListener> TradingListener;
    std::vector<std::pair<std::string, std::string>> JavaSources;
    // Not owned and null until SetMainWindow is called, so each use checks it first.
    IMainWindowLink* MainWindow = nullptr;

    // True only while LoadDataFeeds runs. UnloadDataFeeds reads it to keep from unloading a feed
    // that is still starting.
    bool Loading = false;
    bool Activated = false;
    bool PluginsStarted = false;
    bool FeedsUnloaded = false;
    // Set by RequestTerminate and polled once a second by TerminateTimer.
    std::atomic<bool> TerminateRequested{false};
    std::atomic<bool> TimeSyncAllowed{false};
    std::vector<std::string> EarlyJournal; // lines met before the journal exists
};

TMainDataModule::TMainDataModule(TMainDataModuleOptions options, QObject* owner)
    : QObject(owner), d(std::make_unique<TData>())
{
    d->Options = std::move(options);
    if (d->Options.Prompts) {
        d->Prompts = d->Options.Prompts;
    } else {
        d->OwnPrompts = std::make_unique<TMessageBoxPrompts>();
        d->Prompts = d->OwnPrompts.get();
    }
    // The host exists before any feed or plug-in is loaded, because both are handed its address.
    d->Host = std::make_unique<TMainHost>(*this);

    // 1. The task pool (the process shares one).
    StartTaskIncubator(ServantFactor);

    // 2. The language kept by the last run.
    {
        // The journal does not exist yet, so a language that cannot be set leaves its message in
        // EarlyJournal and start-up goes on.
        TRegistry reg(HKEY_CURRENT_USER);
        if (reg.OpenKeyReadOnly(LanguageKey) && reg.ValueExists(CurrentLanguage)) {
            try {
                TLanguageDispatcher::Instance().SetLanguage(reg.ReadString(CurrentLanguage));
            } catch (const Exception& e) {
                d->EarlyJournal.push_back(e.Message());
            }
        }
    }

    // 3. The receiver of the feeds' calls that must reach the GUI thread.
    d->SyncMessage = RegisterWindowMessage("Sync");
    d->SyncWindow = std::make_unique<TMessageReceiver>();
    // The record type must match the kind in WParam: a string for skWarning, a function for skRun.
    // With any other record the dynamic_cast gives null and the message is dropped without effect.
    d->SyncWindow->SetHandler(d->SyncMessage, [this](TMessage& m) {
        switch (m.WParam) {
        case skWarning:
            if (auto* r = dynamic_cast<TMessageRecord<std::string>*>(m.Data.get()))
                d->Prompts->ShowWarning(r->Value);
            break;
        case skRun:
            if (auto* r = dynamic_cast<TMessageRecord<std::function<void()>>*>(m.Data.get()))
                r->Value();
            break;
        default: // skDialUp: always connected here
            break;
        }
    });

    // 4. The storage file; its page map is rebuilt at every start.
    std::string storageFile = d->Options.StorageFile;
    if (storageFile.empty())
        storageFile = DataDir() + "console.cds";
    // The folder has to be there before the storage file is opened in it, as on a first run.
    ForceDirectories(ExtractFileDir(storageFile));
    // Must come before the storage is opened, or the old page map would still be there. The result
    // is ignored because the file may well not exist.
    std::remove(PageMapFileName(storageFile).c_str());
    d->Storage = std::make_unique<TCompoundStorage>(storageFile, StorageGrowth, StorageCache);
    d->Streams = std::make_unique<TApplicationStreams>(*d->Storage);

    // 5. Application data, the container and the services.
    d->AppData = std::make_unique<TApplicationData>();
    // AppData is set by now, so JournalLine writes to the journal and no longer appends to the
    // list being walked. Each line also saves the application data, which is why Streams had to be
    // made in step 4.
    for (const std::string& line : d->EarlyJournal)
        JournalLine(line);
    d->EarlyJournal.clear();
    d->Container = std::make_unique<TDataFeedContainer>();
    d->Container->OnReceiveTick = [this](TDataFeedContainer*, const std::string& dataFeed, const std::string& ident,
                                         bool exists, const TTickData& tick) {
        // The check is needed at both ends of the module's life: this handler is installed before
        // Alerts is created, and the destructor frees Alerts before the container.
        if (d->Alerts)
            d->Alerts->TestTick(dataFeed, ident, exists, tick);
    };
    // A new alert asks for the symbol's snapshot: the quote as it stands now
    // is tested at once, not only the next trade.
    d->Container->OnReceiveTickSnapshot = d->Container->OnReceiveTick;
    // Without a factory the inactive runtime stands in, so jreMain() has an object to return.
    d->Jre = d->Options.CreateJavaRuntime ? d->Options.CreateJavaRuntime() : std::make_unique<TInactiveJavaRuntime>();
    d->TradingListener = std::make_unique<TTradingFeedListener>();
    if (d->Options.CreateAlerts)
        d->Alerts = d->Options.CreateAlerts(*this);
    else
        d->Alerts = std::make_unique<TAlertMonitor>(*this, TAlertHooks{});
    if (d->Options.CreateTimeSync)
        d->TimeSync = d->Options.CreateTimeSync(*this);
    else
        d->TimeSync = std::make_unique<TTimeSynchronizer>(
            d->Environment, [this](const std::string& line) { AddJournalMessage(line); });

    // Only prepared here. Activate starts it once the feeds and saved data have been dealt with,
    // and UnloadDataFeeds stops it.
    d->TimeTimer = std::make_unique<QTimer>();
    d->TimeTimer->setInterval(1000);
    QObject::connect(d->TimeTimer.get(), &QTimer::timeout, [this] {
        if (d->TimeSync)
            d->TimeSync->TimerTick();
    });
    // Termination is polled so that RequestTerminate needs to do no more than set a flag. The
    // request is therefore acted on up to about a second later, from the message loop.
    d->TerminateTimer = std::make_unique<QTimer>();
    d->TerminateTimer->setInterval(1000);
    QObject::connect(d->TerminateTimer.get(), &QTimer::timeout, [this] {
        if (!d->TerminateRequested)
            return;
        // Stopped first, so OnTerminate is called once even if it takes longer than a second or
        // runs a message loop of its own.
        d->TerminateTimer->stop();
        if (OnTerminate)
            OnTerminate();
        else
            QCoreApplication::quit();
    });
    d->TerminateTimer->start();

    // 6. The mailslot lookup server.
    try {
        // The default server gets a function instead of a feed pointer: the online feed is loaded
        // only in Activate, and the pointer goes back to null when the feeds unload. If the server
        // cannot start, the application runs without it.
        if (d->Options.CreateLookupServer)
            d->LookupServer = d->Options.CreateLookupServer(*this);
        else
            d->LookupServer = std::make_unique<TMailSlotLookupServer>([this] { return OnlineFeed(); });
    } catch (const Exception& e) {
        JournalLine("The lookup server did not start: " + e.Message());
    }

    // 7. Build check: a new build forgets the main menu layout and lets the
    // OEM start-up run again.
    {
        int build = d->Options.BuildNumber;
        // A negative build number in the options means that the program's own version information
        // is used.
        if (build < 0)
            build = TXvVersionInfo().Build();
        TRegistry reg(HKEY_CURRENT_USER);
        // This is CommonKey under the current user, not the machine-wide key that stCommon()
        // opens. If it cannot be opened, the whole build check is skipped.
        if (reg.OpenKey(std::string("\\") + CommonKey, true)) {
            // The leading zero gives stol a digit to read when the value is missing, empty or not
            // a string: "" becomes "0" and yields 0, while "123" becomes "0123" and yields 123.
            const std::string last = "0" + (reg.ValueExists("Last Build") && reg.GetDataType("Last Build") == rdString
                                                ? reg.ReadString("Last Build")
                                                : std::string());
            long lastBuild = 0;
            try {
                lastBuild = std::stol(last);
            } catch (const std::exception&) {
                // Reached when the stored number is too large for a long. As -1 it differs from
                // any build number of zero or more, so it counts as a new build.
                lastBuild = -1;
            }
            // Written at each start, before the comparison, so the reset below happens only at the
            // first start of a build. With 41 stored and build 42 running, 42 is written and the
            // reset runs; the next start finds 42 and leaves the menu alone.
            reg.WriteString("Last Build", std::to_string(build));
            if (lastBuild != build) {
                TRegistry user(HKEY_CURRENT_USER);
                user.DeleteKey(MainMenuKey);
                d->Environment.WriteBool("OEMRan", false);
            }
        }
    }

    // 8. The activation runs from the message loop once start-up is done.
    d->Activator = std::make_unique<TXvActivator>();
    // Execution is only posted, so the constructor has returned and MainDataModule is set before
    // the feeds start to load.
    d->Activator->OnExecute = [this](TXvActivator*) { Activate(); };
    d->Activator->PostExecute();

    MainDataModule = this;
}

TMainDataModule::~TMainDataModule()
{
    // The global is cleared only if it still refers to this object, so a module created later
    // keeps its own entry.
    if (MainDataModule == this)
        MainDataModule = nullptr;
    // Whatever the main window left loaded goes now, in the shutdown order.
    try {
        // Harmless after an earlier Shutdown: the plug-in list is then empty and FeedsUnloaded
        // makes the feed part return at once. An exception must not leave a destructor, hence the
        // catch-all.
        Shutdown();
    } catch (...) {
        HandleException(std::current_exception());
    }
    d->Activator.reset();
    d->SyncWindow.reset(); // posted calls die with it
    d->TimeTimer.reset();
    d->TerminateTimer.reset();
    if (d->TimeSync)
        d->TimeSync->Abandon();
    d->TimeSync.reset();
    // Goes before the container, whose tick handler tests this pointer and does nothing once it is
    // null.
    d->Alerts.reset();
    // The last save needs AppData, Streams and Storage, so it comes before they are released.
    // Streams then goes before Storage, because it was built on a reference to it.
    SaveApplicationData();
    d->Container.reset();
    d->Streams.reset();
    d->Storage.reset();
    // UnloadDataFeeds has normally stopped the pool already; this covers a Shutdown that an
    // exception cut short.
    if (TaskIncubatorStarted())
        StopTaskIncubator();
}

// ---- lifecycle

void TMainDataModule::Activate()
{
    // The flag is set before the feeds are loaded, so a nested call made while they load returns
    // instead of loading them twice.
    if (d->Activated)
        return;
    d->Activated = true;
    LoadDataFeeds();
    try {
        // Listeners are notified only when data was really read. A failed read is journalled and
        // the start goes on with the application data as it stands.
        if (d->Streams->ReadApplicationData(*d->AppData))
            d->AppData->NotifyAll();
    } catch (const Exception& e) {
        JournalLine("The application data could not be read: " + e.Message());
    }
    // A Java virtual machine only when the settings name a runtime.
    const std::string jvm = d->Environment.ReadString("Java Runtime Library");
    // Debug mode and root are set before SetActive, the call that brings the runtime up. A
    // failure, including the refusal of the inactive runtime, costs one journal line and nothing
    // more.
    if (!jvm.empty()) {
        try {
            d->Jre->SetDebug(d->Environment.ReadBool("Java Debug", false), "JDebug");
            d->Jre->SetRoot(jvm);
            d->Jre->SetActive(true);
        } catch (const Exception& e) {
            JournalLine(e.Message());
        }
    }
    d->TimeTimer->start();
}

bool TMainDataModule::Activated() const
{
    return d->Activated;
}

void TMainDataModule::LoadDataFeeds()
{
    // The flag has to be cleared on the error path too. Left true, it would make later calls of
    // UnloadDataFeeds stop the clients and the pool but keep the feeds.
    d->Loading = true;
    try {
        d->LocalFeed = LoadDataFeed("Local Data Feed");
        d->OnlineFeed = LoadDataFeed("OnLine Data Feed");
    } catch (...) {
        d->Loading = false;
        throw;
    }
    d->Loading = false;
}

// Loads one feed library, asks it for its feed and attaches the host. It returns null when there
// is no usable feed; the reason is journalled except when no path is set or the library hands back
// a null feed. Until the module is moved into FeedModules the local pointer owns it, so each early
// return also lets go of the library.
IDataFeed* TMainDataModule::LoadDataFeed(const std::string& valueName)
{
    // Feed paths come from the machine settings alone.
    const std::string path = TSettingsStore(HKEY_LOCAL_MACHINE, CommonKey, raMachineOnly).ReadString(valueName);
    if (path.empty())
        return nullptr;
    std::string error;
    std::unique_ptr<TPluginModule> module = TPluginModule::Load(path, error);
    if (!module) {
        JournalLine("Data feed not loaded: " + error);
        return nullptr;
    }
    // Paths can differ and still name one library, so handles are compared. If both settings lead
    // to the same library, the local feed keeps it and the online feed stays null.
    for (const auto& m : d->FeedModules)
        if (m->Handle() == module->Handle()) {
            // The same library again: closing this handle only drops the
            // reference that this load added.
            JournalLine("Data feed not loaded: \"" + path + "\" is loaded already");
            return nullptr;
        }
    auto get = module->ExportAs<TGetDataFeedProc>(GetDataFeedExport);
    if (!get) {
        JournalLine("Data feed not loaded: \"" + path + "\" has no GetDataFeed");
        return nullptr;
    }
    IDataFeed* feed = nullptr;
    try {
        get(&feed);
    } catch (...) {
        JournalLine("Data feed \"" + path + "\" failed to start: " + ExceptionText(std::current_exception()));
        // The library may have set up part of its state before it failed, so its finalize export
        // is called, if it has one, while the code is still loaded. A second failure there is
        // journalled too.
        if (auto fin = module->ExportAs<TFinalizeProc>(FinalizeExport)) {
            try {
                fin();
            } catch (...) {
                JournalLine("Data feed \"" + path + "\" failed to finish: " + ExceptionText(std::current_exception()));
            }
        }
        return nullptr;
    }
    if (!feed)
        return nullptr;
    // The module is stored before the feed is registered and given the host, so the library stays
    // loaded for as long as the feed can be called.
    d->FeedModules.push_back(std::move(module));
    RegisterDataFeed(feed);
    feed->AddHost(d->Host.get());
    return feed;
}

// Call this after Activate has loaded the feeds. With no online feed and no factory, no API server
// is made, and PluginsStarted keeps a later call from trying again.
void TMainDataModule::StartPlugins()
{
    if (d->PluginsStarted)
        return;
    d->PluginsStarted = true;
    LoadPlugins();
    // The menu is built after loading, when the plug-in list is filled. Without a main window this
    // step is left out.
    if (d->MainWindow)
        d->MainWindow->BuildPluginMenu();
    try {
        if (d->Options.CreateApiServer)
            d->ApiServer = d->Options.CreateApiServer(*this);
        else if (IDataFeed* online = OnlineFeed())
            d->ApiServer = std::make_unique<TApiServerService>(online, d->Options.ApiPort);
    } catch (const Exception& e) {
        JournalLine("The local API server did not start: " + e.Message());
    }
}

void TMainDataModule::LoadPlugins()
{
    // As with the feeds, library paths are taken from the machine settings alone, never from the
    // user's.
    TRegistry reg(HKEY_LOCAL_MACHINE, raMachineOnly);
    if (!reg.OpenKeyReadOnly(PluginsKey))
        return;
    // Each subkey stands for one plug-in and its "Source" value is the library path. A key that
    // cannot be opened or has no such value is passed over silently; one whose value cannot be
    // read is journalled, and the loop goes on.
    for (const std::string& key : reg.GetKeyNames()) {
        TRegistry sub(HKEY_LOCAL_MACHINE, raMachineOnly);
        if (!sub.OpenKeyReadOnly(PluginsKey + key) || !sub.ValueExists("Source"))
            continue;
        std::string path;
        try {
            path = sub.ReadString("Source");
        } catch (const Exception& e) {
            JournalLine("Plug-in \"" + key + "\": " + e.Message());
            continue;
        }
        LoadPlugin(path);
    }
}

// Loads one plug-in and starts it with the host. The library belongs to the local pointer until
// start-up has succeeded, so a failure at any step unloads it and adds nothing to the list.
void TMainDataModule::LoadPlugin(const std::string& path)
{
    std::string error;
    std::unique_ptr<TPluginModule> module = TPluginModule::Load(path, error);
    if (!module) {
        JournalLine("Plug-in not loaded: " + error);
        return;
    }
    auto get = module->ExportAs<TGetPluginProc>(GetPluginExport);
    if (!get)
        return; // not a plug-in: unloaded again
    auto item = std::make_unique<TPluginItem>();
    item->FileName = path;
    try {
        get(&item->Plugin);
        if (!item->Plugin)
            return;
        item->Plugin->GetInfo(item->Info);
        // The plug-in fills this fixed-size field itself, so the last byte is forced to zero to
        // keep later string reads inside it. A name that fills the field loses its last character.
        item->Info.Name[sizeof item->Info.Name - 1] = 0;
        item->Plugin->Initialize(d->Host.get());
    } catch (...) {
        // A plug-in that fails to start is named in the journal and unloaded;
        // the others still load.
        JournalLine("Plug-in \"" + path + "\" failed to start and was unloaded: " +
                    ExceptionText(std::current_exception()));
        if (auto fin = module->ExportAs<TFinalizeProc>(FinalizeExport)) {
            try {
                fin();
            } catch (...) {
                HandleException(std::current_exception());
            }
        }
        return;
    }
    // Only started plug-ins get here, so entries in the list have both Plugin and Module set.
    // UnloadPlugins uses both without checking.
    item->Module = std::move(module);
    d->Plugins.push_back(std::move(item));
}

void TMainDataModule::UnloadPlugins()
{
    // The list is emptied before any plug-in is finalized, so GetPluginCount() already returns 0
    // if a plug-in calls back while it finishes.
    std::vector<std::unique_ptr<TPluginItem>> plugins = std::move(d->Plugins);
    d->Plugins.clear();
    for (auto& item : plugins) {
        try {
            // Three steps for each plug-in, in load order: its own Finalize, the library's
            // finalize export, then the unloading. A failure in the first two does not stop the
            // next step or the next plug-in.
            item->Plugin->Finalize();
        } catch (...) {
            JournalLine("Plug-in \"" + item->FileName + "\" failed to finish: " +
                        ExceptionText(std::current_exception()));
        }
        // The object comes from the library, so the pointer is dropped before the library goes.
        item->Plugin = nullptr;
        if (auto fin = item->Module->ExportAs<TFinalizeProc>(FinalizeExport)) {
            try {
                fin();
            } catch (...) {
                HandleException(std::current_exception());
            }
        }
        item->Module.reset();
    }
}

void TMainDataModule::StopFeedClients()
{
    // The loop walks pointers to the owning members, so that reset() clears the members
    // themselves. A service is released even when its Stop throws, and a second call finds only
    // nulls.
    for (auto* service : {&d->LookupServer, &d->ApiServer}) {
        if (*service) {
            try {
                (*service)->Stop();
            } catch (...) {
                HandleException(std::current_exception());
            }
            service->reset();
        }
    }
}

void TMainDataModule::UnloadDataFeeds()
{
    // Set only once the feeds are really being taken down, so a call that stopped early because of
    // Loading can be repeated.
    if (d->FeedsUnloaded)
        return;
    // Outside clients first: their listeners leave the feeds.
    StopFeedClients();
    // The pool is stopped while the feed libraries are still loaded.
    if (TaskIncubatorStarted())
        StopTaskIncubator();
    // A feed is still starting further up the call stack, so its library must stay. The clients
    // and the pool are stopped by now, but FeedsUnloaded is still false and a later call does the
    // rest.
    if (d->Loading)
        return;
    d->FeedsUnloaded = true;
    d->TimeTimer->stop();
    // Each feed has its own try block: an error skips the remaining steps for that feed, and the
    // other one is still detached.
    for (IDataFeed* feed : {d->LocalFeed.load(), d->OnlineFeed.load()}) {
        if (!feed)
            continue;
        try {
            // Taken out of the registry first, so lookups by name no longer find the feed while
            // its listener, orders and host are being removed.
            UnregisterDataFeed(feed);
            feed->UnregisterListener(d->Container.get());
            TradeOrders().DetachFromFeed(feed);
            // Once RemoveHost returns the feed no longer calls the host.
            feed->RemoveHost(d->Host.get());
            feed->Deactivate();
        } catch (...) {
            HandleException(std::current_exception());
        }
    }
    // Cleared before the libraries are released, so OnlineFeed() and LocalFeed() return null
    // instead of a pointer into unloaded code.
    d->LocalFeed = nullptr;
    d->OnlineFeed = nullptr;
    std::vector<std::unique_ptr<TPluginModule>> modules = std::move(d->FeedModules);
    d->FeedModules.clear();
    for (auto& module : modules) {
        // The finalize exports run only after both feeds have been detached. A failure is shown to
        // the user as a warning instead of being journalled, and the library is unloaded all the
        // same.
        if (auto fin = module->ExportAs<TFinalizeProc>(FinalizeExport)) {
            try {
                fin();
            } catch (...) {
                d->Prompts->ShowWarning("DataFeed \"" + module->Path() + "\" " +
                                        Translate("TMainDataModule", "has been deactivated incorrectly"));
            }
        }
        module.reset();
    }
}

void TMainDataModule::Shutdown()
{
    // Plug-ins go first, so their Finalize still runs with the feeds loaded and the host attached.
    UnloadPlugins();
    UnloadDataFeeds();
}

bool TMainDataModule::Loading() const
{
    return d->Loading;
}

bool TMainDataModule::TerminateRequested() const
{
    return d->TerminateRequested;
}

void TMainDataModule::RequestTerminate()
{
    // Does nothing but set an atomic flag, so it may be called from any thread. The timer made in
    // the constructor does the rest.
    d->TerminateRequested = true;
}

// On the main thread the function runs before this returns, and its exceptions reach the caller.
// From another thread it is only queued and the call returns at once, so whatever the function
// captures must stay valid until it runs. Calls still queued when the module is destroyed are
// never run.
void TMainDataModule::RunOnGui(std::function<void()> fn)
{
    if (IsMainThread()) {
        fn();
        return;
    }
    d->SyncWindow->PostMessage(d->SyncMessage, std::make_unique<TMessageRecord<std::function<void()>>>(std::move(fn)),
                               skRun);
}

// ---- stores

TSettingsStore& TMainDataModule::stCommon() { return d->Common; }
TSettingsStore& TMainDataModule::stEnvironment() { return d->Environment; }
TSettingsStore& TMainDataModule::stCurrentSettings() { return d->CurrentSettings; }
TSettingsStore& TMainDataModule::stColorScheme() { return d->ColorScheme; }
TSettingsStore& TMainDataModule::stGridColumn() { return d->GridColumn; }

// ---- feeds

IDataFeed* TMainDataModule::OnlineFeed() const { return d->OnlineFeed; }
IDataFeed* TMainDataModule::LocalFeed() const { return d->LocalFeed; }
TDataFeedContainer& TMainDataModule::Container() { return *d->Container; }

bool TMainDataModule::GetDataFeedCaption(const std::string& dataFeed, std::string& caption)
{
    // An unknown feed gives false and leaves the caption untouched. A feed that returns a null
    // caption still counts as found and gives an empty string.
    IDataFeed* feed = FindDataFeed(dataFeed);
    if (!feed)
        return false;
    const char* c = feed->GetCaption();
    caption = c ? c : "";
    return true;
}

bool TMainDataModule::GetSymbolDescription(const std::string& ident, const std::string& dataFeed,
                                           std::string& description)
{
    // The name is fetched as well and thrown away; on failure the description keeps its old value.
    TSymbol symbol{ident, dataFeed};
    std::string name;
    return GetSymbolNameAndDescription(symbol, name, description);
}

bool TMainDataModule::GetSymbolNameAndDescription(const TSymbol& symbol, std::string& name,
                                                  std::string& description)
{
    IDataFeed* feed = FindDataFeed(symbol.DataFeed);
    if (!feed)
        return false;
    // The feed fills this structure in place, so it is cleared first and no field is read
    // uninitialised. The text fields have a fixed size, which is passed along as the limit for
    // reading them. Both results are written only after the feed has reported success.
    auto info = std::make_unique<TSymbolInfo>();
    *info = TSymbolInfo{};
    if (!feed->GetSymbolInfo(symbol.Ident.c_str(), *info))
        return false;
    name = FixedFieldToString(info->Ident, sizeof info->Ident);
    description = FixedFieldToString(info->Description, sizeof info->Description);
    return true;
}

// ---- plug-ins

int TMainDataModule::GetPluginCount() const
{
    return static_cast<int>(d->Plugins.size());
}

const TPluginItem& TMainDataModule::GetPlugin(int index) const
{
    // Valid indexes run from 0 to GetPluginCount() - 1. The returned reference stays good while
    // more plug-ins are loaded, because the list holds pointers, but not after UnloadPlugins.
    if (index < 0 || index >= GetPluginCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return *d->Plugins[static_cast<size_t>(index)];
}

// ---- host

IDataFeedHost* TMainDataModule::DataFeedHost() { return d->Host.get(); }
IHalvernApplication* TMainDataModule::Application() { return d->Host.get(); }

void TMainDataModule::SetMainWindow(IMainWindowLink* mainWindow)
{
    // The window is not owned. Passing null detaches it and gives the host a zero handle, which
    // must happen before the window is destroyed.
    d->MainWindow = mainWindow;
    d->Host->SetMainWindowHandle(mainWindow ? mainWindow->MainWindowHandle() : 0);
}

IMainWindowLink* TMainDataModule::MainWindow() const { return d->MainWindow; }
IUserPrompts& TMainDataModule::Prompts() { return *d->Prompts; }

// ---- journal and data

TApplicationData& TMainDataModule::ApplicationData() { return *d->AppData; }

// Needs AppData to exist; code that may run earlier in start-up goes through JournalLine. Each
// message saves the application data at once, so a line is stored without waiting for a regular
// exit.
void TMainDataModule::AddJournalMessage(const std::string& text, uint8_t kind)
{
    d->AppData->Journal()->AddNewest(CodePageToQString(text), Now(), kind);
    if (d->MainWindow)
        d->MainWindow->StartJournalBlink();
    SaveApplicationData();
}

void TMainDataModule::JournalLine(const std::string& text)
{
    // Before AppData exists the text is kept aside, and the constructor replays it in the order it
    // came.
    if (!d->AppData) {
        d->EarlyJournal.push_back(text);
        return;
    }
    AddJournalMessage(text, 0);
}

void TMainDataModule::SaveApplicationData()
{
    // Errors stop here, as the destructor relies on. They go to HandleException and not to the
    // journal, because a journal line would save again and could fail the same way without end.
    try {
        d->Streams->SaveApplicationData(*d->AppData);
    } catch (...) {
        HandleException(std::current_exception());
    }
}

TCompoundStorage& TMainDataModule::Storage() { return *d->Storage; }
TApplicationStreams& TMainDataModule::Streams() { return *d->Streams; }

// ---- language

std::vector<std::string> TMainDataModule::GetLanguages() const
{
    return TLanguageDispatcher::Instance().GetLanguages();
}

std::string TMainDataModule::LanguageName() const
{
    return TLanguageDispatcher::Instance().LanguageName();
}

void TMainDataModule::SetLanguage(const std::string& name)
{
    // If the dispatcher throws, the registry is not touched and the next start uses the former
    // language. What is stored is the name the dispatcher reports afterwards, not the argument.
    TLanguageDispatcher::Instance().SetLanguage(name);
    TRegistry reg(HKEY_CURRENT_USER);
    if (reg.OpenKey(LanguageKey, true))
        reg.WriteString(CurrentLanguage, TLanguageDispatcher::Instance().LanguageName());
}

// ---- services

void TMainDataModule::SubscribeAlertTicks()
{
    // A factory in the options may return null, so the alert service is optional here and in
    // AddAlerts.
    if (d->Alerts)
        d->Alerts->SubscribeAlertTicks();
}

void TMainDataModule::AddAlerts(const TSymbols& symbols)
{
    if (d->Alerts)
        d->Alerts->AddAlerts(symbols);
}

IAlertService* TMainDataModule::AlertService() { return d->Alerts.get(); }

IJavaRuntime& TMainDataModule::jreMain() { return *d->Jre; }
std::vector<std::pair<std::string, std::string>>& TMainDataModule::JavaSources() { return d->JavaSources; }

void TMainDataModule::EnableTimeSync()
{
    // Sets the permission and makes sure the timer is running. Once the feeds are unloaded the
    // timer stays stopped, but the permission is still recorded.
    d->TimeSyncAllowed = true;
    if (!d->FeedsUnloaded)
        d->TimeTimer->start();
}

bool TMainDataModule::TimeSyncAllowed() const { return d->TimeSyncAllowed; }
// The pointer is tested because the destructor frees the timer before the rest of the module is
// gone.
bool TMainDataModule::TimeTimerActive() const { return d->TimeTimer && d->TimeTimer->isActive(); }

TTradingFeedListener& TMainDataModule::TradingFeedListener() { return *d->TradingListener; }

void TMainDataModule::RequestTodayOrders(const TGUID&)
{
    // No trading back end is ever attached.
}

void TMainDataModule::CheckTradingFeedError()
{
    // No trading back end is ever attached, so there is no error to check.
}

// local.so loaded with dlopen and driven through the plug-in contract only.
#include "SampleData.h"

#include "localfeed/storage/LocalCollections.h"

#include "core/contract/DataFeedIntf.h"

#include "platform/Exception.h"
#include "platform/ExceptionHandler.h"
#include "platform/Guid.h"
#include "platform/HandleTable.h"
#include "platform/Registry.h"
#include "platform/SettingsStore.h"

#include "base/XvTimeZone.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QIcon>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

namespace localfeed::test {

namespace {

// Fields of the packed contract records, read by value: the test macros
// take references, which a packed field cannot give.
template <class T> T V(T value) { return value; }

// Records the history calls; every other callback is unexpected.
class TRecorder : public IDataFeedListener {
public:
    // One line of text per callback in the order received, such as "Begin MRVT", so a whole
    // request can be compared with the list Framing builds.
    std::vector<std::string> Calls;
    std::vector<THistoryData> Bars;

    // The interface is handed out without a count, because AddRef and Release below keep none.
    HRESULT QueryInterface(const TGUID& iid, void** obj) override
    {
        *obj = iid == IDataFeedListener::IID ? static_cast<IDataFeedListener*>(this) : nullptr;
        return *obj ? S_OK : E_NOINTERFACE;
    }
    // No references are counted: a recorder is a local object of a test, or a value returned by
    // History, so Release must not destroy it.
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }

    void BeginHistory(IDataFeed*, const char* ident) override { Calls.push_back(std::string("Begin ") + ident); }
    // Adds one entry to Calls and one to Bars, so the number of "Bar" lines equals the size of
    // Bars.
    void ReceiveHistory(IDataFeed*, const char* ident, const THistoryData& data) override
    {
        Calls.push_back(std::string("Bar ") + ident);
        Bars.push_back(data);
    }
    void EndHistory(IDataFeed*, const char* ident) override { Calls.push_back(std::string("End ") + ident); }
    void HistoryCompleted(IDataFeed*, const char* ident) override { Calls.push_back(std::string("Completed ") + ident); }

    void ReceiveSymbolInfo(IDataFeed*, const char*, const TSymbolInfo&, LongBool) override { Unexpected(); }
    void ReceiveTick(IDataFeed*, const char*, LongBool, const TTickData&) override { Unexpected(); }
    void ReceiveRate(IDataFeed*, const char*, const char*, LongBool, const TRateData&) override { Unexpected(); }
    void Reserved7(IDataFeed*, const char*, const TSymbolInfo&) override { Unexpected(); }
    void Reserved8(IDataFeed*, const TListenerReserved8&) override { Unexpected(); }
    void ReceiveBidAsk(IDataFeed*, const char*, int32_t, const TBidAsk&) override { Unexpected(); }
    void ReceiveNews(IDataFeed*, const TGUID&, const TGUID&, TDateTime, const char*) override { Unexpected(); }
    void ReceiveNewsBody(IDataFeed*, const TGUID&, const char*) override { Unexpected(); }
    void ReceiveNewsgroups(IDataFeed*, TNewsgroupItems) override { Unexpected(); }
    void BeginNewsHistory(IDataFeed*) override { Unexpected(); }
    void EndNewsHistory(IDataFeed*) override { Unexpected(); }
    void ReceiveNewsHistory(IDataFeed*, const TGUID&, const TGUID&, TDateTime, const char*) override { Unexpected(); }
    void ReceiveSymbolList(IDataFeed*, TSymbolInfoArray) override { Unexpected(); }
    void ReceiveTickSnapshot(IDataFeed*, const char*, LongBool, const TTickData&) override { Unexpected(); }
    void ReceiveOptionChain(IDataFeed*, const char*, TSymbolInfoArray) override { Unexpected(); }
    void ReceiveFutureChain(IDataFeed*, const char*, const char*) override { Unexpected(); }
    void ReceiveSymbolChain(IDataFeed*, const char*, const char*) override { Unexpected(); }
    void ReceiveMarkets(IDataFeed*, const char*) override { Unexpected(); }
    void ReceiveLeadersCategories(IDataFeed*, const char*) override { Unexpected(); }
    // Unlike its neighbours this one may be called at any time, as it just answers a name and
    // records nothing.
    const char* GetListenerName() override { return "TRecorder"; }
    void ReceiveLeaders(IDataFeed*, const char*, uint16_t, const char*) override { Unexpected(); }
    void ReceiveUserInfo(IDataFeed*, const char*) override { Unexpected(); }
    void ReceiveLookupSymbols(IDataFeed*, TSymbolInfoArray) override { Unexpected(); }
    void Reserved30(IDataFeed*, int32_t) override { Unexpected(); }

private:
    // ADD_FAILURE marks the test failed but lets it run on, so the feed gets a normal return and
    // the later checks still report.
    static void Unexpected() { ADD_FAILURE() << "unexpected listener call"; }
};

// Keeps the journal lines a feed sends; no other host call is expected.
class TJournalHost : public IDataFeedHost {
public:
    std::vector<std::string> Lines;

    HRESULT QueryInterface(const TGUID&, void** obj) override
    {
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }
    void AddJournalMessage(IDataFeed*, const char* text, uint16_t kind) override
    {
        // A wrong kind fails the test, yet the line is still kept for the checks on the text.
        EXPECT_EQ(kind, 0);
        Lines.push_back(text);
    }
    uint8_t RequestTerminate(const char*) override { return Unexpected(); }
    HWND GetApplicationHandle() override { return Unexpected(); }
    uint16_t EnsureConnection() override { return Unexpected(); }
    uint16_t EnableTimeSync() override { return Unexpected(); }
    uint16_t Reserved8(int32_t, int32_t) override { return Unexpected(); }
    void TickNotify(const char*, const TTickData&) override { Unexpected(); }
    void Reserved10(int32_t, int32_t) override { Unexpected(); }
    int32_t Reserved11(int32_t, int32_t, int32_t) override { return Unexpected(); }

private:
    // Returns an int 0 so that overrides with quite different result types can all end in "return
    // Unexpected()".
    static int Unexpected()
    {
        ADD_FAILURE() << "unexpected host call";
        return 0;
    }
};

// Asks for the newest bars by number: RangeKind 1 goes with Count, and the braces zero all other
// fields.
THistoryParams LastBars(int count)
{
    THistoryParams p{};
    p.Periodicity = 1;
    p.RangeKind = 1;
    p.Count = count;
    return p;
}

// Asks for bars by date: RangeKind 0 goes with Range. A TDateTime counts days, so the range ends
// 1000 days after its start, well past the 2004 records of the fixture.
THistoryParams FromDate(TDateTime from)
{
    THistoryParams p{};
    p.Periodicity = 1;
    p.RangeKind = 0;
    p.Range.FromDate = from;
    p.Range.ToDate = from + 1000;
    return p;
}

// Loads local.so once for the suite, in a scratch home so that the key
// store of the tests is their own.
class LocalPlugin : public ::testing::Test {
protected:
    // A fatal assertion here leaves Feed null, and SetUp then stops each test before it uses the
    // feed.
    static void SetUpTestSuite()
    {
        // The home must be set before the first call of GetDataFeed below, which builds the feed
        // and needs a key store it can write.
        Home = new TTempFolder;
        ::setenv("HALVERN_HOME", Home->Path().c_str(), 1);
        // RTLD_NOW resolves the functions the plug-in needs at load time, so a missing one fails
        // here with the text of dlerror and not in the middle of a test. RTLD_LOCAL keeps its
        // symbols out of the global scope, so what is used of it comes through dlsym.
        Module = ::dlopen(HV_LOCAL_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(Module, nullptr) << ::dlerror();
        const auto get = reinterpret_cast<TGetDataFeedProc>(::dlsym(Module, GetDataFeedExport));
        ASSERT_NE(get, nullptr);
        get(&Feed);
    }
    // The order matters: the finalizer is code inside the module, so it runs before dlclose, and
    // the scratch home is deleted after both.
    static void TearDownTestSuite()
    {
        if (Module) {
            reinterpret_cast<TFinalizeProc>(::dlsym(Module, FinalizeExport))();
            ::dlclose(Module);
        }
        delete Home;
    }
    // Every test gets its own copies of the data folders, since some tests cut or remove files in
    // them. The feed itself is shared by the whole suite.
    void SetUp() override
    {
        ASSERT_NE(Feed, nullptr);
        FMs = CopyFixture("metastock", FTmp / "ms");
        FCsi = CopyFixture("csi", FTmp / "csi");
    }
    // The rest is symbol, periodicity and interval: in the fixture "MRVT|2|0" names the daily
    // entry, "MRVT|1|5" the 5-minute one and "IVR|1|0" the ticks.
    std::string Ms(const std::string& rest) { return "MetaStock|" + FMs + "|" + rest; }
    std::string Csi(const std::string& code) { return "CSI|" + FCsi + "|" + code + "|0|0"; }
    // For requests that should succeed. An exception would lose the recorder, so the tests of
    // errors make their own and call RequestHistory directly.
    TRecorder History(const std::string& ident, const THistoryParams& params)
    {
        TRecorder r;
        EXPECT_TRUE(Feed->RequestHistory(&r, ident.c_str(), params));
        return r;
    }
    // The full list of calls of one request. For "MRVT" and 2 bars: Begin, Bar, Bar, End,
    // Completed, each followed by " MRVT". With 0 bars the three outer calls remain.
    static std::vector<std::string> Framing(const std::string& symbol, size_t bars)
    {
        std::vector<std::string> calls{"Begin " + symbol};
        calls.insert(calls.end(), bars, "Bar " + symbol);
        calls.push_back("End " + symbol);
        calls.push_back("Completed " + symbol);
        return calls;
    }

    // These three are static because the suite loads the module once; the members after them are
    // new for each test.
    static inline TTempFolder* Home = nullptr;
    static inline void* Module = nullptr;
    static inline IDataFeed* Feed = nullptr;
    TTempFolder FTmp;
    std::string FMs, FCsi;
};

TEST_F(LocalPlugin, IdentityAndDescription)
{
    // A second request for the feed must give the same pointer, so there is one feed until the
    // finalizer runs.
    IDataFeed* again = nullptr;
    reinterpret_cast<TGetDataFeedProc>(::dlsym(Module, GetDataFeedExport))(&again);
    EXPECT_EQ(again, Feed);
    EXPECT_EQ(GUIDToString(Feed->GetIdent()), "{CD813205-64CD-45D1-A72A-589E40411819}");
    EXPECT_STREQ(Feed->GetCaption(), "Local");
    TDataFeedDescription d{};
    Feed->GetDescription(d, sizeof d);
    EXPECT_STREQ(d.Caption, "Local");
    // Compared for equality, so an additional option bit fails the test as well as a missing one.
    EXPECT_EQ(V(d.Options), dfHistory | dfSinglePrices) << "history of single-precision price files";
    EXPECT_EQ(V(d.HistoryPeriodicities), 0);
}

TEST_F(LocalPlugin, SymbolInformation)
{
    // One record is reused for all the calls, so a field the feed failed to write would show the
    // value of the symbol before it.
    TSymbolInfo info;
    ASSERT_TRUE(Feed->GetSymbolInfo(Ms("IVR|2|0").c_str(), info));
    EXPECT_STREQ(info.Ident, "IVR"); // the symbol field, not the whole identifier
    EXPECT_STREQ(info.Description, "Kerlan Holdings");
    EXPECT_EQ(V(info.HistoryAvailable), 1);
    // This field has its own coding: a daily entry is 2 in the identifier but 1 here, and ticks
    // are 1 in the identifier but 0 here.
    EXPECT_EQ(V(info.HistoryPeriodicity), 1);
    EXPECT_EQ(V(info.TickHistory), 0);
    EXPECT_EQ(V(info.HistoryFrom), EncodeDate(2004, 3, 15));
    EXPECT_EQ(V(info.HistoryTo), EncodeDate(2004, 3, 17));
    EXPECT_EQ(V(info.TimeZone), -1);
    EXPECT_EQ(V(info.PriceScale), 8);
    EXPECT_EQ(V(info.PointValue), 1.0);
    EXPECT_EQ(V(info.MinMove), 1.0);
    EXPECT_EQ(V(info.Session1Start), 1);
    EXPECT_EQ(V(info.Session1End), 1339);
    EXPECT_EQ(V(info.Session1Days), 127);
    EXPECT_EQ(V(info.Session2Days), 127);

    ASSERT_TRUE(Feed->GetSymbolInfo(Ms("IVR|1|0").c_str(), info)); // ticks
    EXPECT_EQ(V(info.HistoryPeriodicity), 0);
    EXPECT_EQ(V(info.TickHistory), 1);
    ASSERT_TRUE(Feed->GetSymbolInfo(Ms("MRVT|1|5").c_str(), info)); // 5-minute bars
    EXPECT_EQ(V(info.HistoryInterval), 5);
    EXPECT_EQ(V(info.TickHistory), 0);
    // The start of an intraday entry carries its time of day, here as the file gives it, without
    // the conversion to UTC that the bars go through.
    EXPECT_EQ(V(info.HistoryFrom), EncodeDate(2004, 3, 15) + EncodeTime(9, 30, 0, 0));

    ASSERT_TRUE(Feed->GetSymbolInfo(Csi("SPH05").c_str(), info));
    EXPECT_STREQ(info.Ident, "SPH05");
    EXPECT_STREQ(info.Description, "HVI 500 Mar 05");
    EXPECT_EQ(V(info.HistoryPeriodicity), 1);

    // Well formed, but the folder has no such entry: the answer is false.
    EXPECT_FALSE(Feed->GetSymbolInfo(Ms("MRVT|3|0").c_str(), info));
    EXPECT_FALSE(Feed->GetSymbolInfo(Ms("IVR|D|0").c_str(), info)); // malformed: no exception leaves
    // The parent folder holds the two copies but is no MetaStock folder itself, which also gives
    // false.
    EXPECT_FALSE(Feed->GetSymbolInfo(("MetaStock|" + FTmp.Path() + "|IVR|2|0").c_str(), info));
}

TEST_F(LocalPlugin, HistoryOfEveryKindOfIdentifier)
{
    // Each case pairs a request with the symbol its callbacks must name and the number of bars. In
    // the date case the last daily bar is 10 March, so with one record a day three bars reach back
    // to 8 March: the record just before the asked noon of 8 March is sent too.
    struct {
        const char* Why;
        std::string Ident;
        THistoryParams Params;
        // The callbacks name the symbol field alone, not the whole identifier that was asked for.
        std::string Symbol;
        size_t Bars;
    } cases[] = {
        {"daily, count", Ms("MRVT|2|0"), LastBars(4), "MRVT", 4},
        {"daily, count beyond the records", Ms("MRVT|2|0"), LastBars(100), "MRVT", 10},
        {"daily, from a date between records", Ms("MRVT|2|0"), FromDate(EncodeDate(2004, 3, 8) + 0.5), "MRVT", 3},
        {"intraday, count", Ms("MRVT|1|5"), LastBars(2), "MRVT", 2},
        {"intraday, from a date", Ms("MRVT|1|5"), FromDate(EncodeDate(2004, 3, 15) + EncodeTime(9, 50, 0, 0)), "MRVT",
         2},
        {"ticks", Ms("IVR|1|0"), LastBars(100), "IVR", 3},
        {"CSI: every record, whatever is asked", Csi("SPH05"), LastBars(1), "SPH05", 4},
        {"CSI: date form", Csi("ORVA"), FromDate(EncodeDate(2030, 1, 1)), "ORVA", 2},
        {"unknown symbol", Ms("XYZ|2|0"), LastBars(5), "XYZ", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        const TRecorder r = History(c.Ident, c.Params);
        EXPECT_EQ(r.Calls, Framing(c.Symbol, c.Bars));
        // Bars of 5-minute and tick entries carry 1 here as well, so a listener cannot tell the
        // kinds apart by this field.
        for (const THistoryData& bar : r.Bars)
            EXPECT_EQ(V(bar.Periodicity), 1);
    }

    // A count is taken from the end of the file: of the ten daily records, one bar means the
    // newest.
    const TRecorder daily = History(Ms("MRVT|2|0"), LastBars(1));
    ASSERT_EQ(daily.Bars.size(), 1u);
    EXPECT_EQ(V(daily.Bars[0].DateTime), EncodeDate(2004, 3, 10));
    EXPECT_EQ(V(daily.Bars[0].Open), 34);
    EXPECT_EQ(V(daily.Bars[0].High), 35);
    EXPECT_EQ(V(daily.Bars[0].Low), 33);
    EXPECT_EQ(V(daily.Bars[0].Close), 34.5);
    EXPECT_EQ(V(daily.Bars[0].Volume), 10009);
    EXPECT_EQ(V(daily.Bars[0].OpenInterest), 509);

    const TRecorder ticks = History(Ms("IVR|1|0"), LastBars(1));
    ASSERT_EQ(ticks.Bars.size(), 1u);
    // NaN is not equal even to itself, so isnan is needed where the other fields use EXPECT_EQ.
    EXPECT_TRUE(std::isnan(V(ticks.Bars[0].Open))); // the file has no open
    EXPECT_EQ(V(ticks.Bars[0].OpenInterest), 0);
    // 96000 reads as 10:00 local time; bars carry UTC.
    EXPECT_NEAR(V(ticks.Bars[0].DateTime), ZoneTimeToUTC(tzLocal, EncodeDate(2004, 3, 15) + EncodeTime(10, 0, 0, 0)),
                1e-9);

    const TRecorder csi = History(Csi("ORVA"), LastBars(5));
    ASSERT_EQ(csi.Bars.size(), 2u);
    EXPECT_EQ(V(csi.Bars[1].Close), 4390);
    EXPECT_EQ(V(csi.Bars[0].DateTime), EncodeDate(1999, 12, 31)); // no time-zone conversion
}

// A data file cut inside a record: its whole records are answered and every
// registered host's journal gets the note; a removed host gets nothing more.
TEST_F(LocalPlugin, NotesOfDamagedFoldersReachTheHostsJournals)
{
    // The file has a 28-byte header record and ten records of 28 bytes, 308 in all. Cut to 303, it
    // keeps nine whole records, which end at byte 280, and 23 bytes of the tenth: hence 9 bars and
    // a note on record 10.
    fs::resize_file(FMs + "/F3.DAT", 28 + 10 * 28 - 5);
    // The hosts are local objects while the feed lives on after the test, so both must be removed
    // before it ends.
    TJournalHost first, second;
    Feed->AddHost(&first);
    Feed->AddHost(&second);
    EXPECT_EQ(History(Ms("MRVT|2|0"), LastBars(100)).Bars.size(), 9u);
    Feed->RemoveHost(&second);
    History(Ms("MRVT|2|0"), LastBars(100));
    Feed->RemoveHost(&first);
    // Two requests gave two lines: the note is sent again each time the damaged file is read, not
    // once per folder.
    ASSERT_EQ(first.Lines.size(), 2u);
    EXPECT_NE(first.Lines[0].find("F3.DAT"), std::string::npos) << first.Lines[0];
    EXPECT_NE(first.Lines[0].find("ends inside record 10"), std::string::npos) << first.Lines[0];
    EXPECT_EQ(second.Lines, std::vector<std::string>{first.Lines[0]});
}

TEST_F(LocalPlugin, ErrorsAfterTheFraming)
{
    fs::remove(FMs + "/F3.DAT");
    // Made here and not through History, so that the calls received before the exception can still
    // be examined.
    TRecorder r;
    EXPECT_THROW(Feed->RequestHistory(&r, Ms("MRVT|2|0").c_str(), LastBars(5)), EFOpenError);
    // The listener gets End and Completed even though the request throws, so a host waiting for
    // them is not left hanging. Completed alone is therefore no sign of success.
    EXPECT_EQ(r.Calls, Framing("MRVT", 0));
    EXPECT_EQ(History(Ms("MRVT|1|5"), LastBars(100)).Bars.size(), 6u); // the others still answer

    TRecorder malformed;
    // The identifier is parsed before Begin is sent, so a malformed one throws with no call at
    // all, unlike a missing data file.
    EXPECT_THROW(Feed->RequestHistory(&malformed, Ms("MRVT|x|0").c_str(), LastBars(5)), EConvertError);
    EXPECT_TRUE(malformed.Calls.empty());

    // Not a MetaStock folder: the framing calls and no bar.
    EXPECT_EQ(History("MetaStock|" + FTmp.Path() + "|IVR|2|0", LastBars(5)).Calls, Framing("IVR", 0));
}

TEST_F(LocalPlugin, SelfRegistration)
{
    using TRegisterProc = HRESULT (*)();
    const auto reg = reinterpret_cast<TRegisterProc>(::dlsym(Module, "DllRegisterServer"));
    const auto unreg = reinterpret_cast<TRegisterProc>(::dlsym(Module, "DllUnregisterServer"));
    ASSERT_TRUE(reg && unreg);
    const std::string key = "\\SOFTWARE\\Vendor Data Feeds\\{CD813205-64CD-45D1-A72A-589E40411819}";

    ASSERT_EQ(reg(), S_OK);
    {
        // Kept in a block of its own so that this reader of the key is gone before the key is
        // removed.
        TRegistry machine(HKEY_LOCAL_MACHINE, raMachineOnly);
        ASSERT_TRUE(machine.OpenKeyReadOnly(key));
        // Both paths are made canonical, so a link or another spelling of the same file does not
        // fail the test.
        EXPECT_EQ(fs::canonical(machine.ReadString("Source")), fs::canonical(HV_LOCAL_PLUGIN));
        EXPECT_TRUE(machine.ValueExists("Name"));
        EXPECT_EQ(machine.ReadString("Name"), "");
        EXPECT_EQ(machine.ReadString("Abbr"), "");
    }
    EXPECT_EQ(unreg(), S_OK);
    EXPECT_FALSE(TRegistry(HKEY_LOCAL_MACHINE, raMachineOnly).KeyExists(key));
    EXPECT_EQ(unreg(), S_OK); // again: nothing to remove, nothing changes

    // A key store that cannot be written: a failure code, no exception.
    const std::string saved = std::getenv("HALVERN_HOME");
    // A plain file stands where a folder would be needed, so nothing can be created below it, even
    // by root, whom mere permissions would not stop.
    WriteBytes(FTmp / "blocker", {1});
    ::setenv("HALVERN_HOME", (FTmp / "blocker/home").c_str(), 1);
    EXPECT_NE(reg(), S_OK);
    ::setenv("HALVERN_HOME", saved.c_str(), 1);
}

// Enumerated identifiers of a lookup page.
std::vector<std::string> LookupSymbols(IDataFeed* feed, int index)
{
    std::vector<std::string> idents;
    // The callback is a lambda without captures, and the vector reaches it through the untyped
    // data argument, so the cast must match the type of the address passed last.
    feed->EnumLookupSymbols(
        index, [](void* data, const char* text) { static_cast<std::vector<std::string>*>(data)->push_back(text); },
        &idents);
    return idents;
}

// Sets every top-level row one way or the other, so rows not listed lose an earlier selection. The
// cell must equal a text exactly, case included.
void SelectRows(QTreeWidget* list, int column, const QStringList& texts)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        list->topLevelItem(i)->setSelected(texts.contains(list->topLevelItem(i)->text(column)));
}

// The pages the plug-in makes for the host list the sample data and return
// the chosen identifiers, which open history through the feed.
TEST_F(LocalPlugin, LookupPagesOfTheSampleData)
{
    // Qt needs its application object before the first widget is made, so this comes ahead of the
    // pages and their host.
    TestApplication();
    const std::string ms = SampleMetaStock(), csi = SampleCSI();
    // The folder lists and the collection file are written before the pages are created, so the
    // pages find them when they load. Each list holds one folder per line.
    TSettingsStore store(HKEY_CURRENT_USER, "Software\\Vendor Data Feeds\\Local");
    store.WriteString("MetaStock", ms + "\r\n");
    store.WriteString("CSI", csi + "\r\n");
    localfeed::TLocalCollections collections;
    collections.Add("Mine");
    collections.AddSymbol(0, {"KSTR", "Kestrel Mining Corporation", localfeed::lsfMetaStock, ms});
    collections.AddSymbol(0, {"GCG25", "Gold Feb 25", localfeed::lsfCSI, csi});
    collections.SaveToFile(localfeed::TLocalCollections::DefaultFileName());
    // Kept for the end of the test, when the collection page has written the file again.
    const auto savedBytes = ReadBytes(localfeed::TLocalCollections::DefaultFileName());

    ASSERT_EQ(Feed->GetLookupCount(), 3);
    const char* captions[] = {"MetaStock", "CSI", "String Collection"};
    for (int i = 0; i < 3; ++i) {
        TLookupParams params;
        Feed->GetLookupParams(i, params);
        EXPECT_STREQ(params.Caption, captions[i]);
        ASSERT_NE(params.Icon, 0u);
        // The contract passes the icon as a number, which the handle table turns back into a value
        // holding a QIcon. The pixmap is tried as well, because an icon that is not null may still
        // have nothing to draw.
        const QIcon icon = ValueOfHandle(params.Icon).value<QIcon>();
        EXPECT_FALSE(icon.isNull());
        EXPECT_FALSE(icon.pixmap(16, 16).isNull());
        TLookupParams again;
        Feed->GetLookupParams(i, again);
        EXPECT_EQ(again.Icon, params.Icon); // one id for the feed's life
    }
    QWidget host;
    host.setLayout(new QVBoxLayout);
    QWidget* pages[3];
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(pages[i] = Feed->CreateLookupHandle(&host, nullptr, i), nullptr);
    host.show();

    SelectRows(pages[0]->findChild<QTreeWidget*>("TreeList"), 4, {"Daily"}); // every daily entry
    SelectRows(pages[1]->findChild<QTreeWidget*>("TreeList"), 1, {"CLZ24"});
    pages[2]->findChild<QTreeWidget*>("trvSymbols")->selectAll();
    const auto daily = LookupSymbols(Feed, 0);
    EXPECT_EQ(daily.size(), 5u);
    // The CSI page ends its identifiers in "0|0" and the collection page in "1|0"; both forms open
    // the history below.
    EXPECT_EQ(LookupSymbols(Feed, 1), std::vector<std::string>{"CSI|" + csi + "|CLZ24|0|0"});
    // KSTR was added first but comes second here, so the page does not list symbols in file order.
    // The comparison of bytes at the end shows that the stored order stays as it was.
    EXPECT_EQ(LookupSymbols(Feed, 2),
              (std::vector<std::string>{"CSI|" + csi + "|GCG25|1|0", "MetaStock|" + ms + "|KSTR|2|0"}));
    // Five daily entries, one from the CSI page and two from the collection make eight
    // identifiers, each of which is opened.
    std::vector<std::string> all = daily;
    for (int i = 1; i < 3; ++i)
        for (const std::string& ident : LookupSymbols(Feed, i))
            all.push_back(ident);
    for (const std::string& ident : all) {
        SCOPED_TRACE(ident);
        const TRecorder r = History(ident, LastBars(20));
        // At least 20 and not exactly 20, because a CSI symbol sends all its records whatever
        // count is asked.
        EXPECT_GE(r.Bars.size(), 20u);
        // rfind from position 0 tests for a prefix: it gives 0 if the text starts with "Completed
        // " and npos otherwise.
        EXPECT_EQ(r.Calls.back().rfind("Completed ", 0), 0u);
    }

    // The feed destroys its pages while their parent widget still exists; the parent goes at the
    // end of the test, without them.
    for (QWidget* page : pages)
        EXPECT_TRUE(Feed->DestroyLookup(page));
    // The collection page saved its file on the way out, byte for byte.
    EXPECT_EQ(ReadBytes(localfeed::TLocalCollections::DefaultFileName()), savedBytes);
}

// The feed is built by the first GetDataFeed; a failure to build it reaches
// the exception display and the host gets no feed, then a later call builds it.
TEST_F(LocalPlugin, AFeedThatCannotBeBuiltReachesTheExceptionDisplay)
{
    const auto get = reinterpret_cast<TGetDataFeedProc>(::dlsym(Module, GetDataFeedExport));
    // Finalizes without unloading the module, so that the next GetDataFeed has to build a feed
    // again.
    reinterpret_cast<TFinalizeProc>(::dlsym(Module, FinalizeExport))();
    // The old pointer is dead after the finalizer. If this test stopped early, a null Feed would
    // make SetUp fail for later tests instead of letting them use it.
    Feed = nullptr;
    std::vector<std::string> shown;
    // The handler refers to the local vector, so the former one must be back before the test
    // returns. No fatal assertion stands between here and the call that restores it.
    const TExceptionHandler old =
        SetExceptionHandler([&](std::exception_ptr e) { shown.push_back(ExceptionMessage(e)); });
    // Copied into a string, because the pointer from getenv may no longer be valid after setenv.
    const std::string saved = std::getenv("HALVERN_HOME");
    WriteBytes(FTmp / "blocker", {1});
    ::setenv("HALVERN_HOME", (FTmp / "blocker/home").c_str(), 1); // no key store can be written
    // Starts as a value that is not null, so the check for nullptr proves that the failed call
    // wrote the result and did not just leave it alone.
    IDataFeed* none = reinterpret_cast<IDataFeed*>(1);
    get(&none);
    ::setenv("HALVERN_HOME", saved.c_str(), 1);
    SetExceptionHandler(old);
    EXPECT_EQ(none, nullptr);
    // One failed build is reported once.
    EXPECT_EQ(shown.size(), 1u);
    get(&Feed);
    // The failure left nothing behind that blocks a new attempt. The new feed also serves the
    // tests after this one, and TearDownTestSuite finalizes it.
    ASSERT_NE(Feed, nullptr);
    EXPECT_STREQ(Feed->GetCaption(), "Local");
}

} // namespace

} // namespace localfeed::test

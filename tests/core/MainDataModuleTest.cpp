// The main data module over real plug-in modules: the local feed and the test
// feed named in a machine key file made by the test, plug-ins that start or
// raise at each step, the host interfaces they call, and the shutdown order
// while a feed's thread and a mailslot client keep calling.
#include "tests/TempFolder.h"
#include "tests/feedkit/TestFeedPlugin.h"

#include "base/networking/MailSlot.h"
#include "core/ApplicationData.h"
#include "core/host/DataFeedContainer.h"
#include "core/api/FeedClientService.h"
#include "core/host/FeedRegistry.h"
#include "core/MainDataModule.h"
#include "core/MainWindowLink.h"
#include "core/TimeSyncService.h"
#include "core/Symbols.h"
#include "core/UserPrompts.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/SettingsStore.h"
#include "platform/Translator.h"

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

const std::string PluginDir = HV_TESTPLUGIN_DIR;
// One module is built for each fault number. 0 works, while 1, 2 and 3 raise in GetPlugin, GetInfo
// and Initialize, as the key names in the first test tell.
std::string PluginPath(int fault)
{
    return PluginDir + "/testplugin" + std::to_string(fault) + ".so";
}

// Stands in for the main window and keeps what the module sends it, as a count or as the last
// value, so tests can look at it afterwards.
class TFakeWindow : public IMainWindowLink {
public:
    void BuildPluginMenu() override { Menus++; }
    void StartJournalBlink() override { Blinks++; }
    bool LookupSymbols(TSymbols& symbols) override
    {
        // The order matters to the symbol list test, which expects "IVR" at index 1 and nothing at
        // index 2.
        for (const char* id : {"MRVT", "IVR"}) {
            TSymbol& s = symbols.Add();
            s.Ident = id;
        }
        return true;
    }
    void SetConnectionPane(bool enabled, const std::string& hint) override
    {
        Connected = enabled;
        ConnectionHint = hint;
    }
    void SetHintPane(const std::string& text) override { Hint = text; }
    void SetPluginIcon(HICON icon) override { Icon = icon; }
    void SetStatusPane(const std::string& text) override { Status = text; }
    HWND MainWindowHandle() override { return 77; }

    int Menus = 0, Blinks = 0;
    bool Connected = false;
    // The hint and the icon start with values so that clearing them can be seen. Had they started
    // blank, a call that never arrived would look like success.
    std::string ConnectionHint, Hint = "old hint", Status;
    HICON Icon = 9;
};

// Answers prompts without opening a box, which would block the test, and keeps the texts in order.
// Confirm agrees to whatever is asked.
class TFakePrompts : public IUserPrompts {
public:
    void ShowError(const std::string& text) override { Errors.push_back(text); }
    void ShowWarning(const std::string& text) override { Warnings.push_back(text); }
    bool Confirm(const std::string&) override { return true; }
    std::vector<std::string> Errors, Warnings;
};

// Gives each test its own home folder, plug-in log, prompts and window. A test writes its machine
// keys first and then calls Start, since the feeds are expected to be loaded once Start returns.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication();
        ::setenv("HV_TESTPLUGIN_LOG", (Home + "/plugins.log").c_str(), 1);
        TLanguageDispatcher::Instance().SetLanguageFolder(Home + "/Languages");
    }
    void TearDown() override
    {
        // The module goes first, while the prompts and window it points to still exist. The
        // language dispatcher is shared by the whole process, so it is then set back for the next
        // test.
        Module.reset();
        TLanguageDispatcher::Instance().SetLanguage(BuiltInLanguage);
    }

    // Writes to the machine's own key file through raInstall, creating the key if needed. A failed
    // assertion leaves only this function, not the calling test.
    static void Machine(const std::string& key, const std::string& name, const std::string& value)
    {
        TRegistry reg(HKEY_LOCAL_MACHINE, raInstall);
        ASSERT_TRUE(reg.OpenKey(key, true));
        reg.WriteString(name, value);
    }
    static void Feeds(const std::string& local, const std::string& online)
    {
        Machine("\\Software\\Orvel\\Halvern\\2.0\\Common", "Local Data Feed", local);
        Machine("\\Software\\Orvel\\Halvern\\2.0\\Common", "OnLine Data Feed", online);
    }
    static void Plugin(const std::string& key, const std::string& source)
    {
        Machine("\\Software\\Orvel\\Halvern\\2.0\\Plugins\\" + key, "Source", source);
    }

    // Fills in what a test left open and returns once the module reports that it is activated. To
    // start a second time, reset Module first: the assignment below builds the new module before
    // it destroys the old one.
    void Start(TMainDataModuleOptions options = {})
    {
        options.Prompts = &Prompts;
        if (!options.CreateTimeSync) // no clock check: tests stay on this machine
            options.CreateTimeSync = [](TMainDataModule&) { return std::unique_ptr<ITimeSyncService>(); };
        // A negative build number means that the test did not choose one. The fixed 5 lets the
        // build test compare two starts.
        if (options.BuildNumber < 0)
            options.BuildNumber = 5;
        Module = std::make_unique<TMainDataModule>(std::move(options));
        ASSERT_TRUE(WaitFor([&] { return Module->Activated(); }));
    }

    // Copies the journal lines with the newest at index 0, the order in which the module keeps
    // them.
    std::vector<std::string> Journal() const
    {
        std::vector<std::string> lines;
        TJournalMessages* j = Module->ApplicationData().Journal();
        for (int i = 0; i < j->Count(); ++i)
            lines.push_back(j->GetItem(i)->Text.toStdString());
        return lines;
    }
    // Looks for a part of a line, since the full texts also hold captions or other wording around
    // it.
    bool JournalHas(const std::string& part) const
    {
        for (const std::string& l : Journal())
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
    // Reads the whole file anew on each call, so a result is a snapshot. If no plug-in has written
    // yet, the text is empty.
    std::string PluginLog() const
    {
        std::ifstream in(Home + "/plugins.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::string FeedName(IDataFeed* feed) { return GUIDToString(feed->GetIdent()); }

    // Members are destroyed in reverse order: the module before the window and prompts it uses,
    // and the folder last of all. Home takes its value from Temp and has to stay below it.
    TTempHome Temp{"hv-module"};
    const std::string Home = Temp.Path();
    TFakePrompts Prompts;
    TFakeWindow Window;
    std::unique_ptr<TMainDataModule> Module;
};

// A loopback port that nothing listens on now.
uint16_t FreePort()
{
    // The address leaves the port at 0, so bind lets the system choose a free one, and getsockname
    // then tells which. The socket is closed again so that the server can take the port.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// Tells whether something accepts connections on this loopback port. The connection is closed at
// once and nothing is sent.
bool Connects(uint16_t port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// Follows one session from start to end: feeds loaded, plug-ins started, host calls made from
// other threads, and shutdown. The steps build on each other, so their order can't be changed
// freely.
TEST_F(ModuleTest, LoadsTheFeedsAndPluginsOfTheMachineKeysAnswersThemAndUnloadsThem)
{
    Feeds(HV_LOCAL_PLUGIN, HV_TESTFEED_PATH);
    // Five plug-ins are registered and only this one may survive. Three raise at a different step
    // each, and the last is refused for its relative path.
    Plugin("Good", PluginPath(0));
    Plugin("RaisesInGetPlugin", PluginPath(1));
    Plugin("RaisesInGetInfo", PluginPath(2));
    Plugin("RaisesInInitialize", PluginPath(3));
    Plugin("Relative", "plugins/testplugin0.so");
    TMainDataModuleOptions options;
    options.ApiPort = FreePort();
    // The port is copied out because options is moved into Start on the next line.
    const uint16_t apiPort = options.ApiPort;
    Start(std::move(options));

    IDataFeed* online = Module->OnlineFeed();
    IDataFeed* local = Module->LocalFeed();
    ASSERT_TRUE(online && local);
    std::vector<std::string> names;
    ListDataFeeds(names);
    EXPECT_EQ(names.size(), 2u);
    EXPECT_TRUE(DataFeedExists(FeedName(local)));
    std::string caption;
    EXPECT_TRUE(Module->GetDataFeedCaption(FeedName(online), caption));
    EXPECT_EQ(caption, "Test Feed");
    std::string name, description = "unchanged";
    EXPECT_TRUE(Module->GetSymbolNameAndDescription(TSymbol{"MRVT", FeedName(online)}, name, description));
    EXPECT_EQ(name, "MRVT");
    EXPECT_FALSE(Module->GetSymbolDescription("MRVT", "{00000000-0000-0000-0000-000000000000}", description));

    // The main window's deferred start.
    Module->SetMainWindow(&Window);
    online->Activate(Module->Application());
    // The window has to be set by now, as the plug-in writes to the status pane while it starts,
    // and the text is checked below.
    Module->StartPlugins();
    EXPECT_TRUE(Connects(apiPort)); // the local API server answers on the online feed
    EXPECT_EQ(Window.Menus, 1);
    ASSERT_EQ(Module->GetPluginCount(), 1);
    EXPECT_STREQ(Module->GetPlugin(0).Info.Name, "plugin0");
    EXPECT_EQ(Window.Status, "plug-in ready"); // the plug-in reached the host's status pane
    const std::string log = PluginLog();
    EXPECT_NE(log.find("plugin0 online Test Feed"), std::string::npos) << log;
    // Each faulty plug-in is unloaded through its module's Finalize and named in the journal.
    for (int fault : {1, 2, 3}) {
        SCOPED_TRACE(fault);
        EXPECT_NE(log.find("plugin" + std::to_string(fault) + " module finalize"), std::string::npos) << log;
        EXPECT_TRUE(JournalHas(PluginPath(fault)));
    }
    EXPECT_EQ(log.find("plugin3 finalize"), std::string::npos); // its Initialize never completed
    EXPECT_TRUE(JournalHas("\"plugins/testplugin0.so\" is not absolute"));

    // Host calls from a feed's thread reach the GUI thread.
    std::thread([&] {
        // Kind 2 becomes a journal line headed by the feed's caption, while kind 3 below goes to
        // the error box and leaves no line.
        Module->DataFeedHost()->AddJournalMessage(online, "hello", 2);
        Module->DataFeedHost()->AddJournalMessage(online, "bad news", 3);
        Module->Application()->SetHint(0, nullptr);
        Module->Application()->SetConnected(true);
    }).join();
    // The calls above return without waiting for the GUI thread, which was blocked in join. Their
    // effects show only once this wait lets it handle them, so nothing may be checked earlier.
    ASSERT_TRUE(WaitFor([&] { return Window.Icon == 0 && Window.Connected; }));
    EXPECT_EQ(Journal()[0], "Test Feed : hello");
    EXPECT_EQ(Module->ApplicationData().Journal()->GetItem(0)->Kind, 2);
    EXPECT_FALSE(JournalHas("bad news")); // kind 3 is an error box only
    EXPECT_EQ(Prompts.Errors, std::vector<std::string>{"bad news"});
    EXPECT_EQ(Window.Hint, "");
    EXPECT_EQ(Window.ConnectionHint, "Connected");
    EXPECT_GE(Window.Blinks, 1);

    // The symbol list a plug-in asks for, from its own thread.
    IHalvernApplication* app = Module->Application();
    EXPECT_EQ(app->GetSymbolIdent(0), nullptr); // no list yet
    int32_t count = 0;
    // Detached, not joined: the call returns a count that depends on the window's lookup, so this
    // thread has to stay free to serve it while it waits.
    std::thread([&] { count = app->LoadSymbolList(); }).detach();
    ASSERT_TRUE(WaitFor([&] { return count == 2; }));
    EXPECT_STREQ(app->GetSymbolIdent(1), "IVR");
    // An index past the end gives null, the same answer as when no list is loaded or after it was
    // freed.
    EXPECT_EQ(app->GetSymbolIdent(2), nullptr);
    app->FreeSymbolList();
    EXPECT_EQ(app->GetSymbolIdent(0), nullptr);
    EXPECT_EQ(app->GetMainWindowHandle(), 77u);
    EXPECT_EQ(app->GetOnlineDataFeed(), online);

    // The main window's destruction.
    Module->SetMainWindow(nullptr);
    // Called directly, not left to the destructor, so that the emptied module can still be
    // questioned below.
    Module->Shutdown();
    EXPECT_EQ(Module->GetPluginCount(), 0);
    EXPECT_EQ(Module->OnlineFeed(), nullptr);
    EXPECT_EQ(Module->LocalFeed(), nullptr);
    EXPECT_FALSE(Connects(apiPort)); // stopped before the feeds went
    ListDataFeeds(names);
    EXPECT_TRUE(names.empty());
    const std::string after = PluginLog();
    // Searching for the module's finalize from this position on proves the order: the plug-in is
    // finalized first, then the module that holds it.
    const auto fin = after.find("plugin0 finalize");
    ASSERT_NE(fin, std::string::npos);
    EXPECT_NE(after.find("plugin0 module finalize", fin), std::string::npos);
    EXPECT_TRUE(Prompts.Warnings.empty()); // every feed finished cleanly
}

// Messages 0 to 44 are 45 lines, and the limit of 39 drops the six oldest, 0 to 5. The oldest one
// left is therefore 6.
TEST_F(ModuleTest, FeedJournalKeepsThe39NewestLinesEachWithTheFeedCaption)
{
    Feeds("", HV_TESTFEED_PATH);
    Start();
    IDataFeed* online = Module->OnlineFeed();
    ASSERT_TRUE(online);
    std::thread([&] {
        for (int i = 0; i < 45; ++i)
            Module->DataFeedHost()->AddJournalMessage(online, std::to_string(i).c_str(), 0);
    }).join();
    // The last message is waited for, because the lines arrive after the sending thread has ended.
    ASSERT_TRUE(WaitFor([&] { return JournalHas(" : 44"); }));
    const auto lines = Journal();
    ASSERT_EQ(lines.size(), 39u);
    EXPECT_EQ(lines.front(), "Test Feed : 44");
    EXPECT_EQ(lines.back(), "Test Feed : 6");

    // Each line was saved at once: a new module reads them back.
    Module.reset();
    Start();
    EXPECT_EQ(Journal().size(), 39u);
}

TEST_F(ModuleTest, FeedPathsComeOnlyFromTheMachineFileAndMustBeAbsolute)
{
    // Two different failures: the first path is relative and is refused, the second is absolute
    // but names no file. Both must be reported in the journal.
    Feeds("local.so", "/nonexistent/wydfeed.so");
    {
        // A user's overlay over the machine scope must not name a feed.
        TRegistry overlay(HKEY_LOCAL_MACHINE, raDefault);
        ASSERT_TRUE(overlay.OpenKey("\\Software\\Orvel\\Halvern\\2.0\\Common", true));
        // The overlay names a feed that does load, so LocalFeed would not be null below if this
        // value were ever used.
        overlay.WriteString("Local Data Feed", HV_TESTFEED_PATH);
    }
    Start();
    EXPECT_EQ(Module->LocalFeed(), nullptr);
    EXPECT_EQ(Module->OnlineFeed(), nullptr);
    EXPECT_TRUE(JournalHas("\"local.so\" is not absolute"));
    EXPECT_TRUE(JournalHas("/nonexistent/wydfeed.so"));
    Module->StartPlugins(); // no "Plugins" key: no plug-in, an empty menu
    EXPECT_EQ(Module->GetPluginCount(), 0);
}

TEST_F(ModuleTest, ANewBuildForgetsTheMainMenuAndRearmsTheOemStartOnce)
{
    // Plants what a new build is expected to remove: a saved main menu and the mark that the OEM
    // start has run.
    auto prepare = [] {
        TRegistry user(HKEY_CURRENT_USER);
        ASSERT_TRUE(user.OpenKey("\\Software\\Orvel\\Halvern\\2.0\\Settings\\Main Menu", true));
        user.WriteInteger("Bars", 3);
        TSettingsStore(HKEY_CURRENT_USER, "Software\\Orvel\\Halvern\\2.0\\Environment").WriteBool("OEMRan", true);
    };
    auto menuKept = [] {
        return TRegistry(HKEY_CURRENT_USER).KeyExists("\\Software\\Orvel\\Halvern\\2.0\\Settings\\Main Menu");
    };
    prepare();
    Start(); // first run: no "Last Build"
    // A missing "Last Build" counts as a different build, so the very first start clears the menu
    // too.
    EXPECT_FALSE(menuKept());
    // The default is the opposite of the expected answer, so the check passes only if false is
    // really stored. The check after the second start does the same with the values reversed.
    EXPECT_FALSE(Module->stEnvironment().ReadBool("OEMRan", true));
    TRegistry common(HKEY_CURRENT_USER);
    ASSERT_TRUE(common.OpenKeyReadOnly("\\Software\\Orvel\\Halvern\\2.0\\Common"));
    EXPECT_EQ(common.ReadString("Last Build"), "5");

    Module.reset();
    prepare();
    // The stored build is now "5" and Start uses 5 again, so the planted values must survive.
    Start(); // the same build again touches neither
    EXPECT_TRUE(menuKept());
    EXPECT_TRUE(Module->stEnvironment().ReadBool("OEMRan", false));
}

TEST_F(ModuleTest, LanguageComesFromTheLanguagesFolderAndIsKeptForTheNextStart)
{
    ForceDirectories(Home + "/Languages");
    // The file name without its extension is the language's name, and the section and key pick the
    // text that replaces "Connected".
    std::ofstream(Home + "/Languages/Deutsch.sib") << "[TMainDataModule]\nConnected=Verbunden\n";
    // A file whose name begins with a dot must not be offered as a language.
    std::ofstream(Home + "/Languages/.hidden.sib") << "";
    Start();
    Module->SetMainWindow(&Window);
    EXPECT_EQ(Module->GetLanguages(), std::vector<std::string>{"Deutsch"});
    EXPECT_EQ(Module->LanguageName(), "English");
    Module->SetLanguage("Deutsch");
    // Comes after the language switch, so the hint is looked up in the new language. Called on the
    // test's own thread, it takes effect at once and needs no wait.
    Module->Application()->SetConnected(true);
    EXPECT_EQ(Window.ConnectionHint, "Verbunden");
    // A name containing a path is refused, though it ends in a known language. The next line
    // covers a plain name that has no file.
    EXPECT_THROW(Module->SetLanguage("../Deutsch"), ELanguageError);
    EXPECT_THROW(Module->SetLanguage("Klingon"), ELanguageError);
    EXPECT_EQ(Module->LanguageName(), "Deutsch"); // a failed switch keeps the language

    Module.reset();
    // The dispatcher outlives the module and would still be set to Deutsch. Going back to the
    // built-in language makes sure that the next start has to read the saved choice.
    TLanguageDispatcher::Instance().SetLanguage(BuiltInLanguage);
    Start();
    EXPECT_EQ(Module->LanguageName(), "Deutsch"); // "Current Language" of the last run
}

// The request is noted at once on the calling thread, before any event is handled, but the program
// ends only later. Without a message the warning falls back to "Unknown Error".
TEST_F(ModuleTest, ATerminateRequestWarnsAndEndsTheProgramWithinASecondOrTwo)
{
    Feeds("", HV_TESTFEED_PATH);
    bool ended = false;
    Start();
    Module->OnTerminate = [&] { ended = true; };
    std::thread([&] { Module->DataFeedHost()->RequestTerminate(nullptr); }).join();
    EXPECT_TRUE(Module->TerminateRequested());
    // The end is delayed on purpose, so the wait allows five seconds.
    ASSERT_TRUE(WaitFor([&] { return ended; }, 5000));
    EXPECT_EQ(Prompts.Warnings, std::vector<std::string>{"Unknown Error"});
}

// ---- shutdown while others keep calling

TEST_F(ModuleTest, ShutdownWhileAFeedThreadAndAMailslotClientKeepCalling)
{
    Feeds(HV_LOCAL_PLUGIN, HV_TESTFEED_PATH);
    TMainDataModuleOptions options;
    options.ApiPort = FreePort();
    Start(std::move(options)); // with the mailslot lookup server
    Module->StartPlugins();    // and the local API server
    IDataFeed* online = Module->OnlineFeed();
    ASSERT_TRUE(online);
    // Atomic because ticks are counted while other threads are running.
    std::atomic<int> ticks{0};
    Module->Container().OnReceiveTick = [&](TDataFeedContainer*, const std::string&, const std::string&, bool,
                                           const TTickData&) { ++ticks; };
    ASSERT_TRUE(Module->Container().RequestTick(FeedName(online), "MRVT"));
    // The feed's thread sends ticks to the container and the host without pause.
    void* feedModule = ::dlopen(HV_TESTFEED_PATH, RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD returns a handle only if the module is already loaded, so these functions act on
    // the very feed that the data module uses and not on a second copy.
    auto command = reinterpret_cast<void (*)(const char*)>(::dlsym(feedModule, "TestFeedCommand"));
    auto takeLog = reinterpret_cast<int (*)(char*, int)>(::dlsym(feedModule, "TestFeedTakeLog"));
    ASSERT_TRUE(command && takeLog);
    command("storm MRVT");

    std::atomic<bool> stop{false};
    std::thread client([&] {
        const TGUID id = CreateGUID();
        TMailSlotThread out(GUIDToString(id), "HalvernLookupInputMailSlot");
        // The request is 24 bytes. The first 16 hold the client's identifier, whose text also
        // names its own mailslot above, and the rest stays zero.
        char request[24] = {};
        std::memcpy(request, &id, 16); // kind 0: the markets
        while (!stop)
            out.Send(request, sizeof request);
        out.Stop();
    });
    int asked = 0; // market requests that reached the feed through the lookup server
    ASSERT_TRUE(WaitFor([&] {
        char log[8192];
        takeLog(log, sizeof log);
        // Each match moves the pointer one character on, so the next search finds the following
        // entry. The count adds up over repeated polls.
        for (const char* p = log; (p = std::strstr(p, "markets")); ++p)
            ++asked;
        return ticks > 0 && asked > 5;
    }));

    ::dlclose(feedModule);
    // The extra handle was closed just before, so it no longer keeps the feed's module loaded. The
    // client is still sending at this point, and stop is set only afterwards, so that shutdown
    // really happens under load.
    Module.reset(); // stops the lookup server, then unloads the feeds
    stop = true;
    client.join();
    // Once the module is gone, the feed's identifier must no longer be registered, even though its
    // thread was sending until the end.
    EXPECT_FALSE(DataFeedExists(GUIDToString(MakeGUID(0x7E57FEED, 0x0001, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 1))));
}

} // namespace

// The online feed plug-in against the data server on loopback: loaded as the
// host loads it, logging in with its saved login, serving ticks, snapshots
// and books to data-feed containers on the GUI thread, the connection states,
// and the pieces the stream is made of (tick records, subscription lists,
// parameters).
#include "../Eventually.h"
#include "OnlineFeedHost.h"

#include "core/host/DataFeedContainer.h"
#include "core/host/FeedRegistry.h"
#include "serverfeed/client/KvtClient.h"
#include "serverfeed/client/KvtProtocol.h"
#include "serverfeed/client/KvtReaders.h"
#include "serverfeed/feed/MainOnlineDataFeed.h"
#include "tools/dataserver/DataServer.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

// Fontconfig keeps a few blocks for the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer calls this function by its name for built-in suppressions, hence the C
    // linkage. Leaks whose stack goes through a module matching the pattern are not reported;
    // without the sanitizer nothing calls it.
    return "leak:libfontconfig\n";
}

namespace {

// Compares the calling thread with the one the application object belongs to. The container
// callbacks use it to show that the feed hands its data over to the GUI thread.
bool OnGuiThread()
{
    return QThread::currentThread() == TestApplication().thread();
}

// ---- the plug-in through its exports

class OnlinePlugin : public ::testing::Test {
protected:
    // The order matters: the port is known once the server runs, the address and login must be
    // saved before the plug-in is loaded, and registration makes the feed reachable for containers
    // by Name. It stops short of activating, so a test can look at the feed before it connects.
    void SetUp() override
    {
        TestApplication();
        // A short interval, so that tests counting several ticks of a symbol don't wait long.
        Server.SetTickInterval(10);
        Server.Start();
        TScratchHome::SaveLogin("127.0.0.1", Server.Port(), "trader7", "secret");
        Server.AddUser("trader7", "secret");
        Plugin = std::make_unique<TOnlinePlugin>();
        RegisterDataFeed(Plugin->Feed);
        Name = GUIDToString(Plugin->Feed->GetIdent());
    }
    // Unregisters first, while the feed pointer is valid: Unload clears it and closes the module
    // the feed's code lives in. The server stops last, so the feed can still end its session.
    // Plugin is null when a test has unloaded it itself.
    void TearDown() override
    {
        if (Plugin) {
            UnregisterDataFeed(Plugin->Feed);
            // Unload returns the result of dlclose, and 0 means success.
            EXPECT_EQ(Plugin->Unload(), 0);
        }
        Server.Stop();
    }

    // Waits for both sides, as the host may hear "connected" and the server count the login at
    // different moments. Returns false on a timeout, so the tests assert it.
    bool Activate()
    {
        Plugin->Feed->Activate(&App);
        return WaitFor([&] { return App.LastConnected() && Server.Logins() >= 1; });
    }

    // Members are destroyed from the bottom up: the plug-in before the application and the server
    // it refers to, and the scratch home last.
    TScratchHome Home;
    dsrv::TDataServer Server{3};
    TRecordingApplication App;
    std::unique_ptr<TOnlinePlugin> Plugin;
    std::string Name;
};

// Everything up to Activate is checked on a loaded but inactive feed: its exports, ident,
// parameters and description all have to work without a connection.
TEST_F(OnlinePlugin, ExportsIdentityParametersAndLogin)
{
    IDataFeed* feed = Plugin->Feed;
    auto reg = Plugin->Export<HRESULT()>("DllRegisterServer");
    auto unreg = Plugin->Export<HRESULT()>("DllUnregisterServer");
    ASSERT_TRUE(reg && unreg);
    EXPECT_EQ(reg(), S_OK);
    EXPECT_EQ(unreg(), S_OK);
    // Containers address the feed by this string, so a changed ident would cut off whoever has the
    // old one stored.
    EXPECT_EQ(Name, "{926BC53C-723F-453E-916E-C57072C8B6B1}");
    EXPECT_STREQ(feed->GetCaption(), "OnLine");

    // Six parameters in their order; the password is never one of them.
    const std::vector<std::string> names = {"prmWydHost", "prmZip",       "prmMaxSymbols",
                                            "prmLog",     "prmSaveLogin", "prmLogin"};
    // Has to stop the test on failure, because the loop below indexes the names by the feed's own
    // count.
    ASSERT_EQ(feed->GetParamCount(), static_cast<int32_t>(names.size()));
    for (int i = 0; i < feed->GetParamCount(); ++i)
        EXPECT_EQ(feed->GetParam(i)->GetName(), names[static_cast<size_t>(i)]);
    void* typed = nullptr;
    // Index 5 is prmLogin in the list above and index 2 is prmMaxSymbols. The typed value is
    // reached only through QueryInterface, and an integer parameter must refuse the string
    // interface.
    ASSERT_EQ(feed->GetParam(5)->QueryInterface(IInternalStringParam::IID, &typed), S_OK);
    auto* login = static_cast<IInternalStringParam*>(typed);
    EXPECT_STREQ(login->GetValue(), "trader7");
    EXPECT_TRUE(login->IsMasked());
    ASSERT_EQ(feed->GetParam(2)->QueryInterface(IInternalIntegerParam::IID, &typed), S_OK);
    // SaveLogin writes no cache size, so this is the value the feed takes when nothing is stored.
    EXPECT_EQ(static_cast<IInternalIntegerParam*>(typed)->GetValue(), 50);
    EXPECT_EQ(feed->GetParam(2)->QueryInterface(IInternalStringParam::IID, &typed), E_NOINTERFACE);
    // The Options dialog shows the host and the cache size, nothing else.
    std::vector<std::string> shown;
    for (int i = 0; i < feed->GetParamCount(); ++i)
        if (feed->GetParam(i)->IsVisible())
            shown.push_back(feed->GetParam(i)->GetName());
    EXPECT_EQ(shown, (std::vector<std::string>{"prmWydHost", "prmMaxSymbols"}));

    // The size of the extended record goes along with a reference to its base part; it is how the
    // feed can tell that Host and Login are there to be filled.
    TDataFeedDescriptionEx desc{};
    feed->GetDescription(desc.Base, sizeof desc);
    EXPECT_STREQ(desc.Base.Caption, "OnLine");
    EXPECT_EQ(desc.Base.Options, dfTick | dfHistory | dfLeaders | dfNews) << "the feed serves leaders";
    EXPECT_STREQ(desc.Host, "127.0.0.1");
    EXPECT_STREQ(desc.Login, "trader7");

    ASSERT_TRUE(Activate());
    // A login that succeeds puts no text in the status bar; the refused ones do, as the connection
    // state tests show.
    EXPECT_TRUE(App.StatusTexts().empty());

    // A request with no listener to answer is refused at once and asks the
    // server nothing (the answered requests have tests of their own).
    EXPECT_FALSE(feed->RequestSymbolInfo(nullptr, "ALPH"));
    EXPECT_FALSE(feed->RequestNewsgroups(nullptr));
    EXPECT_FALSE(feed->RequestLeaders(nullptr, "NAM", 0));
    // Gives anything the three calls might have queued its turn before the server's counters are
    // read.
    QCoreApplication::processEvents();
    EXPECT_EQ(Server.CountReceived(kvt::cmdGetSymbolInfo), 0);
    EXPECT_EQ(Server.LeaderSubscriptions(), 0);
}

// Two containers share one symbol, so the test can tell what the feed does per listener from what
// it does per symbol at the server. The callbacks only count and note; the checks are made in the
// body.
TEST_F(OnlinePlugin, TicksSnapshotsAndBooksReachContainersOnTheGuiThread)
{
    ASSERT_TRUE(Activate());
    TDataFeedContainer a, b;
    std::map<std::string, int> ticksA;
    int ticksB = 0, snapshots = 0;
    std::vector<std::string> book;
    // Can only go from true to false, so a single callback on the wrong thread, under the wrong
    // feed name or for a symbol said not to exist is still seen at the end.
    bool allOnGui = true;
    a.OnReceiveTick = [&](TDataFeedContainer*, const std::string& df, const std::string& id, bool exists,
                          const TTickData& t) {
        allOnGui = allOnGui && OnGuiThread() && df == Name && exists;
        // NaN means that the tick carried no last price; such ticks are not counted.
        if (!std::isnan(t.Last))
            ++ticksA[id];
    };
    b.OnReceiveTick = [&](TDataFeedContainer*, const std::string&, const std::string&, bool, const TTickData&) {
        ++ticksB;
    };
    a.OnReceiveTickSnapshot = [&](TDataFeedContainer*, const std::string&, const std::string& id, bool,
                                  const TTickData& t) {
        allOnGui = allOnGui && OnGuiThread();
        snapshots += id == "ALPH" && !std::isnan(t.Last) ? 1 : 0;
    };
    a.OnReceiveBidAsk = [&](TDataFeedContainer*, const std::string&, const std::string& id, int index,
                            const TBidAsk& d) {
        allOnGui = allOnGui && OnGuiThread();
        // Gives entries such as "ALPH 0 bid", so levels and the reset stay in one list in their
        // order of arrival.
        book.push_back(id + " " + std::to_string(index) + (d.IsBid ? " bid" : " ask"));
    };
    a.OnReceiveBidAskReset = [&](TDataFeedContainer*, const std::string&, const std::string& id, int, const TBidAsk&) {
        book.push_back(id + " reset");
    };

    // Three tick requests name only two symbols. ALPH is wanted by both containers, which is what
    // the single subscription below is about.
    ASSERT_TRUE(a.RequestTick(Name, "ALPH"));
    ASSERT_TRUE(a.RequestTick(Name, "BRVO"));
    ASSERT_TRUE(b.RequestTick(Name, "ALPH"));
    ASSERT_TRUE(a.RequestBidAsk(Name, "ALPH"));
    ASSERT_TRUE(WaitFor([&] { return ticksA["ALPH"] > 3 && ticksA["BRVO"] > 3 && ticksB > 3; }));
    // The second argument picks the kind of subscription: 0 for ticks, 1 for the market book.
    EXPECT_EQ(Server.Listeners("ALPH", 0), 1) << "one subscription per symbol, whatever the listeners";

    // A snapshot is answered once, from the quotes the stream brought.
    ASSERT_TRUE(a.RequestSnapshot(Name, "ALPH"));
    // The book subscription must have reached the server before anything is pushed, or there would
    // be nobody to push the level to.
    ASSERT_TRUE(WaitFor([&] { return Server.Listeners("ALPH", 1) == 1; }));
    Server.PushSnapshot("ALPH");
    Server.PushBookLevel("ALPH", false);
    // Goes last for a reason: once its entry arrives, the snapshot and the level sent ahead of it
    // have been handled, so both can be checked without another wait.
    Server.PushBookReset("ALPH");
    // The book subscription starts with a full book of its own.
    ASSERT_TRUE(WaitFor([&] { return !book.empty() && book.back() == "ALPH reset"; }));
    EXPECT_EQ(snapshots, 1);
    EXPECT_GE(book.size(), 2u);
    // The entry before the reset must be a level of ALPH; the prefix is compared because its index
    // and side may vary.
    EXPECT_EQ(book[book.size() - 2].rfind("ALPH ", 0), 0u);
    EXPECT_TRUE(allOnGui);

    // The first listener's cancel keeps the symbol; the second one ends it.
    const int cancels = Server.CountReceived(kvt::cmdCancelTicks); // the renewals of the first ticks
    ASSERT_TRUE(a.CancelTick(Name, "ALPH"));
    // Taken after a's cancel, so the further ticks counted from here prove that b alone keeps the
    // symbol alive.
    const int before = ticksB;
    ASSERT_TRUE(WaitFor([&] { return ticksB > before + 3; })) << "b still gets ALPH";
    EXPECT_EQ(Server.CountReceived(kvt::cmdCancelTicks), cancels);
    // Cancels every tick subscription of b, which held just ALPH. With no listener left, the
    // server has to lose the symbol's subscription.
    ASSERT_TRUE(b.CancelTicks(Name));
    ASSERT_TRUE(WaitFor([&] { return Server.Listeners("ALPH", 0) == 0; }));
    ASSERT_TRUE(a.CancelBidAsk(Name, "ALPH"));
    ASSERT_TRUE(WaitFor([&] { return Server.Listeners("ALPH", 1) == 0; }));
    // The cancels of ALPH, ticks and book, must leave a's other symbol alone.
    EXPECT_EQ(Server.Listeners("BRVO", 0), 1);
}

// Ticks and snapshots without a valid date (NaN, infinite, day 0, past the
// year 9999, a time of day past midnight) never reach a listener; a dated
// one after them does.
TEST_F(OnlinePlugin, TicksAndSnapshotsWithoutAValidDateNeverLeaveTheFeed)
{
    ASSERT_TRUE(Activate());
    TDataFeedContainer c;
    // The price tells the records apart: 42.5 marks those with a bad date, 43.5 the good one. Both
    // are exact in binary, so comparing with == works, and the server's ordinary ticks are
    // skipped.
    std::vector<double> seen; // the Last of every tick and snapshot of the marked prices
    auto note = [&](const TTickData& t) {
        const double last = t.Last; // the record is packed
        if (last == 42.5 || last == 43.5)
            seen.push_back(last);
    };
    c.OnReceiveTick = [&](TDataFeedContainer*, const std::string&, const std::string&, bool, const TTickData& t) {
        note(t);
    };
    c.OnReceiveTickSnapshot = [&](TDataFeedContainer*, const std::string&, const std::string&, bool,
                                  const TTickData& t) { note(t); };
    ASSERT_TRUE(c.RequestTick(Name, "ALPH"));
    // The feed renews a symbol's subscription at its first price of the day
    // (a cancel, then a new request): what the server sends between the two
    // reaches no listener, so the marked ticks wait until it is renewed.
    ASSERT_TRUE(
        WaitFor([&] { return Server.CountReceived(kvt::cmdCancelTicks) >= 1 && Server.Listeners("ALPH", 0) == 1; }));
    // Sends one record with a date in field 0 and a last price in field 1, the two fields that
    // mask 0x0003 announces. The form chooses how the date is written: as a full time, or as
    // milliseconds of the day.
    auto push = [&](uint8_t kind, dsrv::TTickForm form, double date, double last) {
        dsrv::TServerTick tick;
        tick.Mask = 0x0003;
        tick.Values[0] = date;
        tick.Values[1] = last;
        Server.PushRecord("ALPH", 0, dsrv::EncodeTickRecord(kind, tick, form));
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Each kind gets 6 dates in 2 forms and 2 times of day, 14 records, so 28 bad ones go out in
    // all.
    for (uint8_t kind : {kvt::rkTick, kvt::rkTickSnapshot}) {
        for (double date : {std::nan(""), inf, -inf, 0.0, 3e6, 1.7e308})
            for (dsrv::TTickForm form : {dsrv::tfPlain, dsrv::tfCompactFullTime})
                push(kind, form, date, 42.5);
        // A day has 24 * 60 * 60 * 1000 = 86400000 milliseconds, so 86399999 is the last valid
        // time and 86400000 the first beyond it. The other value is the largest that fits 32 bits.
        for (double msecs : {4294967295.0, 86400000.0})
            push(kind, dsrv::tfCompactSingle, msecs, 42.5);
    }
    // The dated tick is sent after all the bad ones. When it arrives they have been dealt with, so
    // the list must hold this price and no other.
    push(kvt::rkTick, dsrv::tfCompactFullTime, NowUTC(), 43.5);
    ASSERT_TRUE(WaitFor([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, std::vector<double>{43.5});
}

// The host's shutdown while the server streams ticks to 1,000 subscriptions
// (every symbol of the server, for 28 containers).
TEST_F(OnlinePlugin, UnloadsWhileTicksStreamToAThousandSubscriptions)
{
    ASSERT_TRUE(Activate());
    const std::vector<std::string> symbols = Server.SymbolNames();
    std::vector<std::unique_ptr<TDataFeedContainer>> containers;
    std::atomic<int> ticks{0};
    int subscriptions = 0;
    // Each container asks for every symbol, and the count is tested only between containers, so
    // the total can end somewhat above 1000.
    while (subscriptions < 1000) {
        auto c = std::make_unique<TDataFeedContainer>();
        c->OnReceiveTick = [&](TDataFeedContainer*, const std::string&, const std::string&, bool, const TTickData&) {
            ++ticks;
        };
        for (const std::string& s : symbols) {
            ASSERT_TRUE(c->RequestTick(Name, s));
            ++subscriptions;
        }
        containers.push_back(std::move(c));
    }
    // Waits until the last symbol is subscribed and ticks are pouring in, so that the unload meets
    // a busy stream. However many containers ask, the server sees one listener per symbol.
    ASSERT_TRUE(WaitFor([&] { return Server.Listeners(symbols.back(), 0) == 1 && ticks > 2000; }));
    // The same steps as in TearDown, but taken while the containers still hold their
    // subscriptions.
    UnregisterDataFeed(Plugin->Feed);
    EXPECT_EQ(Plugin->Unload(), 0);
    // Makes TearDown skip the steps already done here.
    Plugin.reset();
    // The containers go after the module was closed, so their clean-up must not call into the feed
    // any more.
    containers.clear();
}

// ---- the connection states, on the module itself

class OnlineStates : public ::testing::Test {
protected:
    // Uses the feed class directly instead of the loaded module, which lets the tests reach
    // Client(), SymbolLimit() and WarningsShown(). No feed is made here: a test adjusts the server
    // first and then calls Make.
    void SetUp() override
    {
        TestApplication();
        Server.Start();
        Server.AddUser("trader7", "secret");
    }
    // The feed is unregistered before it is destroyed, so no container can find a dead one, and
    // the server outlives it.
    void TearDown() override
    {
        if (Feed)
            UnregisterDataFeed(Feed.get());
        Feed.reset();
        Server.Stop();
    }
    // The module, registered for containers under Name.
    TMainOnlineDataFeed& Make(const std::string& host, const std::string& password)
    {
        // Written before the feed is built, with the running server's port. The user is trader7
        // throughout; the tests vary only the password.
        TScratchHome::SaveLogin(host, Server.Port(), "trader7", password);
        Feed = std::make_unique<TMainOnlineDataFeed>();
        RegisterDataFeed(Feed.get());
        Name = GUIDToString(Feed->GetIdent());
        return *Feed;
    }
    // Waits until the newest status text is the given one. A text left over from an earlier
    // activation would satisfy it at once, so tests that activate repeatedly need a different text
    // each time or a Clear in between.
    bool StatusIs(const std::string& text)
    {
        return WaitFor([&] {
            const auto s = App.StatusTexts();
            return !s.empty() && s.back() == text;
        });
    }

    TScratchHome Home;
    dsrv::TDataServer Server{5};
    TRecordingApplication App;
    std::unique_ptr<TMainOnlineDataFeed> Feed;
    std::string Name;
};

TEST_F(OnlineStates, RefusedLoginsShowTheirTextAndAreNotRetried)
{
    // Result 3 is the one whose text takes in the login name.
    const struct {
        uint8_t Result;
        const char* Text;
    } cases[] = {{1, "Decrypt Error."},
                 {2, "Invalid login or password."},
                 {3, "User trader7 is already logged."},
                 {4, "Your account is disable."}};
    // One feed goes through all rows, so each refusal must also leave it fit for the next
    // Activate.
    TMainOnlineDataFeed& feed = Make("127.0.0.1", "secret");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        Server.SetLoginResult(c.Result);
        // The server's counter runs on over the rows, so each row compares with its own start.
        const int logins = Server.CountReceived(kvt::cmdLogin);
        feed.Activate(&App);
        ASSERT_TRUE(StatusIs(c.Text));
        EXPECT_FALSE(App.LastConnected());
        EXPECT_FALSE(feed.Client()->LoggedIn());
        // Nothing tries again on its own.
        WaitFor([] { return false; }, 300);
        // The wait above has a condition that is never true; it serves as a pause in which a retry
        // would show up as a second login command.
        EXPECT_EQ(Server.CountReceived(kvt::cmdLogin), logins + 1);
        feed.Deactivate();
    }
}

// The host hears "connected" only once the login is accepted; a session
// start that cannot be read says why; a reply whose first fields are whole
// logs in however far the rest would inflate.
TEST_F(OnlineStates, ConnectedOnlyOnceLoggedInAndAFailedSessionStartSaysWhy)
{
    TMainOnlineDataFeed& feed = Make("127.0.0.1", "secret");
    // The first two rows break the session start and expect a text, the third must log in. The
    // texts are compared as beginnings, since the feed may add more after them.
    const struct {
        dsrv::TAddressMode Mode;
        const char* Status; // nullptr: logged in
    } cases[] = {{dsrv::amTruncated, "Cannot log in: Compressed data ends early"},
                 {dsrv::amStringBeyond, "Cannot log in: Record too short"},
                 {dsrv::amBomb, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mode);
        Server.SetAddressMode(c.Mode);
        // Both the last status and the connection history are read below, so the traces of the row
        // before have to go.
        App.Clear();
        feed.Activate(&App);
        if (c.Status) {
            ASSERT_TRUE(WaitFor([&] {
                const auto s = App.StatusTexts();
                return !s.empty() && s.back().rfind(c.Status, 0) == 0;
            })) << (App.StatusTexts().empty() ? "" : App.StatusTexts().back());
            EXPECT_FALSE(App.LastConnected());
            // Stronger than the line before: a "connected" that was taken back at once would leave
            // LastConnected false but still be in the history.
            EXPECT_FALSE(App.EverConnected()) << "not connected before a login";
        } else {
            ASSERT_TRUE(WaitFor([&] { return feed.Client()->LoggedIn() && App.LastConnected(); }));
        }
        feed.Deactivate();
    }
}

TEST_F(OnlineStates, WrongPasswordThenRightOneLogsIn)
{
    TMainOnlineDataFeed& feed = Make("127.0.0.1", "wrong");
    feed.Activate(&App);
    ASSERT_TRUE(StatusIs("Invalid login or password."));
    feed.Deactivate();
    // Takes the password in its stored, encoded form, the same as SaveLogin writes. It is set
    // while the feed is inactive, and the next Activate of the same feed has to use it.
    feed.SetStoredPassword(EncodeStoredPassword("secret"));
    feed.Activate(&App);
    ASSERT_TRUE(WaitFor([&] { return feed.Client() && feed.Client()->LoggedIn() && App.LastConnected(); }));
}

TEST_F(OnlineStates, ServerGoneAndBackReconnectsAndRenewsSubscriptions)
{
    TMainOnlineDataFeed& feed = Make("127.0.0.1", "secret");
    feed.Activate(&App);
    ASSERT_TRUE(WaitFor([&] { return feed.Client()->LoggedIn(); }));
    TDataFeedContainer c;
    ASSERT_TRUE(c.RequestTick(Name, "ALPH"));
    // The subscription must exist at the server before the drop; otherwise the one seen afterwards
    // could be the first request and not a renewal.
    ASSERT_TRUE(WaitFor([&] { return Server.Listeners("ALPH", 0) == 1; }));

    Server.DropConnections();
    // The client may look logged in for a moment after the drop, so the server's second login is
    // needed as proof of a new session.
    ASSERT_TRUE(WaitFor([&] { return Server.Logins() >= 2 && feed.Client()->LoggedIn(); }));
    // The container asks for nothing again: the feed itself has to subscribe its symbols in the
    // new session.
    ASSERT_TRUE(WaitFor([&] { return Server.Listeners("ALPH", 0) == 1; }));
    EXPECT_TRUE(App.LastConnected());
}

// The connection drops while a workspace of charts and quotes loads: every
// symbol's information, history and quotes were asked and none answered
// yet. After the reconnection each symbol is found, its history arrives
// whole and once, and its quotes come; none is marked unknown.
TEST_F(OnlineStates, ADropWhileAWorkspaceLoadsLeavesNoRealSymbolUnknown)
{
    TMainOnlineDataFeed& feed = Make("127.0.0.1", "secret");
    feed.Activate(&App);
    ASSERT_TRUE(WaitFor([&] { return feed.Client()->LoggedIn(); }));
    Server.SetTickInterval(100);
    const std::vector<std::string> symbols = {"ALPH", "BRVO", "CHRL", "DLTA", "ECHO", "FXTR"};
    // Counts what each symbol received, with entries starting at zero on first use. Found and
    // Unknown are kept apart, as are quotes and the ticks that say the symbol doesn't exist.
    struct TSeen {
        int Found = 0, Unknown = 0, Bars = 0, Completions = 0, Quotes = 0, Unavailable = 0;
    };
    std::map<std::string, TSeen> seen;
    TDataFeedContainer c;
    c.OnReceiveSymbolInfo = [&](TDataFeedContainer*, const std::string&, const std::string& id, const TSymbolInfo&) {
        ++seen[id].Found;
    };
    c.OnSymbolNotFound = [&](TDataFeedContainer*, const std::string&, const std::string& id) { ++seen[id].Unknown; };
    c.OnReceiveHistory = [&](TDataFeedContainer*, const std::string&, const std::string& id, const THistoryData&) {
        ++seen[id].Bars;
    };
    c.OnHistoryCompleted = [&](TDataFeedContainer*, const std::string&, const std::string& id) {
        ++seen[id].Completions;
    };
    c.OnReceiveTick = [&](TDataFeedContainer*, const std::string&, const std::string& id, bool exists,
                          const TTickData&) { ++(exists ? seen[id].Quotes : seen[id].Unavailable); };
    // Asks for the last 50 daily bars. A history begun twice around the drop would show as more
    // than 50 bars or a second completion.
    THistoryParams daily{};
    daily.Periodicity = hpDaily;
    daily.RangeKind = rkLastCount;
    daily.Count = 50;
    // From here the server takes requests but leaves them unanswered, so everything asked below is
    // still open when the connection drops.
    Server.SetStall(true);
    const int infos = Server.CountReceived(kvt::cmdGetSymbolInfo);
    for (const std::string& s : symbols) {
        ASSERT_TRUE(c.RequestSymbolInfo(Name, s));
        ASSERT_TRUE(c.RequestHistory(Name, s, daily));
        ASSERT_TRUE(c.RequestTick(Name, s));
    }
    // All six information requests must have arrived, or the drop would hit a workspace only
    // partly asked for.
    ASSERT_TRUE(WaitFor([&] { return Server.CountReceived(kvt::cmdGetSymbolInfo) == infos + int(symbols.size()); }));
    // Answering again before the drop: a stalled server would leave the
    // reconnection's login unanswered too.
    Server.SetStall(false);
    Server.DropConnections();
    ASSERT_TRUE(WaitFor([&] { return Server.Logins() >= 2 && feed.Client()->LoggedIn(); }));
    const bool loaded = WaitFor(
        [&] {
            return std::all_of(symbols.begin(), symbols.end(), [&](const std::string& s) {
                const TSeen& k = seen[s];
                // Unknown counts as an answer here, so a symbol wrongly given up ends the wait and
                // fails by name below, instead of running into the timeout.
                return k.Found + k.Unknown > 0 && k.Completions > 0 && k.Quotes > 0;
            });
        },
        60000);
    // Doesn't stop the test, so the checks per symbol still tell which one is incomplete and in
    // what.
    EXPECT_TRUE(loaded) << "every symbol answered, its history and quotes in";
    WaitFor([] { return false; }, 300); // nothing more may come
    for (const std::string& s : symbols) {
        SCOPED_TRACE(s);
        const TSeen& k = seen[s];
        EXPECT_EQ(k.Found, 1);
        EXPECT_EQ(k.Unknown, 0);
        EXPECT_EQ(k.Bars, 50);
        EXPECT_EQ(k.Completions, 1);
        EXPECT_GT(k.Quotes, 0);
        EXPECT_EQ(k.Unavailable, 0);
    }
}

TEST_F(OnlineStates, ForcedDisconnectionWarnsOnceAndStaysOffUntilActivated)
{
    TMainOnlineDataFeed& feed = Make("127.0.0.1", "secret");
    feed.Activate(&App);
    ASSERT_TRUE(WaitFor([&] { return feed.Client()->LoggedIn(); }));
    // Remembered so that the end of the pause can show that no further login was made.
    const int logins = Server.Logins();
    Server.ForceDisconnect();
    ASSERT_TRUE(WaitFor([&] { return feed.WarningsShown() == 1 && !feed.Client()->LoggedIn(); }));
    QMessageBox* box = nullptr;
    // The warning's window is looked for until it shows, as it may open in a later turn of the
    // event loop than the one that raised the count. It is found by its object name among the
    // top-level windows.
    ASSERT_TRUE(WaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "OnlineFeedWarning" && w->isVisible())
                box = qobject_cast<QMessageBox*>(w);
        return box != nullptr;
    }));
    EXPECT_TRUE(box->text().startsWith("Your Session has been disconnected."));
    box->close();
    // A pause in which a reconnection would be seen. It follows the closing of the box, so closing
    // the warning must not bring the feed back either.
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(Server.Connections(), 0) << "no attempt after a forced disconnection";
    EXPECT_EQ(Server.Logins(), logins);
    EXPECT_EQ(feed.WarningsShown(), 1);

    // Activating again is enough to leave the off state; no Deactivate is needed before it.
    feed.Activate(&App);
    ASSERT_TRUE(WaitFor([&] { return feed.Client()->LoggedIn(); }));
}

TEST_F(OnlineStates, RedirectOutsideTheTemplateIsRefused)
{
    // Set before the feed connects, so the redirect meets its first session start.
    Server.RedirectOnce("10.20.30.40");
    TMainOnlineDataFeed& feed = Make("127.0.0.1", "secret");
    feed.Activate(&App);
    ASSERT_TRUE(WaitFor([&] { return feed.Client()->LoggedIn(); }));
    // The login succeeded and the host is still the saved one, so the feed ignored the address
    // without giving up the session.
    EXPECT_EQ(feed.Client()->Host, "127.0.0.1");
}

TEST_F(OnlineStates, SymbolLimitWarnsEachWindowOfDistinctSymbolsAtTheLimitAndAboveOnce)
{
    // The account's limit comes from the server after the login.
    Server.SetSymbolLimit(3);
    TMainOnlineDataFeed& feed = Make("127.0.0.1", "secret");
    feed.Activate(&App);
    // The limit has to be known before the requests start, and being logged in doesn't yet mean
    // that it has arrived.
    ASSERT_TRUE(WaitFor([&] { return feed.Client()->LoggedIn() && feed.SymbolLimit() == 3; }));
    TDataFeedContainer a, b;
    const std::string& name = Name;
    // These three symbols fill the limit of 3 exactly, and that alone warns nobody. DLTA, the
    // fourth distinct symbol, is the first that does.
    for (const char* s : {"ALPH", "BRVO", "CHRL"})
        a.RequestTick(name, s);
    b.RequestTick(name, "ALPH");
    b.RequestTick(name, "BRVO");
    EXPECT_EQ(feed.WarningsShown(), 0) << "a second listener of a subscribed symbol is no new symbol";
    a.RequestTick(name, "DLTA");
    EXPECT_EQ(feed.WarningsShown(), 1);
    // A burst over the limit (a long option chain) is warned of once.
    for (int i = 0; i < 2000; ++i)
        a.RequestTick(name, "OPT" + std::to_string(i));
    EXPECT_EQ(feed.WarningsShown(), 1);
    // The last symbol of the burst is at the server: the limit only warns and refuses no request.
    ASSERT_TRUE(WaitFor([&] { return Server.Listeners("OPT1999", 0) == 1; })) << "still subscribed";
    // Builds the list anew at each call, since boxes open and close between the checks.
    const auto boxes = [] {
        std::vector<QWidget*> open;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "OnlineFeedWarning" && w->isVisible())
                open.push_back(w);
        return open;
    };
    ASSERT_TRUE(WaitFor([&] { return !boxes().empty(); }));
    // The window's requests go on after the user closed the warning (a long
    // chain on a busy machine): they are the burst already warned of.
    for (QWidget* w : boxes())
        w->close();
    a.RequestTick(name, "ECHO");
    QCoreApplication::sendPostedEvents(); // a warning's turn
    EXPECT_EQ(feed.WarningsShown(), 1);
    EXPECT_TRUE(boxes().empty());
    // Another window's symbol over the limit warns again, and a third's
    // while that warning is open does not open it twice.
    TDataFeedContainer c;
    // The feed is far over the limit already, but b has not been warned before: its first new
    // symbol raises the count to 2.
    b.RequestTick(name, "FXTR");
    EXPECT_EQ(feed.WarningsShown(), 2);
    ASSERT_TRUE(WaitFor([&] { return !boxes().empty(); }));
    c.RequestTick(name, "GOLF");
    // The count covers warnings raised, not boxes opened: c's warning makes it 3 while only one
    // box is on the screen.
    EXPECT_EQ(feed.WarningsShown(), 3);
    QCoreApplication::sendPostedEvents(); // the third warning's turn
    EXPECT_EQ(boxes().size(), 1u);
    for (QWidget* w : boxes())
        w->close();
}

// With "DirectLink" on, a market-book request subscribes to the symbol's
// ticks, each symbol is asked for once and cancelled after its last
// listener, and the symbol limit warns nobody.
TEST_F(OnlineStates, DirectLinkTurnsBookRequestsIntoTicksWithoutTheLimitWarning)
{
    // With room for one symbol, the second one below would warn if the limit counted here.
    Server.SetSymbolLimit(1);
    // Written before Make builds the feed. SaveLogin writes other values of the same key and
    // leaves this one as it is.
    TSettingsStore(HKEY_CURRENT_USER, "Software\\Vendor Data Feeds\\Dorsalin").WriteBool("DirectLink", true);
    TMainOnlineDataFeed& feed = Make("127.0.0.1", "secret");
    feed.Activate(&App);
    ASSERT_TRUE(WaitFor([&] { return feed.Client()->LoggedIn() && feed.SymbolLimit() == 1; }));
    // On the heap so that the test can destroy it midway and see its subscription go.
    auto a = std::make_unique<TDataFeedContainer>();
    TDataFeedContainer b;
    a->RequestBidAsk(Name, "ALPH");
    b.RequestTick(Name, "ALPH");
    b.RequestTick(Name, "BRVO");
    ASSERT_TRUE(WaitFor([&] { return Server.Listeners("ALPH", 0) == 1 && Server.Listeners("BRVO", 0) == 1; }));
    // ALPH is asked for once, although a wants its book and b its ticks; with BRVO that makes 2.
    // The book command is never sent.
    EXPECT_EQ(Server.CountReceived(kvt::cmdRequestTicks), 2);
    EXPECT_EQ(Server.CountReceived(kvt::cmdRequestMarketBook), 0);
    EXPECT_EQ(feed.WarningsShown(), 0);
    // a still holds ALPH through its book request, so this cancel must send nothing; the single
    // cancel counted below comes from a's end.
    b.CancelTick(Name, "ALPH");
    a.reset(); // its subscription goes with it
    ASSERT_TRUE(WaitFor([&] { return Server.Listeners("ALPH", 0) == 0; }));
    EXPECT_EQ(Server.CountReceived(kvt::cmdCancelTicks), 1);
    EXPECT_EQ(Server.Listeners("BRVO", 0), 1);
}

// ---- the pieces

TEST(OnlineTickRecord, FieldsPresenceBitsAndDailyClose)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Bit n of the mask says that field n is present: 1 is the last price, 8 the daily close. A
    // daily close replaces Last but clears its flag: mask 0x0103 gives flags 0x0001 and Last
    // 101.5. Snapshots leave it out and keep 100.25 with flags 0x0003. 0x3EFF is bits 0 to 13
    // without bit 8.
    const struct {
        const char* Name;
        uint16_t Mask;
        bool WithDailyClose;
        uint16_t Flags;
        double Last;
    } cases[] = {
        {"Last only", 1u << 0 | 1u << 1, true, 0x0003, 100.25},
        {"DailyClose without Last", 1u << 0 | 1u << 8, true, 0x0001, 101.5},
        {"DailyClose overrides Last", 1u << 0 | 1u << 1 | 1u << 8, true, 0x0001, 101.5},
        {"snapshot ignores DailyClose", 1u << 0 | 1u << 1 | 1u << 8, false, 0x0003, 100.25},
        {"every other field", 0x3EFF, true, 0x3EFF, 100.25},
        {"nothing", 0, true, 0, nan},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        dsrv::TServerTick t;
        t.Mask = c.Mask;
        // Gives each field its own value, 100 plus a quarter per index, so swapped fields can't
        // pass: field 4 is 101.0, field 9 is 102.25. Fields 0 and 8 are then replaced by a date
        // and by the close the rows expect.
        for (int f = 0; f < 14; ++f)
            t.Values[f] = 100 + f * 0.25;
        t.Values[0] = 46000.5;
        t.Values[8] = 101.5;
        const dsrv::TBytes record = dsrv::EncodeTickRecord(0, t, dsrv::tfPlain);
        // The first byte is handed to Decode on its own, so the reader starts at the second.
        TWireReader r(record.data() + 1, record.size() - 1);
        TTickReader reader;
        reader.Decode(r, record[0], 46000.5);
        TTickData tick;
        TMainOnlineDataFeed::BuildTick(reader, c.WithDailyClose, tick);
        EXPECT_EQ(tick.Flags, c.Flags);
        // NaN is equal to nothing, itself included, so an absent price needs its own check.
        if (std::isnan(c.Last))
            EXPECT_TRUE(std::isnan(tick.Last));
        else
            EXPECT_DOUBLE_EQ(tick.Last, c.Last);
        if (c.Mask & 1) {
            EXPECT_DOUBLE_EQ(tick.DateTime, 46000.5);
        }
        if (c.Mask == 0x3EFF) {
            // The values name their fields: 100.5 is index 2 and 103.25 index 13, the last one.
            // This row is the only one with all of them present.
            EXPECT_DOUBLE_EQ(tick.TradeVolume, 100.5);
            EXPECT_DOUBLE_EQ(tick.Bid, 101.0);
            EXPECT_DOUBLE_EQ(tick.AskSize, 101.75);
            EXPECT_DOUBLE_EQ(tick.PreviousClose, 102.25);
            EXPECT_DOUBLE_EQ(tick.High, 102.5);
            EXPECT_DOUBLE_EQ(tick.Low, 102.75);
            EXPECT_DOUBLE_EQ(tick.Open, 103.0);
            EXPECT_DOUBLE_EQ(tick.OpenInt, 103.25);
        } else {
            // In the other rows the mask has no bid, and a missing field must read NaN, not 0.
            EXPECT_TRUE(std::isnan(tick.Bid));
        }
    }
}

// Each pair is a symbol and a listener. The results tell the feed when to act at the server: Add
// is true for a symbol new to the list, Remove is true when nobody holds it any more.
TEST(OnlineSubscriptions, PairsPerListenerSymbolsWithoutCase)
{
    int l1 = 0, l2 = 0;
    // The addresses serve only to tell two listeners apart. There is no listener behind them, so
    // the list must compare the pointers and never call through them.
    auto* a = reinterpret_cast<IDataFeedListener*>(&l1);
    auto* b = reinterpret_cast<IDataFeedListener*>(&l2);
    TSubscriptionList list;
    EXPECT_TRUE(list.Add("ALPH", a));
    EXPECT_FALSE(list.Add("alph", b)) << "symbols compare without case";
    EXPECT_TRUE(list.Add("BRVO", a));
    // Three pairs but two symbols, as ALPH and alph count as one.
    EXPECT_EQ(list.SymbolCount(), 2);
    EXPECT_FALSE(list.Remove("ALPH", b)) << "removal needs the exact symbol";
    EXPECT_FALSE(list.Remove("ALPH", a)) << "b still holds alph";
    // Reports only what nobody holds now. a's pair of ALPH went a moment ago, which leaves BRVO.
    EXPECT_EQ(list.RemoveListener(a), std::vector<std::string>{"BRVO"});
    EXPECT_TRUE(list.Remove("alph", b));
    EXPECT_EQ(list.Count(), 0);
    // A listener's pairs of one symbol in two cases: one removed exactly,
    // the other still goes with the listener.
    list.Add("CHRL", a);
    list.Add("chrl", a);
    EXPECT_FALSE(list.Remove("CHRL", a));
    // The pair left over was added as "chrl", but the spelling of the first Add is reported, the
    // one the symbol was asked for with.
    EXPECT_EQ(list.RemoveListener(a), std::vector<std::string>{"CHRL"});
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(list.RemoveListener(a).empty());
}

TEST(OnlineSubscriptions, ASymbolTheServerRefusedIsAskedForAgainAndNeverCancelled)
{
    int l1 = 0, l2 = 0;
    auto* a = reinterpret_cast<IDataFeedListener*>(&l1);
    auto* b = reinterpret_cast<IDataFeedListener*>(&l2);
    TSubscriptionList list;
    // Tells whether the server has to be asked. It comes before Add, since a symbol held by a pair
    // and not refused needs no new request.
    EXPECT_TRUE(list.Ask("NOSUCH"));
    list.Add("NOSUCH", a);
    EXPECT_FALSE(list.Ask("NOSUCH"));
    EXPECT_FALSE(list.MarkRefused("OTHER")) << "no pair holds it";
    EXPECT_TRUE(list.MarkRefused("nosuch"));
    EXPECT_FALSE(list.MarkRefused("NOSUCH")) << "marked once";
    // Asking takes the refused mark away again, which is why the same question after the next Add
    // is answered with no.
    EXPECT_TRUE(list.Ask("NOSUCH")) << "asked for again";
    list.Add("NOSUCH", b);
    EXPECT_FALSE(list.Ask("NOSUCH")) << "only once";
    list.MarkRefused("NOSUCH");
    // b still holds the symbol, so there is nothing to stop yet.
    EXPECT_FALSE(list.Remove("NOSUCH", a));
    // The last pair goes, yet the list is empty because the symbol is marked refused; otherwise it
    // would be named here for a cancel.
    EXPECT_TRUE(list.RemoveListener(b).empty()) << "the server holds nothing to stop";
    list.Add("NOSUCH", a);
    // A fresh pair after the last one went starts without the mark, so its removal asks for a
    // cancel as usual.
    EXPECT_TRUE(list.Remove("NOSUCH", a)) << "the mark went with the last pair";
}

// Values come in by two ways: SetStoredValue for the feed's own loading, which stays silent, and
// SetValue for the host, which fires OnChange when the value differs.
TEST(OnlineParameters, HostWritesFireOnceFeedWritesNever)
{
    TestApplication();
    QObject owner;
    // The owner is the parent of all three and deletes them, so the test does not.
    auto* s = new TIInternalStringParam(&owner);
    auto* i = new TIInternalIntegerParam(&owner);
    auto* f = new TIInternalBooleanParam(&owner);
    s->setObjectName("prmName");
    int changes = 0;
    for (TIInternalTypedParam* p : std::initializer_list<TIInternalTypedParam*>{s, i, f})
        p->OnChange = [&](TIInternalTypedParam*) { ++changes; };
    s->SetStoredValue("a");
    i->SetStoredValue(5);
    f->SetStoredValue(true);
    EXPECT_EQ(changes, 0);
    s->SetValue("a");
    i->SetValue(5);
    f->SetValue(true);
    EXPECT_EQ(changes, 0) << "the same value fires nothing";
    // "a" to "A" is a change: strings compare with case. One real change for each of the three
    // parameters makes 3.
    s->SetValue("A");
    i->SetValue(6);
    f->SetValue(false);
    EXPECT_EQ(changes, 3);
    EXPECT_STREQ(s->GetValue(), "A");

    EXPECT_STREQ(s->GetDescription(), "");
    // With no description set, the object name is shown in its place, while GetDescription itself
    // stays empty.
    EXPECT_EQ(s->ShownDescription(), "prmName");
    EXPECT_FALSE(s->HasPickList());
    s->SetPickList({"x"});
    EXPECT_TRUE(s->HasPickList());
    EXPECT_STREQ(s->GetPickListItem(0), "x");
    // With one item, index 0 is the last valid one; an index past the end throws instead of
    // returning null.
    EXPECT_THROW(s->GetPickListItem(1), EListError);
}

} // namespace

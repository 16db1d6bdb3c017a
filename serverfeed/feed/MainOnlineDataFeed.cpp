/*
 * Joins the host's feed interface to the server client: host requests become client calls, and the
 * client's events become dispatches to the listeners. A login runs from Login through Connect to
 * the connector; the client then asks for the credentials, and ClientLoggedIn takes the result.
 * Two subscription lists, 0 for ticks and 1 for market books, decide when the server has to be
 * asked or told to cancel, each under its own lock. Host threads and the client's reader thread
 * meet in this object, so the login form, the passwords, the requests and the warnings have locks
 * too.
 */
#include "serverfeed/feed/MainOnlineDataFeed.h"

#include "platform/HandleTable.h"

#include "serverfeed/client/KvtClient.h"
#include "serverfeed/client/KvtConnector.h"
#include "serverfeed/dialogs/AboutForm.h"
#include "serverfeed/dialogs/StoredPassword.h"
#include "serverfeed/feed/FeedHistoryCache.h"
#include "serverfeed/feed/HistoryTask.h"
#include "serverfeed/feed/DataFeed2Forwarder.h"

#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Translator.h"

#include <QCoreApplication>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

const TGUID TMainOnlineDataFeed::FeedIdent =
    MakeGUID(0x926BC53C, 0x723F, 0x453E, 0x91, 0x6E, 0xC5, 0x70, 0x72, 0xC8, 0xB6, 0xB1);
const char* const TMainOnlineDataFeed::UserKey = "Software\\Vendor Data Feeds\\Dorsalin";
const char* const TMainOnlineDataFeed::MachineKey = "Software\\Orvel\\Vendor Data Feeds\\Dorsalin";

namespace {

std::string Tr(const char* text)
{
    return Translate("TMainOnlineDataFeed", text);
}

// The translated text with its first "%s" (or "%d") replaced by value.
std::string TrWith(const char* text, const std::string& value)
{
    std::string s = Tr(text);
    size_t at = s.find("%s");
    if (at == std::string::npos)
        at = s.find("%d");
    // The value is spliced in, not formatted, so a percent sign in a host or login name stays as
    // it is. A translation without a placeholder comes back unchanged.
    if (at != std::string::npos)
        s.replace(at, 2, value);
    return s;
}

// The fields of a decoded tick in the order they are taken: a DailyClose,
// taken last, overwrites a Last of the same tick.
constexpr int FieldOrder[] = {kvt::tfDateTime, kvt::tfLast, kvt::tfTradeVolume, kvt::tfTotalVolume,   kvt::tfBid,
                              kvt::tfBidSize,  kvt::tfAsk,  kvt::tfAskSize,     kvt::tfPreviousClose, kvt::tfOpen,
                              kvt::tfHigh,     kvt::tfLow,  kvt::tfOpenInt,     kvt::tfDailyClose};

// The record is packed: its fields are assigned, never pointed to.
void SetTickField(TTickData& t, int field, double v)
{
    switch (field) {
    case kvt::tfDateTime: t.DateTime = v; break;
    case kvt::tfLast: t.Last = v; break;
    case kvt::tfTradeVolume: t.TradeVolume = v; break;
    case kvt::tfTotalVolume: t.TotalVolume = v; break;
    case kvt::tfBid: t.Bid = v; break;
    case kvt::tfAsk: t.Ask = v; break;
    case kvt::tfBidSize: t.BidSize = v; break;
    case kvt::tfAskSize: t.AskSize = v; break;
    // A daily close travels in Last; BuildTick clears the tfLast flag so that it is not taken for
    // a trade.
    case kvt::tfDailyClose: t.Last = v; break;
    case kvt::tfPreviousClose: t.PreviousClose = v; break;
    case kvt::tfHigh: t.High = v; break;
    case kvt::tfLow: t.Low = v; break;
    case kvt::tfOpen: t.Open = v; break;
    case kvt::tfOpenInt: t.OpenInt = v; break;
    default: break;
    }
}

} // namespace

// ---- subscription list

bool TSubscriptionList::Add(const std::string& ident, IDataFeedListener* listener)
{
    // Creates an empty entry for a new symbol, which is how first is found. A listener that adds
    // the same symbol twice gets two pairs and a count of 2.
    TPairs& pairs = FSymbols[ident];
    const bool first = pairs.empty();
    pairs.emplace_back(ident, listener);
    ++FOfListener[listener][ident];
    ++FCount;
    return first;
}

bool TSubscriptionList::Remove(const std::string& ident, IDataFeedListener* listener)
{
    auto it = FSymbols.find(ident);
    if (it == FSymbols.end())
        return false;
    TPairs& pairs = it->second;
    const auto old = pairs.size();
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                               [&](const auto& p) { return p.second == listener && p.first == ident; }),
                pairs.end());
    // One call drops all pairs of this listener and symbol: after two Adds, removed is 2 and
    // FCount falls by 2. An unknown listener gives 0 and changes nothing.
    const int removed = static_cast<int>(old - pairs.size());
    FCount -= removed;
    if (removed > 0) {
        auto held = FOfListener.find(listener);
        auto symbol = held->second.find(ident);
        if ((symbol->second -= removed) == 0)
            held->second.erase(symbol);
        if (held->second.empty())
            FOfListener.erase(held);
    }
    if (!pairs.empty())
        return false;
    // The last listener is gone. True tells the caller to cancel at the server; a refused symbol
    // gives false because its cancel was sent when it was refused.
    FSymbols.erase(it);
    return FRefused.erase(ident) == 0;
}

std::vector<std::string> TSubscriptionList::RemoveListener(IDataFeedListener* listener)
{
    std::vector<std::string> gone;
    const auto held = FOfListener.find(listener);
    if (held == FOfListener.end())
        return gone;
    // FOfListener names just the symbols this listener holds, so the other symbols are not
    // searched.
    for (const auto& [ident, count] : held->second) {
        const auto it = FSymbols.find(ident);
        // The result of find is used unchecked: it relies on Add and Remove keeping FSymbols and
        // FOfListener in step.
        TPairs& pairs = it->second;
        pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.second == listener; }),
                    pairs.end());
        FCount -= count;
        if (pairs.empty()) {
            if (FRefused.erase(it->first) == 0)
                gone.push_back(it->first);
            FSymbols.erase(it);
        }
    }
    // Erased only after the loop, which iterates over this very entry.
    FOfListener.erase(held);
    return gone;
}

bool TSubscriptionList::HasSymbol(const std::string& ident) const
{
    return FSymbols.count(ident) != 0;
}

bool TSubscriptionList::MarkRefused(const std::string& ident)
{
    // True only for the first refusal of a symbol that is still held, so that repeated refusals
    // send one cancel.
    return HasSymbol(ident) && FRefused.insert(ident).second;
}

bool TSubscriptionList::Ask(const std::string& ident)
{
    // Has to be called before Add, which makes HasSymbol true. Clearing the refusal mark lets the
    // symbol be asked for again, and a new refusal be marked again.
    return !HasSymbol(ident) || FRefused.erase(ident) != 0;
}

// ---- module

TMainOnlineDataFeed::TMainOnlineDataFeed(QObject* owner)
    : THalvernDataFeed(owner, FeedIdent), FUserSettings(HKEY_CURRENT_USER, UserKey),
      FMachineSettings(HKEY_LOCAL_MACHINE, MachineKey)
{
    setObjectName("MainOnlineDataFeed");
    SetCaption("OnLine");
    Provider = "Dorsalin";
    Options = dfTick | dfHistory | dfLeaders | dfNews;
    HistoryPeriodicities = 0;
    // The charts ask whether data can come: only over a connection.
    OnGetStatus = [this](THalvernDataFeed*, TDataFeedStatus& status) {
        // FConnected is set when the login is accepted, not when the socket opens, so a session
        // still logging in counts as disconnected.
        status = FConnected ? dsConnected : dsDisconnected;
    };
    SetMarkets({"US"});

    auto makeString = [this](const char* name, const char* category, const char* description, bool masked) {
        auto* p = new TIInternalStringParam(this);
        p->setObjectName(name);
        p->ParamName = name;
        p->Category = category;
        p->Description = description;
        p->Masked = masked;
        p->Visible = false;
        return p;
    };
    // The password is no parameter: the host never sees it, not even masked.
    // The Options dialog's Data Feed page shows the server and the cache size.
    prmWydHost = makeString("prmWydHost", "Online Server", "Host", false);
    prmWydHost->ReadOnly = true;
    prmWydHost->Visible = true;
    prmZip = makeString("prmZip", "User Information", "Zip", false);
    prmMaxSymbols = new TIInternalIntegerParam(this);
    prmMaxSymbols->setObjectName("prmMaxSymbols");
    prmMaxSymbols->ParamName = "prmMaxSymbols";
    prmMaxSymbols->Category = "Local Cache";
    prmMaxSymbols->Description = "Max Symbols";
    prmMaxSymbols->Visible = true;
    // The starting value; LoadSettings below replaces it with the stored one, or with 50 again.
    prmMaxSymbols->SetStoredValue(50);
    auto makeBool = [this](const char* name, const char* category, const char* description) {
        auto* p = new TIInternalBooleanParam(this);
        p->setObjectName(name);
        p->ParamName = name;
        p->Category = category;
        p->Description = description;
        p->Visible = false;
        return p;
    };
    prmLog = makeBool("prmLog", "Additional", "Log");
    prmSaveLogin = makeBool("prmSaveLogin", "Save Login", "Common");
    prmLogin = makeString("prmLogin", "Common", "login", true);

    // Runs with the parameter's value lock held. The calls to Value, PickList and SetPickList lock
    // it again, which works because it is recursive.
    prmWydHost->OnChange = [this](TIInternalTypedParam*) {
        // The new host goes to the front of the pick list.
        const std::string host = prmWydHost->Value();
        std::vector<std::string> list = prmWydHost->PickList();
        // Removing the host before inserting it keeps the list free of repeats: with a, b in the
        // list, choosing b gives b, a.
        list.erase(std::remove(list.begin(), list.end(), host), list.end());
        list.insert(list.begin(), host);
        prmWydHost->SetPickList(list);
        ClearCache();
        SaveSettings();
    };

    LoadSettings();
    // Read before CreateClient at the end of the constructor, which copies FPort into the client
    // and the connector.
    FPort = static_cast<uint16_t>(FUserSettings.ReadInteger("Port", DefaultPort));
    InitCache();

    OnActivate = [this](THalvernDataFeed*) {
        JournalCacheNotices();
        Login();
    };
    OnDeactivate = [this](THalvernDataFeed*) { DestroyClient(); };
    // The first argument picks the subscription list: 0 for ticks, 1 for market books.
    OnRequestTick = [this](THalvernDataFeed*, IDataFeedListener* l, const std::string& s) { Subscribe(0, l, s); };
    OnCancelTick = [this](THalvernDataFeed*, IDataFeedListener* l, const std::string& s) { Unsubscribe(0, l, s); };
    OnCancelTicks = [this](THalvernDataFeed*, IDataFeedListener* l) { UnsubscribeAll(0, l); };
    OnRequestBidAsk = [this](THalvernDataFeed*, IDataFeedListener* l, const std::string& s) { Subscribe(1, l, s); };
    OnCancelBidAsk = [this](THalvernDataFeed*, IDataFeedListener* l, const std::string& s) { Unsubscribe(1, l, s); };
    OnCancelBidAsks = [this](THalvernDataFeed*, IDataFeedListener* l) { UnsubscribeAll(1, l); };
    if (FUserSettings.ReadBool("DirectLink", false)) {
        // Ticks without the symbol-limit warning; a market-book request
        // subscribes to the symbol's ticks.
        OnRequestTick = OnRequestBidAsk = [this](THalvernDataFeed*, IDataFeedListener* l, const std::string& s) {
            Subscribe(0, l, s, false);
        };
    }
    OnUnregisterListener = [this](THalvernDataFeed*, IDataFeedListener* l) {
        // Everything that keeps a pointer to the listener has to let go of it here; one left
        // behind could be called after the listener is destroyed.
        CancelHistoryTasks(l);
        CancelSymbolRequests(l);
        CancelNewsListener(l, true);
        CancelLeaders(l, "", -1);
        // Held to the end of the handler, so the subscription locks are taken inside it. Code that
        // holds a subscription lock must therefore not wait for FRequestLock, or the two threads
        // can block each other.
        std::lock_guard lock(FRequestLock);
        std::erase(FCategoryListeners, l);
        std::erase_if(FFundamentalRequests,
                      [l](const auto& r) { return static_cast<IDataFeedListener*>(r.second) == l; });
        UnsubscribeAll(0, l);
        UnsubscribeAll(1, l);
    };
    OnCancelHistories = [this](THalvernDataFeed*, IDataFeedListener* l) { CancelHistoryTasks(l); };
    InitSymbolHandlers();
    InitLeadersHandlers();
    OnCancelNews = [this](THalvernDataFeed*, IDataFeedListener* l) { CancelNewsListener(l, false); };
    FFeed2 = std::make_unique<TOnlineDataFeed2>(*this, *static_cast<IDataFeed*>(this));

    // Last, because the client's handlers use the parameters, the cache and the settings prepared
    // above.
    CreateClient();
}

TMainOnlineDataFeed::~TMainOnlineDataFeed()
{
    // Comes first: it ends the reader thread, whose handlers would otherwise run while the cache
    // and the other members go away.
    DestroyClient();
    SaveSettings();
    {
        std::lock_guard lock(FCacheLock);
        FCache.reset();
    }
    if (FSearchIcon)
        ReleaseHandle(FSearchIcon);
}

void TMainOnlineDataFeed::GetDescription(TDataFeedDescription& desc, int32_t size)
{
    THalvernDataFeed::GetDescription(desc, size);
    // The size tells which record the caller allocated. Writing the extended fields into a shorter
    // one would run past its end.
    if (size < static_cast<int32_t>(sizeof(TDataFeedDescriptionEx)))
        return;
    auto& ex = reinterpret_cast<TDataFeedDescriptionEx&>(desc);
    auto copy = [](const std::string& text, char(&field)[256]) {
        // Leaves room for the closing zero: of a text of 300 bytes, 255 are copied and field[255]
        // becomes the zero.
        const size_t n = std::min(text.size(), sizeof field - 1);
        std::memcpy(field, text.data(), n);
        field[n] = '\0';
    };
    copy(prmWydHost->Value(), ex.Host);
    copy(prmLogin->Value(), ex.Login);
}

void TMainOnlineDataFeed::ShowAbout()
{
    // The markets the server sent at login; the newsgroups are not fetched.
    std::vector<std::string> markets;
    for (const std::string& line : MarketLines()) {
        // Of a line "A=B" the form shows "B"; a line without an equals sign is shown whole.
        const size_t eq = line.find('=');
        markets.push_back(eq == std::string::npos ? line : line.substr(eq + 1));
    }
    TAboutQuillonForm form(markets, NewsgroupNames());
    form.exec();
}

HRESULT TMainOnlineDataFeed::QueryInterface(const TGUID& iid, void** obj)
{
    // The second interface lives in an object of its own, owned by the feed, so the pointer is
    // good only as long as the feed exists.
    if (iid == IDataFeed2::IID) {
        *obj = static_cast<IDataFeed2*>(FFeed2.get());
        return S_OK;
    }
    return THalvernDataFeed::QueryInterface(iid, obj);
}

void TMainOnlineDataFeed::LoadSettings()
{
    // Loading uses SetStoredValue throughout. SetValue on the host parameter would run its
    // OnChange, which clears the cache and saves settings that are only half loaded.
    prmLogin->SetStoredValue(FUserSettings.ReadString("User Name"));
    SetStoredPassword(FUserSettings.ReadString("Password"));
    std::string host = FUserSettings.ReadString("Host");
    // The user's own host wins; the machine-wide one is the fallback. If both are empty, Login
    // stops with a status text.
    if (host.empty())
        host = FMachineSettings.ReadString("Host");
    prmWydHost->SetStoredValue(host);
    prmSaveLogin->SetStoredValue(FUserSettings.ReadBool("Save Login", false));
    prmMaxSymbols->SetStoredValue(FUserSettings.ReadInteger("MaxSymbols", 50));
}

void TMainOnlineDataFeed::SaveSettings()
{
    // The first failing write ends the saving; values written before it stay written.
    try {
        FUserSettings.WriteString("User Name", prmLogin->Value());
        FUserSettings.WriteString("Password", StoredPassword());
        FUserSettings.WriteInteger("MaxSymbols", prmMaxSymbols->Value());
        FUserSettings.WriteBool("Save Login", prmSaveLogin->Value());
    } catch (const Exception&) {
        // An unwritable store keeps the values of this session only.
    }
}

std::string TMainOnlineDataFeed::StoredPassword() const
{
    // FPasswordLock also guards the session password and the pending "Save login" choice. The text
    // is returned as a copy, so callers use it without the lock.
    std::lock_guard lock(FPasswordLock);
    return FStoredPassword;
}

void TMainOnlineDataFeed::SetStoredPassword(const std::string& stored)
{
    std::lock_guard lock(FPasswordLock);
    FStoredPassword = stored;
}

std::string TMainOnlineDataFeed::LoginResultText(uint8_t result, const std::string& login)
{
    // A code not listed gives an empty text, which ClientLoggedIn then sets as the status text.
    switch (result) {
    case kvt::lrDecryptError: return Tr("Decrypt Error.");
    case kvt::lrInvalidLogin: return Tr("Invalid login or password.");
    case kvt::lrAlreadyLogged: return TrWith("User %s is already logged.", login);
    case kvt::lrAccountDisabled: return Tr("Your account is disable.");
    default: return std::string();
    }
}

// ---- connection

void TMainOnlineDataFeed::CreateClient()
{
    FClient = std::make_unique<TKvtClient>();
    TKvtClient& c = *FClient;
    // The connector decides when to try again, so the client must not reconnect on its own.
    c.AutoReconnect = false;
    c.Port = FPort;
    c.SetMaxAllocBuffer(1048576);
    c.BeforeOpen = [this](TKvtClient*) { HostsEnsureConnection(); };
    c.OnLoginNeeded = [this](TKvtClient*, TKvtLogin& login) {
        {
            // Login clears FLoginForm under this lock before the form is destroyed, so the pointer
            // stays good for as long as the lock is held.
            std::lock_guard lock(FFormLock);
            if (FLoginForm)
                FLoginForm->PostLog(Tr("Sending login and password..."));
        }
        // Read anew each time the server asks, so a reconnection logs in with the current name and
        // the password kept by Connect.
        login.Login = prmLogin->Value();
        login.Password = SessionPassword();
        const std::string app = QCoreApplication::applicationName().toStdString() + " " +
                                QCoreApplication::applicationVersion().toStdString();
        login.ClientDescription = (app + " / DataFeed 1.0").substr(0, 200);
    };
    c.OnLoggedIn = [this](TKvtClient*, uint8_t result) { ClientLoggedIn(result); };
    c.OnConnected = [this](TXvCustomIPClient*) {
        {
            std::lock_guard lock(FFormLock);
            if (FLoginForm)
                FLoginForm->PostLog(Tr("Connected..."));
        }
        // The host hears of the connection once the login is accepted.
    };
    // Before the login only the session start's replies come: one that
    // cannot be read leaves the session without a login, and the host says why.
    c.OnFrameError = [this](TKvtClient* sender, const std::string& message) {
        if (sender->LoggedIn())
            return;
        if (IHalvernApplication* app = HostApplication())
            app->SetStatusText(("Cannot log in: " + message).c_str());
    };
    c.OnDisconnected = [this](TXvCustomIPClient*, bool) {
        // The history tasks are dealt with first, while FConnected still says connected; then the
        // status and the host's display follow.
        ClientHistoryDisconnected();
        FConnected = false;
        if (IHalvernApplication* app = HostApplication())
            app->SetConnected(false);
    };
    // Connection errors never reach the host as errors.
    c.OnError = [](TXvCustomIPClient*, std::exception_ptr, bool& handled) { handled = true; };
    c.OnForciblyDisconnected = [this](TKvtClient*) {
        ShowWarning(
            Tr("Your Session has been disconnected.\r\nYou have signed in to Pyralis Network on other computer."));
    };
    c.OnRealTimeTick = [this](TKvtClient*, const std::string& ident, bool available, const TTickReader* r) {
        ClientRealTimeTick(ident, available, r);
    };
    c.OnTickSnapshot = [this](TKvtClient*, const std::string& ident, bool available, const TTickReader* r) {
        ClientTickSnapshot(ident, available, r);
    };
    c.OnMarketBook = [this](TKvtClient*, const std::string& ident, const TMarketBookReader* r) {
        // No reader means that the server refused the symbol, so there is no level to build.
        if (!r) {
            Refused(1, ident);
            return;
        }
        TBidAsk level;
        BuildLevel(*r, level);
        DispatchBidAsk(ident, r->Position, level);
    };
    c.OnHistoryPartialDerived = [this](TKvtClient* sender, int32_t id, THistory& h) {
        ClientHistoryPart(id, h, sender->FrameEndsReply());
    };
    c.OnHistoryCompleted = [this](TKvtClient*, int32_t id, THistory& h) { ClientHistoryWhole(id, h); };
    c.OnHistoryUpdateCompleted = [this](TKvtClient*, int32_t id, TStream& data) { ClientHistoryUpdate(id, data); };
    c.OnLookupCompleted = [this](TKvtClient*, int32_t id, TKvtSymbols& s) { ClientLookupCompleted(id, s); };
    c.OnGetSymbolInfo = [this](TKvtClient*, int32_t id, const TClientSymbolInfo& i) { ClientSymbolInfo(id, i); };
    c.OnGetMarkets = [this](TKvtClient*, int32_t, const std::vector<std::string>& m) { ClientMarkets(m); };
    c.OnReceiveSymbolLimitation = [this](TKvtClient*, int32_t limit) { ClientSymbolLimit(limit); };
    // The three kinds of chain end in one method: option and future chains fill the rows and leave
    // the symbols empty, a symbol chain does the reverse.
    c.OnOptionChain = [this](TKvtClient*, const std::string& s, TChainResult& rows) {
        ClientChain(ckOption, s, rows, {});
    };
    c.OnFutureChain = [this](TKvtClient*, const std::string& s, TChainResult& rows) {
        ClientChain(ckFuture, s, rows, {});
    };
    c.OnSymbolChain = [this](TKvtClient*, const std::string& s, const std::vector<std::string>& symbols) {
        ClientChain(ckSymbol, s, {}, symbols);
    };
    c.OnNewsGroupsRetrieved = [this](TKvtClient*, int32_t, TNewsGroups& g) { ClientNewsGroups(g); };
    c.OnNewNewsMessageCame = [this](TKvtClient*, int32_t, const TNewsMessage& m) { ClientNewsMessage(m); };
    c.OnNewsHistoryRetrieved = [this](TKvtClient*, int32_t id, TNewsMessages& m) { ClientNewsHistory(id, m); };
    c.OnNewsBodyRetrieved = [this](TKvtClient*, int32_t id, const std::string& b) { ClientNewsBody(id, b); };
    // A body that cannot be read is waited for no more; nobody hears of it.
    c.OnNewsBodyFailed = [this](TKvtClient*, int32_t id) {
        // TakeNewsBody is called with FRequestLock already held.
        std::lock_guard lock(FRequestLock);
        TakeNewsBody(id);
    };
    c.OnReceiveNewsgroupContent = [this](TKvtClient*, int32_t id, const TGUID& g, TGUIDList& l) {
        ClientNewsgroupContent(id, g, l);
    };
    c.OnReceiveObjects = [this](TKvtClient*, int32_t id, TStream& s) { ClientObjects(id, s); };
    c.OnMarketSnapshotCategory = [this](TKvtClient*, const std::vector<std::string>& c) { ClientLeadersCategories(c); };
    c.OnLeadersUpdated = [this](TKvtClient*, const std::string& market, uint16_t category,
                                const std::vector<std::string>& list) { ClientLeaders(market, category, list); };
    c.OnUserInfo = [this](TKvtClient*, const std::string& info) { DispatchUserInfo(info); };
    c.OnFundamental = [this](TKvtClient*, int32_t id, const std::vector<std::string>& info) {
        ClientFundamental(id, info);
    };
    c.OnMarketBookReset = [this](TKvtClient*, const std::string& ident, const TMarketBookReader*) {
        DispatchBidAskReset(ident);
    };
    c.OnRecordsDropped = [this](TKvtClient*) {
        HostsAddJournalMessage(Tr("The server sent real-time data faster than it could be taken: quotes, news and "
                                  "leaders updates were dropped until the program caught up, and the market books "
                                  "that missed a level were asked for again."));
    };
    // The connector takes the error, disconnection, login, redirect and
    // forced-disconnection events over after the handlers above.
    FConnector = std::make_unique<TKvtConnector>(c);
    FConnector->Port = FPort;
    FConnector->KeepAliveMs = 10000;
    FConnector->OnScheduled = [this](const std::string&, int delayMs) {
        // A pause means every address failed once.
        std::lock_guard lock(FFormLock);
        // Shorter delays leave the dialog as it is, since other addresses are still to be tried.
        if (FLoginForm && delayMs >= FConnector->PauseMs)
            FLoginForm->PostStopped();
    };
}

void TMainOnlineDataFeed::DestroyClient()
{
    // The connector first, so nothing schedules a new attempt; the client's
    // shutdown then ends its reader thread before the feed goes on.
    FConnector.reset();
    if (FClient)
        FClient->Shutdown();
    FClient.reset();
    // From here FClient is null until Login creates a new one, which is why Subscribe and
    // ServerCancel test it.
    FConnected = false;
}

void TMainOnlineDataFeed::Login()
{
    // Deactivation destroys the client, so a later activation starts with a new one.
    if (!FClient)
        CreateClient();
    const std::string host = prmWydHost->Value();
    if (host.empty()) {
        if (IHalvernApplication* app = HostApplication())
            app->SetStatusText(Tr("Not logged in: no online server is set.").c_str());
        return;
    }
    const std::string saved = DecodeStoredPassword(StoredPassword());
    const bool saveLogin = prmSaveLogin->Value();
    // The dialog is skipped only when saving is on and both the login name and the decoded
    // password are there. The result then shows only in the host's status.
    if (saveLogin && !prmLogin->Value().empty() && !saved.empty()) {
        Connect(saved);
        return;
    }
    TLoginForm form(*this, prmLogin->Value(), saved, saveLogin);
    {
        // Publishes the form to the client's handlers, which run on other threads. It lives on
        // this stack, so the pointer is taken back right after exec returns.
        std::lock_guard lock(FFormLock);
        FLoginForm = &form;
    }
    const int result = form.exec();
    {
        std::lock_guard lock(FFormLock);
        FLoginForm = nullptr;
    }
    // Without this, a flag left from a dialog closed early would let the next symbol limit report
    // a successful login to a later dialog.
    FDialogAwaitsLimit = false;
    if (result == QDialog::Accepted)
        return;
    // Any end but acceptance stops the attempts; only a plain rejection also asks the host to
    // close.
    StopLogin();
    if (result == QDialog::Rejected)
        RequestHostsTerminate(std::string());
}

void TMainOnlineDataFeed::StartLogin(const std::string& login, const std::string& password, bool saveLogin)
{
    prmLogin->SetStoredValue(login);
    {
        // The choice is only noted here. ClientLoggedIn stores it once the server accepts the
        // login, so a failed attempt leaves the saved settings alone. It has to be set before
        // Connect, since the answer comes on another thread.
        std::lock_guard lock(FPasswordLock);
        FPendingSaveLogin = saveLogin;
    }
    {
        std::lock_guard lock(FFormLock);
        if (FLoginForm)
            FLoginForm->PostLog(TrWith("Connecting to %s...", prmWydHost->Value()));
    }
    Connect(password);
}

void TMainOnlineDataFeed::StopLogin()
{
    // DestroyClient leaves no connector, and then there is nothing to stop.
    if (FConnector)
        FConnector->Deactivate();
}

std::string TMainOnlineDataFeed::ServerHost() const
{
    return prmWydHost->Value();
}

void TMainOnlineDataFeed::SetServerHost(const std::string& host)
{
    prmWydHost->SetStoredValue(host);
    SaveSettings();
}

void TMainOnlineDataFeed::Connect(const std::string& password)
{
    {
        // Set before Activate, because the client asks for the password as soon as the server
        // wants a login.
        std::lock_guard lock(FPasswordLock);
        FSessionPassword = password;
    }
    FConnector->Addresses.Template = prmWydHost->Value();
    FConnector->Port = FPort;
    FConnector->Activate();
}

std::string TMainOnlineDataFeed::SessionPassword() const
{
    std::lock_guard lock(FPasswordLock);
    return FSessionPassword;
}

void TMainOnlineDataFeed::ClientLoggedIn(uint8_t result)
{
    IHalvernApplication* app = HostApplication();
    {
        std::lock_guard lock(FFormLock);
        // Without a dialog the login used the saved values, so there is nothing to store or close.
        if (FLoginForm) {
            if (result == kvt::lrLoggedIn) {
                // The dialog's login: kept, and the password stored
                // (protected) only when "Save login" is on.
                std::string stored;
                bool save;
                {
                    // This inner block ends before SetStoredPassword and SaveSettings, which take
                    // FPasswordLock themselves. The order here is FFormLock first, then
                    // FPasswordLock; taking them the other way round elsewhere could block both
                    // threads.
                    std::lock_guard plock(FPasswordLock);
                    save = FPendingSaveLogin;
                    stored = save ? EncodeStoredPassword(FSessionPassword) : std::string();
                }
                prmSaveLogin->SetStoredValue(save);
                SetStoredPassword(stored);
                SaveSettings();
            }
            // A successful login closes the dialog once the symbol limit is in.
            if (result == kvt::lrLoggedIn)
                FDialogAwaitsLimit = true;
            else
                FLoginForm->PostLoginResult(result);
        }
    }
    // The flag for the dialog is already set above, so the answer to the symbol limit request sent
    // below cannot arrive before it.
    if (result == kvt::lrLoggedIn) {
        FConnected = true;
        if (app)
            app->SetConnected(true);
        HostsEnableTimeSync();
        if (FClient) {
            FClient->GetMarkets();
            FClient->SendRequest(kvt::cmdGetNewsGroups, nullptr);
            FClient->SendRequest(kvt::cmdGetSymbolLimitation, nullptr);
            RequestCacheUpdateAfterLogin();
        }
        return;
    }
    // Every refusal ends here. The host gets the reason as a status text, whether or not a dialog
    // is open.
    if (app) {
        app->SetConnected(false);
        app->SetStatusText(LoginResultText(result, prmLogin->Value()).c_str());
    }
}

void TMainOnlineDataFeed::ClientSymbolLimit(int32_t limit)
{
    // Zero or less means no limit to Subscribe.
    FSymbolLimit = limit;
    // exchange clears the flag in the same step, so only the first limit after a dialog's login
    // closes the dialog; later ones just update the number.
    if (FDialogAwaitsLimit.exchange(false)) {
        std::lock_guard lock(FFormLock);
        if (FLoginForm)
            FLoginForm->PostLoginResult(kvt::lrLoggedIn);
    }
}

void TMainOnlineDataFeed::ShowWarning(const std::string& text)
{
    {
        // Decided once for a burst: thousands of subscriptions over the
        // limit at once (a long option chain) post one warning, not one
        // each for the GUI thread to work through.
        std::lock_guard lock(FWarningLock);
        // False from insert means that the same text is already posted and not yet handled. Other
        // texts still go through.
        if (!FPostedWarnings.insert(text).second)
            return;
    }
    ++FWarnings;
    // Queued, so the box is created on the thread of this object, while the calling thread goes on
    // at once.
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            {
                // Cleared before the search for an open box, so the same warning can be posted
                // again from here on; the search below then keeps a second box from opening.
                std::lock_guard lock(FWarningLock);
                FPostedWarnings.erase(text);
            }
            // A warning still open is not opened again.
            const QString message = QString::fromStdString(text);
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* open = qobject_cast<QMessageBox*>(w);
                    open && open->objectName() == "OnlineFeedWarning" && open->isVisible() && open->text() == message)
                    return;
            // Not modal: a feed thread never waits for the user.
            auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("OnLine"), QString::fromStdString(text),
                                        QMessageBox::Ok);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setObjectName("OnlineFeedWarning");
            box->open();
        },
        Qt::QueuedConnection);
}

// ---- subscriptions (host threads, under the feed lock)

void TMainOnlineDataFeed::Subscribe(int kind, IDataFeedListener* listener, const std::string& ident, bool checkLimit)
{
    bool warn = false;
    {
        TSubscriptions& subs = FSubscriptions[kind];
        std::lock_guard lock(subs.Lock);
        // Ask must come before Add. It is true for the first listener of a symbol and for one the
        // server refused earlier; other listeners share the running subscription. Without a client
        // the listener is only noted.
        if (subs.List.Ask(ident) && FClient) {
            const int limit = FSymbolLimit;
            if (kind == 0) {
                // Counted before this symbol is added: with a limit of 50 and SymbolCount() at 50
                // it warns, at 49 it does not. The insert stands last so that a listener is marked
                // only when a warning is due. The request goes out in either case.
                warn =
                    checkLimit && limit > 0 && subs.List.SymbolCount() >= limit && subs.Warned.insert(listener).second;
                FClient->RequestTicks(ident);
            } else {
                FClient->RequestMarketBook(ident);
            }
        }
        subs.List.Add(ident, listener);
    }
    // Shown after the subscription lock is released, so the warning's own lock is never taken
    // inside it.
    if (warn)
        ShowWarning(TrWith("You are requesting more symbols then authorized. Your account allows to view %d symbols at "
                           "a time. If you need to expand the supported symbols fell free to contact our support.",
                           std::to_string(FSymbolLimit.load())));
}

void TMainOnlineDataFeed::Unsubscribe(int kind, IDataFeedListener* listener, const std::string& ident)
{
    TSubscriptions& subs = FSubscriptions[kind];
    // Held through the cancel. Otherwise another thread could subscribe to the symbol in between,
    // and its new request would be cancelled.
    std::lock_guard lock(subs.Lock);
    if (subs.List.Remove(ident, listener))
        ServerCancel(kind, ident);
}

void TMainOnlineDataFeed::UnsubscribeAll(int kind, IDataFeedListener* listener)
{
    TSubscriptions& subs = FSubscriptions[kind];
    std::lock_guard lock(subs.Lock);
    // Forgets the warning as well, so the listener can be warned again when it next goes over the
    // limit.
    subs.Warned.erase(listener);
    for (const std::string& ident : subs.List.RemoveListener(listener))
        ServerCancel(kind, ident);
}

void TMainOnlineDataFeed::ServerCancel(int kind, const std::string& ident)
{
    // Called with the subscription lock of this kind held. Without a client there is no server
    // subscription to end.
    if (!FClient)
        return;
    if (kind == 0)
        FClient->CancelTicks(ident);
    else
        FClient->CancelMarketBook(ident);
}

// ---- the stream (reader thread)

void TMainOnlineDataFeed::BuildTick(const TTickReader& reader, bool withDailyClose, TTickData& tick)
{
    // Fields the server did not send keep what ClearTickData gives them; the callers later test
    // DateTime for NaN to find a tick without a date.
    ClearTickData(tick);
    for (int field : FieldOrder) {
        if (!reader.Has(field))
            continue;
        if (field == kvt::tfDailyClose) {
            if (!withDailyClose)
                continue;
            // With a Last of 10 and a DailyClose of 11, the tick ends with 11 in Last and the
            // tfLast bit cleared, because DailyClose is taken after Last.
            tick.Flags = static_cast<uint16_t>(tick.Flags & ~(1u << kvt::tfLast));
        } else {
            // The field code is the number of its bit in Flags.
            tick.Flags = static_cast<uint16_t>(tick.Flags | (1u << field));
        }
        SetTickField(tick, field, reader.Value(field));
    }
}

void TMainOnlineDataFeed::BuildLevel(const TMarketBookReader& reader, TBidAsk& level)
{
    // Any side other than BookBid counts as an ask. The position is not part of the record and is
    // dispatched beside it.
    level.IsBid = reader.Side == kvt::BookBid ? 1 : 0;
    level.Count = reader.Count;
    level.Volume = reader.Volume;
    level.Price = reader.Price;
}

void TMainOnlineDataFeed::ClientRealTimeTick(const std::string& ident, bool available, const TTickReader* reader)
{
    if (!available) {
        Refused(0, ident);
        return;
    }
    if (!reader)
        return;
    TTickData tick;
    BuildTick(*reader, true, tick);
    if (reader->Has(kvt::tfLast)) {
        // The subscription is renewed once a day, with the first Last of the
        // day. The listener keeps the day its symbol was last looked up, so
        // that only its first tick of a day looks.
        const int today = Today();
        const TListenTicksRequest* listener = FClient->HandledListener();
        // The mark only saves the map lookup; FResubscribeDays decides. A listener without today's
        // mark, or no listener at all, still cannot renew a symbol twice in a day. A symbol not in
        // the map yet is renewed at its first Last.
        if (!listener || listener->Mark != today) {
            if (listener)
                listener->Mark = today;
            auto it = FResubscribeDays.find(ident);
            if (it == FResubscribeDays.end() || it->second < today) {
                FResubscribeDays[ident] = today;
                // Only while someone still wants the symbol: a cancel may
                // have crossed this tick.
                std::lock_guard lock(FSubscriptions[0].Lock);
                // The lock covers both calls, so a host's cancel cannot fall between them and be
                // undone by the new request.
                if (FSubscriptions[0].List.HasSymbol(ident)) {
                    FClient->CancelTicks(ident);
                    FClient->RequestTicks(ident);
                }
            }
        }
    }
    // The renewal above does not depend on the date, but a tick without one is not passed on.
    if (!std::isnan(tick.DateTime))
        DispatchTick(ident, tick);
}

void TMainOnlineDataFeed::Refused(int kind, const std::string& ident)
{
    // The server has no such symbol. The client forgets the subscription, so
    // that no login asks for it again; a later listener of the symbol asks
    // the server once more.
    {
        TSubscriptions& subs = FSubscriptions[kind];
        std::lock_guard lock(subs.Lock);
        // The symbol stays in the list with its mark, so removing its listeners later sends no
        // second cancel. The lock is released before the dispatch below, so a listener may
        // subscribe or unsubscribe from its callback.
        if (subs.List.MarkRefused(ident))
            ServerCancel(kind, ident);
    }
    if (kind == 0)
        DispatchTickNotExists(ident);
    else
        DispatchBidAskNotExists(ident);
}

int TMainOnlineDataFeed::Today()
{
    // The local clock reads the time-zone file: asked at most once a second,
    // not for every tick.
    timespec coarse;
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &coarse);
    // Milliseconds: 5 s and 250000000 ns give 5250.
    const int64_t now = int64_t(coarse.tv_sec) * 1000 + coarse.tv_nsec / 1000000;
    // A negative time means that the day has not been read yet. After midnight the old day can be
    // returned for up to a second.
    if (FDayCheckedAt < 0 || now - FDayCheckedAt >= 1000) {
        FDayCheckedAt = now;
        // Now() counts in days, so the whole part is the day and the fraction is the time of day.
        FToday = static_cast<int>(std::floor(Now()));
    }
    return FToday;
}

void TMainOnlineDataFeed::ClientTickSnapshot(const std::string& ident, bool available, const TTickReader* reader)
{
    // Unlike a real-time tick, an unavailable snapshot does not mark the symbol as refused; it is
    // simply dropped.
    if (!available || !reader)
        return;
    TTickData tick;
    // The daily close is left out here, so Last keeps the value the snapshot sent.
    BuildTick(*reader, false, tick);
    // Like a tick, a snapshot without a date is no quote of any moment.
    if (std::isnan(tick.DateTime))
        return;
    // Last keeps its value but loses its flag, so a snapshot does not look like a new trade.
    tick.Flags = static_cast<uint16_t>(tick.Flags & ~(1u << kvt::tfLast));
    // Goes out twice on purpose: as a normal tick first, then as a snapshot.
    DispatchTick(ident, tick);
    DispatchTickSnapshot(ident, tick);
}

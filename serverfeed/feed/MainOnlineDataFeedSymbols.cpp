// Symbols through the online feed: the search page in the host's lookup
// window, lookups by text, symbol information (from the server, and at once
// from the last lookup's answer), the market list fetched at login and the
// account's symbol limit.
#include "serverfeed/feed/MainOnlineDataFeed.h"

#include "serverfeed/client/KvtClient.h"
#include "serverfeed/feed/ServerRequests.h"
#include "serverfeed/dialogs/SearchForm.h"
#include "serverfeed/feed/SymbolRecords.h"

#include "platform/HandleTable.h"
#include "platform/Translator.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

#include <algorithm>
#include <cstring>

namespace {

// Cuts the text to fit and ends it with a zero: "ABCDEF" in a field of 5 becomes "ABCD". Bytes
// after the zero are not cleared, which is why the callers zero the record first.
template <size_t N> void PutText(char (&field)[N], const std::string& text)
{
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// The 16x16 icon of the lookup page: an open book, the server's directory
// of symbols.
QIcon SearchPageIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(20, 60, 140));
    p.setBrush(QColor(230, 238, 250));
    p.drawRect(1, 3, 6, 10);
    p.drawRect(8, 3, 6, 10);
    p.setPen(QColor(90, 120, 180));
    // Text lines at y 5, 7, 9 and 11, inside the outlines of both pages.
    for (int y = 5; y <= 11; y += 2) {
        p.drawLine(2, y, 6, y);
        p.drawLine(9, y, 13, y);
    }
    return QIcon(pixmap);
}

} // namespace

// The icon is made on first use and the same handle is returned from then on. A call made before
// the GUI application exists stores nothing, so a later one can still create the icon.
HICON TMainOnlineDataFeed::SearchPageIconHandle()
{
    // Pixmaps need the host's GUI application; without one there is no icon.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    std::lock_guard lock(FIconLock);
    if (!FSearchIcon)
        FSearchIcon = AllocValueHandle(QVariant::fromValue(SearchPageIcon()));
    return FSearchIcon;
}

// Connects the host's symbol callbacks to this object. There is one lookup page, index 0; for
// another index the parameters stay zeroed and no page is made.
void TMainOnlineDataFeed::InitSymbolHandlers()
{
    OnGetLookupCount = [](THalvernDataFeed*, int& count) { count = 1; };
    OnGetLookupParams = [this](THalvernDataFeed*, int index, TLookupParams& params) {
        std::memset(&params, 0, sizeof params);
        if (index != 0)
            return;
        PutText(params.Caption, Translate("TMainOnlineDataFeed", "Online Data Server"));
        params.Icon = SearchPageIconHandle();
    };
    OnCreateLookupHandle = [this](THalvernDataFeed*, QWidget* parent, ILookupListener* listener, int index,
                                  QWidget*& page) {
        if (index == 0)
            page = CreateSearchPage(parent, listener);
    };
    OnDestroyLookup = [this](THalvernDataFeed*, QWidget* page) {
        // The pointer is cleared before the page is deleted, so that neither the selection
        // callback nor the queued rows of ClientLookupCompleted reach a deleted page.
        if (page == FSearchPage)
            FSearchPage = nullptr;
        delete page;
    };
    OnGetLookupSymbols = [this](THalvernDataFeed*, int index, std::vector<std::string>& list) {
        if (index == 0 && FSearchPage)
            FSearchPage->GetSelectedSymbols(list);
    };
    OnRequestLookupSymbols = [this](THalvernDataFeed*, IDataFeedListener* listener, TLookupSymbolParams& params) {
        RequestLookup(listener, params);
    };
    OnGetSymbolInfo = [this](THalvernDataFeed*, const std::string& ident, TSymbolInfo& info, bool& exists) {
        LocalSymbolInfo(ident, info, exists);
    };
    OnRequestMarkets = [this](THalvernDataFeed*, IDataFeedListener* listener) {
        std::string text;
        // Each market ends with a newline, so no markets give an empty text. MarketLines releases
        // the lock before the listener is called.
        for (const std::string& line : MarketLines())
            text += line + '\n';
        TCallbackScope scope(*this);
        listener->ReceiveMarkets(this, text.c_str());
    };
    OnRequestFutureChain = [this](THalvernDataFeed*, IDataFeedListener* listener, const std::string& ident) {
        RequestChain(ckFuture, listener, ident);
    };
    OnRequestSymbolList = [this](THalvernDataFeed*, IDataFeedListener*, const std::string&, TSymbolCategories) {
        DispatchSymbolList({});
    };
}

// Returns a copy, so the lock is not held while the caller works through the lines.
std::vector<std::string> TMainOnlineDataFeed::MarketLines() const
{
    std::lock_guard lock(FRequestLock);
    return FMarkets;
}

QWidget* TMainOnlineDataFeed::CreateSearchPage(QWidget* parent, ILookupListener* listener)
{
    auto* page = new TSearchForm(
        listener, [this] { return MarketLines(); }, parent);
    // Since nothing is added to FLookups, ClientLookupCompleted finds no request for the id and
    // takes the answer as the page's.
    page->OnSearch = [this](const TSearchRequest& r) {
        // No task waits for the answer: it goes to the page.
        if (!FClient)
            return;
        SendLookup(*FClient, r.Pattern, r.Exchange, r.Options, r.CategoryMask);
    };
    FSearchPage = page;
    return page;
}

void TMainOnlineDataFeed::RequestLookup(IDataFeedListener* listener, TLookupSymbolParams& params)
{
    if (!FClient || !listener)
        return;
    // The stated length is limited by the size of the array as well as by max, so a length byte
    // too large for the field does not read past it.
    auto text = [](const auto& s, size_t max) {
        return std::string(s.Chars, std::min<size_t>({s.Length, sizeof s.Chars, max}));
    };
    // Categories above 8 are not sent.
    const std::string pattern = text(params.Pattern, 14), exchange = text(params.Exchange, 9);
    // Held across the send: an answer handled before its entry is in FLookups would be taken for
    // the search page's.
    std::lock_guard lock(FRequestLock);
    // The mask keeps bits 0 to 8, so 0x3FF is sent as 0x1FF.
    const int32_t id =
        SendLookup(*FClient, pattern, exchange, params.Reserved30, static_cast<uint16_t>(params.Categories & 0x1FF));
    if (id != 0)
        FLookups.push_back({id, listener, std::string()});
}

bool TMainOnlineDataFeed::RequestSymbolInfo(IDataFeedListener* listener, const char* ident)
{
    if (FClient && listener && ident && *ident)
        return SendSymbolInfoRequest(listener, ident);
    return false;
}

// Uses FClient, listener and ident unchecked, so the caller tests them first, as RequestSymbolInfo
// does. The ident is stored with the request because ClientSymbolInfo compares the reply with it
// and falls back on it.
bool TMainOnlineDataFeed::SendSymbolInfoRequest(IDataFeedListener* listener, const char* ident)
{
    std::lock_guard lock(FRequestLock);
    const int32_t id = SendSymbolInfo(*FClient, ident);
    if (id == 0)
        return false;
    FInfoRequests.push_back({id, listener, ident});
    return true;
}

// Lookups and information requests belong to one listener and go at once. A chain task can have
// several, so the listener is first taken off each task, and then the tasks left without listeners
// are erased.
void TMainOnlineDataFeed::CancelSymbolRequests(IDataFeedListener* listener)
{
    std::lock_guard lock(FRequestLock);
    for (auto* list : {&FLookups, &FInfoRequests})
        list->erase(std::remove_if(list->begin(), list->end(), [&](const auto& r) { return r.Listener == listener; }),
                    list->end());
    for (TChainTask& t : FChains)
        t.Listeners.erase(std::remove(t.Listeners.begin(), t.Listeners.end(), listener), t.Listeners.end());
    FChains.erase(std::remove_if(FChains.begin(), FChains.end(), [](const auto& t) { return t.Listeners.empty(); }),
                  FChains.end());
}

// FRequestLock held by the caller. The entry is copied out before the erase, which would
// invalidate it, and an id is therefore answered once. When it returns false, request is
// unchanged.
bool TMainOnlineDataFeed::TakeRequest(std::vector<TPendingRequest>& list, int32_t id, TPendingRequest& request)
{
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& r) { return r.Id == id; });
    if (it == list.end())
        return false;
    request = *it;
    list.erase(it);
    return true;
}

// Answers at once, without asking the server. A symbol missing from the last lookup still gets a
// usable record with its ident and the history flags; one that is found also gets description,
// exchange and category. In both cases exists stays false.
void TMainOnlineDataFeed::LocalSymbolInfo(const std::string& ident, TSymbolInfo& info, bool& exists)
{
    std::memset(&info, 0, sizeof info);
    PutText(info.Ident, ident);
    info.HistoryAvailable = 1;
    info.TickHistory = 1;
    exists = false; // callers use the record
    std::shared_ptr<const TKvtSymbols> cache;
    {
        std::lock_guard lock(FRequestLock);
        // The shared pointer is copied under the lock and searched outside it. It keeps this list
        // alive even if a new lookup answer replaces FSymbolCache meanwhile.
        cache = FSymbolCache;
    }
    const int i = cache ? cache->Find(ident) : -1;
    if (i < 0)
        return;
    const TKvtSymbolRecord& r = cache->Items(i);
    PutText(info.Ident, r.Ident.Get());
    PutText(info.Description, r.Description.Get());
    PutText(info.Exchange, r.Exchange.Get());
    info.Category = r.Category;
}

void TMainOnlineDataFeed::ClientLookupCompleted(int32_t id, TKvtSymbols& symbols)
{
    TCallbackScope scope(*this);
    // The cache needs a list of its own that outlives this call. A new object is made for each
    // answer instead of changing the old one, which LocalSymbolInfo may still be reading.
    auto copy = std::make_shared<TKvtSymbols>();
    copy->Assign(symbols);
    TPendingRequest request;
    bool found;
    {
        std::lock_guard lock(FRequestLock);
        // Replaced by every lookup answer, whether a listener or the search page asked.
        FSymbolCache = copy;
        found = TakeRequest(FLookups, id, request);
    }
    if (!found) {
        // The search page asked; its rows are made here and shown on the GUI
        // thread, if the page is still there.
        std::vector<TSearchRow> rows;
        for (int i = 0; i < symbols.Count(); ++i) {
            TSymbolInfo info;
            FillSymbolInfo(symbols.Items(i), info);
            rows.push_back(
                {info.Ident, info.Description, info.HistoryFrom, info.HistoryTo, info.Category, info.Exchange});
        }
        // The queued call runs later, in the thread this object belongs to, so the rows are moved
        // into it, and FSearchPage is tested there, not here.
        QMetaObject::invokeMethod(
            this,
            [this, rows = std::move(rows)] {
                if (FSearchPage)
                    FSearchPage->SetRows(rows);
            },
            Qt::QueuedConnection);
        return;
    }
    std::vector<TSymbolInfo> infos(static_cast<size_t>(symbols.Count()));
    for (int i = 0; i < symbols.Count(); ++i)
        FillSymbolInfo(symbols.Items(i), infos[static_cast<size_t>(i)]);
    TSymbolInfoArray array;
    // The records belong to the local vector and last only for the call below.
    array.Items = infos.empty() ? nullptr : infos.data();
    array.Count = static_cast<int32_t>(infos.size());
    request.Listener->ReceiveLookupSymbols(this, array);
}

void TMainOnlineDataFeed::ClientSymbolInfo(int32_t id, const TClientSymbolInfo& data)
{
    TCallbackScope scope(*this);
    TPendingRequest request;
    {
        std::lock_guard lock(FRequestLock);
        if (!TakeRequest(FInfoRequests, id, request))
            return;
    }
    TSymbolInfo info;
    // A reply that does not pass the check is still reported: the listener gets a record with the
    // requested ident as name and description, and exists 0, so it is not left waiting.
    const bool exists = AnswersSymbolInfo(data, request.Ident);
    if (exists) {
        FillSymbolInfo(data.Symbol, info, data.Instrument, data.Trading);
    } else {
        std::memset(&info, 0, sizeof info);
        PutText(info.Ident, request.Ident);
        PutText(info.Description, request.Ident);
    }
    request.Listener->ReceiveSymbolInfo(this, info.Ident, info, exists ? 1 : 0);
}

void TMainOnlineDataFeed::ClientMarkets(const std::vector<std::string>& markets)
{
    // Copied and sorted before the lock is taken, which then covers just the move. The order is by
    // character code, so "Z" comes before "a".
    std::vector<std::string> sorted = markets;
    std::sort(sorted.begin(), sorted.end());
    std::lock_guard lock(FRequestLock);
    FMarkets = std::move(sorted);
}

// Symbols through the online feed plug-in against the data server: lookups
// by text, symbol information from the server and from the last lookup, the
// markets fetched at login, the account's symbol limit, the search page in
// the host's lookup window, and the symbol record's conversion.
#include "../feedkit/NullListener.h"
#include "OnlineFeedHost.h"

#include "base/VdfTypes.h"
#include "core/host/FeedRegistry.h"
#include "platform/HandleTable.h"
#include "serverfeed/client/KvtProtocol.h"
#include "serverfeed/client/KvtHistory.h"
#include "serverfeed/client/KvtRecords.h"
#include "serverfeed/dialogs/SearchForm.h"
#include "serverfeed/feed/SymbolRecords.h"
#include "tools/dataserver/DataServer.h"

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

class OnlineSymbols : public TOnlineFeedTest {
protected:
    void Prepare() override { Server.SetSymbolLimit(7); }
};

class TSymbolRecorder : public TNullListener {
public:
    void ReceiveLookupSymbols(IDataFeed*, TSymbolInfoArray symbols) override
    {
        std::lock_guard lock(Lock);
        ++Lookups;
        for (int i = 0; i < symbols.Count; ++i)
            Found.push_back(symbols.Items[i]);
    }
    void ReceiveSymbolInfo(IDataFeed*, const char* ident, const TSymbolInfo& info, LongBool exists) override
    {
        std::lock_guard lock(Lock);
        Infos.push_back({ident, info, exists != 0});
    }
    void ReceiveOptionChain(IDataFeed*, const char* ident, TSymbolInfoArray chain) override
    {
        std::lock_guard lock(Lock);
        Chains.push_back(std::string("option ") + ident + " " + std::to_string(chain.Count));
        if (chain.Count > 0)
            FirstOption = chain.Items[0];
    }
    void ReceiveFutureChain(IDataFeed*, const char* ident, const char* chain) override
    {
        std::lock_guard lock(Lock);
        Chains.push_back(std::string("future ") + ident + " " + chain);
    }
    void ReceiveSymbolChain(IDataFeed*, const char* ident, const char* chain) override
    {
        std::lock_guard lock(Lock);
        Chains.push_back(std::string("symbol ") + ident + " " + chain);
    }
    void ReceiveMarkets(IDataFeed*, const char* markets) override
    {
        std::lock_guard lock(Lock);
        Markets = markets;
    }
    struct TInfo {
        std::string Ident;
        TSymbolInfo Info;
        bool Exists;
    };
    std::mutex Lock;
    int Lookups = 0;
    std::vector<TSymbolInfo> Found;
    std::vector<TInfo> Infos;
    std::string Markets;
    std::vector<std::string> Chains;
    TSymbolInfo FirstOption{};
};

TLookupSymbolParams LookupParams(const std::string& pattern, uint16_t options, uint16_t categories = 0)
{
    TLookupSymbolParams p{};
    p.Pattern.Length = uint8_t(pattern.size());
    std::memcpy(p.Pattern.Chars, pattern.data(), pattern.size());
    p.Reserved30 = options;
    p.Categories = categories;
    return p;
}

// Looks up the symbols whose code starts with pattern; true once r has the answer.
bool LookUpByCodeStart(IDataFeed* feed, TSymbolRecorder& r, const std::string& pattern)
{
    TLookupSymbolParams params = LookupParams(pattern, 2 | 1);
    return feed->RequestLookupSymbols(&r, params) && WaitFor([&] {
               std::lock_guard lock(r.Lock);
               return r.Lookups == 1;
           });
}

TEST_F(OnlineSymbols, LookupThenSymbolInformationFromTheServerAndFromTheLookup)
{
    IDataFeed* feed = Plugin->Feed;
    TSymbolRecorder r;
    ASSERT_TRUE(LookUpByCodeStart(feed, r, "AL"));
    {
        std::lock_guard lock(r.Lock);
        ASSERT_FALSE(r.Found.empty());
        for (const TSymbolInfo& s : r.Found)
            EXPECT_EQ(std::string(s.Ident).rfind("AL", 0), 0u) << s.Ident;
    }

    // At once, from the last lookup: the record's texts, never "exists".
    TSymbolInfo local;
    EXPECT_FALSE(feed->GetSymbolInfo("alph", local));
    EXPECT_STREQ(local.Ident, "ALPH");
    EXPECT_GT(std::strlen(local.Description), 0u);
    EXPECT_FALSE(feed->GetSymbolInfo("ZZZZ", local));
    EXPECT_STREQ(local.Ident, "ZZZZ");
    EXPECT_STREQ(local.Description, "");

    // From the server: a known symbol with its sessions, an unknown one
    // with its name in Ident and Description.
    ASSERT_TRUE(feed->RequestSymbolInfo(&r, "ALPH"));
    ASSERT_TRUE(feed->RequestSymbolInfo(&r, "NOSUCH1"));
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lock(r.Lock);
        return r.Infos.size() == 2;
    }));
    std::lock_guard lock(r.Lock);
    EXPECT_EQ(r.Infos[0].Ident, "ALPH");
    EXPECT_TRUE(r.Infos[0].Exists);
    const TSymbolInfo& alph = r.Infos[0].Info; // packed: fields are copied before they are compared
    const int start = alph.Session1Start, end = alph.Session1End, days = alph.Session1Days, zone = alph.TimeZone,
              scale = alph.PriceScale;
    const double from = alph.HistoryFrom, to = alph.HistoryTo;
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 1440);
    EXPECT_EQ(days, 127);
    EXPECT_EQ(zone, 1000);
    EXPECT_EQ(scale, ps100th);
    EXPECT_STREQ(alph.Description, "ALPH Synthetic Corp.");
    EXPECT_GT(to, from);
    EXPECT_FALSE(r.Infos[1].Exists);
    EXPECT_STREQ(r.Infos[1].Info.Ident, "NOSUCH1");
    EXPECT_STREQ(r.Infos[1].Info.Description, "NOSUCH1");
    feed->UnregisterListener(&r);
}

// A future root is found by its code, as the Future Chain command's lookup
// asks for it, named as a root; its chain is its quarterly contracts.
TEST_F(OnlineSymbols, AFutureRootIsFoundByItsCodeAndGivesItsChain)
{
    IDataFeed* feed = Plugin->Feed;
    TSymbolRecorder r;
    ASSERT_TRUE(LookUpByCodeStart(feed, r, "ES"));
    {
        std::lock_guard lock(r.Lock);
        const auto es = std::find_if(r.Found.begin(), r.Found.end(),
                                     [](const TSymbolInfo& s) { return std::string(s.Ident) == "ES"; });
        ASSERT_NE(es, r.Found.end()) << r.Found.size() << " found";
        EXPECT_EQ(int(es->Category), int(scFutureRoot));
    }
    ASSERT_TRUE(feed->RequestFutureChain(&r, "ES"));
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lock(r.Lock);
        return !r.Chains.empty();
    }));
    std::lock_guard lock(r.Lock);
    EXPECT_EQ(r.Chains.front(), "future ES ES F1;ES F2;ES F3;ES F4;");
    feed->UnregisterListener(&r);
}

// Symbol information the server cuts short or fills with noise informs of
// nothing: each such answer is the unknown symbol's (the name asked for, no
// time zone, no price scale), never a record with defaults or noise in the
// place of what did not come.
TEST_F(OnlineSymbols, ShortOrGarbledSymbolInformationIsNotFound)
{
    // In turn: the record without its blocks, with only its trading block,
    // noise, the record with blocks of noise, 3 bytes.
    Server.SetSymbolInfoMode(dsrv::siHostile);
    constexpr size_t Kinds = 5;
    IDataFeed* feed = Plugin->Feed;
    TSymbolRecorder r;
    for (size_t i = 0; i < Kinds; ++i)
        ASSERT_TRUE(feed->RequestSymbolInfo(&r, "ALPH"));
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lock(r.Lock);
        return r.Infos.size() == Kinds;
    }));
    std::lock_guard lock(r.Lock);
    for (size_t i = 0; i < Kinds; ++i) {
        SCOPED_TRACE(i);
        const TSymbolInfo& info = r.Infos[i].Info; // packed: fields are copied before they are compared
        const int zone = info.TimeZone, scale = info.PriceScale;
        EXPECT_FALSE(r.Infos[i].Exists);
        EXPECT_EQ(r.Infos[i].Ident, "ALPH");
        EXPECT_EQ(zone, 0);
        EXPECT_EQ(scale, 0);
    }
    feed->UnregisterListener(&r);
}

// Two listeners of one chain share one server request and each gets the
// answer once; the three kinds answer in their own forms.
TEST_F(OnlineSymbols, ChainsAreAskedOncePerSymbolAndReachEveryListener)
{
    IDataFeed* feed = Plugin->Feed;
    TSymbolRecorder a, b;
    ASSERT_TRUE(feed->RequestOptionChain(&a, "ALPH"));
    ASSERT_TRUE(feed->RequestOptionChain(&b, "ALPH"));
    ASSERT_TRUE(feed->RequestFutureChain(&a, "BRVO"));
    ASSERT_TRUE(feed->RequestSymbolChain(&b, "CHRL"));
    auto count = [](TSymbolRecorder& r) {
        std::lock_guard lock(r.Lock);
        return r.Chains.size();
    };
    ASSERT_TRUE(WaitFor([&] { return count(a) == 2 && count(b) == 2; }));
    WaitFor([] { return false; }, 100); // nothing more comes
    EXPECT_EQ(Server.CountReceived(kvt::cmdGetOptionChain), 1);
    std::lock_guard la(a.Lock), lb(b.Lock);
    EXPECT_EQ(a.Chains.size(), 2u);
    EXPECT_EQ(b.Chains.size(), 2u);
    const auto has = [](const std::vector<std::string>& v, const std::string& prefix) {
        return std::any_of(v.begin(), v.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    };
    EXPECT_TRUE(has(a.Chains, "option ALPH ") && has(b.Chains, "option ALPH "));
    EXPECT_TRUE(has(a.Chains, "future BRVO BRVO F1;BRVO F2;BRVO F3;BRVO F4;"));
    EXPECT_TRUE(has(b.Chains, "symbol CHRL CHRL;CHRL.E;CHRL.A;"));
    EXPECT_STREQ(a.FirstOption.BaseSymbol, "ALPH");
    const double strike = a.FirstOption.StrikePrice, expiration = a.FirstOption.ExpirationDate;
    EXPECT_GT(strike, 0);
    EXPECT_GT(expiration, 0);
    feed->UnregisterListener(&a);
    feed->UnregisterListener(&b);
}

TEST_F(OnlineSymbols, MarketsAndTheSymbolLimitComeWithTheLogin)
{
    IDataFeed* feed = Plugin->Feed;
    TSymbolRecorder r;
    // The markets arrive right after the login.
    ASSERT_TRUE(WaitFor([&] {
        feed->RequestMarkets(&r);
        std::lock_guard lock(r.Lock);
        return !r.Markets.empty();
    }));
    {
        std::lock_guard lock(r.Lock);
        EXPECT_NE(r.Markets.find('='), std::string::npos);
        EXPECT_EQ(r.Markets.back(), '\n');
    }
    EXPECT_TRUE(WaitFor([&] { return Server.CountReceived(kvt::cmdGetSymbolLimitation) == 1; }));
    feed->UnregisterListener(&r);
}

// The search page as the host's lookup window shows it: a search by the
// page fills its grid on the GUI thread; the selection comes back through
// the feed; an answer after the page is gone goes nowhere.
TEST_F(OnlineSymbols, TheSearchPageSearchesAndHandsBackTheSelection)
{
    IDataFeed* feed = Plugin->Feed;
    ASSERT_EQ(feed->GetLookupCount(), 1);
    TLookupParams lp;
    feed->GetLookupParams(0, lp);
    EXPECT_STREQ(lp.Caption, "Online Data Server");
    // An icon beside its caption, as the local feed's pages have; one
    // handle for the feed's life.
    ASSERT_NE(lp.Icon, 0u);
    EXPECT_FALSE(ValueOfHandle(lp.Icon).value<QIcon>().pixmap(16, 16).isNull());
    TLookupParams again;
    feed->GetLookupParams(0, again);
    EXPECT_EQ(again.Icon, lp.Icon);
    QWidget host;
    QWidget* page = feed->CreateLookupHandle(&host, nullptr, 0);
    ASSERT_NE(page, nullptr);
    // The page comes from the plug-in's own copy of the form class: it is
    // reached through its controls' names.
    auto* text = page->findChild<QLineEdit*>("edtText");
    auto* searchButton = page->findChild<QPushButton*>("btnSearch");
    auto* busy = page->findChild<QLabel*>("Animate1");
    QTreeWidget* grid = page->findChild<QTreeWidget*>("SearchGrid");
    ASSERT_TRUE(text && searchButton && busy && grid);
    text->setText("BR");
    for (QRadioButton* b : page->findChildren<QRadioButton*>())
        if (b->text() == "&Symbol")
            b->setChecked(true);
    searchButton->click();
    EXPECT_FALSE(busy->isHidden());
    ASSERT_TRUE(WaitFor([&] { return busy->isHidden(); }));
    ASSERT_GT(grid->topLevelItemCount(), 0);
    grid->topLevelItem(0)->setSelected(true);
    std::vector<std::string> chosen;
    struct TSink {
        static void Add(void* data, const char* text) { static_cast<std::vector<std::string>*>(data)->push_back(text); }
    };
    ASSERT_TRUE(feed->EnumLookupSymbols(0, &TSink::Add, &chosen));
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].rfind("BR", 0), 0u);

    searchButton->click();
    EXPECT_TRUE(feed->DestroyLookup(page));
    ASSERT_TRUE(WaitFor([&] { return Server.CountReceived(kvt::cmdLookupSymbol) == 2; }));
    WaitFor([] { return false; }, 200); // the second answer reaches no page
}

// The symbol record's series make the dates, periodicity and interval.
TEST(OnlineSymbolRecords, SeriesMakeDatesPeriodicityAndInterval)
{
    auto record = [](std::initializer_list<std::tuple<uint16_t, uint32_t, uint32_t>> series) {
        TKvtSymbolRecord r{};
        r.Ident.Set("ALPH");
        int i = 0;
        for (const auto& [code, first, last] : series) {
            r.Series[i].Available = 1;
            r.Series[i].Periodicity = code;
            r.Series[i].FirstBar = first;
            r.Series[i].LastBar = last;
            ++i;
        }
        return r;
    };
    const struct {
        const char* Name;
        TKvtSymbolRecord Record;
        bool Present;
        double From, To;
        uint8_t Periodicity;
        int32_t Interval;
    } cases[] = {
        {"no series", record({}), false, 0, 0, 1, 1},
        {"ticks only", record({{65535, 1440 * 100, 1440 * 200}}), true, 0, 0, 0, 1},
        {"5 minutes and daily", record({{5, 1440 * 300, 1440 * 310}, {1440, 1440 * 100, 1440 * 311}}), true, 100, 311,
         0, 5},
        {"weekly only", record({{10080, 1440 * 50, 1440 * 60}}), true, 50, 60, 2, 1},
        {"monthly only", record({{44640, 1440 * 50, 1440 * 60}}), true, 50, 60, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TSymbolInfo info;
        EXPECT_EQ(FillSymbolInfo(c.Record, info), c.Present);
        EXPECT_STREQ(info.Ident, "ALPH");
        const double from = info.HistoryFrom, to = info.HistoryTo; // the record is packed
        EXPECT_EQ(from, c.From);
        EXPECT_EQ(to, c.To);
        EXPECT_EQ(info.HistoryPeriodicity, c.Periodicity);
        const int32_t interval = info.HistoryInterval;
        EXPECT_EQ(interval, c.Interval);
        const int zone = info.TimeZone;
        EXPECT_EQ(zone, -1) << "no trading block";
    }
}

} // namespace

// The test feed loaded as the host loads a plug-in, every call of the feed
// interface made through the pointer GetDataFeed gave.
#include "NullListener.h"
#include "TestFeedPlugin.h"

#include "platform/HandleTable.h"

#include <QWidget>

#include <cstring>

namespace {

class TCollect : public TNullListener {
public:
    // One line per symbol list received, in order of arrival.
    std::vector<std::string> Calls;
    void ReceiveSymbolList(IDataFeed*, TSymbolInfoArray s) override
    {
        // Count is tested before the first item is read, so an empty list gives "list 0 " and
        // touches no item.
        Calls.push_back("list " + std::to_string(s.Count) + " " + (s.Count ? s.Items[0].Ident : ""));
    }
};

// Callback for the Enum calls: data is the address of the caller's vector of strings, and each
// text is copied into it. It only appends, so a vector used for a second enumeration has to be
// cleared first.
void Collect(void* data, const char* text)
{
    static_cast<std::vector<std::string>*>(data)->push_back(text);
}

TEST(TestFeedPlugin, AnswersEveryCallOfTheFeedInterface)
{
    // The double answers every request with true: what is checked is that each
    // call reaches it (its log) and what it hands back.
    TestApplication();
    TTestFeedPlugin plugin;
    IDataFeed* f = plugin.Feed;
    ASSERT_NE(f, nullptr);
    TCollect l;

    void* same = nullptr;
    EXPECT_EQ(f->QueryInterface(IDataFeed::IID, &same), S_OK);
    EXPECT_EQ(same, f);
    // The refusal also shows that the feed offers the first interface alone.
    EXPECT_EQ(f->QueryInterface(IDataFeed2::IID, &same), E_NOINTERFACE);
    EXPECT_EQ(f->AddRef(), -1);
    EXPECT_EQ(f->Release(), -1);

    EXPECT_EQ(GUIDToString(f->GetIdent()), "{7E57FEED-0001-4000-8000-000000000001}");
    f->BrowseProperties();
    // The page becomes a child of this widget. DestroyLookup has to delete it, which the empty
    // child list below proves.
    QWidget parent;
    QWidget* page = f->CreateLookupHandle(&parent, nullptr, 1);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->parent(), &parent);
    EXPECT_EQ(page->objectName(), "LookupPage1");
    f->DestroyLookup(page);
    EXPECT_TRUE(parent.findChildren<QWidget*>().isEmpty());
    EXPECT_FALSE(f->GetActive());
    std::vector<std::string> lines;
    f->EnumExchanges(Collect, &lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"NYVO", "NAVREX", "AMVO"}));
    EXPECT_EQ(f->GetLookupCount(), 2);
    TLookupParams lp{};
    f->GetLookupParams(1, lp);
    EXPECT_STREQ(lp.Caption, "Page 1");
    lines.clear();
    f->EnumLookupSymbols(0, Collect, &lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"MRVT", "IVR"}));
    TMarketInfo mi{};
    f->GetMarketInfo("NYVO", mi);
    EXPECT_STREQ(mi.Name, "NYVO");
    EXPECT_STREQ(f->GetCaption(), "Test Feed");
    TDataFeedDescription d{};
    f->GetDescription(d, sizeof d);
    EXPECT_STREQ(d.Caption, "Test Feed");
    EXPECT_EQ(d.Options, dfTick | dfHistory | dfNews);
    EXPECT_EQ(f->GetStatus(), dsConnected);
    TSymbolInfo si{};
    f->GetSymbolInfo("MRVT", si);
    EXPECT_STREQ(si.Ident, "MRVT");
    EXPECT_FALSE(f->GetSymbolInfo("BAD", si)); // the handler raised: the caller sees "not found"
    f->Activate(nullptr);
    f->ActivateLookup(1, 3);
    f->BeginUpdates();
    f->EndUpdates();
    TParamBlock block{};
    f->SetParamBlock(block);
    TRegistrationInfo ri{};
    f->GetRegisterInfo(ri);
    EXPECT_STREQ(ri.SenderAddress, "feed@example.org");
    f->Reserved27(&l, 1);
    f->Reserved28(&l, 1, 2);
    f->CancelRates(&l);
    f->RequestTick(&l, "MRVT");
    f->CancelTick(&l, "MRVT");
    // Left open on purpose: CancelTicks then has a request to end, and the log shows "cancel tick
    // IVR" before "cancel ticks". The book requests below follow the same pattern.
    f->RequestTick(&l, "IVR");
    f->CancelTicks(&l);
    f->RequestBidAsk(&l, "MRVT");
    f->CancelBidAsk(&l, "MRVT");
    f->RequestBidAsk(&l, "IVR");
    f->CancelBidAsks(&l);
    f->RequestSymbolNews(&l, "MRVT");
    f->RequestRate(&l, "USD", "EUR");
    f->CancelNews(&l);
    f->RequestNewsgroups(&l);
    f->RequestNewsBody(&l, TGUID{});
    f->RequestNewsHistory(&l, 46000);
    EXPECT_EQ(f->GetParamCount(), 1);
    ASSERT_NE(f->GetParam(0), nullptr);
    EXPECT_STREQ(f->GetParam(0)->GetName(), "Port");
    // One past the last parameter gives null, not an error.
    EXPECT_EQ(f->GetParam(1), nullptr);
    EXPECT_EQ(f->GetVerbCount(), 1);
    TDataFeedVerbInfo vi{};
    f->GetVerb(0, vi);
    EXPECT_STREQ(vi.Caption, "Connect");
    f->ExecuteVerb(0);
    EXPECT_EQ(f->GetLeadersCategoriesCount(&l), 3);
    char desc[256];
    f->GetLeadersCategoryDescription(&l, 2, desc);
    EXPECT_STREQ(desc, "Category 2");
    f->RequestLeaders(&l, "NYVO", 1);
    f->GetLeaders(&l, "NYVO", 1);
    f->CancelLeaders(&l, "NYVO", 1);
    f->CancelAllLeaders(&l);
    f->RequestSymbolList(&l, "NYVO", 1);
    // Checked without waiting, because the feed sends the list from inside the request.
    EXPECT_EQ(l.Calls, std::vector<std::string>{"list 1 MRVT"});
    char symbol[16];
    f->CreateFuture(&l, "ES", 12, 2026, "CME", symbol, sizeof symbol);
    EXPECT_STREQ(symbol, "ES12-2026");
    // The full answer "IVR C150" has 8 characters, and a buffer of 8 holds 7 of them and the
    // terminator.
    f->CreateOption(&l, "IVR", 1, 2027, otCall, 150, "CBOE", symbol, 8);
    EXPECT_STREQ(symbol, "IVR C15"); // cut to the caller's buffer
    f->RequestSnapshot(&l, "MRVT");
    f->Reserved59(1, 2, 3);
    EXPECT_EQ(f->GetMarketCount(), 2);
    char market[32];
    f->GetMarket(1, market, sizeof market);
    EXPECT_STREQ(market, "NAVREX");
    f->RequestOptionChain(&l, "IVR");
    f->RequestFutureChain(&l, "ES");
    f->RequestSymbolChain(&l, "X");
    f->RequestMarkets(&l);
    f->RequestLeadersCategories(&l);
    TLookupSymbolParams lsp{};
    // The pattern is a length and its characters, so just two bytes are copied and no terminator
    // is needed.
    lsp.Pattern.Length = 2;
    std::memcpy(lsp.Pattern.Chars, "MR", 2);
    f->RequestLookupSymbols(&l, lsp);
    EXPECT_EQ(lsp.Mode, 7); // the handler may change the caller's record
    f->Reserved71(0);
    f->ShowAbout();
    // Leaves two lines in the log, "cancel histories" and then "unregister", as the handler for
    // the second runs the first.
    f->UnregisterListener(&l);
    f->EndUpdates();
    // Comes before the log is taken, so that its line is the last one compared.
    f->Deactivate();

    // The whole log is compared at once, so a lost, doubled or reordered call fails here. Calls
    // whose handlers write no line, such as BrowseProperties, CreateFuture and GetMarket, are
    // covered by their results above or just by returning. A new logging handler in the feed needs
    // its line added at the matching place.
    EXPECT_EQ(plugin.TakeLog(), "activate\nactivate lookup 1 3\nbegin updates\nend updates\ncancel rates\n"
                                "tick MRVT\ncancel tick MRVT\ntick IVR\ncancel tick IVR\ncancel ticks\n"
                                "book MRVT\ncancel book MRVT\nbook IVR\ncancel book IVR\ncancel books\n"
                                "symbol news MRVT\nrate USD EUR\ncancel news\nnewsgroups\nnews body\n"
                                "news history\nverb Connect\nleaders NYVO 1\nget leaders NYVO 1\n"
                                "cancel leaders NYVO 1\ncancel all leaders\nsymbol list NYVO\nsnapshot MRVT\n"
                                "option chain IVR\nfuture chain ES\nsymbol chain X\nmarkets\nleaders categories\n"
                                "lookup symbols MR\ncancel histories\nunregister\nend updates\ndeactivate\n");
    // Unloaded by hand so that the answer of dlclose can be checked. The destructor of plugin then
    // finds no module and does nothing.
    EXPECT_EQ(plugin.Unload(), 0);
}

} // namespace

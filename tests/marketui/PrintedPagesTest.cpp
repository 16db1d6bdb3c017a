// The printed pages of every market window: each page starts with a line
// naming what the window shows (its symbol, its chain, its page), and every
// column the window shows is printed, on the pages across when the grid is
// wider than the paper.
#include "app/TabSheetForm.h"
#include "core/DataFrame.h"
#include "core/alerts/Alerts.h"
#include "core/Symbols.h"
#include "core/host/DataFeedContainer.h"
#include "marketui/AlertListForm.h"
#include "marketui/GainLoseForm.h"
#include "marketui/HistoryPropForm.h"
#include "marketui/MarketBookForm.h"
#include "marketui/MarketScannerForm.h"
#include "marketui/NewsHeadLineForm.h"
#include "marketui/OptionChainForm.h"
#include "marketui/OrderBookForm.h"
#include "marketui/PortfolioForm.h"
#include "marketui/QuotesFrame.h"
#include "marketui/TimeSaleForm.h"
#include "tests/Replaced.h"
#include "tests/marketui/MarketTestKit.h"
#include "tests/marketui/NewsTestKit.h"

#include <QHeaderView>
#include <QTreeView>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

// Connects the windows to scripted feeds and supplies the symbols, alerts and accounts they show.
// These are members of the fixture, so they outlive the windows, which are local to the test body.
class PrintedPagesTest : public MarketWindowTest {
protected:
    PrintedPagesTest()
    {
        Feed.SetInfo(InfoOf("ALPH", "Alpha Works", "NYVO", ps100th, 35));
        Feed.SetInfo(InfoOf("UND", "Underlying Inc", "NAM", ps100th, 85));
        // This hook and the next one live outside the fixture and capture this, so the destructor
        // has to clear both.
        SetNewsOnlineFeed([this] { return static_cast<IDataFeed*>(&News); });
        TradeOrders().OnlineFeed = [this] { return static_cast<IDataFeed*>(&Feed); };
        TQuotesFrame::Register();
        TMarketScannerForm::Register();
    }
    ~PrintedPagesTest() override
    {
        // The destructor's body runs before the members are destroyed, so the hooks are gone
        // before the News feed they would return.
        TradeOrders().OnlineFeed = nullptr;
        SetNewsOnlineFeed({});
    }
    // The symbol of the scripted feed, as a one-symbol list.
    const TSymbols& Symbols(const char* ident)
    {
        // The list is reused: the returned reference holds one symbol until the next call clears
        // it, so callers must pass it on at once.
        FSymbols.Clear();
        FSymbols.Add() = TSymbol{ident, Feed.Name()};
        return FSymbols;
    }
    // A window of symbol-grid pages with one page holding ALPH.
    std::unique_ptr<QWidget> Sheet(const QMetaObject& pageClass, const QTreeView*& grid)
    {
        auto sheet = std::make_unique<TTabSheetForm>(nullptr, pageClass);
        sheet->Page(0)->AddSymbols(Symbols("ALPH"));
        // The symbol is added first and then the containers are delivered, so that the grid has
        // its data before it is printed.
        for (auto* c : sheet->findChildren<TDataFeedContainer*>())
            Deliver(*c);
        // The page class must implement ISymbolGridPage, since the result of the cast is used
        // directly. The grid belongs to the sheet and is valid only while the caller keeps the
        // returned window.
        grid = dynamic_cast<ISymbolGridPage*>(sheet->Page(0))->Grid();
        return sheet;
    }

    TNewsFeed News;
    TAlerts Alerts;
    TTestAccounts Accounts;
    TSymbols FSymbols;
    // Answers the request dialog with true and leaves its parameters as they came, so a window
    // that asks for them goes on without waiting for a user.
    const TReplaced<decltype(THistoryPropForm::Run)> FRequestDialog{
        THistoryPropForm::Run, [](QWidget*, THistoryParams&, int&) { return true; }};
};

TEST_F(PrintedPagesTest, EveryPageNamesWhatTheWindowShowsAndEveryShownColumnIsPrinted)
{
    struct TCase {
        const char* window;
        // The window, filled, and the grid it prints.
        std::function<std::unique_ptr<QWidget>(const QTreeView*& grid)> open;
        // What the first line of every page holds.
        QString names;
    };
    const TCase cases[] = {
        {"quotes page", [&](const QTreeView*& grid) { return Sheet(TQuotesFrame::staticMetaObject, grid); },
         "Quotes - Page1"},
        {"market scanner page",
         [&](const QTreeView*& grid) { return Sheet(TMarketScannerForm::staticMetaObject, grid); },
         "Market Scanner - Page1"},
        {"times and sales",
         [&](const QTreeView*& grid) {
             auto f = std::make_unique<TTimeSaleForm>();
             // Symbol and feed must be set before the request starts. The company name expected in
             // the title is not given here; it comes from the feed's symbol information, hence the
             // delivery before printing.
             f->Data().Symbol = "ALPH";
             f->Data().DataFeed = QString::fromStdString(Feed.Name());
             f->StartRequest();
             Deliver(f->Container());
             grid = f->TreeList();
             return f;
         },
         "(ALPH) Alpha Works"},
        {"market depth",
         [&](const QTreeView*& grid) {
             auto f = std::make_unique<TMarketBookForm>();
             f->ShowSymbol(Feed.Name(), "ALPH");
             Deliver(f->Container());
             grid = f->TreeList();
             return f;
         },
         "(ALPH) Alpha Works"},
        {"option chain",
         [&](const QTreeView*& grid) {
             auto f = std::make_unique<TOptionChainForm>();
             f->SetSymbol(Symbols("UND"));
             Deliver(f->Container());
             grid = f->TreeView();
             return f;
         },
         "(UND) Underlying Inc"},
        {"leaders",
         [&](const QTreeView*& grid) {
             auto f = std::make_unique<TGainerLoserForm>();
             TGainLoseMarket m;
             // The market's description is set by hand, and the categories are passed straight to
             // the receiving method, so this case needs no delivery from the feed.
             m.Set("NAM", "North American market");
             f->SetMarket(m);
             f->ContainerReceiveLeadersCategories("1;Gainers\n");
             grid = f->TreeList();
             return f;
         },
         "(NAM) North American market"},
        {"portfolio",
         [&](const QTreeView*& grid) {
             auto f = std::make_unique<TPortfolioForm>();
             // The unique_ptr owns the form; if closing it also deleted it, it would be destroyed
             // twice.
             f->setAttribute(Qt::WA_DeleteOnClose, false);
             f->SetPage(0);
             grid = f->TransactionGrid();
             return f;
         },
         "Portfolio - Transactions"},
        {"alert list",
         [&](const QTreeView*& grid) {
             // The alert is in the list before the form is built on it, and the delivery then goes
             // to the form's own container.
             TAlert* a = Alerts.Add();
             a->SymbolIdent = "ALPH";
             a->DataFeed = QString::fromStdString(Feed.Name());
             a->Value = 10;
             auto f = std::make_unique<TAlert2Form>(nullptr, Alerts);
             f->setAttribute(Qt::WA_DeleteOnClose, false);
             Deliver(f->Container2());
             grid = f->Grid();
             return f;
         },
         "Alert List"},
        {"tracking center",
         [&](const QTreeView*& grid) {
             TTestAccounts::Position(Accounts.Cash, "ALPH", 0, 50, 100);
             auto f = std::make_unique<TOrderBookForm>();
             f->SetPageIndex(0);
             grid = f->PositionsGrid();
             return f;
         },
         "Tracking Center - Open Positions"},
        {"headlines",
         [&](const QTreeView*& grid) {
             auto f = std::make_unique<THeadLineForm>();
             f->setAttribute(Qt::WA_DeleteOnClose, false);
             // Three rounds in a fixed order: what the new form asks for, then the group, then a
             // headline filed under that group's ident. The group has to be known before the
             // headline that refers to it.
             DeliverNews();
             const TNewsgroupItem market = GroupOf(1, "Market");
             News.Groups({market});
             DeliverNews();
             News.History({{NewsGuid(1), market.Ident, EncodeDate(2026, 3, 2), "Alpha Works buys a mill"}});
             DeliverNews();
             grid = f->Tree();
             return f;
         },
         "HeadLines News"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.window);
        const QTreeView* grid = nullptr;
        // The form must live to the end of the pass, because grid and its header are read after
        // printing.
        const std::unique_ptr<QWidget> form = c.open(grid);
        ASSERT_TRUE(grid);
        const TPrinted printed = PrintedTexts(*form);
        ASSERT_GE(printed.Pages, 1);
        ASSERT_FALSE(printed.Texts.isEmpty());
        // The texts of the pages come in one list, so its first entry is the first line of the
        // first page.
        const QString title = printed.Texts.first();
        EXPECT_TRUE(title.contains(c.names)) << title.toStdString();
        // The count looks for exact copies, so the line must be the same on each page: with three
        // pages it has to occur three times. A page number within it would break this.
        EXPECT_EQ(printed.Texts.count(title), printed.Pages) << "the line heads every page";
        const QHeaderView* header = grid->header();
        for (int column = 0; column < header->count(); ++column) {
            const QString caption = grid->model()->headerData(column, Qt::Horizontal).toString();
            // Hidden columns are not expected on paper, and a column without a caption has no text
            // to look for. Both the header and the model take the logical column number here, so a
            // changed visual order doesn't matter.
            if (header->isSectionHidden(column) || caption.isEmpty())
                continue;
            // The caption must be an entry of its own in the list; a shortened one, or one joined
            // to other text, doesn't count. Pages across are included, so a column that falls
            // beyond the first sheet is still found.
            EXPECT_TRUE(printed.Texts.contains(caption)) << caption.toStdString();
        }
    }
}

} // namespace

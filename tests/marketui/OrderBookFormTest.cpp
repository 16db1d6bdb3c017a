// The Tracking Center over the trading model with the scripted feed as the
// online feed: positions with live profit and loss and shared quote
// subscriptions, orders moving between the pages as their status changes,
// parked orders issued and orders cancelled through the order collection,
// the page filters, the refresh by filter, and the page kept in workspaces.
#include "core/host/DataFeedContainer.h"
#include "core/Symbols.h"
#include "core/trading/TradeOrders.h"
#include "marketui/NewsKit.h"
#include "marketui/OrderBookForm.h"
#include "platform/Stream.h"
#include "tests/chartui/TestMainWindow.h"
#include "tests/marketui/MarketTestKit.h"
#include "tests/Replaced.h"

#include <QComboBox>
#include <QTreeWidget>
#include <cstring>

namespace {

// Runs a real order book form over the shared order and position collections, with the scripted
// feed behind it. A helper adds or merges a record, the form's grids follow, and the test reads
// the cells back by column caption. Quotes take two steps: the feed ticks, then Deliver hands the
// tick on through the form's container. The collections are reached through global functions and
// outlive a test, so the fixture empties them when it ends.
class OrderBookFormTest : public MarketWindowTest {
protected:
    // Both feed hooks are set before the form is made, so whatever it looks up while being built
    // already meets the scripted feed. The hooks hold this and are cleared again in the
    // destructor.
    OrderBookFormTest()
    {
        SetNewsOnlineFeed([this] { return static_cast<IDataFeed*>(&Feed); });
        TradeOrders().OnlineFeed = [this] { return static_cast<IDataFeed*>(&Feed); };
        Form = std::make_unique<TOrderBookForm>();
    }
    // The order matters: the form goes first, so it does not follow the emptying of the
    // collections, and the hooks go last, since they point into this fixture.
    ~OrderBookFormTest() override
    {
        Form.reset();
        TradePositions().ClearPositions();
        // The count is read again for each pass and the last order is taken, so no index shifts
        // under the loop.
        while (TradeOrders().Count() > 0)
            TradeOrders().Delete(TradeOrders().Count() - 1);
        TradeOrders().OnlineFeed = nullptr;
        SetNewsOnlineFeed({});
    }
    // Answers every question with yes and keeps its text, so a test can check what was asked and
    // how often. Questions is declared further down and is built after this member, so nothing may
    // ask before the constructor's body runs.
    const TReplaced<decltype(TOrderBookForm::Confirm)> FConfirm{TOrderBookForm::Confirm,
                                                                [this](QWidget*, const QString& q) {
                                                                    Questions << q;
                                                                    return true;
                                                                }};

    TTradePositionItem* Position(const TGUID& account, const char* symbol, uint8_t type, double average,
                                 double quantity)
    {
        return TTestAccounts::Position(account, symbol, type, average, quantity);
    }
    // Adds an order as the model would receive it. The record starts zeroed, so fields not set
    // here are 0 or empty; symbol and exchange must fit the record's character fields with their
    // ending zero.
    TTradeOrderItem* Order(const char* symbol, uint8_t status, const char* exchange = "NYVO", uint8_t side = 0,
                           double daysAgo = 0)
    {
        TTradeOrder o{};
        o.OrderGUID = CreateGUID();
        o.AccountGUID = Cash;
        std::strcpy(o.Symbol, symbol);
        std::strcpy(o.Exchange, exchange);
        // Numbers starts at 0 for each test, so the first order made is N1 and the next N2.
        std::snprintf(o.Number, sizeof o.Number, "N%d", ++Numbers);
        o.Side = side;
        o.OrderType = 2;
        o.Quantity = 10;
        o.Price = 25.5;
        o.Status = status;
        // The age is subtracted in days: 2 puts the order two days back, outside a filter for
        // today.
        o.OrderTime = NowUTC() - daysAgo;
        return TradeOrders().AddOrder(o);
    }
    // Merges a changed copy instead of writing to the item, so the item still holds its old status
    // when MergeOrder is called. The fill of 10 at 25.45 is set for each status, a failed order
    // included.
    void SetStatus(TTradeOrderItem* item, uint8_t status)
    {
        TTradeOrder o = item->Data;
        o.Status = status;
        o.FinishTime = NowUTC();
        o.FillPrice = 25.45;
        o.FillQuantity = 10;
        TradeOrders().MergeOrder(item, o, 0);
    }
    // Puts bid and ask 0.1 to either side of the last price: 49.00 gives 48.90 and 49.10.
    void Quote(const char* ident, double last)
    {
        Feed.Tick(ident, TickOf({{tfLast, last}, {tfBid, last - 0.1}, {tfAsk, last + 0.1}}));
        Deliver(Form->Container());
    }
    // Lists the cells from the top row down, so one comparison checks the number of rows, their
    // order and their text.
    QStringList Column(QTreeWidget* grid, const char* column)
    {
        QStringList texts;
        for (int r = 0; r < grid->topLevelItemCount(); ++r)
            texts << Form->CellText(grid, r, column);
        return texts;
    }
    // Finds the row by its symbol, not by the order itself; several orders of one symbol in the
    // grid would all be selected.
    void Select(QTreeWidget* grid, const TTradeOrderItem* order)
    {
        grid->clearSelection();
        for (int r = 0; r < grid->topLevelItemCount(); ++r)
            if (Form->CellText(grid, r, "Symbol") == order->Data.Symbol)
                grid->topLevelItem(r)->setSelected(true);
    }

    TTestAccounts Accounts;
    // Copied from Accounts, which must stay declared above, as members are built in the order they
    // are declared.
    const TGUID Cash = Accounts.Cash, Margin = Accounts.Margin;
    // Held by pointer so that it can be made after the feed hooks are set and dropped before the
    // collections are emptied.
    std::unique_ptr<TOrderBookForm> Form;
    QStringList Questions;
    int Numbers = 0;
};

} // namespace

TEST_F(OrderBookFormTest, PositionsShowLiveProfitAndLoss)
{
    Position(Cash, "ALPH", 1, 50.00, 100); // short
    Position(Margin, "BRVO", 0, 10.00, 5);
    QTreeWidget* grid = Form->PositionsGrid();
    ASSERT_EQ(grid->topLevelItemCount(), 2);
    EXPECT_EQ(Column(grid, "Symbol"), (QStringList{"ALPH", "BRVO"}));
    EXPECT_EQ(Column(grid, "Type"), (QStringList{"Short", "Long"}));
    EXPECT_EQ(Column(grid, "Account"), (QStringList{"Cash", "Margin"}));
    EXPECT_EQ(Column(grid, "Open P/L"), (QStringList{"", ""})) << "no quote yet";
    // Adding the position is enough to make the form ask for both a snapshot and the running
    // ticks. The log is searched for each, so their order is left open.
    const auto log = Feed.TakeLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "snapshot ALPH"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "tick ALPH"), log.end());

    // The position is 100 short at 50.00: (50.00 - 49.00) = 1.00 a share, times 100 = 100.00.
    Quote("ALPH", 49.00);
    EXPECT_EQ(Form->CellText(grid, 0, "P/L / Share"), "1.00") << "a short gains as the price falls";
    EXPECT_EQ(Form->CellText(grid, 0, "Open P/L"), "100.00");
    EXPECT_EQ(Form->CellText(grid, 0, "Last Price"), "49.00");
    EXPECT_EQ(Form->CellText(grid, 0, "Bid"), "48.90");
    EXPECT_EQ(Form->RowColor(grid, 0), QColor(0, 255, 0));
    // The price is 0.00005 above the short's average, by sign a loss, yet the row takes the
    // neutral colour: so small a difference is not coloured.
    Quote("ALPH", 50.00005);
    EXPECT_EQ(Form->RowColor(grid, 0), QColor(0xF8, 0xF8, 0xF8));
    // A long position counts the other way round: (9.5 - 10.00) x 5 = -2.50, shown in red.
    Quote("BRVO", 9.5);
    EXPECT_EQ(Form->CellText(grid, 1, "Open P/L"), "-2.50");
    EXPECT_EQ(Form->RowColor(grid, 1), QColor(255, 0, 0));

    // The account filter.
    auto* account = Form->findChild<QComboBox*>("cbxPositionFilterAccount");
    account->setCurrentIndex(account->findText("Margin"));
    EXPECT_EQ(Column(grid, "Symbol"), QStringList{"BRVO"});
    account->setCurrentIndex(0);
    EXPECT_EQ(grid->topLevelItemCount(), 2);

    // A click on a position fills the trade bar.
    TTestMainWindow main;
    // The signal is emitted directly, so no mouse event is needed; the main window must exist by
    // then to log what the form sends it.
    emit grid->itemClicked(grid->topLevelItem(1), 0);
    // The price sent is the position's average of 10, not the last quote of 9.5.
    EXPECT_EQ(main.Log, (std::vector<std::string>{"symbol BRVO", "quantity 5", "price 10.000000"}));
}

// Two positions whose symbols differ only in case share one quote, which is held until the last of
// them is gone.
TEST_F(OrderBookFormTest, OneQuoteSubscriptionPerSymbol)
{
    Position(Cash, "ALPH", 0, 50, 1);
    Position(Margin, "alph", 0, 51, 1);
    auto log = Feed.TakeLog();
    // Both spellings are counted and added, as the subscription may be made under either; the sum
    // must be 1.
    EXPECT_EQ(std::count(log.begin(), log.end(), "tick ALPH") + std::count(log.begin(), log.end(), "tick alph"), 1);
    // After this the remaining position stands at index 0, which is why index 0 is deleted twice.
    TradePositions().Delete(0);
    log = Feed.TakeLog();
    EXPECT_TRUE(log.empty()) << "the other position keeps the quote";
    // The position left is spelled in lower case, yet the quote is found by ALPH.
    ASSERT_NE(Form->Quote("ALPH"), nullptr);
    TradePositions().Delete(0);
    log = Feed.TakeLog();
    // The cancel carries the spelling of the position removed last.
    EXPECT_EQ(log, std::vector<std::string>{"cancel tick alph"});
    EXPECT_EQ(Form->Quote("ALPH"), nullptr);
}

TEST_F(OrderBookFormTest, OrdersMoveBetweenPagesAsTheirStatusChanges)
{
    TTradeOrderItem* o = Order("ALPH", osPending);
    EXPECT_EQ(Form->OrderGrid(opAllOrders)->topLevelItemCount(), 1);
    EXPECT_EQ(Form->OrderGrid(opPending)->topLevelItemCount(), 1);
    EXPECT_EQ(Form->RowColor(Form->OrderGrid(opPending), 0), QColor(255, 255, 130));
    EXPECT_EQ(Form->CellText(Form->OrderGrid(opPending), 0, "Order Status"), "Pending");
    EXPECT_EQ(Form->CellText(Form->OrderGrid(opPending), 0, "Filled Qty"), "") << "no such column there";

    // The row must leave Pending and appear on Executed, while All Orders keeps its one row
    // instead of gaining a second.
    SetStatus(o, osExecuted);
    EXPECT_EQ(Form->OrderGrid(opPending)->topLevelItemCount(), 0);
    ASSERT_EQ(Form->OrderGrid(opExecuted)->topLevelItemCount(), 1);
    EXPECT_EQ(Form->RowColor(Form->OrderGrid(opExecuted), 0), QColor(0, 255, 0));
    EXPECT_EQ(Form->CellText(Form->OrderGrid(opExecuted), 0, "Filled Price"), "25.45");
    EXPECT_EQ(Form->OrderGrid(opAllOrders)->topLevelItemCount(), 1);
    // The list gains a line for each status the order takes, the one it was added with included,
    // oldest first.
    QTreeWidget* messages = Form->MessagesGrid();
    ASSERT_EQ(messages->topLevelItemCount(), 2);
    EXPECT_EQ(Form->CellText(messages, 0, "Action"), "Pending");
    EXPECT_EQ(Form->CellText(messages, 1, "Action"), "Executed");
    EXPECT_TRUE(Form->CellText(messages, 1, "Message").startsWith("Bought "))
        << Form->CellText(messages, 1, "Message").toStdString();
    EXPECT_EQ(Form->CellText(messages, 1, "Order #"), "N1");

    // A failed order has no page of its own: it joins the Canceled page, told apart by its dark
    // red row.
    TTradeOrderItem* rejected = Order("BRVO", osPending);
    SetStatus(rejected, osFailed);
    ASSERT_EQ(Form->OrderGrid(opCanceled)->topLevelItemCount(), 1);
    EXPECT_EQ(Form->RowColor(Form->OrderGrid(opCanceled), 0), QColor(176, 0, 0));
    // Delete takes an index, so the order is looked up by its GUID first; the item must not be
    // used afterwards.
    TradeOrders().Delete(TradeOrders().IndexOfGUID(rejected->Data.OrderGUID));
    EXPECT_EQ(Form->OrderGrid(opCanceled)->topLevelItemCount(), 0);
    EXPECT_EQ(Form->OrderGrid(opAllOrders)->topLevelItemCount(), 1);
    // Two orders with two statuses each make 4 lines; deleting an order neither adds nor removes
    // one.
    EXPECT_EQ(messages->topLevelItemCount(), 4) << "messages stay";
}

TEST_F(OrderBookFormTest, IssuesParkedOrdersAndCancelsThroughTheModel)
{
    TTradeOrderItem* parked = Order("ALPH", osSuspended);
    TTradeOrderItem* noExchange = Order("BRVO", osSuspended, "");
    EXPECT_EQ(Form->OrderGrid(opParking)->topLevelItemCount(), 2);
    // Page 0 holds the positions, so an order page stands at 1 plus its own number.
    Form->SetPageIndex(1 + opParking);
    QTreeWidget* parking = Form->OrderGrid(opParking);
    parking->selectAll();
    ASSERT_TRUE(Form->CanIssueOrders());
    // Whether orders can be issued depends on the page shown as well as on the selection. The rows
    // on Parking stay selected meanwhile, so IssueOrders below needs no new selection.
    Form->SetPageIndex(1 + opExecuted);
    EXPECT_FALSE(Form->CanIssueOrders()) << "hidden on Executed";
    Form->SetPageIndex(1 + opParking);
    Form->IssueOrders();
    // One question covers both orders.
    EXPECT_EQ(Questions, QStringList{"Issue selected orders?"});
    EXPECT_EQ(parked->Data.Status, osSending);
    EXPECT_EQ(noExchange->Data.Status, osPreparing) << "waits for its exchange";
    EXPECT_EQ(parking->topLevelItemCount(), 0);
    // Sending and Preparing both count as pending, so the two rows meet again on that page.
    EXPECT_EQ(Form->OrderGrid(opPending)->topLevelItemCount(), 2);

    // Cancelling: Preparing is cancelled at once, Sending waits for the back end.
    Form->SetPageIndex(1 + opPending);
    Form->OrderGrid(opPending)->selectAll();
    Form->CancelOrders();
    EXPECT_EQ(noExchange->Data.Status, osCanceled);
    EXPECT_EQ(parked->Data.Status, osSendingCancel);
    // An order waiting for its cancel to be answered still belongs to Pending, hence one row on
    // each page.
    EXPECT_EQ(Form->OrderGrid(opCanceled)->topLevelItemCount(), 1);
    EXPECT_EQ(Form->OrderGrid(opPending)->topLevelItemCount(), 1);

    // A parked order cancelled is gone from every page.
    TTradeOrderItem* again = Order("CHRL", osSuspended);
    Form->SetPageIndex(1 + opParking);
    // The GUID is copied first because cancelling a parked order deletes its item, and it is then
    // all that is left to ask by.
    const TGUID againGuid = again->Data.OrderGUID;
    Select(parking, again);
    Form->CancelOrders();
    EXPECT_EQ(TradeOrders().IndexOfGUID(againGuid), -1);
    EXPECT_EQ(parking->topLevelItemCount(), 0);
    EXPECT_EQ(Form->OrderGrid(opAllOrders)->topLevelItemCount(), 2);
}

TEST_F(OrderBookFormTest, PageFiltersAndRefreshByFilter)
{
    // One pending order and one parked order of today, and an executed order from two days ago.
    // Only BRVO has side 2, which the order type filter picks out later.
    Order("ALPH", osPending, "NYVO", 0);
    Order("BRVO", osSuspended, "NYVO", 2);
    Order("ALPH", osExecuted, "NYVO", 0, 2);
    QTreeWidget* all = Form->OrderGrid(opAllOrders);
    EXPECT_EQ(Column(all, "Symbol"), (QStringList{"ALPH", "BRVO"})) << "today's orders only";

    auto* symbol = Form->findChild<QComboBox*>("cbxAllOrdersFilterSymbol");
    ASSERT_EQ(symbol->count(), 3) << "<All> and the two symbols";
    // Typed in lower case, yet it matches BRVO.
    symbol->setEditText("brvo");
    EXPECT_EQ(Column(all, "Symbol"), QStringList{"BRVO"}) << "typed text filters";
    Order("CHRL", osPending, "NYVO", 0);
    EXPECT_EQ(symbol->currentText(), "brvo") << "a new symbol in the box keeps the filter shown";
    EXPECT_EQ(Column(all, "Symbol"), QStringList{"BRVO"});
    // With all symbols allowed, today's ALPH, BRVO and CHRL make 3; the older ALPH stays hidden by
    // the date.
    symbol->setCurrentIndex(0);
    EXPECT_EQ(all->topLevelItemCount(), 3);
    auto* type = Form->findChild<QComboBox*>("cbxAllOrdersFilterOrderType");
    type->setCurrentIndex(3); // Sell
    EXPECT_EQ(Column(all, "Symbol"), QStringList{"BRVO"});
    // The refresh works by the page's filters, so this one is opened again first.
    type->setCurrentIndex(0);

    // On the Parking page nothing is deleted: its one status is kept.
    Form->SetPageIndex(1 + opParking);
    Form->RefreshOrdersByFilter();
    EXPECT_EQ(TradeOrders().Count(), 4);

    // "Orders (by filter)" keeps the parked order and deletes the rest in range.
    Form->SetPageIndex(1 + opAllOrders);
    // Of the four orders, today's ALPH and CHRL are deleted, BRVO is kept as parked and the older
    // ALPH is not reached: 2 remain, of which the grid shows BRVO.
    Form->RefreshOrdersByFilter();
    EXPECT_EQ(Column(all, "Symbol"), QStringList{"BRVO"});
    EXPECT_EQ(TradeOrders().Count(), 2) << "the order of two days ago is outside the range";
}

TEST_F(OrderBookFormTest, WorkspaceKeepsTheShownPage)
{
    Form->SetPageIndex(1 + opExecuted);
    TMemoryStream stream;
    Form->SaveToStream(stream);
    // Saving leaves the position at the end, so it is set back before reading.
    stream.SetPosition(0);
    TOrderBookForm other;
    other.LoadFromStream(stream);
    EXPECT_EQ(other.PageIndex(), 1 + opExecuted);
    // Loading must consume exactly what saving wrote, or whatever follows in the same stream would
    // be read from the wrong place.
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
}

// File > Print and Preview print the list of the page shown; the
// statistics page has no list and no pages.
TEST_F(OrderBookFormTest, ThePageShownIsPrinted)
{
    Position(Cash, "ALPH", 0, 50.00, 100);
    Order("BRVO", osPending);
    // Each page is tried with a text it must hold and one that belongs elsewhere, so printing the
    // wrong page fails on both. Page 7 must hold the order's status but not the position's symbol.
    const struct {
        int Page;
        const char* Holds;
        const char* Lacks;
    } cases[] = {{0, "ALPH", "BRVO"}, {2, "BRVO", "ALPH"}, {7, "Pending", "ALPH"}};
    for (const auto& k : cases) {
        Form->SetPageIndex(k.Page);
        const TPrinted printed = PrintedTexts(*Form);
        EXPECT_EQ(printed.Pages, 1) << k.Page;
        EXPECT_TRUE(printed.Texts.contains(k.Holds)) << k.Page << ": " << printed.Texts.join('|').toStdString();
        EXPECT_FALSE(printed.Texts.contains(k.Lacks)) << k.Page;
    }
    Form->SetPageIndex(6);
    EXPECT_EQ(PrintedTexts(*Form).Pages, 0) << "the statistics page";
}

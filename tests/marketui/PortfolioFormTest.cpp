// The portfolio window and its dialogs against the scripted feed: opening,
// closing and cash commands driven through the modal dialogs, the dialogs'
// limits and cash test, live valuation of positions and tranches from ticks,
// and the window saved and read back.
#include "app/ExceptionDisplay.h"
#include "base/controls/QvSpinEdit.h"
#include "core/host/DataFeedContainer.h"
#include "marketui/BandHeader.h"
#include "marketui/PortfolioDialogs.h"
#include "marketui/PortfolioForm.h"
#include "marketui/SchemeGrid.h"
#include "base/controls/QvPaintStyle.h"
#include "platform/ExceptionHandler.h"
#include "platform/Stream.h"
#include "tests/core/GuiTestApp.h"
#include "tests/marketui/MarketTestKit.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

namespace {

// Drives one portfolio window from both ends: commands go through their modal dialogs, while other
// transactions are put straight into the window's portfolio to set a scene quickly. The window is
// not told of the latter, so a test then calls AddTransactionRow and RebuildPositionGrid for the
// grids it reads. Prices come as feed ticks, handed on by Deliver to the container of the window
// or of the open dialog. Exceptions that reach the program's handler are collected as texts in
// Errors, where a test can look for a refusal.
class PortfolioFormTest : public MarketWindowTest {
protected:
    PortfolioFormTest()
    {
        Feed.SetInfo(InfoOf("ALPH", "Alpha Works", "NYVO", ps100th));
        Feed.SetInfo(InfoOf("BETA", "Beta Mills", "NYVO", ps100th));
        // The window is a member of the fixture, so Qt must not delete it when it is closed.
        Form.setAttribute(Qt::WA_DeleteOnClose, false);
        Previous = SetExceptionHandler([this](std::exception_ptr e) { Errors.push_back(ExceptionMessage(e)); });
    }
    // The handler writes to Errors through this, so the former one is put back before the members
    // are destroyed.
    ~PortfolioFormTest() override { SetExceptionHandler(Previous); }

    // Runs a command whose modal dialog the step fills and closes.
    template <class Dialog> void WithDialog(std::function<void(Dialog&)> step, std::function<void()> command)
    {
        // The step is queued before the command runs, because the command does not return while
        // its dialog is open; the dialog's own event loop then fires the timer. The step is held
        // by value, and Qt drops the call if the context object is gone first.
        QTimer::singleShot(0, CaseScope(), [step] {
            // The cast gives null when no modal dialog is open or when it is of another type, and
            // the check reports both.
            auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            step(*d);
            // A step may leave the dialog open, as when a confirmation was refused. It is closed
            // here, since the command would otherwise wait for ever.
            if (d->isVisible())
                d->reject();
        });
        command();
    }
    // Adds cash, or takes it out when take is set; both commands open the same dialog, so one step
    // serves them.
    void Cash(double amount, bool take = false)
    {
        WithDialog<TCashTransactionForm>(
            [amount](TCashTransactionForm& d) {
                d.QvSpinEdit1()->SetValue(amount);
                d.accept();
            },
            [&] { take ? Form.TakeCash() : Form.AddCash(); });
    }
    // Opens a position of a symbol named in the owner's selection.
    void Open(const char* ident, int quantity, double price, bool isShort, double commission = 0)
    {
        // The selected row makes the dialog propose its symbol, so ident must already have a
        // position in the grid; this helper adds to a position and does not start the first one.
        Select(ident);
        WithDialog<TPortfolioItem2Form>(
            [=](TPortfolioItem2Form& d) {
                // All values are entered before the click, because the click confirms the dialog
                // with what it then holds.
                d.speQuantity()->SetValue(quantity);
                d.spePrice()->SetValue(price);
                d.speCommission()->SetValue(commission);
                (isShort ? d.btnShort() : d.btnBuy())->click();
            },
            [&] { Form.OpenPosition(); });
    }
    // Selects the position row of ident (the dialogs propose it).
    void Select(const char* ident)
    {
        // Shows the positions page and drops the old selection first, so at most the rows of ident
        // end up selected. An ident without a row leaves nothing selected.
        Form.SetPage(1);
        Form.PositionGrid()->clearSelection();
        for (int r = 0; r < Form.Positions().rowCount(); ++r)
            if (Form.Positions().index(r, 0).data().toString() == ident)
                Form.PositionGrid()->selectionModel()->select(Form.Positions().index(r, 0),
                                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        PendingIdent = ident;
    }
    // The name must be that of an existing label, as the result of the search is used directly.
    QString Pane(const char* name) { return Form.findChild<QLabel*>(name)->text(); }
    // Reads a cell by its column caption: the position's own row by default, or one of its
    // tranches when child is 0 or more. Captions must match exactly, down to the space that ends
    // "% Gain ".
    QString Cell(int row, const char* caption, int child = -1)
    {
        QStandardItemModel& m = Form.Positions();
        const int c = [&] {
            for (int i = 0; i < m.columnCount(); ++i)
                if (m.headerData(i, Qt::Horizontal).toString() == caption)
                    return i;
            // An unknown caption gives column -1, thus an invalid index and an empty text; a test
            // that expects "" should be sure of its caption.
            return -1;
        }();
        // Tranches are the child rows of the position's first column, so that cell is their
        // parent.
        const QModelIndex parent = child < 0 ? QModelIndex() : m.index(row, 0);
        return m.index(child < 0 ? row : child, c, parent).data().toString();
    }
    // Sends a last price alone, without bid or ask, and hands it to the window, not to a dialog.
    void Tick(const char* ident, double last)
    {
        Feed.Tick(ident, TickOf({{tfLast, last}}));
        Deliver(Form.Container());
    }

    TPortfolioForm Form;
    std::vector<std::string> Errors;
    TExceptionHandler Previous;
    const char* PendingIdent = nullptr;
};

TEST_F(PortfolioFormTest, DialogsEnterTransactionsAndTicksValuePositionsAndTranches)
{
    Cash(10000);
    EXPECT_EQ(Form.CashText(), "10000");
    // A symbol from the journal: buy it through a transaction of it.
    Form.Data().Portfolio.AddTransaction("ALPH", QString::fromStdString(Feed.Name()), TTransaction::tkBuy, 1, 10, 100,
                                         46000);
    // The purchase above is of 100 at 10 with a commission of 1, hence 1001. It is item 1 because
    // the cash entry is item 0.
    Form.AddTransactionRow(*Form.Data().Portfolio.Transactions().GetItem(1));
    Form.RebuildPositionGrid();
    // A second purchase of the same symbol: 50 x 12 + 1 = 601. It becomes a tranche of the
    // position, which keeps its single row.
    Open("ALPH", 50, 12, false, 1);
    EXPECT_EQ(Errors, std::vector<std::string>{});
    ASSERT_EQ(Form.Positions().rowCount(), 1);
    EXPECT_EQ(Cell(0, "Quantity"), "150");
    EXPECT_EQ(Cell(0, "Base Cost"), "1602") << "1001 + 601";
    EXPECT_EQ(Cell(0, "Medium Price"), "10.6667") << "(1602 - 2) / 150 to 4 decimals";
    // 10000 - 1001 - 601 = 8398.
    EXPECT_EQ(Form.CashText(), "8398");

    Tick("ALPH", 0);
    EXPECT_EQ(Cell(0, "Last Price"), "") << "a zero last is no value";
    // The whole position is valued at the last price: 11 x 150 = 1650.
    Tick("ALPH", 11);
    EXPECT_EQ(Cell(0, "Last Price"), "11");
    EXPECT_EQ(Cell(0, "Value"), "1650");
    EXPECT_EQ(Cell(0, "Gain", 0), "99") << "tranche 11 x 100 - 1001";
    EXPECT_EQ(Cell(0, "Gain", 1), "-51") << "tranche 11 x 50 - 601";
    // -51 / 601 = -8.486 %, to three decimals.
    EXPECT_EQ(Cell(0, "% Gain ", 1), "-8.486") << "of its Base Cost";
    EXPECT_EQ(Form.ActiveGainText(), "48") << "1650 - 1602";
    EXPECT_EQ(Form.ActiveGainColor(), QColor(0x00, 0x80, 0x00));

    // Close 120: the dialog limits the quantity to the open 150.
    Select("ALPH");
    WithDialog<TPortfolioItem2Form>(
        [](TPortfolioItem2Form& d) {
            // The limit is what is open, 100 + 50, and it is also the quantity proposed.
            EXPECT_EQ(d.speQuantity()->Max(), 150);
            EXPECT_EQ(d.speQuantity()->Text(), "150 of 150");
            EXPECT_TRUE(d.btnBuy()->isHidden());
            d.speQuantity()->SetValue(120);
            d.spePrice()->SetValue(100); // a sale is never refused for cash
            // For a long position the Short button is the one that sells, Buy being hidden.
            d.btnShort()->click();
        },
        [&] { Form.ClosePosition(); });
    EXPECT_EQ(Cell(0, "Quantity"), "30");
    // 8398 + 120 x 100 = 20398; no commission was entered.
    EXPECT_EQ(Form.CashText(), "20398");
    Form.DeleteLastTransaction();
    EXPECT_EQ(Cell(0, "Quantity"), "150") << "the sell is undone";
    // The cash entry and the two purchases are left.
    EXPECT_EQ(Form.Transactions().rowCount(), 3);
}

// Each transaction's Total is what the cash moved by: a purchase and a cover
// cost their value and the commission, a sale and a short sale bring their
// value less it.
TEST_F(PortfolioFormTest, TransactionTotalsAreWhatTheCashMovedBy)
{
    Cash(100000);
    const QString feed = QString::fromStdString(Feed.Name());
    // Each symbol is opened and then closed, one in part and one wholly. With a commission of 10:
    // 100 x 180 + 10 = 18010, 50 x 185 - 10 = 9240, 100 x 140 - 10 = 13990 and 100 x 138 + 10 =
    // 13810.
    const struct {
        const char* Ident;
        TTransaction::TTransactionKind Kind;
        double Quantity, Price;
        const char* Total;
        double Moved; // the cash after less the cash before
    } steps[] = {
        {"ALPH", TTransaction::tkBuy, 100, 180, "18010", -18010},
        {"ALPH", TTransaction::tkSell, 50, 185, "9240", 9240},
        {"BETA", TTransaction::tkShort, 100, 140, "13990", 13990},
        {"BETA", TTransaction::tkCover, 100, 138, "13810", -13810},
    };
    for (const auto& step : steps) {
        // Names the kind of transaction in the message if a check in this pass fails.
        SCOPED_TRACE(TransactionKindName(step.Kind).toStdString());
        const double before = Form.Data().Portfolio.Cash();
        Form.Data().Portfolio.AddTransaction(step.Ident, feed, step.Kind, 10, step.Price, step.Quantity, 46000);
        // The new transaction is the last in the portfolio. Its grid row has the same index, as
        // the grid gains one row for each transaction, the cash entry included.
        const int row = Form.Data().Portfolio.Transactions().Count() - 1;
        Form.AddTransactionRow(*Form.Data().Portfolio.Transactions().GetItem(row));
        // The amounts are whole numbers, so the doubles can be compared exactly.
        EXPECT_EQ(Form.Data().Portfolio.Cash() - before, step.Moved);
        // The total is read from the delegate, which gives the text as drawn, and not from the
        // model.
        EXPECT_EQ(Form.TransactionDelegate().CellStyle(Form.Transactions().index(row, 8)).Text, step.Total);
    }
}

TEST_F(PortfolioFormTest, AShortPositionGainsAsThePriceFallsInItsRowAndTheActiveGain)
{
    Cash(10000);
    Form.Data().Portfolio.AddTransaction("BETA", QString::fromStdString(Feed.Name()), TTransaction::tkShort, 0, 10, 100,
                                         46000);
    // No transaction row is added, as this test reads the positions alone.
    Form.RebuildPositionGrid();
    Tick("BETA", 8);
    EXPECT_EQ(Cell(0, "Gain", 0), "200") << "tranche (10 - 8) x 100";
    EXPECT_EQ(Cell(0, "Gain"), "200") << "the position's row agrees with its tranche";
    // 200 gained on a base cost of 10 x 100 = 1000.
    EXPECT_EQ(Cell(0, "% Gain "), "20");
    EXPECT_EQ(Form.ActiveGainText(), "200");
}

// A position's Gain is measured against its Base Cost, which holds the
// commission as the cash moved: a purchase cost it on top, a short sale
// brought its value less it. The Total Gain is what the cash and the open
// positions at their last prices are above the cash added.
TEST_F(PortfolioFormTest, GainsCountTheCommissionAndTheTotalGainIsTheWholeResult)
{
    Cash(10000);
    TPortfolio& portfolio = Form.Data().Portfolio;
    const QString feed = QString::fromStdString(Feed.Name());
    // Takes the commission before the price and the quantity, in AddTransaction's order, and
    // rebuilds the grid so the next check sees the result.
    const auto add = [&](const char* ident, TTransactionKind kind, double commission, double price, double quantity) {
        portfolio.AddTransaction(ident, feed, kind, commission, price, quantity, 46000);
        Form.RebuildPositionGrid();
    };
    add("BETA", TTransaction::tkShort, 10, 27, 100);
    // 10000 + 27 x 100 - 10 = 12690: a short sale raises the cash at once.
    EXPECT_EQ(Form.CashText(), "12690");
    EXPECT_EQ(Cell(0, "Base Cost"), "2690") << "what the short sale brought";
    EXPECT_EQ(Cell(0, "Medium Price"), "27");
    // An open position without a price cannot be valued, so the pane stays empty instead of
    // showing a partial sum.
    EXPECT_EQ(Pane("pnlTotalGain"), "") << "no last price yet";
    Tick("BETA", 27);
    EXPECT_EQ(Cell(0, "Gain"), "-10") << "covering at the sale's price loses the commission";
    EXPECT_EQ(Cell(0, "Gain", 0), "-10");
    // -10 / 2690 = -0.372 %: the base is what the sale brought, not the 2700 it was worth.
    EXPECT_EQ(Cell(0, "% Gain "), "-0.372");
    EXPECT_EQ(Pane("pnlTotalGain"), "-10");

    add("ALPH", TTransaction::tkBuy, 5, 50, 40);
    // The cash is now 12690 - 2005 + 595 = 11280, which the total below starts from.
    add("ALPH", TTransaction::tkSell, 5, 60, 10);
    EXPECT_EQ(Cell(0, "Gain"), "-10") << "a rebuilt grid keeps the last price it had";
    EXPECT_EQ(Pane("pnlTotalGain"), "") << "ALPH has no last price yet";
    Tick("ALPH", 55);
    // The sale's own commission of 5 is not in it: that went off the cash with the sale.
    EXPECT_EQ(Cell(1, "Base Cost"), "1505") << "30 x 50 and the whole opening commission";
    // 30 x 55 - 1505 = 145. The active gain below adds the short's -10 to it, giving 135.
    EXPECT_EQ(Cell(1, "Gain"), "145");
    EXPECT_EQ(Form.ActiveGainText(), "135");
    EXPECT_EQ(Pane("pnlTotalGain"), "230") << "11280 cash - 10000 added + 1650 long - 2700 short";

    // The steps build on each other and must stay in this order. The cover costs 2510, leaving
    // 8770 cash: 8770 - 10000 + 1650 = 420. The sale brings 1645, so the cash is 10415 and the
    // gain 415. Taking out 415 lowers the cash and the cash added alike, so the gain stands.
    const struct {
        const char* Why;
        std::function<void()> Step;
        const char* Total;
    } steps[] = {
        {"a cover realises the short's gain", [&] { add("BETA", TTransaction::tkCover, 10, 25, 100); }, "420"},
        {"a sale of the rest closes every position", [&] { add("ALPH", TTransaction::tkSell, 5, 55, 30); }, "415"},
        {"taking cash out is no loss", [&] { Cash(415, true); }, "415"},
    };
    for (const auto& step : steps) {
        step.Step();
        EXPECT_EQ(Pane("pnlTotalGain"), step.Total) << step.Why;
    }
    EXPECT_EQ(Form.Positions().rowCount(), 0);
    EXPECT_EQ(Form.ActiveGainText(), "0") << "no position is open";
}

TEST_F(PortfolioFormTest, TheItemDialogOffersOnlyTheSideOfThePositionAndTestsTheCash)
{
    // With the short sale of 10 at 5 that follows, the cash comes to 1050.
    Cash(1000);
    Form.Data().Portfolio.AddTransaction("BETA", QString::fromStdString(Feed.Name()), TTransaction::tkShort, 0, 5, 10,
                                         46000);
    Form.RebuildPositionGrid();
    Select("BETA");
    WithDialog<TPortfolioItem2Form>(
        [this](TPortfolioItem2Form& d) {
            EXPECT_FALSE(d.btnBuy()->isEnabled()) << "a short position offers only Short";
            EXPECT_TRUE(d.btnShort()->isEnabled());
            Feed.Tick("BETA", TickOf({{tfLast, 6.5}}));
            // The dialog receives its ticks through a container of its own; delivering to the
            // window's would not serve here.
            Deliver(d.Container());
            EXPECT_EQ(d.spePrice()->Value(), 6.5) << "the first tick gives the price";
            // Once a price has been entered it belongs to the user, which the tick of 8 below puts
            // to the test.
            d.spePrice()->SetValue(7);
            Feed.Tick("BETA", TickOf({{tfLast, 8}}));
            Deliver(d.Container());
            EXPECT_EQ(d.spePrice()->Value(), 7) << "a later tick keeps the edited price";
            // The second commission type is a percentage of the value, so the 1 entered next means
            // 1 % and not an amount of 1.
            d.cbxCommissionType()->setCurrentIndex(1);
            d.speCommission()->SetValue(1);
            d.speQuantity()->SetValue(100);
            d.spePrice()->SetValue(50);
            EXPECT_EQ(d.GetCommission(), 50) << "1 % of 100 x 50";
            // The cash test applies to the Short button too: 100 x 50 + 50 = 5050 against 1050.
            d.btnShort()->click();
            // A refusal leaves the dialog open for a correction; WithDialog closes it after this
            // step.
            EXPECT_TRUE(d.isVisible()) << "5050 is more than the cash";
            EXPECT_EQ(Errors, std::vector<std::string>{"You have not so muck cash"});
        },
        [&] { Form.OpenPosition(); });
    // The cash entry and the first short sale: the refused order left nothing behind.
    EXPECT_EQ(Form.Data().Portfolio.Transactions().Count(), 2);
}

// Under the program's exception display the cash test's refusal reaches the
// user in a message box with its reason.
TEST_F(PortfolioFormTest, TheCashTestsRefusalIsShownInAMessageBox)
{
    // Made before the refusal and kept to the end of the test, as the message box is fetched from
    // it.
    TExceptionDisplay display;
    Cash(1000);
    Form.Data().Portfolio.AddTransaction("ALPH", QString::fromStdString(Feed.Name()), TTransaction::tkBuy, 0, 10, 10,
                                         46000);
    Form.RebuildPositionGrid();
    Open("ALPH", 100, 50, false); // 5000, where 900 are left
    QMessageBox* box = nullptr;
    // The box may not be there yet when Open returns, so it is fetched again at each try until it
    // is visible.
    ASSERT_TRUE(WaitUntilTrue([&] {
        box = display.Box();
        return box && box->isVisible();
    }));
    EXPECT_EQ(box->text(), "You have not so muck cash");
    box->close();
}

TEST_F(PortfolioFormTest, APriceTypedBeforeTheFirstTickStandsWhateverSymbolIsChosenAfter)
{
    // One share of each symbol is bought beforehand, which puts both in the dialog's list.
    Cash(100000);
    Form.Data().Portfolio.AddTransaction("BETA", QString::fromStdString(Feed.Name()), TTransaction::tkBuy, 0, 20, 1,
                                         46000);
    Form.Data().Portfolio.AddTransaction("ALPH", QString::fromStdString(Feed.Name()), TTransaction::tkBuy, 0, 170, 1,
                                         46000);
    Form.RebuildPositionGrid();
    Select("ALPH");
    WithDialog<TPortfolioItem2Form>(
        [this](TPortfolioItem2Form& d) {
            // Real key presses go to the inner edit, since SetValue would skip the state this test
            // is about: a text typed but not yet taken as the value.
            QLineEdit* price = d.spePrice()->InnerEdit();
            // With the old text selected, the first digit replaces it.
            price->selectAll();
            for (QChar c : QString("180")) {
                QKeyEvent key(QEvent::KeyPress, c.unicode(), Qt::NoModifier, QString(c));
                QApplication::sendEvent(price, &key);
            }
            // The tick arrives while 180 is still just text in the box, so it must not put 175.5
            // in its place.
            Feed.Tick("ALPH", TickOf({{tfLast, 175.5}}));
            Deliver(d.Container());
            d.spePrice()->ApplyText(); // as the focus leaves the box
            EXPECT_EQ(d.spePrice()->Value(), 180);
            const QString feed = QString::fromStdString(Feed.Name());
            // An entry of the list is known by its ident together with its feed, so both are
            // needed to find it.
            const int beta = d.cbxSymbol()->findData(QStringList{"BETA", feed});
            ASSERT_GE(beta, 0);
            d.cbxSymbol()->setCurrentIndex(beta);
            Feed.Tick("BETA", TickOf({{tfLast, 21}}));
            Deliver(d.Container());
            EXPECT_EQ(d.spePrice()->Value(), 180) << "choosing another symbol keeps the typed price";
            d.cbxSymbol()->setCurrentIndex(d.cbxSymbol()->findData(QStringList{"ALPH", feed}));
            d.speQuantity()->SetValue(100);
            // The dialog has been to BETA and back with a tick on the way, and still buys at 180.
            d.btnBuy()->click();
        },
        [&] { Form.OpenPosition(); });
    // The cash entry, the two purchases beforehand and this one.
    ASSERT_EQ(Form.Data().Portfolio.Transactions().Count(), 4);
    EXPECT_EQ(Form.Data().Portfolio.Transactions().GetItem(3)->Price, 180);
}

// A symbol typed in Open Position's box is taken as the lookup's pick is,
// when the typing ends by Tab or by Enter: its description shown once the
// feed tells it, the price from its first tick, the sides its position
// allows; an ident the list holds chooses that entry. Enter that took a
// symbol confirms nothing.
TEST_F(PortfolioFormTest, ATypedSymbolIsTakenAsALookedUpOneIs)
{
    const QString feed = QString::fromStdString(Feed.Name());
    Feed.SetInfo(InfoOf("GAMA", "Gamma Mills", "NYVO", ps100th));
    Cash(100000);
    Form.Data().Portfolio.AddTransaction("ALPH", feed, TTransaction::tkBuy, 0, 170, 1, 46000);
    Form.RebuildPositionGrid();
    // The hook is shared by all such dialogs, so the former one is kept and put back at the end.
    const auto previous = TPortfolioItem2Form::TypedSymbol;
    // Accepts whatever ident it is handed and returns it unchanged. The upper case of BETA, and
    // GAMA without its spaces, are therefore the dialog's work.
    TPortfolioItem2Form::TypedSymbol = [this](const QString& ident, TSymbol& symbol) {
        symbol.Ident = ident.toStdString();
        symbol.DataFeed = Feed.Name();
        return true;
    };
    struct TCase {
        const char* Why;
        const char* Typed;
        Qt::Key Ends;
        const char* Ident;
        const char* Shown;
        bool ShortToo; // no long position: Short offered beside Buy
        double Last;
    };
    // Each case buys a symbol the others do not use, so the positions left by earlier cases do not
    // change which sides are offered.
    for (const TCase& c : {TCase{"a new symbol, Tab", "beta", Qt::Key_Tab, "BETA", "Beta Mills", true, 21},
                           TCase{"another, Enter", " Gama ", Qt::Key_Return, "GAMA", "Gamma Mills", true, 22},
                           TCase{"the ident of a listed position", "alph", Qt::Key_Tab, "ALPH", "ALPH", false, 171}}) {
        const int before = Form.Data().Portfolio.Transactions().Count();
        // With no row selected the dialog has nothing to propose, and so opens in the symbol box.
        Form.SetPage(1);
        Form.PositionGrid()->clearSelection();
        WithDialog<TPortfolioItem2Form>(
            [&](TPortfolioItem2Form& d) {
                // The dialog is made the active window so that the focus moves as it does for a
                // user.
                QApplication::setActiveWindow(&d);
                QLineEdit* box = d.cbxSymbol()->lineEdit();
                ASSERT_NE(box, nullptr) << c.Why;
                // Keys go where the window system sends them: to the focus.
                QWidget* focus = d.focusWidget();
                EXPECT_TRUE(focus == box || focus == d.cbxSymbol())
                    << c.Why << ": nothing proposed, the symbol comes first";
                for (QChar ch : QString(c.Typed)) {
                    // Qt's key codes for letters are those of the capitals, while the text keeps
                    // the case typed.
                    QKeyEvent key(QEvent::KeyPress, ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
                    QApplication::sendEvent(focus, &key);
                }
                EXPECT_EQ(box->text(), c.Typed) << c.Why;
                // The symbol is taken by the closing key; until then the dialog has none, even if
                // the text already names a listed one.
                EXPECT_EQ(d.Ident(), "") << c.Why << ": nothing taken while typing";
                QKeyEvent ends(QEvent::KeyPress, c.Ends, Qt::NoModifier);
                QApplication::sendEvent(focus, &ends);
                // Enter would press the default button next, so the key that took the symbol must
                // not reach it.
                ASSERT_TRUE(d.isVisible()) << c.Why << ": the key that took the symbol confirmed";
                EXPECT_EQ(d.Ident(), c.Ident) << c.Why;
                EXPECT_EQ(d.DataFeed(), feed) << c.Why;
                // The focus goes on to the quantity, the next box to fill.
                EXPECT_EQ(d.focusWidget(), d.speQuantity()->InnerEdit()) << c.Why;
                Deliver(d.Container());
                // A new symbol shows its description after the delivery; the listed one shows its
                // entry's own text, ALPH.
                EXPECT_EQ(box->text(), c.Shown) << c.Why;
                EXPECT_TRUE(d.btnBuy()->isEnabled()) << c.Why;
                // ALPH has a long position, which allows Buy alone; the two new symbols have none
                // and allow both sides.
                EXPECT_EQ(d.btnShort()->isEnabled(), c.ShortToo) << c.Why;
                Feed.Tick(c.Ident, TickOf({{tfLast, c.Last}}));
                Deliver(d.Container());
                // No price was typed, so the first tick fills it in.
                EXPECT_EQ(d.spePrice()->Value(), c.Last) << c.Why;
                d.speQuantity()->SetValue(10);
                d.btnBuy()->click();
            },
            [&] { Form.OpenPosition(); });
        ASSERT_EQ(Form.Data().Portfolio.Transactions().Count(), before + 1) << c.Why;
        // The count taken before the purchase is the index of the transaction it added.
        const TTransaction& bought = *Form.Data().Portfolio.Transactions().GetItem(before);
        EXPECT_EQ(bought.Ident, c.Ident) << c.Why;
        EXPECT_EQ(bought.Price, c.Last) << c.Why;
    }
    TPortfolioItem2Form::TypedSymbol = previous;
}

// Keyboard alone: each dialog opens in its first box to fill (the quantity
// of the proposed symbol), and Enter in a number box confirms what it shows
// through the dialog's default button.
TEST_F(PortfolioFormTest, EnterInANumberBoxConfirmsTheTransactionDialogs)
{
    Cash(100000);
    Form.Data().Portfolio.AddTransaction("ALPH", QString::fromStdString(Feed.Name()), TTransaction::tkBuy, 0, 170, 100,
                                         46000);
    Form.RebuildPositionGrid();
    // Types the text over what the box holds and ends with Enter. A carriage return becomes the
    // Return key; the digits need no translation, as their key codes equal their characters.
    const auto type = [](QWidget* box, const QString& text) {
        auto* edit = qobject_cast<QLineEdit*>(box);
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        for (QChar c : text + '\r') {
            const int key = c == '\r' ? int(Qt::Key_Return) : int(c.unicode());
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box, &press);
        }
    };
    Select("ALPH");
    WithDialog<TPortfolioItem2Form>(
        [&](TPortfolioItem2Form& d) {
            EXPECT_EQ(d.focusWidget(), d.speQuantity()->InnerEdit()) << "the quantity of the proposed symbol";
            EXPECT_TRUE(d.btnBuy()->isDefault());
            // The price is set first because no tick is sent here, and the Enter after the
            // quantity confirms the whole dialog.
            d.spePrice()->SetValue(175);
            // One Enter does two things: it takes the 20 just typed as the value and then presses
            // Buy.
            type(d.focusWidget(), "20");
        },
        [&] { Form.OpenPosition(); });
    ASSERT_EQ(Form.Data().Portfolio.Transactions().Count(), 3) << "Enter bought";
    EXPECT_EQ(Form.Data().Portfolio.Transactions().GetItem(2)->Kind, TTransaction::tkBuy);
    // 20 shows that the typed text was taken before the dialog was confirmed.
    EXPECT_EQ(Form.Data().Portfolio.Transactions().GetItem(2)->Quantity, 20);

    Select("ALPH");
    WithDialog<TPortfolioItem2Form>(
        [&](TPortfolioItem2Form& d) {
            d.speQuantity()->SetValue(50);
            // Moves to the price box, so Enter is tried there as well; the quantity of 50 was set
            // without keys.
            d.spePrice()->InnerEdit()->setFocus();
            type(d.spePrice()->InnerEdit(), "185");
        },
        [&] { Form.ClosePosition(); });
    ASSERT_EQ(Form.Data().Portfolio.Transactions().Count(), 4) << "Enter in the price box sold";
    // In the closing dialog the default button sells, as the position is long.
    EXPECT_EQ(Form.Data().Portfolio.Transactions().GetItem(3)->Kind, TTransaction::tkSell);
    EXPECT_EQ(Form.Data().Portfolio.Transactions().GetItem(3)->Price, 185) << "the price typed";
}

TEST_F(PortfolioFormTest, ALongNameWidensItsColumnToShowWhole)
{
    const QString name = "Alpha Works Consolidated Holdings";
    // Replaces the short description the fixture gave, before the window first deals with the
    // symbol.
    Feed.SetInfo(InfoOf("ALPH", name.toLatin1().constData(), "NYVO", ps100th));
    Cash(100000);
    Form.resize(900, 400);
    // The window is shown so that the columns have real widths to measure.
    Form.show();
    Form.Data().Portfolio.AddTransaction("ALPH", QString::fromStdString(Feed.Name()), TTransaction::tkBuy, 0, 170, 1,
                                         46000);
    Form.AddTransactionRow(*Form.Data().Portfolio.Transactions().GetItem(1));
    Form.RebuildPositionGrid();
    // Hands on the feed's answer, so the long description can reach the grids.
    Deliver(Form.Container());
    // Entering the purchase counts as a change, so the mark is cleared here and the last check
    // sees the rebuild alone.
    Form.ClearModified();
    Form.RebuildPositionGrid(); // as a tick or a transaction does
    // Both grids have a Description column, and the name must fit in each.
    for (QTreeView* grid : {Form.PositionGrid(), Form.findChild<QTreeView*>("trvTransaction")}) {
        int column = -1;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->model()->headerData(c, Qt::Horizontal).toString() == "Description")
                column = c;
        ASSERT_GE(column, 0);
        // The text width is measured in the grid's own font, so the check holds whatever font the
        // platform uses.
        EXPECT_GE(grid->columnWidth(column), grid->fontMetrics().horizontalAdvance(name))
            << grid->objectName().toStdString();
    }
    EXPECT_FALSE(Form.IsModified()) << "a widening for a name is no change of the window";
}

TEST_F(PortfolioFormTest, TakeCashOffersTheCashAndTheWindowTravelsThroughTheWorkspace)
{
    Cash(500);
    WithDialog<TCashTransactionForm>(
        [](TCashTransactionForm& d) {
            EXPECT_EQ(d.windowTitle(), "Sub Cash");
            // No more can be taken than there is, and the whole of it is proposed.
            EXPECT_EQ(d.QvSpinEdit1()->Max(), 500);
            EXPECT_EQ(d.QvSpinEdit1()->Value(), 500);
            d.QvSpinEdit1()->SetValue(200);
            d.accept();
        },
        [&] { Form.TakeCash(); });
    Form.Data().Portfolio.AddTransaction("ALPH", QString::fromStdString(Feed.Name()), TTransaction::tkBuy, 0, 2, 10,
                                         46000);
    // Item 2, after the cash added and the cash taken.
    Form.AddTransactionRow(*Form.Data().Portfolio.Transactions().GetItem(2));
    Form.RebuildPositionGrid();
    // A width set by hand, to be found again in the window that is read back.
    Form.TransactionGrid()->setColumnWidth(0, 222);
    TMemoryStream stream;
    Form.SaveToStream(stream);
    stream.SetPosition(0);
    TPortfolioForm read;
    // This window is a local object, so it too must not be deleted by Qt when closed.
    read.setAttribute(Qt::WA_DeleteOnClose, false);
    read.LoadFromStream(stream);
    EXPECT_EQ(read.Transactions().rowCount(), 3);
    EXPECT_EQ(read.TransactionGrid()->columnWidth(0), 222);
    // 500 - 200 - 10 x 2 = 280.
    EXPECT_EQ(read.CashText(), "280");
    EXPECT_EQ(read.Positions().index(0, 2).data().toString(), "Alpha Works");
    // Filling the window from a stream is not a change by the user.
    EXPECT_FALSE(read.IsModified());
}

// The bands as drawn: caption, left edge and width of each.
struct TDrawnBand {
    QString Caption;
    int Left, Width;
    // Lets whole lists of bands be compared in one expectation.
    bool operator==(const TDrawnBand&) const = default;
};

// Turns the band header's own spans into captions and edges; a span names its band by an index
// into the captions.
std::vector<TDrawnBand> DrawnBands(const TPortfolioForm& form)
{
    std::vector<TDrawnBand> bands;
    for (const TBandHeader::TSpan& s : form.PositionBands().Spans())
        bands.push_back({form.PositionBands().Captions()[s.Band], s.Left, s.Width});
    return bands;
}

// The header's left edge and width of the visible columns, as the bands
// must cover them.
std::vector<TDrawnBand> ExpectedBands(const TPortfolioForm& form, const std::vector<std::vector<const char*>>& bands)
{
    // The expected edges come from the grid's header alone, independent of the code that draws the
    // bands.
    const QHeaderView* h = form.PositionGrid()->header();
    // The two headers are separate widgets, so a section's position is shifted by the distance
    // between their left edges. Scrolling needs no correction, as viewport positions already
    // include it.
    const int offset = h->mapToGlobal(QPoint()).x() - form.PositionBands().mapToGlobal(QPoint()).x();
    const char* names[] = {"Common", "Base", "Current"};
    std::vector<TDrawnBand> expected;
    for (size_t b = 0; b < bands.size(); ++b) {
        // Starting from the extremes, the first column sets both edges and the rest widen them, so
        // the captions may come in any order. Each band must name at least one column.
        int left = INT_MAX, right = INT_MIN;
        for (const char* caption : bands[b]) {
            const int c = ColumnOf(form.Positions(), caption);
            left = std::min(left, h->sectionViewportPosition(c) + offset);
            right = std::max(right, h->sectionViewportPosition(c) + offset + h->sectionSize(c));
        }
        expected.push_back({names[b], left, right - left});
    }
    return expected;
}

// Lists the captions from left to right as the user sees them: moved columns in their new place,
// hidden ones left out.
QStringList VisualCaptions(const TPortfolioForm& form)
{
    QStringList captions;
    const QHeaderView* h = form.PositionGrid()->header();
    for (int v = 0; v < h->count(); ++v)
        if (!h->isSectionHidden(h->logicalIndex(v)))
            captions << form.Positions().headerData(h->logicalIndex(v), Qt::Horizontal).toString();
    return captions;
}

TEST_F(PortfolioFormTest, BandHeadersSpanTheirColumnsThroughResizesMovesScrollingAndTheWorkspace)
{
    Form.resize(600, 300);
    Form.show();
    // Lets the layout settle, as the positions are measured right after.
    QApplication::processEvents();
    const std::vector<const char*> common = {"Description", "Kind", "Medium Price"},
                                   base = {"Quantity", "Price", "Commission", "Base Cost"},
                                   current = {"Last Price", "Value", "Gain", "% Gain "};
    EXPECT_EQ(VisualCaptions(Form), QStringList({"Description", "Kind", "Medium Price", "Quantity", "Price",
                                                 "Commission", "Base Cost", "Last Price", "Value", "Gain", "% Gain "}))
        << "the columns of a band stand together";
    EXPECT_EQ(DrawnBands(Form), ExpectedBands(Form, {common, base, current}));
    EXPECT_EQ(DrawnBands(Form)[0].Width, 90 + 60 + 90);

    QHeaderView* h = Form.PositionGrid()->header();
    // A logical index, which stays with the column when it is moved; the steps turn it into a
    // visual one when they need a place.
    const int price = ColumnOf(Form.Positions(), "Price");
    // Holds one change and what is to be seen after it. The changes add up: the 130 of the first
    // step and the hidden column of the fourth are still there at the end.
    struct TCase {
        const char* Why;
        std::function<void()> Do;
        std::vector<const char*> Common, Base, Current;
        QString FirstOfBase;
    } cases[] = {
        {"a wider column widens its band and moves the next", [&] { h->resizeSection(price, 130); }, common, base,
         current, "Quantity"},
        {"a column moved inside its band stays there",
         [&] { h->moveSection(h->visualIndex(price), h->visualIndex(ColumnOf(Form.Positions(), "Quantity"))); }, common,
         base, current, "Price"},
        {"a column dropped among another band's columns returns to its own",
         [&] { h->moveSection(h->visualIndex(price), h->count() - 1); }, common, base, current, "Quantity"},
        {"a hidden column leaves its band",
         [&] { h->setSectionHidden(ColumnOf(Form.Positions(), "Kind"), true); },
         {"Description", "Medium Price"},
         base,
         current,
         "Quantity"},
        {"scrolling moves the bands with the columns",
         [&] { Form.PositionGrid()->horizontalScrollBar()->setValue(120); },
         {"Description", "Medium Price"},
         base,
         current,
         "Quantity"},
    };
    for (const TCase& c : cases) {
        c.Do();
        // Answers to a move may come through the event queue, so it is emptied before anything is
        // compared.
        QApplication::processEvents();
        EXPECT_EQ(DrawnBands(Form), ExpectedBands(Form, {c.Common, c.Base, c.Current})) << c.Why;
        // The columns of the first band fill the places before it, so their number is the index of
        // Base's first column: 3 at first, 2 once Kind is hidden.
        EXPECT_EQ(VisualCaptions(Form)[int(c.Common.size())], c.FirstOfBase) << c.Why;
    }
    // Price keeps its 130 through the moves and the scrolling; the other three columns have the
    // widths they began with.
    EXPECT_EQ(DrawnBands(Form)[1].Width, 60 + 130 + 80 + 80);

    // The bands take the scheme's header colour; the picture is checked
    // beside each band's left edge, clear of its caption.
    TGridColorScheme scheme;
    // Starts from the window's present scheme, so the header colour is the one thing that changes.
    Form.GetColorScheme(scheme);
    scheme.HeaderColor = MakeColor(0x30A0F0);
    Form.SetPage(1);
    Form.SetColorScheme(scheme);
    QApplication::processEvents();
    const QImage picture = Form.PositionBands().grab().toImage();
    for (const TBandHeader::TSpan& s : Form.PositionBands().Spans()) {
        // After the scrolling a band can begin left of the picture, so a band is tested just where
        // its sample point lies inside it.
        if (s.Left + 3 >= 0 && s.Left + 3 < picture.width()) {
            EXPECT_EQ(picture.pixelColor(s.Left + 3, picture.height() / 2), ColorToQColor(scheme.HeaderColor))
                << s.Band;
        }
    }

    TMemoryStream stream;
    Form.SaveToStream(stream);
    stream.SetPosition(0);
    TPortfolioForm read;
    read.setAttribute(Qt::WA_DeleteOnClose, false);
    read.LoadFromStream(stream);
    read.resize(600, 300);
    read.show();
    QApplication::processEvents();
    // Expected from the read window's own header, with Kind left out since it was hidden when
    // saved.
    EXPECT_EQ(DrawnBands(read), ExpectedBands(read, {{"Description", "Medium Price"}, base, current}))
        << "widths and hidden columns come back with the workspace; the bands follow";
    EXPECT_EQ(DrawnBands(read)[1].Width, 60 + 130 + 80 + 80);
}

} // namespace

// The printed page is the page shown: the transactions on the first page,
// the positions under their bands on the second.
TEST_F(PortfolioFormTest, PrintingPrintsThePageShown)
{
    // An empty portfolio prints its captions.
    Form.SetPage(0);
    TPrinted printed = PrintedTexts(Form);
    EXPECT_EQ(printed.Pages, 1);
    const QTreeView* grid = Form.TransactionGrid();
    // Collects the visible captions in the order shown, which is the order they must be printed
    // in.
    QStringList captions;
    for (int v = 0; v < grid->header()->count(); ++v)
        if (const int c = grid->header()->logicalIndex(v); !grid->header()->isSectionHidden(c))
            captions << grid->model()->headerData(c, Qt::Horizontal).toString();
    // The whole list is compared, so an empty portfolio must print nothing beyond its title and
    // captions.
    EXPECT_EQ(printed.Texts, QStringList{"Portfolio - Transactions"} + captions) << "the page shown, then its captions";

    Cash(10000);
    Form.Data().Portfolio.AddTransaction("ALPH", QString::fromStdString(Feed.Name()), TTransaction::tkBuy, 1, 10, 100,
                                         46000);
    Form.AddTransactionRow(*Form.Data().Portfolio.Transactions().GetItem(1));
    Form.RebuildPositionGrid();
    const QString positionsOnly = "Medium Price";
    // Makes sure the caption tells the pages apart: the positions have it and the transactions do
    // not, without which the checks below would prove nothing.
    ASSERT_GE(ColumnOf(Form.Positions(), positionsOnly), 0);
    ASSERT_LT(ColumnOf(Form.Transactions(), positionsOnly), 0);

    Form.SetPage(0);
    printed = PrintedTexts(Form);
    EXPECT_FALSE(printed.Texts.contains(positionsOnly)) << printed.Texts.join('|').toStdString();
    // The bands belong to the positions, so none may appear over the transactions.
    EXPECT_FALSE(printed.Texts.contains("Common"));

    Form.SetPage(1);
    printed = PrintedTexts(Form);
    EXPECT_TRUE(printed.Texts.contains(positionsOnly)) << printed.Texts.join('|').toStdString();
    EXPECT_EQ(printed.Texts.mid(0, 4), (QStringList{"Portfolio - Active Positions", "Common", "Base", "Current"}))
        << "the page shown, then the bands over the captions";
    // 100 x 10 + 1, the purchase with its commission.
    EXPECT_TRUE(printed.Texts.contains("1001")) << "the position's base cost as shown";
}

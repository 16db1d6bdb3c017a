// The position gauges of the trade bar over the trading model, with the
// scripted feed as the online feed: gauge values and the shared scale from
// live quotes, the layout and scrolling of more gauges than fit, the account
// switch with its quote subscriptions, the collection's changes, and a click
// that fills even a locked trade bar.
#include "app/TradeBar.h"
#include "base/controls/QvSpinEdit.h"
#include "base/controls/XvBarIndicator.h"
#include "core/trading/TradeCollections.h"
#include "marketui/NewsKit.h"
#include "marketui/TradePositionsFrame.h"
#include "platform/ExceptionHandler.h"
#include "tests/marketui/MarketTestKit.h"

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <cstring>

namespace {

// The index found by name goes straight to GetItem, so the name given must be one of the gauge's
// bars.
double BarValue(const TXvBarIndicator& gauge, const char* bar)
{
    return gauge.Bars()->GetItem(gauge.Bars()->IndexOf(bar))->Value();
}

TColor BarColor(const TXvBarIndicator& gauge, const char* bar)
{
    return gauge.Bars()->GetItem(gauge.Bars()->IndexOf(bar))->Color();
}

// Gives the first label at exactly this position. With none there the result is a null QString,
// which compares equal to "", so a test can expect "" for a missing label.
QString LabelAt(const TXvBarIndicator& gauge, int position)
{
    for (const auto& [text, at] : gauge.Labels())
        if (at == position)
            return text;
    return {};
}

class TradePositionsFrameTest : public MarketWindowTest {
protected:
    TradePositionsFrameTest()
    {
        SetNewsOnlineFeed([this] { return static_cast<IDataFeed*>(&Feed); });
        Previous = SetExceptionHandler([this](std::exception_ptr e) { Errors.push_back(ExceptionMessage(e)); });
        Frame = std::make_unique<TTradePositionsFrame>();
        Frame->resize(530, 58);
        Frame->show();
    }
    ~TradePositionsFrameTest() override
    {
        // The frame goes while the feed and the handler are still set. Left to the destruction of
        // the members, it would go after both had been taken back.
        Frame.reset();
        // Both lambdas hold this, so neither may stay behind once the fixture is gone.
        SetExceptionHandler(Previous);
        SetNewsOnlineFeed({});
    }

    TTradePositionItem* Position(const TGUID& account, const char* symbol, double average = 25.5, double quantity = 100)
    {
        return TTestAccounts::Position(account, symbol, 0, average, quantity);
    }
    const TXvBarIndicator& Gauge(const char* ident)
    {
        const int i = Frame->Gauges().IndexOfIdent(ident);
        // An ASSERT cannot be used in a function that returns a value, so a missing ident is
        // reported here and the first gauge is returned in its place.
        EXPECT_GE(i, 0) << ident;
        return *Frame->Gauges().GetItem(std::max(i, 0))->Gauge;
    }
    void Quote(const char* ident, double open, double last, double previousClose, double high)
    {
        Feed.Tick(ident, TickOf({{tfOpen, open}, {tfLast, last}, {tfPreviousClose, previousClose}, {tfHigh, high}}));
        Deliver(Frame->Container());
    }
    QStringList Shown()
    {
        QStringList shown;
        for (const QString& ident : Frame->Idents())
            if (!Gauge(ident.toLatin1()).isHidden())
                shown << ident;
        return shown;
    }

    TTestAccounts Accounts;
    const TGUID Cash = Accounts.Cash, Margin = Accounts.Margin;
    std::unique_ptr<TTradePositionsFrame> Frame;
    std::vector<std::string> Errors;
    TExceptionHandler Previous;
};

} // namespace

// UpdateGauge is called on items made here, without the frame's collection or the feed. The bars
// are percentages: CloseHigh is the high against the previous close, (102 - 99) / 99 * 100 =
// 3.0303; OpenLast is the last price against the open, (101.5 - 100) / 100 * 100 = 1.5.
TEST_F(TradePositionsFrameTest, GaugeValuesFollowTheDaysPrices)
{
    // NaN stands for a price that has not come in yet. Like a zero divisor it has to give a bar of
    // 0 and no label, and must not spread into the bar's value.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* Why;
        double Open, Last, PreviousClose, High;
        double CloseHigh, OpenLast;
        TColor Color;
        const char* Label;
    } cases[] = {
        {"rising: lime and signed", 100, 101.5, 99, 102, 3.0303, 1.5, clLime, "+1.50"},
        {"falling: red", 100, 99, 99, 102, 3.0303, -1, clRed, "-1.00"},
        {"unchanged: lime, no sign", 100, 100, 100, 100, 0, 0, clLime, "0.00"},
        {"a zero open is no value", 0, 99, 0, 102, 0, 0, MakeColor(0xFFFFFF), ""},
        {"no last yet", 100, nan, nan, 102, 0, 0, MakeColor(0xFFFFFF), ""},
    };
    TTradePositionItem position;
    std::strcpy(position.Data.Symbol, "ALPH");
    for (const auto& c : cases) {
        QWidget owner;
        TOPFBarIndicator item(&position, &owner);
        item.Tick.Open = c.Open;
        item.Tick.Last = c.Last;
        item.Tick.PreviousClose = c.PreviousClose;
        item.Tick.High = c.High;
        TTradePositionsFrame::UpdateGauge(item);
        EXPECT_NEAR(BarValue(*item.Gauge, "CloseHigh"), c.CloseHigh, 1e-4) << c.Why;
        EXPECT_DOUBLE_EQ(BarValue(*item.Gauge, "OpenLast"), c.OpenLast) << c.Why;
        EXPECT_EQ(BarColor(*item.Gauge, "OpenLast"), c.Color) << c.Why;
        // The label at 65 is the OpenLast value with two decimals, with a plus sign only above
        // zero.
        EXPECT_EQ(LabelAt(*item.Gauge, 65), c.Label) << c.Why;
    }
    // A gauge that had a value loses its label when the open goes.
    QWidget owner;
    TOPFBarIndicator item(&position, &owner);
    item.Tick.Open = 100;
    item.Tick.Last = 101;
    TTradePositionsFrame::UpdateGauge(item);
    item.Tick.Open = 0;
    TTradePositionsFrame::UpdateGauge(item);
    EXPECT_EQ(LabelAt(*item.Gauge, 65), "");
    EXPECT_THROW(TOPFBarIndicator(nullptr, &owner), EOPFBarIndicator);
}

TEST_F(TradePositionsFrameTest, LiveQuotesShareOneScaleAcrossTheGauges)
{
    Position(Cash, "ALPH");
    Position(Cash, "BRVO");
    Position(Margin, "CHRL");
    Frame->SetAccount(Cash);
    ASSERT_EQ(Frame->Idents(), (QStringList{"ALPH", "BRVO"})) << "only the chosen account's positions";
    EXPECT_EQ(LabelAt(Gauge("ALPH"), 5), "ALPH");
    const auto log = Feed.TakeLog();
    for (const char* request : {"snapshot ALPH", "tick ALPH", "snapshot BRVO", "tick BRVO"})
        EXPECT_NE(std::find(log.begin(), log.end(), request), log.end()) << request;

    Quote("ALPH", 100, 102, 100, 103); // OpenLast 2, CloseHigh 3
    Quote("brvo", 100, 95, 100, 101);  // OpenLast -5, CloseHigh 1; the symbol in other case
    Quote("CHRL", 100, 200, 100, 300); // not shown: ignored
    for (const char* ident : {"ALPH", "BRVO"}) {
        // The scale spans both bars of both gauges: of 2, 3, -5 and 1 the largest is 3 and the
        // smallest -5, so ALPH reaches down to -5 though its own bars are above zero. CHRL would
        // have raised the maximum to 200.
        EXPECT_DOUBLE_EQ(Gauge(ident).ScaleMax(), 3) << ident;
        EXPECT_DOUBLE_EQ(Gauge(ident).ScaleMin(), -5) << ident;
    }
    EXPECT_EQ(LabelAt(Gauge("BRVO"), 65), "-5.00");

    // A tick with only the last price keeps the day's open and close.
    Feed.Tick("ALPH", TickOf({{tfLast, 101}}));
    Deliver(Frame->Container());
    // 101 against the kept open of 100 gives 1; the kept high of 103 against the previous close of
    // 100 still gives 3.
    EXPECT_DOUBLE_EQ(BarValue(Gauge("ALPH"), "OpenLast"), 1);
    EXPECT_DOUBLE_EQ(BarValue(Gauge("ALPH"), "CloseHigh"), 3);
}

TEST_F(TradePositionsFrameTest, MoreGaugesThanCellsScrollOneAtATime)
{
    // 530 x 58: 3 columns of 3 rows; the last cell lies under the buttons.
    const char* const idents[] = {"A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9"};
    for (const char* ident : idents)
        Position(Cash, ident);
    Frame->SetAccount(Cash);
    ASSERT_EQ(Frame->Gauges().Count(), 10);
    EXPECT_EQ(Shown(), (QStringList{"A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7"}));
    // A4 is the fifth gauge: with three to a column it stands in the second column and second row,
    // at 1 * 176 and 1 * 20.
    EXPECT_EQ(Gauge("A4").geometry(), QRect(176, 20, 171, 15)) << "laid out column by column";
    EXPECT_FALSE(Frame->ScrollUpButton()->isEnabled());
    EXPECT_TRUE(Frame->ScrollDownButton()->isEnabled());
    EXPECT_EQ(Frame->ScrollUpButton()->geometry(), QRect(498, 44, 16, 14));

    Frame->ScrollDownButton()->click();
    EXPECT_EQ(Frame->FirstIdent(), "A1");
    EXPECT_EQ(Gauge("A1").geometry().topLeft(), QPoint(0, 0));
    EXPECT_TRUE(Frame->ScrollUpButton()->isEnabled());
    // Ten gauges and eight usable cells leave two steps, from A0 to A2, so the third click changes
    // nothing.
    Frame->ScrollDownButton()->click();
    Frame->ScrollDownButton()->click(); // no further than the last gauge shown
    EXPECT_EQ(Frame->FirstIdent(), "A2");
    EXPECT_EQ(Shown().last(), "A9");
    EXPECT_FALSE(Frame->ScrollDownButton()->isEnabled());

    // Held down: first after 600 ms, then every 100 ms, until released.
    emit Frame->ScrollUpButton()->pressed();
    EXPECT_TRUE(Frame->ScrollTimer()->isActive());
    EXPECT_EQ(Frame->ScrollTimer()->interval(), 600);
    // The timer's slot is called directly, so the test does not wait. This first call scrolls from
    // A2 to A1 and shortens the interval.
    Frame->TimerScrollTimer();
    EXPECT_EQ(Frame->ScrollTimer()->interval(), 100);
    EXPECT_EQ(Frame->FirstIdent(), "A1");
    emit Frame->ScrollUpButton()->released();
    EXPECT_FALSE(Frame->ScrollTimer()->isActive());

    // Room for all: everything shows from the first, and nothing scrolls.
    Frame->resize(530, 200);
    EXPECT_EQ(Shown().size(), 10);
    EXPECT_EQ(Frame->FirstIdent(), "A0");
    EXPECT_FALSE(Frame->ScrollUpButton()->isEnabled());
    EXPECT_FALSE(Frame->ScrollDownButton()->isEnabled());
}

TEST_F(TradePositionsFrameTest, NearestIdentStepsWithinTheSortedSymbols)
{
    for (const char* ident : {"B", "D", "F"})
        Position(Cash, ident);
    Frame->SetAccount(Cash);
    // B, D and F have the indexes 0, 1 and 2. Mode 1 steps to the symbol after, no further than
    // the last; modes 0 and 2 step to the one before, no further than the first. C is not there
    // and falls between B and D, so mode 1 gives 1 and mode 0 gives 0. Case is ignored.
    const struct {
        const char* Ident;
        int Mode, Expected;
    } cases[] = {{"D", 0, 0}, {"D", 1, 2}, {"D", 2, 0}, {"B", 0, 0}, {"B", 2, 0}, {"F", 1, 2},
                 {"C", 0, 0}, {"C", 1, 1}, {"C", 2, 0}, {"A", 2, 0}, {"Z", 1, 2}, {"d", 1, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(Frame->NearestIdent(c.Ident, c.Mode), c.Expected) << c.Ident << " mode " << c.Mode;
}

TEST_F(TradePositionsFrameTest, GaugesFollowTheAccountAndThePositions)
{
    Position(Cash, "ALPH");
    Position(Cash, "alph"); // a second position of a shown symbol
    Position(Cash, "BRVO");
    Position(Margin, "CHRL");
    EXPECT_EQ(Frame->Gauges().Count(), 0) << "no account, no gauges";
    Frame->SetAccount(Cash);
    EXPECT_EQ(Frame->Idents(), (QStringList{"ALPH", "BRVO"}));
    // Drops the requests made for the first account, so the log read below holds just those of the
    // switch.
    Feed.TakeLog();

    Frame->SetAccount(Margin);
    EXPECT_EQ(Frame->Idents(), (QStringList{"CHRL"}));
    EXPECT_EQ(Frame->Subscribed(), (QStringList{"CHRL"}));
    auto log = Feed.TakeLog();
    for (const char* request : {"cancel tick ALPH", "cancel tick BRVO", "snapshot CHRL", "tick CHRL"})
        EXPECT_NE(std::find(log.begin(), log.end(), request), log.end()) << request;

    Frame->SetAccount(Cash);
    Position(Margin, "DLTA");
    EXPECT_EQ(Frame->Gauges().Count(), 2) << "another account's position";
    // No call to the frame follows: the deletion from the collection is what removes the gauge.
    TradePositions().Delete(TradePositions().IndexOfPosition(Cash, "BRVO", "NYVO"));
    EXPECT_EQ(Frame->Idents(), (QStringList{"ALPH"}));
    Position(Cash, "");
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "Cannot add indicator: ident is empty");
    EXPECT_EQ(Frame->Idents(), (QStringList{"ALPH"})) << "the gauges made stay";

    TradePositions().ClearPositions();
    EXPECT_EQ(Frame->Gauges().Count(), 0);
    EXPECT_TRUE(Frame->Subscribed().isEmpty());
}

TEST_F(TradePositionsFrameTest, AGaugeClickFillsEvenALockedTradeBar)
{
    Position(Margin, "ALPH", 25.75, 300);
    TTradeBar bar;
    bar.SelectTradeAccount(Margin);
    TTradePositionsFrame& frame = *bar.Positions();
    ASSERT_EQ(frame.Gauges().Count(), 1) << "the trade bar's account is the frame's";
    bar.SelectTradeAccount(TGUID{});
    EXPECT_EQ(frame.Gauges().Count(), 0);
    // The picker of the right-click menu chooses the frame's account alone.
    QComboBox* picker = bar.PositionsAccountBox();
    const int margin = picker->findText("Margin");
    ASSERT_GE(margin, 0);
    // setCurrentIndex() does not emit activated, which Qt keeps for the user's own choice, so it
    // is emitted by hand.
    picker->setCurrentIndex(margin);
    emit picker->activated(margin);
    ASSERT_EQ(frame.Gauges().Count(), 1);
    EXPECT_EQ(bar.AccountBox()->currentIndex(), -1);

    bar.SetLocked(true);
    TXvBarIndicator* gauge = frame.Gauges().GetItem(0)->Gauge;
    const QPointF at(10, 5);
    // The release carries NoButton as the buttons still held, since the left one has just gone up.
    // sendEvent() delivers each event before it returns.
    QMouseEvent press(QEvent::MouseButtonPress, at, gauge->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, gauge->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(gauge, &press);
    QApplication::sendEvent(gauge, &release);
    // Symbol, quantity and limit price come from the position, 300 at its average of 25.75, and
    // the account is chosen as well, though the account box had none before the click.
    EXPECT_EQ(bar.SymbolBox()->currentText(), "ALPH");
    EXPECT_EQ(bar.QuantityEdit()->Value(), 300);
    EXPECT_EQ(bar.LimitPrice(), 25.75);
    EXPECT_EQ(bar.GetSelectedTradeAccount(), Margin);
    EXPECT_TRUE(bar.Locked());
}

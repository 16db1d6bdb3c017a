// The symbol pool chart against the scripted feed: bar heights and colours
// per value type, the value axis with and without margins, the flashing bar,
// the pool's symbols without duplicates, the properties dialog applied and
// stored as the default of new windows, and the window saved and read back.
#include "base/controls/QvPaintStyle.h"
#include "core/Symbols.h"
#include "core/host/DataFeedContainer.h"
#include "marketui/SymbolDrop.h"
#include "marketui/SymbolPoolChartForm.h"
#include "marketui/SymbolPoolPropertiesForm.h"
#include "platform/SettingsStore.h"
#include "platform/Stream.h"
#include "tests/marketui/MarketTestKit.h"
#include "tests/Replaced.h"

#include <QAbstractBarSeries>
#include <QApplication>
#include <QMouseEvent>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCursor>
#include <QValueAxis>
#include <QTreeWidget>

namespace {

// Feeds previous closes, last prices and volumes into TSymbolPoolChartForm and checks the bars,
// axis, hint and info line that come of them. Pool makes a window with one bar per ident in the
// order given, and Quote sends a tick and delivers it, after which that bar flashes until
// HighlightBar(-1) or another bar's turn. Most checks use a previous close of 100, so that a
// percent change reads directly as the distance from 100. Changes to settings or symbols go
// through ApplyAttributesAndSymbols, directly or from the properties dialog.
class SymbolPoolChartFormTest : public MarketWindowTest {
protected:
    // The dialog is entered through this static hook. With it null, no test stops at a dialog; the
    // one that needs it builds the form and calls Apply itself.
    const TReplaced<decltype(TSymbolPoolChartForm::RunProperties)> FNoDialog{TSymbolPoolChartForm::RunProperties,
                                                                             nullptr};

    // The position of an ident in the list is the index of its bar, which the tests use
    // throughout.
    std::unique_ptr<TSymbolPoolChartForm> Pool(std::initializer_list<const char*> idents)
    {
        auto f = std::make_unique<TSymbolPoolChartForm>();
        TSymbols s;
        for (const char* i : idents) {
            TSymbol& x = s.Add();
            x.Ident = i;
            x.DataFeed = Feed.Name();
        }
        f->AddSymbols(s);
        return f;
    }
    // Without a total volume the tick leaves that field out, and a volume sent earlier stays in
    // force. NAN marks it as not given because 0 would be a legitimate number.
    void Quote(TSymbolPoolChartForm& f, const char* ident, double prevClose, double last, double totalVolume = NAN)
    {
        TTickData t = TickOf({{tfPreviousClose, prevClose}, {tfLast, last}});
        // The value and its flag go together: the flag is what tells a reader of the tick that the
        // field is filled.
        if (!std::isnan(totalVolume))
            t.TotalVolume = totalVolume, t.Flags |= tfTotalVolume;
        Feed.Tick(ident, t);
        Deliver(f.Container());
    }
};

} // namespace

TEST_F(SymbolPoolChartFormTest, BarsFollowTheChosenValue)
{
    auto f = Pool({"ALPH", "BRVO"});
    const auto log = Feed.TakeLog();
    // Looks for single entries and leaves the order open; these checks are about each symbol being
    // requested at all.
    EXPECT_NE(std::find(log.begin(), log.end(), "snapshot ALPH"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "tick BRVO"), log.end());
    ASSERT_EQ(f->BarCount(), 2);
    EXPECT_EQ(f->BarLabel(1), "BRVO");

    Quote(*f, "ALPH", 100, 103, 5000);
    // (103 - 100) / 100 is 3 percent, the value type a window starts with here.
    EXPECT_DOUBLE_EQ(f->BarValue(0), 3) << "percent change";
    EXPECT_EQ(f->BarColor(0), f->Attributes().ActiveColor) << "the bar that just ticked flashes";
    // -1 ends the flash. Until then the bar has the active colour, and its up or down colour can't
    // be seen.
    f->HighlightBar(-1);
    EXPECT_EQ(f->BarColor(0), f->Attributes().UpColor);
    EXPECT_TRUE(f->InfoText().startsWith("ALPH:  ")) << f->InfoText().toStdString();
    // The net change and the percentage are both 3.00 because the previous close is 100.
    EXPECT_TRUE(f->InfoText().endsWith("3.00  3.00%  L=103.00  V=5000")) << f->InfoText().toStdString();
    EXPECT_EQ(f->InfoColor(), ColorToQColor(f->Attributes().UpColor));

    // The sign of a bar carries the direction even for values that are never negative. A last
    // price of 103 draws 103 after a close of 100 but -103 after 103, since only a real rise
    // counts as up. The 5000 in the volume case comes from the first quote; these quotes send
    // none, so it must survive the change of settings.
    const struct {
        const char* why;
        TSPCAttributes::TSPCValueType type;
        double prevClose, last, bar;
        bool up;
    } cases[] = {
        {"net change", TSPCAttributes::vtChange, 100, 98, -2, false},
        {"last of a rise points up", TSPCAttributes::vtLast, 100, 103, 103, true},
        {"last unchanged counts as down", TSPCAttributes::vtLast, 103, 103, -103, false},
        {"volume of a fall points down", TSPCAttributes::vtTotalVol, 104, 103, -5000, false},
    };
    for (const auto& c : cases) {
        TSPCAttributes a;
        a.Assign(f->Attributes());
        a.ValueType = c.type;
        // The same symbols are handed in again, because the call sets attributes and symbols
        // together; an empty list would mean a pool without bars.
        TSPCSymbols same;
        same.AddFrom(f->Symbols());
        f->ApplyAttributesAndSymbols(a, same);
        Quote(*f, "ALPH", c.prevClose, c.last);
        // The quote just sent made the bar flash, so the flash is ended before its colour is
        // compared.
        f->HighlightBar(-1);
        EXPECT_DOUBLE_EQ(f->BarValue(0), c.bar) << c.why;
        EXPECT_EQ(f->BarColor(0), c.up ? f->Attributes().UpColor : f->Attributes().DownColor) << c.why;
    }

    Quote(*f, "BRVO", 0, 12);
    EXPECT_EQ(f->BarValue(1), 0) << "a zero previous close gives no change: the bar stays";
}

// The mouse moved step by step across two bars, back and forth, shows the
// hint of the bar under it and none between them; symbols dropped on the
// chart (here: pasted through its drop handler) join the pool.
TEST_F(SymbolPoolChartFormTest, ABarsHintAndSymbolsDroppedOnTheChart)
{
    auto f = Pool({"ALPH", "BRVO"});
    f->resize(480, 320);
    // The window is shown and its events processed before the bars' rectangles are read, since
    // they depend on the laid-out chart.
    f->show();
    Quote(*f, "ALPH", 100, 103);
    Quote(*f, "BRVO", 50, 48);
    QApplication::processEvents();
    auto* view = f->findChild<QChartView*>("Chart");
    ASSERT_TRUE(view);
    QWidget* viewport = view->viewport();
    const QRect alph = f->BarRect(0), brvo = f->BarRect(1);
    ASSERT_FALSE(alph.isEmpty() || brvo.isEmpty());
    // The point between the bars is half way from the right edge of one to the left edge of the
    // other, so there has to be a gap.
    ASSERT_LT(alph.right(), brvo.left());
    // The events go to the viewport, which is where a QChartView, being a scroll area, receives
    // the mouse. They don't move the real cursor.
    const auto move = [&](QPoint at) {
        QMouseEvent event(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    const int y = (alph.center().y() + brvo.center().y()) / 2;
    const QPoint inAlph(alph.center().x(), alph.center().y()), inBrvo(brvo.center().x(), brvo.center().y());
    const QPoint between((alph.right() + brvo.left()) / 2, y);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // An empty ident stands for the gap. Going over it after each bar and repeating the round
        // checks that a hint comes back after it was hidden, for both bars.
        for (const auto& [at, ident] : {std::pair{inAlph, "ALPH"}, {between, ""}, {inBrvo, "BRVO"}, {between, ""}}) {
            move(at);
            if (*ident) {
                EXPECT_TRUE(f->HintWindow()->isVisible()) << ident;
                // The ident must fill a line of its own; the line breaks around it keep a match
                // inside some other text from counting.
                EXPECT_TRUE(f->ShownHint().contains(QString("\n%1\n").arg(ident))) << f->ShownHint().toStdString();
                EXPECT_EQ(f->HintWindow()->geometry().topLeft(), viewport->mapToGlobal(at) + QPoint(5, 5));
            } else {
                EXPECT_FALSE(f->HintWindow()->isVisible());
                EXPECT_TRUE(f->ShownHint().isEmpty());
            }
        }
    }
    // A mouse that overtakes its hint: the hint moves along, not away.
    move(inAlph);
    // A Leave event made this way carries no position, so the cursor itself is put on the hint to
    // tell this case from a mouse that left the chart.
    QCursor::setPos(f->HintWindow()->geometry().center());
    QEvent intoHint(QEvent::Leave);
    QApplication::sendEvent(viewport, &intoHint);
    EXPECT_TRUE(f->HintWindow()->isVisible()) << "the mouse went onto the hint";
    const QPoint overBrvo = viewport->mapToGlobal(inBrvo);
    // The local position belongs to the hint window, the global one lies over the other bar. The
    // hint must pass the move on by its global place for BRVO to be found.
    QMouseEvent onHint(QEvent::MouseMove, f->HintWindow()->mapFromGlobal(overBrvo), overBrvo, Qt::NoButton,
                       Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(f->HintWindow(), &onHint);
    EXPECT_TRUE(f->ShownHint().contains("\nBRVO\n")) << f->ShownHint().toStdString();
    EXPECT_EQ(f->HintWindow()->geometry().topLeft(), overBrvo + QPoint(5, 5));
    // Takes the cursor away from both chart and hint, so that the Leave sent below means the mouse
    // is gone.
    QCursor::setPos(viewport->mapToGlobal(QPoint(-50, -50)));

    move(inBrvo);
    // The quote was 48 after a close of 50, a net change of -2.00.
    EXPECT_TRUE(f->ShownHint().contains("Change: -2.00")) << f->ShownHint().toStdString();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(viewport, &leave);
    EXPECT_FALSE(f->HintWindow()->isVisible()) << "the mouse left the chart";

    auto* drop = f->findChild<TSymbolDropFilter*>();
    ASSERT_TRUE(drop);
    TSymbols dragged;
    // Ident first, then the feed's name; the same pair identifies a symbol in the pool.
    dragged.Add() = {"CHRL", Feed.Name()};
    dragged.CopyToClipboard();
    // Paste reads the clipboard that CopyToClipboard just filled, so symbols pass through the same
    // text or data form on both sides.
    EXPECT_TRUE(drop->Paste());
    ASSERT_EQ(f->BarCount(), 3);
    EXPECT_EQ(f->BarLabel(2), "CHRL");
}

TEST_F(SymbolPoolChartFormTest, ValueAxisMarginsAndScale)
{
    auto f = Pool({"A", "B", "C"});
    // With a previous close of 100, a last price of 100 + a makes the bar a percent, so the
    // arguments are the bar values themselves.
    auto set = [&](double a, double b, double c) {
        Quote(*f, "A", 100, 100 + a);
        Quote(*f, "B", 100, 100 + b);
        Quote(*f, "C", 100, 100 + c);
    };
    double mn, mx;
    set(2, -1, 5);
    // The outermost values are stretched by a fifth: -1 becomes -1.2 and 5 becomes 6.
    ASSERT_TRUE(f->AxisRange(mn, mx));
    EXPECT_DOUBLE_EQ(mn, -1.2);
    EXPECT_DOUBLE_EQ(mx, 6);
    set(1, 3, 1);
    f->AxisRange(mn, mx);
    // With no negative bar the lower end stays at 0, and 3 gives 3 * 1.2 = 3.6 above.
    EXPECT_DOUBLE_EQ(mn, 0);
    EXPECT_DOUBLE_EQ(mx, 3.6);
    set(-1, -2, -3);
    f->AxisRange(mn, mx);
    EXPECT_DOUBLE_EQ(mx, 0) << "all negative";

    TSPCAttributes a;
    a.Assign(f->Attributes());
    // The bars are still -1, -2 and -3 at this point, and a logarithm has no place for them. The
    // setting is kept all the same: the positive quotes below turn the axis logarithmic without
    // applying it again.
    a.LogarithmicScale = true;
    TSPCSymbols same;
    same.AddFrom(f->Symbols());
    f->ApplyAttributesAndSymbols(a, same);
    EXPECT_FALSE(f->AxisLogarithmic()) << "negative bars keep the axis linear";
    set(1, 2, 3);
    EXPECT_TRUE(f->AxisLogarithmic());
    a.VerticalMargins = false;
    f->ApplyAttributesAndSymbols(a, same);
    // The false return says that no range is set, so mn and mx hold nothing to compare here.
    EXPECT_FALSE(f->AxisRange(mn, mx)) << "automatic without margins";
}

// The value axis is labelled at round values in the decimals their step
// needs, 0 among them and never "-0.0".
TEST_F(SymbolPoolChartFormTest, ValueAxisLabelsStepByRoundValuesInTheDecimalsTheyNeed)
{
    auto f = Pool({"A", "B"});
    QChart* chart = f->findChild<QChartView*>("Chart")->chart();
    // The labels are the multiples of a round step that lie inside the range noted beside each
    // case. From -1.2 to 2.4 with a step of 1 the first is -1 and the last 2. The last case is the
    // one where adding 0.2 three times to -0.6 misses 0 slightly and could print as a negative
    // zero.
    const struct {
        double A, B; // the changes of the two symbols
        QStringList Labels;
    } cases[] = {
        {0.42, 0.1, {"0.0", "0.2", "0.4"}},                  // 0 .. 0.504
        {2, -1, {"-1", "0", "1", "2"}},                      // -1.2 .. 2.4
        {0.03, 0.01, {"0.00", "0.01", "0.02", "0.03"}},      // 0 .. 0.036
        {300, 40, {"0", "100", "200", "300"}},               // 0 .. 360
        {-0.6, 0.2, {"-0.6", "-0.4", "-0.2", "0.0", "0.2"}}, // -0.72 .. 0.24, summed from -0.6 a hair short of 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.A);
        Quote(*f, "A", 100, 100 + c.A);
        Quote(*f, "B", 100, 100 + c.B);
        // value(0) of an empty list is a null pointer, which the cast passes on, so a chart
        // without an axis fails the assertion and does not crash.
        auto* axis = qobject_cast<QCategoryAxis*>(chart->axes(Qt::Vertical).value(0));
        ASSERT_NE(axis, nullptr);
        // Joined to one text, so that a failure prints both lists readably.
        EXPECT_EQ(axis->categoriesLabels().join('|').toStdString(), c.Labels.join('|').toStdString());
        // A category axis otherwise centres a label between two borders, which would put the
        // numbers beside the values they name.
        EXPECT_EQ(axis->labelsPosition(), QCategoryAxis::AxisLabelsPositionOnValue);
    }
}

TEST_F(SymbolPoolChartFormTest, TicksChangeTheDrawnBarsWithoutBuildingTheChartAgain)
{
    auto f = Pool({"A", "B", "C"});
    QChart* chart = f->findChild<QChartView*>("Chart")->chart();
    // Fetched anew on each call, so the checks don't rest on a series kept from before a change.
    const auto sets = [&] { return qobject_cast<QAbstractBarSeries*>(chart->series().value(0))->barSets(); };
    // Each bar's height in the set of its colour: up, down, active.
    const auto drawn = [&](int bar) {
        // A bar has a slot in all three sets and its height in just one of them; the other two
        // hold 0 there. That lets a colour change by moving a number.
        const QList<QBarSet*> s = sets();
        return std::vector<double>{s[0]->at(bar), s[1]->at(bar), s[2]->at(bar)};
    };
    const auto valueAxis = [&] { return qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).value(0)); };
    Quote(*f, "A", 100, 102);
    Quote(*f, "B", 100, 99);
    // Taken after a rise and a fall have been drawn, so that the chart is set up. From here on the
    // addresses must stay the same while ticks change the numbers.
    QAbstractSeries* const series = chart->series().value(0);
    QValueAxis* const axis = valueAxis();
    ASSERT_NE(axis, nullptr);

    Quote(*f, "C", 100, 105);
    EXPECT_EQ(chart->series().value(0), series) << "the series was built again";
    EXPECT_EQ(valueAxis(), axis) << "the axis was built again";
    EXPECT_EQ(drawn(2), (std::vector<double>{0, 0, 5})) << "the bar ticked flashes";
    EXPECT_EQ(drawn(1), (std::vector<double>{0, -1, 0}));
    double mn, mx;
    ASSERT_TRUE(f->AxisRange(mn, mx));
    // The drawn axis must follow the range the window reports; keeping the old axis object must
    // not mean keeping its old limits.
    EXPECT_DOUBLE_EQ(axis->min(), mn);
    EXPECT_DOUBLE_EQ(axis->max(), mx);

    Quote(*f, "A", 100, 96);
    // C's 5 goes from the active set to the up set as A starts to flash. A's fall of 4 is drawn in
    // the active set first and gets to the down set when the flash ends.
    EXPECT_EQ(drawn(2), (std::vector<double>{5, 0, 0})) << "the flash moved on";
    EXPECT_EQ(drawn(0), (std::vector<double>{0, 0, -4}));
    f->HighlightBar(-1);
    EXPECT_EQ(drawn(0), (std::vector<double>{0, -4, 0}));
    f->AxisRange(mn, mx);
    EXPECT_DOUBLE_EQ(valueAxis()->min(), mn);
    EXPECT_EQ(chart->series().value(0), series);

    // A symbol added is a bar more at the end.
    TSymbols more;
    TSymbol& d = more.Add();
    d.Ident = "D";
    d.DataFeed = Feed.Name();
    f->AddSymbols(more);
    // The sets are read again after the addition, and each must have grown to four entries for the
    // new bar to have its slot.
    ASSERT_EQ(sets()[0]->count(), 4);
    Quote(*f, "D", 100, 101);
    EXPECT_EQ(drawn(3), (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(f->BarLabel(3), "D");
}

TEST_F(SymbolPoolChartFormTest, SymbolsTickingInOneRoundTakeTurnsAtTheFlashAndTheInfoLine)
{
    auto f = Pool({"A", "B", "C"});
    std::vector<int> flashed;
    QStringList info;
    for (int round = 0; round < 4; ++round) {
        // Three ticks are sent before a single delivery, so they make up one round and compete for
        // one flash.
        for (const char* ident : {"A", "B", "C"})
            Feed.Tick(ident, TickOf({{tfPreviousClose, 100}, {tfLast, 101 + round}}));
        Deliver(f->Container());
        flashed.push_back(f->FlashingBar());
        // Cuts the symbol before the colon and the price after "L=" out of the info line, up to
        // the next space.
        info << f->InfoText().section(':', 0, 0) + " " + f->InfoText().section("L=", 1).section(' ', 0, 0);
    }
    // The turn passes to the bar after the one that flashed last and wraps round to 0. The price
    // is 101 + round, so B shows 102 in its turn: the line has the newest tick, not one left over
    // from the round before.
    EXPECT_EQ(flashed, (std::vector<int>{0, 1, 2, 0}));
    EXPECT_EQ(info, (QStringList{"A 101.00", "B 102.00", "C 103.00", "A 104.00"}));
}

TEST_F(SymbolPoolChartFormTest, PoolKeepsEachSymbolOnceAndDialogAppliesRemovals)
{
    auto f = Pool({"ALPH", "BRVO"});
    TSymbols again;
    TSymbol& s = again.Add();
    // Differs from the first symbol in case alone, so it must be taken for the one already there.
    s.Ident = "alph";
    s.DataFeed = Feed.Name();
    f->AddSymbols(again);
    EXPECT_EQ(f->BarCount(), 2) << "same ident and feed in any case";
    // Empties the log, so that the cancellation looked for below can only come from the dialog's
    // changes.
    Feed.TakeLog();

    TSymbolPoolPropertiesForm dialog(*f);
    ASSERT_EQ(dialog.SymbolList()->topLevelItemCount(), 2);
    dialog.SymbolList()->topLevelItem(0)->setSelected(true);
    dialog.RemoveSelected();
    // The enumerator is used as the index, so the box must list its entries in the order of
    // TSPCValueType.
    dialog.findChild<QComboBox*>("cmbValueType")->setCurrentIndex(TSPCAttributes::vtChange);
    dialog.Apply();
    EXPECT_EQ(f->BarCount(), 1);
    EXPECT_EQ(f->BarLabel(0), "BRVO");
    EXPECT_EQ(f->Attributes().ValueType, TSPCAttributes::vtChange);
    const auto log = Feed.TakeLog();
    // Taking a symbol out must also end its subscription; otherwise the feed would go on sending
    // ticks for a bar that is gone.
    EXPECT_NE(std::find(log.begin(), log.end(), "cancel tick ALPH"), log.end());
    // Calls the window directly, past the container, to play a tick that was already on its way
    // when the subscription was cancelled.
    f->ContainerReceiveTick("ALPH", Feed.Name(), true, TickOf({{tfLast, 1}}));
    EXPECT_EQ(f->BarCount(), 1) << "a late tick of a removed symbol adds nothing";
}

TEST_F(SymbolPoolChartFormTest, DefaultsAndWorkspaceRoundTrip)
{
    TSPCAttributes a;
    a.UpColor = MakeColor(0x123456);
    a.ValueType = TSPCAttributes::vtTradeVol;
    a.LogarithmicScale = true;
    // The default must be stored before the window is made, as a window takes it over when it is
    // created.
    TSymbolPoolChartForm::StoreDefaults(a);
    auto f = Pool({"ALPH", "BRVO"});
    EXPECT_EQ(f->Attributes().UpColor, MakeColor(0x123456)) << "a new window starts from the stored default";
    EXPECT_EQ(f->Attributes().ValueType, TSPCAttributes::vtTradeVol);

    // Overwrites the stored default. The window f already has its attributes and keeps them for
    // the saving below.
    TSettingsStore(HKEY_CURRENT_USER, SymbolPoolSettingsKey).WriteString("Attributes", "not hex");
    EXPECT_EQ(TSymbolPoolChartForm().Attributes().UpColor, MakeColor(0x00C800)) << "an unreadable default is ignored";

    TMemoryStream stream;
    f->SaveToStream(stream);
    stream.SetPosition(0);
    TSymbolPoolChartForm g;
    // The first window has subscribed to the same symbols, so its entries are cleared before the
    // second one loads.
    Feed.TakeLog();
    g.LoadFromStream(stream);
    // Reading must take exactly what saving wrote, or whatever follows in a longer stream would be
    // read from the wrong place.
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    ASSERT_EQ(g.BarCount(), 2);
    EXPECT_EQ(g.BarLabel(0), "ALPH");
    // The stored default is unreadable by now and g started from the built-in colours, so this
    // value can only have come from the stream.
    EXPECT_EQ(g.Attributes().UpColor, MakeColor(0x123456));
    EXPECT_TRUE(g.Attributes().LogarithmicScale);
    const auto log = Feed.TakeLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "tick BRVO"), log.end()) << "a restored pool subscribes";
}

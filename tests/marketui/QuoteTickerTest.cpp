// The quote ticker control (item texts and widths, colours by change, steps,
// wrap, dragging that pauses and turns the strip, widths measured once per
// change), the frame on the scripted feed (ticks into items, zero previous
// close, removed symbols, all-ticks mode), the window's workspace stream and
// the properties dialog's copies, Apply and defaults.
#include "base/controls/QvPaintStyle.h"
#include "marketui/QuoteTicker.h"
#include "marketui/TickerScrollForm.h"
#include "marketui/TickerScrollPropertiesForm.h"
#include "platform/SettingsStore.h"
#include "platform/Stream.h"
#include "tests/marketui/MarketTestKit.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTreeView>
#include <algorithm>
#include <cmath>

namespace {

// An item that counts how often it is measured.
class TCountingItem : public TScrollItem {
public:
    // The counter belongs to the test body and is reached by pointer, so the test can go on
    // reading it after the item itself has moved into the ticker.
    explicit TCountingItem(int width, int* measured) : FWidth(width), FMeasured(measured) {}
    int GetWidth(const QFont&) const override
    {
        // GetWidth is const, but the count lives outside the item, so it can still rise here.
        // Whatever asks for the width adds one, a test's own direct call included.
        ++*FMeasured;
        return FWidth;
    }
    void Draw(QPainter&, const QRect&) const override {}
    // The comma runs left to right: the width has to grow before Changed() reports it, or a
    // listener that measures at once would take the old width.
    void Grow() { ++FWidth, Changed(); }

private:
    int FWidth;
    int* FMeasured;
};

class QuoteTickerTest : public ::testing::Test {
protected:
    // The tests start with an active ticker, because an inactive one refuses Step(). The fixed
    // width of 300 keeps the results free of any layout.
    QuoteTickerTest()
    {
        Ticker.resize(300, 30);
        Ticker.SetActive(true);
    }
    // Sends a left-button event straight to the ticker at height 5 and returns once it is handled,
    // so a test can check the offset or direction on the next line. A release carries no held
    // buttons, since Qt reports the buttons as they stand after the event.
    void Mouse(QEvent::Type type, int x)
    {
        const QPoint at(x, 5);
        QMouseEvent e(type, at, Ticker.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&Ticker, &e);
    }
    // Gives the item to the ticker and returns a reference for changing it later. The reference is
    // taken before the move, which empties the pointer; the item stays where it is on the heap, so
    // the reference holds as long as the ticker keeps the item. The ps100th scale gives two
    // decimals, as in 80.5 shown as "80.50".
    TTextItem& Add(const QString& text, double last, double net, double percent)
    {
        auto item = std::make_unique<TTextItem>(text, last, net, percent, ps100th);
        TTextItem& ref = *item;
        Ticker.AddItem(std::move(item));
        return ref;
    }
    // Members are built in the order they are declared, and Qt needs its application object before
    // the first widget. App must therefore stay above Ticker.
    struct TApp {
        TApp() { WidgetTestApp(); }
    } App;
    TQuoteTicker Ticker;
};

TEST_F(QuoteTickerTest, ItemTextsFollowValuesAndFields)
{
    // The unit is chosen by size and the rest is dropped: 999 stays as it is, 10000 becomes 10K,
    // and 2500000 becomes 2M with its half million left out.
    EXPECT_EQ(TTextItem::FormatVolume(999), "999");
    EXPECT_EQ(TTextItem::FormatVolume(10000), "10K");
    EXPECT_EQ(TTextItem::FormatVolume(2500000), "2M");
    TTextItem& up = Add("IBM", 80.5, 1.23, 3);
    up.SetVolume(10000);
    EXPECT_EQ(up.VolumeText(qtfAll), "10K@");
    EXPECT_EQ(up.VolumeText(qtfAll & ~qtfVolume), "") << "a hidden volume has no @ either";
    EXPECT_EQ(up.PriceText(), "80.50") << "trailing zeros kept";
    EXPECT_EQ(up.NetChangeText(), "+1.23");
    // The argument asks for the percent sign. The strip itself goes without it: the width test
    // below measures "+4.16", not "+4.16%".
    EXPECT_EQ(up.PercentText(true), "+3.00%");
    TTextItem& down = Add("XYZ", 10, -0.5, -4.76);
    EXPECT_EQ(down.NetChangeText(), "-0.50") << "own minus, no plus";
    EXPECT_EQ(down.VolumeText(qtfAll), "") << "volume 0 shows nothing";

    // Comparing with NaN gives false, so asking whether the change is above 0 sends both zero and
    // a missing value to the down colour. Asking whether it is below 0 would turn both of them
    // lime.
    struct TCase {
        const char* Why;
        double Percent;
        TColor Expected;
    } cases[] = {{"above 0 is up", 0.01, clLime}, {"exactly 0 is down", 0, clRed}, {"missing is down", NAN, clRed}};
    for (const TCase& c : cases)
        EXPECT_EQ(Ticker.ChangeColor(c.Percent), c.Expected) << c.Why;
}

// The ident stands above its own values: an item is as wide as the wider of
// the two lines, plus the gap to the next item.
TEST_F(QuoteTickerTest, AnItemIsAsWideAsItsIdentOrTheValuesUnderItPlusTheGap)
{
    // With all values 0 the line under the ident reads "n/a", as the expected width shows. Each
    // text takes 4 extra pixels, and the gap of 16 is added once, after the wider line has been
    // chosen.
    TTextItem& item = Add("ABCDEFGHIJ", 0, 0, 0);
    const QFontMetrics m(Ticker.font());
    const int ident = m.horizontalAdvance("ABCDEFGHIJ") + 4;
    EXPECT_EQ(item.GetWidth(Ticker.font()), std::max(ident, m.horizontalAdvance("n/a") + 4) + 16);
    EXPECT_EQ(Ticker.GetTotalWidth(), item.GetWidth(Ticker.font()));
    // No step or paint comes between these setters and the next width check, so each new value has
    // to make the stored width stale by itself.
    item.SetLast(12.5);
    item.SetNetChange(0.5);
    item.SetPercentChange(4.16);
    // The volume is still 0 and adds nothing to the line. The other three texts each bring their
    // own 4 pixels.
    const int values =
        m.horizontalAdvance("12.50") + 4 + m.horizontalAdvance("+0.50") + 4 + m.horizontalAdvance("+4.16") + 4;
    EXPECT_EQ(Ticker.GetTotalWidth(), std::max(ident, values) + 16) << "a new value is measured at once";
    Ticker.SetFields(qtfPrice);
    EXPECT_EQ(Ticker.GetTotalWidth(), ident + 16) << "a long ident over a short price";

    // Painted: the price starts under the ident, not after it.
    Ticker.SetFields(qtfPrice);
    // The image is exactly one item wide and two text lines high, so the ident falls in the upper
    // half and the price in the lower.
    QImage strip(item.GetWidth(Ticker.font()), 2 * m.height(), QImage::Format_RGB32);
    strip.fill(Qt::black);
    {
        QPainter p(&strip);
        // Draw is called here without the ticker around it, so the painter must be given the
        // ticker's font; otherwise the lines would not match the measured heights.
        p.setFont(Ticker.font());
        item.Draw(p, strip.rect());
    }
    // Starting from the full width makes an empty lower half fail: with no pixel found, leftmost
    // stays at the strip's width, which is more than the width of "ABC".
    int leftmost = strip.width();
    for (int y = m.height(); y < strip.height(); ++y)
        for (int x = 0; x < strip.width(); ++x)
            if (strip.pixel(x, y) != qRgb(0, 0, 0))
                leftmost = std::min(leftmost, x);
    EXPECT_LT(leftmost, m.horizontalAdvance("ABC")) << "the price stands under its ident";
}

TEST_F(QuoteTickerTest, StepsMoveBySpeedAndWrapAtTheStripWidth)
{
    int measured = 0;
    Ticker.AddItem(std::make_unique<TCountingItem>(100, &measured));
    // The expected steps fit speed / 10 + 1 in whole numbers: 10 gives 1 + 1 = 2, 1 gives 0 + 1 =
    // 1, and 100 gives 10 + 1 = 11.
    struct TCase {
        const char* Why;
        int Speed;
        int Step;
    } cases[] = {{"default speed 10 moves 2", 10, 2}, {"speed 1 moves 1", 1, 1}, {"speed 100 moves 11", 100, 11}};
    for (const TCase& c : cases) {
        Ticker.ScrollSpeed = c.Speed;
        // The strip runs left by default, so the offset falls and the step is the old offset minus
        // the new one. The three steps add up to 14 pixels, well inside the item's 100, so no wrap
        // disturbs the differences.
        const int before = Ticker.Offset();
        ASSERT_TRUE(Ticker.Step());
        EXPECT_EQ(before - Ticker.Offset(), c.Step) << c.Why;
    }
    // The speed is still 100 from the last case, so turning right adds the same 11 pixels: -14
    // becomes -3.
    Ticker.SetDirection(TQuoteTicker::sdRight);
    const int at = Ticker.Offset();
    Ticker.Step();
    EXPECT_EQ(Ticker.Offset(), at + 11);
}

TEST_F(QuoteTickerTest, PastTheStripWidthTheOffsetWraps)
{
    int measured = 0;
    Ticker.AddItem(std::make_unique<TCountingItem>(100, &measured));
    Ticker.ScrollSpeed = 100; // 11 pixels a step
    // Nine steps of 11 reach -99, one pixel short of the strip's width of 100, which must not wrap
    // yet.
    for (int i = 0; i < 9; ++i)
        Ticker.Step();
    EXPECT_EQ(Ticker.Offset(), -99);
    Ticker.Step();
    EXPECT_EQ(Ticker.Offset(), 10) << "|-110| mod 100";
    // Going right from 10, eight steps reach 98 and the ninth reaches 109, which wraps to 9. The
    // offset thus stays below the strip's width in this direction too.
    Ticker.SetDirection(TQuoteTicker::sdRight);
    for (int i = 0; i < 9; ++i)
        Ticker.Step();
    EXPECT_EQ(Ticker.Offset(), 9) << "109 mod 100";
}

TEST_F(QuoteTickerTest, NothingToShowOrInactiveSkipsTheStep)
{
    // The fixture has already activated the ticker, so the missing items alone are the reason for
    // this refusal.
    EXPECT_FALSE(Ticker.Step()) << "no items";
    int measured = 0;
    Ticker.AddItem(std::make_unique<TCountingItem>(50, &measured));
    Ticker.SetActive(false);
    // Step() is called directly, not by the timer, so the refusal comes from the step itself and
    // not merely from a stopped timer.
    EXPECT_FALSE(Ticker.Step());
    EXPECT_FALSE(Ticker.TimerRunning());
    Ticker.SetActive(true);
    EXPECT_TRUE(Ticker.TimerRunning());
    EXPECT_TRUE(Ticker.Step());
}

TEST_F(QuoteTickerTest, DraggingPausesAndTurnsTheStripByMoreThanOnePixel)
{
    int measured = 0;
    Ticker.AddItem(std::make_unique<TCountingItem>(200, &measured));
    Ticker.SetDirection(TQuoteTicker::sdRight);
    // The press alone pauses the strip. The refused step leaves the offset at 0, which is why the
    // move from 100 to 99 then reads exactly -1.
    Mouse(QEvent::MouseButtonPress, 100);
    EXPECT_FALSE(Ticker.Step()) << "held: no step";
    Mouse(QEvent::MouseMove, 99);
    EXPECT_EQ(Ticker.Offset(), -1);
    Mouse(QEvent::MouseButtonRelease, 99);
    EXPECT_EQ(Ticker.Direction(), TQuoteTicker::sdRight) << "1 pixel keeps the direction";
    // This drag goes 2 pixels to the left, the shortest distance that turns the strip. A move of 1
    // pixel, as above, counts as an unsteady click.
    Mouse(QEvent::MouseButtonPress, 100);
    Mouse(QEvent::MouseMove, 98);
    Mouse(QEvent::MouseButtonRelease, 98);
    EXPECT_EQ(Ticker.Direction(), TQuoteTicker::sdLeft);
    // The release must also lift the pause, or the strip would stand still after the first drag.
    EXPECT_TRUE(Ticker.Step());
}

TEST_F(QuoteTickerTest, WidthsAreMeasuredOncePerChangeNotPerStep)
{
    int measured = 0;
    auto item = std::make_unique<TCountingItem>(40, &measured);
    TCountingItem& ref = *item;
    Ticker.AddItem(std::move(item));
    // At the default speed, 50 steps travel 100 pixels, more than twice the 40 of this strip. The
    // single measurement therefore has to serve the wraps as well as the steps.
    for (int i = 0; i < 50; ++i)
        Ticker.Step();
    EXPECT_EQ(measured, 1);
    ref.Grow();
    for (int i = 0; i < 50; ++i)
        Ticker.Step();
    // Only the reported change leads to a second measurement, and the new total is then 41.
    EXPECT_EQ(measured, 2);
    EXPECT_EQ(Ticker.GetTotalWidth(), 41);
}

TEST_F(QuoteTickerTest, ANarrowStripRepeatsAcrossTheControlInItsColours)
{
    Add("UP", 10, 1, 10).SetVolume(0);
    // Two text lines and 2 spare pixels make the height, so half the picture's height parts the
    // idents from the values in the scans below.
    Ticker.resize(600, 2 * QFontMetrics(Ticker.font()).height() + 2);
    Ticker.SetColor(clBlack);
    const QImage picture = Ticker.Grab();
    const int strip = Ticker.GetTotalWidth();
    // The second copy must lie fully inside the picture, as the scan reads pixels up to 20 past
    // its start.
    ASSERT_LT(strip, Ticker.width() / 2);
    // Ident pixels in the symbol colour at the start and one strip later.
    auto yellowIn = [&](int from, int to) {
        // One pixel of the exact colour is enough. Blended edge pixels of the letters differ from
        // it and do not count.
        for (int x = from; x < to; ++x)
            for (int y = 0; y < picture.height() / 2; ++y)
                if (picture.pixelColor(x, y) == ColorToQColor(clYellow))
                    return true;
        return false;
    };
    EXPECT_TRUE(yellowIn(0, 20));
    EXPECT_TRUE(yellowIn(strip, strip + 20));
    bool lime = false;
    // The limits accept nearly pure lime, so smoothed letters pass too, while yellow fails on its
    // high red part. The scan stops after the first column with a match.
    for (int x = 0; x < strip && !lime; ++x)
        for (int y = picture.height() / 2; y < picture.height(); ++y)
            lime |= picture.pixelColor(x, y).green() > 200 && picture.pixelColor(x, y).red() < 60;
    EXPECT_TRUE(lime) << "the changes of a rising symbol are drawn in UpColor";
}

// ---- frame and window

class TickerFrameTest : public MarketWindowTest {
protected:
    // The list is one member that is cleared and refilled on every call, and the result refers to
    // it. A test that needs a list beyond the next call must copy it.
    const TSymbols& Of(std::initializer_list<const char*> idents)
    {
        FList.Clear();
        for (const char* i : idents)
            FList.Add() = TSymbol{i, Feed.Name()};
        return FList;
    }
    TSymbols FList;
    // The result is null when the strip has no such item, and the tests use that to show that a
    // symbol is absent.
    TTextItem* Item(TTickerScrollFrame& f, const char* ident) { return f.Ticker().FindTextItem(ident); }
};

TEST_F(TickerFrameTest, TicksFillTheItemAndAZeroCloseGivesNoPercent)
{
    Feed.SetInfo(InfoOf("AAA", "Alpha", "NAM", ps1000th));
    TTickerScrollFrame f;
    f.AddSymbols(Of({"AAA", "BBB"}));
    f.AddSymbols(Of({"aaa"}));
    EXPECT_EQ(f.GetSymbolCount(), 2) << "same ident in another case is the same symbol";
    const auto log = Feed.TakeLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "snapshot AAA"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "tick BBB"), log.end());
    Feed.Tick("AAA", TickOf({{tfPreviousClose, 50}, {tfLast, 55}, {tfTotalVolume, 2500000}}));
    // The net change is last minus previous close, so AAA gives 55 - 50 = 5 and 5 / 50 = 10
    // percent. BBB still has a net change of 3 - 0 = 3, but a percentage would divide by zero.
    Feed.Tick("BBB", TickOf({{tfPreviousClose, 0}, {tfLast, 3}}));
    Deliver(f.Container());
    TTextItem* a = Item(f, "AAA");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Last(), 55);
    EXPECT_EQ(a->NetChange(), 5);
    EXPECT_DOUBLE_EQ(a->PercentChange(), 10);
    EXPECT_EQ(a->Volume(), 2500000);
    EXPECT_EQ(a->PriceScale(), ps1000th) << "the symbol information's scale";
    TTextItem* b = Item(f, "BBB");
    EXPECT_EQ(b->NetChange(), 3);
    EXPECT_TRUE(std::isnan(b->PercentChange())) << "a zero previous close has no percentage";
}

TEST_F(TickerFrameTest, ARemovedSymbolIsCancelledAndLeavesTheStrip)
{
    TTickerScrollFrame f;
    f.AddSymbols(Of({"AAA", "BBB"}));
    // Emptying the log here drops the requests made by adding the symbols, so the exact comparison
    // below sees only what ApplySettings causes.
    Feed.TakeLog();
    TTickerScrollAttributes a;
    a.Assign(f.Attributes());
    f.ApplySettings(a, Of({"BBB"}));
    // The log must hold this one entry and no more: BBB stays in the list, so it is neither
    // cancelled nor requested again.
    EXPECT_EQ(Feed.TakeLog(), std::vector<std::string>{"cancel tick AAA"});
    EXPECT_FALSE(Item(f, "AAA"));
    Feed.Tick("AAA", TickOf({{tfLast, 5}}));
    Deliver(f.Container());
    EXPECT_FALSE(Item(f, "AAA")) << "a late tick of a removed symbol makes no item";
    f.ApplySettings(a, Of({"BBB", "AAA"}));
    EXPECT_TRUE(Item(f, "AAA")) << "added again, it is shown again";
    // Adding the symbol again has to send new requests, since its old one was cancelled. The test
    // does not fix which requests these are.
    EXPECT_NE(Feed.TakeLog(), std::vector<std::string>{});
}

TEST_F(TickerFrameTest, WithoutSymbolsEveryTickingSymbolJoinsTheStripUntilOneIsAdded)
{
    TTickerScrollFrame f;
    // As the desktop bar hands on the ticks of the whole feed.
    f.ContainerReceiveTick(Feed.Name(), "ZZZ", true, TickOf({{tfLast, 7}}));
    f.ContainerReceiveTick(Feed.Name(), "YYY", true, TickOf({{tfLast, 8}}));
    // XXX arrives with false as the third argument and gets no item, so the count below is 2 and
    // not 3.
    f.ContainerReceiveTick(Feed.Name(), "XXX", false, TickOf({{tfLast, 8}}));
    ASSERT_EQ(f.Ticker().GetItemCount(), 2);
    EXPECT_EQ(f.GetSymbolCount(), 0) << "shown, not kept";
    f.AddSymbols(Of({"ZZZ"}));
    EXPECT_EQ(f.Ticker().GetItemCount(), 2) << "the items shown so far stay";
    // The item keeps the 7 it received before ZZZ was added, so adding the symbol did not blank
    // its values.
    EXPECT_EQ(Item(f, "ZZZ")->Last(), 7);
}

// Where an item's left edge stands in the strip's view, the strip repeated
// as it is painted; -1 when it stands in none of the view.
int LeftInView(const TQuoteTicker& t, const TTextItem* item)
{
    // The item must be in the strip and the strip must have some width. For an unknown item,
    // before would end as the whole strip and width as 0, and with a total of 0 the loop below
    // would not advance.
    const int total = t.GetTotalWidth();
    int before = 0, width = 0;
    for (int i = 0; i < t.GetItemCount(); ++i) {
        const int w = t.GetItem(i)->GetWidth(t.font());
        if (t.GetItem(i) == item) {
            width = w;
            break;
        }
        before += w;
    }
    // With a positive offset the search starts one strip further left, to catch the copy that
    // enters at the left edge. For a total of 100, an offset of 10 and 95 pixels before the item,
    // it starts at 5 rather than 105. An item cut by either edge does not count.
    for (int x = (t.Offset() > 0 ? t.Offset() - total : t.Offset()) + before; x <= t.width(); x += total)
        if (x >= 0 && x + width <= t.width())
            return x;
    return -1;
}

// A local symbol's key holds its format, folder and periodicity: its item
// reads its name. A symbol inserted comes into view whole, also one that the
// all-ticks mode showed already somewhere off the view.
TEST_F(TickerFrameTest, AnInsertedSymbolShowsByItsNameAndComesIntoView)
{
    const std::string key = "MetaStock|/home/trader/data|ORVA|2|0";
    // The information is stored under the full key before the symbol is added, because the item's
    // text is read right after AddSymbols.
    Feed.SetInfo(key, InfoOf("ORVA", "Orva Mining", "", ps100th));
    TTickerScrollFrame f;
    f.resize(400, 40);
    for (int i = 0; i < 30; ++i)
        f.ContainerReceiveTick(Feed.Name(), "S" + std::to_string(i), true, TickOf({{tfLast, 10.0 + i}}));
    ASSERT_GT(f.Ticker().GetTotalWidth(), 3 * f.Ticker().width()) << "a strip wider than its view";
    TTextItem* live = Item(f, "S20");
    ASSERT_TRUE(live);
    ASSERT_EQ(LeftInView(f.Ticker(), live), -1) << "off the view before";

    f.AddSymbols(Of({"S20"}));
    EXPECT_GE(LeftInView(f.Ticker(), live), 0) << "a symbol the strip showed already comes into view";

    TSymbols local;
    local.Add() = TSymbol{key, Feed.Name()};
    f.AddSymbols(local);
    TTextItem* orva = Item(f, key.c_str());
    ASSERT_TRUE(orva);
    EXPECT_EQ(orva->Text(), "ORVA") << "by its name, never its key";
    EXPECT_GE(LeftInView(f.Ticker(), orva), 0);
    // Information that arrives later may change the price scale, here to ps1000th, but must not
    // put the key in place of the name.
    f.ContainerReceiveSymbolInfo(Feed.Name(), key, InfoOf("ORVA", "Orva Mining", "", ps1000th));
    EXPECT_EQ(orva->Text(), "ORVA");
    EXPECT_EQ(orva->PriceScale(), ps1000th);
}

TEST_F(TickerFrameTest, TheWindowKeepsBoundsSymbolsAndAttributesInAWorkspace)
{
    TTickerScrollForm w;
    w.setGeometry(40, 50, 600, 40);
    w.AddSymbols(Of({"AAA", "BBB"}));
    TTickerScrollAttributes a;
    a.Assign(w.Frame().Attributes());
    a.UpColor = clGreen;
    a.VolumeVisible = false;
    a.ScrollSpeed = 40;
    TSymbols keep;
    keep.Assign(w.Frame().Symbols());
    w.Frame().ApplySettings(a, keep);
    EXPECT_TRUE(w.Modified());
    TMemoryStream stream;
    w.SaveToStream(stream);
    // The stream starts with four 32-bit numbers, 16 bytes in all. The third minus the first is
    // the width, compared with the frame geometry and so including the window's border.
    int32_t bounds[4];
    std::memcpy(bounds, stream.Memory(), 16);
    EXPECT_EQ(bounds[2] - bounds[0], w.frameGeometry().width());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Memory()) + 16, 4), "TPF0")
        << "16 bytes of bounds, then the symbols' component stream";
    // Saving leaves the position at the end, so it must go back before the second window reads.
    stream.Seek(0, soBeginning);
    TTickerScrollForm back;
    back.LoadFromStream(stream);
    // The window must read exactly what was written. Data stored behind it in a workspace would
    // otherwise be read from the wrong place.
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    EXPECT_FALSE(back.Modified());
    ASSERT_EQ(back.GetSymbolCount(), 2);
    EXPECT_EQ(back.Frame().Symbols().GetItem(1).Ident, "BBB");
    EXPECT_EQ(back.Frame().Ticker().UpColor, clGreen);
    EXPECT_EQ(back.Frame().Ticker().Fields(), qtfAll & ~qtfVolume);
    EXPECT_EQ(back.Frame().Ticker().ScrollSpeed, 40);
}

TEST_F(TickerFrameTest, TickByTimeRepeatsThePushOfTheFirstUpdatedSymbol)
{
    TTickerScrollFrame f;
    f.AddSymbols(Of({"AAA"}));
    EXPECT_TRUE(f.TickTimer().isActive());
    // The timer's handler is called by hand, so the test need not wait for the interval.
    f.TickTimerFired();
    EXPECT_FALSE(f.TickTimer().isActive()) << "tick by tick: the first event stops the timer";
    TTickerScrollAttributes a;
    a.Assign(f.Attributes());
    a.TickHandlingMode = TTickerScrollAttributes::thmTickByTime;
    a.TickHandlingTime = 250;
    TSymbols keep;
    keep.Assign(f.Symbols());
    f.ApplySettings(a, keep);
    EXPECT_TRUE(f.TickTimer().isActive());
    EXPECT_EQ(f.TickTimer().interval(), 250);
    Feed.Tick("AAA", TickOf({{tfLast, 5}}));
    Deliver(f.Container());
    EXPECT_EQ(Item(f, "AAA")->Last(), 5) << "ticks still reach the item at once";
    // The item is set to a wrong value by hand. When the timer fires, the frame pushes the
    // symbol's data again and 5 returns, although no new tick has come.
    Item(f, "AAA")->SetLast(1);
    f.TickTimerFired();
    EXPECT_EQ(Item(f, "AAA")->Last(), 5);
}

TEST_F(TickerFrameTest, ThePropertiesDialogWorksOnCopiesAndApplyAloneWritesDefaults)
{
    TTickerScrollFrame f;
    f.AddSymbols(Of({"AAA", "BBB"}));
    {
        TTickerScrollPropertiesForm d(&f, f.Symbols(), f.Attributes());
        d.SetColor("UpColor", clBlue);
        // The speed box holds its value between 1 and 100: 150 becomes 100 and 0 becomes 1.
        d.Speed()->setValue(150);
        EXPECT_EQ(d.Attributes().ScrollSpeed, 100);
        d.Speed()->setValue(0);
        EXPECT_EQ(d.Attributes().ScrollSpeed, 1);
        d.SetVisible(qtfNetChange, false);
        d.UseAsDefaults()->setChecked(true);
        EXPECT_EQ(f.Ticker().UpColor, clLime) << "nothing reaches the frame before Apply";
        d.Grid()->selectAll();
        d.RemoveSelected();
        EXPECT_EQ(d.Symbols().Count(), 0);
        EXPECT_TRUE(d.ApplyButton()->isEnabled());
        EXPECT_FALSE(MarketDefaults()->ValueExists("QuoteTicker\\UpColor")) << "OK alone writes no defaults";
        // Apply does two things here: it hands the copies to the frame and, because the defaults
        // box is checked, stores them as defaults.
        d.ApplySettings();
        EXPECT_FALSE(d.ApplyButton()->isEnabled());
    } // cancelled after Apply: the applied settings stay
    EXPECT_EQ(f.Ticker().UpColor, clBlue);
    EXPECT_EQ(f.Ticker().ScrollSpeed, 1);
    EXPECT_EQ(f.GetSymbolCount(), 0);
    EXPECT_EQ(f.Ticker().GetItemCount(), 0);
    // A new frame reads the stored defaults when it is built, so it has to be created after Apply.
    TTickerScrollFrame fresh;
    EXPECT_EQ(fresh.Ticker().UpColor, clBlue) << "new tickers start with the stored defaults";
    EXPECT_EQ(fresh.Ticker().Fields(), qtfAll & ~qtfNetChange);
}

TEST_F(TickerFrameTest, ANewWindowIsTwoLinesOfItsTickerFontHighAndKeepsItsHeightAfter)
{
    // The pass with 0 must come first: the second pass stores a default font, which the windows
    // created after it would pick up.
    for (const int pixels : {0, 22}) { // the built-in font, then a stored default one
        if (pixels > 0) {
            TTickerScrollAttributes stored;
            // A negative height gives the font's size in pixels, so -22 becomes a pixel size of
            // 22.
            stored.Font.Height = -pixels;
            stored.WriteDefaults(*MarketDefaults());
        }
        TTickerScrollForm w;
        w.show();
        QCoreApplication::processEvents();
        // The line height is taken before the later font change, so both height checks compare
        // with the font the window opened with.
        const int t = QFontMetrics(w.Frame().Ticker().font()).height();
        if (pixels > 0) {
            EXPECT_EQ(w.Frame().Ticker().font().pixelSize(), pixels);
        }
        EXPECT_EQ(w.height(), 2 * t + 2) << pixels;
        EXPECT_EQ(w.Frame().Ticker().height(), w.height()) << "the ticker fills the window";
        // A font applied later changes the ticker, not the window's height.
        TTickerScrollAttributes a;
        a.Assign(w.Frame().Attributes());
        // The new sizes are 30 and then 52 pixels, which would clearly change the window if its
        // height still followed the font.
        a.Font.Height = -(pixels + 30);
        w.Frame().ApplySettings(a, w.Frame().Symbols());
        QCoreApplication::processEvents();
        EXPECT_EQ(w.height(), 2 * t + 2) << pixels;
        EXPECT_TRUE(w.Modified());
    }
}

} // namespace

// A strategy painted on its chart: its signs at the bars of its events,
// above the bar for sells and long exits, below for buys and short exits,
// with their labels and profit lines; the picture is saved beside the build.
#include "StrategyFixture.h"
#include "base/controls/QvPaintStyle.h"
#include "chart/ChartAxis.h"
#include "chart/ChartWindow.h"
#include "chart/DateAxis.h"
#include "chart/MainChart.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QResizeEvent>
#include <gtest/gtest.h>

namespace {

int Count(const QImage& image, const QRect& area, QRgb colour)
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

// A 1200 x 600 chart of Colour with a breakout strategy that trades both
// ways over 100 bars, all shown.
void BothSidedBreakout(StrategyChart& c, TColor Colour, bool ProfitLines = true)
{
    const QSize old = c.chart->size();
    c.chart->resize(1200, 600);
    // A hidden widget gets its resize event when shown: lay the panes out now.
    QResizeEvent resized(c.chart->size(), old);
    QCoreApplication::sendEvent(c.chart.get(), &resized);
    c.chart->SetColor(Colour);
    c.Feed(WalkBars(100, 11));
    c.strategy->SetWindow(c.series->Window());
    c.strategy->SetStrategyName("Breakout");
    c.strategy->FMaxBarsBack = 12;
    c.strategy->FDisplayProfitLine = ProfitLines;
    c.Add("TChanBrkOutIntraBar", etBuy | etSell, {{"Periods", 10}});
    c.Add("TTrailingStop", etExitLong | etExitShort, {{"Periods", 3}});
    c.strategy->Refresh();
    c.chart->SetDisplayedDates(c.series->GetDate(0), c.series->GetDate(99));
    c.chart->UpdateVisibleRange();
}

TEST(StrategyPicture, SignsAtTheEventBarsOfABothSidedStrategy)
{
    StrategyChart c;
    BothSidedBreakout(c, clBlack);
    QImage image(c.chart->size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        c.chart->PaintChart(painter, c.chart->rect(), pmScreen);
    }
    ASSERT_TRUE(image.save(QDir(HV_TEST_OUTPUT_DIR).filePath("strategy_signals.png")));

    const auto& events = c.strategy->TradeEvents();
    ASSERT_GT(events.size(), 6u);
    TChartAxis* axis = c.strategy->GetScaleAxis();
    TDateAxis* dates = c.chart->DateAxis();
    int checked = 0;
    for (const TTradeEvent& e : events) {
        const int bar = c.series->DateToBar(true, e.Date);
        const int x = dates->DateToX(false, e.Date);
        const bool above = e.EventType == etSell || e.EventType == etExitLong;
        const int edge = axis->ValueToY(above ? c.series->GetValue(bar, 1) : c.series->GetValue(bar, 2));
        const QRect cell = above ? QRect(x - 7, edge - 18, 15, 18) : QRect(x - 7, edge, 15, 18);
        const TColor colour = e.EventType == etBuy    ? c.strategy->FEntryColor
                              : e.EventType == etSell ? c.strategy->FEntryColorShort
                                                      : c.strategy->FExitColor;
        EXPECT_GT(Count(image, cell, ColorToQColor(colour).rgb()), 8)
            << TStrategy::EventTypeName(e.EventType).toStdString() << " at bar " << bar;
        ++checked;
    }
    EXPECT_EQ(checked, static_cast<int>(events.size()));
    // The hint names the strategy, the signal and the price.
    const QString hint = c.strategy->GetHint(events[0].Date);
    EXPECT_TRUE(hint.startsWith("Strategy: Breakout\r\nSignal: Channel Breakout Intrabar Entry\r\nDate: "))
        << hint.toStdString();
    EXPECT_TRUE(hint.endsWith(QString::asprintf("Price: %.4f", events[0].Price))) << hint.toStdString();
    EXPECT_TRUE(c.strategy->IsEmptyBar(0));
    EXPECT_FALSE(c.strategy->IsEmptyBar(c.series->DateToBar(true, events[0].Date)));
}

} // namespace

namespace {

// Pixels of Area that are not Colour.
int CountOther(const QImage& image, const QRect& area, QRgb colour)
{
    const QRect r = area.intersected(image.rect());
    return r.width() * r.height() - Count(image, r, colour);
}

// The strategy alone painted in Mode over a plain image of Fill, its axes
// fitted by a paint of the whole chart first.
QImage PaintStrategy(StrategyChart& c, TPaintMode Mode, QColor Fill)
{
    QImage image(c.chart->size(), QImage::Format_RGB32);
    {
        QPainter painter(&image);
        c.chart->PaintChart(painter, c.chart->rect(), pmScreen);
    }
    image.fill(Fill);
    QPainter painter(&image);
    c.strategy->Paint(painter, c.series->Window()->PlotRect(), Mode, c.chart->DisplayedFirst(),
                      c.chart->DisplayedLast(), c.strategy->GetScaleAxis(), c.chart->DateAxis());
    return image;
}

// The default white exit signs and labels on a white chart, on the screen
// and on paper, and on a black chart printed on white paper: each sign and
// label stands out from the ground, and a label covers nothing beneath it
// with a box of the ground's colour.
TEST(StrategyPicture, SignsAndLabelsReadOnAnyGroundAndCutNothing)
{
    const struct {
        const char* Why;
        TColor Chart;
        TPaintMode Mode;
    } cases[] = {
        {"white chart on the screen", clWhite, pmScreen},
        {"white chart printed in colour", clWhite, pmPrintLight},
        {"black chart printed in colour", clBlack, pmPrintColor},
        {"black chart on the screen", clBlack, pmScreen},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Why);
        StrategyChart c;
        BothSidedBreakout(c, k.Chart, false);
        ASSERT_EQ(ColorToRGB(c.strategy->FExitColor), clWhite) << "the default exit colour";
        ASSERT_EQ(ColorToRGB(c.strategy->FLabelColor), clWhite) << "the default label colour";

        const QRgb ground = ColorToQColor(ColorForPaintMode(k.Chart, k.Mode, false)).rgb();
        const QImage labelled = PaintStrategy(c, k.Mode, QColor::fromRgb(ground));
        c.strategy->FDisplayLabels = false;
        const QImage bare = PaintStrategy(c, k.Mode, QColor::fromRgb(ground));
        c.strategy->FDisplayLabels = true;
        int exits = 0;
        for (const TTradeEvent& e : c.strategy->TradeEvents()) {
            if (e.EventType != etExitLong && e.EventType != etExitShort)
                continue;
            const int bar = c.series->DateToBar(true, e.Date);
            const int x = c.chart->DateAxis()->DateToX(false, e.Date);
            const bool above = e.EventType == etExitLong;
            const int edge = c.strategy->GetScaleAxis()->ValueToY(c.series->GetValue(bar, above ? 1 : 2));
            const QRect cell = above ? QRect(x - 7, edge - 18, 15, 18) : QRect(x - 7, edge, 15, 18);
            EXPECT_GT(CountOther(bare, cell, ground), 8) << "the exit sign at bar " << bar;
            ++exits;
        }
        EXPECT_GT(exits, 2);
        EXPECT_GT(CountOther(labelled, labelled.rect(), ground) - CountOther(bare, bare.rect(), ground), 100)
            << "the labels show";

        // Over a grey standing for the grid, lines and bars: no label box.
        const QImage over = PaintStrategy(c, k.Mode, QColor(0x80, 0x80, 0x80));
        EXPECT_EQ(Count(over, over.rect(), ground), 0) << "pixels of the ground's colour cut into what lies beneath";
        if (k.Mode == pmScreen)
            ASSERT_TRUE(labelled.save(
                QDir(HV_TEST_OUTPUT_DIR)
                    .filePath(
                        QStringLiteral("strategy_signals_on_%1.png").arg(k.Chart == clWhite ? "white" : "black"))));
    }
}

} // namespace

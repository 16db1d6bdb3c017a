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

TEST(StrategyPicture, SignsAtTheEventBarsOfABothSidedStrategy)
{
    StrategyChart c;
    const QSize old = c.chart->size();
    c.chart->resize(1200, 600);
    // A hidden widget gets its resize event when shown: lay the panes out now.
    QResizeEvent resized(c.chart->size(), old);
    QCoreApplication::sendEvent(c.chart.get(), &resized);
    c.chart->SetColor(clBlack);
    c.Feed(WalkBars(100, 11));
    c.strategy->SetWindow(c.series->Window());
    c.strategy->SetStrategyName("Breakout");
    c.strategy->FMaxBarsBack = 12;
    c.Add("TChanBrkOutIntraBar", etBuy | etSell, {{"Periods", 10}});
    c.Add("TTrailingStop", etExitLong | etExitShort, {{"Periods", 3}});
    c.strategy->Refresh();
    c.chart->SetDisplayedDates(c.series->GetDate(0), c.series->GetDate(99));
    c.chart->UpdateVisibleRange();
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

// A chart of the sample data with studies over the prices and in panes of their
// own, painted under the offscreen platform and saved beside the build.
#include "SampleBars.h"
#include "StudyFixture.h"
#include "base/controls/QvPaintStyle.h"
#include "chart/ChartWindow.h"
#include "indicators/studies/ClassicStudies.h"
#include "indicators/studies/IndicatorLines.h"
#include "indicators/studies/IndicatorParams.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

template <class T> T* Add(StudyChart& c, TChartWindow* pane)
{
    auto* s = new T(c.chart.get());
    s->SetSource(0, c.series);
    s->SetWindow(pane);
    return s;
}

int CountColour(const QImage& image, const QRect& area, QRgb colour)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

TEST(StudyPicture, SampleDataChartWithStudiesInFourPanesAndTheirMarkers)
{
    StudyChart c;
    c.chart->resize(1200, 800);
    c.chart->SetColor(clBlack);
    c.chart->SetFontColor(clSilver);
    c.chart->SetCaptionFields(CaptionBit(cfIndicator) | CaptionBit(cfParameters));
    // The last 160 days of a symbol of the sample data.
    const std::vector<TFakeBar> all = SampleDailyBars("ORVA");
    c.Feed(std::vector<TFakeBar>(all.end() - 160, all.end()));
    TChartWindow* prices = c.series->Window();
    auto* average = Add<TMovingAverage>(c, prices);
    auto* bands = Add<TBollingerBands>(c, prices);
    bands->GetLine(0)->SetColor(clAqua);
    bands->GetLine(1)->SetColor(clAqua);
    auto* sar = Add<TParabolic>(c, prices);
    sar->GetLine(0)->SetWeight(3);
    auto* volume = Add<TVolumeIndicator>(c, c.chart->AddWindow(false));
    auto* rsi = Add<TRelativeStrengthIndex>(c, c.chart->AddWindow(false));
    auto* stochastic = Add<TStochastic>(c, c.chart->AddWindow(false));
    for (TChartIndicator* s : std::initializer_list<TChartIndicator*>{average, bands, sar, volume, rsi, stochastic})
        s->SetMaxBarsBack(20);
    c.chart->SetDisplayedDates(c.series->GetDate(0), c.series->GetDate(159));
    c.chart->UpdateVisibleRange();

    QImage image(c.chart->size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        c.chart->PaintChart(painter, c.chart->rect(), pmScreen);
    }
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath("../studies_chart.png");
    ASSERT_TRUE(image.save(path));

    // Each study drew its lines in its pane, in its colours.
    auto paneRect = [&](TChartWindow* pane) {
        return QRect(0, pane->Top(), c.chart->width() - c.chart->RightZoneWidth() - 1, pane->Height());
    };
    EXPECT_GT(CountColour(image, paneRect(prices), ColorToQColor(clRed).rgb()), 100) << "moving average";
    EXPECT_GT(CountColour(image, paneRect(prices), ColorToQColor(clAqua).rgb()), 200) << "bands";
    EXPECT_GT(CountColour(image, paneRect(volume->Window()), ColorToQColor(clYellow).rgb()), 500) << "volume bars";
    EXPECT_GT(CountColour(image, paneRect(rsi->Window()), ColorToQColor(clRed).rgb()), 100) << "RSI";
    EXPECT_GT(CountColour(image, paneRect(rsi->Window()), ColorToQColor(clBlue).rgb()), 100) << "RSI zones";
    EXPECT_GT(CountColour(image, paneRect(stochastic->Window()), ColorToQColor(clNavy).rgb()), 100) << "levels";
    // The last values and the levels marked on the value axis.
    auto axisRect = [&](TChartWindow* pane) {
        return QRect(c.chart->width() - c.chart->RightZoneWidth(), pane->Top(), c.chart->RightZoneWidth() - 1,
                     pane->Height());
    };
    EXPECT_GT(CountColour(image, axisRect(rsi->Window()), ColorToQColor(clRed).rgb()), 100) << "RSI marker";
    EXPECT_GT(CountColour(image, axisRect(rsi->Window()), ColorToQColor(clBlue).rgb()), 100) << "zone markers";
}

// A study over the prices scaled as its source, on its own axis, in a
// semi-logarithmic price pane: its line is laid out as the bars are, so
// that a value stands at the row the price axis gives it.
TEST(StudyPicture, AStudyScaledAsItsSourceFollowsASemiLogPriceAxis)
{
    StudyChart c;
    c.chart->resize(1000, 600);
    // Prices from 10 to about 200, where semi-log and linear rows differ most.
    std::vector<TFakeBar> bars;
    for (int i = 0; i < 120; ++i) {
        const double p = 10 * std::pow(1.025, i);
        bars.push_back({40000.0 + i, p, p * 1.01, p * 1.02, p * 0.98, 1000});
    }
    c.Feed(bars);
    c.series->SetSemiLogScale(true);
    auto* average = Add<TMovingAverage>(c, c.series->Window());
    // As a Java study drawn over its source is: on an axis of its own.
    average->SetScalePosition(spAutomatic);
    average->SetScaleType(stAsSource);
    c.chart->SetDisplayedDates(c.series->GetDate(0), c.series->GetDate(119));
    c.chart->UpdateVisibleRange();
    QImage image(c.chart->size(), QImage::Format_RGB32);
    {
        QPainter painter(&image);
        c.chart->PaintChart(painter, c.chart->rect(), pmScreen);
    }
    ASSERT_TRUE(c.series->GetScaleAxis()->IsSemiLog());
    for (const double value : {15.0, 40.0, 63.4, 120.0})
        EXPECT_EQ(average->GetScaleAxis()->ValueToY(value), c.series->GetScaleAxis()->ValueToY(value)) << value;
}

} // namespace

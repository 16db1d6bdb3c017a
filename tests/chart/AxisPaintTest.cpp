// The value and date axes painted onto an image through their host
// interface, with no chart widget behind them.
#include "chart/ChartAxis.h"
#include "chart/ChartAxisHost.h"
#include "chart/ChartViewport.h"
#include "chart/DateAxis.h"
#include "platform/Colors.h"
#include "platform/DateTime.h"
#include "../WidgetApp.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// A chart side with fixed settings and no price series behind the slots.
class TFakeAxisHost final : public IChartAxisHost {
public:
    // The fixed pixel size keeps label heights and widths independent of the screen resolution;
    // the pixel boxes searched by the tests are sized for it.
    QFont Font = [] {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(11);
        return f;
    }();
    TChartPeriodicity Period = cpDaily;
    int LeftZone = 0, RightZone = 0;

    QFont AxisFont() const override { return Font; }
    TColor AxisLinesColor() const override { return clRed; }
    TColor XAxisTextColor() const override { return clWhite; }
    TColor YAxisTextColor() const override { return clWhite; }
    int LeftAxisWidth() const override { return 7; }
    int RightAxisWidth() const override { return 7; }
    int LeftZoneWidth() const override { return LeftZone; }
    int RightZoneWidth() const override { return RightZone; }
    bool DisplaySwimmingBar() const override { return false; }
    bool DisplaySwimmingBarWidely() const override { return false; }
    void AxisLookChanged() override {}
    TChartPeriodicity Periodicity() const override { return Period; }
    int Interval() const override { return Period == cpIntraday ? 60 : 0; }
    int TimeZone() const override { return 1000; }
    // Margin() hands this to the axis as the number of future slots. It adds no dates by itself,
    // so a test must append that many of its own.
    int FutureSlots = 0;
    int Margin() const override { return FutureSlots; }
    bool ShowHolidays() const override { return true; }
    bool ShowWeekends() const override { return true; }
    TSessionBreaksMode SessionBreaksMode() const override { return sbEndOfDay; }
    bool HasMainSeries() const override { return true; }
    bool NonTimeSlots() const override { return false; }
    bool VolumeWidthSlots() const override { return false; }
    double SlotWeight(TDateTime) const override { return 1; }
    TChartDataSource* MainDataSource() const override { return nullptr; }
    TMainChart* MainSeries() const override { return nullptr; }
    std::vector<TMainChart*> PriceSeries() const override { return {}; }
    bool IsReading() const override { return false; }
    void SlotsRebuilt() override {}
};

using TLabels = std::vector<std::pair<int, QString>>;

QImage Blank(int Width, int Height)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

// Compares with pure red, the colour AxisLinesColor() gives, so a tick blended with the black
// background would not count.
bool IsRed(const QImage& Image, int X, int Y)
{
    return Image.pixel(X, Y) == qRgb(255, 0, 0);
}

// Text ink (the labels are white on black) inside Box.
bool HasText(const QImage& Image, const QRect& Box)
{
    // A box around a label near the image border can reach outside, for example a label at row 2
    // gives a box starting at -2, and pixel() needs valid coordinates. A box wholly outside leaves
    // nothing to scan and yields false.
    const QRect r = Box.intersected(Image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(Image.pixel(x, y)) > 128 && !IsRed(Image, x, y))
                return true;
    return false;
}

} // namespace

TEST(AxisPaint, ValueAxisLabelsStandAtTheirValuesRows)
{
    WidgetTestApp();
    TFakeAxisHost host;
    struct Label {
        double value;
        const char* text;
    };
    struct Case {
        double low, high;
        int height;
        // The low bound has no label but the high one does: 0 to 1000 in steps of 200 gives five
        // labels, starting at 200.
        std::vector<Label> labels; // bottom up
    };
    // The scale of 1/10000 (no users) shows the decimals of the step, not
    // all four: "99.5", "200", "0.002".
    const std::vector<Case> cases = {
        {98.5,
         101.5,
         300,
         {{99, "99.0"}, {99.5, "99.5"}, {100, "100.0"}, {100.5, "100.5"}, {101, "101.0"}, {101.5, "101.5"}}},
        {0, 1000, 200, {{200, "200"}, {400, "400"}, {600, "600"}, {800, "800"}, {1000, "1000"}}},
        {-0.004, 0.006, 240, {{-0.002, "-0.002"}, {0, "0.000"}, {0.002, "0.002"}, {0.004, "0.004"}, {0.006, "0.006"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + " .. " + std::to_string(c.high));
        TChartAxis axis(nullptr, &host);
        const QRect rect(0, 0, 60, c.height);
        // The scale must be fitted before painting. ValueToY() later reads the same scale, so the
        // expected rows follow from the axis and not from fixed numbers.
        axis.FitScale(rect, c.low, c.high);
        QImage image = Blank(rect.width(), rect.height());
        {
            // The painter lives in its own block so that it has finished with the image before the
            // pixels are read.
            QPainter painter(&image);
            axis.Paint(painter, rect, pmScreen, false);
        }
        const TLabels& drawn = axis.Labels();
        ASSERT_EQ(drawn.size(), c.labels.size());
        for (size_t i = 0; i < drawn.size(); ++i) {
            const auto& [row, text] = drawn[i];
            EXPECT_EQ(text.toStdString(), c.labels[i].text);
            EXPECT_EQ(row, axis.ValueToY(c.labels[i].value)) << text.toStdString();
            // Column 3 lies within the 7 pixels the host gives as axis width, and the text box
            // starts at column 8, so tick and text are looked for in separate places.
            EXPECT_TRUE(IsRed(image, 3, row)) << "the tick of " << text.toStdString();
            EXPECT_TRUE(HasText(image, QRect(8, row - 4, 50, 9))) << "the text of " << text.toStdString();
        }
        EXPECT_EQ(axis.GridRows().size(), c.labels.size()) << "a grid line at every label";
    }
}

TEST(AxisPaint, DateAxisLabelsStandAtTheirSlotsColumns)
{
    WidgetTestApp();
    struct Label {
        TDateTime date;
        const char* text;
    };
    struct Case {
        TChartPeriodicity period;
        TDateTime first;
        // In days, the unit of TDateTime: 1/24 puts the slots an hour apart.
        double step;
        int count;
        int width;
        std::vector<Label> labels;
    };
    const auto day = [](int y, int m, int d) { return EncodeDate(y, m, d); };
    const auto hour = [&](int d, int h) { return day(2024, 5, d) + h / 24.0; };
    // In the first case 90 slots share 600 pixels, under 7 each. The day numbers fall on Sundays,
    // but 3 December, 31 December and 4 February get none: they lie one to three slots from a
    // month or year label, at most 20 pixels. In the second case 1 January 2023 is 55 slots from
    // the end at 0.4 pixels each, which leaves about 22 pixels.
    const std::vector<Case> cases = {
        // Three months of days: the year, month names and week starts.
        {cpDaily,
         day(2023, 11, 20),
         1,
         90,
         600,
         {{day(2023, 11, 20), "2023"},
          {day(2023, 11, 26), "26"},
          {day(2023, 12, 1), "Dec"},
          {day(2023, 12, 10), "10"},
          {day(2023, 12, 17), "17"},
          {day(2023, 12, 24), "24"},
          {day(2024, 1, 1), "2024"},
          {day(2024, 1, 7), "7"},
          {day(2024, 1, 14), "14"},
          {day(2024, 1, 21), "21"},
          {day(2024, 1, 28), "28"},
          {day(2024, 2, 1), "Feb"},
          {day(2024, 2, 11), "11"}}},
        // Three years squeezed: years only, the last one too close to the end.
        {cpDaily,
         day(2020, 6, 1),
         1,
         1000,
         400,
         {{day(2020, 6, 1), "2020"}, {day(2021, 1, 1), "2021"}, {day(2022, 1, 1), "2022"}}},
        // Hours across midnight: the dates and the times between them.
        {cpIntraday,
         hour(14, 20),
         1 / 24.0,
         12,
         400,
         {{hour(14, 20), "14 May"},
          {hour(14, 22), "22:00"},
          {hour(15, 0), "15 May"},
          {hour(15, 2), "02:00"},
          {hour(15, 4), "04:00"},
          {hour(15, 6), "06:00"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.labels.front().text);
        TFakeAxisHost host;
        host.Period = c.period;
        TChartViewport viewport;
        TDateAxis axis(host, viewport);
        // Each date is computed from the first, so the rounding of 1/24 does not build up from
        // slot to slot.
        for (int i = 0; i < c.count; ++i)
            axis.AddDate(c.first + i * c.step);
        // Comes after the slots are added, so that the view spans them all.
        viewport.ShowAllSlots();
        QImage image = Blank(c.width, 30);
        {
            QPainter painter(&image);
            axis.PaintTo(painter, image.rect(), pmScreen);
        }
        const TLabels& drawn = axis.Labels();
        ASSERT_EQ(drawn.size(), c.labels.size());
        for (size_t i = 0; i < drawn.size(); ++i) {
            const auto& [x, text] = drawn[i];
            EXPECT_EQ(text.toStdString(), c.labels[i].text);
            // The expected column comes from the axis's own mapping, so what is checked is that
            // labels, ticks and DateToX() agree.
            EXPECT_EQ(x, axis.DateToX(false, c.labels[i].date)) << text.toStdString();
            EXPECT_TRUE(IsRed(image, x, 2)) << "the tick of " << text.toStdString();
            EXPECT_TRUE(HasText(image, QRect(x + 2, 4, 20, 14))) << "the text of " << text.toStdString();
        }
    }
}

// Whatever the zoom, the axis names the year of its first slot and every
// year it enters, and no two labels run into each other.
TEST(AxisPaint, DateAxisNamesEveryYearItShowsAtEveryZoom)
{
    WidgetTestApp();
    // Starting on 1 February means that "2022" has to come from the rule for the first slot, as no
    // year begins there. The range holds 515 days: about half a pixel each at width 250, nearly 8
    // at 4000.
    const TDateTime first = EncodeDate(2022, 2, 1), last = EncodeDate(2023, 6, 30);
    const QFontMetrics fm(TFakeAxisHost().Font);
    for (int width : {250, 400, 600, 900, 1400, 2400, 4000}) {
        SCOPED_TRACE(width);
        TFakeAxisHost host;
        TChartViewport viewport;
        TDateAxis axis(host, viewport);
        for (TDateTime d = first; d <= last; d += 1)
            axis.AddDate(d);
        viewport.ShowAllSlots();
        QImage image = Blank(width, 30);
        {
            QPainter painter(&image);
            axis.PaintTo(painter, image.rect(), pmScreen);
        }
        const TLabels& drawn = axis.Labels();
        // Kept in the order of drawn, so a position found here is also an index into drawn.
        std::vector<QString> texts;
        for (const auto& [x, text] : drawn)
            texts.push_back(text);
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn.front().second, QStringLiteral("2022")) << "the first slot's year";
        const auto year = std::find(texts.begin(), texts.end(), QStringLiteral("2023"));
        ASSERT_NE(year, texts.end()) << "the year change is labelled";
        EXPECT_EQ(drawn[size_t(year - texts.begin())].first, axis.DateToX(false, EncodeDate(2023, 1, 1)));
        // The distance between two starts must cover the earlier text and 4 pixels more: a text 24
        // pixels wide at 100 allows the next label from 128 on.
        for (size_t i = 1; i < drawn.size(); ++i)
            EXPECT_GE(drawn[i].first, drawn[i - 1].first + fm.horizontalAdvance(drawn[i - 1].second) + 4)
                << drawn[i - 1].second.toStdString() << " runs into " << drawn[i].second.toStdString();
    }
}

// A tick chart without ticks has only its future slots: the minutes still
// to come are not labelled, while ticks that came are.
TEST(AxisPaint, ATickChartLabelsNoMinutesStillToCome)
{
    WidgetTestApp();
    const TDateTime start = EncodeDate(2024, 5, 14) + 10 / 24.0;
    // With 0, all ten slots lie in the future; with 6, slots 0 to 5 are ticks that came and 6 to
    // 15 are still to come.
    for (int ticks : {0, 6}) {
        SCOPED_TRACE(ticks);
        TFakeAxisHost host;
        host.Period = cpTicks;
        host.FutureSlots = 10;
        TChartViewport viewport;
        TDateAxis axis(host, viewport);
        for (int i = 0; i < ticks + host.FutureSlots; ++i)
            axis.AddDate(start + i / double(MinsPerDay));
        viewport.ShowAllSlots();
        QImage image = Blank(800, 30);
        {
            QPainter painter(&image);
            axis.PaintTo(painter, image.rect(), pmScreen);
        }
        int times = 0;
        // A colon marks a time; the date label of the first slot has none.
        for (const auto& [x, text] : axis.Labels())
            if (text.contains(QLatin1Char(':'))) {
                ++times;
                // The bound is the column of the first future slot. Without ticks that is the
                // first slot itself.
                EXPECT_LT(x, axis.DateToX(false, start + ticks / double(MinsPerDay)))
                    << text.toStdString() << " labels a minute still to come";
            }
        // Six ticks give five times, since the first slot shows a date; for no ticks max() turns
        // -1 into 0.
        EXPECT_EQ(times, std::max(ticks - 1, 0)) << "every tick's minute after the first slot's date";
    }
}

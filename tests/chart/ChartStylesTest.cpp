/*
 * Paints a price series in its chart styles into an image and checks single pixels, colour counts
 * and the items that converted styles build from the bars. StyledChart feeds forty bars of a sine
 * wave and turns a bar and a price into a pixel through the chart's own axes. Those axes are laid
 * out by painting, so a test sets the style, renders, and asks for columns and rows after that.
 * The other tests replace the bars of the fake source and report them as loaded, to follow bricks,
 * columns and the hint with small numbers.
 */
#include "ChartFakes.h"

#include "chart/ChartWindow.h"

#include <QDate>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPicture>
#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr TColor background = clBlack;

// Forty daily bars swinging between about 11 and 19, each opening at the
// previous close, with volumes 100, 150, 200 in turn.
struct StyledChart : SeriesChart {
    StyledChart()
    {
        chart->resize(640, 360);
        chart->AlignControls();
        chart->SetColor(background);
        chart->SetPeriodicity(cpDaily);
        double previous = 15;
        for (int i = 0; i < 40; ++i) {
            // Closes follow 15 plus or minus 4. Bar 0 opens and closes at 15, so the half point
            // added on both sides gives it a high of 15.5 and a low of 14.5.
            const double close = 15 + 4 * std::sin(i * 0.35);
            source->bars.push_back({EncodeDate(2024, 1, 1) + i, previous, close, std::max(previous, close) + 0.5,
                                    std::min(previous, close) - 0.5, 100.0 + 50 * (i % 3)});
            previous = close;
        }
        // With -1 the source reports a complete load; other tests pass the date of a bar to report
        // a change near the end.
        source->DoDataLoaded(-1);
    }

    // The white fill differs from the black chart background, so a spot the chart leaves unpainted
    // does not pass for background.
    QImage Render()
    {
        QImage image(chart->size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        chart->PaintChart(painter, chart->rect(), pmScreen);
        return image;
    }
    // A bar is looked up by its date, since the axis counts date slots and not the bars of this
    // series.
    int Column(int bar) const { return chart->DateAxis()->IndexToX(chart->DateAxis()->FindDate(series->GetDate(bar))); }
    int Row(double value) const { return series->GetScaleAxis()->ValueToY(value); }
    // Counts exact matches within the bounds of the series' pane, a true comparison adding 1. A
    // blended pixel at the edge of a smoothed line would not count.
    int Count(const QImage& image, QRgb color) const
    {
        int n = 0;
        const QRect plot = series->Window()->BoundsRect();
        for (int y = plot.top(); y <= plot.bottom(); ++y)
            for (int x = plot.left(); x <= plot.right(); ++x)
                n += image.pixel(x, y) == color;
        return n;
    }
};

const QRgb up = qRgb(0, 255, 0);
const QRgb down = qRgb(255, 0, 0);
const QRgb wick = qRgb(128, 128, 128);
const QRgb back = qRgb(0, 0, 0);

} // namespace

TEST(ChartStyles, EveryStylePaintsTheSameHistory)
{
    StyledChart c;
    TMainChart& s = *c.series;
    const TSymbolDataList& d = s.Data();
    ASSERT_EQ(d.Count(), 40);
    // Bar 3 rises on bar 2 and closes above its open: a hollow up candle.
    // Bar 12 falls: closes below its open, a filled down candle.
    ASSERT_GT(d.Close[3], d.Close[2]);
    // Bar 3 closes near 18.47 after 17.58 and bar 12 near 11.51 after 12.40. As a bar opens at the
    // previous close, the same numbers are their opens and closes.
    ASSERT_LT(d.Close[12], d.Close[11]);

    s.SetStyle(csCandleSticks);
    QImage image = c.Render();
    image.save(ScreenshotPath(QStringLiteral("chart_style_candles.png")));
    // Halfway between open and close, a row well inside the body, away from its top and bottom
    // edges.
    const int mid3 = c.Row((d.Open[3] + d.Close[3]) / 2);
    EXPECT_EQ(image.pixel(c.Column(3), mid3), back) << "a rising candle is hollow";
    // Walks left from the centre to the first pixel that is not background, stopping at the
    // image's edge. It must end at least two pixels out, or the body would be no wider than a
    // wick.
    int edge = c.Column(3);
    while (edge > 0 && image.pixel(edge, mid3) == back)
        --edge;
    EXPECT_EQ(image.pixel(edge, mid3), up) << "its outline in the up colour";
    EXPECT_LT(edge, c.Column(3) - 1);
    EXPECT_EQ(image.pixel(c.Column(12), c.Row((d.Open[12] + d.Close[12]) / 2)), down) << "a falling candle is filled";
    // One row under the high is still above the body, because the high lies half a point over the
    // higher of open and close.
    EXPECT_EQ(image.pixel(c.Column(12), c.Row(d.High[12]) + 1), wick) << "the upper wick";

    s.SetStyle(csBars);
    image = c.Render();
    image.save(ScreenshotPath(QStringLiteral("chart_style_bars.png")));
    EXPECT_EQ(image.pixel(c.Column(3), c.Row((d.High[3] + d.Low[3]) / 2)), up) << "the high-low line";
    EXPECT_EQ(image.pixel(c.Column(3) + 3, c.Row(d.Close[3])), up) << "the close tick on the right";
    EXPECT_EQ(image.pixel(c.Column(3) - 3, c.Row(d.Open[3])), up) << "the open tick on the left";
    // Tells a bar with two separate ticks from one whose ticks run through on both sides.
    EXPECT_EQ(image.pixel(c.Column(3) + 3, c.Row(d.Open[3])), back) << "no tick right at the open";

    s.SetStyle(csLineOnClose);
    image = c.Render();
    image.save(ScreenshotPath(QStringLiteral("chart_style_line.png")));
    EXPECT_EQ(image.pixel(c.Column(3), c.Row(d.Close[3])), up);
    EXPECT_EQ(image.pixel(c.Column(12), c.Row(d.Close[12])), down);
    EXPECT_EQ(image.pixel(c.Column(3), c.Row(d.High[3])), back) << "nothing at the high";

    s.SetStyle(csEquiVolume);
    EXPECT_TRUE(c.chart->Equivolume());
    // Thirteen full rounds of 100, 150 and 200 and one more 100 add up to 5950, and 5950 / 40 =
    // 148.75. The formula gets there as 150 - 50 / 40, because 40 leaves a remainder of 1 when
    // divided by 3.
    EXPECT_DOUBLE_EQ(s.Average(), 150 - 50.0 / 40 * 0 - (40 % 3 == 1 ? 50.0 / 40 : 0)) << "mean of 100, 150, 200...";
    // Bar 2 has volume 200, so it is 200 / 148.75 or about 1.34 slots wide.
    EXPECT_DOUBLE_EQ(s.GetBarWidth(2), 200 / s.Average());
    image = c.Render();
    image.save(ScreenshotPath(QStringLiteral("chart_style_equivolume.png")));
    EXPECT_GT(c.Count(image, up), 100);
    EXPECT_EQ(image.pixel(c.Column(3) + 5, c.Row((d.High[3] + d.Low[3]) / 2)), back) << "the box is outlined";

    s.SetStyle(csCandleVolume);
    EXPECT_TRUE(c.chart->Equivolume());
    image = c.Render();
    EXPECT_GT(c.Count(image, down), 100);

    for (TChartStyle style : {csPointAndFigure, csKagi, csThreeLineBreak, csRenko}) {
        SCOPED_TRACE(style);
        s.SetStyle(style);
        EXPECT_FALSE(c.chart->Equivolume());
        ASSERT_GT(static_cast<int>(s.FormatItems().size()), 1);
        // d was bound before the style changed, so this also shows that the data behind it now
        // holds the converted bars.
        EXPECT_EQ(s.FormatItems().size(), static_cast<size_t>(d.Count())) << "bar k belongs to item k";
        image = c.Render();
        image.save(ScreenshotPath(QStringLiteral("chart_style_converted_%1.png").arg(style)));
        EXPECT_GT(c.Count(image, up), 20) << "rising items in the up colour";
        EXPECT_GT(c.Count(image, down), 20) << "falling items in the down colour";
    }

    // Three-line break: a falling line is filled, a rising one outlined.
    s.SetStyle(csThreeLineBreak);
    image = c.Render();
    for (int k = 0; k < d.Count(); ++k) {
        const TChartFormatItem& item = s.FormatItems()[static_cast<size_t>(k)];
        // In a line less than six rows high the middle lies too close to the outline to tell
        // filled from hollow.
        if (std::abs(c.Row(item.Start) - c.Row(item.End)) < 6)
            continue;
        const QRgb centre = image.pixel(c.Column(k), c.Row((item.Start + item.End) / 2));
        EXPECT_EQ(centre, item.End < item.Start ? down : back) << "line " << k << " at " << c.Column(k) << "," << c.Row((item.Start + item.End) / 2);
    }

    s.SetStyle(csCandleSticks);
    EXPECT_EQ(s.Data().Count(), 40) << "leaving a converted style reloads the plain bars";
}

// Candles are painted onto an image as filled runs: the same pixels as their
// outlines, fillings and wicks stroked by a painter without that shortcut
// (here a picture played back), wide and narrow, on the screen and in the
// hit map's pass.
TEST(ChartStyles, CandlesOnAnImageAreTheStrokedCandles)
{
    StyledChart c;
    TMainChart& s = *c.series;
    s.SetStyle(csCandleSticks);
    s.SetUnchangedColor(clYellow);
    // With forty bars on view these widths leave at most 16, 4 and 2.25 pixels for a bar, from a
    // full body down to hardly more than a wick.
    for (const int width : {640, 160, 90}) {
        c.chart->resize(width, 360);
        c.chart->AlignControls();
        c.Render(); // lays the axes out
        const QRect plot = s.Window()->PlotRect();
        for (const int pass : {pmScreen, pmHitMap}) {
            SCOPED_TRACE(std::to_string(width) + (pass == pmHitMap ? " hit map" : " screen"));
            // Both ways of painting run this same code, so a difference can come from the paint
            // device alone.
            const auto paint = [&](QPainter& painter) {
                painter.setClipRect(plot);
                s.Paint(painter, plot, pass, c.chart->DisplayedFirst(), c.chart->DisplayedLast(), s.GetScaleAxis(),
                        c.chart->DateAxis());
            };
            // The images start with undefined pixels and need the same fill, or untouched spots
            // would count as differences.
            QImage direct(c.chart->size(), QImage::Format_RGB32), stroked = direct;
            direct.fill(Qt::white);
            stroked.fill(Qt::white);
            {
                QPainter painter(&direct);
                paint(painter);
            }
            QPicture picture;
            {
                // The painter has to end before the picture is played, as the recording is
                // complete only then.
                QPainter painter(&picture);
                paint(painter);
            }
            {
                QPainter painter(&stroked);
                painter.drawPicture(0, 0, picture);
            }
            int differ = 0, inked = 0;
            for (int y = 0; y < direct.height(); ++y)
                for (int x = 0; x < direct.width(); ++x) {
                    differ += direct.pixel(x, y) != stroked.pixel(x, y);
                    inked += direct.pixel(x, y) != qRgb(255, 255, 255);
                }
            // Two blank images would be equal as well, so some ink is required first.
            EXPECT_GT(inked, 200);
            EXPECT_EQ(differ, 0);
        }
    }
}

TEST(ChartStyles, ConvertedStylesAreRefusedByASecondSeries)
{
    StyledChart c;
    auto* second = new TMainChart(c.chart.get());
    second->SetWindow(c.chart->GetWindow(0));
    second->SetStyle(csRenko);
    // The refused style leaves the one the series had; a style that converts nothing is accepted
    // below.
    EXPECT_EQ(second->Style(), csBars);
    second->SetStyle(csLineOnClose);
    EXPECT_EQ(second->Style(), csLineOnClose);
}

TEST(ChartStyles, ParameterChangesAndTicksRebuildTheLastColumn)
{
    StyledChart c;
    TMainChart& s = *c.series;
    c.source->bars.clear();
    c.source->bars.push_back({EncodeDate(2024, 1, 1), 100, 100, 100, 100, 1});
    c.source->bars.push_back({EncodeDate(2024, 1, 2), 100, 102.5, 102.5, 102.5, 1});
    c.source->DoDataLoaded(-1);
    s.SetStyle(csRenko);
    // From 100 to 102.5 there is room for one brick of 2, ending at 102; the rest of 0.5 makes no
    // brick.
    ASSERT_EQ(s.FormatItems().size(), 1u);
    EXPECT_EQ(s.FormatItems()[0].Count, 1);
    EXPECT_DOUBLE_EQ(s.GetBarWidth(0), 1);

    // A tick on the last bar extends the group by a brick.
    c.source->bars.back().close = c.source->bars.back().high = 104.5;
    c.source->DoDataLoaded(EncodeDate(2024, 1, 2));
    ASSERT_EQ(s.FormatItems().size(), 1u);
    EXPECT_EQ(s.FormatItems()[0].Count, 2);
    EXPECT_DOUBLE_EQ(s.FormatItems()[0].End, 104);
    EXPECT_DOUBLE_EQ(s.GetBarWidth(0), 2) << "a group is as wide as its bricks";

    TChartFormatParams p = s.FormatParams();
    p.RenkoBox = 1;
    s.SetFormatParams(p);
    // The same rise in bricks of 1 is 4 bricks, 100 to 104, rebuilt without a new load.
    EXPECT_EQ(s.FormatItems()[0].Count, 4);

    // Point and figure: a tick that falls far enough reverses the column.
    s.SetStyle(csPointAndFigure);
    ASSERT_EQ(s.FormatItems().size(), 1u);
    c.source->bars.push_back({EncodeDate(2024, 1, 3), 104.5, 103.5, 103.5, 103.5, 1});
    c.source->DoDataLoaded(EncodeDate(2024, 1, 2));
    EXPECT_EQ(s.FormatItems().size(), 1u) << "a small dip extends nothing and reverses nothing";
    // The dip to 103.5 was one point under the last close of 104.5; a low of 99.5 is five points
    // under it and starts a second, falling column.
    c.source->bars.back().low = 99.5;
    c.source->DoDataLoaded(EncodeDate(2024, 1, 3));
    ASSERT_EQ(s.FormatItems().size(), 2u) << "the tick reverses the column";
    EXPECT_LT(s.FormatItems()[1].End, s.FormatItems()[1].Start);
}

TEST(ChartStyles, HintShowsTheBarUnderTheDate)
{
    StyledChart c;
    TMainChart& s = *c.series;
    c.source->bars.clear();
    c.source->bars.push_back({EncodeDate(2024, 3, 4), 10.25, 11.5, 12, 10, 12345});
    c.source->DoDataLoaded(-1);
    // Noon of the day still belongs to its daily bar.
    const QString hint = s.GetHint(EncodeDate(2024, 3, 4) + 0.5);
    const QStringList lines = hint.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 7) << hint.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("TEST"));
    EXPECT_EQ(lines[1], QLocale().toString(QDate(2024, 3, 4), QLocale::ShortFormat)) << "a daily bar, no time of day";
    EXPECT_EQ(lines[2], QStringLiteral("Open: 10.25"));
    EXPECT_EQ(lines[3], QStringLiteral("High: 12"));
    EXPECT_EQ(lines[4], QStringLiteral("Low: 10"));
    EXPECT_EQ(lines[5], QStringLiteral("Close: 11.5"));
    // The expected volume is formatted by the same locale as the hint, so the test does not depend
    // on the separator for thousands.
    EXPECT_EQ(lines[6], QLocale().toString(12345.0, 'f', 0).prepend(QStringLiteral("Volume: ")));
    s.SetStyle(csPointAndFigure);
    // A converted column has neither an open nor a volume to show, so two lines are left, with no
    // line break at the end.
    EXPECT_EQ(s.GetHint(EncodeDate(2024, 3, 4)), QStringLiteral("High: 12\r\nLow: 10"));
}

/*
 * Builds charts in memory, paints them into a QImage or a text recorder, and checks single pixels,
 * counts of a colour and the colours of recorded texts. Where a test assembles a chart with data
 * by hand, the data source handler is set first, then series and panes are added, bars go into the
 * fake source, and DoDataLoaded hands them over before anything is painted. The handler also
 * stores the fake in a local pointer, which is null until the chart has asked for its source.
 * Screenshots are saved along the way, but no check reads them back.
 */
#include "ChartFakes.h"
#include "ThreePaneChart.h"

#include "base/controls/QvPaintStyle.h"
#include "base/controls/QvPrinter.h"
#include "base/controls/QvTextRecorder.h"
#include "chart/ChartWindow.h"
#include "chart/TransparentSplitter.h"

#include "platform/Stream.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Paints at the chart's current size, so chart coordinates are also image coordinates. The white
// fill acts as paper: a pixel the chart leaves alone reads as white, which the print checks depend
// on.
QImage Render(TOrvelChart& chart, TPaintMode mode)
{
    QImage image(chart.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    chart.PaintChart(painter, chart.rect(), mode);
    return image;
}

} // namespace

TEST(ChartPainting, TwoPanesOnScreenAndInTheBlackPrintPass)
{
    // The application object has to exist before the chart is built, because Qt widgets cannot be
    // created without one.
    ChartApp();
    TOrvelChart chart;
    chart.resize(480, 320);
    // The bytes are blue 0x2A, green 0x1A and red 0x10, thus RGB (16, 26, 42). Its channels
    // differ, so background leaking into the black print pass would be counted as coloured.
    const TColor background = MakeColor(0x2A1A10); // a dark blue, BGR
    chart.SetColor(background);
    chart.SetFontColor(clSilver);
    chart.SetPeriodicity(cpDaily);
    TFakeDataSource* source = nullptr;
    chart.OnCreateChartDataSource = [&source](QObject*, TChartDataSource*& ds) { ds = source = new TFakeDataSource; };
    auto* series = new TMainChart(&chart);
    chart.SetMainChart(series);
    TChartWindow* pricePane = chart.AddWindow(false);
    series->SetWindow(pricePane);
    auto* price = new TTestGraphics(&chart, clLime);
    price->SetWindow(pricePane);
    auto* oscillator = new TTestGraphics(&chart, clYellow);
    oscillator->values = {50, 20, 45, 80, 60, 30, 55, 40};
    oscillator->SetWindow(chart.AddWindow(false));
    // The columns checked below are counted from this width, so the test stops here if there is no
    // axis zone.
    ASSERT_GT(chart.RightZoneWidth(), 0);
    for (int i = 0; i < 90; ++i) // from Tuesday 2 January 2024, every day
        source->bars.push_back({EncodeDate(2024, 1, 2) + i, 10, 11, 12, 9, 1000});
    source->DoDataLoaded(-1);
    // Ninety bars on successive days give 100 dates: the axis holds ten slots more than there are
    // bars.
    ASSERT_EQ(chart.DateAxis()->GetDateCount(), 100);

    const QImage screen = Render(chart, pmScreen);
    screen.save(ScreenshotPath(QStringLiteral("chart_two_panes.png")));
    const QRgb bg = ColorToQColor(background).rgb();
    const QRgb red = qRgb(255, 0, 0);
    // The last column before the axis zone. On screen it is counted from the client rectangle,
    // since a frame takes the outer pixels; the paper check further down counts from the full
    // width instead.
    const int border = chart.ClientRect().left() + chart.ClientRect().width() - chart.RightZoneWidth() - 1;
    TChartWindow* upper = chart.GetWindow(0);
    TTransparentSplitter* splitter = chart.GetSplitter(0);
    const int middle = upper->Top() + upper->Height() / 2;
    const int splitterTop = splitter->BoundsRect().top();
    EXPECT_EQ(screen.pixel(border + 6, middle), bg) << "background in the axis zone";
    EXPECT_EQ(screen.pixel(border, middle), red) << "pane border before the right axis zone";
    EXPECT_EQ(screen.pixel(border + 4, splitterTop), red) << "splitter line across the axis zone";
    EXPECT_EQ(screen.pixel(10, splitterTop + 1), bg) << "the splitter does not fill its background";
    EXPECT_EQ(screen.pixel(10, chart.DateAxis()->BoundsRect().top()), red) << "date axis line";

    const QImage print = Render(chart, pmPrintBlack);
    print.save(ScreenshotPath(QStringLiteral("chart_two_panes_black.png")));
    int coloured = 0, dark = 0;
    for (int y = 0; y < print.height(); ++y)
        for (int x = 0; x < print.width(); ++x) {
            const QRgb p = print.pixel(x, y);
            // Equal channels mean some shade of grey, so softened edges of black lines and letters
            // still pass, while one tinted pixel fails the test.
            if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p))
                ++coloured;
            if (qGray(p) < 128)
                ++dark;
        }
    EXPECT_EQ(coloured, 0) << "the black print pass has no colour";
    EXPECT_GT(dark, 500) << "lines and captions are drawn in black";
    const int printBorder = chart.width() - chart.RightZoneWidth() - 1; // paper has no frame
    EXPECT_EQ(print.pixel(printBorder, 30), qRgb(0, 0, 0));
    EXPECT_EQ(print.pixel(printBorder + 6, 30), qRgb(255, 255, 255)) << "no background on paper";
}

TEST(ChartRender, ThreePanesOfCandlesLinesAndVolume)
{
    ThreePaneChart c(kThreePaneShown + 500);
    c.image.save(ScreenshotPath(QStringLiteral("chart_three_panes.png")));
    ASSERT_EQ(c.chart->GetWindowCount(), 3);
    // Both indexes are inclusive, hence the 1: slots 500 to 2499 are 2000 slots.
    const int shown = c.chart->LastIndex() - c.chart->FirstIndex() + 1;
    EXPECT_LE(shown, c.chart->width()) << "at most one slot per pixel";
    EXPECT_GT(shown, 1800);
    // Which colours each pane shows, counted over its plot.
    auto count = [&](int pane, QRgb colour) {
        const QRect r = c.chart->GetWindow(pane)->PlotRect();
        int n = 0;
        // QRect's right() and bottom() are the last pixels inside, so both loops include them.
        // Only exact colour matches add to the count; pixels blended at an edge are left out,
        // which is why the checks below use lower limits instead of exact counts.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += c.image.pixel(x, y) == colour;
        return n;
    };
    const QRgb up = ColorToQColor(c.series->UpColor()).rgb(), down = ColorToQColor(c.series->DownColor()).rgb();
    const QRgb gray = ColorToQColor(clGray).rgb(), navy = ColorToQColor(clNavy).rgb(),
               blue = ColorToQColor(clBlue).rgb();
    EXPECT_GT(count(0, up), 1000) << "rising candles";
    EXPECT_GT(count(0, down), 1000) << "falling candles";
    EXPECT_GT(count(0, blue), 500) << "a line over the candles";
    EXPECT_GT(count(1, gray), 5000) << "volume bars";
    EXPECT_EQ(count(1, up), 0) << "no candle in the volume pane";
    EXPECT_GT(count(2, navy), 500) << "a line of the third pane";
}

TEST(ChartPainting, TheFrameFollowsBorderStyleAndCtl3DAndIsStreamed)
{
    ChartApp();
    const TColor background = MakeColor(0x2A1A10);
    const QRgb bg = ColorToQColor(background).rgb();
    auto rgb = [](TColor c) { return ColorToQColor(c).rgb(); };
    // Outer is the pixel column at the very edge, inner the one next to it. The 3D frame is two
    // pixels wide, dark at the left and light at the right, which makes the chart look sunken.
    // With a frame of one pixel or none, the inner column is already background.
    const struct {
        TBorderStyle style;
        bool ctl3D;
        int width;
        QRgb outerLeft, innerLeft, outerRight, innerRight;
    } cases[] = {
        {bsSingle, true, 2, rgb(clBtnShadow), rgb(cl3DDkShadow), rgb(clBtnHighlight), rgb(cl3DLight)},
        {bsSingle, false, 1, rgb(clWindowFrame), bg, rgb(clWindowFrame), bg},
        {bsNone, true, 0, bg, bg, bg, bg},
    };
    for (const auto& k : cases) {
        TOrvelChart chart;
        EXPECT_EQ(chart.BorderStyle(), bsSingle) << "the default";
        EXPECT_TRUE(chart.Ctl3D()) << "the default";
        chart.resize(200, 150);
        chart.SetColor(background);
        chart.AddWindow(false);
        // Set by name to go through Qt's property system. An undeclared name would merely create a
        // dynamic property, and the width check would then fail for the two cases that differ from
        // the defaults.
        chart.setProperty("BorderStyle", QVariant::fromValue(k.style));
        chart.setProperty("Ctl3D", k.ctl3D);
        ASSERT_EQ(chart.BorderWidth(), k.width);
        EXPECT_EQ(chart.GetWindow(0)->BoundsRect().topLeft(), QPoint(k.width, k.width)) << "laid out inside the frame";
        // Rows run from 0 to 149, so a frame of 2 puts the axis's last row at 147.
        EXPECT_EQ(chart.DateAxis()->BoundsRect().bottom(), 149 - k.width);
        const QImage screen = Render(chart, pmScreen);
        const int y = 60;
        EXPECT_EQ(screen.pixel(0, y), k.outerLeft) << k.width;
        EXPECT_EQ(screen.pixel(1, y), k.innerLeft) << k.width;
        EXPECT_EQ(screen.pixel(199, y), k.outerRight) << k.width;
        EXPECT_EQ(screen.pixel(198, y), k.innerRight) << k.width;
        EXPECT_EQ(screen.pixel(2, y), bg) << k.width;
        if (k.width == 2)
            screen.save(ScreenshotPath(QStringLiteral("chart_frame.png")));
        // The chart's own background is dark, so white at the edge shows that neither frame nor
        // background was painted.
        EXPECT_EQ(Render(chart, pmPrintColor).pixel(0, y), qRgb(255, 255, 255)) << "no frame on paper";

        TMemoryStream stream;
        chart.SaveToStream(stream);
        // Saving leaves the position behind the written data; reading has to start from the
        // beginning.
        stream.SetPosition(0);
        // A new chart already has bsSingle and Ctl3D on, so it is the second and third cases that
        // prove the values travelled through the stream.
        TOrvelChart read;
        read.LoadFromStream(stream);
        EXPECT_EQ(read.BorderStyle(), k.style);
        EXPECT_EQ(read.Ctl3D(), k.ctl3D);
    }
}

TEST(ChartPainting, ALongCaptionEndsAtThePlotsEdge)
{
    SeriesChart s;
    s.chart->resize(240, 200);
    s.chart->AlignControls();
    s.source->quoteOpen = 10.25;
    s.source->quoteHigh = 11.5;
    s.source->quoteLow = 9.75;
    s.source->quoteVolume = 123456;
    s.Load({EncodeDate(2024, 5, 13), EncodeDate(2024, 5, 14), EncodeDate(2024, 5, 15)});
    ASSERT_GT(s.chart->RightZoneWidth(), 0);
    const QImage with = Render(*s.chart, pmScreen);
    // Clears the caption bit alone and keeps the other options, so the two images can differ only
    // by what the captions draw.
    s.chart->SetViewOptions(TChartViewOptions(s.chart->ViewOptions() & ~ViewBit(voShowCaptions)));
    const QImage without = Render(*s.chart, pmScreen);
    // The caption's row in the right axis zone looks the same with it or
    // without it.
    const int zone = s.chart->width() - s.chart->RightZoneWidth();
    int touched = 0;
    // Compares the top 25 rows from the first column of the axis zone to the chart's right edge.
    // With a zone of 50 pixels in the 240 wide chart that would be columns 190 to 239.
    for (int y = 0; y < 25; ++y)
        for (int x = zone; x < s.chart->width(); ++x)
            touched += with.pixel(x, y) != without.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(touched, 0) << "the caption runs into the price labels";
}

// What a printed page says, read back with the colour of each text: a chart
// on a light background prints its captions as shown, on a dark one its
// white texts print black; no text prints white on the white paper.
TEST(ChartPrinting, CaptionsStandOutOnThePaperWhateverTheBackground)
{
    ChartApp();
    // The pale colour is given as blue, green, red too: 0xF0F8FF is RGB (255, 248, 240).
    const struct {
        TColor background, font;
        const char* why;
    } cases[] = {
        {clWhite, clBlack, "a light chart's black texts stay black"},
        {MakeColor(0xF0F8FF), clNavy, "a pale chart's navy texts stay navy"},
        {clBlack, clWhite, "a dark chart's white texts print black"},
    };
    for (const auto& k : cases) {
        TOrvelChart chart;
        chart.resize(480, 320);
        chart.SetColor(k.background);
        // Captions and the two axes have separate text colours. All three are set alike, because
        // the loop at the end checks every text on the page, axis labels included.
        chart.SetFontColor(k.font);
        chart.SetXAxisTextColor(k.font);
        chart.SetYAxisTextColor(k.font);
        chart.SetPeriodicity(cpDaily);
        TFakeDataSource* source = nullptr;
        chart.OnCreateChartDataSource = [&source](QObject*, TChartDataSource*& ds) {
            ds = source = new TFakeDataSource;
        };
        auto* series = new TMainChart(&chart);
        chart.SetMainChart(series);
        TChartWindow* pane = chart.AddWindow(false);
        series->SetWindow(pane);
        auto* study = new TTestGraphics(&chart, clLime);
        // The study's object name is the text its caption prints, so it serves to find that
        // caption among the recorded texts.
        study->setObjectName("StudyOnPaper");
        study->SetWindow(pane);
        for (int i = 0; i < 30; ++i)
            source->bars.push_back({EncodeDate(2024, 1, 2) + i, 10, 11, 12, 9, 1000});
        source->DoDataLoaded(-1);

        TQvPageSettings page;
        // At 300 pixels per inch this is a page of 11 by 8.5 inches. The margin rectangle leaves
        // half an inch on each side: 150 + 3000 + 150 = 3300 across and 150 + 2250 + 150 = 2550
        // down.
        page.PageSize = QSize(3300, 2550);
        page.PixelsPerInch = QPoint(300, 300);
        page.MarginRect = QRect(150, 150, 3000, 2250);
        TQvTextRecorder paper(page.PageSize, 300);
        {
            // The inner block ends the painter before the recorder's texts are read.
            QPainter canvas(&paper);
            chart.PrintPage(canvas, false, true, QString(), QString(), page);
        }
        // Without this the loop below could find no caption at all and still pass.
        ASSERT_TRUE(paper.Holds("StudyOnPaper")) << k.why;
        const QColor expected = ColorToQColor(k.font == clWhite ? clBlack : k.font);
        for (const TQvTextRecorder::TText& t : paper.Texts()) {
            // Blank texts leave no mark on the paper, so their colour does not matter.
            if (t.Text.trimmed().isEmpty())
                continue;
            EXPECT_NE(t.Color, QColor(Qt::white)) << k.why << ": \"" << t.Text.toStdString() << "\"";
            if (t.Text == "StudyOnPaper") {
                EXPECT_EQ(t.Color, expected) << k.why;
            }
        }
    }
}

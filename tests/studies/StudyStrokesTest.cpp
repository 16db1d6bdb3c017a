// A study's lines, histograms, points and sticks painted onto an image in
// runs of one pen are the pixels of the same strokes drawn bar by bar (here
// with a composition that the runs do not take).
#include "StudyFixture.h"
#include "chart/ChartWindow.h"
#include "chart/OrvelChart.h"
#include "indicators/studies/ClassicStudies.h"
#include "indicators/studies/IndicatorLines.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Lines that change colour, weight and style along the bars, with gaps.
class TStrokeStudy : public TChartIndicator {
    Q_OBJECT
    HV_INDICATOR_CLASS(TStrokeStudy)
public:
    explicit TStrokeStudy(QObject* Owner) : TChartIndicator(Owner)
    {
        NameAfterClass();
        SetSourceSlots(1, skPriceSeries);
        Line = new TVariableParamsIndicatorLine(this, "Line", "Line");
        Columns = new TVariableParamsIndicatorLine(this, "Columns", "Columns");
        Marks = new TVariableParamsIndicatorLine(this, "Marks", "Marks");
        Sticks = new TEquiParamsIndicatorLine(this, "Sticks", "Sticks", clTeal, cisStick, 1);
        Sticks->SetStickSize(0.4);
        Level = new THorizontalIndicatorLine(this, "Level", "Level", clNavy, cisSolidLine, 1, 0.5, "");
        SetMainLine(Line);
    }
    static QString DisplayName(const QString&) { return QStringLiteral("Strokes"); }
    TVariableParamsIndicatorLine *Line, *Columns, *Marks;
    TEquiParamsIndicatorLine* Sticks;
    THorizontalIndicatorLine* Level;

protected:
    void DoCalculate(int Start) override
    {
        TDoubleArray scratch;
        const TDoubleArray& close = GetPrices(ptClose, 0, Start, scratch);
        static const TColor colours[] = {clRed, clBlue, clGreen, clFuchsia};
        static const TChartIndicatorStyle lineStyles[] = {cisSolidLine, cisSolidLine, cisDashLine, cisSolidLine};
        for (int i = Start; i < BarCount(); ++i) {
            const size_t k = static_cast<size_t>(i);
            // The first bar has no previous close, so its change is 0 instead of a read before the
            // start of the array.
            const double change = i > 0 ? close[k] - close[k - 1] : 0;
            // Bars 34, 35 and 36 of every 37 have no value. As 37 shares no factor with the 9, 23
            // and 50 bars of the colour, style and weight steps below, the gaps fall at different
            // points of those runs.
            const bool gap = i % 37 >= 34;
            Line->SetValue(i, gap ? NaN : change * 2 + 0.3 * std::sin(i / 5.0));
            // The colour changes every 9 bars and the style every 23, with dashes first at bars 46
            // to 68. The weight is 2 at bars 100 to 149 and 250 to 299 of the 400, so a change of
            // pen often comes from one property alone.
            Line->SetBarColor(i, colours[(i / 9) % 4]);
            Line->SetBarStyle(i, lineStyles[(i / 23) % 4]);
            Line->SetBarWeight(i, i / 50 % 3 == 2 ? 2 : 1);
            Columns->SetValue(i, i % 41 == 40 ? NaN : change);
            Columns->SetBarColor(i, change >= 0 ? clGreen : clRed);
            Columns->SetBarStyle(i, cisHistogram);
            Columns->SetBarWeight(i, 1);
            // Values stand at every third bar, points at the odd ones (3, 9) and a solid line at
            // the even ones (0, 6). Each line-styled value thus has NaN on both sides, which tests
            // a line with no neighbour to join.
            Marks->SetValue(i, i % 3 == 0 ? -change : NaN);
            Marks->SetBarColor(i, clBlack);
            Marks->SetBarStyle(i, i % 2 ? cisPoints : cisSolidLine);
            Marks->SetBarWeight(i, i % 60 < 10 ? 3 : 1);
            Sticks->SetValue(i, i % 5 == 0 ? change - 0.5 : NaN);
        }
    }
};

template <class T> T* Add(StudyChart& c, TChartWindow* pane)
{
    // The chart is the study's owner, so tests use the returned pointer without deleting it and
    // only while the chart lives.
    auto* s = new T(c.chart.get());
    s->SetSource(0, c.series);
    s->SetWindow(pane);
    return s;
}

TEST(StudyStrokes, StudiesOnAnImageAreTheStrokesDrawnBarByBar)
{
    StudyChart c;
    c.Feed(WalkBars(400));
    c.chart->SetDisplayedDates(c.series->GetDate(0), c.series->GetDate(399));
    // The strokes and the volume get a pane each, while the average and the parabolic share the
    // price pane and so are painted on a plot that holds the bars' scale too.
    auto* strokes = Add<TStrokeStudy>(c, c.chart->AddWindow(false));
    auto* volume = Add<TVolumeIndicator>(c, c.chart->AddWindow(false));
    auto* average = Add<TMovingAverage>(c, c.series->Window());
    auto* sar = Add<TParabolic>(c, c.series->Window());
    for (TChartIndicator* s : std::initializer_list<TChartIndicator*>{strokes, volume, average, sar})
        s->SetMaxBarsBack(12);
    // With all 400 bars in view these widths leave at most 2.75, 1.6 and 0.75 pixels a bar, so at
    // the narrowest several bars fall on one pixel column.
    for (const int width : {1100, 640, 300}) {
        c.chart->resize(width, 600);
        c.chart->AlignControls();
        c.chart->UpdateVisibleRange();
        {
            // The picture itself is thrown away. The whole chart is painted once at the new width
            // so that the plot rectangles and axes used below belong to that width.
            QImage layout(c.chart->size(), QImage::Format_RGB32);
            QPainter painter(&layout);
            c.chart->PaintChart(painter, c.chart->rect(), pmScreen);
        }
        for (TChartIndicator* s : std::initializer_list<TChartIndicator*>{strokes, volume, average, sar})
            for (const int pass : {pmScreen, pmHitMap}) {
                SCOPED_TRACE(std::to_string(width) + " " + s->GetName().toStdString() +
                             (pass == pmHitMap ? " hit map" : " screen"));
                const QRect plot = s->Window()->PlotRect();
                // Both images are painted through this one function, with the same clip, bars and
                // axes, so the composition mode is the only thing that can make them differ.
                const auto paint = [&](QPainter& painter) {
                    painter.setClipRect(plot);
                    s->Paint(painter, plot, pass, c.chart->DisplayedFirst(), c.chart->DisplayedLast(),
                             s->GetScaleAxis(), c.chart->DateAxis());
                };
                // A new QImage has undefined pixels, so both need the white fill before they can
                // be compared. The copy shares its data with the first image only until a fill
                // detaches it.
                QImage direct(c.chart->size(), QImage::Format_RGB32), stroked = direct;
                direct.fill(Qt::white);
                stroked.fill(Qt::white);
                {
                    QPainter painter(&direct);
                    paint(painter);
                }
                {
                    // Drawing in place of drawing over: the same pixels on
                    // an opaque image, but nothing drawn in runs.
                    QPainter painter(&stroked);
                    painter.setCompositionMode(QPainter::CompositionMode_Source);
                    paint(painter);
                }
                int differ = 0, inked = 0;
                for (int y = 0; y < direct.height(); ++y)
                    for (int x = 0; x < direct.width(); ++x) {
                        differ += direct.pixel(x, y) != stroked.pixel(x, y);
                        inked += direct.pixel(x, y) != qRgb(255, 255, 255);
                    }
                // Two blank images would also be equal, so some pixels must have been drawn for
                // the comparison to mean anything.
                EXPECT_GT(inked, 100);
                EXPECT_EQ(differ, 0);
            }
    }
}

} // namespace

#include "StudyStrokesTest.moc"

#include "ChartFakes.h"

#include "chart/ChartWindow.h"

#include <QFontMetrics>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// A user of an axis with a fixed range.
class TRangeUser : public TCustomChartGraphics {
public:
    TRangeUser(QObject* Owner, double Low, double High) : TCustomChartGraphics(Owner), low(Low), high(High) { }
    double low, high;
    TPriceScale scale = ps10th;
    void GetValueRange(double& Min, double& Max, TDateTime, TDateTime) override
    {
        Min = std::min(Min, low);
        Max = std::max(Max, high);
    }
    TPriceScale GetPriceScale() const override { return scale; }
};

// A chart whose font is exactly TextHeight pixels high; false when no size gives it.
bool SetTextHeight(TOrvelChart& chart, int TextHeight)
{
    for (int px = 6; px < 40; ++px) {
        QFont f = chart.font();
        f.setPixelSize(px);
        if (QFontMetrics(f).height() == TextHeight) {
            chart.setFont(f);
            return true;
        }
    }
    return false;
}

} // namespace

TEST(ValueAxis, WorkedExample)
{
    ChartApp();
    TOrvelChart chart;
    ASSERT_TRUE(SetTextHeight(chart, 13));
    TChartWindow* pane = chart.AddWindow(false);
    auto* user = new TRangeUser(&chart, 98.5, 101.5);
    user->SetWindow(pane);
    TChartAxis* axis = pane->RightAxis();
    const QRect rect(0, 0, 60, 300);
    axis->CalcScale(rect, 0, 0);
    EXPECT_EQ(axis->ScaleBottom() - axis->ScaleTop(), 267) << "300 less the margins";
    EXPECT_DOUBLE_EQ(axis->PixelsPerUnit(), 89);
    EXPECT_DOUBLE_EQ(axis->MajorStep(), 0.5) << "1 (89 pixels) halved to 0.5, near the target 39";
    QImage image(60, 300, QImage::Format_RGB32);
    QPainter painter(&image);
    axis->Paint(painter, rect, pmScreen, false);
    std::vector<double> labels;
    for (int row : axis->GridRows())
        labels.push_back(std::round(axis->YToValue(row) * 2) / 2);
    EXPECT_EQ(labels, (std::vector<double>{99, 99.5, 100, 100.5, 101, 101.5}));
    EXPECT_EQ(axis->ValueToY(100), axis->ScaleBottom() - 134) << "133.5 rounds to even";
}

TEST(ValueAxis, PowerBoxNarrowRangesAndNoUsers)
{
    ChartApp();
    TOrvelChart chart;
    chart.SetAxisLinesColor(clRed);
    TChartWindow* pane = chart.AddWindow(false);
    auto* big = new TRangeUser(&chart, 12000000, 12345678);
    big->scale = psAsIs;
    big->SetWindow(pane);
    TChartAxis* axis = pane->RightAxis();
    const QRect rect(0, 0, 80, 300);
    axis->CalcScale(rect, 0, 0);
    EXPECT_EQ(axis->LabelPower(false), 1) << "8 digits in a 7-character zone";
    big->scale = ps100th;
    EXPECT_EQ(axis->LabelPower(false), 0) << "only whole-number scales are divided";
    big->scale = psAsIs;
    QImage image(80, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        axis->Paint(painter, rect, pmPrintColor, false);
    }
    // The box's frame: a line in the axis colour at the bottom left, 2 pixels in.
    int framed = 0;
    for (int x = 2; x < 40; ++x)
        if (image.pixel(x, rect.bottom()) == qRgb(255, 0, 0))
            ++framed;
    EXPECT_GT(framed, 10) << "the x10 box is drawn";

    // 100 .. 100 + 1e-14 is wider than nothing but narrower than any step: it paints and ends.
    auto* flat = new TRangeUser(&chart, 100, 100 + 1e-14);
    TChartWindow* second = chart.AddWindow(false);
    flat->SetWindow(second);
    TChartAxis* narrow = second->RightAxis();
    narrow->CalcScale(rect, 0, 0);
    EXPECT_LT(narrow->Min(), narrow->Max());
    EXPECT_GT(narrow->Max() - narrow->Min(), 1e-6) << "widened like a flat range";
    {
        QPainter painter(&image);
        narrow->Paint(painter, rect, pmScreen, false);
    }
    EXPECT_GT(narrow->GridRows().size(), 1u);
    EXPECT_LT(narrow->GridRows().size(), 50u);

    TChartAxis unused(nullptr);
    unused.CalcScale(rect, 0, 0);
    EXPECT_EQ(unused.Min(), 0);
    EXPECT_EQ(unused.Max(), 0);
    EXPECT_EQ(unused.YToValue(100), 0);
    QImage blank(80, 300, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const QImage before = blank;
    {
        QPainter painter(&blank);
        unused.Paint(painter, rect, pmScreen, false);
    }
    EXPECT_EQ(blank, before) << "an axis without users draws nothing, not even its line";
}

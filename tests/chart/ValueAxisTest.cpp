#include "ChartFakes.h"

#include "base/VdfTypes.h"
#include "chart/ChartWindow.h"

#include <QFontMetrics>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// A user of an axis with a fixed range.
class TRangeUser : public TCustomChartGraphics {
public:
    TRangeUser(QObject* Owner, double Low, double High) : TCustomChartGraphics(Owner), low(Low), high(High) {}
    double low, high;
    TPriceScale scale = ps10th;
    void GetValueRange(double& Min, double& Max, TDateTime, TDateTime) override
    {
        Min = std::min(Min, low);
        Max = std::max(Max, high);
    }
    TPriceScale GetPriceScale() const override { return scale; }
    double marker = NaN; // a last-value marker when given
    TColor markerColor = clRed;
    void AddValueMarkers(std::vector<TValueMarker>& Markers) const override
    {
        if (!IsNan(marker))
            Markers.push_back({marker, markerColor, scale});
    }
};

// The axis fitted to its users and painted into the zone Rect of an image.
void FitAndPaint(TChartAxis& Axis, const QRect& Rect)
{
    Axis.CalcScale(Rect, 0, 0);
    QImage image(Rect.size(), QImage::Format_RGB32);
    QPainter painter(&image);
    Axis.Paint(painter, Rect, pmScreen, false);
}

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

// The right axis of a black chart's pane with one user from Low to High in
// Scale, its last value Marker tagged in Color, painted into an image of
// 80 x 300; Box is the tag's box, null when there is none.
QImage PaintedTag(double Low, double High, TPriceScale Scale, double Marker, TColor Color, QRect& Box)
{
    TOrvelChart chart;
    chart.SetColor(clBlack);
    TChartWindow* pane = chart.AddWindow(false);
    auto* user = new TRangeUser(&chart, Low, High);
    user->scale = Scale;
    user->marker = Marker;
    user->markerColor = Color;
    user->SetWindow(pane);
    TChartAxis* axis = pane->RightAxis();
    const QRect rect(0, 0, 80, 300);
    axis->CalcScale(rect, 0, 0);
    QImage image(rect.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        axis->Paint(painter, rect, pmScreen, false);
    }
    Box = axis->MarkerBoxes().size() == 1 ? axis->MarkerBoxes()[0] : QRect();
    return image;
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

TEST(ValueAxis, AnEmptySeriesLeavesTheAxisBlankAndMarkersStayInThePane)
{
    SeriesChart s;
    s.chart->resize(600, 400);
    s.chart->AlignControls();
    TChartAxis* axis = s.series->GetScaleAxis();
    ASSERT_TRUE(axis);
    const QRect rect(0, 0, 80, 300);
    axis->CalcScale(rect, 0, 0);
    EXPECT_EQ(axis->Min(), axis->Max()) << "no bars, no scale to label";

    s.Load({EncodeDate(2024, 5, 13), EncodeDate(2024, 5, 14), EncodeDate(2024, 5, 15)});
    axis->CalcScale(rect, 0, EncodeDate(2024, 5, 16));
    ASSERT_LT(axis->Min(), axis->Max());
    const QFontMetrics fm(s.chart->font());
    struct Case {
        const char* why;
        double value;
    } cases[] = {{"inside the scale", 10.5}, {"far above it", 1000}, {"far below it", -1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const QRect box = axis->MarkerBox(rect, fm, c.value);
        EXPECT_GE(box.top(), rect.top());
        EXPECT_LE(box.bottom(), rect.bottom());
    }
    EXPECT_EQ(axis->MarkerBox(rect, fm, 1000).top(), rect.top());
    EXPECT_EQ(axis->MarkerBox(rect, fm, -1000).bottom(), rect.bottom());
}

TEST(ValueAxis, PricesAsTheyAreShowTheDecimalsOfTheStep)
{
    struct Case {
        const char* why;
        TPriceScale scale;
        double value, step;
        const char* text;
    } cases[] = {
        {"whole steps, whole numbers", psAsIs, 12, 1, "12"},
        {"half steps, one decimal", psAsIs, 10.5, 0.5, "10.5"},
        {"quarter steps, two decimals", psAsIs, 10.25, 0.25, "10.25"},
        {"steps of 0.002", psAsIs, 1.004, 0.002, "1.004"},
        {"a scale of its own caps the decimals", ps100th, 1.004, 0.002, "1.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TChartAxis::PriceText(c.scale, c.value, c.step).toStdString(), c.text) << c.why;
}

namespace {

// The value a label of Scale reads: a decimal number, or whole, separator,
// numerator and the digit of a subdivision for a fractional scale.
double LabelValue(TPriceScale Scale, const QString& Text)
{
    const TPriceScaleFormat& f = PriceScaleFormat(Scale);
    if (!f.Fractional || (f.Denominator % 10 == 0 && f.Subdivision == 0))
        return Text.toDouble();
    const qsizetype sep = Text.indexOf(QRegularExpression("[.^]"));
    const double sub = f.Subdivision > 0 ? f.Subdivision : 1;
    const double numerator = Text.mid(sep + 1, f.Digits).toInt();
    const double part = f.Subdivision > 0 ? Text.mid(sep + 1 + f.Digits).toInt() : 0;
    return Text.left(sep).toInt() + (numerator * sub + part) / (f.Denominator * sub);
}

} // namespace

// Narrow ranges: the labels' step is never finer than the symbol's price
// scale writes, so no two labels read alike, each reads its own value, and
// they stand evenly apart.
TEST(ValueAxis, NarrowRangesGiveDistinctEvenLabelsInThePriceScale)
{
    ChartApp();
    struct Case {
        const char* why;
        TPriceScale scale;
        double low, high;
        int height;
    } cases[] = {
        {"half cents shown in cents", ps100th, 47.755, 47.80, 300},
        {"quarter cents shown in cents", ps100th, 182.89, 183.11, 300},
        {"a few cents on a tall pane", ps100th, 10.00, 10.03, 600},
        {"thousandths", ps1000th, 1.2345, 1.2372, 300},
        {"ten-thousandths", ps10000th, 1.10001, 1.10030, 300},
        {"32nds", ps32nd, 101.0, 101.25, 300},
        {"quarters of 32nds", ps32ndAnd4th, 110.0, 110.1, 300},
        {"tenths of 64ths", ps64thAnd10th, 99.0, 99.05, 300},
        {"tenths and their quarters", ps10thAnd4th, 99.9, 100.1, 300},
        {"eighths", ps8th, 20, 21, 400},
        {"whole tens", ps10, 1230, 1290, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TOrvelChart chart;
        TChartWindow* pane = chart.AddWindow(false);
        auto* user = new TRangeUser(&chart, c.low, c.high);
        user->scale = c.scale;
        user->SetWindow(pane);
        TChartAxis* axis = pane->RightAxis();
        const QRect rect(0, 0, 80, c.height);
        FitAndPaint(*axis, rect);
        const auto& labels = axis->Labels();
        ASSERT_GE(labels.size(), 2u);
        QStringList texts;
        std::vector<double> values;
        for (const auto& [row, text] : labels) {
            texts << text;
            values.push_back(LabelValue(c.scale, text));
            EXPECT_NEAR(axis->YToValue(row), values.back(), axis->MajorStep() / 4) << text.toStdString();
        }
        const std::string all = texts.join(", ").toStdString();
        EXPECT_EQ(QSet<QString>(texts.begin(), texts.end()).size(), texts.size()) << all;
        for (size_t i = 1; i < values.size(); ++i)
            EXPECT_NEAR(values[i] - values[i - 1], axis->MajorStep(), 1e-9 * c.high) << all;
    }
}

TEST(ValueAxis, LabelsKeepClearOfTheMarkers)
{
    ChartApp();
    TOrvelChart chart;
    TChartWindow* pane = chart.AddWindow(false);
    auto* user = new TRangeUser(&chart, 100, 200);
    user->SetWindow(pane);
    TChartAxis* axis = pane->RightAxis();
    const QRect rect(0, 0, 80, 300);
    axis->CalcScale(rect, 0, 0);
    QImage image(80, 300, QImage::Format_RGB32);
    auto paint = [&] {
        QPainter painter(&image);
        axis->Paint(painter, rect, pmScreen, false);
    };
    paint();
    ASSERT_GT(axis->Labels().size(), 2u);
    // A marker right on a label's value: that label gives way, the others stay.
    const auto [row, text] = axis->Labels()[axis->Labels().size() / 2];
    user->marker = axis->YToValue(row);
    paint();
    const QFontMetrics fm(chart.font());
    const QRect box = axis->MarkerBox(rect, fm, user->marker);
    for (const auto& [labelRow, labelText] : axis->Labels())
        EXPECT_FALSE(QRect(0, labelRow - fm.height() / 2, 80, fm.height()).intersects(box))
            << labelText.toStdString() << " under the marker";
    EXPECT_GE(axis->Labels().size(), 2u);
}

// Last-value tags of the price, a moving average and both bands lie near
// each other: they are moved apart, never drawn over each other, stay in
// the zone and in the order of their values; a zone too low for all keeps
// the price's tag.
TEST(ValueAxis, LastValueTagsNeverCoverEachOther)
{
    ChartApp();
    struct Case {
        const char* why;
        int height;
        std::vector<double> values; // the last one is drawn last, as the price's
        size_t shown;
    } cases[] = {
        {"four tags within a few cents", 300, {150.05, 149.95, 150.1, 150}, 4},
        {"tags at the top edge", 300, {199.9, 200, 199.95, 200.05}, 4},
        {"tags at the bottom edge", 300, {100, 100.02, 100.01}, 3},
        {"a zone that holds two", 40, {150, 150.1, 150.2, 150.3}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TOrvelChart chart;
        TChartWindow* pane = chart.AddWindow(false);
        std::vector<TRangeUser*> users;
        for (double v : c.values) {
            auto* user = new TRangeUser(&chart, 100, 200);
            user->marker = v;
            user->SetWindow(pane);
            users.push_back(user);
        }
        TChartAxis* axis = pane->RightAxis();
        const QRect rect(0, 0, 80, c.height);
        FitAndPaint(*axis, rect);
        const std::vector<QRect>& boxes = axis->MarkerBoxes();
        ASSERT_EQ(boxes.size(), c.values.size());
        // The boxes come in the pane's order of its objects.
        std::vector<double> values;
        for (int k = 0; k < pane->GetGraphicsCount(); ++k)
            values.push_back(static_cast<TRangeUser*>(pane->GetGraphics(k))->marker);
        size_t shown = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].isNull())
                continue;
            ++shown;
            EXPECT_TRUE(rect.contains(boxes[i])) << i;
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                EXPECT_FALSE(boxes[i].intersects(boxes[j])) << i << " covers " << j;
                if (!boxes[j].isNull()) {
                    EXPECT_EQ(boxes[i].top() < boxes[j].top(), values[i] > values[j])
                        << "in the order of their values: " << i << ", " << j;
                }
            }
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_FALSE(boxes.back().isNull()) << "the price's tag is kept";
    }
}

// A tag's text stands out from the tag's colour, which level lines and
// studies choose: black on light tags, white on dark ones, blue among them.
TEST(ValueAxis, ATagsTextStandsOutFromItsColour)
{
    ChartApp();
    const auto luminance = [](QColor c) {
        const auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    for (TColor color : {clBlue, clNavy, clRed, clYellow, clGreen, clPurple}) {
        SCOPED_TRACE(color);
        QRect box;
        const QImage image = PaintedTag(100, 200, ps10th, 150, color, box);
        ASSERT_FALSE(box.isNull());
        const QColor fill = image.pixelColor(box.right() - 1, box.top() + 1);
        // The text's colour: the pixel of the box farthest in luminance
        // from its fill.
        QColor text = fill;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                if (std::fabs(luminance(image.pixelColor(x, y)) - luminance(fill)) >
                    std::fabs(luminance(text) - luminance(fill)))
                    text = image.pixelColor(x, y);
        const double la = luminance(fill), lb = luminance(text);
        EXPECT_GE((std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05), 4.5)
            << fill.name().toStdString() << " with " << text.name().toStdString();
    }
}

// A last value a price file held in single precision (2238.06 read back as
// 2238.0601) is tagged as the price itself, never with the float's noise in
// the scale's last decimal, which also ran past the axis' right edge.
TEST(ValueAxis, ATagShowsAStoredPriceWithoutItsNoise)
{
    ChartApp();
    const auto tag = [](double Value) {
        QRect box;
        const QImage image = PaintedTag(2230, 2250, ps10000th, Value, clRed, box);
        return box.isNull() ? QImage() : image.copy(box);
    };
    const QImage exact = tag(2238.06);
    ASSERT_FALSE(exact.isNull());
    EXPECT_EQ(tag(double(float(2238.06))), exact);
}

#include "chart/ChartAxis.h"

#include "base/VdfUtils.h"
#include "base/controls/QvPaintStyle.h"
#include "chart/ChartGraphics.h"
#include "chart/ChartRoutines.h"
#include "chart/ChartWindow.h"
#include "chart/OrvelChart.h"
#include "platform/Numeric.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr double HugeValue = 1.7e308;
// A range narrower than this part of its magnitude is treated as flat.
constexpr double FlatRelativeRange = 1e-9;
// Bounds of the step searches and the tick walk: enough for any real axis.
constexpr int MaxStepRounds = 200;
constexpr int MaxTicks = 100000;

} // namespace

TChartAxis::TChartAxis(TChartWindow* Window) : FWindow(Window) { }

TChartAxis::~TChartAxis() = default;

TChartWindow* TChartAxis::GetWindow() const
{
    if (FWindow)
        return FWindow;
    return FUsers.empty() ? nullptr : FUsers.front()->Window();
}

TOrvelChart* TChartAxis::Chart() const
{
    if (TChartWindow* w = GetWindow())
        return w->Chart();
    return FUsers.empty() ? nullptr : FUsers.front()->Chart();
}

QFontMetrics TChartAxis::Metrics() const
{
    const TOrvelChart* chart = Chart();
    return chart ? QFontMetrics(chart->ScaleFont(chart->font())) : QFontMetrics(QFont());
}

bool TChartAxis::IsSemiLog() const
{
    return std::any_of(FUsers.begin(), FUsers.end(), [](TCustomChartGraphics* u) { return u->SemiLogScale(); });
}

void TChartAxis::AddUser(TCustomChartGraphics* Obj)
{
    if (Obj && std::find(FUsers.begin(), FUsers.end(), Obj) == FUsers.end())
        FUsers.push_back(Obj);
}

void TChartAxis::RemoveUser(TCustomChartGraphics* Obj)
{
    FUsers.erase(std::remove(FUsers.begin(), FUsers.end(), Obj), FUsers.end());
}

void TChartAxis::CalcScale(const QRect& Rect, TDateTime FirstDate, TDateTime LastDate)
{
    bool changed = Rect != FPassedRect;
    FPassedRect = Rect;
    const int textHeight = Metrics().height();
    double lo = HugeValue, hi = -HugeValue;
    int extra = INT_MIN;
    for (TCustomChartGraphics* user : FUsers) {
        double mn = HugeValue, mx = -HugeValue;
        user->GetValueRange(mn, mx, FirstDate, LastDate);
        if (!IsNan(mn))
            lo = std::min(lo, mn);
        if (!IsNan(mx))
            hi = std::max(hi, mx);
        extra = std::max(extra, user->ScaleMargin());
    }
    FExtraSpace = extra == INT_MIN ? 0 : extra;
    // Rows are counted as the class library does: the bottom edge is one
    // past the last row of Rect.
    const int top = Rect.top() + textHeight + FExtraSpace + 10;
    const int bottom = Rect.top() + Rect.height() - 10 - FExtraSpace;
    changed = changed || top != FTop || bottom != FBottom;
    FTop = top;
    FBottom = bottom;
    if (lo > hi)
        lo = hi = 0;
    // A range too narrow to divide into ticks is widened like a flat one.
    if (hi > lo && hi - lo <= FlatRelativeRange * std::max(std::fabs(hi), std::fabs(lo))) {
        const double middle = (hi + lo) / 2;
        double d = std::fabs(middle) / 10;
        if (d == 0)
            d = 1;
        lo = middle - d * 0.1;
        hi = middle + d * 0.1;
    }
    if (FMax != hi) {
        FMax = hi;
        changed = true;
    }
    if (FMin != lo) {
        FMin = lo;
        changed = true;
    }
    const bool semiLog = IsSemiLog();
    changed = changed || semiLog != FSemiLog;
    FSemiLog = semiLog;
    if (changed)
        ComputeSteps(textHeight);
}

void TChartAxis::ComputeSteps(int TextHeight)
{
    const int rows = FBottom - FTop;
    if (FMax > FMin) {
        FRange = FMax - FMin;
        FTopValue = FSemiLog ? 1 : FMax;
        FBase = FSemiLog ? 0 : FMin;
        FPixelsPerUnit = rows / (FTopValue - FBase);
        if (!(FPixelsPerUnit > 0))
            FPixelsPerUnit = 1e-5;
        const int h = TextHeight;
        const double g = std::abs(rows) / FRange;
        double step = g == 0 ? 1e-5 : 3.0 * h / g;
        step = std::pow(10.0, static_cast<double>(Round(std::log10(step))));
        bool halved = false, doubled = false;
        for (int round = 0; round < MaxStepRounds; ++round) {
            double s;
            if (!FSemiLog)
                s = step * FPixelsPerUnit;
            else if (step >= FRange)
                s = 6.0 * h;
            else
                s = static_cast<double>(
                    Round(FPixelsPerUnit - std::log10((FRange - step) * 9 / FRange + 1) * FPixelsPerUnit));
            if (std::fabs(s - 3 * h) <= (3 * h) / 4)
                break;
            if (s > 3 * h) {
                if (doubled)
                    break;
                step /= 2;
                halved = true;
            } else {
                if (halved)
                    break;
                step *= 2;
                doubled = true;
            }
        }
        FMajorStep = step;
    }
    if (FMax != FMin) {
        double minor = FMajorStep;
        for (int round = 0; round < MaxStepRounds && minor * rows / (FMax - FMin) > TextHeight; ++round)
            minor /= 2;
        FMinorStep = minor * 2;
    }
}

double TChartAxis::Term(double Value) const
{
    if (FSemiLog) {
        const double r = FRange == 0 ? 1 : FRange;
        return std::log10((Value - FMin) / r * 9 + 1);
    }
    return Value - FBase;
}

int TChartAxis::ValueToY(double Value) const
{
    if (FSemiLog && Value <= FMin)
        return FBottom + 1;
    return FBottom - static_cast<int>(Round(Term(Value) * FPixelsPerUnit));
}

double TChartAxis::YToValue(int Y) const
{
    if (FMax == FMin || FPixelsPerUnit == 0)
        return 0;
    const double units = (FBottom - Y) / FPixelsPerUnit;
    if (!FSemiLog)
        return units + FBase;
    return (std::pow(10.0, units) - 1) / 9 * FRange + FMin;
}

int TChartAxis::LabelPower(bool IsLeft) const
{
    const TPriceScale scale = FUsers.empty() ? ps10000th : FUsers.front()->GetPriceScale();
    const TOrvelChart* chart = Chart();
    if (scale > ps10 || !chart || !std::isfinite(FMax))
        return 0;
    const int digits = static_cast<int>(QString::number(static_cast<long long>(std::trunc(FMax))).size());
    const int width = IsLeft ? chart->LeftAxisWidth() : chart->RightAxisWidth();
    return digits > width ? digits - width : 0;
}

void TChartAxis::Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, bool IsLeft)
{
    if (FMax == FMin)
        return;
    FGridRows.clear();
    FLabels.clear();
    TOrvelChart* chart = Chart();
    TChartWindow* pane = GetWindow();
    // Markers of the studies first, then of the price series, all placed
    // with this axis's mapping; the tick labels keep clear of them.
    std::vector<TValueMarker> markers;
    if (chart && pane && chart->DisplaySwimmingBar())
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < pane->GetGraphicsCount(); ++i) {
                TCustomChartGraphics* obj = pane->GetGraphics(i);
                if (obj->IsPriceSeries() == (pass == 1))
                    obj->AddValueMarkers(markers);
            }
    FMarkerBoxes.clear();
    const QFontMetrics fm(Canvas.font());
    for (const TValueMarker& m : markers)
        if (!IsNan(m.Value))
            FMarkerBoxes.push_back(MarkerBox(Rect, fm, m.Value));
    PaintTicks(Canvas, Rect, Mode, IsLeft);
    for (const TValueMarker& m : markers)
        DrawValueMarker(Canvas, Rect, ColorForPaintMode(m.Color, Mode), m.PriceScale, m.Value);
}

QString TChartAxis::PriceText(TPriceScale Scale, double Value, double Step)
{
    if (Scale != psAsIs || !(Step > 0))
        return QString::fromStdString(FormatPrice(Scale, true, Value));
    // A scale that says nothing of decimals ("as is") shows as many as the
    // step needs, so that neighbouring labels differ.
    int digits = 0;
    while (digits < 8) {
        const double scaled = Step * std::pow(10.0, digits);
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled))
            break;
        ++digits;
    }
    return QString::number(Value, 'f', digits);
}

QRect TChartAxis::MarkerBox(const QRect& Rect, const QFontMetrics& Metrics, double Value) const
{
    const TOrvelChart* chart = Chart();
    const int inset = chart && chart->DisplaySwimmingBarWidely() ? 0 : 5;
    const int half = Metrics.height() / 2 + 1;
    QRect box(Rect.left() + inset, ValueToY(Value) - half, Rect.width() - 2 * inset, 2 * half);
    // A price beyond the scale sticks to the pane's edge, never on the
    // time axis or the next pane.
    box.moveTop(std::clamp(box.top(), Rect.top(), std::max(Rect.top(), Rect.bottom() + 1 - box.height())));
    return box;
}

void TChartAxis::DrawValueMarker(
    QPainter& Canvas, const QRect& Rect, TColor Color, TPriceScale PriceScale, double Value)
{
    if (IsNan(Value))
        return;
    const QRect box = MarkerBox(Rect, QFontMetrics(Canvas.font()), Value);
    Canvas.save();
    Canvas.setPen(ColorToQColor(Color));
    Canvas.setBrush(ColorToQColor(Color));
    Canvas.drawRect(box.adjusted(0, 0, -1, -1));
    Canvas.setPen(ColorToQColor(ContrastColor(Color)));
    Canvas.setBrush(Qt::NoBrush);
    Canvas.drawText(box.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    PriceText(PriceScale, Value, FMajorStep));
    Canvas.restore();
}

void TChartAxis::PaintTicks(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, bool IsLeft)
{
    const TPriceScale scale = FUsers.empty() ? ps10000th : FUsers.front()->GetPriceScale();
    TOrvelChart* chart = Chart();
    Canvas.save();
    const QPen linePen(ColorToQColor(ColorForPaintMode(chart ? chart->AxisLinesColor() : clRed, Mode)), 1);
    Canvas.setPen(linePen);
    QFont font = chart ? chart->ScaleFont(chart->font()) : QFont();
    Canvas.setFont(font);
    const QFontMetrics fm(font);
    const QColor textColor = ColorToQColor(ColorForPaintMode(chart ? chart->YAxisTextColor() : clBlack, Mode));
    const int axisX = IsLeft ? Rect.right() : Rect.left();
    Canvas.drawLine(axisX, Rect.top(), axisX, Rect.bottom());
    // Without a range (no values shown) the axis has no ticks: steps left
    // from earlier values would label every row alike.
    if (!(FMax > FMin)) {
        Canvas.restore();
        return;
    }
    const int power = LabelPower(IsLeft);
    const double divisor = std::pow(10.0, power);
    const int h = fm.height();
    const int e = static_cast<int>(Round(fm.horizontalAdvance(QLatin1Char('0')) * 1.5 / 2));
    double nextMajor = (std::trunc(FMin / FMajorStep) + 1) * FMajorStep;
    double v = std::min(nextMajor, (std::trunc(FMin / FMinorStep) + 1) * FMinorStep);
    int lastLabelRow = 0;
    for (int ticks = 0; ticks < MaxTicks && v < FMax + FMajorStep; ++ticks) {
        const int row = Rect.top() + Rect.height() - static_cast<int>(Round(Term(v) * FPixelsPerUnit)) - 10;
        if (row < Rect.top())
            break;
        Canvas.setPen(linePen);
        if (v != nextMajor) {
            if (IsLeft)
                Canvas.drawLine(Rect.right() - e / 2, row, Rect.right(), row);
            else
                Canvas.drawLine(Rect.left(), row, Rect.left() + e / 2 + 1, row);
        } else {
            if (std::abs(lastLabelRow - row) > h) {
                FGridRows.push_back(row);
                lastLabelRow = row;
            }
            const QString label = PriceText(scale, v / divisor, FMajorStep / divisor);
            if (IsLeft)
                Canvas.drawLine(Rect.right() - e, row, Rect.right(), row);
            else
                Canvas.drawLine(Rect.left(), row, Rect.left() + e + 1, row);
            const QRect labelBox(Rect.left(), row - h / 2, Rect.width(), h);
            const bool covered = std::any_of(FMarkerBoxes.begin(), FMarkerBoxes.end(),
                                             [&](const QRect& box) { return box.intersects(labelBox); });
            if (row - h / 2 > Rect.top() && !covered) {
                FLabels.emplace_back(row, label);
                Canvas.setPen(textColor);
                if (IsLeft)
                    Canvas.drawText(QRect(Rect.left(), row - h / 2, Rect.right() - e - e / 2 - Rect.left(), h),
                        Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, label);
                else
                    Canvas.drawText(QRect(Rect.left() + e + e / 2, row - h / 2, Rect.width(), h),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
            }
            nextMajor = v + FMajorStep;
        }
        // A step too small to change the value ends the walk.
        const double next = std::min(nextMajor, v + FMinorStep);
        if (!(next > v))
            break;
        v = next;
    }
    if (power > 0) {
        QFont small = font;
        if (small.pointSize() > 0)
            small.setPointSize(std::max(1, small.pointSize() * 6 / 8));
        else if (small.pixelSize() > 0)
            small.setPixelSize(std::max(1, small.pixelSize() * 6 / 8));
        Canvas.setFont(small);
        const QFontMetrics sm(small);
        const QString text = QStringLiteral("x") + QString::number(static_cast<long long>(std::llround(divisor)));
        const int w = std::min(sm.horizontalAdvance(text), Rect.width());
        const int th = std::min(sm.height(), Rect.height());
        // The text ends 2 pixels above the bottom edge; the box grows it by 2.
        const QRect box(Rect.left() + 4 - 2, Rect.top() + Rect.height() - 2 - th - 2, w + 4, th + 4);
        TChartWindow* pane = GetWindow();
        if (!IsPrintMode(Mode) && pane)
            Canvas.fillRect(box, ColorToQColor(pane->Color()));
        Canvas.setPen(linePen);
        Canvas.setBrush(Qt::NoBrush);
        Canvas.drawRect(box.adjusted(0, 0, -1, -1));
        Canvas.setPen(textColor);
        Canvas.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    }
    Canvas.restore();
}

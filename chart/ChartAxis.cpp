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
    FScale.Fit(Rect, Metrics().height(), lo, hi, extra == INT_MIN ? 0 : extra, IsSemiLog());
}

int TChartAxis::ValueToY(double Value) const { return FScale.ValueToY(Value); }

double TChartAxis::YToValue(int Y) const { return FScale.YToValue(Y); }

int TChartAxis::LabelPower(bool IsLeft) const
{
    const TPriceScale scale = FUsers.empty() ? ps10000th : FUsers.front()->GetPriceScale();
    const TOrvelChart* chart = Chart();
    if (scale > ps10 || !chart)
        return 0;
    return FScale.LabelPower(IsLeft ? chart->LeftAxisWidth() : chart->RightAxisWidth());
}

void TChartAxis::Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, bool IsLeft)
{
    if (FScale.Max() == FScale.Min())
        return;
    FGridRows.clear();
    PaintTicks(Canvas, Rect, Mode, IsLeft);
    TOrvelChart* chart = Chart();
    TChartWindow* pane = GetWindow();
    if (!chart || !pane || !chart->DisplaySwimmingBar())
        return;
    // Markers of the studies first, then of the price series, all placed
    // with this axis's mapping.
    std::vector<TValueMarker> markers;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < pane->GetGraphicsCount(); ++i) {
            TCustomChartGraphics* obj = pane->GetGraphics(i);
            if (obj->IsPriceSeries() == (pass == 1))
                obj->AddValueMarkers(markers);
        }
    for (const TValueMarker& m : markers)
        DrawValueMarker(Canvas, Rect, ColorForPaintMode(m.Color, Mode), m.PriceScale, m.Value);
}

void TChartAxis::DrawValueMarker(
    QPainter& Canvas, const QRect& Rect, TColor Color, TPriceScale PriceScale, double Value)
{
    if (IsNan(Value))
        return;
    const TOrvelChart* chart = Chart();
    const QFontMetrics fm(Canvas.font());
    const int inset = chart && chart->DisplaySwimmingBarWidely() ? 0 : 5;
    const int y = ValueToY(Value);
    const int half = fm.height() / 2 + 1;
    const QRect box(Rect.left() + inset, y - half, Rect.width() - 2 * inset, 2 * half);
    Canvas.save();
    Canvas.setPen(ColorToQColor(Color));
    Canvas.setBrush(ColorToQColor(Color));
    Canvas.drawRect(box.adjusted(0, 0, -1, -1));
    Canvas.setPen(ColorToQColor(ContrastColor(Color)));
    Canvas.setBrush(Qt::NoBrush);
    Canvas.drawText(box.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QString::fromStdString(FormatPrice(PriceScale, true, Value)));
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
    if (FScale.Max() == FScale.Min() && (FScale.MajorStep() == 0 || FScale.MinorStep() == 0)) {
        Canvas.restore();
        return;
    }
    const int power = LabelPower(IsLeft);
    const double divisor = std::pow(10.0, power);
    const int h = fm.height();
    const int e = static_cast<int>(Round(fm.horizontalAdvance(QLatin1Char('0')) * 1.5 / 2));
    int lastLabelRow = 0;
    for (const TScaleTick& tick : FScale.Ticks(Rect)) {
        const int row = tick.Row;
        Canvas.setPen(linePen);
        if (!tick.Major) {
            if (IsLeft)
                Canvas.drawLine(Rect.right() - e / 2, row, Rect.right(), row);
            else
                Canvas.drawLine(Rect.left(), row, Rect.left() + e / 2 + 1, row);
            continue;
        }
        if (std::abs(lastLabelRow - row) > h) {
            FGridRows.push_back(row);
            lastLabelRow = row;
        }
        const QString label = QString::fromStdString(FormatPrice(scale, true, tick.Value / divisor));
        if (IsLeft)
            Canvas.drawLine(Rect.right() - e, row, Rect.right(), row);
        else
            Canvas.drawLine(Rect.left(), row, Rect.left() + e + 1, row);
        if (row - h / 2 > Rect.top()) {
            Canvas.setPen(textColor);
            if (IsLeft)
                Canvas.drawText(QRect(Rect.left(), row - h / 2, Rect.right() - e - e / 2 - Rect.left(), h),
                    Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, label);
            else
                Canvas.drawText(QRect(Rect.left() + e + e / 2, row - h / 2, Rect.width(), h),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
        }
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

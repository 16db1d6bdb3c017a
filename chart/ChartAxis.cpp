/*
 * Turns the values of the objects registered as users into rows of a pane and paints ticks, labels
 * and marker tags for them. CalcScale merges the users' ranges and fits FScale, which then answers
 * ValueToY, YToValue and the ticks, so fitting has to come before painting. Paint settles the
 * marker boxes first, then runs PaintTicks, which leaves out labels those boxes touch, and draws
 * the tags last. On the way it stores boxes, labels and grid rows for later readers.
 */
#include "chart/ChartAxis.h"

#include "base/VdfUtils.h"
#include "base/controls/QvPaintStyle.h"
#include "chart/ChartAxisHost.h"
#include "chart/ChartGraphics.h"
#include "chart/ChartRoutines.h"
#include "chart/ChartWindow.h"
#include "chart/PriceText.h"
#include "platform/Numeric.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Starting bound of the range search, close to the largest double, so that ordinary values replace
// it at once.
constexpr double HugeValue = 1.7e308;

} // namespace

TChartAxis::TChartAxis(TChartWindow* Window, IChartAxisHost* Host) : FWindow(Window), FHost(Host)
{
}

TChartAxis::~TChartAxis() = default;

TChartWindow* TChartAxis::GetWindow() const
{
    if (FWindow)
        return FWindow;
    return FUsers.empty() ? nullptr : FUsers.front()->Window();
}

// Tries the host given at construction, then the pane's chart. The last step serves a first user
// that belongs to a chart but stands in no pane.
IChartAxisHost* TChartAxis::Host() const
{
    if (FHost)
        return FHost;
    if (TChartWindow* w = GetWindow())
        return AxisHostOf(w->Chart());
    return FUsers.empty() ? nullptr : AxisHostOf(FUsers.front()->Chart());
}

QFontMetrics TChartAxis::Metrics() const
{
    const IChartAxisHost* host = Host();
    return host ? QFontMetrics(host->AxisFont()) : QFontMetrics(QFont());
}

// One semi-log user is enough to make the whole axis semi-log; without users it is linear.
bool TChartAxis::IsSemiLog() const
{
    return std::any_of(FUsers.begin(), FUsers.end(), [](TCustomChartGraphics* u) { return u->SemiLogScale(); });
}

void TChartAxis::AddUser(TCustomChartGraphics* Obj)
{
    if (Obj && std::find(FUsers.begin(), FUsers.end(), Obj) == FUsers.end())
        FUsers.push_back(Obj);
}

// The remaining users keep their order, which matters because the first one decides the label
// scale and, for an own axis, the pane. The object itself is not deleted.
void TChartAxis::RemoveUser(TCustomChartGraphics* Obj)
{
    FUsers.erase(std::remove(FUsers.begin(), FUsers.end(), Obj), FUsers.end());
}

void TChartAxis::CalcScale(const QRect& Rect, TDateTime FirstDate, TDateTime LastDate)
{
    // An object's own axis, for an object scaled as its source and drawn in
    // its source's pane: the source's axis maps it (semi-log and margins
    // included), so that its line stands where the source's values do.
    if (!FWindow && FUsers.size() == 1) {
        const TCustomChartGraphics* user = FUsers.front();
        const TCustomChartGraphics* source = user->GetSource(0);
        if (user->ScaleType() == stAsSource && source && user->Window() && source->Window() == user->Window())
            if (const TChartAxis* shared = source->GetScaleAxis(); shared && shared != this) {
                // This is a copy, not a link: the source's axis has to be fitted earlier, or its
                // previous mapping is taken over.
                FScale = shared->FScale;
                return;
            }
    }
    double lo = HugeValue, hi = -HugeValue;
    // Starting from INT_MIN lets negative margins count: -3 and -5 give -3, not 0. Without users
    // the mark remains and is replaced by 0 in the call below.
    int extra = INT_MIN;
    for (TCustomChartGraphics* user : FUsers) {
        // Reset for each user, so one that leaves them untouched does not alter the range. If none
        // reports a value, lo stays above hi and FitScale receives that reversed range.
        double mn = HugeValue, mx = -HugeValue;
        user->GetValueRange(mn, mx, FirstDate, LastDate);
        if (!IsNan(mn))
            lo = std::min(lo, mn);
        if (!IsNan(mx))
            hi = std::max(hi, mx);
        extra = std::max(extra, user->ScaleMargin());
    }
    FitScale(Rect, lo, hi, extra == INT_MIN ? 0 : extra, IsSemiLog());
}

void TChartAxis::FitScale(const QRect& Rect, double Min, double Max, int ExtraSpace, bool SemiLog)
{
    // The axis font's height enters the scale only here, so a changed font takes effect at the
    // next fit.
    FScale.Fit(Rect, Metrics().height(), Min, Max, ExtraSpace, SemiLog, LabelScale());
}

TPriceScale TChartAxis::LabelScale() const
{
    return FUsers.empty() ? ps10000th : FUsers.front()->GetPriceScale();
}

int TChartAxis::ValueToY(double Value) const
{
    return FScale.ValueToY(Value);
}

double TChartAxis::YToValue(int Y) const
{
    return FScale.YToValue(Y);
}

double TChartAxis::RoundValueAt(int Y) const
{
    return FScale.RoundValueAt(Y);
}

// The power is 0, a divisor of 1, for scales after ps10 in the enumeration and also without a
// host, since the zone width comes from it.
int TChartAxis::LabelPower(bool IsLeft) const
{
    const TPriceScale scale = LabelScale();
    const IChartAxisHost* host = Host();
    if (scale > ps10 || !host)
        return 0;
    return FScale.LabelPower(IsLeft ? host->LeftAxisWidth() : host->RightAxisWidth());
}

void TChartAxis::Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, bool IsLeft)
{
    if (FScale.Max() == FScale.Min())
        return;
    FGridRows.clear();
    FLabels.clear();
    const IChartAxisHost* host = Host();
    TChartWindow* pane = GetWindow();
    // Markers of the studies first, then of the price series, all placed
    // with this axis's mapping; the tick labels keep clear of them.
    std::vector<TValueMarker> markers;
    if (host && pane && host->DisplaySwimmingBar())
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < pane->GetGraphicsCount(); ++i) {
                TCustomChartGraphics* obj = pane->GetGraphics(i);
                // Pass 0 takes the other objects and pass 1 the price series. Their place at the
                // end of the list is what gives them precedence in SpreadMarkerBoxes.
                if (obj->IsPriceSeries() == (pass == 1))
                    obj->AddValueMarkers(markers);
            }
    // NaN has no row, and it would break the ordering that the sort by value relies on.
    markers.erase(std::remove_if(markers.begin(), markers.end(), [](const TValueMarker& m) { return IsNan(m.Value); }),
                  markers.end());
    // Markers are measured and drawn in the font the caller left on Canvas; PaintTicks changes the
    // font only between its own save and restore.
    const QFontMetrics fm(Canvas.font());
    std::vector<QRect> boxes;
    std::vector<double> values;
    for (const TValueMarker& m : markers) {
        boxes.push_back(MarkerBox(Rect, fm, m.Value));
        values.push_back(m.Value);
    }
    // The result keeps the indexes of markers, with null rectangles for those left out, so the
    // loop below can pair the two.
    FMarkerBoxes = SpreadMarkerBoxes(boxes, Rect, values);
    PaintTicks(Canvas, Rect, Mode, IsLeft);
    // A tag stands out from the pane (a dark blue level on black is lightened).
    const TColor ground = ColorForPaintMode(pane ? pane->Color() : clBlack, Mode, false);
    for (size_t i = 0; i < markers.size(); ++i)
        if (!FMarkerBoxes[i].isNull())
            PaintMarker(Canvas, FMarkerBoxes[i], ReadableColor(ColorForPaintMode(markers[i].Color, Mode), ground),
                        markers[i].PriceScale, markers[i].Value, markers[i].SinglePrecision);
}

std::vector<QRect> TChartAxis::SpreadMarkerBoxes(std::vector<QRect> Boxes, const QRect& Rect,
                                                 const std::vector<double>& Values)
{
    // The later markers (the price series' last) count most: the earlier
    // ones give way while all of them do not fit in the zone's height.
    std::vector<size_t> shown;
    int height = 0;
    // Runs from the last marker to the first. In a zone 40 rows high with three boxes of 16, the
    // last two take 32 and the first, needing 48, becomes null. The search goes on after a refusal
    // because a lower box may still fit.
    for (size_t i = Boxes.size(); i-- > 0;) {
        if (height + Boxes[i].height() > Rect.height()) {
            Boxes[i] = QRect();
            continue;
        }
        height += Boxes[i].height();
        shown.push_back(i);
    }
    // Top to bottom by value (the rows follow the values, and boxes held at
    // an edge keep their values' order); pushed down below the one above,
    // then, from the bottom edge, up above the one below.
    std::stable_sort(shown.begin(), shown.end(), [&](size_t a, size_t b) {
        // Equal values go by their rows; if those match too, the stable sort keeps the order of
        // shown, the later marker above.
        return Values[a] != Values[b] ? Values[a] > Values[b] : Boxes[a].top() < Boxes[b].top();
    });
    int below = Rect.top();
    for (size_t i : shown) {
        Boxes[i].moveTop(std::max(Boxes[i].top(), below));
        below = Boxes[i].bottom() + 1;
    }
    // With rows 0 to 99 and boxes of 16 at 80 and 84, the downward pass moves the second to 96,
    // past the edge. This pass brings it back to 84 and lifts the first to 68. The top edge holds
    // because the heights kept above fit in Rect together.
    int above = Rect.bottom();
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        QRect& box = Boxes[*it];
        box.moveBottom(std::min(box.bottom(), above));
        above = box.top() - 1;
    }
    return Boxes;
}

QString TChartAxis::PriceText(TPriceScale Scale, double Value, double Step)
{
    return ::PriceText(Scale, Value, StepDigits(Step));
}

// The upper limit for the top row is never less than Rect.top(), which std::clamp requires when
// the box is higher than the zone. With rows 0 to 99 and a box of 16, the top may reach 84.
QRect TChartAxis::MarkerBox(const QRect& Rect, const QFontMetrics& Metrics, double Value) const
{
    const IChartAxisHost* host = Host();
    const int inset = host && host->DisplaySwimmingBarWidely() ? 0 : 5;
    // A font height of 14 gives 8, so the box has 16 rows, from 8 above the value's row to 7 below
    // it.
    const int half = Metrics.height() / 2 + 1;
    QRect box(Rect.left() + inset, ValueToY(Value) - half, Rect.width() - 2 * inset, 2 * half);
    // A price beyond the scale sticks to the pane's edge, never on the
    // time axis or the next pane.
    box.moveTop(std::clamp(box.top(), Rect.top(), std::max(Rect.top(), Rect.bottom() + 1 - box.height())));
    return box;
}

// Draws a single marker at its own place without the spreading. It is not entered in FMarkerBoxes,
// so tick labels do not make way for it, and Color is used as given.
void TChartAxis::DrawValueMarker(QPainter& Canvas, const QRect& Rect, TColor Color, TPriceScale PriceScale,
                                 double Value, bool SinglePrecision)
{
    if (IsNan(Value))
        return;
    PaintMarker(Canvas, MarkerBox(Rect, QFontMetrics(Canvas.font()), Value), Color, PriceScale, Value, SinglePrecision);
}

void TChartAxis::PaintMarker(QPainter& Canvas, const QRect& box, TColor Color, TPriceScale PriceScale, double Value,
                             bool SinglePrecision)
{
    Canvas.save();
    Canvas.setPen(ColorToQColor(Color));
    Canvas.setBrush(ColorToQColor(Color));
    // A one-pixel outline extends drawRect by a pixel to the right and below, so the rectangle is
    // shrunk to stay within the box.
    Canvas.drawRect(box.adjusted(0, 0, -1, -1));
    Canvas.setPen(ColorToQColor(BlackOrWhiteOn(Color)));
    Canvas.setBrush(Qt::NoBrush);
    // The decimals follow the tick step, but the value is shown in full, not divided by the label
    // power.
    Canvas.drawText(box.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    PriceText(PriceScale, StoredPrice(Value, SinglePrecision), FScale.MajorStep()));
    Canvas.restore();
}

void TChartAxis::PaintTicks(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, bool IsLeft)
{
    const TPriceScale scale = LabelScale();
    const IChartAxisHost* host = Host();
    Canvas.save();
    const QPen linePen(ColorToQColor(ColorForPaintMode(host ? host->AxisLinesColor() : clRed, Mode)), 1);
    Canvas.setPen(linePen);
    QFont font = host ? host->AxisFont() : QFont();
    Canvas.setFont(font);
    const QFontMetrics fm(font);
    const QColor textColor = ColorToQColor(ColorForPaintMode(host ? host->YAxisTextColor() : clBlack, Mode));
    // The line stands on the side facing the pane: the right edge of a left zone, the left edge of
    // a right one.
    const int axisX = IsLeft ? Rect.right() : Rect.left();
    Canvas.drawLine(axisX, Rect.top(), axisX, Rect.bottom());
    // Without a range (no values shown) the axis has no ticks: steps left
    // from earlier values would label every row alike.
    if (!(FScale.Max() > FScale.Min())) {
        // The axis line is already drawn and stays. This early way out has to balance the save
        // above as well.
        Canvas.restore();
        return;
    }
    const int power = LabelPower(IsLeft);
    // A power of 3 divides by 1000, so 125000 is labelled 125 and the note at the bottom reads
    // x1000.
    const double divisor = std::pow(10.0, power);
    const int h = fm.height();
    // Tick length follows the font: a digit 8 pixels wide gives 6 for major ticks and half of that
    // for minor ones.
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
        // Thins out the grid lines only; labels have their own test below. With a font height of
        // 14, rows 100, 112 and 130 record 100 and 130. The first distance is taken from row 0.
        if (std::abs(lastLabelRow - row) > h) {
            FGridRows.push_back(row);
            lastLabelRow = row;
        }
        // The step is divided along with the value, so the decimals suit the number actually
        // shown.
        const QString label = PriceText(scale, tick.Value / divisor, FScale.MajorStep() / divisor);
        if (IsLeft)
            Canvas.drawLine(Rect.right() - e, row, Rect.right(), row);
        else
            Canvas.drawLine(Rect.left(), row, Rect.left() + e + 1, row);
        const QRect labelBox(Rect.left(), row - h / 2, Rect.width(), h);
        const bool covered = std::any_of(FMarkerBoxes.begin(), FMarkerBoxes.end(),
                                         [&](const QRect& box) { return box.intersects(labelBox); });
        // A label reaching the top edge or touching a marker box is dropped, though its tick is
        // already drawn. FLabels therefore holds only labels that were painted.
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
    }
    if (power > 0) {
        // Qt reports -1 for the size in the unit a font was not set in, hence the two branches.
        // Three quarters of 12 is 9, and the lower limit of 1 keeps the size valid.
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
        // Coming after the ticks, the filled box hides what lies beneath it; in print modes it is
        // left unfilled.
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

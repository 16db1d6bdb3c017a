// The painting of a price series in its chart style: OHLC bars, candles
// (batched by colour), lines, volume boxes and the four converted styles
// (Kagi, point and figure, Renko, three-line break).
#include "chart/MainChart.h"

#include "base/controls/QvPaintStyle.h"
#include "chart/ChartAxis.h"
#include "chart/ChartRoutines.h"
#include "chart/DateAxis.h"
#include "chart/OrvelChart.h"
#include "chart/ThinStrokes.h"
#include "platform/Numeric.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// Every horizontal position goes through this one rounding, so columns worked out separately from
// the same value land on the same pixel.
int Px(double Value)
{
    return static_cast<int>(Round(Value));
}

} // namespace

// Candles of one paint, drawn by colour at its end: three or four colour
// changes a paint instead of several a candle. Neighbouring candles do not
// overlap and a wick never overlaps its body, so the order does not show.
struct TMainChart::TCandleBatch {
    // The bodies that share one colour and one fill state, so that a single pen and brush setting
    // draws them all.
    struct TBodies {
        QRgb Color;
        bool Filled;
        QVector<QRect> Rects;
    };
    std::vector<TBodies> Bodies;
    QVector<QLine> Wicks;
    QColor Up, Down, Unchanged; // the body colours of the paint's pass

    // Looks for the group of this colour and fill, or starts one. A linear search is enough: three
    // body colours, each filled or hollow, make at most six groups, and the hit map needs only
    // one.
    void AddBody(const QColor& Color, bool Filled, const QRect& Rect)
    {
        const QRgb rgb = Color.rgba();
        for (TBodies& b : Bodies)
            if (b.Color == rgb && b.Filled == Filled) {
                b.Rects.append(Rect);
                return;
            }
        Bodies.push_back({rgb, Filled, {Rect}});
    }
    // Draws the bodies group by group, then all wicks with one pen. The fast path is tried for
    // one-pixel outlines only; it refuses before it has drawn anything, so the fallback starts on
    // an untouched canvas.
    void Flush(QPainter& Canvas, int Weight, const QPen& WickPen)
    {
        if (Weight == 1 && FlushAsFills(Canvas, WickPen))
            return;
        for (const TBodies& b : Bodies) {
            const QColor color = QColor::fromRgba(b.Color);
            Canvas.setPen(QPen(color, Weight));
            if (b.Filled)
                Canvas.setBrush(color);
            else
                Canvas.setBrush(Qt::NoBrush);
            Canvas.drawRects(b.Rects);
        }
        Canvas.setPen(WickPen);
        Canvas.drawLines(Wicks);
    }

    // On an image without scaling, a one-pixel outline and its filling are
    // the pixels of filled rectangles, which the raster engine fills in runs,
    // where it strokes every outline and line as a path: the same picture
    // in a fraction of the time (written straight into an image where it
    // can). An outlined rectangle covers one column and
    // one row more than it fills; a vertical line with a square cap covers
    // both its ends, with a flat cap it leaves out its lower end (but covers
    // a single point).
    bool FlushAsFills(QPainter& Canvas, const QPen& WickPen)
    {
        // Only an opaque, solid, one-pixel pen can be replaced by fills. A translucent outline
        // would blend with the filling beneath it and give other pixels than one flat rectangle.
        if (!FillsMatchThinLines(Canvas) || WickPen.style() != Qt::SolidLine ||
            WickPen.brush().style() != Qt::SolidPattern || WickPen.color().alpha() != 255 || WickPen.widthF() != 1)
            return false;
        for (const TBodies& b : Bodies) {
            if (qAlpha(b.Color) != 255)
                return false;
            for (const QRect& r : b.Rects)
                if (r.width() < 0 || r.height() < 0)
                    return false;
        }
        // A slanted wick has no equivalent in a one-column rectangle. PaintBar gives both ends the
        // same x, so its wicks pass.
        for (const QLine& l : Wicks)
            if (l.x1() != l.x2())
                return false;
        // The hit map's wick pen has a flat cap, the other passes use QPen's default square cap.
        // The two cover different lengths, which the wick loop below allows for; other caps are
        // left to the painter.
        const bool flatCap = WickPen.capStyle() == Qt::FlatCap;
        if (!flatCap && WickPen.capStyle() != Qt::SquareCap)
            return false;
        Canvas.setPen(Qt::NoPen);
        QVector<QRect> fills;
        for (const TBodies& b : Bodies) {
            fills.clear();
            fills.reserve(b.Rects.size());
            for (const QRect& r : b.Rects) {
                // The pixels covered by outline and filling together: QRect(10, 20, 4, 6) becomes
                // five columns, 10 to 14, and seven rows, 20 to 26.
                const QRect o(r.x(), r.y(), r.width() + 1, r.height() + 1);
                // An outline no more than two pixels wide or high has no interior, so a hollow
                // body of that size is the same as a filled one.
                if (b.Filled || o.width() <= 2 || o.height() <= 2) {
                    fills.append(o);
                } else {
                    fills.append(QRect(o.left(), o.top(), o.width(), 1));
                    fills.append(QRect(o.left(), o.bottom(), o.width(), 1));
                    // The sides leave out the corner rows that the top and bottom edges already
                    // cover. With rows 20 to 26 they run from 21 to 25, a height of 7 - 2 = 5.
                    fills.append(QRect(o.left(), o.top() + 1, 1, o.height() - 2));
                    fills.append(QRect(o.right(), o.top() + 1, 1, o.height() - 2));
                }
            }
            FillRuns(Canvas, fills, QColor::fromRgba(b.Color));
        }
        fills.clear();
        fills.reserve(Wicks.size());
        for (const QLine& l : Wicks) {
            // The ends may come in either order, so the rectangle starts at the smaller y. From y
            // 5 to 9 a square cap gives five rows and a flat cap four, 5 to 8; with both ends at 5
            // either cap gives one.
            const int top = std::min(l.y1(), l.y2());
            const int length = std::abs(l.y2() - l.y1());
            fills.append(QRect(l.x1(), top, 1, flatCap && length > 0 ? length : length + 1));
        }
        FillRuns(Canvas, fills, WickPen.color());
        return true;
    }
};

void TMainChart::Paint(QPainter& Canvas, const QRect& Rect, int Pass, TDateTime FirstDate, TDateTime LastDate,
                       TChartAxis* Axis, TDateAxis* DateAxis)
{
    TCustomChartGraphics::Paint(Canvas, Rect, Pass, FirstDate, LastDate, Axis, DateAxis);
    if (Axis && DateAxis && FData.Count() > 0)
        PaintBars(Canvas, Rect, Pass, Axis, DateAxis);
}

// Walks the visible slots and the bars side by side, both in date order, and hands PaintBar at
// most one bar per slot. Candles are only collected on the way and drawn after the loop.
void TMainChart::PaintBars(QPainter& Canvas, const QRect& Rect, int Pass, TChartAxis* Axis, TDateAxis* DateAxis)
{
    const TChartViewport& view = DateAxis->Viewport();
    const int first = view.FirstIndex();
    // The viewport may reach past the last known date; slots without a date are not visited.
    const int last = std::min(view.LastIndex(), view.GetDateCount() - 1);
    if (last < first || first < 0)
        return;
    const TMainChart* main = Chart()->MainChart() ? Chart()->MainChart() : this;
    const double unit = DateAxis->UnitWidth();
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    // The first bar not painted at an earlier slot: every bar is drawn at
    // the first slot whose date is not before its own.
    int cursor = 0;
    // A bar dated exactly at the slot before the view belongs to that slot, so it is stepped over.
    // On a miss the loop relies on FindDate having left the cursor at the first later bar.
    if (first > 0) {
        const TDateTime before = DateAxis->GetDate(first - 1);
        if (FData.FindDate(before, cursor))
            ++cursor;
    }
    const int count = FData.Count();
    // Whether the previous slot had a bar. After an empty slot, and at the first visible one,
    // PaintBar is told to start a new line instead of joining to lastPoint.
    bool paintedBefore = false;
    QPoint lastPoint;
    TCandleBatch batch;
    if (FStyle == csCandleSticks || FStyle == csCandleVolume) {
        // The member points to a local object for the length of this loop, and PaintBar takes it
        // as the sign to collect candles instead of drawing them. The three body colours are
        // resolved once here, not per candle.
        FCandleBatch = &batch;
        const auto color = [Pass](TColor c) { return ColorToQColor(ColorForPaintMode(c, TPaintMode(Pass), true)); };
        batch.Up = color(FUpColor);
        batch.Down = color(FDownColor);
        batch.Unchanged = color(FUnchangedColor);
    }
    // Bars are a slot wide but on an equivolume or Renko main series: then
    // the width of the main series' bar at the slot's date.
    const bool slotWide = !Chart()->Equivolume() && main->FFormat != lfRenko;
    for (int index = first; index <= last && cursor < count; ++index) {
        const TDateTime date = DateAxis->GetDate(index);
        bool painted = false;
        if (FData.Dates[static_cast<size_t>(cursor)] <= date) {
            // Of several bars that fall due at one slot only the latest is painted. With slots
            // dated 1 and 5 and bars dated 1, 3 and 4, the second slot shows bar 4 and bar 3 is
            // skipped.
            while (cursor + 1 < count && FData.Dates[static_cast<size_t>(cursor + 1)] <= date)
                ++cursor;
            double w = main->GetEmptyBarWidth();
            int mainBar;
            // Widths are in slot units and become pixels through unit. A date the main series
            // lacks keeps the empty bar's width.
            if (!slotWide && main->FData.FindDate(date, mainBar))
                w = main->GetBarWidth(mainBar);
            PaintBar(Canvas, Pass, cursor, DateAxis->IndexToX(index), w * unit, !paintedBefore, Axis, Rect, lastPoint);
            ++cursor;
            painted = true;
        }
        paintedBefore = painted;
    }
    if (FCandleBatch) {
        // Cleared before the batch goes out of scope; a later PaintBar would otherwise append to a
        // destroyed object.
        FCandleBatch = nullptr;
        const QColor wick =
            Pass == pmHitMap ? QColor(Qt::black) : ColorToQColor(ColorForPaintMode(FWickColor, TPaintMode(Pass), true));
        batch.Flush(Canvas, FWeight,
                    Pass == pmHitMap ? QPen(wick, FWeight, Qt::SolidLine, Qt::FlatCap) : QPen(wick, FWeight));
    }
    Canvas.restore();
}

// Draws one bar, or adds it to the batch when one is set. X is the bar's left edge on an
// equivolume chart and its centre otherwise; W is its width in pixels. LastPoint carries the end
// of the line from bar to bar for the line and Kagi styles, which update it.
void TMainChart::PaintBar(QPainter& Canvas, int Pass, int Bar, double X, double W, bool FirstPoint, TChartAxis* Axis,
                          const QRect& Rect, QPoint& LastPoint)
{
    const size_t i = static_cast<size_t>(Bar);
    const bool hit = Pass == pmHitMap;
    // A converted series takes its prices from the format item with the bar's index; a bar without
    // an item is not drawn.
    const TChartFormatItem* item = FFormat != lfNormal && i < FFormatItems.size() ? &FFormatItems[i] : nullptr;
    if (FFormat != lfNormal && !item)
        return;
    double open, high, low, close;
    switch (FStyle) {
    case csCandleSticks:
    case csCandleVolume:
    case csEquiVolume: GetBarOHLC(Bar, open, high, low, close); break;
    case csBars:
    case csLineOnClose:
        open = FData.HasOpen() ? FData.Open[i] : NaN;
        high = FData.High[i];
        low = FData.Low[i];
        close = FData.Close[i];
        break;
    // The converted styles read the item without a test, and it is null under lfNormal, so such a
    // style needs a converted format set along with it.
    default:
        high = close = item->End;
        low = item->Start;
        open = item->SwitchPrice;
        break;
    }

    // Horizontal extent.
    int left, right, centre;
    // A twentieth of the width is left free at each side: X 100 and W 40 give 102 to 138 with the
    // centre at 120.
    if (Chart()->Equivolume()) {
        left = Px(X + W / 20);
        right = Px(X + W - W / 20);
        centre = Px(X + W / 2);
    } else {
        // With slots 10 pixels wide, 0.4 gives a half width of 4 and leaves a gap between
        // neighbours, while 0.5 gives 5 and makes them meet. The minimum of 1 keeps narrow bars
        // visible.
        const double part = FStyle == csBars || FStyle == csCandleSticks ? 0.4 : 0.5;
        const int half = std::max(1, Px(W * part));
        centre = Px(X);
        left = centre - half;
        right = centre + half;
    }

    // Colour by the reference: the item's start, else the previous close.
    const double previousClose = Bar > 0 ? FData.Close[i - 1] : FData.Close[i];
    const double reference = item ? item->Start : previousClose;
    const TPaintMode mode = static_cast<TPaintMode>(Pass);
    auto colorOf = [mode](TColor c) { return ColorToQColor(ColorForPaintMode(c, mode, true)); };
    const auto y = [Axis](double v) { return Axis->ValueToY(v); };
    if (FCandleBatch) {
        // Candles use 0 as the first bar's reference instead, so a positive first close is painted
        // as up.
        const double ref = Bar > 0 ? FData.Close[i - 1] : 0;
        const QColor color = hit            ? QColor(Qt::black)
                             : close == ref ? FCandleBatch->Unchanged
                             : ref < close  ? FCandleBatch->Up
                                            : FCandleBatch->Down;
        const int top = y(std::max(open, close));
        const int bottom = y(std::min(open, close));
        // Colour and filling are decided separately: the colour by the change from the previous
        // close, the filling by close against open. After a close of 10, a bar opening at 13 and
        // closing at 11 is filled in the up colour. The column taken off the right makes up for
        // the one the outline adds.
        FCandleBatch->AddBody(color, hit || close < open,
                              QRect(QPoint(left, top), QPoint(right, std::max(bottom, top))).adjusted(0, 0, -1, 0));
        // A high or low that is not above zero gets no wick.
        if (high > 0)
            FCandleBatch->Wicks.append(QLine(centre, y(high), centre, top - 1));
        if (low > 0)
            FCandleBatch->Wicks.append(QLine(centre, bottom + 1, centre, y(low)));
        return;
    }
    // An unchanged price counts as rising here; only candles have a colour of their own for it.
    QColor color = hit ? QColor(Qt::black) : colorOf(close >= reference ? FUpColor : FDownColor);
    Canvas.setPen(QPen(color, FWeight, Qt::SolidLine, Qt::FlatCap));
    Canvas.setBrush(color);

    switch (FStyle) {
    case csBars:
        Canvas.drawLine(centre, y(high), centre, y(low));
        // A series without opens carries NaN here and gets no opening tick.
        if (!IsNan(open))
            Canvas.drawLine(left, y(open), centre, y(open));
        Canvas.drawLine(right, y(close), centre, y(close));
        break;
    case csLineOnClose: {
        const QPoint p(centre, y(close));
        // A point that starts a line is drawn by itself, so a bar between two empty slots still
        // shows.
        if (FirstPoint)
            Canvas.drawPoint(p);
        else
            Canvas.drawLine(LastPoint, p);
        LastPoint = p;
        break;
    }
    // The direct counterpart of the batched branch above, with the same colour, fill and wick
    // rules; a change to one belongs in the other.
    case csCandleSticks:
    case csCandleVolume: {
        const double ref = Bar > 0 ? FData.Close[i - 1] : 0;
        if (!hit) {
            if (close == ref) {
                color = colorOf(FUnchangedColor);
            } else {
                color = colorOf(ref < close ? FUpColor : FDownColor);
            }
            Canvas.setPen(QPen(color, FWeight));
        }
        if (hit || close < open)
            Canvas.setBrush(color);
        else
            Canvas.setBrush(Qt::NoBrush);
        const int top = y(std::max(open, close));
        const int bottom = y(std::min(open, close));
        Canvas.drawRect(QRect(QPoint(left, top), QPoint(right, std::max(bottom, top))).adjusted(0, 0, -1, 0));
        if (!hit)
            Canvas.setPen(QPen(colorOf(FWickColor), FWeight));
        if (high > 0)
            Canvas.drawLine(centre, y(high), centre, top - 1);
        if (low > 0)
            Canvas.drawLine(centre, bottom + 1, centre, y(low));
        break;
    }
    case csEquiVolume:
        // The hit map keeps the solid brush, so the inside of a box counts as a hit and not just
        // its outline.
        if (!hit)
            Canvas.setBrush(Qt::NoBrush);
        Canvas.drawRect(QRect(QPoint(left, y(high)), QPoint(right, y(low))));
        break;
    case csPointAndFigure: {
        const int count = std::max(item->Count, 1);
        // The column's range is split evenly: from 50 to 56 with a count of 6 each box is 1 high,
        // and box 0, the topmost, spans 56 to 55. The count is at least 1, which keeps the
        // division defined.
        const double box = std::fabs(item->End - item->Start) / count;
        const double upper = std::max(item->Start, item->End);
        const bool rising = item->End >= item->Start;
        // Boxes under three pixels high leave no room for a cross or circle, so the whole column
        // becomes one solid rectangle.
        if (std::abs(y(upper) - y(upper - box)) < 3) {
            Canvas.drawRect(QRect(QPoint(left, y(upper)), QPoint(right, y(std::min(item->Start, item->End)))));
            break;
        }
        if (!hit)
            Canvas.setBrush(Qt::NoBrush);
        for (int k = 0; k < count; ++k) {
            const QRect r(QPoint(left, y(upper - k * box)), QPoint(right, y(upper - (k + 1) * box)));
            if (hit)
                Canvas.drawRect(r);
            else if (rising) {
                Canvas.drawLine(r.topLeft(), r.bottomRight());
                Canvas.drawLine(r.topRight(), r.bottomLeft());
            } else
                Canvas.drawEllipse(r);
        }
        break;
    }
    case csKagi: {
        bool thick = item->Thick;
        auto kagiPen = [&](bool t) {
            if (hit)
                Canvas.setPen(QPen(Qt::black, t ? 2 * FWeight : FWeight));
            else
                Canvas.setPen(QPen(colorOf(t ? FUpColor : FDownColor), t ? 2 * FWeight : FWeight));
        };
        kagiPen(thick);
        const QPoint start(centre, y(item->Start));
        // The horizontal link to the previous column, at this item's start price. When the
        // previous column is out of view or its slot is empty, the link comes in from the left
        // edge; the very first item has none.
        if (!FirstPoint)
            Canvas.drawLine(LastPoint.x(), start.y(), centre, start.y());
        else if (Bar > 0)
            Canvas.drawLine(Rect.left(), start.y(), centre, start.y());
        const QPoint change(centre, y(item->SwitchPrice));
        Canvas.drawLine(start, change);
        // The line changes weight at the switch price. A thin item from 10 to 15 switching at 12
        // is thin up to 12 and twice as thick from there, in the other colour. A switch price
        // equal to the end means no change.
        if (item->SwitchPrice != item->End) {
            thick = !thick;
            kagiPen(thick);
        }
        Canvas.drawLine(change, QPoint(centre, y(item->End)));
        LastPoint = QPoint(centre, y(item->End));
        break;
    }
    case csThreeLineBreak: {
        if (!hit && item->End >= item->Start)
            Canvas.setBrush(Qt::NoBrush);
        int top = y(std::max(item->Start, item->End));
        // The bottom is kept at least one pixel below the top, so a small range still gives a
        // visible box.
        int bottom = std::max(y(std::min(item->Start, item->End)), top + 1);
        Canvas.drawRect(QRect(QPoint(left, top), QPoint(right, bottom)));
        break;
    }
    case csRenko: {
        const int count = std::max(item->Count, 1);
        // Signed, so the bricks of a falling item step downwards. From 100 to 106 with a count of
        // 3, the bricks are 100 to 102, 102 to 104 and 104 to 106; with W 30 their centres lie at
        // X, X + 10 and X + 20.
        const double brick = (item->End - item->Start) / count;
        const double unit = W / count;
        const int half = std::max(1, Px(unit / 2));
        if (!hit && brick >= 0)
            Canvas.setBrush(Qt::NoBrush);
        for (int k = 0; k < count; ++k) {
            const int c = Px(X + k * unit);
            const int a = y(item->Start + k * brick);
            const int b = y(item->Start + (k + 1) * brick);
            // The rectangle ends one column short because the outline adds one: with a half width
            // of 5, centres 50 and 60 give outlines over 45 to 55 and 55 to 65, sharing an edge.
            // The smaller y comes first whichever way the brick runs.
            Canvas.drawRect(QRect(QPoint(c - half, std::min(a, b)), QPoint(c + half - 1, std::max(a, b))));
        }
        break;
    }
    }
}

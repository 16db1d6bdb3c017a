// The chart styles of the price series: the style and its conversion, bar
// widths, values and ranges by format, the hint, and the painting of bars,
// candles, lines, volume boxes and the four converted styles.
#include "chart/MainChart.h"

#include "base/VdfUtils.h"
#include "chart/ChartAxis.h"
#include "chart/ChartDataSource.h"
#include "chart/ChartRoutines.h"
#include "chart/ChartWindow.h"
#include "chart/DateAxis.h"
#include "chart/OrvelChart.h"
#include "platform/Numeric.h"

#include "base/controls/QvPaintStyle.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

bool IsConverted(TChartStyle Style)
{
    return FormatOfStyle(Style) != lfNormal;
}

int Px(double Value)
{
    return static_cast<int>(Round(Value));
}

} // namespace

// Candles of one paint, drawn by colour at its end: three or four colour
// changes a paint instead of several a candle. Neighbouring candles do not
// overlap and a wick never overlaps its body, so the order does not show.
struct TMainChart::TCandleBatch {
    struct TBodies {
        QRgb Color;
        bool Filled;
        QVector<QRect> Rects;
    };
    std::vector<TBodies> Bodies;
    QVector<QLine> Wicks;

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
    void Flush(QPainter& Canvas, int Weight, const QPen& WickPen)
    {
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
};

namespace {

} // namespace

void TMainChart::SetStyle(TChartStyle Value)
{
    if (Value == FStyle || (Value > csLineOnClose && Chart()->MainChart() != this))
        return;
    const TChartStyle old = FStyle;
    const bool rebuild = IsConverted(Value) || IsConverted(old);
    FStyle = Value;
    if (Chart()->MainChart() == this)
        Chart()->SetEquivolume(StyleIsEquivolume(Value));
    FFormat = FormatOfStyle(Value);
    if (rebuild) {
        // The converted items have dates of their own: the whole axis is shown.
        RebuildData(false, -1);
        if (Chart()->MainChart() == this)
            Chart()->MainChartChanged();
    } else if (StyleIsEquivolume(old) != StyleIsEquivolume(Value)) {
        Chart()->DateAxis()->InvalidateScale();
        Chart()->DateAxis()->RebuildDates(-1);
        Chart()->UpdateVisibleRange();
    }
    Chart()->Invalidate();
    Chart()->Changed();
}

void TMainChart::SetFormatParams(const TChartFormatParams& Value)
{
    const TChartFormatParams old = FFormatParams;
    FFormatParams = Value;
    bool rebuild = false;
    switch (FFormat) {
    case lfNormal: break;
    case lfKagi:
        rebuild = old.KagiMethod != Value.KagiMethod || old.KagiReversalAmount != Value.KagiReversalAmount;
        break;
    case lfPointAndFigure:
        rebuild = old.PointAndFigureBox != Value.PointAndFigureBox ||
                  old.PointAndFigureReversalAmount != Value.PointAndFigureReversalAmount;
        break;
    case lfTreeLineBrak: rebuild = old.ThreeLineBreakLines != Value.ThreeLineBreakLines; break;
    case lfRenko: rebuild = old.RenkoBox != Value.RenkoBox; break;
    }
    if (rebuild) {
        // The converted items have dates of their own: the whole axis is shown.
        RebuildData(false, -1);
        if (Chart()->MainChart() == this)
            Chart()->MainChartChanged();
        Chart()->Invalidate();
    }
    Chart()->Changed();
}

namespace {

template <class T> void SetAndRepaint(TMainChart* Series, T& Field, T Value)
{
    if (Field == Value)
        return;
    Field = Value;
    if (Series->Window())
        Series->Window()->Invalidate();
    Series->Chart()->Changed();
}

} // namespace

void TMainChart::SetUpColor(TColor Value)
{
    SetAndRepaint(this, FUpColor, Value);
}
void TMainChart::SetWickColor(TColor Value)
{
    SetAndRepaint(this, FWickColor, Value);
}
void TMainChart::SetWeight(int Value)
{
    SetAndRepaint(this, FWeight, std::clamp(Value, 1, 255));
}
void TMainChart::SetCentralizeLastBar(bool Value)
{
    SetAndRepaint(this, FCentralizeLastBar, Value);
}

QString TMainChart::GetName() const
{
    return QString::fromStdString(FDataSource->GetIdent());
}

bool TMainChart::VolumeWidthStyle() const
{
    return Chart() && Chart()->Equivolume();
}

void TMainChart::BuildFormat()
{
    Chart()->DateAxis()->InvalidateScale();
    if (FFormat == lfNormal) {
        FFormatItems.clear();
        return;
    }
    std::vector<bool> stays;
    ConvertBars(FData, FFormat, FFormatParams, FFormatItems, stays);
    for (int i = 0; i < FData.Count(); ++i) {
        const bool stay = stays[static_cast<size_t>(i)];
        NotifyBarChanged(i, stay ? 0 : 1);
        if (!stay)
            FData.MarkDeleted(i);
    }
    FData.Pack();
    // Kagi and point and figure close their last item without a bar of its own.
    FFormatItems.resize(std::min(FFormatItems.size(), static_cast<size_t>(FData.Count())));
}

double TMainChart::GetBarWidth(int Bar) const
{
    double w = 1;
    if (Bar >= 0 && Bar < FData.Count()) {
        if (Chart() && Chart()->Equivolume())
            w = FData.GetVolume(Bar) / FAverage;
        else if (FFormat == lfRenko && static_cast<size_t>(Bar) < FFormatItems.size())
            w = FFormatItems[static_cast<size_t>(Bar)].Count;
    }
    return w == 0 || IsNan(w) ? 1 : w;
}

double TMainChart::GetBarOffset() const
{
    return Chart() && Chart()->Equivolume() ? 0.5 : 0;
}

double TMainChart::RepresentativeValue(int Bar) const
{
    const size_t i = static_cast<size_t>(Bar);
    if (FStyle == csLineOnClose)
        return FData.Close[i];
    if (FFormat == lfNormal)
        return (FData.High[i] + FData.Low[i]) / 2;
    if (i >= FFormatItems.size())
        return NaN;
    const TChartFormatItem& item = FFormatItems[i];
    if (FFormat == lfRenko)
        return item.Start + (item.End - item.Start) / (2.0 * std::max(item.Count, 1));
    return (item.Start + item.End) / 2;
}

void TMainChart::GetBarRange(int& First, int& Last, TDateTime FromDate, TDateTime ToDate) const
{
    FData.FindDate(FromDate, First);
    First = std::max(First, 0);
    const bool found = FData.FindDate(ToDate, Last);
    if (!found)
        --Last;
    Last = std::clamp(Last, 0, std::max(FData.Count() - 1, 0));
    if (Last > 0 && ToDate < FData.Dates[static_cast<size_t>(Last)])
        --Last;
}

void TMainChart::ConvertedValueRange(double& Min, double& Max, TDateTime FirstDate, TDateTime LastDate) const
{
    const int n = static_cast<int>(FFormatItems.size());
    if (n == 0)
        return;
    int first = 0, last = n - 1;
    if (ScaleType() == stScreen)
        GetBarRange(first, last, FirstDate, LastDate);
    else
        GetBarRange(first, last, FLoadedFirst, FLoadedLast);
    last = std::min(last, n - 1);
    auto zero = [this](int i) {
        const TChartFormatItem& item = FFormatItems[static_cast<size_t>(i)];
        return item.Start == 0 && item.End == 0;
    };
    while (first <= last && zero(first))
        ++first;
    if (first > last) {
        // Every item of the range is empty: take the last one that is not.
        for (int i = n - 1; i >= 0; --i)
            if (!zero(i)) {
                first = last = i;
                break;
            }
    }
    for (int i = first; i <= last && i < n; ++i) {
        if (zero(i))
            continue;
        const TChartFormatItem& item = FFormatItems[static_cast<size_t>(i)];
        Min = std::min({Min, item.Start, item.End});
        Max = std::max({Max, item.Start, item.End});
    }
}

void TMainChart::GetBarOHLC(int Bar, double& Open, double& High, double& Low, double& Close) const
{
    const size_t i = static_cast<size_t>(Bar);
    const size_t n = static_cast<size_t>(FData.Count());
    auto open = [this](size_t k) { return FData.HasOpen() ? FData.Open[k] : NaN; };
    Open = open(i);
    if (!(Open > 0)) {
        const double prev = i > 0 ? FData.Close[i - 1] : FData.Close[i];
        if (prev > 0)
            Open = prev;
    }
    Close = FData.Close[i];
    if (!(Close > 0)) {
        const double next = i + 1 < n ? open(i + 1) : open(i);
        if (next > 0)
            Close = next;
    }
    High = FData.High[i];
    if (!(High > 0))
        High = std::max(Open, Close);
    Low = FData.Low[i];
    if (!(Low > 0)) {
        if (Open > 0 && Close > 0)
            Low = std::min(Open, Close);
        else
            Low = Open > 0 ? Open : Close;
    }
}

QString TMainChart::GetHint(TDateTime Date) const
{
    if (FData.Count() == 0)
        return {};
    int bar;
    if (!FData.FindDate(Date, bar))
        --bar;
    bar = std::clamp(bar, 0, FData.Count() - 1);
    const size_t i = static_cast<size_t>(bar);
    const TPriceScale scale = GetPriceScale();
    auto price = [scale](double v) { return QString::fromStdString(FormatPrice(scale, false, v)); };
    auto word = [](const char* text) { return QCoreApplication::translate("Chart", text); };
    if (FStyle == csPointAndFigure)
        return QStringLiteral("%1: %2\r\n%3: %4")
            .arg(word("High"), price(FData.High[i]), word("Low"), price(FData.Low[i]));
    const QLocale locale;
    const QDateTime when = DateTimeToQDateTime(FData.Dates[i]);
    const QString stamp = locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                          locale.toString(when.time(), QLocale::ShortFormat);
    const double open = FData.HasOpen() ? FData.Open[i] : NaN;
    return QStringLiteral("%1\r\n%2\r\n%3: %4\r\n%5: %6\r\n%7: %8\r\n%9: %10\r\n%11: %12")
        .arg(GetName(), stamp, word("Open"), price(open), word("High"), price(FData.High[i]), word("Low"),
             price(FData.Low[i]), word("Close"))
        .arg(price(FData.Close[i]), word("Volume"), locale.toString(FData.GetVolume(bar), 'f', 0));
}

// Painting
// ---------------------------------------------------------------------------------

void TMainChart::Paint(QPainter& Canvas, const QRect& Rect, int Pass, TDateTime FirstDate, TDateTime LastDate,
                       TChartAxis* Axis, TDateAxis* DateAxis)
{
    TCustomChartGraphics::Paint(Canvas, Rect, Pass, FirstDate, LastDate, Axis, DateAxis);
    if (Axis && DateAxis && FData.Count() > 0)
        PaintBars(Canvas, Rect, Pass, Axis, DateAxis);
}

void TMainChart::PaintBars(QPainter& Canvas, const QRect& Rect, int Pass, TChartAxis* Axis, TDateAxis* DateAxis)
{
    const TChartViewport& view = DateAxis->Viewport();
    const int first = view.FirstIndex();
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
    if (first > 0) {
        const TDateTime before = DateAxis->GetDate(first - 1);
        if (FData.FindDate(before, cursor))
            ++cursor;
    }
    const int count = FData.Count();
    bool paintedBefore = false;
    QPoint lastPoint;
    TCandleBatch batch;
    if (FStyle == csCandleSticks || FStyle == csCandleVolume)
        FCandleBatch = &batch;
    for (int index = first; index <= last && cursor < count; ++index) {
        const TDateTime date = DateAxis->GetDate(index);
        double w = main->GetEmptyBarWidth();
        int mainBar;
        if (main->FData.FindDate(date, mainBar))
            w = main->GetBarWidth(mainBar);
        bool painted = false;
        if (FData.Dates[static_cast<size_t>(cursor)] <= date) {
            while (cursor + 1 < count && FData.Dates[static_cast<size_t>(cursor + 1)] <= date)
                ++cursor;
            PaintBar(Canvas, Pass, cursor, DateAxis->IndexToX(index), w * unit, !paintedBefore, Axis, Rect, lastPoint);
            ++cursor;
            painted = true;
        }
        paintedBefore = painted;
    }
    if (FCandleBatch) {
        FCandleBatch = nullptr;
        const QColor wick =
            Pass == pmHitMap ? QColor(Qt::black) : ColorToQColor(ColorForPaintMode(FWickColor, TPaintMode(Pass), true));
        batch.Flush(Canvas, FWeight,
                    Pass == pmHitMap ? QPen(wick, FWeight, Qt::SolidLine, Qt::FlatCap) : QPen(wick, FWeight));
    }
    Canvas.restore();
}

void TMainChart::PaintBar(QPainter& Canvas, int Pass, int Bar, double X, double W, bool FirstPoint, TChartAxis* Axis,
                          const QRect& Rect, QPoint& LastPoint)
{
    const size_t i = static_cast<size_t>(Bar);
    const bool hit = Pass == pmHitMap;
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
    default:
        high = close = item->End;
        low = item->Start;
        open = item->SwitchPrice;
        break;
    }

    // Horizontal extent.
    int left, right, centre;
    if (Chart()->Equivolume()) {
        left = Px(X + W / 20);
        right = Px(X + W - W / 20);
        centre = Px(X + W / 2);
    } else {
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
    QColor color = hit ? QColor(Qt::black) : colorOf(close >= reference ? FUpColor : FDownColor);
    const auto y = [Axis](double v) { return Axis->ValueToY(v); };
    if (FCandleBatch) {
        const double ref = Bar > 0 ? FData.Close[i - 1] : 0;
        if (!hit)
            color = colorOf(close == ref ? FUnchangedColor : ref < close ? FUpColor : FDownColor);
        const int top = y(std::max(open, close));
        const int bottom = y(std::min(open, close));
        FCandleBatch->AddBody(color, hit || close < open,
                              QRect(QPoint(left, top), QPoint(right, std::max(bottom, top))).adjusted(0, 0, -1, 0));
        if (high > 0)
            FCandleBatch->Wicks.append(QLine(centre, y(high), centre, top - 1));
        if (low > 0)
            FCandleBatch->Wicks.append(QLine(centre, bottom + 1, centre, y(low)));
        return;
    }
    Canvas.setPen(QPen(color, FWeight, Qt::SolidLine, Qt::FlatCap));
    Canvas.setBrush(color);

    switch (FStyle) {
    case csBars:
        Canvas.drawLine(centre, y(high), centre, y(low));
        if (!IsNan(open))
            Canvas.drawLine(left, y(open), centre, y(open));
        Canvas.drawLine(right, y(close), centre, y(close));
        break;
    case csLineOnClose: {
        const QPoint p(centre, y(close));
        if (FirstPoint)
            Canvas.drawPoint(p);
        else
            Canvas.drawLine(LastPoint, p);
        LastPoint = p;
        break;
    }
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
        if (!hit)
            Canvas.setBrush(Qt::NoBrush);
        Canvas.drawRect(QRect(QPoint(left, y(high)), QPoint(right, y(low))));
        break;
    case csPointAndFigure: {
        const int count = std::max(item->Count, 1);
        const double box = std::fabs(item->End - item->Start) / count;
        const double upper = std::max(item->Start, item->End);
        const bool rising = item->End >= item->Start;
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
        if (!FirstPoint)
            Canvas.drawLine(LastPoint.x(), start.y(), centre, start.y());
        else if (Bar > 0)
            Canvas.drawLine(Rect.left(), start.y(), centre, start.y());
        const QPoint change(centre, y(item->SwitchPrice));
        Canvas.drawLine(start, change);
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
        int bottom = std::max(y(std::min(item->Start, item->End)), top + 1);
        Canvas.drawRect(QRect(QPoint(left, top), QPoint(right, bottom)));
        break;
    }
    case csRenko: {
        const int count = std::max(item->Count, 1);
        const double brick = (item->End - item->Start) / count;
        const double unit = W / count;
        const int half = std::max(1, Px(unit / 2));
        if (!hit && brick >= 0)
            Canvas.setBrush(Qt::NoBrush);
        for (int k = 0; k < count; ++k) {
            const int c = Px(X + k * unit);
            const int a = y(item->Start + k * brick);
            const int b = y(item->Start + (k + 1) * brick);
            Canvas.drawRect(QRect(QPoint(c - half, std::min(a, b)), QPoint(c + half - 1, std::max(a, b))));
        }
        break;
    }
    }
}

// The conversion parameters one by one, as settings and streams give them.
template <class T> void TMainChart::SetFormatParam(T TChartFormatParams::*Field, T Value)
{
    TChartFormatParams p = FFormatParams;
    p.*Field = Value;
    SetFormatParams(p);
}

void TMainChart::SetKagiReversalAmount(double Value)
{
    SetFormatParam(&TChartFormatParams::KagiReversalAmount, Value);
}
void TMainChart::SetKagiMethod(TKagiMethod Value)
{
    SetFormatParam(&TChartFormatParams::KagiMethod, Value);
}
void TMainChart::SetPointAndFigureBox(double Value)
{
    SetFormatParam(&TChartFormatParams::PointAndFigureBox, Value);
}
void TMainChart::SetPointAndFigureReversalAmount(int Value)
{
    SetFormatParam(&TChartFormatParams::PointAndFigureReversalAmount, Value);
}
void TMainChart::SetRenkoBox(double Value)
{
    SetFormatParam(&TChartFormatParams::RenkoBox, Value);
}
void TMainChart::SetThreeLineBreakLines(int Value)
{
    SetFormatParam(&TChartFormatParams::ThreeLineBreakLines, Value);
}

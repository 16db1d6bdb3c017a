/*
 * Finds candlestick patterns in a price series and draws a box around the bars of each, with a
 * short code above it. DoCalculate runs the scanner, publishes its values to FLine and stores a
 * text for each labelled bar; FShown remembers which label each text was made from. Paint,
 * PatternBox and GetHint work from these results and do not scan again. The set of visible
 * patterns goes into the scan as well as the texts, so a change of it calls for Refresh.
 */
#include "indicators/studies/CandlePatternIndicator.h"

#include "base/controls/QvPaintStyle.h"
#include "chart/ChartAxis.h"
#include "chart/ChartRoutines.h"
#include "chart/DateAxis.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chart/SymbolDataList.h"
#include "platform/ComponentStream.h"

#include <QFontMetrics>
#include <QPainter>

#include <climits>

TCSPatternIndicator::TCSPatternIndicator(QObject* Owner) : TExtendedStudy(Owner)
{
    NameAfterClass();
    SetSourceSlots(1, skPriceSeries);
    SetScalePosition(spRightSide);
    SetScaleType(stScreen);
    FPeriods = IntParam("Periods", 5);
    FTolerance = IntParam("Tolerance", 5);
    FTail = IntParam("Tail", 2);
    FTextColor = ColorParam("Text Color", "Text color", clWhite, false);
    FBoxColor = ColorParam("Box Line Color", "Box Line Color", clWhite, false);
    // Holds both results for each bar: a value where a box belongs, and the text that Paint
    // shortens to a code and GetHint turns into a hint.
    FLine = new TVariableParamsIndicatorLine(this, "CandleStick Patterns", DisplayName({}));
}

void TCSPatternIndicator::SetVisiblePatterns(const TCandlePatternSet& Patterns)
{
    // Setting the same set again does not trigger a refresh.
    if (Patterns == FVisible)
        return;
    FVisible = Patterns;
    Refresh();
}

QString TCSPatternIndicator::VisiblePatternText(int Index) const
{
    return FVisible.Contains(Index) ? QString::fromStdString(CandlePatternText(Index)) : QString();
}

int TCSPatternIndicator::PatternAt(int Bar) const
{
    // Checks both lengths, because FShown is sized only in DoCalculate and can differ from the
    // current number of bars.
    return Bar >= 0 && Bar < std::min(BarCount(), static_cast<int>(FShown.size())) ? FShown[static_cast<size_t>(Bar)]
                                                                                   : cpNone;
}

void TCSPatternIndicator::DoCalculate(int Start)
{
    const TSymbolDataList* d = PriceData(0);
    if (!d)
        return;
    const int count = d->Count();
    // FValues and FLabels are members, so a run from a later Start keeps the results of the bars
    // before it.
    FScanner.Calculate(d->Open, d->High, d->Low, d->Close, FValues, FLabels, Start, count, FPeriods->Value(),
                       FTolerance->Value(), FTail->Value(), FVisible);
    // Comes before the loop below, which is bounded by the line's count.
    Publish(FLine, FValues, Start);
    // A pattern completing at Start or later may take the labels of earlier
    // bars (or give them back): every label that changed is written.
    if (Start == 0)
        FShown.assign(static_cast<size_t>(count), cpNone - 1);
    else if (static_cast<int>(FShown.size()) < count)
        FShown.resize(static_cast<size_t>(count), cpNone - 1);
    // The filler cpNone - 1 equals no label in use, so a new bar always counts as changed and gets
    // its text written, even an empty one. In a partial run the loop begins at LabelsFrom(), which
    // may lie before Start: with Start 100 and labels changed from 98, bars 98 and 99 are compared
    // too.
    for (int i = Start == 0 ? 0 : FScanner.LabelsFrom(); i < std::min(count, FLine->Count()); ++i) {
        const int label = FLabels[static_cast<size_t>(i)];
        if (label == FShown[static_cast<size_t>(i)])
            continue;
        FShown[static_cast<size_t>(i)] = label;
        FLine->SetBarText(i, label == cpNone ? QString() : VisiblePatternText(label));
    }
}

QString TCSPatternIndicator::GetHint(TDateTime Date) const
{
    int b = 0;
    const TSymbolDataList* d = PriceData(0);
    if (!d || !d->FindDate(Date, b))
        return {};
    const int count = FLine->Count();
    // A text sits on one bar while its box can span several, so neighbours are asked too, the
    // later one first: for bar 10 the order is 10, 11, 9, 12, 8. An offset is tried only if both
    // of its bars exist.
    for (int offset = 0; offset <= 2; ++offset) {
        if (b + offset >= count || b - offset < 0)
            break;
        QString text = FLine->GetBarText(b + offset);
        if (text.isEmpty())
            text = FLine->GetBarText(b - offset);
        if (!text.isEmpty())
            return QString::fromStdString(CandlePatternHint(text.toStdString()));
    }
    return {};
}

int TCSPatternIndicator::BarWidth(TDateAxis* DateAxis) const
{
    // Whole pixels, and 0 without an axis, which leaves GetValueRange with the text height alone.
    return DateAxis ? static_cast<int>(Round(DateAxis->UnitWidth())) : 0;
}

void TCSPatternIndicator::GetValueRange(double& Min, double& Max, TDateTime FirstDate, TDateTime LastDate)
{
    TExtendedStudy::GetValueRange(Min, Max, FirstDate, LastDate);
    // Room above the boxes for the abbreviations.
    const int text = QFontMetrics(QFont()).height();
    // The 0.2 is the same share of a bar by which PatternBox widens the box; change both together,
    // or the codes lose their room. With bars 10 pixels wide and text 15 high the margin is 17.
    SetScaleMargin(text + static_cast<int>(Round(0.2 * BarWidth(Chart() ? Chart()->DateAxis() : nullptr))));
}

int TCSPatternIndicator::BarX(int Bar, TDateAxis* DateAxis) const
{
    const int index = DateAxis->DateToIndex(true, GetDate(Bar));
    // The offset counts in bars: 0.5 at a unit width of 8 moves the box 4 pixels to the right.
    return DateAxis->IndexToX(index) + static_cast<int>(Round(GetBarOffset() * DateAxis->UnitWidth()));
}

QRect TCSPatternIndicator::PatternBox(int Bar, TChartAxis* Axis, TDateAxis* DateAxis) const
{
    // A null rectangle means no box, and Paint skips the bar. The bar is checked against both the
    // data and the line, since both are indexed below.
    const TSymbolDataList* d = PriceData(0);
    if (!d || !Axis || !DateAxis || Bar < 0 || Bar >= std::min(d->Count(), FLine->Count()) ||
        IsNan(FLine->GetValue(Bar)))
        return {};
    const int label = PatternAt(Bar);
    // A bar that has a value but no label gets a box of its own width. Otherwise the box reaches
    // back over the pattern: 2 bars back from bar 10 covers bars 8 to 10, from their highest high
    // to their lowest low.
    const int back = label == cpNone ? 0 : CandlePatternBarsBack(label, d->High, d->Low, Bar);
    const int first = std::max(0, Bar - back);
    double high = d->High[static_cast<size_t>(first)], low = d->Low[static_cast<size_t>(first)];
    for (int k = first + 1; k <= Bar; ++k) {
        high = std::max(high, d->High[static_cast<size_t>(k)]);
        low = std::min(low, d->Low[static_cast<size_t>(k)]);
    }
    const int unit = BarWidth(DateAxis);
    const int widen = static_cast<int>(Round(0.2 * unit));
    const int half = unit / 2;
    // Screen y grows downwards, so subtracting at the high and adding at the low both enlarge the
    // box.
    return QRect(QPoint(BarX(first, DateAxis) - half, Axis->ValueToY(high) - widen),
                 QPoint(BarX(Bar, DateAxis) + half, Axis->ValueToY(low) + widen));
}

void TCSPatternIndicator::Paint(QPainter& Canvas, const QRect& Rect, int Pass, TDateTime FirstDate, TDateTime LastDate,
                                TChartAxis* Axis, TDateAxis* DateAxis)
{
    // The line's values only mark the bars: nothing of the line is drawn.
    TCustomChartGraphics::Paint(Canvas, Rect, Pass, FirstDate, LastDate, Axis, DateAxis);
    if (Pass == pmSelection || !Axis || !DateAxis || DateAxis->GetDateCount() == 0)
        return;
    const int first = std::max(0, DateToBar(true, FirstDate));
    // With no bars this is -1 or less, so the loop does not run.
    const int last = std::min(DateToBar(false, LastDate), std::min(BarCount(), FLine->Count()) - 1);
    const bool hit = Pass == pmHitMap;
    Canvas.save();
    // Keeps the edges sharp, and the hit map pure black without blended pixels.
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(hit ? QColor(Qt::black) : ColorToQColor(ColorForPaintMode(FBoxColor->Value(), Pass, true)));
    pen.setWidth(std::max(1, FLine->Weight()));
    const QColor textColor = ColorToQColor(ColorForPaintMode(FTextColor->Value(), Pass, true));
    const QFontMetrics metrics(Canvas.font());
    // Where bars are narrower than the codes, a code that would run into the
    // one before it is left out (its box stays).
    int codesEnd = INT_MIN;
    for (int bar = first; bar <= last; ++bar) {
        const QRect box = PatternBox(bar, Axis, DateAxis);
        if (box.isNull())
            continue;
        Canvas.setPen(pen);
        if (hit) {
            // The whole area is filled, so a hit counts inside the box as well as on its outline;
            // codes are not part of the hit map.
            Canvas.fillRect(box, Qt::black);
            continue;
        }
        Canvas.setBrush(Qt::NoBrush);
        Canvas.drawRect(box);
        // The code is the part of the text before the first semicolon. A bar without text keeps
        // its box and gets no code.
        const QString abbreviation = FLine->GetBarText(bar).section(';', 0, 0);
        if (abbreviation.isEmpty())
            continue;
        const int width = metrics.horizontalAdvance(abbreviation);
        const int left = box.center().x() - width / 2;
        // Works only because bars are visited from left to right. A code 20 wide centred at 50
        // spans 40 to 60, and with a space of 4 the next may start at 64. A code left out does not
        // move the limit, so it cannot crowd out the one after it.
        if (left < codesEnd)
            continue;
        codesEnd = left + width + metrics.horizontalAdvance(QLatin1Char(' '));
        Canvas.setPen(textColor);
        // The y given is the text's baseline, so the descent is subtracted to keep the letters'
        // tails clear of the box.
        Canvas.drawText(left, box.top() - metrics.descent() - 1, abbreviation);
    }
    Canvas.restore();
}

void TCSPatternIndicator::DefineProperties(TFiler& Filer)
{
    TExtendedStudy::DefineProperties(Filer);
    // The set is stored as one 64-bit integer. Reading assigns FVisible directly and does not call
    // Refresh, unlike SetVisiblePatterns.
    Filer.DefineProperty(
        "VisiblePatterns", [this](TReader& Reader) { FVisible = TCandlePatternSet::FromInt64(Reader.ReadInt64()); },
        [this](TWriter& Writer) { Writer.WriteInteger(FVisible.ToInt64()); }, true);
}

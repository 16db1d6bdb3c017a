// The chart styles of the price series: the style and its conversion, bar
// widths, values and ranges by format, and the hint. The styles are painted
// in PriceBarPainting.cpp.
#include "chart/MainChart.h"

#include "base/VdfUtils.h"
#include "chart/ChartAxis.h"
#include "chart/ChartDataSource.h"
#include "chart/ChartRoutines.h"
#include "chart/ChartWindow.h"
#include "chart/DateAxis.h"
#include "chart/OrvelChart.h"
#include "chart/PriceText.h"
#include "platform/Numeric.h"

#include "base/controls/QvPaintStyle.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {

// For a converted style BuildFormat replaces the plain bars by items, so both entering and leaving
// such a style needs the data built anew.
bool IsConverted(TChartStyle Style)
{
    return FormatOfStyle(Style) != lfNormal;
}

} // namespace

// Styles beyond csLineOnClose are open to the main chart alone, so the order of the TChartStyle
// values matters here. An unchanged or refused style returns without marking the chart changed.
void TMainChart::SetStyle(TChartStyle Value)
{
    if (Value == FStyle || (Value > csLineOnClose && Chart()->MainChart() != this))
        return;
    const TChartStyle old = FStyle;
    // The old style counts as well: BuildFormat removes bars from FData, and going back to a plain
    // style has to bring them back.
    const bool rebuild = IsConverted(Value) || IsConverted(old);
    FStyle = Value;
    if (Chart()->MainChart() == this)
        Chart()->SetEquivolume(StyleIsEquivolume(Value));
    // FFormat has to be in place before RebuildData, so that the data is built for the new style.
    FFormat = FormatOfStyle(Value);
    if (rebuild) {
        // The converted items have dates of their own: the whole axis is shown.
        RebuildData(false, -1);
        if (Chart()->MainChart() == this)
            Chart()->MainChartChanged();
    } else if (StyleIsEquivolume(old) != StyleIsEquivolume(Value)) {
        // The bars are the same here, but equivolume gives them other widths, so the scale, the
        // date slots and the visible range are worked out again in that order.
        Chart()->DateAxis()->InvalidateScale();
        Chart()->DateAxis()->RebuildDates(-1);
        Chart()->UpdateVisibleRange();
    }
    Chart()->Invalidate();
    Chart()->Changed();
}

// Stores the whole set, puts back boxes that fail ValidBox, and rebuilds only if a parameter of
// the format now in use differs. Changing the Renko box while a Kagi chart is shown is stored
// without a rebuild.
void TMainChart::SetFormatParams(const TChartFormatParams& Value)
{
    const TChartFormatParams old = FFormatParams;
    FFormatParams = Value;
    // A box that is no box (from a stream or a caller) leaves the one in use.
    if (!ValidBox(Value.PointAndFigureBox))
        FFormatParams.PointAndFigureBox = old.PointAndFigureBox;
    if (!ValidBox(Value.RenkoBox))
        FFormatParams.RenkoBox = old.RenkoBox;
    bool rebuild = false;
    switch (FFormat) {
    case lfNormal: break;
    case lfKagi:
        rebuild = old.KagiMethod != Value.KagiMethod || old.KagiReversalAmount != Value.KagiReversalAmount;
        break;
    case lfPointAndFigure:
        // The box is compared through FFormatParams, not Value, so a refused box does not count as
        // a change. The Renko case does the same.
        rebuild = old.PointAndFigureBox != FFormatParams.PointAndFigureBox ||
                  old.PointAndFigureReversalAmount != Value.PointAndFigureReversalAmount;
        break;
    case lfTreeLineBrak: rebuild = old.ThreeLineBreakLines != Value.ThreeLineBreakLines; break;
    case lfRenko: rebuild = old.RenkoBox != FFormatParams.RenkoBox; break;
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

// Shared by the simple look setters: an equal value does nothing, and a series not yet placed in a
// pane has no window to repaint but still marks the chart changed.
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
    // The weight is brought into 1 to 255 before the comparison: 0 becomes 1 and 300 becomes 255,
    // so a second 300 changes nothing.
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

// Turns the bars into items of the current format and thins FData to the bars ConvertBars keeps,
// so that afterwards item i and bar i belong together. A normal format only drops old items.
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
        // Bars are only marked inside the loop and removed together by Pack, so the indexes keep
        // matching stays. Of five bars marked keep, drop, keep, keep, drop, three remain.
        if (!stay)
            FData.MarkDeleted(i);
    }
    FData.Pack();
    // Kagi and point and figure close their last item without a bar of its own.
    FFormatItems.resize(std::min(FFormatItems.size(), static_cast<size_t>(FData.Count())));
}

// Gives the width as a multiple of a normal bar. In equivolume a volume of 3000 with an average of
// 1500 is 2 wide; a Renko item is as wide as its count of bricks. An index out of range gives 1,
// and so does a zero or NaN result, so a bar keeps some width.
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

// Bar must be a valid index: the plain branches read FData without a check, and only the item list
// is tested.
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
    // The middle of the first brick is taken, not of the whole run: from 10 to 16 in 3 bricks
    // gives 10 + 6 / 6 = 11. The lower limit of 1 avoids a division by zero.
    if (FFormat == lfRenko)
        return item.Start + (item.End - item.Start) / (2.0 * std::max(item.Count, 1));
    return (item.Start + item.End) / 2;
}

// Turns a span of dates into bar indexes. First can end up past Last when no bar lies in the span,
// and callers must allow for that.
void TMainChart::GetBarRange(int& First, int& Last, TDateTime FromDate, TDateTime ToDate) const
{
    FData.FindDate(FromDate, First);
    First = std::max(First, 0);
    const bool found = FData.FindDate(ToDate, Last);
    // Without an exact match the index steps back one, to the bar before the end date.
    if (!found)
        --Last;
    // The upper limit is itself held at 0, because std::clamp needs a range that is not reversed
    // even when there are no bars.
    Last = std::clamp(Last, 0, std::max(FData.Count() - 1, 0));
    if (Last > 0 && ToDate < FData.Dates[static_cast<size_t>(Last)])
        --Last;
}

// Only widens Min and Max, so the caller supplies the starting values, and they stay as they were
// when there are no items or all are empty.
void TMainChart::ConvertedValueRange(double& Min, double& Max, TDateTime FirstDate, TDateTime LastDate) const
{
    const int n = static_cast<int>(FFormatItems.size());
    if (n == 0)
        return;
    int first = 0, last = n - 1;
    // The screen scale looks at the dates passed in; the other scale types look at everything
    // loaded.
    if (ScaleType() == stScreen)
        GetBarRange(first, last, FirstDate, LastDate);
    else
        GetBarRange(first, last, FLoadedFirst, FLoadedLast);
    // GetBarRange counts bars in FData, so the end is also held within the item list.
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

// Returns a bar with its gaps filled from its neighbours. The tests are written as not greater
// than zero so that NaN is caught along with 0. A bar with only a close of 12 after a close of 10
// becomes open 10, high 12, low 10.
void TMainChart::GetBarOHLC(int Bar, double& Open, double& High, double& Low, double& Close) const
{
    const size_t i = static_cast<size_t>(Bar);
    const size_t n = static_cast<size_t>(FData.Count());
    auto open = [this](size_t k) { return FData.HasOpen() ? FData.Open[k] : NaN; };
    Open = open(i);
    if (!(Open > 0)) {
        // The first bar has no earlier close and falls back on its own.
        const double prev = i > 0 ? FData.Close[i - 1] : FData.Close[i];
        if (prev > 0)
            Open = prev;
    }
    Close = FData.Close[i];
    if (!(Close > 0)) {
        // The next bar's stored open stands in for a missing close; the last bar uses its own
        // open.
        const double next = i + 1 < n ? open(i + 1) : open(i);
        if (next > 0)
            Close = next;
    }
    High = FData.High[i];
    // High and low come after open and close because they are made from the values already filled
    // in.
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
    // A date between two bars belongs to the earlier one; the clamp then takes dates before the
    // first bar to bar 0.
    if (!FData.FindDate(Date, bar))
        --bar;
    bar = std::clamp(bar, 0, FData.Count() - 1);
    const size_t i = static_cast<size_t>(bar);
    const TPriceScale scale = GetPriceScale();
    const bool single = FDataSource && FDataSource->GetSinglePrices();
    auto price = [scale, single](double v) { return PriceText(scale, StoredPrice(v, single)); };
    auto word = [](const char* text) { return QCoreApplication::translate("Chart", text); };
    // A point and figure column is described by its high and low alone, without date, open, close
    // or volume.
    if (FStyle == csPointAndFigure)
        return QStringLiteral("%1: %2\r\n%3: %4")
            .arg(word("High"), price(FData.High[i]), word("Low"), price(FData.Low[i]));
    const QLocale locale;
    // A daily or longer bar shows its date alone.
    const QString stamp = BarDateText(FData.Dates[i], Chart() ? Chart()->Periodicity() : cpIntraday);
    const double open = FData.HasOpen() ? FData.Open[i] : NaN;
    // The first arg call fills %1 to %9 with nine texts, and the second fills the markers left,
    // %10 to %12. A new line in the hint has to keep this split in step.
    return QStringLiteral("%1\r\n%2\r\n%3: %4\r\n%5: %6\r\n%7: %8\r\n%9: %10\r\n%11: %12")
        .arg(GetName(), stamp, word("Open"), price(open), word("High"), price(FData.High[i]), word("Low"),
             price(FData.Low[i]), word("Close"))
        .arg(price(FData.Close[i]), word("Volume"), locale.toString(FData.GetVolume(bar), 'f', 0));
}

// The conversion parameters one by one, as settings and streams give them.
template <class T> void TMainChart::SetFormatParam(T TChartFormatParams::*Field, T Value)
{
    // Changes one member of a copy and passes the whole set on, so a single parameter gets the
    // same box check and rebuild test as a full set.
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

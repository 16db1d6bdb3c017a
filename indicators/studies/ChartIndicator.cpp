/*
 * Keeps a study's parameters and value lines in step with its sources, draws them and reports
 * their values and signals. A source change enters through DataChanged, which sizes the per-bar
 * lines and lets Calculate choose the first bar to redo before DoCalculate fills them. Painting,
 * hints, captions and value ranges then read those lines. Signals need an order: SetSignalBar,
 * then DetectSignal, then ReportAtPrice or ReportOnClose, all working on the same signal fields.
 * Streaming stores each parameter and line as a named component and finds it again by that name.
 */
#include "indicators/studies/ChartIndicator.h"

#include "base/controls/QvPaintStyle.h"
#include "chart/ChartAxis.h"
#include "chart/ChartRoutines.h"
#include "chart/ChartSources.h"
#include "chart/ChartWindow.h"
#include "chart/DateAxis.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chart/PriceText.h"
#include "chart/ThinStrokes.h"
#include "indicators/studies/IndicatorLines.h"
#include "indicators/studies/IndicatorParams.h"
#include "platform/ClassRegistry.h"
#include "platform/ComponentStream.h"
#include "platform/Numeric.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <typeinfo>

namespace {

QString Tr(const char* Text)
{
    // Looked up in the "Indicators" context; a text without an entry there comes back unchanged.
    return QCoreApplication::translate("Indicators", Text);
}

// Shared by the source names and the parameter texts, so that both halves of a caption's bracket
// read as one list.
QString ListSeparator()
{
    return QStringLiteral(", ");
}

// An entry of "Params" or "Lines": the item's own name, its class name and
// the item as a component stream. Entries per list are capped; every length
// is checked against the bytes left by the reader.
constexpr int MaxStreamedItems = 256;

} // namespace

// TAnalisysTool ---------------------------------------------------------------------------

TAnalisysTool::TAnalisysTool(QObject* Owner) : TCustomChartGraphics(Owner)
{
    // Registered under a fresh identifier at once, so the object can be found before anything is
    // streamed. Reading the "ID" property may replace it later.
    SetID(CreateGUID());
}

TAnalisysTool::~TAnalisysTool()
{
    // The registry holds a plain pointer, so the entry has to go before the object does.
    UnregisterAnalisysTool(FID, this);
}

void TAnalisysTool::SetID(const TGUID& Value)
{
    // An equal identifier alone is not enough to stop: if the registry does not map it to this
    // object, the steps below still register it.
    if (Value == FID && FindAnalisysToolByID(FID) == this)
        return;
    UnregisterAnalisysTool(FID, this); // only when the old key maps to this object
    FID = Value;
    RegisterAnalisysTool(FID, this);
}

void TAnalisysTool::Calculate(int)
{
}

bool TAnalisysTool::CanUseSource(TCustomChartGraphics*) const
{
    // Accepts everything by default; TChartIndicator narrows this to the kinds of source a study
    // can compute from.
    return true;
}

void TAnalisysTool::DefineProperties(TFiler& Filer)
{
    TCustomChartGraphics::DefineProperties(Filer);
    // The identifier is stored as the raw bytes of the structure, so reader and writer depend on
    // the same size and layout.
    Filer.DefineBinaryProperty(
        "ID",
        [this](TStream& Stream) {
            // Checked against the bytes left before anything is read, so a record of the wrong
            // length leaves the present identifier and its registration as they were.
            if (Stream.GetSize() - Stream.GetPosition() != sizeof(TGUID))
                throw EReadError("The identifier of an analysis object must be 16 bytes");
            TGUID id;
            Stream.ReadBuffer(&id, sizeof id);
            // A copy read while its original lives gets an identity of its own.
            TAnalisysTool* holder = FindAnalisysToolByID(id);
            SetID(holder && holder != this ? CreateGUID() : id);
        },
        [this](TStream& Stream) { Stream.WriteBuffer(&FID, sizeof FID); }, true);
}

// TChartIndicator: lists and parameters ---------------------------------------------------

TChartIndicator::TChartIndicator(QObject* Owner) : TAnalisysTool(Owner), FRuleHost(dynamic_cast<IRuleHost*>(Owner))
{
    // With this scale type GetValueRange measures the dates it is given, not the whole axis.
    SetScaleType(stScreen);
    SetScalePosition(spAutomatic);
}

TChartIndicator::~TChartIndicator()
{
    // The items are QObject children; they leave the lists as they go.
    FMainLine = nullptr;
    // The loop runs over a copy because each deleted item removes itself from FParams. Deleting
    // here and not leaving it to QObject matters too: the base destructor runs after the member
    // lists are gone, and the items would then leave lists that no longer exist.
    const auto params = FParams;
    for (TCustomIndicatorParam* p : params)
        delete p;
    const auto lines = FLines;
    for (TCustomIndicatorLine* l : lines)
        delete l;
}

// Matches the whole name, case included, and returns null when there is none. ReadItems relies on
// that null to tell a new entry from one to read in place.
TCustomIndicatorParam* TChartIndicator::FindParam(const QString& Name) const
{
    for (TCustomIndicatorParam* p : FParams)
        if (p->ParamName() == Name)
            return p;
    return nullptr;
}

// For callers that cannot go on without the parameter: a missing name throws where FindParam would
// return null.
TCustomIndicatorParam* TChartIndicator::ParamByName(const QString& Name) const
{
    if (TCustomIndicatorParam* p = FindParam(Name))
        return p;
    throw EChartException(Tr("Indicator parameter '%1' not found").arg(Name).toStdString());
}

TCustomIndicatorLine* TChartIndicator::FindLine(const QString& Name) const
{
    for (TCustomIndicatorLine* l : FLines)
        if (l->LineName() == Name)
            return l;
    return nullptr;
}

void TChartIndicator::ClearLines()
{
    // With no valid bars the next Calculate starts at bar 0 whatever bar it is given, so the
    // cleared values are all computed again.
    FValidBars = 0;
    for (TCustomIndicatorLine* l : FLines)
        l->Clear();
}

// Sources -----------------------------------------------------------------------------------

void TChartIndicator::SetSource(int Index, TCustomChartGraphics* Value)
{
    // A refused source is ignored without an error and the old one stays. Null passes, as that is
    // how a source is taken away. A study that was its own first source would make Refresh call
    // itself without end.
    if (Value && (Value == this || !CanUseSource(Value)))
        return;
    TCustomChartGraphics::SetSource(Index, Value);
}

bool TChartIndicator::CanUseSource(TCustomChartGraphics* Obj) const
{
    if (!Obj)
        return false;
    if (Obj->IsPriceSeries())
        return SourceKinds() & skPriceSeries;
    // A study without a main line is refused because GetPrices reads another study only through
    // its main line.
    if (auto* indicator = qobject_cast<TChartIndicator*>(Obj))
        return (SourceKinds() & skIndicator) && indicator->MainLine();
    return false;
}

// Null when the first source is missing or is another study. Price triggers then do not fire and
// BarPrice gives NaN. The static cast rests on IsPriceSeries being true only for a TMainChart.
TMainChart* TChartIndicator::PriceSeries() const
{
    TCustomChartGraphics* source = GetSource(0);
    return source && source->IsPriceSeries() ? static_cast<TMainChart*>(source) : nullptr;
}

int TChartIndicator::BarCount() const
{
    // Counts the first source only, whereas DataChanged sizes the lines by the longest source.
    const TCustomChartGraphics* source = GetSource(0);
    return source ? source->GetBarCount() : 0;
}

// Returns the source's own array where one exists, without a copy, and uses Scratch only for
// prices that must be computed. The result is therefore a reference into the source or into
// Scratch and must not outlive either. For a study as source the price type plays no part. Where
// there is nothing to read, Scratch comes back as it was passed.
const TDoubleArray& TChartIndicator::GetPrices(TPriceType PriceType, int SourceIndex, int FromBar,
                                               TDoubleArray& Scratch) const
{
    TCustomChartGraphics* source = GetSource(SourceIndex);
    if (!source)
        return Scratch;
    if (source->IsPriceSeries()) {
        const TSymbolDataList& d = static_cast<TMainChart*>(source)->Data();
        switch (PriceType) {
        case ptOpen: return d.Open;
        case ptHigh: return d.High;
        case ptLow: return d.Low;
        case ptClose: return d.Close;
        case ptVolume: return d.Volume;
        case ptMedian:
        case ptMavTypical: {
            const int n = d.Count();
            // Scratch grows but is not cut, so it may be longer than the bar count. Elements below
            // FromBar keep what an earlier call put there, so a caller that continues from a later
            // bar must pass the same Scratch again.
            if (static_cast<int>(Scratch.size()) < n)
                Scratch.resize(static_cast<size_t>(n));
            const bool median = PriceType == ptMedian;
            for (int i = std::max(FromBar, 0); i < n; ++i) {
                const size_t k = static_cast<size_t>(i);
                // With a high of 12, a low of 8 and a close of 13 the median is 10 and the typical
                // price 11.
                Scratch[k] = median ? (d.High[k] + d.Low[k]) / 2 : (d.High[k] + d.Low[k] + d.Close[k]) / 3;
            }
            return Scratch;
        }
        }
    }
    if (auto* indicator = qobject_cast<TChartIndicator*>(source))
        if (indicator->MainLine())
            return indicator->MainLine()->Values();
    return Scratch;
}

// Calculation -------------------------------------------------------------------------------

void TChartIndicator::DataChanged(int FromBar)
{
    // The lines take the length of the longest source, but a calculation needs bars in each one.
    // With sources of 100 and 0 bars the lines get 100 places and DoCalculate is not run.
    int count = 0;
    bool ready = GetSourceCount() > 0;
    for (int i = 0; i < GetSourceCount(); ++i) {
        TCustomChartGraphics* source = GetSource(i);
        const int n = source ? source->GetBarCount() : 0;
        count = std::max(count, n);
        ready = ready && n > 0;
    }
    for (TCustomIndicatorLine* l : FLines)
        if (auto* equi = qobject_cast<TEquiParamsIndicatorLine*>(l))
            equi->SetCount(count);
    if (ready)
        Calculate(FromBar);
    // Calculate may have gone back before FromBar, so the dependents are told from bar 0. They are
    // told even when nothing was calculated, since the lines may have changed length.
    NotifyDataChanged(0);
}

void TChartIndicator::Calculate(int FromBar)
{
    // Values below MaxBarsBack are blanked after each run, so a run that
    // would read them as its history starts from the first bar instead;
    // nor does a run start past the bars the last one left valid.
    const int maxBarsBack = GetMaxBarsBack();
    // With 50 valid bars and a MaxBarsBack of 20, a call from bar 80 starts at 50, and a call from
    // bar 15 starts at 0. So does a call from bar 20, whose history would be the blanked bars 0 to
    // 19.
    FromBar = std::min(FromBar, FValidBars);
    const int start = FromBar <= maxBarsBack ? 0 : FromBar;
    DoCalculate(start);
    // Set after DoCalculate, so a calculation that throws does not mark its bars as valid.
    FValidBars = BarCount();
    // Some calculators rewrite every bar on each call.
    for (TCustomIndicatorLine* l : FLines)
        if (auto* equi = qobject_cast<TEquiParamsIndicatorLine*>(l))
            equi->BlankBelow(maxBarsBack);
}

void TChartIndicator::Refresh()
{
    // Up the chain to the price series, which rebuilds and tells every
    // dependent from bar 0.
    if (TCustomChartGraphics* source = GetSource(0))
        source->Refresh();
}

IRuleHost* TChartIndicator::Strategy() const
{
    return dynamic_cast<IRuleHost*>(parent());
}

// A rule of a strategy uses the number of its host, and its own FMaxBarsBack plays no part.
int TChartIndicator::GetMaxBarsBack() const
{
    if (IRuleHost* strategy = Strategy())
        return strategy->RuleMaxBarsBack();
    return FMaxBarsBack;
}

void TChartIndicator::SetMaxBarsBack(int Value)
{
    // The host's number applies to a rule, so a value set here would have no effect.
    if (IsStrategyRule())
        return;
    FMaxBarsBack = std::max(Value, 0);
    // Clearing also resets the count of valid bars, so the refresh computes from the first bar and
    // blanks by the new limit. While the chart is being read no refresh is started from here.
    ClearLines();
    if (Chart() && !Chart()->IsReading())
        Refresh();
}

// Values ----------------------------------------------------------------------------------

QString TChartIndicator::GetName() const
{
    // The text comes from the study's class, which receives the object name and may use it or,
    // like the candlestick pattern study, ignore it.
    return IndicatorClass().DisplayName(objectName());
}

QString TChartIndicator::GetCaption() const
{
    return GetName() + GetSourceParamsText();
}

QString TChartIndicator::GetSourceParamsText() const
{
    QStringList names;
    const int sources = GetSourceCount();
    // The source goes unnamed when the study stands on the main chart or has no source yet. With
    // two or more sources all of them are named, the main chart included.
    const bool onMain = sources <= 1 && (!GetSource(0) || (Chart() && GetSource(0) == Chart()->MainChart()));
    if (!onMain)
        for (int i = 0; i < sources; ++i)
            if (TCustomChartGraphics* s = GetSource(i))
                names << s->GetName();
    QString text = names.join(ListSeparator());
    const QString params = GetParamsText(pvIndicator);
    if (!text.isEmpty() && !params.isEmpty())
        text += ListSeparator();
    text += params;
    // A source named "A" with the parameters 14 and 2 gives "(A, 14, 2)", on the main chart "(14,
    // 2)", and with neither part there are no empty brackets.
    return text.isEmpty() ? QString() : QLatin1Char('(') + text + QLatin1Char(')');
}

QString TChartIndicator::GetParamsText(TVisibility V) const
{
    QStringList pieces;
    // V is a bit mask: a parameter is taken when it shares at least one bit with it. One with an
    // empty text is left out, so no stray separator appears.
    for (TCustomIndicatorParam* p : FParams)
        if (p->Visibility() & V) {
            const QString text = p->ValueText();
            if (!text.isEmpty())
                pieces << text;
        }
    return pieces.join(ListSeparator());
}

bool TChartIndicator::IsEmptyBar(int Bar) const
{
    // Asks through GetValue, so a study without a main line has only empty bars unless it supplies
    // values of its own.
    return IsNan(GetValue(Bar, vkRepresentative));
}

double TChartIndicator::GetValue(int Bar, uint8_t) const
{
    return FMainLine ? FMainLine->GetValue(Bar) : NaN;
}

void TChartIndicator::GetValues(uint8_t, TDoubleArray& Values) const
{
    // Without a main line Values stays as the caller passed it; it is not emptied.
    if (FMainLine)
        Values = FMainLine->Values();
}

double TChartIndicator::GetBarOffset() const
{
    // Taken from the main chart so that a study's points stand at the same place in the slot as
    // the price bars.
    return Chart() && Chart()->MainChart() ? Chart()->MainChart()->GetBarOffset() : 0;
}

QString TChartIndicator::GetHint(TDateTime Date) const
{
    const QLocale locale;
    QString hint =
        QStringLiteral("%1\r\n%2").arg(GetCaption(), locale.toString(DateTimeToQDateTime(Date), QLocale::ShortFormat));
    const int bar = DateToBar(true, Date);
    for (TCustomIndicatorLine* l : FLines) {
        // Only lines with a value per bar belong in a hint for one date; the others are passed
        // over.
        auto* equi = qobject_cast<TEquiParamsIndicatorLine*>(l);
        if (!equi)
            continue;
        const double v = equi->GetValue(bar);
        if (IsNan(v))
            continue;
        const QString label = equi == FMainLine ? Tr("Value") : equi->LineName();
        // Whole values are shown without decimals and others with four, so 30 stays 30 while 30.5
        // becomes 30.5000 in the locale's notation.
        const int decimals = v == std::trunc(v) ? 0 : 4;
        hint += QStringLiteral("\r\n%1: %2").arg(label, locale.toString(v, 'f', decimals));
    }
    return hint;
}

void TChartIndicator::AddHintLines(QString& Text, const QString& Prefix, int Bar, TDateTime, int Digits) const
{
    // A study on the chart (a strategy's rules are not shown there): each
    // line's value but the levels'.
    if (parent() == Chart())
        Text += LineHints(Prefix, Bar, Digits);
}

// Values are handed to FormatHintPrice as they are, NaN included; nothing is filtered here but the
// levels.
QString TChartIndicator::LineHints(const QString& Prefix, int Bar, int Digits) const
{
    QString text;
    for (TCustomIndicatorLine* l : FLines)
        if (!qobject_cast<THorizontalIndicatorLine*>(l))
            text += TOrvelChart::FormatHintPrice(Prefix, l->LineName(), GetPriceScale(), l->GetValue(Bar), Digits);
    return text;
}

void TChartIndicator::GetValueRange(double& Min, double& Max, TDateTime FirstDate, TDateTime LastDate)
{
    // These two scale types do not depend on the study's own lines, so the base class answers for
    // them.
    if (ScaleType() == stManual || ScaleType() == stAsSource) {
        TCustomChartGraphics::GetValueRange(Min, Max, FirstDate, LastDate);
        return;
    }
    TDateAxis* axis = Chart() ? Chart()->DateAxis() : nullptr;
    // Leaving here, or further down when there are no bars, keeps Min and Max as the caller passed
    // them.
    if (!axis)
        return;
    // This scale type covers the whole axis, so the dates passed in are replaced before bars are
    // looked up.
    if (ScaleType() == stDataSeties && axis->GetDateCount() > 0) {
        FirstDate = axis->GetFirstDate();
        LastDate = axis->GetLastDate();
    }
    // Dates beyond the last bar fall back on it. Without bars this is -1, which pulls both ends
    // below zero and ends the method.
    const int last = BarCount() - 1;
    const int from = std::min(DateToBar(true, FirstDate), last);
    const int to = std::min(DateToBar(false, LastDate), last);
    if (from < 0 || to < 0)
        return;
    bool found = false;
    auto take = [&](double v) {
        if (IsNan(v))
            return;
        // The first value found replaces Min and Max, so whatever the caller passed does not widen
        // the range.
        if (!found) {
            Min = Max = v;
            found = true;
        } else {
            Min = std::min(Min, v);
            Max = std::max(Max, v);
        }
    };
    for (TCustomIndicatorLine* l : FLines) {
        if (auto* equi = qobject_cast<TEquiParamsIndicatorLine*>(l)) {
            for (int bar = from; bar <= to; ++bar)
                take(equi->GetValue(bar));
        } else {
            // A line without values per bar has a single value, read at bar 0; taking it in keeps
            // a level within the visible range.
            take(l->GetValue(0));
        }
    }
    // With only NaN in view the caller's range stands, and a bound that is itself NaN becomes 0 so
    // that AdjustScaleRange works on numbers.
    if (!found) {
        if (IsNan(Min))
            Min = 0;
        if (IsNan(Max))
            Max = 0;
    }
    AdjustScaleRange(Min, Max);
}

int TChartIndicator::LastBar() const
{
    // Is -1 when there are no bars, which DrawCaption uses to leave out the values.
    return BarCount() - 1;
}

// Painting ----------------------------------------------------------------------------------

namespace {

// Histogram, stick and point styles have no pattern of their own and fall to the solid pen. An
// invisible line still runs through the drawing loop, but with a pen that leaves no mark.
Qt::PenStyle PenStyleOf(TChartIndicatorStyle Style)
{
    switch (Style) {
    case cisDashLine: return Qt::DashLine;
    case cisDashDotLine: return Qt::DashDotLine;
    case cisDashDotDotLine: return Qt::DashDotDotLine;
    case cisDotLine: return Qt::DotLine;
    case cisInvisible: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

bool IsLineStyle(TChartIndicatorStyle Style)
{
    // Depends on the order of the enumeration: each style up to cisDotLine counts as a line. A new
    // style placed before it would be treated as one too.
    return Style <= cisDotLine || Style == cisInvisible;
}

// The points, segments and histogram columns of one run of bars drawn in
// the same thin solid opaque pen, drawn together when the pen changes: on an
// image without scaling they are the pixels of the same strokes drawn one by
// one (a point is its pixel, a column the rectangle its square-capped line
// covers, a segment inside the clip its runs of pixels), where setting a pen
// and stroking a line for each bar costs many times the drawing.
struct TStudyBatch {
    // One colour for everything gathered, so the batch has to be flushed before this changes.
    QColor Color;
    QRect LineArea; // where a segment's ends lie for its runs to be exact
    // Segments with an end outside LineArea, left to the painter to stroke.
    QVector<QLine> Lines;
    // Rectangles to fill: points, columns and the pixel runs of segments inside LineArea.
    QVector<QRect> Runs;

    bool Empty() const { return Lines.isEmpty() && Runs.isEmpty(); }
    void AddPoint(const QPoint& P) { Runs.append(QRect(P, QSize(1, 1))); }
    // Both ends belong to the column: from 10 to 7 gives a rectangle at 7 with a height of 4,
    // covering 7, 8, 9 and 10. The order of the ends does not matter.
    void AddColumn(int X, int Y1, int Y2) { Runs.append(QRect(X, std::min(Y1, Y2), 1, std::abs(Y2 - Y1) + 1)); }
    bool InLineArea(const QPoint& P) const
    {
        // A default rectangle has its right edge left of its left edge, so no point passes until
        // LineArea is set, and segments then go to the painter.
        return P.x() >= LineArea.left() && P.x() <= LineArea.right() && P.y() >= LineArea.top() &&
               P.y() <= LineArea.bottom();
    }
    void AddLine(const QPoint& P1, const QPoint& P2)
    {
        if (InLineArea(P1) && InLineArea(P2))
            AppendThinLineRuns(Runs, P1, P2);
        else
            Lines.append(QLine(P1, P2));
    }
    void Flush(QPainter& Canvas)
    {
        if (Empty())
            return;
        // Fills and strokes share one opaque colour, so drawing all the fills first does not
        // change the picture.
        FillRuns(Canvas, Runs, Color);
        if (!Lines.isEmpty()) {
            Canvas.setPen(QPen(Color, 1));
            Canvas.drawLines(Lines);
        }
        Lines.clear();
        Runs.clear();
    }
};

} // namespace

void TChartIndicator::Paint(QPainter& Canvas, const QRect& Rect, int Pass, TDateTime FirstDate, TDateTime LastDate,
                            TChartAxis* Axis, TDateAxis* DateAxis)
{
    // Called before the early return, so the base class still gets the selection pass.
    TCustomChartGraphics::Paint(Canvas, Rect, Pass, FirstDate, LastDate, Axis, DateAxis);
    if (Pass == pmSelection || !Axis || !DateAxis || !Chart() || DateAxis->GetDateCount() == 0)
        return;
    const int dateCount = DateAxis->GetDateCount();
    int first = DateAxis->DateToIndex(true, FirstDate);
    // The end is exclusive: with slots 10 to 20 in view it is 21, and the step below makes it 22
    // so that slot 21 is drawn as well.
    int end = DateAxis->DateToIndex(false, LastDate) + 1;
    if (end < dateCount)
        ++end; // the lines reach the right edge
    end = std::min(end, dateCount);
    first = std::max(first, 0);
    const int barCount = BarCount();
    if (first >= end || barCount == 0)
        return;
    const double unit = DateAxis->UnitWidth();
    const TMainChart* main = Chart()->MainChart();
    const double offset = GetBarOffset();
    const bool hit = Pass == pmHitMap;
    const TDateTime lastDate = GetDate(barCount - 1);
    // The main series' bars are a slot wide but on an equivolume or Renko
    // chart, where the offset is a part of the bar's own width.
    const bool slotWide = !main || (!Chart()->Equivolume() && main->Format() != lfRenko);

    // The bar shown at each slot and its x, the same for every line: the
    // last bar not after the slot's date; slots before the first bar and
    // the axis's empty future slots (which hold no value) have none.
    struct TSlot {
        int Bar, X;
    };
    std::vector<TSlot> shown;
    shown.reserve(static_cast<size_t>(end - first));
    {
        // Only the first slot needs a search. From there the cursor moves forward alone, as the
        // dates of the slots and of the bars both rise.
        int cursor = DateToBar(true, DateAxis->GetDate(first));
        // The dates of the last two bars read: the cursor's and the next.
        int readBar[2] = {INT_MIN, INT_MIN};
        // INT_MIN matches no bar index, so the first requests go to GetDate and these zero dates
        // are not used.
        TDateTime readDate[2] = {0, 0};
        const auto barDate = [&](int bar) {
            if (bar == readBar[0])
                return readDate[0];
            if (bar != readBar[1]) {
                readBar[0] = readBar[1];
                readDate[0] = readDate[1];
                readBar[1] = bar;
                readDate[1] = GetDate(bar);
                return readDate[1];
            }
            return readDate[1];
        };
        for (int index = first; index < end; ++index) {
            const TDateTime date = DateAxis->GetDate(index);
            // Later slots have later dates still, so the loop can end here; a slot before the
            // first bar is merely skipped further down.
            if (date > lastDate)
                break;
            // With bars dated 5 and 12, the slots 5 to 11 show the first bar and slot 12 moves on
            // to the second. One bar can thus stand at several slots.
            while (cursor + 1 < barCount && barDate(cursor + 1) <= date)
                ++cursor;
            if (cursor >= barCount || barDate(cursor) > date)
                continue;
            double w = 1;
            int mainBar;
            // Without a main series slotWide is true, so the pointer is not followed here. A date
            // the main series does not have keeps the width of a full slot.
            if (offset != 0 && !slotWide && main->Data().FindDate(date, mainBar))
                w = main->GetBarWidth(mainBar);
            const int x = DateAxis->IndexToX(index);
            // With x at 100, an offset of 0.5 and a unit of 8, a full-width bar lands at 104, and
            // one of width 0.6 at 102.4, rounded to 102.
            shown.push_back({cursor, offset == 0 ? x : static_cast<int>(Round(x + offset * w * unit))});
        }
    }

    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    Canvas.setBrush(Qt::NoBrush);
    // Gathered strokes reach the canvas later than the bar they belong to. In a study that draws
    // in DoPaintBar they would land on top of its own drawing, so such a study is drawn bar by
    // bar.
    const bool batchable = FillsMatchThinLines(Canvas) && !DrawsInPaintBar();
    // Histogram columns start at the zero line or, when it is out of view, at the nearer edge: in
    // a pane from 0 to 99 a zero at 250 becomes 99.
    const int zeroY = std::clamp(Axis->ValueToY(0), Rect.top(), Rect.bottom());
    TStudyBatch batch;
    if (batchable)
        batch.LineArea = ThinLineArea(Canvas);
    // Runs backwards so that the first line is drawn last and lies on top.
    for (int li = GetLineCount() - 1; li >= 0; --li) {
        TCustomIndicatorLine* line = FLines[static_cast<size_t>(li)];
        auto* equi = qobject_cast<TEquiParamsIndicatorLine*>(line);
        // Only lines with values per bar go into the hit map, so a level cannot be picked through
        // this drawing.
        if (hit && !equi)
            continue;
        // A line of exactly the plain class: one look for every bar, its
        // values read without a virtual call.
        const bool plain = equi && typeid(*equi) == typeid(TEquiParamsIndicatorLine);
        // The first value of each line has nothing to join to, so it counts as following a gap.
        bool inGap = true;
        QPoint last;
        bool hasLast = false;
        // The pen of the bar before, set on the canvas unless it batches.
        bool penKnown = false, batching = false;
        TColor penColor = clBlack;
        int penWeight = 0;
        Qt::PenStyle penStyle = Qt::NoPen;
        QPen pen;
        for (const TSlot& slot : shown) {
            const int bar = slot.Bar, x = slot.X;
            const double v = plain ? equi->TEquiParamsIndicatorLine::GetValue(bar) : line->GetValue(bar);
            const TChartIndicatorStyle style = plain ? line->Style() : line->GetBarStyle(bar);
            const TColor color = hit ? clBlack : plain ? line->Color() : line->GetBarColor(bar);
            const int weight = std::max(1, plain ? line->Weight() : line->GetBarWeight(bar));
            const Qt::PenStyle barPenStyle = PenStyleOf(TChartIndicatorStyle(style & 0x7F));
            if (!penKnown || color != penColor || weight != penWeight || barPenStyle != penStyle) {
                // What is waiting belongs to the old pen and must be drawn before batch.Color is
                // replaced below.
                batch.Flush(Canvas);
                pen = QPen(hit ? QColor(Qt::black) : ColorToQColor(ColorForPaintMode(color, Pass, true)));
                pen.setWidth(weight);
                pen.setStyle(barPenStyle);
                Canvas.setPen(pen);
                penColor = color;
                penWeight = weight;
                penStyle = barPenStyle;
                penKnown = true;
                batching = batchable && weight == 1 && barPenStyle == Qt::SolidLine && pen.color().alpha() == 255;
                batch.Color = pen.color();
            }
            if (IsNan(v)) {
                // A run of values ends here. Its last point is carried one pixel to the right,
                // from (100, 40) to (101, 40), for line styles only.
                if (!inGap && hasLast && IsLineStyle(style)) {
                    if (batching)
                        batch.AddLine(last, last + QPoint(1, 0));
                    else
                        Canvas.drawLine(last, last + QPoint(1, 0));
                }
                inGap = true;
                continue;
            }
            bool handled = false;
            // Called only for bars that hold a value. When the subclass handles the bar, the last
            // point is not moved on, so a later line segment joins to the last bar drawn by the
            // code below.
            DoPaintBar(Canvas, Axis, handled, bar, Pass, x);
            if (handled)
                continue;
            const int y = Axis->ValueToY(v);
            const QPoint p(x, y);
            switch (style) {
            case cisHistogram:
                if (batching)
                    batch.AddColumn(x, zeroY, y);
                else
                    Canvas.drawLine(x, zeroY, x, y);
                break;
            case cisStick:
                // The stick runs from the value to the value plus its size and one pixel further
                // up: a value of 50 with a size of 5 reaches just above 55. A size of zero leaves
                // nothing to span, and the bar becomes a point.
                if (line->GetStickSize(bar) != 0) {
                    const QLine stick(x, y, x, Axis->ValueToY(v + line->GetStickSize(bar)) - 1);
                    if (batching)
                        batch.AddLine(stick.p1(), stick.p2());
                    else
                        Canvas.drawLine(stick);
                    break;
                }
                [[fallthrough]];
            case cisPoints:
                if (penWeight > 1) {
                    Canvas.setBrush(pen.color());
                    // The radius is a whole number: weight 5 gives 2 and weight 3 gives 1. The
                    // brush is taken off again afterwards, as only these dots are filled.
                    Canvas.drawEllipse(p, penWeight / 2, penWeight / 2);
                    Canvas.setBrush(Qt::NoBrush);
                } else if (batching) {
                    batch.AddPoint(p);
                } else {
                    Canvas.drawPoint(p);
                }
                break;
            default:
                if (batching) {
                    // The first value after a gap is drawn as a single point, so a value with gaps
                    // on both sides still shows.
                    if (!inGap && hasLast)
                        batch.AddLine(last, p);
                    else
                        batch.AddPoint(p);
                } else if (!inGap && hasLast) {
                    Canvas.drawLine(last, p);
                } else {
                    Canvas.drawPoint(p);
                }
                break;
            }
            // Recorded for each style, so when the style changes within a run, a line segment
            // starts from the point before it, even if that was a column or a dot.
            last = p;
            hasLast = true;
            inGap = false;
        }
        // Flushed per line to keep the stacking order; strokes left over would otherwise be drawn
        // with the next line.
        batch.Flush(Canvas);
    }
    Canvas.restore();
}

// Leaves every bar to Paint. A subclass that draws a bar itself sets Handled, and Paint then adds
// nothing for it.
void TChartIndicator::DoPaintBar(QPainter&, TChartAxis*, bool& Handled, int, int, int)
{
    Handled = false;
}

void TChartIndicator::DrawCaption(QPainter& Canvas, int& X, int Y, TPaintMode Mode)
{
    TOrvelChart* chart = Chart();
    if (!chart)
        return;
    // The name and the parameters use a pen chosen against the chart's background. The caller's
    // pen is put back before the values, which bring colours of their own.
    const QPen saved = Canvas.pen();
    if (chart->ViewOptions() & ViewBit(voUseColors))
        Canvas.setPen(ColorToQColor(ColorForPaintMode(ContrastColor(chart->Color()), Mode, true)));
    const TCaptionFields fields = chart->CaptionFields();
    if (fields & CaptionBit(cfIndicator))
        TextOutAdvance(Canvas, X, Y, GetName());
    if (fields & CaptionBit(cfParameters))
        TextOutAdvance(Canvas, X, Y, GetSourceParamsText());
    Canvas.setPen(saved);
    const int last = LastBar();
    if (last < 0)
        return;
    // Each value in its line's colour, made readable on the pane or the paper.
    const TColor ground = ColorForPaintMode(chart->Color(), Mode, false);
    // Levels are not filtered out here, so their values appear in the caption too; only NaN is
    // skipped.
    for (TCustomIndicatorLine* l : FLines) {
        const double v = l->GetValue(last);
        if (IsNan(v))
            continue;
        TextOutColored(Canvas, X, Y, ReadableColor(ColorForPaintMode(l->Color(), Mode, true), ground),
                       QLatin1Char(' ') + CaptionValueText(v));
    }
}

QString TChartIndicator::CaptionValueText(double Value)
{
    // The same price scale that AddValueMarkers passes on with its markers.
    return PriceText(ps1000th, Value);
}

void TChartIndicator::DrawSelection(QPainter& Canvas, const QRect& Rect, TDateTime FirstDate, TDateTime LastDate,
                                    TChartAxis* Axis, TDateAxis* DateAxis)
{
    if (FMainLine) {
        TCustomChartGraphics::DrawSelection(Canvas, Rect, FirstDate, LastDate, Axis, DateAxis);
        return;
    }
    // With no main line, each per-bar line takes that role in turn, so that GetValue answers for
    // it while the base class draws the selection.
    for (TCustomIndicatorLine* l : FLines)
        if (auto* equi = qobject_cast<TEquiParamsIndicatorLine*>(l)) {
            FMainLine = equi;
            TCustomChartGraphics::DrawSelection(Canvas, Rect, FirstDate, LastDate, Axis, DateAxis);
        }
    // Must go back to null, or the study would from then on count as having a main line, for
    // instance in CanUseSource and GetPrices.
    FMainLine = nullptr;
}

// Trade events ------------------------------------------------------------------------------

bool TChartIndicator::IsSignaled(int, uint8_t, TTradeEvent&, int)
{
    // A study gives no signals unless a subclass overrides this.
    return false;
}

void TChartIndicator::SetSignalBar(int Bar)
{
    // The signal state belongs to one bar. Naming the same bar again keeps it, so repeated tests
    // within a bar do not lose a fill or report a close twice; another bar wipes it.
    if (Bar != FSignalBar) {
        FSignalBar = Bar;
        FSignalDetected = false;
        FSignalReported = false;
        FSignalLevel = NaN;
        FFillPrice = NaN;
    }
}

void TChartIndicator::DetectSignal(TTradeEventType Type)
{
    // Only notes that there is a signal and of which kind. The report follows separately, once a
    // price is reached or the bar closes.
    FSignalDetected = true;
    FDetectedType = Type;
}

// Decides from one bar's prices whether an order at Level is filled, and at what price. Fill may
// be written even when the answer is false, so it counts only after a true result. A NaN level or
// low means no fill.
bool FillAtLevel(TTradeEventType EventType, uint8_t EventCase, double Open, double High, double Low, double Level,
                 double& Fill)
{
    if (IsNan(Level) || IsNan(Low))
        return false;
    // Leaving a short position is a purchase, so it follows the same direction as a buy; the other
    // event types are treated as sales.
    const bool buying = EventType == etBuy || EventType == etExitShort;
    bool fired;
    if (EventCase == ecAtPrice) { // a stop
        fired = buying ? High >= Level : Low <= Level;
        // A bar that opens beyond the stop fills at its open. A buy stop at 105 fills at 107 when
        // the bar opens there, and at 105 when it opens at 100 and rises through. A sell stop at
        // 95 with an open of 92 fills at 92.
        Fill = IsNan(Open) ? Level : buying ? std::max(Level, Open) : std::min(Level, Open);
    } else { // a limit
        fired = buying ? Low <= Level : High >= Level;
        // A limit already passed at the open gets the better opening price: a buy limit at 95
        // fills at 94 when the bar opens at 94, and at 95 when it opens at 100 and falls to it.
        const bool through = !IsNan(Open) && (buying ? Open < Level : Open > Level);
        Fill = through ? Open : Level;
    }
    return fired;
}

bool TChartIndicator::TriggerAtPrice(TTradeEventType EventType, uint8_t EventCase, double& Price, double Level)
{
    TMainChart* series = PriceSeries();
    // A level is tested only for a detected signal that has not been reported, and only when the
    // signal bar exists in the price series.
    if (FSignalDetected && !FSignalReported && series && FSignalBar >= 0 && FSignalBar < series->GetBarCount()) {
        const TSymbolDataList& d = series->Data();
        const size_t k = static_cast<size_t>(FSignalBar);
        double fill;
        // A series without opens passes NaN, and the fill is then the level itself.
        if (FillAtLevel(EventType, EventCase, d.HasOpen() ? d.Open[k] : NaN, d.High[k], d.Low[k], Level, fill)) {
            Price = fill;
            FSignalReported = true;
        }
    }
    // Stays true for the rest of the bar once filled, but Price is written only by the call that
    // filled. ReportAtPrice therefore fills it beforehand from FFillPrice.
    return FSignalReported;
}

bool TChartIndicator::ReportAtPrice(int Bar, double Level, TTradeEvent& Event)
{
    // The fill of the first trigger is kept for the later tests of the bar.
    double price = FFillPrice;
    if (!TriggerAtPrice(FDetectedType, ecAtPrice, price, Level))
        return false;
    FFillPrice = price;
    Event.Price = price;
    Event.Date = GetDate(Bar);
    Event.EventType = FDetectedType;
    Event.EventCase = ecAtPrice;
    Event.Source = GetName();
    return true;
}

// Reports a signal once per bar: a second call returns false, as does a call after a fill at a
// price. ReportAtPrice, by contrast, goes on answering true.
bool TChartIndicator::ReportOnClose(int K, TTradeEvent& Event)
{
    if (!FSignalDetected || FSignalReported)
        return false;
    Event.Date = GetDate(K);
    TMainChart* series = PriceSeries();
    // Kind 3 is the close; without a price series the event carries NaN as its price.
    Event.Price = series ? series->GetValue(K, 3) : NaN;
    Event.EventType = FDetectedType;
    Event.EventCase = ecOnClose;
    Event.Source = GetName();
    FSignalReported = true;
    return true;
}

// The single-bar counterpart of GetPrices, read from the price series only. A bar out of range
// gives NaN and not an error.
double TChartIndicator::BarPrice(int Bar, TPriceType PriceType) const
{
    TMainChart* series = PriceSeries();
    if (!series || Bar < 0 || Bar >= series->GetBarCount())
        return NaN;
    const double high = series->GetValue(Bar, 1), low = series->GetValue(Bar, 2);
    switch (PriceType) {
    case ptMedian: return (high + low) / 2;
    case ptMavTypical: return (high + low + series->GetValue(Bar, 3)) / 3;
    // The price type is passed on as the value kind, so the numbering of the two must agree.
    default: return series->GetValue(Bar, static_cast<uint8_t>(PriceType));
    }
}

// Values for alerts -------------------------------------------------------------------------

HRESULT TChartIndicator::QueryInterface(const TGUID& IID, void** Obj)
{
    // The interface is one of several bases, so the cast is what yields its address; storing a
    // plain this in an untyped pointer could point at another base.
    if (IID == IChartValuesProvider::IID) {
        *Obj = static_cast<IChartValuesProvider*>(this);
        return S_OK;
    }
    *Obj = nullptr;
    return E_NOINTERFACE;
}

QString TChartIndicator::GetValueName(int Index)
{
    // Index must be that of an existing line. The text reads as the study's name followed by the
    // line's name in brackets.
    return GetName() + QStringLiteral(" (") + GetLine(Index)->LineName() + QLatin1Char(')');
}

double TChartIndicator::GetValueAt(int Index, TDateTime Date)
{
    if (Index < 0 || Index >= GetLineCount())
        return NaN;
    TCustomIndicatorLine* line = GetLine(Index);
    // A level has one value for all dates, so it is answered before any bar is looked up.
    if (auto* h = qobject_cast<THorizontalIndicatorLine*>(line))
        return h->Value();
    auto* equi = qobject_cast<TEquiParamsIndicatorLine*>(line);
    const int bar = DateToBar(true, Date);
    // A date outside the bars the line holds gives NaN, as does a line of any other kind.
    return equi && bar >= 0 && bar < equi->Count() ? equi->GetValue(bar) : NaN;
}

bool TChartIndicator::IsLevel(int Index)
{
    return Index >= 0 && Index < GetLineCount() && qobject_cast<THorizontalIndicatorLine*>(GetLine(Index));
}

void TChartIndicator::SetEventsMode(TEventsMode Value)
{
    if (Value == FEventsMode)
        return;
    FEventsMode = Value;
    // The chart's price series tests this study's lines for crossings now.
    if (Chart())
        if (TMainChart* series = Chart()->MainChart())
            series->CheckCrossAlerts(1, this);
}

void TChartIndicator::AddValueMarkers(std::vector<TValueMarker>& Markers) const
{
    // The levels first, then the last value of every other line.
    for (int pass = 0; pass < 2; ++pass)
        for (TCustomIndicatorLine* line : FLines) {
            // Levels match in pass 0 and the others in pass 1, so each line is added exactly once
            // and keeps its list order within its group.
            const bool level = qobject_cast<THorizontalIndicatorLine*>(line) != nullptr;
            if (level == (pass == 0))
                Markers.push_back({line->GetLastValue(), line->Color(), ps1000th});
        }
}

// Streaming ---------------------------------------------------------------------------------

void TChartIndicator::DefineProperties(TFiler& Filer)
{
    TAnalisysTool::DefineProperties(Filer);
    // Parameters stand before lines because a level may be bound to a parameter, which must exist
    // when the level is read. An empty list is left out unless StreamsEmptyItems asks for it.
    Filer.DefineProperty(
        "Params", [this](TReader& r) { ReadItems(r, false); }, [this](TWriter& w) { WriteItems(w, false); },
        StreamsEmptyItems() || !FParams.empty());
    Filer.DefineProperty(
        "Lines", [this](TReader& r) { ReadItems(r, true); }, [this](TWriter& w) { WriteItems(w, true); },
        StreamsEmptyItems() || !FLines.empty());
}

void TChartIndicator::WriteItems(TWriter& Writer, bool Lines)
{
    Writer.WriteListBegin();
    const int count = Lines ? GetLineCount() : GetParamCount();
    // Each entry is the item's name, its class name and its component as one binary block.
    // ReadItems takes them in this same order, so the two must change together.
    for (int i = 0; i < count; ++i) {
        QObject* item = Lines ? static_cast<QObject*>(GetLine(i)) : GetParam(i);
        const QString name = Lines ? GetLine(i)->LineName() : GetParam(i)->ParamName();
        Writer.WriteWideString(name);
        Writer.WriteString(item->metaObject()->className());
        // Written to memory first, because WriteBinary needs the whole block with its size.
        TMemoryStream component;
        TWriter(component).WriteRootComponent(item);
        Writer.WriteBinary(component.Memory(), component.GetSize());
    }
    Writer.WriteListEnd();
}

void TChartIndicator::ReadItems(TReader& Reader, bool Lines)
{
    // Has to come first, as FindClass below looks the entries' classes up by name.
    RegisterIndicatorItemClasses();
    const QMetaObject& expected =
        Lines ? TCustomIndicatorLine::staticMetaObject : TCustomIndicatorParam::staticMetaObject;
    const char* what = Lines ? "Lines" : "Params";
    Reader.ReadListBegin();
    int entries = 0;
    while (!Reader.EndOfList())
        try {
            // Counted before anything of the entry is read, so 256 entries pass and the next one
            // is refused.
            if (++entries > MaxStreamedItems)
                throw EReadError(std::string("Too many entries in ") + what);
            const QString name = Reader.ReadWideString();
            const std::string className = Reader.ReadString();
            // Only the class of this slot, before anything is created.
            const TRegisteredClass cls = FindClass(className, expected);
            TMemoryStream component(Reader.ReadBinary());
            TReader itemReader(component);
            // An item the study already has is read in place, not replaced, so pointers kept to
            // it, such as the parameter fields of the candlestick pattern study, stay valid.
            QObject* existing = Lines ? static_cast<QObject*>(FindLine(name)) : FindParam(name);
            // The classes must be identical; a subclass of the existing item's class is refused as
            // well.
            if (existing && existing->metaObject() != cls.MetaObject)
                throw EReadError(std::string("Class ") + className + " does not match the " + what + " entry " +
                                 name.toStdString());
            QObject* read = existing;
            if (existing) {
                // Resetting has to precede the read below, or it would undo what the stream has
                // just set.
                if (auto* d = qobject_cast<TDoubleIndicatorParam*>(existing))
                    d->ResetForRead();
                if (auto* h = qobject_cast<THorizontalIndicatorLine*>(existing))
                    h->ResetForRead();
                itemReader.ReadRootComponent(existing);
            } else {
                // The item joins this indicator's list as it is created.
                std::unique_ptr<QObject> item = itemReader.ReadRootComponent(expected, this);
                // The class is named twice, in the entry and inside the component, and only the
                // first was checked so far. On a mismatch the unique pointer deletes the new item.
                if (std::strcmp(item->metaObject()->className(), cls.MetaObject->className()) != 0)
                    throw EReadError("The " + std::string(what) + " entry " + name.toStdString() +
                                     " holds a component of another class");
                // The item was created with this study as its owner, so the unique pointer must
                // let go of it, or it would be deleted at the end of this block.
                read = item.release();
            }
            // The entry's name is how the next read finds the item again: an
            // item that names itself otherwise would be renamed here and meet
            // a fresh default beside it at the next read.
            const QString itemName = Lines ? static_cast<TCustomIndicatorLine*>(read)->LineName()
                                           : static_cast<TCustomIndicatorParam*>(read)->ParamName();
            if (itemName != name)
                throw EReadError("The " + std::string(what) + " entry " + name.toStdString() + " holds the item " +
                                 itemName.toStdString());
        } catch (const EReadError&) {
            // Passed on unchanged, so its message is not wrapped a second time; the handler below
            // turns other failures into the same type for the caller.
            throw;
        } catch (const Exception& e) {
            // A duplicate name or a level bound to a missing parameter.
            throw EReadError(std::string("Error reading ") + what + ": " + e.Message());
        }
    Reader.ReadListEnd();
}

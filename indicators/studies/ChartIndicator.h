#pragma once
// The base of every study, bar-pattern highlighter, paint bar and strategy
// rule.
//
// Public API for a study class (the shape every one of them follows):
//  - derive from TChartIndicator, add Q_OBJECT and HV_INDICATOR_CLASS(TMyStudy);
//  - declare the class functions it needs as static members (they hide the
//    base's defaults): DisplayName(Name) (required), Category, Visibility,
//    SupportedEvents;
//  - constructor (QObject* Owner): call NameAfterClass(); SetSourceSlots(1,
//    skPriceSeries) when it reads the price series' columns; overlays set
//    their scale fields; create parameters and lines with their named
//    constructors (IndicatorParams.h, IndicatorLines.h) and SetMainLine;
//  - override DoCalculate(Start): read BarCount() and the inputs
//    (PriceSeries() columns or GetPrices) and write lines [Start, BarCount)
//    through the calculators. Values below MaxBarsBack are blanked by the
//    frame after every calculation; when Start is at or below MaxBarsBack the
//    frame asks for a full calculation (Start = 0) instead;
//  - a strategy signal overrides IsSignaled and reports through
//    SetSignalBar / DetectSignal / TriggerAtPrice (ReportAtPrice and
//    ReportOnClose do the whole frame).
// Register the class with RegisterIndicators (IndicatorRegistry.h).
//
// Sources: a price series (TMainChart) or another indicator's main line.
// DataChanged resizes the lines, calculates when every source slot has bars
// and then recalculates the dependents from bar 0.
#include "chart/ChartGraphics.h"
#include "indicators/studies/StudyTypes.h"
#include "platform/Guid.h"
#include "platform/Numeric.h"

#include <vector>

class TChartIndicator;
class TCustomIndicatorLine;
class TCustomIndicatorParam;
class TEquiParamsIndicatorLine;
class TMainChart;
class TReader;
class TWriter;

// What an indicator is asked of its class without an instance: the class
// reference of the registry and of the chart dialogs.
struct TChartIndicatorClass {
    const QMetaObject* MetaObject;
    // The virtual constructor: the object is owned by Owner (its QObject
    // parent); Name is passed to classes that serve several studies.
    TChartIndicator* (*CreateNamed)(QObject* Owner, const QString& Name);
    TTradeEventTypes (*SupportedEvents)(const QString& Name);
    QString (*DisplayName)(const QString& Name);
    // 0 indicator, 1 paint bar, 2 show-me study.
    uint8_t (*Category)(const QString& Name);
    TVisibilities (*Visibility)(const QString& Name);
    // Whether the class serves several studies, each under its own name
    // (the Java study): its class functions answer for the name asked.
    bool ServesNames;
};

template <class T> const TChartIndicatorClass& IndicatorClassOf()
{
    static const TChartIndicatorClass cls{
        &T::staticMetaObject,
        [](QObject* Owner, const QString& Name) -> TChartIndicator* { return T::CreateNamed(Owner, Name); },
        &T::SupportedEvents,
        &T::DisplayName,
        &T::Category,
        &T::Visibility,
        T::ServesNames};
    return cls;
}

// Whether a bar reaches Level for an order of EventType: EventCase ecAtPrice
// is a stop (a buy or exit-short when High reaches Level, filled at the
// higher of Level and Open; a sell or exit-long when Low reaches it, at the
// lower), any other case a limit (the tests exchanged, filled at Level or at
// Open when the bar opens through it). Open may be NaN (fill at Level).
bool FillAtLevel(TTradeEventType EventType, uint8_t EventCase, double Open, double High, double Low, double Level,
                 double& Fill);

// Gives a concrete class its class reference and its virtual constructor.
#define HV_INDICATOR_CLASS(Class)                                                                                      \
public:                                                                                                                \
    const TChartIndicatorClass& IndicatorClass() const override                                                        \
    {                                                                                                                  \
        return IndicatorClassOf<Class>();                                                                              \
    }                                                                                                                  \
    static Class* CreateNamed(QObject* Owner, const QString&)                                                          \
    {                                                                                                                  \
        return new Class(Owner);                                                                                       \
    }                                                                                                                  \
                                                                                                                       \
private:

// What a strategy offers the rules it owns.
class IRuleHost {
public:
    virtual int RuleMaxBarsBack() const = 0;
    // The entry price and the run-up (best open profit, in money) of
    // position (Position - Back), Position 0 meaning the current one; 0
    // outside the list.
    virtual double GetEntryPrice(int /*Position*/, int /*Back*/) const { return 0; }
    virtual double GetPositionRunup(int /*Position*/, int /*Back*/) const { return 0; }
    // The money one point of price is worth: amounts become price offsets
    // divided by it.
    virtual double RulePointValue() const { return 1; }

protected:
    ~IRuleHost() = default;
};

// An object of analysis with an identity: registered under its GUID text
// while it lives, so that a strategy report finds it again.
class TAnalisysTool : public TCustomChartGraphics {
    Q_OBJECT
public:
    explicit TAnalisysTool(QObject* Owner);
    ~TAnalisysTool() override;

    const TGUID& ID() const { return FID; }
    // Registers this object under Value. The old key is removed only when
    // it maps to this object.
    void SetID(const TGUID& Value);

    virtual void Calculate(int FromBar);
    virtual bool CanUseSource(TCustomChartGraphics* Obj) const;

    void DefineProperties(TFiler& Filer) override;

private:
    TGUID FID;
};

class TChartIndicator : public TAnalisysTool, public IChartValuesProvider {
    Q_OBJECT
    Q_PROPERTY(Studies::TEventsModeIdent EventsMode READ EventsModeIdent WRITE SetEventsModeIdent)
    Q_PROPERTY(Studies::TTradeEventTypes EventTypes READ EventTypes WRITE SetEventTypes)
    Q_PROPERTY(int MaxBarsBack READ GetMaxBarsBack WRITE SetMaxBarsBack)
public:
    explicit TChartIndicator(QObject* Owner);
    ~TChartIndicator() override;

    // Class functions; a concrete class hides those it changes.
    static TTradeEventTypes SupportedEvents(const QString&) { return {}; }
    static uint8_t Category(const QString&) { return 0; }
    static TVisibilities Visibility(const QString&) { return pvIndicator; }
    static constexpr bool ServesNames = false;
    virtual const TChartIndicatorClass& IndicatorClass() const = 0;

    // Parameters and lines, in creation order. Both are owned components.
    int GetParamCount() const { return static_cast<int>(FParams.size()); }
    TCustomIndicatorParam* GetParam(int Index) const { return FParams[static_cast<size_t>(Index)]; }
    TCustomIndicatorParam* FindParam(const QString& Name) const;
    // EChartException "Indicator parameter '%s' not found" when absent.
    TCustomIndicatorParam* ParamByName(const QString& Name) const;
    int GetLineCount() const { return static_cast<int>(FLines.size()); }
    TCustomIndicatorLine* GetLine(int Index) const { return FLines[static_cast<size_t>(Index)]; }
    TCustomIndicatorLine* FindLine(const QString& Name) const;
    void ClearLines();
    TEquiParamsIndicatorLine* MainLine() const { return FMainLine; }
    void SetMainLine(TEquiParamsIndicatorLine* Line) { FMainLine = Line; }

    // Sources.
    void SetSource(int Index, TCustomChartGraphics* Value) override;
    bool CanUseSource(TCustomChartGraphics* Obj) const override;
    // Source 0 when it is a price series.
    TMainChart* PriceSeries() const;
    // The bars of source 0.
    int BarCount() const;
    // The prices of PriceType from source SourceIndex: a price series' column
    // itself, or Scratch filled from FromBar on (median, typical); another
    // indicator's main line values. Scratch unchanged (returned) otherwise.
    const TDoubleArray& GetPrices(TPriceType PriceType, int SourceIndex, int FromBar, TDoubleArray& Scratch) const;

    // Calculation.
    void DataChanged(int FromBar) override;
    // DoCalculate from FromBar (never past the bars of the last calculation;
    // 0 at or below MaxBarsBack), then the values below MaxBarsBack blanked.
    void Calculate(int FromBar) override;
    // Source 0's Refresh: the price series rebuilds and every dependent
    // recalculates.
    void Refresh() override;
    int GetMaxBarsBack() const;
    // Ignored for a strategy rule; otherwise clears the lines and recalculates.
    void SetMaxBarsBack(int Value);
    // The strategy that owns this indicator as a rule, or nil.
    IRuleHost* Strategy() const;
    bool IsStrategyRule() const { return Strategy() != nullptr; }
    bool InStrategy() const { return FInStrategy; }
    void SetInStrategy(bool Value) { FInStrategy = Value; }

    // Values.
    QString GetName() const override;
    QString GetCaption() const override;
    QString GetSourceParamsText() const;
    // The values of the parameters shown where V is asked, joined.
    virtual QString GetParamsText(TVisibility V) const;
    bool IsEmptyBar(int Bar) const override;
    double GetValue(int Bar, uint8_t Kind) const override;
    void GetValues(uint8_t Kind, TDoubleArray& Values) const override;
    double GetBarOffset() const override;
    QString GetHint(TDateTime Date) const override;
    void AddHintLines(QString& Text, const QString& Prefix, int Bar, TDateTime Date, int Digits) const override;
    // A hint line for each line but the levels with a value at Bar, whoever
    // owns the indicator (a strategy lists its rules' lines with it).
    QString LineHints(const QString& Prefix, int Bar, int Digits) const;
    void GetValueRange(double& Min, double& Max, TDateTime FirstDate, TDateTime LastDate) override;
    // Levels at their value, the other lines at their last value.
    void AddValueMarkers(std::vector<TValueMarker>& Markers) const override;

    // Painting.
    void Paint(QPainter& Canvas, const QRect& Rect, int Pass, TDateTime FirstDate, TDateTime LastDate, TChartAxis* Axis,
               TDateAxis* DateAxis) override;
    void DrawCaption(QPainter& Canvas, int& X, int Y, TPaintMode Mode) override;
    // A line's value as the caption writes it: rounded to thousandths as
    // its last-value tag on the value axis is, without trailing zeros.
    static QString CaptionValueText(double Value);
    void DrawSelection(QPainter& Canvas, const QRect& Rect, TDateTime FirstDate, TDateTime LastDate, TChartAxis* Axis,
                       TDateAxis* DateAxis) override;
    // Per-point hook before a value is drawn; Handled takes the point over.
    virtual void DoPaintBar(QPainter& Canvas, TChartAxis* Axis, bool& Handled, int Bar, int Pass, int X);
    // Whether DoPaintBar draws (in the pen set for the bar); the points of a
    // study whose hook does not draw are drawn in runs of one pen.
    virtual bool DrawsInPaintBar() const { return false; }

    // Trade events for strategies.
    TTradeEventTypes EventTypes() const { return FEventTypes; }
    virtual void SetEventTypes(TTradeEventTypes Value) { FEventTypes = Value; }
    // Tests Bar for a trade event; base: none.
    virtual bool IsSignaled(int Bar, uint8_t PositionSide, TTradeEvent& Event, int BarsSinceEntry);
    void SetSignalBar(int Bar);
    int SignalBar() const { return FSignalBar; }
    bool SignalDetected() const { return FSignalDetected; }
    bool SignalReported() const { return FSignalReported; }
    // Marks the signal bar's rule as holding with this event type.
    void DetectSignal(TTradeEventType Type);
    TTradeEventType DetectedType() const { return FDetectedType; }
    // Whether a detected signal fills on the signal bar at Level, as a
    // real order would: EventCase ecAtPrice is a stop (a buy or exit-short
    // when the high reaches Level, filled at the higher of Level and the
    // bar's open; a sell or exit-long when the low reaches it, at the lower
    // of the two); any other case is a limit (a buy or exit-short when the
    // low reaches Level, a sell or exit-long when the high does, filled at
    // Level or at the open when the bar opens through it). The result stays
    // true for the bar once the signal fired.
    bool TriggerAtPrice(TTradeEventType EventType, uint8_t EventCase, double& Price, double Level);
    // The price-level frame: after a detection on Bar - 1 with Level, fires
    // through TriggerAtPrice and fills Event dated at Bar (again on every
    // later test of the bar).
    bool ReportAtPrice(int Bar, double Level, TTradeEvent& Event);
    // The bar frame: a detection on bar K is reported once, dated at K and
    // priced at its close.
    bool ReportOnClose(int K, TTradeEvent& Event);
    // Whether the study is asked to report Type (EventTypes).
    bool Wants(TTradeEventType Type) const { return FEventTypes.testFlag(Type); }
    // A price of a bar of source 0 when it is a price series, else NaN.
    double BarPrice(int Bar, TPriceType PriceType) const;
    // IsSignaled in the price-level form: while nothing is detected on Bar,
    // Rule(K, Type, Level) tests the last completed bar K = Bar - 1 and
    // chooses the event and its level; a detection fires through
    // TriggerAtPrice and fills Event.
    template <class TRule> bool SignalAtPrice(int Bar, TTradeEvent& Event, TRule&& Rule)
    {
        SetSignalBar(Bar);
        if (!FSignalDetected && Bar >= 1) {
            TTradeEventType type = etBuy;
            double level = NaN;
            if (Rule(Bar - 1, type, level)) {
                DetectSignal(type);
                FSignalLevel = level;
            }
        }
        return FSignalDetected && ReportAtPrice(Bar, FSignalLevel, Event);
    }
    // IsSignaled in the bar form: Rule(K, Type) tests K = Bar - 1; a
    // detection is reported once, dated at K and priced at its close.
    template <class TRule> bool SignalOnClose(int Bar, TTradeEvent& Event, TRule&& Rule)
    {
        SetSignalBar(Bar);
        if (!FSignalDetected && Bar >= 1) {
            TTradeEventType type = etBuy;
            if (Rule(Bar - 1, type))
                DetectSignal(type);
        }
        return ReportOnClose(Bar - 1, Event);
    }

    // IChartValuesProvider: one value per line.
    HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }
    TEventsMode GetEventsMode() override { return FEventsMode; }
    int GetValueCount() override { return GetLineCount(); }
    QString GetValueName(int Index) override;
    uint8_t GetValueKind(int) override { return vkIndicatorLine; }
    double GetValueAt(int Index, TDateTime Date) override;
    bool IsLevel(int Index) override;
    void SetEventsMode(TEventsMode Value) override;
    // Stores the mode without the cross-alert test that SetEventsMode runs
    // (the property dialog tests a changed study itself).
    void StoreEventsMode(TEventsMode Value) { FEventsMode = Value; }

    void DefineProperties(TFiler& Filer) override;

protected:
    // The study's own calculation from Start (see the header comment).
    virtual void DoCalculate(int Start) = 0;
    // Whether "Params" and "Lines" are streamed even when empty.
    virtual bool StreamsEmptyItems() const { return false; }

private:
    friend class TCustomIndicatorParam;
    friend class TCustomIndicatorLine;
    Studies::TEventsModeIdent EventsModeIdent() const { return Studies::TEventsModeIdent(FEventsMode); }
    void SetEventsModeIdent(Studies::TEventsModeIdent Value) { SetEventsMode(TEventsMode(Value)); }
    void ReadItems(TReader& Reader, bool Lines);
    void WriteItems(TWriter& Writer, bool Lines);
    int LastBar() const;

    IRuleHost* FRuleHost; // the owner when it is a strategy (fixed at construction)
    int FMaxBarsBack = 50;
    int FValidBars = 0; // bars whose values the last calculation left valid
    bool FInStrategy = false;
    TEventsMode FEventsMode = emDisabled;
    std::vector<TCustomIndicatorLine*> FLines;
    TEquiParamsIndicatorLine* FMainLine = nullptr;
    std::vector<TCustomIndicatorParam*> FParams;
    bool FSignalDetected = false;
    bool FSignalReported = false;
    int FSignalBar = -1;
    TTradeEventType FDetectedType = etBuy;
    double FSignalLevel = NaN;
    double FFillPrice = NaN;
    TTradeEventTypes FEventTypes;
};

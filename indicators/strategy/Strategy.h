#pragma once
// The back-tester: a trading strategy on a price series, made of rules
// (indicators that report trade events through IsSignaled), run bar by bar
// over the loaded history. It books the events its settings accept into
// positions with their costs and protective exits, draws them as signs on
// the chart and answers the figures of its report.
//
// Recalculation: the strategy is a dependent of its price series, notified
// after the studies of the series (TCustomChartGraphics::NotifyDataChanged).
// DataChanged(FromBar) runs Calculate(FromBar). A run from FromBar never
// books a bar twice: it first restores the state held before FromBar (a
// snapshot taken before the last bar of every run, or the state after the
// last bar when FromBar follows it) and otherwise recalculates in full.
#include "chart/SeasonalCycle.h"
#include "chart/StrategyReport.h"
#include "core/StoredStrategy.h"
#include "indicators/studies/ChartIndicator.h"

#include <QStringList>
#include <memory>
#include <vector>

namespace StrategyEnums {
Q_NAMESPACE
enum TMervanCycleType { mctConservative, mctAgressive };
Q_ENUM_NS(TMervanCycleType)
enum TStopValueType { svtAmount, svtPercent };
Q_ENUM_NS(TStopValueType)
enum TDefaultTradeAmountType { dtaFixedUnit, dtaDollarsPerTrans };
Q_ENUM_NS(TDefaultTradeAmountType)
} // namespace StrategyEnums
using StrategyEnums::TDefaultTradeAmountType;
using StrategyEnums::TMervanCycleType;
using StrategyEnums::TStopValueType;
using enum StrategyEnums::TMervanCycleType;
using enum StrategyEnums::TStopValueType;
using enum StrategyEnums::TDefaultTradeAmountType;

class QFontMetrics;
class TStrategy;

// Told by a strategy when it was recalculated and when it goes.
class IStrategyListener {
public:
    static constexpr const char* IID = "{9EE68E2A-2B06-461E-A652-99207009258C}";
    virtual void StrategyRecalculated(TStrategy* Strategy) = 0;
    virtual void StrategyDestroyed(TStrategy* Strategy) = 0;

protected:
    ~IStrategyListener() = default;
};

// One bar spent in a position.
struct TStrategyBarData {
    int Bar = 0;
    int Position = 0;
    double Profit = 0;
};

class TStrategy : public TAnalisysTool, public IRuleHost, public IStoredStrategy {
    Q_OBJECT
    Q_PROPERTY(double StopProfit MEMBER FStopProfit)
    Q_PROPERTY(bool StopProfitEnabled MEMBER FStopProfitEnabled)
    Q_PROPERTY(StrategyEnums::TStopValueType StopProfitType MEMBER FStopProfitType)
    Q_PROPERTY(double InterestRate MEMBER FInterestRate)
    Q_PROPERTY(double Amount MEMBER FAmount)
    Q_PROPERTY(bool MervanCycle MEMBER FMervanCycle)
    Q_PROPERTY(double MervanCycleCriticalIndex MEMBER FMervanCycleCriticalIndex)
    Q_PROPERTY(StrategyEnums::TMervanCycleType MervanCycleType MEMBER FMervanCycleType)
    Q_PROPERTY(double Commission MEMBER FCommission)
    Q_PROPERTY(StrategyEnums::TStopValueType CommissionType MEMBER FCommissionType)
    Q_PROPERTY(int ConfirmationPercent MEMBER FConfirmationPercent)
    Q_PROPERTY(QString Description MEMBER FDescription)
    Q_PROPERTY(double DefaultTradeAmount MEMBER FDefaultTradeAmount)
    Q_PROPERTY(StrategyEnums::TDefaultTradeAmountType DefaultTradeAmountType MEMBER FDefaultTradeAmountType)
    Q_PROPERTY(TColor EntryColor MEMBER FEntryColor)
    Q_PROPERTY(TColor EntryColorShort MEMBER FEntryColorShort)
    Q_PROPERTY(TColor ExitColor MEMBER FExitColor)
    Q_PROPERTY(TColor ExitColorShort MEMBER FExitColorShort)
    Q_PROPERTY(TColor LabelColor MEMBER FLabelColor)
    Q_PROPERTY(double InitialAmount MEMBER FInitialAmount)
    Q_PROPERTY(int MaxEntries MEMBER FMaxEntries)
    Q_PROPERTY(int MaxBarsBack MEMBER FMaxBarsBack)
    Q_PROPERTY(double MinLot MEMBER FMinLot)
    Q_PROPERTY(bool Pyramiding MEMBER FPyramiding)
    Q_PROPERTY(int SignsSize MEMBER FSignsSize)
    Q_PROPERTY(double Slippage MEMBER FSlippage)
    Q_PROPERTY(StrategyEnums::TStopValueType SlippageType MEMBER FSlippageType)
    Q_PROPERTY(double StopLoss MEMBER FStopLoss)
    Q_PROPERTY(bool StopLossEnabled MEMBER FStopLossEnabled)
    Q_PROPERTY(StrategyEnums::TStopValueType StopLossType MEMBER FStopLossType)
    Q_PROPERTY(double SaveProfit MEMBER FSaveProfit)
    Q_PROPERTY(bool SaveProfitEnabled MEMBER FSaveProfitEnabled)
    Q_PROPERTY(QString StrategyName MEMBER FStrategyName)
    Q_PROPERTY(QString Signs READ Signs WRITE SetSigns)
    Q_PROPERTY(bool DisplayLabels MEMBER FDisplayLabels)
    Q_PROPERTY(TColor ProfitableColor MEMBER FProfitableColor)
    Q_PROPERTY(TColor UnprofitableColor MEMBER FUnprofitableColor)
    Q_PROPERTY(bool DisplayProfitLine MEMBER FDisplayProfitLine)
    // These start other than 0 or empty, so a 0 or an empty name is written
    // too; a stream that lacks them still reads the constructor's values.
    Q_CLASSINFO("nodefault:MervanCycleCriticalIndex", "")
    Q_CLASSINFO("nodefault:InitialAmount", "")
    Q_CLASSINFO("nodefault:StrategyName", "")
public:
    explicit TStrategy(QObject* Owner);
    ~TStrategy() override;
    bool IsStrategy() const override { return true; }

    // Rules: components owned by the strategy, in list order.
    TChartIndicator* AddRule(const TChartIndicatorClass& RuleClass, const QString& Name = {});
    TChartIndicator* GetRule(int Index) const { return FRules[static_cast<size_t>(Index)]; }
    int GetRuleCount() const { return static_cast<int>(FRules.size()); }
    int IndexOfRule(TChartIndicator* Rule) const;
    void DeleteRule(TChartIndicator* Rule);
    void DeleteRuleAt(int Index);
    void MoveRuleUpAt(int Index);
    void MoveRuleDownAt(int Index);
    void MoveRuleUp(TChartIndicator* Rule) { MoveRuleUpAt(IndexOfRule(Rule)); }
    void MoveRuleDown(TChartIndicator* Rule) { MoveRuleDownAt(IndexOfRule(Rule)); }
    TTradeEventTypes RulesEventTypes() const;

    // Sources: a price series only; the rules follow source 0.
    void SetSource(int Index, TCustomChartGraphics* Value) override;
    bool CanUseSource(TCustomChartGraphics* Obj) const override;
    TMainChart* PriceSeries() const;

    // The back-test (FromBar < 1 a full run; 1 does nothing).
    void Calculate(int FromBar) override;
    void DataChanged(int FromBar) override;
    void Refresh() override;
    bool Failed() const { return FFailed; }
    // Lets the next Calculate run again after a run that raised.
    void ClearFailed() { FFailed = false; }

    // IRuleHost.
    int RuleMaxBarsBack() const override { return FMaxBarsBack; }
    double GetEntryPrice(int Position, int Back) const override;
    double GetPositionRunup(int Position, int Back) const override;
    // The money of one price unit of the current position (of the next trade
    // when flat), so that rules turn money into price moves of its size.
    double RulePointValue() const override;

    // Results.
    int GetPositionCount() const { return static_cast<int>(FPositions.size()); }
    bool GetPosition(int Index, TStrategyPosition& Record) const;
    const TPositions& Positions() const { return FPositions; }
    const std::vector<TTradeEvent>& TradeEvents() const { return FEvents; }
    const std::vector<TStrategyBarData>& BarsData() const { return FBarsData; }
    const TMervanCycleData& MervanCycleData() const { return FCycle; }
    // The units one trade buys or sells at Price: DefaultTradeAmount units
    // (dtaFixedUnit) or as much as DefaultTradeAmount money pays
    // (dtaDollarsPerTrans); one unit while no amount is set.
    double TradeShares(double Price) const;
    // The cost of one fill of Shares units at Price: commission and
    // slippage, in money; a percentage applies to the fill's value.
    double FillCost(double Price, double Shares) const;
    double GetCommission(double Price, double Shares) const;

    // Report figures (see TStrategyFigures).
    TStrategyFigures Figures() const { return TStrategyFigures(FPositions); }
    double GetNetProfit(uint8_t Side) const { return Figures().NetProfit(Side); }
    double GetTimeInMarketPercent() const;
    bool FindEventAtDate(TDateTime Date, TTradeEvent& Event) const;
    // The index of the first event not dated before Date.
    int FindEventByDate(TDateTime Date) const;

    void AddReportListener(IStrategyListener* Listener);
    void RemoveReportListener(IStrategyListener* Listener);

    // Signs: one character per event type (buy, sell, exit long, exit short).
    QString Signs() const { return FSigns; }
    void SetSigns(const QString& Value);
    void SetSign(TTradeEventType Type, QChar Sign);
    QChar GetSign(TTradeEventType Type) const;
    // The text a sign is drawn with: the sign font's arrows (199 up, 200
    // down) as arrows of a font the machine has, other characters as they are.
    static QString SignText(QChar Sign);
    void SetStrategyName(const QString& Value) { FStrategyName = Value; }

    // IStoredStrategy: what the strategy store keeps.
    std::string StrategyName() const override { return FStrategyName.toStdString(); }
    void WriteToStream(TStream& Stream) override;
    uint8_t GetRulesEventTypes() const override { return static_cast<uint8_t>(RulesEventTypes().toInt()); }

    void Assign(const TStrategy& Source);

    // TCustomChartGraphics.
    QString GetName() const override { return FStrategyName; }
    QString GetCaption() const override { return FStrategyName; }
    double GetValue(int, uint8_t) const override { return 0; }
    void GetValues(uint8_t, TDoubleArray& Values) const override { Values.clear(); }
    bool IsEmptyBar(int Bar) const override;
    void GetValueRange(double& Min, double& Max, TDateTime FirstDate, TDateTime LastDate) override;
    void Paint(QPainter& Canvas, const QRect& Rect, int Pass, TDateTime FirstDate, TDateTime LastDate, TChartAxis* Axis,
               TDateAxis* DateAxis) override;
    void DrawSelection(QPainter& Canvas, const QRect& Rect, TDateTime FirstDate, TDateTime LastDate, TChartAxis* Axis,
                       TDateAxis* DateAxis) override;
    QString GetHint(TDateTime Date) const override;
    // Its name, its rules' lines at Bar, and the source of its trade event
    // at Date with the event's price.
    void AddHintLines(QString& Text, const QString& Prefix, int Bar, TDateTime Date, int Digits) const override;
    // The name of an event type: "Buy", "Sell", "Exit Long", "Exit Short".
    static QString EventTypeName(TTradeEventType Type);

    // Streaming: the rules are the strategy's child components and must be
    // registered rule classes.
    void GetChildren(std::vector<QObject*>& Children) override;
    const QMetaObject* ChildClass() const override;
    bool TakesChild(const QMetaObject& Class) const override;
    void Loaded() override;

    // Public settings of the back-test (also Q_PROPERTYs).
    TMervanCycleType FMervanCycleType = mctAgressive;
    double FMervanCycleCriticalIndex = 55;
    double FCommission = 0;
    TStopValueType FCommissionType = svtAmount;
    double FAmount = 0;
    int FConfirmationPercent = 0;
    QString FDescription;
    double FDefaultTradeAmount = 0;
    TDefaultTradeAmountType FDefaultTradeAmountType = dtaFixedUnit;
    TColor FEntryColor = TColor(0xFF0000);
    TColor FExitColor = TColor(0xFFFFFF);
    double FInitialAmount = 100000;
    double FInterestRate = 0;
    bool FMervanCycle = false;
    int FMaxEntries = 0;
    int FMaxBarsBack = 50;
    double FMinLot = 0;
    bool FPyramiding = false;
    double FSaveProfit = 0;
    bool FSaveProfitEnabled = false;
    int FSignsSize = 10;
    double FSlippage = 0;
    TStopValueType FSlippageType = svtAmount;
    double FStopLoss = 0;
    bool FStopLossEnabled = false;
    TStopValueType FStopLossType = svtAmount;
    QString FStrategyName = QStringLiteral("New strategy");
    bool FStopProfitEnabled = false;
    TStopValueType FStopProfitType = svtAmount;
    double FStopProfit = 0;
    bool FDisplayLabels = true;
    TColor FEntryColorShort = TColor(0x0000FF);
    TColor FExitColorShort = TColor(0xFFFFFF);
    TColor FProfitableColor = TColor(0xFFFFCC);
    TColor FUnprofitableColor = TColor(0x0000FF);
    TColor FLabelColor = TColor(0xFFFFFF);
    bool FDisplayProfitLine = true;

private:
    // Everything a run changes, so that a bar can be run again.
    struct TRunState {
        uint8_t Side = 0;
        int CurrentPosition = 0;
        int Entries = 0;
        int EntryBar = 0;
        double Amount = 0;
        size_t Events = 0, BarsData = 0, Positions = 0;
        TStrategyPosition LastPosition; // the last record as it was
        TStrategyBarData LastBarData;
        QStringList Pending;
        std::vector<QByteArray> RuleStates;
    };
    void SaveState(TRunState& State) const;
    void RestoreState(const TRunState& State);
    void RunBar(int Bar);
    void CountRules();
    bool CanTrade(TTradeEventType Type) const;
    bool AddsToPosition(TTradeEventType Type) const;
    bool CheckEntryLimit(const TTradeEvent& Event);
    void UpdateAveragePrice(const TTradeEvent& Event);
    bool ApplyMervanCycleFilter(const TTradeEvent& Event, double Share, double Change);
    void ConfirmEntry(const TTradeEvent& Event, bool& Accepted);
    void ExecuteEvent(int Bar, const TTradeEvent& Event);
    void OpenPosition(const TTradeEvent& Event);
    void ClosePosition(const TTradeEvent& Event, int Bar);
    void MakeExitEvent(int Bar, const QString& Source, TTradeEvent& Event, bool Book, double Price);
    void UpdateOpenPosition(int Bar);
    void RaiseAlert(const TTradeEvent& Event);
    void NotifyReportListeners();
    bool ShouldStopLoss(const TStrategyPosition& P, double Close) const;
    bool ShouldSaveProfit(const TStrategyPosition& P) const;
    // Where a sign of Event is drawn: its cell centred on the event date's
    // x, above the bar's high (sell, exit long) or below its low.
    bool SignCell(const TTradeEvent& Event, const QFontMetrics& Metrics, const QString& Sign, TChartAxis* Axis,
                  TDateAxis* DateAxis, QRect& Cell) const;

    std::vector<TChartIndicator*> FRules;
    std::vector<TTradeEvent> FEvents;
    TPositions FPositions;
    std::vector<TStrategyBarData> FBarsData;
    TMervanCycleData FCycle;
    QStringList FPending; // "source\ttype" of entries awaiting confirmation
    std::vector<IStrategyListener*> FListeners;
    QString FSigns;
    uint8_t FSide = 0;
    int FCurrentPosition = 0;
    int FEntries = 0;
    int FEntryBar = 0;
    int FBuyRules = 0, FSellRules = 0;
    double FPointValue = 1;
    bool FFailed = false;
    bool FAlerting = false; // strategy alerts during this run
    bool FDestroying = false;
    // The bars the last run went through, and the state before its last bar.
    int FDoneBars = 0;
    std::unique_ptr<TRunState> FSnapshot;
    int FSnapshotBar = -1;
};

// Rules that keep a memory of the current position save and restore it, so
// that a bar run again after a tick starts from the memory it had.
class IRuleState {
public:
    virtual QByteArray SaveRuleState() const = 0;
    virtual void RestoreRuleState(const QByteArray& State) = 0;

protected:
    ~IRuleState() = default;
};

// Registers the strategy class for streams and makes it the class that
// charts insert.
void RegisterStrategyClass();

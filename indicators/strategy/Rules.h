#pragma once
// The strategy rules: small indicators that tell a strategy, bar by bar,
// whether an entry (buy, sell short) or an exit happens and at what price.
//
// The frame (TStrategyRule::IsSignaled) asks a rule's Test for bar B, whose
// previous bar P = B - 1 is the last completed one:
//  - entry rules test buy then sell (or sell first where the rule says so);
//    exit rules test only the exit of the open position's side;
//  - a rule on the close (ecOnClose) reports the first type that holds,
//    dated at P and priced at its close; a rule at the open (ecAtOpen) is
//    dated at B and priced at its open;
//  - a level rule (stop ecAtPrice, limit ecAtLimit) fills when bar B reaches
//    its level (FillAtLevel); when both entry levels are reached, the one
//    nearer B's open fills;
//  - a rule reports at most once per bar.
// Amounts of money (dollar risk, targets) become price offsets divided by
// the strategy's point value. Rules with a memory of the position keep it
// restorable (IRuleState) so that a bar run again starts from it.
#include "indicators/strategy/Strategy.h"

constexpr uint8_t ecAtOpen = 1;
constexpr uint8_t ecAtLimit = 3;

class TSymbolDataList;

class TStrategyRule : public TChartIndicator {
    Q_OBJECT
public:
    explicit TStrategyRule(QObject* Owner);
    static TVisibilities Visibility(const QString&) { return pvStrategy; }
    bool IsSignaled(int Bar, uint8_t PositionSide, TTradeEvent& Event, int BarsSinceEntry) override;

protected:
    virtual bool IsExitRule() const = 0;
    // The fill kind of Type's event.
    virtual uint8_t CaseOf(TTradeEventType) const { return ecAtPrice; }
    virtual bool SellFirst() const { return false; }
    // Whether the rule reports Type (its EventTypes by default).
    virtual bool Selected(TTradeEventType Type) const { return Wants(Type); }
    // The condition of Type at bar B; a level rule sets Level.
    virtual bool Test(TTradeEventType Type, int B, uint8_t Side, int BarsSinceEntry, double& Level) = 0;
    void DoCalculate(int) override {}

    // Source columns; NaN outside the bars.
    double O(int I) const;
    double H(int I) const;
    double L(int I) const;
    double C(int I) const;
    const TSymbolDataList& Bars() const;
    // The owning strategy's view of the position (0 without a strategy).
    double EntryPrice() const;
    double Runup() const;
    double PointValue() const;
};

class TEntryRule : public TStrategyRule {
    Q_OBJECT
public:
    using TStrategyRule::TStrategyRule;
    static TTradeEventTypes SupportedEvents(const QString&) { return etBuy | etSell; }

protected:
    bool IsExitRule() const override { return false; }
};

class TExitRule : public TStrategyRule {
    Q_OBJECT
public:
    using TStrategyRule::TStrategyRule;
    static TTradeEventTypes SupportedEvents(const QString&) { return etExitLong | etExitShort; }

protected:
    bool IsExitRule() const override { return true; }
};

// The common members of a rule class; its arrays and memory are private.
#define HV_RULE_CLASS(Class)                                                                                           \
    HV_INDICATOR_CLASS(Class)                                                                                          \
public:                                                                                                                \
    explicit Class(QObject* Owner);                                                                                    \
    ~Class() override;                                                                                                 \
    static QString DisplayName(const QString&);                                                                        \
                                                                                                                       \
protected:                                                                                                             \
    bool Test(TTradeEventType Type, int B, uint8_t Side, int BarsSinceEntry, double& Level) override;                  \
    void DoCalculate(int Start) override;                                                                              \
                                                                                                                       \
private:                                                                                                               \
    struct TState;                                                                                                     \
    std::unique_ptr<TState> F;

class TStochCross : public TEntryRule {
    Q_OBJECT
    HV_RULE_CLASS(TStochCross)
protected:
    uint8_t CaseOf(TTradeEventType) const override { return ecOnClose; }
};

class TVolEx : public TEntryRule {
    Q_OBJECT
    HV_RULE_CLASS(TVolEx)
};

class TChanBrkOut : public TEntryRule {
    Q_OBJECT
    HV_RULE_CLASS(TChanBrkOut)
protected:
    uint8_t CaseOf(TTradeEventType) const override { return ecOnClose; }
    bool SellFirst() const override { return true; }
};

class TChanBrkOutIntraBar : public TEntryRule {
    Q_OBJECT
    HV_RULE_CLASS(TChanBrkOutIntraBar)
};

class TKeltnerChan : public TEntryRule {
    Q_OBJECT
    HV_RULE_CLASS(TKeltnerChan)
};

class TMASimpleCrossEntry : public TEntryRule {
    Q_OBJECT
    HV_RULE_CLASS(TMASimpleCrossEntry)
protected:
    uint8_t CaseOf(TTradeEventType) const override { return ecOnClose; }
};

class TMA3CrossEntry : public TEntryRule {
    Q_OBJECT
    HV_RULE_CLASS(TMA3CrossEntry)
protected:
    uint8_t CaseOf(TTradeEventType) const override { return ecOnClose; }
};

class TPercentREntry : public TEntryRule {
    Q_OBJECT
    HV_RULE_CLASS(TPercentREntry)
protected:
    uint8_t CaseOf(TTradeEventType) const override { return ecOnClose; }
};

class TPPEntry : public TEntryRule {
    Q_OBJECT
    HV_RULE_CLASS(TPPEntry)
};

class TVolatPercEntry : public TEntryRule {
    Q_OBJECT
    HV_RULE_CLASS(TVolatPercEntry)
};

class TTrailingStop : public TExitRule {
    Q_OBJECT
    HV_RULE_CLASS(TTrailingStop)
};

class TATR : public TExitRule, public IRuleState {
    Q_OBJECT
    HV_RULE_CLASS(TATR)
public:
    static TVisibilities Visibility(const QString&) { return pvIndicator | pvStrategy; }

public:
    QByteArray SaveRuleState() const override;
    void RestoreRuleState(const QByteArray& State) override;
};

class TADXMomentum : public TExitRule {
    Q_OBJECT
    HV_RULE_CLASS(TADXMomentum)
protected:
    uint8_t CaseOf(TTradeEventType) const override { return ecAtOpen; }
    bool Selected(TTradeEventType) const override { return true; }
};

class TEntryBarATRExit : public TExitRule {
    Q_OBJECT
    HV_RULE_CLASS(TEntryBarATRExit)
};

class TKeyRevMajorExit : public TExitRule {
    Q_OBJECT
    HV_RULE_CLASS(TKeyRevMajorExit)
};

class TMAExpExit : public TExitRule {
    Q_OBJECT
    HV_RULE_CLASS(TMAExpExit)
};

class TParabolicTrailExit : public TExitRule, public IRuleState {
    Q_OBJECT
    HV_RULE_CLASS(TParabolicTrailExit)
public:
    QByteArray SaveRuleState() const override;
    void RestoreRuleState(const QByteArray& State) override;
};

class TSwingExit : public TExitRule {
    Q_OBJECT
    HV_RULE_CLASS(TSwingExit)
};

class TVolatPercExit : public TExitRule {
    Q_OBJECT
    HV_RULE_CLASS(TVolatPercExit)
};

class TFixedBarExit : public TExitRule {
    Q_OBJECT
    HV_RULE_CLASS(TFixedBarExit)
protected:
    uint8_t CaseOf(TTradeEventType) const override { return ecOnClose; }
};

class TMrktProfitExit : public TExitRule, public IRuleState {
    Q_OBJECT
    HV_RULE_CLASS(TMrktProfitExit)
public:
    QByteArray SaveRuleState() const override;
    void RestoreRuleState(const QByteArray& State) override;
};

class TPercentRiskExit : public TExitRule {
    Q_OBJECT
    HV_RULE_CLASS(TPercentRiskExit)
};

class TProfitTargetExit : public TExitRule {
    Q_OBJECT
    HV_RULE_CLASS(TProfitTargetExit)
protected:
    uint8_t CaseOf(TTradeEventType) const override { return ecAtLimit; }
};

class TProfitClosesExit : public TExitRule, public IRuleState {
    Q_OBJECT
    HV_RULE_CLASS(TProfitClosesExit)
public:
    QByteArray SaveRuleState() const override;
    void RestoreRuleState(const QByteArray& State) override;

protected:
    uint8_t CaseOf(TTradeEventType) const override { return ecOnClose; }
};

class TRiskPDExit : public TExitRule {
    Q_OBJECT
    HV_RULE_CLASS(TRiskPDExit)
};

class TRiskPPExit : public TExitRule {
    Q_OBJECT
    HV_RULE_CLASS(TRiskPPExit)
};

class TStopLossExit : public TExitRule {
    Q_OBJECT
    HV_RULE_CLASS(TStopLossExit)
};

class TBreakEvenExit : public TExitRule {
    Q_OBJECT
    HV_RULE_CLASS(TBreakEvenExit)
};

class TEntryBarDollarRiskExit : public TExitRule {
    Q_OBJECT
    HV_RULE_CLASS(TEntryBarDollarRiskExit)
};

class TEntryBarRiskPointsExit : public TExitRule {
    Q_OBJECT
    HV_RULE_CLASS(TEntryBarRiskPointsExit)
};

// Registers the 30 rule classes, in the order the strategy editor lists
// them, for the lists and for streams.
void RegisterStrategyRules();

#pragma once
// Studies of price structure in the extended set: Zig Zag, the floor-trader
// pivot levels of the last completed bar and the comparative relative
// strength of two price series paired by date.
#include "indicators/PriceStructure.h"
#include "indicators/ZigZag.h"
#include "indicators/studies/ExtendedStudy.h"

class TZigZagIndicator : public TExtendedStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TZigZagIndicator)
public:
    explicit TZigZagIndicator(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("Zig Zag"); }
    bool UseSourceWindow() const override { return true; }

protected:
    void DoCalculate(int Start) override;

private:
    TListIndicatorParam *FPrice, *FType;
    TDoubleIndicatorParam* FAmount;
    TEquiParamsIndicatorLine* FLine;
    TZigZagImpl FCalc;
    TDoubleArray FValues;
};

// Five levels from the high, low and close of the bar before the last,
// drawn across the whole chart.
class TPivotPointIndicator : public TExtendedStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TPivotPointIndicator)
public:
    explicit TPivotPointIndicator(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("Pivot Point"); }
    bool UseSourceWindow() const override { return true; }

protected:
    void DoCalculate(int Start) override;

private:
    TEquiParamsIndicatorLine* FLevels[5];
};

class TComparativeRelativeStrengthIndicator : public TTwoSourceStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TComparativeRelativeStrengthIndicator)
public:
    explicit TComparativeRelativeStrengthIndicator(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("Comparative Relative Strength"); }
    QString GetHint(TDateTime) const override { return QStringLiteral("<empty>"); }

protected:
    void DoCalculate(int Start) override;

private:
    TListIndicatorParam* FOperation;
    TEquiParamsIndicatorLine* FLine;
    TDoubleArray FOther, FValues;
};

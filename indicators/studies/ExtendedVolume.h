/*
 * Declares seven studies of one shape: pointers to parameters and lines that the constructor
 * fills, a calculator object, and arrays for its results. The chart frame drives them through
 * DoCalculate, which gets the first bar to redo. The arrays and calculators are members, not
 * locals, because an incremental run rewrites only the bars from Start on and relies on the
 * earlier ones still being there. Each class offers its display name as a static function, so a
 * constructor can use it without a virtual call.
 */
#pragma once
// Volume and market-breadth studies of the extended set: the volume
// histogram with its average, the volume oscillator, money flow index,
// negative volume index, HPI, and the Arms index and McClellan oscillator
// over an advancing and a declining series paired by date.
#include "indicators/ExtendedStudyCalcs.h"
#include "indicators/VolumeCalculators.h"
#include "indicators/studies/ExtendedStudy.h"

// Draws two lines from one calculation: the volume bars, coloured by direction, and their average.
class TVolAvgIndicator : public TExtendedStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TVolAvgIndicator)
public:
    explicit TVolAvgIndicator(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("Volume Average"); }
    TPriceScale GetPriceScale() const override { return psAsIs; }
    void GetValueRange(double& Min, double& Max, TDateTime FirstDate, TDateTime LastDate) override;

protected:
    void DoCalculate(int Start) override;

private:
    TIntIndicatorParam *FLength, *FBreak;
    TColorIndicatorParam *FUpColor, *FDownColor;
    TEquiParamsIndicatorLine* FAverage;
    // A line with a style and colour for each bar; the average above has a single colour for its
    // whole length.
    TVariableParamsIndicatorLine* FVolume;
    TVolumeBarsImpl FCalc;
    TDoubleArray FAverageValues, FBars;
    // One sign per bar: positive picks the up colour, negative the down colour, and 0 sets none.
    TIntArray FDirection;
};

class TVolOscIndicator : public TExtendedStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TVolOscIndicator)
public:
    explicit TVolOscIndicator(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("Volume Oscillator"); }

protected:
    void DoCalculate(int Start) override;

private:
    // Here FVolume is the list parameter that chooses the input prices, not a line as in
    // TVolAvgIndicator.
    TListIndicatorParam* FVolume;
    TIntIndicatorParam *FFast, *FSlow;
    TEquiParamsIndicatorLine* FLine;
    TVolumeOscillatorImpl FCalc;
    TDoubleArray FValues;
};

class TMFIndicator : public TExtendedStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TMFIndicator)
public:
    explicit TMFIndicator(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("Money Flow Index"); }

protected:
    void DoCalculate(int Start) override;

private:
    TIntIndicatorParam* FPeriods;
    TEquiParamsIndicatorLine* FLine;
    TMoneyFlowImpl FCalc;
    TDoubleArray FValues;
};

class TNVIIndicator : public TExtendedStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TNVIIndicator)
public:
    explicit TNVIIndicator(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("Negative Volume Index"); }

protected:
    void DoCalculate(int Start) override;

private:
    // Chooses the price that is calculated together with the volume column; the list offers the
    // four bar prices and no volume.
    TListIndicatorParam* FPrice;
    TEquiParamsIndicatorLine* FLine;
    TNVIImpl FCalc;
    TDoubleArray FValues;
};

class THPIIndicator : public TExtendedStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(THPIIndicator)
public:
    explicit THPIIndicator(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("HPI"); }

protected:
    void DoCalculate(int Start) override;

private:
    // Both are doubles, so Periods accepts fractions such as 0.1.
    TDoubleIndicatorParam *FMult, *FPeriods;
    TEquiParamsIndicatorLine* FLine;
    THPIImpl FCalc;
    TDoubleArray FValues;
};

class TArmsIndicator : public TTwoSourceStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TArmsIndicator)
public:
    explicit TArmsIndicator(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("Arms Index"); }

protected:
    void DoCalculate(int Start) override;

private:
    // The Adv choices apply to source 0 and the Dec choices to source 1.
    TListIndicatorParam *FAdvIssues, *FAdvVolume, *FDecIssues, *FDecVolume;
    TIntIndicatorParam* FLength;
    TEquiParamsIndicatorLine *FLine, *FAverage;
    TArmsIndexImpl FCalc;
    TMovingAverageSimpleImpl FAverageCalc;
    // The two Dec arrays hold prices of source 1 already aligned to the bars of source 0. FValues
    // is the input of the average as well as the published index.
    TDoubleArray FDecIssuesValues, FDecVolumeValues, FValues, FAverageValues;
};

class TMcCellOscIndicator : public TTwoSourceStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TMcCellOscIndicator)
public:
    explicit TMcCellOscIndicator(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("McCellan Oscillator"); }

protected:
    void DoCalculate(int Start) override;

private:
    TListIndicatorParam *FPrice1, *FPrice2;
    TIntIndicatorParam *FFast, *FSlow;
    TEquiParamsIndicatorLine* FLine;
    TMcClellanImpl FCalc;
    // FDeclining is aligned to the bars of source 0 and has an entry for a bar without a partner
    // too, marked as missing.
    TDoubleArray FDeclining, FValues;
};

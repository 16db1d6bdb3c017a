/*
 * TDMIIndicator stands alone with three lines and a trade signal, while the other studies share
 * TDirectionalLineStudy, which owns the period, one line and its values. A derived constructor
 * hands the base its line name, default period, colour and main-line flag, then names itself. Its
 * DoCalculate runs a calculator into the inherited array and publishes that array to the inherited
 * line. Most of the difference between these studies is therefore the calculator type.
 */
#pragma once
// Directional movement studies of the extended set: DMI (with its strategy
// signal), DX, ADX, ADX Classic, ADXR and the plus and minus directional
// movement lines.
#include "indicators/DirectionalMovement.h"
#include "indicators/ExtendedStudyCalcs.h"
#include "indicators/studies/ExtendedStudy.h"

class TDMIIndicator : public TExtendedStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TDMIIndicator)
public:
    explicit TDMIIndicator(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("DMI"); }
    // Offered as an indicator and for strategies; the strategy role is what IsSignaled and
    // SupportedEvents serve.
    static TVisibilities Visibility(const QString&) { return pvIndicator | pvStrategy; }
    static TTradeEventTypes SupportedEvents(const QString&) { return etBuy | etSell; }
    // The implementation ignores PositionSide and BarsSinceEntry, so the answer for a bar does not
    // depend on an open position.
    bool IsSignaled(int Bar, uint8_t PositionSide, TTradeEvent& Event, int BarsSinceEntry) override;
    // DM+ - DM- per bar, the series of the signal test.
    const TDoubleArray& Diff() const { return FDiff; }

protected:
    void DoCalculate(int Start) override;

private:
    TIntIndicatorParam *FPeriods, *FDistance;
    TDoubleIndicatorParam* FMinDifference;
    TEquiParamsIndicatorLine *FPlus, *FMinus, *FADX;
    TDMILinesImpl FCalc;
    // FDiff is the one array here without a line. Diff() returns a reference to it, so a caller
    // sees its contents change with the next calculation.
    TDoubleArray FPlusValues, FMinusValues, FADXValues, FDiff;
};

// A study of one directional line over a price series with a period.
class TDirectionalLineStudy : public TExtendedStudy {
public:
    // LineName serves as both name arguments of the line, and Main decides whether that line is
    // registered through SetMainLine.
    TDirectionalLineStudy(QObject* Owner, const char* LineName, int Periods, TColor Color, bool Main);

protected:
    // The shared DoCalculate macro in the source file uses FPeriods, FLine and FValues by name, so
    // renaming one means changing the macro too.
    TIntIndicatorParam* FPeriods;
    TEquiParamsIndicatorLine* FLine;
    TDoubleArray FValues;
};

class TDXIndicator : public TDirectionalLineStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TDXIndicator)
public:
    explicit TDXIndicator(QObject* Owner) : TDirectionalLineStudy(Owner, "DX", 14, clRed, true) { NameAfterClass(); }
    static QString DisplayName(const QString&) { return QStringLiteral("DX"); }

protected:
    void DoCalculate(int Start) override;

private:
    // TDMIImpl yields the single DX line; the three DMI lines come from TDMILinesImpl.
    TDMIImpl FCalc;
};

class TADXIndicator : public TDirectionalLineStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TADXIndicator)
public:
    explicit TADXIndicator(QObject* Owner) : TDirectionalLineStudy(Owner, "ADX", 14, clRed, true) { NameAfterClass(); }
    static QString DisplayName(const QString&) { return QStringLiteral("ADX"); }

protected:
    void DoCalculate(int Start) override;

private:
    // Has to keep the name FCalc, as do the DX and ADX Classic calculators, because the macro body
    // refers to it.
    TADXImpl FCalc;
};

class TADXClassicIndicator : public TDirectionalLineStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TADXClassicIndicator)
public:
    explicit TADXClassicIndicator(QObject* Owner) : TDirectionalLineStudy(Owner, "ADX Classic", 14, clRed, true)
    {
        NameAfterClass();
    }
    static QString DisplayName(const QString&) { return QStringLiteral("ADX Classic"); }

protected:
    void DoCalculate(int Start) override;

private:
    TADXClassImpl FCalc;
};

class TADXRatingIndicator : public TDirectionalLineStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TADXRatingIndicator)
public:
    explicit TADXRatingIndicator(QObject* Owner);
    static QString DisplayName(const QString&) { return QStringLiteral("ADXR"); }

protected:
    void DoCalculate(int Start) override;

private:
    // The inherited FLine and FValues carry the ADX, and the members here carry the rating beside
    // it. The constructor passes false for Main, so neither line is made the main one.
    TEquiParamsIndicatorLine* FRating;
    TADXImpl FADX;
    TADXRatingImpl FCalc;
    TDoubleArray FRatingValues;
};

// Plus and minus directional movement recompute their whole line on every
// calculation, with a calculator of their own.
class TPlusDirectionalMovementIndicator : public TDirectionalLineStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TPlusDirectionalMovementIndicator)
public:
    // "Main" is only the line's name: the flag is false, so SetMainLine is not called. The default
    // period is 15, against 14 for the other studies.
    explicit TPlusDirectionalMovementIndicator(QObject* Owner)
        : TDirectionalLineStudy(Owner, "Main", 15, clGreen, false)
    {
        NameAfterClass();
    }
    static QString DisplayName(const QString&) { return QStringLiteral("Plus Directional Movement"); }

protected:
    void DoCalculate(int Start) override;
};

class TMinusDirectionalMovementIndicator : public TDirectionalLineStudy {
    Q_OBJECT
    HV_INDICATOR_CLASS(TMinusDirectionalMovementIndicator)
public:
    // Matches the plus study in line name, period and flag; only the colour differs.
    explicit TMinusDirectionalMovementIndicator(QObject* Owner) : TDirectionalLineStudy(Owner, "Main", 15, clRed, false)
    {
        NameAfterClass();
    }
    static QString DisplayName(const QString&) { return QStringLiteral("Minus Directional Movement"); }

protected:
    void DoCalculate(int Start) override;
};

#pragma once
// The show-me studies: a red dot on each bar where a bar pattern or a
// condition occurs, at the bar's high or low. Notation of the comments: O,
// H, L, C, V of bar i; P the column of the "Price" parameter. The studies
// that come in pairs (a high and a low, up and down) share a base that
// takes the side.
#include "indicators/ArrayCalculators.h"
#include "indicators/MovingAverages.h"
#include "indicators/TurningPoints.h"
#include "indicators/studies/AdditionalStudy.h"

// H[i] above the highest high of the Periods bars before it (dot at H), or
// L[i] below their lowest low (dot at L).
class TBreakoutShowMe : public TShowMe {
    Q_OBJECT
public:
    TBreakoutShowMe(QObject* Owner, const QString& Title, bool High);

protected:
    void DoCalculate(int Start) override;

private:
    bool FHigh;
    TIntIndicatorParam* FPeriods;
    THighestImpl FHighest;
    TLowestImpl FLowest;
    TDoubleArray FExtreme;
};

// No step of P against the run (a fall for up, a rise for down) over the
// last Bars steps; steps with a missing price and equal prices break
// nothing. The dot at H.
class TConsecutiveShowMe : public TShowMe {
    Q_OBJECT
public:
    TConsecutiveShowMe(QObject* Owner, const QString& Title, bool Up);

protected:
    void DoCalculate(int Start) override;

private:
    bool FUp;
    TIntIndicatorParam* FBars;
    TListIndicatorParam* FPrice;
};

// H[i] above the high of the first bar of its period (dot at H), or L[i]
// below its low (dot at L); the first bar of the data starts the first
// period, and the first bar of a period is never marked.
class TNewExtremeShowMe : public TShowMe {
    Q_OBJECT
public:
    TNewExtremeShowMe(QObject* Owner, const QString& Title, bool High);

protected:
    void DoCalculate(int Start) override;

private:
    bool FHigh;
    TListIndicatorParam* FPeriod;
    TDoubleArray FReference; // per bar: the first high (low) of its period
};

// P[c] above (below) the RStren bars after it and not below (above) the
// LStren bars before it; the dot at H[c] (L[c]), written when bar c + RStren
// is calculated and taken away when a later tick of that bar breaks the
// pattern.
class TPivotShowMe : public TShowMe {
    Q_OBJECT
public:
    TPivotShowMe(QObject* Owner, const QString& Title, bool High);

protected:
    void DoCalculate(int Start) override;

private:
    bool FHigh;
    TListIndicatorParam* FPrice;
    TIntIndicatorParam *FLeft, *FRight;
    TPivotHighImpl FPivotHighs;
    TPivotLowImpl FPivotLows;
    TIntArray FFound;
};

// V[i] above (1 + Multiplier / 100) times the average volume of the Periods
// bars before it; the dot at H.
class TSM_BigVolBar : public TShowMe {
    Q_OBJECT
    HV_INDICATOR_CLASS(TSM_BigVolBar)
public:
    explicit TSM_BigVolBar(QObject* Owner);
    static QString DisplayName(const QString&) { return StudyText("Big Volume Bar"); }

protected:
    void DoCalculate(int Start) override;

private:
    TIntIndicatorParam *FPeriods, *FMultiplier;
    TMovingAverageSimpleImpl FAverage;
    TDoubleArray FA;
};

class TSM_BrkXBarLow : public TBreakoutShowMe {
    Q_OBJECT
    HV_INDICATOR_CLASS(TSM_BrkXBarLow)
public:
    explicit TSM_BrkXBarLow(QObject* Owner) : TBreakoutShowMe(Owner, DisplayName({}), false) { NameAfterClass(); }
    static QString DisplayName(const QString&) { return StudyText("Breakout of x Bar Low"); }
};

class TSM_BrkXBarHigh : public TBreakoutShowMe {
    Q_OBJECT
    HV_INDICATOR_CLASS(TSM_BrkXBarHigh)
public:
    explicit TSM_BrkXBarHigh(QObject* Owner) : TBreakoutShowMe(Owner, DisplayName({}), true) { NameAfterClass(); }
    static QString DisplayName(const QString&) { return StudyText("Breakout of x Bar High"); }
};

class TSM_ConsecUp : public TConsecutiveShowMe {
    Q_OBJECT
    HV_INDICATOR_CLASS(TSM_ConsecUp)
public:
    explicit TSM_ConsecUp(QObject* Owner) : TConsecutiveShowMe(Owner, DisplayName({}), true) { NameAfterClass(); }
    static QString DisplayName(const QString&) { return StudyText("Consecutive x bar Up"); }
};

class TSM_ConsecDown : public TConsecutiveShowMe {
    Q_OBJECT
    HV_INDICATOR_CLASS(TSM_ConsecDown)
public:
    explicit TSM_ConsecDown(QObject* Owner) : TConsecutiveShowMe(Owner, DisplayName({}), false) { NameAfterClass(); }
    static QString DisplayName(const QString&) { return StudyText("Consecutive x bar Down"); }
};

// L[i] above H[i-1]; the dot at H.
class TSM_GapUp : public TShowMe {
    Q_OBJECT
    HV_INDICATOR_CLASS(TSM_GapUp)
public:
    explicit TSM_GapUp(QObject* Owner);
    static QString DisplayName(const QString&) { return StudyText("Gap up"); }

protected:
    void DoCalculate(int Start) override;
};

// H[i] below L[i-1]; the dot at L.
class TSM_GapDown : public TShowMe {
    Q_OBJECT
    HV_INDICATOR_CLASS(TSM_GapDown)
public:
    explicit TSM_GapDown(QObject* Owner);
    static QString DisplayName(const QString&) { return StudyText("Gap down"); }

protected:
    void DoCalculate(int Start) override;
};

// H[i] below H[i-1] and L[i] above L[i-1]; the dot at H.
class TSM_InsideBar : public TShowMe {
    Q_OBJECT
    HV_INDICATOR_CLASS(TSM_InsideBar)
public:
    explicit TSM_InsideBar(QObject* Owner);
    static QString DisplayName(const QString&) { return StudyText("Inside bar"); }

protected:
    void DoCalculate(int Start) override;
};

// H[i] above H[i-1] and L[i] below L[i-1]; the dot at H.
class TSM_OutsideBar : public TShowMe {
    Q_OBJECT
    HV_INDICATOR_CLASS(TSM_OutsideBar)
public:
    explicit TSM_OutsideBar(QObject* Owner);
    static QString DisplayName(const QString&) { return StudyText("Outside bar"); }

protected:
    void DoCalculate(int Start) override;
};

// The bar wholly below the one before and C in the top 30 percent of its
// range; the dot at L.
class TSM_IslandRevUp : public TShowMe {
    Q_OBJECT
    HV_INDICATOR_CLASS(TSM_IslandRevUp)
public:
    explicit TSM_IslandRevUp(QObject* Owner);
    static QString DisplayName(const QString&) { return StudyText("Island Reversal up"); }

protected:
    void DoCalculate(int Start) override;
};

// The bar wholly above the one before and C in the bottom 30 percent of its
// range; the dot at H.
class TSM_IslandRevDn : public TShowMe {
    Q_OBJECT
    HV_INDICATOR_CLASS(TSM_IslandRevDn)
public:
    explicit TSM_IslandRevDn(QObject* Owner);
    static QString DisplayName(const QString&) { return StudyText("Island Reversal down"); }

protected:
    void DoCalculate(int Start) override;
};

// L[i] below L[i-1] and C[i] above C[i-1]; the dot at L.
class TSM_KeyRevUp : public TShowMe {
    Q_OBJECT
    HV_INDICATOR_CLASS(TSM_KeyRevUp)
public:
    explicit TSM_KeyRevUp(QObject* Owner);
    static QString DisplayName(const QString&) { return StudyText("Key Reversal up"); }

protected:
    void DoCalculate(int Start) override;
};

// H[i] above H[i-1] and C[i] below C[i-1]; the dot at H.
class TSM_KeyRevDn : public TShowMe {
    Q_OBJECT
    HV_INDICATOR_CLASS(TSM_KeyRevDn)
public:
    explicit TSM_KeyRevDn(QObject* Owner);
    static QString DisplayName(const QString&) { return StudyText("Key Reversal down"); }

protected:
    void DoCalculate(int Start) override;
};

// V[i] at least (1 + Multiplier) times the average volume of the Periods
// bars before it; the dot at H.
class TSM_VolBreakout : public TShowMe {
    Q_OBJECT
    HV_INDICATOR_CLASS(TSM_VolBreakout)
public:
    explicit TSM_VolBreakout(QObject* Owner);
    static QString DisplayName(const QString&) { return StudyText("Volume breakout"); }

protected:
    void DoCalculate(int Start) override;

private:
    TIntIndicatorParam* FPeriods;
    TDoubleIndicatorParam* FMultiplier;
    TMovingAverageSimpleImpl FAverage;
    TDoubleArray FA;
};

class TSM_NewHighs : public TNewExtremeShowMe {
    Q_OBJECT
    HV_INDICATOR_CLASS(TSM_NewHighs)
public:
    explicit TSM_NewHighs(QObject* Owner) : TNewExtremeShowMe(Owner, DisplayName({}), true) { NameAfterClass(); }
    static QString DisplayName(const QString&) { return StudyText("New highs"); }
};

class TSM_NewLows : public TNewExtremeShowMe {
    Q_OBJECT
    HV_INDICATOR_CLASS(TSM_NewLows)
public:
    explicit TSM_NewLows(QObject* Owner) : TNewExtremeShowMe(Owner, DisplayName({}), false) { NameAfterClass(); }
    static QString DisplayName(const QString&) { return StudyText("New lows"); }
};

class TSM_PivotHigh : public TPivotShowMe {
    Q_OBJECT
    HV_INDICATOR_CLASS(TSM_PivotHigh)
public:
    explicit TSM_PivotHigh(QObject* Owner) : TPivotShowMe(Owner, DisplayName({}), true) { NameAfterClass(); }
    static QString DisplayName(const QString&) { return StudyText("Pivot high"); }
};

class TSM_PivotLow : public TPivotShowMe {
    Q_OBJECT
    HV_INDICATOR_CLASS(TSM_PivotLow)
public:
    explicit TSM_PivotLow(QObject* Owner) : TPivotShowMe(Owner, DisplayName({}), false) { NameAfterClass(); }
    static QString DisplayName(const QString&) { return StudyText("Pivot low"); }
};

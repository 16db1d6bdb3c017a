#include "indicators/studies/ShowMeStudies.h"

#include "chart/SymbolDataList.h"

namespace {

// The value when the test holds, else missing.
inline double If(bool Holds, double Value)
{
    return Holds ? Value : NaN;
}

inline size_t At(int i)
{
    return static_cast<size_t>(i);
}

} // namespace

// Two-bar patterns. Each reads bar i and bar i - 1 only; a comparison with
// a missing price is false, so a bar with one never gets a dot.

#define HV_TWO_BAR_PATTERN(Class, Expression)                                                                          \
    Class::Class(QObject* Owner) : TShowMe(Owner, DisplayName({}))                                                     \
    {                                                                                                                  \
        NameAfterClass();                                                                                              \
    }                                                                                                                  \
    void Class::DoCalculate(int Start)                                                                                 \
    {                                                                                                                  \
        const TSymbolDataList* d = Bars();                                                                             \
        if (!d)                                                                                                        \
            return;                                                                                                    \
        const double *H = d->High.data(), *L = d->Low.data(), *C = d->Close.data();                                    \
        (void)H, (void)L, (void)C;                                                                                     \
        MarkBars(Start, [&](int i) { return i > 0 ? Expression : NaN; });                                              \
    }

HV_TWO_BAR_PATTERN(TSM_GapUp, If(L[i] > H[i - 1], H[i]))
HV_TWO_BAR_PATTERN(TSM_GapDown, If(H[i] < L[i - 1], L[i]))
HV_TWO_BAR_PATTERN(TSM_InsideBar, If(H[i]<H[i - 1] && L[i]> L[i - 1], H[i]))
HV_TWO_BAR_PATTERN(TSM_OutsideBar, If(H[i] > H[i - 1] && L[i] < L[i - 1], H[i]))
HV_TWO_BAR_PATTERN(TSM_IslandRevUp, If(H[i]<L[i - 1] && C[i]> L[i] + 0.7 * (H[i] - L[i]), L[i]))
HV_TWO_BAR_PATTERN(TSM_IslandRevDn, If(L[i] > H[i - 1] && C[i] < H[i] - 0.7 * (H[i] - L[i]), H[i]))
HV_TWO_BAR_PATTERN(TSM_KeyRevUp, If(L[i]<L[i - 1] && C[i]> C[i - 1], L[i]))
HV_TWO_BAR_PATTERN(TSM_KeyRevDn, If(H[i] > H[i - 1] && C[i] < C[i - 1], H[i]))

#undef HV_TWO_BAR_PATTERN

// Volume -------------------------------------------------------------------------------------

TSM_BigVolBar::TSM_BigVolBar(QObject* Owner) : TShowMe(Owner, DisplayName({}))
{
    NameAfterClass();
    FPeriods = IntParam("Periods", 50);
    FMultiplier = IntParam("Multiplier", 200, 10);
}

void TSM_BigVolBar::DoCalculate(int Start)
{
    const TSymbolDataList* d = Bars();
    if (!d)
        return;
    FAverage.Calculate(Column(ptVolume), FA, Start, BarCount(), FPeriods->Value());
    const double factor = 1 + FMultiplier->Value() * 0.01;
    const double *V = Column(ptVolume).data(), *H = d->High.data(), *A = FA.data();
    MarkBars(Start, [&](int i) { return i > 0 ? If(V[i] > factor * A[i - 1], H[i]) : NaN; });
}

TSM_VolBreakout::TSM_VolBreakout(QObject* Owner) : TShowMe(Owner, DisplayName({}))
{
    NameAfterClass();
    FPeriods = IntParam("Periods", 50);
    FMultiplier = DoubleParam("Multiplier", 0.5, 0.1, 0.1, 1);
}

void TSM_VolBreakout::DoCalculate(int Start)
{
    const TSymbolDataList* d = Bars();
    if (!d)
        return;
    FAverage.Calculate(Column(ptVolume), FA, Start, BarCount(), FPeriods->Value());
    const double factor = 1 + FMultiplier->Value();
    const double *V = Column(ptVolume).data(), *H = d->High.data(), *A = FA.data();
    MarkBars(Start, [&](int i) { return i > 0 ? If(V[i] >= factor * A[i - 1], H[i]) : NaN; });
}

// Breakouts ----------------------------------------------------------------------------------

TSM_BrkXBarLow::TSM_BrkXBarLow(QObject* Owner) : TShowMe(Owner, DisplayName({}))
{
    NameAfterClass();
    FPeriods = IntParam("Periods", 10);
}

void TSM_BrkXBarLow::DoCalculate(int Start)
{
    const TSymbolDataList* d = Bars();
    if (!d)
        return;
    FLowest.Calculate(d->Low, FLL, Start, BarCount(), FPeriods->Value(), 0);
    const double *L = d->Low.data(), *LL = FLL.data();
    MarkBars(Start, [&](int i) { return i > 0 ? If(L[i] < LL[i - 1], L[i]) : NaN; });
}

TSM_BrkXBarHigh::TSM_BrkXBarHigh(QObject* Owner) : TShowMe(Owner, DisplayName({}))
{
    NameAfterClass();
    FPeriods = IntParam("Periods", 10);
}

void TSM_BrkXBarHigh::DoCalculate(int Start)
{
    const TSymbolDataList* d = Bars();
    if (!d)
        return;
    FHighest.Calculate(d->High, FHH, Start, BarCount(), FPeriods->Value(), 0);
    const double *H = d->High.data(), *HH = FHH.data();
    MarkBars(Start, [&](int i) { return i > 0 ? If(H[i] > HH[i - 1], H[i]) : NaN; });
}

// Runs -----------------------------------------------------------------------------------------

namespace {

// Whether no step P[k-1] -> P[k], k in (i - Bars, i], goes against the run
// (Against(previous, current)); a step with a missing price is skipped.
template <class F> bool Run(const double* P, int i, int Bars, F&& Against)
{
    for (int k = i - Bars + 1; k <= i; ++k)
        if (Against(P[k - 1], P[k]))
            return false;
    return true;
}

} // namespace

TSM_ConsecUp::TSM_ConsecUp(QObject* Owner) : TShowMe(Owner, DisplayName({}))
{
    NameAfterClass();
    FBars = IntParam("Bars up", 3);
    FPrice = PriceChoice("Price", ptClose);
}

void TSM_ConsecUp::DoCalculate(int Start)
{
    const TSymbolDataList* d = Bars();
    if (!d)
        return;
    const double *P = Column(FPrice).data(), *H = d->High.data();
    const int bars = FBars->Value();
    MarkBars(Start, [&](int i) {
        return i >= bars && Run(P, i, bars, [](double a, double b) { return b < a; }) ? H[i] : NaN;
    });
}

TSM_ConsecDown::TSM_ConsecDown(QObject* Owner) : TShowMe(Owner, DisplayName({}))
{
    NameAfterClass();
    FBars = IntParam("Bars down", 3);
    FPrice = PriceChoice("Price", ptClose);
}

void TSM_ConsecDown::DoCalculate(int Start)
{
    const TSymbolDataList* d = Bars();
    if (!d)
        return;
    const double *P = Column(FPrice).data(), *H = d->High.data();
    const int bars = FBars->Value();
    MarkBars(Start, [&](int i) {
        return i >= bars && Run(P, i, bars, [](double a, double b) { return b > a; }) ? H[i] : NaN;
    });
}

// New highs and lows ---------------------------------------------------------------------------

namespace {

// Reference[p]: the price of the first bar of p's period (bar 0 starts the
// first one), kept per bar so that a calculation from any bar resumes it.
template <class StartsPeriod>
void References(const TDoubleArray& Prices, TDoubleArray& Reference, int Start, int Count, StartsPeriod&& Starts)
{
    GrowDoubleArray(Reference, Count);
    for (int p = std::max(Start, 0); p < Count; ++p)
        Reference[At(p)] = p == 0 || Starts(p) ? Prices[At(p)] : Reference[At(p - 1)];
}

} // namespace

TSM_NewHighs::TSM_NewHighs(QObject* Owner) : TShowMe(Owner, DisplayName({}))
{
    NameAfterClass();
    FPeriod = PeriodChoice();
}

void TSM_NewHighs::DoCalculate(int Start)
{
    const TSymbolDataList* d = Bars();
    if (!d)
        return;
    References(d->High, FReference, Start, BarCount(), [&](int p) { return StartsPeriod(FPeriod, p); });
    const double *H = d->High.data(), *R = FReference.data();
    MarkBars(Start, [&](int p) { return p > 0 ? If(H[p] > R[p], H[p]) : NaN; });
}

TSM_NewLows::TSM_NewLows(QObject* Owner) : TShowMe(Owner, DisplayName({}))
{
    NameAfterClass();
    FPeriod = PeriodChoice();
}

void TSM_NewLows::DoCalculate(int Start)
{
    const TSymbolDataList* d = Bars();
    if (!d)
        return;
    References(d->Low, FReference, Start, BarCount(), [&](int p) { return StartsPeriod(FPeriod, p); });
    const double *L = d->Low.data(), *R = FReference.data();
    MarkBars(Start, [&](int p) { return p > 0 ? If(L[p] < R[p], L[p]) : NaN; });
}

// Pivots ---------------------------------------------------------------------------------------

namespace {

// The dot of the pivot found at bar a belongs to bar a - Right: each
// calculated bar rewrites the dot of its candidate, so that a tick that
// breaks the pattern takes the dot away again.
void PlacePivots(TEquiParamsIndicatorLine* Line, const TIntArray& Found, const double* Price, int Start, int Count,
                 int Right, int MaxBarsBack)
{
    Line->SetCount(Count);
    TDoubleArray& out = Line->Values();
    for (int a = std::max(Start, 0); a < Count; ++a) {
        out[At(a)] = NaN;
        const int c = a - Right;
        if (c >= 0)
            out[At(c)] = c >= MaxBarsBack && Found[At(a)] >= 0 ? Price[c] : NaN;
    }
}

} // namespace

TSM_PivotHigh::TSM_PivotHigh(QObject* Owner) : TShowMe(Owner, DisplayName({}))
{
    NameAfterClass();
    FPrice = PriceChoice("Price", ptHigh);
    FLeft = IntParam("LStren", 4);
    FRight = IntParam("RStren", 2);
}

void TSM_PivotHigh::DoCalculate(int Start)
{
    const TSymbolDataList* d = Bars();
    if (!d)
        return;
    const int right = FRight->Value();
    FPivots.Calculate(Column(FPrice), FFound, Start, BarCount(), 1, FLeft->Value(), right, right + 1);
    PlacePivots(Marker(), FFound, d->High.data(), Start, BarCount(), right, GetMaxBarsBack());
}

TSM_PivotLow::TSM_PivotLow(QObject* Owner) : TShowMe(Owner, DisplayName({}))
{
    NameAfterClass();
    FPrice = PriceChoice("Price", ptLow);
    FLeft = IntParam("LStren", 4);
    FRight = IntParam("RStren", 2);
}

void TSM_PivotLow::DoCalculate(int Start)
{
    const TSymbolDataList* d = Bars();
    if (!d)
        return;
    const int right = FRight->Value();
    FPivots.Calculate(Column(FPrice), FFound, Start, BarCount(), 1, FLeft->Value(), right, right + 1);
    PlacePivots(Marker(), FFound, d->Low.data(), Start, BarCount(), right, GetMaxBarsBack());
}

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
// a missing price is false, so a bar with one never gets a dot. The tests
// are joined with & rather than &&: on prices, whose comparisons come out
// at random, a branch per test costs more than evaluating both.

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

// clang-format off
HV_TWO_BAR_PATTERN(TSM_GapUp, If(L[i] > H[i - 1], H[i]))
HV_TWO_BAR_PATTERN(TSM_GapDown, If(H[i] < L[i - 1], L[i]))
HV_TWO_BAR_PATTERN(TSM_InsideBar, If((H[i] < H[i - 1]) & (L[i] > L[i - 1]), H[i]))
HV_TWO_BAR_PATTERN(TSM_OutsideBar, If((H[i] > H[i - 1]) & (L[i] < L[i - 1]), H[i]))
HV_TWO_BAR_PATTERN(TSM_IslandRevUp, If((H[i] < L[i - 1]) & (C[i] > L[i] + 0.7 * (H[i] - L[i])), L[i]))
HV_TWO_BAR_PATTERN(TSM_IslandRevDn, If((L[i] > H[i - 1]) & (C[i] < H[i] - 0.7 * (H[i] - L[i])), H[i]))
HV_TWO_BAR_PATTERN(TSM_KeyRevUp, If((L[i] < L[i - 1]) & (C[i] > C[i - 1]), L[i]))
HV_TWO_BAR_PATTERN(TSM_KeyRevDn, If((H[i] > H[i - 1]) & (C[i] < C[i - 1]), H[i]))
// clang-format on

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
    FMultiplier = DoubleParam("Multiplier", 0.5, 0.1, MaxParamDouble, 0.1, 1);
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

TBreakoutShowMe::TBreakoutShowMe(QObject* Owner, const QString& Title, bool High) : TShowMe(Owner, Title), FHigh(High)
{
    FPeriods = IntParam("Periods", 10);
}

void TBreakoutShowMe::DoCalculate(int Start)
{
    const TSymbolDataList* d = Bars();
    if (!d)
        return;
    if (FHigh)
        FHighest.Calculate(d->High, FExtreme, Start, BarCount(), FPeriods->Value(), 0);
    else
        FLowest.Calculate(d->Low, FExtreme, Start, BarCount(), FPeriods->Value(), 0);
    const double *P = (FHigh ? d->High : d->Low).data(), *X = FExtreme.data();
    const bool high = FHigh;
    MarkBars(Start, [&](int i) { return i > 0 ? If(high ? P[i] > X[i - 1] : P[i] < X[i - 1], P[i]) : NaN; });
}

// Runs -----------------------------------------------------------------------------------------

namespace {

// Whether no step P[k-1] -> P[k], k in (i - Bars, i], goes against the run
// (Against(previous, current)); a step with a missing price is skipped.
template <class F> bool Run(const double* P, int i, int Bars, F&& Against)
{
    bool run = true;
    for (int k = i - Bars + 1; k <= i; ++k)
        run &= !Against(P[k - 1], P[k]);
    return run;
}

} // namespace

TConsecutiveShowMe::TConsecutiveShowMe(QObject* Owner, const QString& Title, bool Up) : TShowMe(Owner, Title), FUp(Up)
{
    FBars = IntParam(Up ? "Bars up" : "Bars down", 3);
    FPrice = PriceChoice("Price", ptClose);
}

void TConsecutiveShowMe::DoCalculate(int Start)
{
    const TSymbolDataList* d = Bars();
    if (!d)
        return;
    const double *P = Column(FPrice).data(), *H = d->High.data();
    const int bars = FBars->Value();
    const bool up = FUp;
    MarkBars(Start, [&](int i) {
        return i >= bars && Run(P, i, bars, [up](double a, double b) { return up ? b < a : b > a; }) ? H[i] : NaN;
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

TNewExtremeShowMe::TNewExtremeShowMe(QObject* Owner, const QString& Title, bool High)
    : TShowMe(Owner, Title), FHigh(High)
{
    FPeriod = PeriodChoice();
}

void TNewExtremeShowMe::DoCalculate(int Start)
{
    const TSymbolDataList* d = Bars();
    if (!d)
        return;
    const TDoubleArray& prices = FHigh ? d->High : d->Low;
    References(prices, FReference, Start, BarCount(), PeriodStarts(FPeriod));
    const double *P = prices.data(), *R = FReference.data();
    const bool high = FHigh;
    MarkBars(Start, [&](int p) { return p > 0 ? If(high ? P[p] > R[p] : P[p] < R[p], P[p]) : NaN; });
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

TPivotShowMe::TPivotShowMe(QObject* Owner, const QString& Title, bool High) : TShowMe(Owner, Title), FHigh(High)
{
    FPrice = PriceChoice("Price", High ? ptHigh : ptLow);
    FLeft = IntParam("LStren", 4);
    FRight = IntParam("RStren", 2);
}

void TPivotShowMe::DoCalculate(int Start)
{
    const TSymbolDataList* d = Bars();
    if (!d)
        return;
    const int left = FLeft->Value(), right = FRight->Value();
    const int length = LengthAtStrength(right);
    if (FHigh)
        FPivotHighs.Calculate(Column(FPrice), FFound, Start, BarCount(), 1, left, right, length);
    else
        FPivotLows.Calculate(Column(FPrice), FFound, Start, BarCount(), 1, left, right, length);
    PlacePivots(Marker(), FFound, (FHigh ? d->High : d->Low).data(), Start, BarCount(), right, GetMaxBarsBack());
}

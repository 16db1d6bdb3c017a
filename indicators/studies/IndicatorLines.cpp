/*
 * Holds the lines an indicator draws: levels that may follow a parameter, series with one value
 * per bar, and series that add a colour, style, weight and text to each bar. A line enters itself
 * in its indicator's list when built and leaves it when destroyed. The calculation first sets the
 * count and then writes values, which the setters check against that count. Changes of appearance
 * go through one notification that redraws without recalculating.
 */
#include "indicators/studies/IndicatorLines.h"

#include "chart/ChartRoutines.h"
#include "chart/ChartWindow.h"
#include "chart/OrvelChart.h"
#include "indicators/studies/ChartIndicator.h"
#include "indicators/studies/IndicatorParams.h"
#include "platform/Numeric.h"

#include <algorithm>

TCustomIndicatorLine::TCustomIndicatorLine(QObject* Owner) : TComponent(Owner)
{
    // Named after the most derived class by the named constructors; a line
    // made by its class name from a stream gets its name from the stream.
    FIndicator = qobject_cast<TChartIndicator*>(Owner);
    // With any other owner FIndicator stays null and the line joins no list, which is why the
    // methods below test it.
    if (FIndicator)
        FIndicator->FLines.push_back(this);
    FName = MakeComponentName(Owner, QStringLiteral("TCustomIndicatorLine"));
    setObjectName(FName);
}

TCustomIndicatorLine::~TCustomIndicatorLine()
{
    if (FIndicator) {
        auto& list = FIndicator->FLines;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        // Without this the indicator would keep a pointer to a destroyed main line.
        if (FIndicator->FMainLine == this)
            FIndicator->FMainLine = nullptr;
    }
}

void TCustomIndicatorLine::Init(const QString& Name, const QString& DisplayName, TColor Color,
                                TChartIndicatorStyle Style, int Weight)
{
    // While the base constructor runs, metaObject() still reports the base class, so the derived
    // constructors call Init to name the object after its real class. The old name is dropped
    // first so that it cannot count as taken.
    setObjectName(QString());
    setObjectName(MakeComponentName(parent(), QString::fromLatin1(metaObject()->className())));
    FName = Name.isEmpty() ? objectName() : Name;
    FDisplayName = DisplayName;
    FColor = Color;
    FStyle = Style;
    FWeight = Weight;
}

void TCustomIndicatorLine::AppearanceChanged()
{
    if (!FIndicator)
        return;
    // Window and chart are tested separately, as an indicator may have neither yet.
    if (FIndicator->Window())
        FIndicator->Window()->Invalidate();
    if (FIndicator->Chart())
        FIndicator->Chart()->Changed();
}

void TCustomIndicatorLine::SetColor(TColor Value)
{
    if (Value == FColor)
        return;
    FColor = Value;
    AppearanceChanged();
}

void TCustomIndicatorLine::SetStyle(TChartIndicatorStyle Value)
{
    if (Value == FStyle)
        return;
    FStyle = Value;
    AppearanceChanged();
}

void TCustomIndicatorLine::SetWeight(int Value)
{
    if (Value == FWeight)
        return;
    FWeight = Value;
    AppearanceChanged();
}

// Horizontal -------------------------------------------------------------------------------

THorizontalIndicatorLine::THorizontalIndicatorLine(TChartIndicator* Owner, const QString& Name,
                                                   const QString& DisplayName, TColor Color, TChartIndicatorStyle Style,
                                                   int Weight, double Value, const QString& ParamName)
    : TCustomIndicatorLine(Owner), FLevel(Value)
{
    Init(Name, DisplayName, Color, Style, Weight);
    SetParamName(ParamName);
}

QString THorizontalIndicatorLine::ParamName() const
{
    return FParam ? FParam->ParamName() : QString();
}

void THorizontalIndicatorLine::SetParamName(const QString& Value)
{
    if (Value == ParamName())
        return;
    // Detaching makes Value() return the fixed level again.
    if (Value.isEmpty() || !GetIndicator()) {
        FParam = nullptr;
        return;
    }
    TCustomIndicatorParam* param = GetIndicator()->ParamByName(Value);
    auto* d = qobject_cast<TDoubleIndicatorParam*>(param);
    // The throw comes before FParam is assigned, so a failed call leaves the earlier link in
    // place.
    if (!d)
        throw EInvalidCast("Invalid type cast: parameter '" + Value.toStdString() + "' is not a number");
    FParam = d;
}

double THorizontalIndicatorLine::Value() const
{
    // A linked parameter wins over the level given at construction: built with 0.7 and linked to a
    // parameter now at 0.8, the line stands at 0.8.
    return FParam ? FParam->Value() : FLevel;
}

// Equi -------------------------------------------------------------------------------------

TEquiParamsIndicatorLine::TEquiParamsIndicatorLine(TChartIndicator* Owner, const QString& Name,
                                                   const QString& DisplayName, TColor Color, TChartIndicatorStyle Style,
                                                   int Weight)
    : TCustomIndicatorLine(Owner)
{
    Init(Name, DisplayName, Color, Style, Weight);
}

void TEquiParamsIndicatorLine::SetCount(int N)
{
    N = std::max(N, 0);
    if (N == FCount)
        return;
    // Storage grows but never shrinks here; FCount alone says how much of it is valid.
    if (static_cast<int>(FValues.size()) < N)
        FValues.resize(static_cast<size_t>(N));
    // Going from 100 bars to 80 and then to 90 blanks bars 80 to 89, which would otherwise show
    // values from the longer run.
    if (N > FCount)
        std::fill(FValues.begin() + FCount, FValues.begin() + N, NaN);
    FCount = N;
}

void TEquiParamsIndicatorLine::SetValue(int Bar, double V)
{
    if (Bar < 0 || Bar >= FCount)
        return;
    const int maxBarsBack = GetIndicator() ? GetIndicator()->GetMaxBarsBack() : 0;
    // With a MaxBarsBack of 20, bar 19 is stored as NaN whatever the value, and bar 20 is the
    // first one kept.
    FValues[static_cast<size_t>(Bar)] = Bar < maxBarsBack ? NaN : V;
}

double TEquiParamsIndicatorLine::GetLastValue() const
{
    // Trailing blanks are skipped, so the result can belong to a bar before the last one.
    for (int i = FCount - 1; i >= 0; --i)
        if (!IsNan(FValues[static_cast<size_t>(i)]))
            return FValues[static_cast<size_t>(i)];
    return NaN;
}

void TEquiParamsIndicatorLine::Clear()
{
    std::fill(FValues.begin(), FValues.end(), NaN);
}

void TEquiParamsIndicatorLine::BlankBelow(int Bars)
{
    // The limit keeps a Bars larger than the storage from writing past its end; zero or a negative
    // count does nothing.
    const int n = std::min<int>(Bars, static_cast<int>(FValues.size()));
    if (n > 0)
        std::fill(FValues.begin(), FValues.begin() + n, NaN);
}

// Variable ---------------------------------------------------------------------------------

TVariableParamsIndicatorLine::TVariableParamsIndicatorLine(TChartIndicator* Owner, const QString& Name,
                                                           const QString& DisplayName)
    : TEquiParamsIndicatorLine(Owner)
{
    Init(Name, DisplayName, Color(), Style(), Weight());
}

void TVariableParamsIndicatorLine::SetCount(int N)
{
    N = std::max(N, 0);
    // This comparison needs the old count, so the base call that changes it has to come last. New
    // bars start with colour, style and weight 0 and no text, and bars that remain keep theirs.
    if (N != Count()) {
        FColors.resize(static_cast<size_t>(N), 0);
        FStyles.resize(static_cast<size_t>(N), 0);
        FWeights.resize(static_cast<size_t>(N), 0);
        while (FTexts.size() < N)
            FTexts.append(QString());
        while (FTexts.size() > N)
            FTexts.removeLast();
    }
    TEquiParamsIndicatorLine::SetCount(N);
}

void TVariableParamsIndicatorLine::SetBarText(int Bar, const QString& S)
{
    if (Bar >= 0 && Bar < FTexts.size())
        FTexts[Bar] = S;
}

void TVariableParamsIndicatorLine::SetBarStyle(int Bar, TChartIndicatorStyle St)
{
    // A bar outside the current count is ignored, so SetCount must run before styles are set.
    if (Bar >= 0 && Bar < static_cast<int>(FStyles.size()))
        FStyles[static_cast<size_t>(Bar)] = St;
}

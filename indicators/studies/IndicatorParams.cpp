/*
 * Builds, renames, changes and removes the adjustable values of a study, and registers their
 * classes for streams. A parameter enters its indicator's list when constructed and leaves it when
 * destroyed. Setters pass a new value through ChangeValue, which stores it if it differs and then
 * calls ValueChanged to recalculate or repaint the indicator. Streams can make parameters and
 * lines by class name once RegisterIndicatorItemClasses has run.
 */
#include "indicators/studies/IndicatorParams.h"

#include "chart/ChartWindow.h"
#include "indicators/studies/ChartIndicator.h"
#include "indicators/studies/IndicatorLines.h"
#include "platform/ClassRegistry.h"

#include <QLocale>
#include <algorithm>
#include <mutex>

TCustomIndicatorParam::TCustomIndicatorParam(QObject* Owner) : TComponent(Owner)
{
    // The cast gives null for a null owner or one that is not an indicator. Such a parameter joins
    // no list, its renames are not checked against others and its value changes refresh nothing.
    FIndicator = qobject_cast<TChartIndicator*>(Owner);
    if (FIndicator)
        FIndicator->FParams.push_back(this);
}

TCustomIndicatorParam::~TCustomIndicatorParam()
{
    if (FIndicator) {
        auto& list = FIndicator->FParams;
        // Closing the gap this way keeps the remaining parameters in creation order.
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

// Writes the fields directly, so a constructor neither recalculates the indicator nor runs the
// duplicate check of SetParamName: the caller has to pass a name still free in the indicator.
void TCustomIndicatorParam::Init(const QString& Name, const QString& DisplayName, bool Recalculate,
                                 TVisibilities Visibility)
{
    FName = Name;
    FDisplayName = DisplayName;
    FRecalculate = Recalculate;
    FVisibility = Visibility;
}

void TCustomIndicatorParam::SetParamName(const QString& Value)
{
    if (Value == FName)
        return;
    // The check comes before the assignment, so a refused rename leaves the old name in place.
    if (FIndicator)
        if (TCustomIndicatorParam* other = FIndicator->FindParam(Value); other && other != this)
            throw EComponentError(QStringLiteral("A component named %1 already exists").arg(Value).toStdString());
    FName = Value;
}

void TCustomIndicatorParam::ValueChanged()
{
    if (!FIndicator)
        return;
    // The field already holds the new value here, so a recalculation sees it. Without the flag a
    // repaint is enough, and it is skipped while the indicator has no window.
    if (FRecalculate)
        FIndicator->Refresh();
    else if (FIndicator->Window())
        FIndicator->Window()->Invalidate();
}

// Boolean ----------------------------------------------------------------------------------

TBooleanIndicatorParam::TBooleanIndicatorParam(TChartIndicator* Owner, const QString& Name, const QString& DisplayName,
                                               bool Recalculate, bool Value, TVisibilities Visibility)
    : TCustomIndicatorParam(Owner), FValue(Value)
{
    Init(Name, DisplayName, Recalculate, Visibility);
}

QString TBooleanIndicatorParam::ValueText() const
{
    return FValue ? ParamName() : QString();
}

// List -------------------------------------------------------------------------------------

TListIndicatorParam::TListIndicatorParam(TChartIndicator* Owner, const QString& Name, const QString& DisplayName,
                                         bool Recalculate, const QStringList& Items, int ItemIndex,
                                         TVisibilities Visibility)
    : TCustomIndicatorParam(Owner), FItems(Items), FItemIndex(ItemIndex)
{
    Init(Name, DisplayName, Recalculate, Visibility);
}

void TListIndicatorParam::SetItemIndex(int Value)
{
    if (Value == FItemIndex)
        return;
    // With seven items, 9 becomes 6 and -3 becomes 0. The inner max keeps the upper bound at 0 for
    // an empty list, since std::clamp needs bounds in order. ChangeValue compares again, so a
    // clamped value equal to the current index triggers no recalculation.
    ChangeValue(FItemIndex, std::clamp(Value, 0, std::max(GetCount() - 1, 0)));
}

// Integer ----------------------------------------------------------------------------------

TIntIndicatorParam::TIntIndicatorParam(TChartIndicator* Owner, const QString& Name, const QString& DisplayName,
                                       bool Recalculate, int Increment, int MinValue, int MaxValue, int Value,
                                       TVisibilities Visibility)
    : TCustomIndicatorParam(Owner), FIncrement(Increment), FMinValue(MinValue), FMaxValue(MaxValue), FValue(Value)
{
    Init(Name, DisplayName, Recalculate, Visibility);
}

// Double -----------------------------------------------------------------------------------

TDoubleIndicatorParam::TDoubleIndicatorParam(TChartIndicator* Owner, const QString& Name, const QString& DisplayName,
                                             bool Recalculate, double Increment, double MinValue, double MaxValue,
                                             int Digits, double Value, TVisibilities Visibility)
    : TCustomIndicatorParam(Owner), FIncrement(Increment), FMinValue(MinValue), FMaxValue(MaxValue), FDigits(Digits),
      FValue(Value)
{
    Init(Name, DisplayName, Recalculate, Visibility);
}

QString TDoubleIndicatorParam::ValueText() const
{
    // QLocale() is the application's default locale: with US English settings and two digits,
    // 1234.5 reads 1,234.50. The digit count is limited to 0 to 15 before formatting.
    return QLocale().toString(FValue, 'f', std::clamp(FDigits, 0, 15));
}

// Colour -----------------------------------------------------------------------------------

TColorIndicatorParam::TColorIndicatorParam(TChartIndicator* Owner, const QString& Name, const QString& DisplayName,
                                           bool Recalculate, TColor Value, TVisibilities Visibility)
    : TCustomIndicatorParam(Owner), FValue(Value)
{
    Init(Name, DisplayName, Recalculate, Visibility);
}

namespace {

// Parameters and lines are made by their class name only inside a study's
// "Params" and "Lines": anywhere else in a stream the class is refused.
template <class T> void RegisterItemClass()
{
    RegisterClass(T::staticMetaObject, [](QObject* Owner) -> QObject* {
        // Tested before the object is made, so a refusal leaves nothing to free. A null owner is
        // refused too.
        if (!qobject_cast<TChartIndicator*>(Owner))
            throw EReadError(std::string("Class ") + T::staticMetaObject.className() + " belongs to a study");
        return new T(Owner);
    });
}

} // namespace

void RegisterIndicatorItemClasses()
{
    static std::once_flag once;
    // Both registration functions for indicators come through here on every call; the flag lets
    // the first one register, and simultaneous callers wait until it has finished.
    std::call_once(once, [] {
        RegisterItemClass<TBooleanIndicatorParam>();
        RegisterItemClass<TListIndicatorParam>();
        RegisterItemClass<TIntIndicatorParam>();
        RegisterItemClass<TDoubleIndicatorParam>();
        RegisterItemClass<TColorIndicatorParam>();
        RegisterItemClass<THorizontalIndicatorLine>();
        RegisterItemClass<TEquiParamsIndicatorLine>();
        RegisterItemClass<TVariableParamsIndicatorLine>();
    });
}

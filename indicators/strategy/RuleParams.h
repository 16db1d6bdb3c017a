/*
 * Creates the editable parameters of a strategy rule, reads calculated columns with a bounds
 * check, and turns a rule's position memory into bytes and back. A rule calls the parameter
 * helpers in its constructor and keeps the returned pointers, through which it later reads the
 * current values. Its Test reads the columns through Present, where NaN stands for a bar without a
 * value. A rule with a memory gets its two IRuleState methods from the macro, which expects a
 * state pointer F with a member Memory.
 */
#pragma once
// Parameters of the strategy rules: shown in the strategy editor only.
#include "indicators/studies/StudyHelpers.h"

#include <QByteArray>
#include <cstring>

inline TIntIndicatorParam* RuleInt(TChartIndicator* Rule, const char* Name, int Value, int MinValue,
                                   const char* DisplayName = nullptr, TVisibilities Visibility = pvStrategy)
{
    return AddIntParam(Rule, Name, Value, MinValue, Visibility, DisplayName);
}

// The upper limit is close to the largest double, so in practice only MinValue restricts the
// value.
inline TDoubleIndicatorParam* RuleDouble(TChartIndicator* Rule, const char* Name, double Value, double Increment,
                                         int Digits, double MinValue = 0)
{
    return AddDoubleParam(Rule, Name, Value, Increment, Digits, true, pvStrategy, nullptr, MinValue, 1.7e308);
}

// "Open", "High", "Low", "Close": the item index is the price type.
inline TListIndicatorParam* RulePrice(TChartIndicator* Rule, const char* Name, TPriceType Default,
                                      const char* DisplayName = nullptr)
{
    // The default price type serves directly as the item index, so the four items must stay in the
    // order of TPriceType.
    return new TListIndicatorParam(Rule, Name, StudyText(DisplayName ? DisplayName : Name), true,
                                   {"Open", "High", "Low", "Close"}, Default, pvStrategy);
}

inline TBooleanIndicatorParam* RuleBool(TChartIndicator* Rule, const char* Name, bool Value)
{
    return new TBooleanIndicatorParam(Rule, Name, StudyText(Name), true, Value, pvStrategy);
}

// Unlike a check against the bar count, this one uses the column's own size, so a column not yet
// calculated gives NaN. With 20 values, both -1 and 20 give NaN.
inline double Present(const TDoubleArray& A, int I)
{
    return I >= 0 && I < static_cast<int>(A.size()) ? A[static_cast<size_t>(I)] : NaN;
}

// The position memory of a rule (a plain struct) as IRuleState keeps it.
template <class T> QByteArray SaveMemory(const T& Memory)
{
    // Copies the raw bytes, so T must be trivially copyable: a string, array or owning pointer
    // inside it would not survive the round trip.
    return QByteArray(reinterpret_cast<const char*>(&Memory), sizeof(T));
}
template <class T> void RestoreMemory(T& Memory, const QByteArray& State)
{
    // A state of another size, such as an empty one, leaves Memory as it was.
    if (State.size() == sizeof(T))
        std::memcpy(&Memory, State.constData(), sizeof(T));
}
// IRuleState of a rule whose memory is F->Memory.
#define HV_RULE_MEMORY(Class)                                                                                          \
    QByteArray Class::SaveRuleState() const                                                                            \
    {                                                                                                                  \
        return SaveMemory(F->Memory);                                                                                  \
    }                                                                                                                  \
    void Class::RestoreRuleState(const QByteArray& State)                                                              \
    {                                                                                                                  \
        RestoreMemory(F->Memory, State);                                                                               \
    }

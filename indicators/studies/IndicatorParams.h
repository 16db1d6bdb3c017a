#pragma once
// The parameters of an indicator: components owned by it and kept in its
// Params list in creation order. Each has its own Name (unique within the
// indicator; captions, ParamByName and streams use it), a DisplayName for
// dialogs, a Recalculate flag (a change recalculates the indicator, else it
// only repaints) and a Visibility (shown in captions, in strategy texts).
//
// The named constructors store their values as given (no recalculation, no
// bound checks); the value setters recalculate or repaint.
#include "indicators/studies/StudyTypes.h"
#include "platform/Colors.h"
#include "platform/Persistent.h"

#include <QStringList>

class TChartIndicator;

class TCustomIndicatorParam : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString DisplayName READ DisplayName WRITE SetDisplayName)
    Q_PROPERTY(QString Name READ ParamName WRITE SetParamName)
    Q_PROPERTY(bool Recalcualte READ Recalculate WRITE SetRecalculate)
    Q_PROPERTY(Studies::TVisibilities Visibility READ Visibility WRITE SetVisibility)
public:
    // Joins Owner's Params when Owner is an indicator.
    explicit TCustomIndicatorParam(QObject* Owner);
    ~TCustomIndicatorParam() override;

    TChartIndicator* GetIndicator() const { return FIndicator; }
    QString DisplayName() const { return FDisplayName; }
    void SetDisplayName(const QString& Value) { FDisplayName = Value; }
    // The parameter's own name (the component name is apart from it).
    QString ParamName() const { return FName; }
    // EComponentError "A component named %s already exists" when another
    // parameter of the indicator has that name.
    void SetParamName(const QString& Value);
    bool Recalculate() const { return FRecalculate; }
    void SetRecalculate(bool Value) { FRecalculate = Value; }
    TVisibilities Visibility() const { return FVisibility; }
    void SetVisibility(TVisibilities Value) { FVisibility = Value; }
    // The value as shown in captions; empty shows nothing.
    virtual QString ValueText() const = 0;
    // Sets the value from a number (optimiser, tests): the value setter.
    virtual void SetNumber(double Value) = 0;
    virtual double Number() const = 0;

protected:
    void Init(const QString& Name, const QString& DisplayName, bool Recalculate, TVisibilities Visibility);
    // After a value changed: recalculates or repaints the indicator.
    void ValueChanged();
    template <class T> void ChangeValue(T& Field, T Value)
    {
        if (Value == Field)
            return;
        Field = Value;
        ValueChanged();
    }

private:
    TChartIndicator* FIndicator = nullptr;
    QString FDisplayName;
    QString FName;
    bool FRecalculate = true;
    TVisibilities FVisibility = pvIndicator | pvStrategy;
};

class TBooleanIndicatorParam : public TCustomIndicatorParam {
    Q_OBJECT
    Q_PROPERTY(bool Value READ Value WRITE SetValue)
public:
    using TCustomIndicatorParam::TCustomIndicatorParam;
    TBooleanIndicatorParam(TChartIndicator* Owner, const QString& Name, const QString& DisplayName, bool Recalculate,
                           bool Value, TVisibilities Visibility);
    bool Value() const { return FValue; }
    void SetValue(bool Value) { ChangeValue(FValue, Value); }
    QString ValueText() const override;
    void SetNumber(double Value) override { SetValue(Value != 0); }
    double Number() const override { return FValue; }

private:
    bool FValue = false;
};

class TListIndicatorParam : public TCustomIndicatorParam {
    Q_OBJECT
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
public:
    using TCustomIndicatorParam::TCustomIndicatorParam;
    TListIndicatorParam(TChartIndicator* Owner, const QString& Name, const QString& DisplayName, bool Recalculate,
                        const QStringList& Items, int ItemIndex, TVisibilities Visibility);
    int GetCount() const { return static_cast<int>(FItems.size()); }
    QString GetItem(int Index) const { return FItems.value(Index); }
    int ItemIndex() const { return FItemIndex; }
    // Clamped to 0 .. count - 1.
    void SetItemIndex(int Value);
    QString ValueText() const override { return GetItem(FItemIndex); }
    void SetNumber(double Value) override { SetItemIndex(static_cast<int>(Value)); }
    double Number() const override { return FItemIndex; }

private:
    QStringList FItems;
    int FItemIndex = 0;
};

class TIntIndicatorParam : public TCustomIndicatorParam {
    Q_OBJECT
    Q_PROPERTY(int Value READ Value WRITE SetValue)
public:
    using TCustomIndicatorParam::TCustomIndicatorParam;
    TIntIndicatorParam(TChartIndicator* Owner, const QString& Name, const QString& DisplayName, bool Recalculate,
                       int Increment, int MinValue, int MaxValue, int Value, TVisibilities Visibility);
    int Increment() const { return FIncrement; }
    int MinValue() const { return FMinValue; }
    int MaxValue() const { return FMaxValue; }
    int Value() const { return FValue; }
    void SetValue(int Value) { ChangeValue(FValue, Value); }
    QString ValueText() const override { return QString::number(FValue); }
    void SetNumber(double Value) override { SetValue(static_cast<int>(Value)); }
    double Number() const override { return FValue; }

private:
    int FIncrement = 1;
    int FMinValue = 1;
    int FMaxValue = 2147483647;
    int FValue = 0;
};

class TDoubleIndicatorParam : public TCustomIndicatorParam {
    Q_OBJECT
    Q_PROPERTY(double Value READ Value WRITE SetValue)
public:
    using TCustomIndicatorParam::TCustomIndicatorParam;
    TDoubleIndicatorParam(TChartIndicator* Owner, const QString& Name, const QString& DisplayName, bool Recalculate,
                          double Increment, double MinValue, double MaxValue, int Digits, double Value,
                          TVisibilities Visibility);
    double Increment() const { return FIncrement; }
    double MinValue() const { return FMinValue; }
    double MaxValue() const { return FMaxValue; }
    int Digits() const { return FDigits; }
    double Value() const { return FValue; }
    void SetValue(double Value) { ChangeValue(FValue, Value); }
    // With thousands separators and Digits decimals.
    QString ValueText() const override;
    void SetNumber(double Value) override { SetValue(Value); }
    double Number() const override { return FValue; }
    // A stream leaves out a value of 0: an item read over an existing one
    // starts from 0.
    void ResetForRead() { FValue = 0; }

private:
    double FIncrement = 1;
    double FMinValue = -2147483647;
    double FMaxValue = 2147483647;
    int FDigits = 2;
    double FValue = 0;
};

class TColorIndicatorParam : public TCustomIndicatorParam {
    Q_OBJECT
    Q_PROPERTY(TColor Value READ Value WRITE SetValue)
public:
    using TCustomIndicatorParam::TCustomIndicatorParam;
    TColorIndicatorParam(TChartIndicator* Owner, const QString& Name, const QString& DisplayName, bool Recalculate,
                         TColor Value, TVisibilities Visibility);
    TColor Value() const { return FValue; }
    void SetValue(TColor Value) { ChangeValue(FValue, Value); }
    QString ValueText() const override { return {}; }
    void SetNumber(double Value) override { SetValue(MakeColor(static_cast<uint32_t>(Value))); }
    double Number() const override { return static_cast<uint32_t>(FValue); }

private:
    TColor FValue = clBlack;
};

// Registers the parameter and line classes for streams (once).
void RegisterIndicatorItemClasses();

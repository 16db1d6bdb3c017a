#pragma once
// The output lines of an indicator: components owned by it and kept in its
// Lines list. A horizontal line is a level (bound to a double parameter or
// fixed); an equi line holds one value per bar with one appearance; a
// variable line adds a colour, style, weight and text per bar.
#include "chart/ChartArrays.h"
#include "indicators/studies/StudyTypes.h"
#include "platform/Colors.h"
#include "platform/Numeric.h"
#include "platform/Persistent.h"

#include <QStringList>

class TChartIndicator;
class TDoubleIndicatorParam;

class TCustomIndicatorLine : public TComponent {
    Q_OBJECT
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(QString DisplayName READ DisplayName WRITE SetDisplayName)
    Q_PROPERTY(QString Name READ LineName WRITE SetLineName)
    Q_PROPERTY(Studies::TIndicatorStyleIdent Style READ StyleIdent WRITE SetStyleIdent)
    Q_PROPERTY(int Weight READ Weight WRITE SetWeight)
    Q_PROPERTY(bool Editable READ Editable WRITE SetEditable)
public:
    // Joins Owner's Lines when Owner is an indicator; named after its class
    // and the first number free among Owner's components.
    explicit TCustomIndicatorLine(QObject* Owner);
    ~TCustomIndicatorLine() override;

    TChartIndicator* GetIndicator() const { return FIndicator; }
    TColor Color() const { return FColor; }
    virtual void SetColor(TColor Value);
    QString DisplayName() const { return FDisplayName; }
    void SetDisplayName(const QString& Value) { FDisplayName = Value; }
    // The line's own name: streams and alert value names use it.
    QString LineName() const { return FName; }
    void SetLineName(const QString& Value) { FName = Value; }
    TChartIndicatorStyle Style() const { return FStyle; }
    virtual void SetStyle(TChartIndicatorStyle Value);
    int Weight() const { return FWeight; }
    virtual void SetWeight(int Value);
    double StickSize() const { return FStickSize; }
    void SetStickSize(double Value) { FStickSize = Value; }
    bool Editable() const { return FEditable; }
    void SetEditable(bool Value) { FEditable = Value; }

    virtual void Clear() {}
    virtual TColor GetBarColor(int) const { return FColor; }
    virtual TChartIndicatorStyle GetBarStyle(int) const { return FStyle; }
    virtual double GetValue(int Bar) const = 0;
    virtual int GetBarWeight(int) const { return FWeight; }
    virtual double GetStickSize(int) const { return FStickSize; }
    virtual double GetLastValue() const = 0;

protected:
    void Init(const QString& Name, const QString& DisplayName, TColor Color, TChartIndicatorStyle Style, int Weight);
    void AppearanceChanged();

private:
    Studies::TIndicatorStyleIdent StyleIdent() const { return Studies::TIndicatorStyleIdent(FStyle); }
    void SetStyleIdent(Studies::TIndicatorStyleIdent Value) { SetStyle(TChartIndicatorStyle(Value)); }

    TChartIndicator* FIndicator = nullptr;
    TColor FColor = MakeColor(0x0000FF);
    QString FDisplayName;
    QString FName;
    TChartIndicatorStyle FStyle = cisSolidLine;
    int FWeight = 1;
    double FStickSize = 0;
    bool FEditable = true;
};

class THorizontalIndicatorLine : public TCustomIndicatorLine {
    Q_OBJECT
    Q_PROPERTY(QString ParamName READ ParamName WRITE SetParamName)
    Q_PROPERTY(double Value READ Value WRITE SetValue)
public:
    using TCustomIndicatorLine::TCustomIndicatorLine;
    // Binds the parameter ParamName when it is not empty.
    THorizontalIndicatorLine(TChartIndicator* Owner, const QString& Name, const QString& DisplayName, TColor Color,
                             TChartIndicatorStyle Style, int Weight, double Value, const QString& ParamName);
    QString ParamName() const;
    // Binds the indicator's parameter of that name (EChartException when
    // absent, EInvalidCast when it is not a double parameter); empty unbinds.
    void SetParamName(const QString& Value);
    // The bound parameter's value, else the stored level.
    double Value() const;
    void SetValue(double Level) { FLevel = Level; }
    double GetValue(int) const override { return Value(); }
    double GetLastValue() const override { return Value(); }
    void ResetForRead() { FLevel = 0; }

private:
    double FLevel = 0;
    TDoubleIndicatorParam* FParam = nullptr;
};

class TEquiParamsIndicatorLine : public TCustomIndicatorLine {
    Q_OBJECT
public:
    using TCustomIndicatorLine::TCustomIndicatorLine;
    TEquiParamsIndicatorLine(TChartIndicator* Owner, const QString& Name, const QString& DisplayName, TColor Color,
                             TChartIndicatorStyle Style, int Weight);

    int Count() const { return FCount; }
    // New entries are NaN.
    virtual void SetCount(int N);
    // Ignored at or beyond the count; NaN below the indicator's MaxBarsBack.
    void SetValue(int Bar, double V);
    double GetValue(int Bar) const override
    {
        return Bar >= 0 && Bar < FCount ? FValues[static_cast<size_t>(Bar)] : NaN;
    }
    double GetLastValue() const override;
    void Clear() override;
    // The value array, which the calculators write directly (they may grow
    // it to the bar count; SetCount keeps the count in step).
    TDoubleArray& Values() { return FValues; }
    const TDoubleArray& Values() const { return FValues; }
    // Blanks the values below Bars (the frame's MaxBarsBack rule).
    void BlankBelow(int Bars);

private:
    int FCount = 0;
    TDoubleArray FValues;
};

class TVariableParamsIndicatorLine : public TEquiParamsIndicatorLine {
    Q_OBJECT
public:
    using TEquiParamsIndicatorLine::TEquiParamsIndicatorLine;
    TVariableParamsIndicatorLine(TChartIndicator* Owner, const QString& Name, const QString& DisplayName);

    void SetCount(int N) override;
    TColor GetBarColor(int Bar) const override { return TColor(FColors[static_cast<size_t>(Bar)]); }
    TChartIndicatorStyle GetBarStyle(int Bar) const override
    {
        return TChartIndicatorStyle(FStyles[static_cast<size_t>(Bar)] & 0xFF);
    }
    int GetBarWeight(int Bar) const override { return FWeights[static_cast<size_t>(Bar)]; }
    QString GetBarText(int Bar) const { return FTexts.value(Bar); }
    // Inline: paint bars set them bar by bar over whole histories.
    void SetBarColor(int Bar, TColor C)
    {
        if (Bar >= 0 && Bar < static_cast<int>(FColors.size()))
            FColors[static_cast<size_t>(Bar)] = C;
    }
    void SetBarText(int Bar, const QString& S);
    void SetBarStyle(int Bar, TChartIndicatorStyle St);
    void SetBarWeight(int Bar, int W)
    {
        if (Bar >= 0 && Bar < static_cast<int>(FWeights.size()))
            FWeights[static_cast<size_t>(Bar)] = W;
    }

private:
    TIntArray FColors, FStyles, FWeights;
    QStringList FTexts;
};

#pragma once
// The numeric entry field with up and down arrow buttons: a floating-point
// Value shown through a number pattern that may carry a unit name, typed
// text parsed back leniently, and steps by a rounded increment from the
// buttons, the arrow keys and the mouse wheel. Numbers are formatted and
// parsed with the separators of the control's own locale (QWidget::locale).
#include "base/controls/QvEdit.h"

#include <functional>

class QTimer;

class TQvSpinEdit : public TQvCustomButtonsEdit {
    Q_OBJECT
    Q_PROPERTY(double Value READ Value WRITE SetValue)
    Q_PROPERTY(int IntValue READ IntValue WRITE SetIntValue STORED false)
    Q_PROPERTY(double Min READ Min WRITE SetMin)
    Q_PROPERTY(double Max READ Max WRITE SetMax)
    Q_PROPERTY(double Increment READ Increment WRITE SetIncrement)
    Q_PROPERTY(QString Format READ Format WRITE SetFormat)
    Q_PROPERTY(QString UnitName READ UnitName WRITE SetUnitName)
    Q_PROPERTY(bool DirectInput READ DirectInput WRITE SetDirectInput)

public:
    explicit TQvSpinEdit(QWidget* parent = nullptr);
    ~TQvSpinEdit() override;

    double Value() const { return FValue; }
    void SetValue(double value);
    // Value rounded half to even.
    int IntValue() const;
    void SetIntValue(int value) { SetValue(value); }
    double Min() const { return FMin; }
    void SetMin(double value);
    double Max() const { return FMax; }
    void SetMax(double value);
    double Increment() const { return FIncrement; }
    void SetIncrement(double value) { FIncrement = value; }
    QString Format() const { return FFormat; }
    void SetFormat(const QString& value);
    QString UnitName() const { return FUnitName; }
    void SetUnitName(const QString& value);

    // Stores the text and applies it to Value.
    void SetText(const QString& value) override;
    // Value limited to Min..Max (no limit when both are 0).
    double Clamp(double value) const;
    // One step up or down.
    void Step(bool up);
    void ButtonClick(bool up);
    TQvSpeedButton* UpButton() const { return FUp; }
    TQvSpeedButton* DownButton() const { return FDown; }

    // Replaces the whole step computation when set.
    std::function<void(TQvSpinEdit*, double& value, const QString& unitName, bool up)> OnChangeValue;
    // Chooses the step for the value (the increment arrives negated for a
    // downward step).
    std::function<void(TQvSpinEdit*, double number, const QString& unitName, bool up, double& increment)>
        OnGetIncrement;
    std::function<void(TQvSpinEdit*, double value, const QString& unitName, QString& text)> OnGetText;
    std::function<void(TQvSpinEdit*, const QString& text, double& value, QString& unitName)> OnSetText;

    // The formatting and parsing of the control (public for the dialogs that
    // show values the same way).
    virtual QString FormatValue(const QString& unitName, double value) const;
    virtual void TextToValue(const QString& text, double& value, QString& unitName) const;
    void UpdateText();
    void ApplyText();

    void KeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void KeyUp(int& key, Qt::KeyboardModifiers shift) override;
    void FocusChanged() override;
    bool DoMouseWheel(QWheelEvent* event) override;

signals:
    void OnChanged();

protected:
    void CreateButtons() override;
    void PositionButtons() override;
    void Change() override;
    void changeEvent(QEvent* event) override;
    virtual void ChangeValue(double& value, const QString& unitName, bool up);
    virtual void GetIncrement(const QString& unitName, bool up, double& increment, double value);

private:
    void ReleaseButtons();

    double FValue = 0;
    double FMin = 0;
    double FMax = 0;
    double FIncrement = 1.0;
    QString FFormat;
    QString FUnitName;
    bool FRendering = false;
    bool FApplying = false;
    TQvSpeedButton* FUp = nullptr;
    TQvSpeedButton* FDown = nullptr;
    QTimer* FWheelTimer = nullptr;
};

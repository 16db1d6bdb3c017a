/*
 * A number field that keeps a double and its formatted text in step with each other. A new number
 * goes through SetValue, which clamps it, renders it and emits OnChanged; text goes the other way
 * through ApplyText, which parses it and calls SetValue. As each direction can set off the other,
 * FRendering and FApplying stop the second round. The arrow buttons and arrow keys go through
 * ButtonClick to Step, which starts from the stored value, while the wheel calls Step or SetValue
 * directly.
 */
#include "base/controls/QvSpinEdit.h"

#include "base/controls/QvNumberFormat.h"
#include "base/controls/QvSpeedButton.h"
#include "platform/Numeric.h"

#include <QTimer>
#include <QWheelEvent>

#include <cmath>

namespace {

// Sets a flag for the lifetime of the guard.
class TFlagGuard {
public:
    // The destructor clears the flag rather than restoring it, so a caller must test the flag
    // before making a guard.
    explicit TFlagGuard(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TFlagGuard() { FFlag = false; }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
    bool& FFlag;
};

} // namespace

TQvSpinEdit::TQvSpinEdit(QWidget* parent) : TQvCustomButtonsEdit(parent)
{
    // Called from here because virtual calls made in the base constructor would not reach these
    // overrides.
    CreateButtons();
    PositionButtons();
    FWheelTimer = new QTimer(this);
    FWheelTimer->setSingleShot(true);
    FWheelTimer->setInterval(100);
    connect(FWheelTimer, &QTimer::timeout, this, [this] { ReleaseButtons(); });
    SetAlignment(Qt::AlignRight);
    FFormat = QStringLiteral("#,0.00' %s'");
    UpdateText();
}

TQvSpinEdit::~TQvSpinEdit() = default;

void TQvSpinEdit::CreateButtons()
{
    FUp = AddButton();
    FUp->SetArrowKind(akUp);
    FUp->SetAutoRepeat(true);
    FDown = AddButton();
    FDown->SetArrowKind(akDown);
    FDown->SetAutoRepeat(true);
    connect(FUp, &TQvSpeedButton::InternalClick, this, [this] { ButtonClick(true); });
    connect(FDown, &TQvSpeedButton::InternalClick, this, [this] { ButtonClick(false); });
}

void TQvSpinEdit::PositionButtons()
{
    if (!FUp)
        return;
    const QRect column = ButtonColumn();
    // With an odd height the spare row stays between the buttons: 21 gives 10 each, at offsets 0
    // and 11.
    const int half = column.height() / 2;
    FUp->setGeometry(column.left(), column.top(), column.width(), half);
    FDown->setGeometry(column.left(), column.top() + column.height() - half, column.width(), half);
}

double TQvSpinEdit::Clamp(double value) const
{
    // One limit other than 0 switches on both: with 0 and 10, -3 becomes 0 and 12 becomes 10.
    if (FMin == 0 && FMax == 0)
        return value;
    if (value < FMin)
        return FMin;
    if (value > FMax)
        return FMax;
    return value;
}

void TQvSpinEdit::SetValue(double value)
{
    if (value == FValue)
        return;
    FValue = Clamp(value);
    UpdateText();
    emit OnChanged();
}

int TQvSpinEdit::IntValue() const
{
    return static_cast<int>(Round(FValue));
}

void TQvSpinEdit::SetMin(double value)
{
    if (value == FMin)
        return;
    FMin = value;
    SetValue(Clamp(FValue));
}

void TQvSpinEdit::SetMax(double value)
{
    if (value == FMax)
        return;
    FMax = value;
    SetValue(Clamp(FValue));
}

void TQvSpinEdit::SetFormat(const QString& value)
{
    if (value == FFormat)
        return;
    FFormat = value;
    UpdateText();
}

void TQvSpinEdit::SetUnitName(const QString& value)
{
    if (value == FUnitName)
        return;
    FUnitName = value;
    UpdateText();
}

void TQvSpinEdit::SetText(const QString& value)
{
    TQvCustomButtonsEdit::SetText(value);
    ApplyText();
}

QString TQvSpinEdit::FormatValue(const QString& unitName, double value) const
{
    QString pattern = InnerEdit()->hasFocus() ? PatternWithoutThousands(FFormat) : FFormat;
    pattern = FormatStrings(pattern, QStringList(6, unitName));
    QString text = FormatFloat(pattern, value, TQvFormatSettings::FromLocale(locale()));
    if (OnGetText)
        OnGetText(const_cast<TQvSpinEdit*>(this), value, unitName, text);
    return text;
}

void TQvSpinEdit::TextToValue(const QString& text, double& value, QString& unitName) const
{
    const TQvParsedNumber parsed = ParseNumberText(text, TQvFormatSettings::FromLocale(locale()));
    value = parsed.Value;
    unitName = parsed.UnitName;
    if (OnSetText)
        OnSetText(const_cast<TQvSpinEdit*>(this), text, value, unitName);
}

void TQvSpinEdit::UpdateText()
{
    if (FRendering)
        return;
    // SetText goes on to parse the new text, and the SetValue that follows may call back here; the
    // flag ends that.
    TFlagGuard guard(FRendering);
    SetText(FormatValue(FUnitName, FValue));
}

void TQvSpinEdit::ApplyText()
{
    if (FApplying)
        return;
    TFlagGuard guard(FApplying);
    double v = FValue;
    QString u = FUnitName;
    // The parsed unit name is dropped: typing another unit does not change UnitName.
    TextToValue(Text(), v, u);
    SetValue(v);
}

void TQvSpinEdit::Change()
{
    TQvCustomButtonsEdit::Change();
    // Typing: the value is told of before the text is applied. Text set by
    // the control itself is applied right away instead.
    if (FRendering || FApplying)
        return;
    double v = FValue;
    QString u = FUnitName;
    TextToValue(Text(), v, u);
    // FValue itself stays as it was until ApplyText runs, for instance when the focus leaves.
    if (v != FValue)
        emit OnChanged();
}

void TQvSpinEdit::changeEvent(QEvent* event)
{
    TQvCustomButtonsEdit::changeEvent(event);
    if (event->type() == QEvent::LocaleChange)
        UpdateText();
}

void TQvSpinEdit::Step(bool up)
{
    double v = FValue;
    ChangeValue(v, FUnitName, up);
    SetValue(v);
}

void TQvSpinEdit::ChangeValue(double& value, const QString& unitName, bool up)
{
    if (OnChangeValue) {
        OnChangeValue(this, value, unitName, up);
        return;
    }
    double increment = FIncrement;
    GetIncrement(unitName, up, increment, value);
    const double d = std::fabs(increment);
    // A zero step would divide by zero: the value stays.
    if (d == 0 || std::isnan(d))
        return;
    // Rounds to the nearest multiple of the step, then adds the signed step: with 5, 12 goes up to
    // 15 and 13 to 20, while 12 goes down to 5.
    value = increment + d * static_cast<double>(Round(value / d));
}

void TQvSpinEdit::GetIncrement(const QString& unitName, bool up, double& increment, double value)
{
    if (!up)
        increment = -increment;
    if (OnGetIncrement)
        OnGetIncrement(this, value, unitName, up, increment);
}

void TQvSpinEdit::ButtonClick(bool up)
{
    // Step starts from FValue, so text being typed is applied first.
    if (InnerEdit()->hasFocus())
        ApplyText();
    else
        InnerEdit()->setFocus(Qt::OtherFocusReason);
    Step(up);
}

void TQvSpinEdit::ReleaseButtons()
{
    FUp->SetPushed(false);
    FDown->SetPushed(false);
}

void TQvSpinEdit::KeyDown(int& key, Qt::KeyboardModifiers shift)
{
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && !(shift & Qt::AltModifier)) {
        const bool up = key == Qt::Key_Up;
        (up ? FUp : FDown)->SetPushed(true);
        ButtonClick(up);
        key = 0;
        return;
    }
    TQvCustomButtonsEdit::KeyDown(key, shift);
}

void TQvSpinEdit::KeyUp(int& key, Qt::KeyboardModifiers shift)
{
    ReleaseButtons();
    TQvCustomButtonsEdit::KeyUp(key, shift);
}

bool TQvSpinEdit::DoMouseWheel(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return true;
    const bool up = delta > 0;
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Shift jumps to a limit only if both are other than 0; otherwise the wheel steps as usual.
    if ((mods & Qt::ShiftModifier) && FMin != 0 && FMax != 0)
        SetValue(up ? FMax : FMin);
    else if (mods & Qt::ControlModifier)
        for (int i = 0; i < 10; ++i)
            Step(up);
    else
        Step(up);
    // Raises the other arrow when the direction turns. Each wheel event restarts the timer, so the
    // arrow comes up 100 ms after the last one.
    ReleaseButtons();
    (up ? FUp : FDown)->SetPushed(true);
    FWheelTimer->start();
    return true;
}

void TQvSpinEdit::FocusChanged()
{
    TQvCustomButtonsEdit::FocusChanged();
    if (InnerEdit()->hasFocus()) {
        // Rendering comes before the selection, because it replaces the text to be selected.
        UpdateText();
        SelectAll();
    } else {
        ApplyText();
        ReleaseButtons();
        // Needed even if the value is the same, since the text shown with the focus lacks the
        // thousands separators.
        UpdateText();
    }
}

/*
 * Shows a grid of colour swatches with a default button above and a custom button below, either as
 * a picker of its own or as the drop-down of a combo field. Clicks, drags and the Enter key lead
 * to ButtonClicked, which stores a colour through SetValue; the combo takes it over through the
 * Changed signal and shows the name that SelectColor returns. Picker and combo each hold their own
 * FValue, and PreparePopup copies the combo's into the picker. The custom button can run a dialog
 * in which RGB boxes, HLS boxes, spectrum and luminance bar stay in step through Show.
 */
#include "base/controls/QvColorCombo.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <cmath>

// Row by row, eight to a row; the first 24 entries are the greys that Build leaves out without
// cpShowGrayscale. The literals hold blue in the high byte and red in the low one, so Red is
// 0x0000FF. Some colours occur twice, and SelectColor takes the first cell that matches. The names
// serve as tool tips and as the text of the combo field.
const TQvColorDef QvColorTable[QvColorRows * QvColorColumns] = {
    {"White", MakeColor(0xFFFFFF)},
    {"Gray 5%", MakeColor(0xF3F3F3)},
    {"Gray 10%", MakeColor(0xE6E6E6)},
    {"Gray 12.5%", MakeColor(0xE0E0E0)},
    {"Gray 15%", MakeColor(0xD9D9D9)},
    {"Gray 20%", MakeColor(0xCCCCCC)},
    {"Gray 25%", MakeColor(0xC0C0C0)},
    {"Gray 30%", MakeColor(0xB3B3B3)},
    {"Gray 35%", MakeColor(0xA6A6A6)},
    {"Gray 37.5%", MakeColor(0xA0A0A0)},
    {"Gray 40%", MakeColor(0x999999)},
    {"Gray 45%", MakeColor(0x8C8C8C)},
    {"Gray 50%", MakeColor(0x808080)},
    {"Gray 55%", MakeColor(0x737373)},
    {"Gray 60%", MakeColor(0x666666)},
    {"Gray 62.5%", MakeColor(0x606060)},
    {"Gray 65%", MakeColor(0x595959)},
    {"Gray 70%", MakeColor(0x4C4C4C)},
    {"Gray 75%", MakeColor(0x404040)},
    {"Gray 80%", MakeColor(0x333333)},
    {"Gray 85%", MakeColor(0x262626)},
    {"Gray 87.5%", MakeColor(0x202020)},
    {"Gray 90%", MakeColor(0x191919)},
    {"Gray 95%", MakeColor(0x0C0C0C)},
    {"Black", MakeColor(0x000000)},
    {"Brown", MakeColor(0x003399)},
    {"Olive Green", MakeColor(0x003333)},
    {"Dark Green", MakeColor(0x003300)},
    {"Dark Teal", MakeColor(0x663300)},
    {"Dark Blue", MakeColor(0x800000)},
    {"Indigo", MakeColor(0x993333)},
    {"Gray 80%", MakeColor(0x333333)},
    {"Dark Red", MakeColor(0x000080)},
    {"Orange", MakeColor(0x0066FF)},
    {"Dark Yellow", MakeColor(0x008080)},
    {"Green", MakeColor(0x008000)},
    {"Teal", MakeColor(0x808000)},
    {"Blue", MakeColor(0xFF0000)},
    {"Blue-Gray", MakeColor(0x996666)},
    {"Gray 50%", MakeColor(0x808080)},
    {"Red", MakeColor(0x0000FF)},
    {"Light Orange", MakeColor(0x0099FF)},
    {"Lime", MakeColor(0x00CC99)},
    {"Sea Green", MakeColor(0x669933)},
    {"Aqua", MakeColor(0xCCCC33)},
    {"Light Blue", MakeColor(0xFF6633)},
    {"Violet", MakeColor(0x800080)},
    {"Gray 40%", MakeColor(0x999999)},
    {"Pink", MakeColor(0xFF00FF)},
    {"Gold", MakeColor(0x00CCFF)},
    {"Yellow", MakeColor(0x00FFFF)},
    {"Bright Green", MakeColor(0x00FF00)},
    {"Turquoise", MakeColor(0xFFFF00)},
    {"Sky Blue", MakeColor(0xFFCC00)},
    {"Plum", MakeColor(0x663399)},
    {"Gray 25%", MakeColor(0xC0C0C0)},
    {"Rose", MakeColor(0xCC99FF)},
    {"Tan", MakeColor(0x99CCFF)},
    {"Light Yellow", MakeColor(0x99FFFF)},
    {"Light Green", MakeColor(0xCCFFCC)},
    {"Light Turquoise", MakeColor(0xFFFFCC)},
    {"Pale Blue", MakeColor(0xFFCC99)},
    {"Lavender", MakeColor(0xFF99CC)},
    {"White", MakeColor(0xFFFFFF)},
};

namespace {

// Caption sets: A normal, B with cpDefaultNone.
const char* const CaptionSetA[qcCaptionCount] = {"More colors...", "More colors", "Automatic", "Default color",
                                                 "Colors"};
// Differs from CaptionSetA in the two default texts only, so SetOptions has no others to swap.
const char* const CaptionSetB[qcCaptionCount] = {"More colors...", "More colors", "No fill", "No fill", "Colors"};

constexpr int Margin = 4;

} // namespace

// ---------------------------------------------------------------------------
// TQvColorButton

TQvColorButton::TQvColorButton(QWidget* parent) : TQvSpeedButton(parent)
{
    SetPaintStyle(psFlat);
    // A click must not take the keyboard focus from the picker, whose keyPressEvent moves the hot
    // button.
    setFocusPolicy(Qt::NoFocus);
}

void TQvColorButton::SetColor(TColor value)
{
    if (value != FColor) {
        FColor = value;
        update();
    }
}

void TQvColorButton::SetDefault(bool value)
{
    if (value != FDefault) {
        FDefault = value;
        update();
    }
}

int TQvColorButton::GetDrawState() const
{
    const bool hot = Hot();
    if (IsPressed())
        return hot ? 8 : 7;
    return hot ? 5 : 2;
}

// A button with a caption has its text drawn by the base class, and the default one adds a shadow
// outline, plus a small swatch while its colour is clDefault. A button without a caption is filled
// by its swatch.
void TQvColorButton::PaintContent(QPainter& painter, const QRect& interior, int offset)
{
    const bool hasCaption = !text().isEmpty();
    if (hasCaption)
        TQvSpeedButton::PaintContent(painter, interior, offset);
    QRect r = interior.translated(offset, offset);
    const QColor shadow = ColorToQColor(clBtnShadow);
    if (hasCaption) {
        if (!FDefault)
            return;
        painter.setPen(shadow);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r.adjusted(1, 1, -2, -2));
        if (FColor != clDefault)
            return;
        // A square as high as the button, at its left end; the swatch code below then draws into
        // it.
        r = QRect(r.left(), r.top(), r.height(), r.height()).adjusted(1, 1, -1, -1);
    }
    // Swatch: right and bottom in by one, a shadow frame one pixel inside.
    r.adjust(0, 0, -1, -1);
    // drawRect with a thin pen covers one pixel more than the given width and height, so the
    // rectangle passed to it is one smaller. An interior of 20 by 20 gives a frame of 17 by 17 and
    // a colour area of 15 by 15.
    const QRect frame = r.adjusted(1, 1, -1, -1);
    painter.setPen(shadow);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    painter.fillRect(frame.adjusted(1, 1, -1, -1), ColorToQColor(FColor));
}

// pos is in this button's coordinates and is mapped to the parent, where childAt looks. The result
// is null over empty space or over a child of another class; it can also be this button itself.
TQvColorButton* TQvColorButton::SiblingAt(QPoint pos) const
{
    if (!parentWidget())
        return nullptr;
    auto* target = qobject_cast<TQvColorButton*>(parentWidget()->childAt(mapToParent(pos)));
    return target && target->isVisible() ? target : nullptr;
}

void TQvColorButton::mouseMoveEvent(QMouseEvent* event)
{
    TQvSpeedButton::mouseMoveEvent(event);
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // While the mouse button is held, Qt sends the moves to the widget where the press began, so
    // the button under the pointer has to be looked up by position.
    TQvColorButton* target = SiblingAt(event->position().toPoint());
    if (target && target != this) {
        // The picker answers by taking the hot and pushed looks off the button it had marked
        // before.
        emit HotChanged(target);
        target->SetPushed(true);
    }
}

void TQvColorButton::mouseReleaseEvent(QMouseEvent* event)
{
    // A drag that ends over another button counts as a click on that one: the picker handles
    // ReleasedOver with the target just as it handles clicked.
    TQvColorButton* target = event->button() == Qt::LeftButton ? SiblingAt(event->position().toPoint()) : nullptr;
    if (target && target != this) {
        // Qt's release handling clicks only a button that is down, so clearing this first keeps
        // the starting button from reporting a click of its own beside ReleasedOver.
        setDown(false);
        TQvSpeedButton::mouseReleaseEvent(event);
        target->SetPushed(false);
        emit ReleasedOver(target);
        return;
    }
    TQvSpeedButton::mouseReleaseEvent(event);
}

void TQvColorButton::enterEvent(QEnterEvent* event)
{
    TQvSpeedButton::enterEvent(event);
    SetHot(true);
    emit HotChanged(this);
}

// Only the looks are dropped and no HotChanged is emitted here, so the picker's FHot may still
// name this button and the arrow keys go on from it.
void TQvColorButton::leaveEvent(QEvent* event)
{
    TQvSpeedButton::leaveEvent(event);
    SetHot(false);
    SetPushed(false);
}

// ---------------------------------------------------------------------------
// TQvCustomColorPicker

TQvCustomColorPicker::TQvCustomColorPicker(QWidget* parent)
    : QWidget(parent), FDefaultButton(new TQvColorButton(this)), FCustomButton(new TQvColorButton(this))
{
    for (int i = 0; i < qcCaptionCount; ++i)
        FCaptions[static_cast<size_t>(i)] = QString::fromLatin1(CaptionSetA[i]);
    FDefaultButton->SetDefault(true);
    // The same colour that SetOptions assigns when cpDefaultNone is off.
    FDefaultButton->SetColor(clDefault);
    FDefaultButton->SetGroupIndex(1);
    FCustomButton->SetColor(clNone);
    for (TQvColorButton* b : {FDefaultButton, FCustomButton}) {
        connect(b, &QAbstractButton::clicked, this, [this, b] { ButtonClicked(b); });
        connect(b, &TQvColorButton::HotChanged, this, [this](TQvColorButton* h) { SetHot(h); });
        // The signal carries the button under the pointer, which is why t is handled and not the
        // sender b.
        connect(b, &TQvColorButton::ReleasedOver, this, [this](TQvColorButton* t) { ButtonClicked(t); });
    }
    ApplyCaptions();
    Build();
}

int TQvCustomColorPicker::CellSize() const
{
    // QFontInfo gives the pixel height even when the font was set in points. A height of 12 gives
    // cells of (12 + 2) * 3 / 2 = 21; an odd product is rounded down, so 11 gives 19.
    const int height = std::abs(QFontInfo(font()).pixelSize());
    return (height + 2) * 3 / 2;
}

// Makes the cells anew and lays out the whole picker from the options, the font and the frame
// width. Any change to one of these has to be followed by a call.
void TQvCustomColorPicker::Build()
{
    // Keeps changeEvent from starting a second Build inside this one.
    FRebuilding = true;
    if (FCurrent)
        FCurrent->SetDown(false);
    // Both may point to a cell, so they are reset before the cells are deleted.
    FCurrent = nullptr;
    FHot = nullptr;
    for (TQvColorButton* cell : FCells)
        delete cell;
    FCells.clear();

    const int c = CellSize();
    const int f = FrameWidth();
    // y adds up the height without the frame; the frame width f is added when a button is placed
    // and twice in the final size.
    int y = Margin;
    FDefaultButton->setVisible(FOptions & cpShowDefault);
    if (FOptions & cpShowDefault) {
        FDefaultButton->setGeometry(f + Margin, f + y, 8 * c, c);
        y += c;
    }
    y += Margin;
    // Skipping three rows leaves out the 24 greys and starts at Black.
    const int firstRow = (FOptions & cpShowGrayscale) ? 0 : 3;
    for (int row = firstRow; row < QvColorRows; ++row) {
        for (int col = 0; col < QvColorColumns; ++col) {
            const TQvColorDef& def = QvColorTable[row * QvColorColumns + col];
            auto* cell = new TQvColorButton(this);
            cell->SetColor(def.Color);
            cell->setToolTip(QString::fromLatin1(def.Name));
            cell->SetGroupIndex(1);
            cell->setGeometry(f + Margin + col * c, f + y, c, c);
            connect(cell, &QAbstractButton::clicked, this, [this, cell] { ButtonClicked(cell); });
            connect(cell, &TQvColorButton::HotChanged, this, [this](TQvColorButton* h) { SetHot(h); });
            connect(cell, &TQvColorButton::ReleasedOver, this, [this](TQvColorButton* t) { ButtonClicked(t); });
            // A child created after its parent was shown stays hidden until it is shown itself.
            cell->show();
            FCells.push_back(cell);
        }
        y += c;
    }
    y += Margin;
    FCustomButton->setVisible(FOptions & cpShowCustom);
    if (FOptions & cpShowCustom) {
        FCustomButton->setGeometry(f + Margin, f + y, 8 * c, c);
        y += c;
        y += Margin;
    }
    // With cells of 21, no frame and all parts shown, the width is 8 * 21 + 8 = 176 and the height
    // 4 + 21 + 4 + 168 + 4 + 21 + 4 = 226.
    setFixedSize(8 * c + 2 * Margin + 2 * f, y + 2 * f);
    FRebuilding = false;
    // The new cells start unpressed, so the one for the current value is looked up and pressed
    // again.
    SelectColor(FValue);
}

// Presses the button of the colour and returns its name, without touching FValue or reporting a
// change; the combo relies on that to name its own colour. The default button is tried first, even
// when hidden. A colour found nowhere, such as one mixed in the dialog, leaves no button pressed
// and gives an empty name.
QString TQvCustomColorPicker::SelectColor(TColor color)
{
    if (FCurrent)
        FCurrent->SetDown(false);
    FCurrent = nullptr;
    if (color == FDefaultButton->Color()) {
        FCurrent = FDefaultButton;
        FCurrent->SetDown(true);
        return FCaptions[qcDefaultCaption];
    }
    for (TQvColorButton* cell : FCells)
        if (cell->Color() == color) {
            FCurrent = cell;
            cell->SetDown(true);
            return cell->toolTip();
        }
    return {};
}

void TQvCustomColorPicker::SetValue(TColor value)
{
    if (value == FValue)
        return;
    FValue = value;
    // Done before DoChange, so a listener already finds the new button pressed.
    SelectColor(value);
    DoChange();
}

void TQvCustomColorPicker::SetOptions(TQvColorPickerOptions value)
{
    if (value == FOptions)
        return;
    // The exclusive or leaves the bits that change, so captions are touched only when
    // cpDefaultNone is switched.
    if ((value ^ FOptions) & cpDefaultNone) {
        const char* const* oldSet = (FOptions & cpDefaultNone) ? CaptionSetB : CaptionSetA;
        const char* const* newSet = (value & cpDefaultNone) ? CaptionSetB : CaptionSetA;
        // A text that still equals the old set's is replaced, for example "Automatic" by "No
        // fill"; one that the caller chose differs and stays.
        for (int i : {qcDefaultCaption, qcDefaultHint})
            if (FCaptions[static_cast<size_t>(i)] == QString::fromLatin1(oldSet[i]))
                FCaptions[static_cast<size_t>(i)] = QString::fromLatin1(newSet[i]);
    }
    FOptions = value;
    ApplyCaptions();
    // Set before Build, whose closing SelectColor compares the value with this colour. FValue
    // keeps its old colour; the combo's SetOptions moves its own value along.
    FDefaultButton->SetColor((value & cpDefaultNone) ? clNone : clDefault);
    Build();
}

// index must lie in 0 .. qcCaptionCount - 1. The mark in FCaptionSet protects the text from
// ResetUnsetCaptions.
void TQvCustomColorPicker::SetCaption(int index, const QString& value)
{
    FCaptions[static_cast<size_t>(index)] = value;
    FCaptionSet[static_cast<size_t>(index)] = true;
    ApplyCaptions();
}

// Empties the captions and hints that SetCaption never set; the loop needs their indexes to be
// consecutive. A cleared default caption no longer equals a text of either set, so SetOptions will
// not fill it again.
void TQvCustomColorPicker::ResetUnsetCaptions()
{
    for (int i = qcCustomCaption; i <= qcDefaultHint; ++i)
        if (!FCaptionSet[static_cast<size_t>(i)])
            FCaptions[static_cast<size_t>(i)].clear();
    ApplyCaptions();
}

void TQvCustomColorPicker::ApplyCaptions()
{
    FCustomButton->setText(FCaptions[qcCustomCaption]);
    FCustomButton->setToolTip(FCaptions[qcCustomHint]);
    FDefaultButton->setText(FCaptions[qcDefaultCaption]);
    FDefaultButton->setToolTip(FCaptions[qcDefaultHint]);
    setWindowTitle(FCaptions[qcDialogCaption]);
}

// Takes a press from the mouse or from HandleKey. The custom button asks for a colour, the current
// button changes nothing, and the others supply their own colour.
void TQvCustomColorPicker::ButtonClicked(TQvColorButton* button)
{
    if (button == FCustomButton) {
        // Keeps the pressed look on the current colour.
        SelectColor(FValue);
        // A handler takes over the whole choice: no dialog is run and the value is left to it.
        if (OnCustomColor) {
            OnCustomColor(this);
            return;
        }
        // The drop-down is closed before the modal dialog opens.
        DoCloseUp();
        // A copy, so that cancelling the dialog leaves FValue as it was.
        TColor color = FValue;
        if (ExecuteCustomColorDialog(FCaptions[qcDialogCaption], color, window()))
            SetValue(color);
        SelectColor(FValue);
        DoCloseUp();
        update();
        return;
    }
    if (button == FCurrent) {
        // The click may have altered the button's down state, so it is pressed again; nothing is
        // reported and DoCloseUp is not called.
        SelectColor(FValue);
        return;
    }
    SetValue(button->Color());
    DoCloseUp();
}

// Keeps a single hot button: the former one loses its hot and pushed looks first. Null just clears
// the mark.
void TQvCustomColorPicker::SetHot(TQvColorButton* button)
{
    if (FHot && FHot != button) {
        FHot->SetHot(false);
        FHot->SetPushed(false);
    }
    FHot = button;
    if (FHot)
        FHot->SetHot(true);
}

// Walks a ring of default button, cells and custom button. From cell 3 a step of -8 gives -5 and
// so the default button; from cell 60 a step of 8 gives 68, past the 64 cells, and so the custom
// button. Going down from the default button leads to the first cell, going up to the custom
// button.
TQvColorButton* TQvCustomColorPicker::Move(TQvColorButton* from, int step) const
{
    TQvColorButton* target = from;
    // A bounded walk: invisible buttons are skipped by repeating the move.
    for (int guard = 0; guard < 4 + static_cast<int>(FCells.size()); ++guard) {
        if (!target) {
            target = FDefaultButton;
        } else if (target == FDefaultButton) {
            target = step > 0 ? FCells.front() : FCustomButton;
        } else if (target == FCustomButton) {
            target = step > 0 ? FDefaultButton : FCells.back();
        } else {
            const auto it = std::find(FCells.begin(), FCells.end(), target);
            const int i = static_cast<int>(it - FCells.begin()) + step;
            target = i < 0 ? FDefaultButton : i >= static_cast<int>(FCells.size()) ? FCustomButton : FCells[i];
        }
        // isHidden tells whether the button itself was hidden; isVisible would also be false for
        // every button while the picker is not on screen.
        if (!target->isHidden())
            return target;
        if (!from)
            step = 1;
    }
    return from;
}

// Returns false for a key it has no use for, so that keyPressEvent can pass it on. Enter and Space
// are among those while no button is hot.
bool TQvCustomColorPicker::HandleKey(int key)
{
    int step = 0;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!FHot)
            return false;
        ButtonClicked(FHot);
        return true;
    case Qt::Key_Left: step = -1; break;
    case Qt::Key_Right: step = 1; break;
    // One row up or down is eight cells.
    case Qt::Key_Up: step = -8; break;
    case Qt::Key_Down: step = 8; break;
    default: return false;
    }
    // Without a hot button the walk starts at the current colour, so the
    // keys go on from what the field shows.
    TQvColorButton* from = FHot;
    // SelectColor may have chosen the default button while the options hide it; the walk must not
    // start there.
    if (!from && FCurrent && !FCurrent->isHidden())
        from = FCurrent;
    // With no starting point the walk yields the default button, or the first cell when that is
    // hidden.
    SetHot(from ? Move(from, step) : Move(nullptr, 1));
    return true;
}

void TQvCustomColorPicker::keyPressEvent(QKeyEvent* event)
{
    if (!HandleKey(event->key()))
        QWidget::keyPressEvent(event);
}

void TQvCustomColorPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ColorToQColor(clBtnFace));
    if (FrameWidth() > 0) {
        // A raised two-pixel frame.
        DrawStateFrame(painter, rect(), 6, psStandard);
    }
    // The buttons take no focus, so the picker shows the focus rectangle for them around its own
    // edge.
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void TQvCustomColorPicker::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Cell size follows the font, so a new font needs a new layout.
    if (event->type() == QEvent::FontChange && !FRebuilding)
        Build();
}

TQvPopupColorPicker::TQvPopupColorPicker(QWidget* parent) : TQvCustomColorPicker(parent)
{
    MakeDropDownWindow(this);
    // The base constructor has already built once; this lays the picker out again now that it is a
    // drop-down window.
    Build();
}

// ---------------------------------------------------------------------------
// TQvColorCombo

TQvColorCombo::TQvColorCombo(QWidget* parent) : TQvCustomComboEdit(parent)
{
    // Has to be set before RefreshText, which asks the picker for the colour's name.
    FPicker = static_cast<TQvPopupColorPicker*>(GetPopup());
    // Named with the base class because the override in this class does nothing.
    TQvCustomComboEdit::SetDirectInput(false);
    RefreshText();
}

QWidget* TQvColorCombo::CreatePopup()
{
    auto* picker = new TQvPopupColorPicker;
    // Cells are sized from the font, so the picker follows the font of the field.
    picker->setFont(font());
    connect(picker, &TQvCustomColorPicker::CloseUp, this, [this] {
        CloseUp(true);
        update();
    });
    // FPicker is read when the signal arrives, not when the connection is made.
    connect(picker, &TQvCustomColorPicker::Changed, this, [this] { SetValue(FPicker->Value()); });
    return picker;
}

// Ignores the request, so direct input stays off as the constructor left it.
void TQvColorCombo::SetDirectInput(bool)
{
}

// Marks the value in the picker and shows its name. Without names the text is empty, which makes
// PaintText stretch the swatch over the field.
void TQvColorCombo::RefreshText()
{
    const QString name = FPicker->SelectColor(FValue);
    TQvCustomComboEdit::SetText(FShowNames ? name : QString());
    updateGeometry(); // the names offered may have changed
    update();
}

QSize TQvColorCombo::minimumSizeHint() const
{
    const QSize field = TQvCustomComboEdit::sizeHint();
    if (!FShowNames)
        return {0, field.height()};
    const QFontMetrics metrics(font());
    // The widest name decides, so the field need not grow when another colour is chosen. A longest
    // name of 80, a field height of 22 and a button of 17 give 80 + 22 + 17 + 4 = 123.
    int longest = metrics.horizontalAdvance(FPicker->Caption(qcDefaultCaption));
    for (const TQvColorButton* cell : FPicker->Cells())
        longest = std::max(longest, metrics.horizontalAdvance(cell->toolTip()));
    // The frames, the square swatch and the gaps around it take the field's
    // height (see PaintText), the drop-down button its width, the flat
    // styles one pixel more; the rest is the text's.
    const int width = longest + field.height() + GetButtonWidth() + 4;
    return {width, field.height()};
}

QSize TQvColorCombo::sizeHint() const
{
    const QSize field = TQvCustomComboEdit::sizeHint();
    return {std::max(field.width(), minimumSizeHint().width()), field.height()};
}

// The comparison also stops repeats: when the picker has reported a colour and ApplySelection
// brings the same one again, OnChanged is not emitted twice.
void TQvColorCombo::SetValue(TColor value)
{
    if (value == FValue)
        return;
    FValue = value;
    RefreshText();
    emit OnChanged();
}

void TQvColorCombo::SetOptions(TQvColorPickerOptions value)
{
    // Read before the picker changes, because its SetOptions may give the default button another
    // colour.
    const TColor oldDefault = FPicker->DefaultButton()->Color();
    FPicker->SetOptions(value);
    // A field that stood on the default stays on it: with cpDefaultNone switched on, clDefault
    // becomes clNone and is reported as a change.
    if (FValue == oldDefault)
        SetValue(FPicker->DefaultButton()->Color());
    RefreshText();
}

void TQvColorCombo::SetShowNames(bool value)
{
    FShowNames = value;
    RefreshText();
}

void TQvColorCombo::SetDefaultCaption(const QString& value)
{
    FPicker->SetCaption(qcDefaultCaption, value);
    RefreshText();
}

// Captions set before this call are kept and the others become empty; without a caption of its
// own, the default colour then has no name in the field.
void TQvColorCombo::Loaded()
{
    FPicker->ResetUnsetCaptions();
    RefreshText();
}

void TQvColorCombo::PreparePopup()
{
    // The picker shows the field's colour without reporting a change.
    const QSignalBlocker block(FPicker);
    FPicker->SetValue(FValue);
    // SetValue returns at once when the picker already holds the value, so the pressed cell is
    // brought up to date separately.
    FPicker->SelectColor(FValue);
}

void TQvColorCombo::ApplySelection()
{
    SetValue(FPicker->Value());
}

// While the drop-down is open the picker gets the keys, except Escape, which closes without
// accepting, and Alt combinations, which go to the base class. Setting key to 0 marks it as used
// up.
void TQvColorCombo::KeyDown(int& key, Qt::KeyboardModifiers shift)
{
    if (DroppedDown()) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The hot cell is taken first, then the drop-down closes accepting.
            FPicker->HandleKey(key);
            CloseUp(true);
        } else if (key == Qt::Key_Escape) {
            CloseUp(false);
        } else if (!(shift & Qt::AltModifier)) {
            FPicker->HandleKey(key);
        } else {
            TQvCustomComboEdit::KeyDown(key, shift);
        }
        key = 0;
        return;
    }
    TQvCustomComboEdit::KeyDown(key, shift);
    // Enter, Escape and Tab still reach the dialog while the drop-down is closed.
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape && key != Qt::Key_Tab &&
        key != Qt::Key_Backtab)
        key = 0;
}

void TQvColorCombo::KeyPress(QChar& key)
{
    TQvCustomComboEdit::KeyPress(key);
    // Typing is ignored; Enter, Escape and Tab go on to the dialog, whose
    // default and cancel buttons take them as from any other field.
    if (key != QLatin1Char('\r') && key != QLatin1Char('\x1b') && key != QLatin1Char('\t'))
        key = QChar();
}

void TQvColorCombo::PaintText(QPainter& painter, const QRect& rect)
{
    QRect r = rect.adjusted(0, 1, 0, -1);
    const QString text = Text();
    int textLeft = r.left() + 2;
    // These two stand for no drawable colour, so they get no swatch and the text starts at the
    // left.
    if (FValue != clNone && FValue != clDefault) {
        QRect swatch = rect.adjusted(2, 2, -2, -2);
        // Beside a name the swatch is square; alone it keeps the full width.
        if (!text.isEmpty())
            swatch.setWidth(swatch.height());
        // The swatch needs another pen, but the text must be drawn with the one the caller set.
        const QPen pen = painter.pen();
        painter.fillRect(swatch, ColorToQColor(FValue));
        painter.setPen(ColorToQColor(clBtnShadow));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(swatch.adjusted(0, 0, -1, -1));
        painter.setPen(pen);
        // QRect::right is the last pixel inside. In a field 20 high starting at 0 the swatch
        // covers 2 to 17, and the text begins at 17 + 1 + 2 = 20.
        textLeft = swatch.right() + 1 + 2;
    }
    painter.drawText(QRect(textLeft, r.top(), r.right() - textLeft + 1, r.height()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    if (IsSelectedLook()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

// ---------------------------------------------------------------------------
// TQvColorDialog

namespace {

// Hue and saturation across, at the middle luminance; a click picks both.
class TSpectrum : public QWidget {
public:
    // Receives hue 0..239 and saturation 0..240, the ranges of the dialog's boxes.
    std::function<void(int hue, int sat)> OnPick;
    explicit TSpectrum(QWidget* parent) : QWidget(parent) { setFixedSize(180, 150); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QImage image(size(), QImage::Format_RGB32);
        // Dividing by width - 1 and height - 1 makes the edges reach the full range: hue 0 to 359
        // from left to right, saturation 255 to 0 from top to bottom.
        for (int x = 0; x < width(); ++x)
            for (int y = 0; y < height(); ++y)
                image.setPixel(x, y,
                               QColor::fromHsl(x * 359 / (width() - 1), 255 - y * 255 / (height() - 1), 128).rgb());
        p.drawImage(0, 0, image);
    }
    void mousePressEvent(QMouseEvent* e) override { Pick(e->position().toPoint()); }
    // Without mouse tracking Qt reports moves only while a button is held, so this is the drag.
    void mouseMoveEvent(QMouseEvent* e) override { Pick(e->position().toPoint()); }

private:
    void Pick(QPoint pt)
    {
        // A drag may leave the widget, so the point is pulled back to its edge. Point (90, 50) of
        // the 180 by 150 area gives hue 90 * 239 / 179 = 120 and saturation 240 - 50 * 240 / 149 =
        // 160.
        const int x = std::clamp(pt.x(), 0, width() - 1);
        const int y = std::clamp(pt.y(), 0, height() - 1);
        if (OnPick)
            OnPick(x * 239 / (width() - 1), 240 - y * 240 / (height() - 1));
    }
};

// Luminance from top (240) to bottom (0) for the current hue and saturation.
class TLumBar : public QWidget {
public:
    std::function<void(int lum)> OnPick;
    // Supplies hue and saturation; its own lightness is ignored. Show sets it and then calls
    // update. A grey reports hue -1, which painting raises to 0.
    QColor Base;
    explicit TLumBar(QWidget* parent) : QWidget(parent) { setFixedSize(16, 150); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        for (int y = 0; y < height(); ++y)
            p.fillRect(
                0, y, width(), 1,
                QColor::fromHsl(std::max(0, Base.hslHue()), Base.hslSaturation(), 255 - y * 255 / (height() - 1)));
    }
    void mousePressEvent(QMouseEvent* e) override { Pick(e->position().toPoint().y()); }
    void mouseMoveEvent(QMouseEvent* e) override { Pick(e->position().toPoint().y()); }

private:
    // Row 0 gives 240, row 149 gives 0 and row 60 gives 240 - 96 = 144; rows outside the bar count
    // as its ends.
    void Pick(int y)
    {
        if (OnPick)
            OnPick(240 - std::clamp(y, 0, height() - 1) * 240 / (height() - 1));
    }
};

// Turns a fraction into the 0..240 scale, 0.5 into 120. Qt gives a hue of -1 for greys, which
// becomes 0.
int To240(double fraction)
{
    return static_cast<int>(std::lround(std::max(0.0, fraction) * 240));
}

} // namespace

// Plain pointers: the widgets are children of the dialog and Qt deletes them with it.
struct TQvColorDialog::TControls {
    TSpectrum* Spectrum;
    TLumBar* LumBar;
    QLabel* Sample;
    QSpinBox* Hue;
    QSpinBox* Sat;
    QSpinBox* Lum;
    QSpinBox* Red;
    QSpinBox* Green;
    QSpinBox* Blue;
};

TQvColorDialog::TQvColorDialog(QWidget* parent) : QDialog(parent), FControls(std::make_unique<TControls>())
{
    setObjectName(QStringLiteral("QvChooseColor"));
    auto* grid = new QGridLayout(this);
    FControls->Spectrum = new TSpectrum(this);
    FControls->Spectrum->setObjectName(QStringLiteral("Spectrum"));
    FControls->LumBar = new TLumBar(this);
    FControls->LumBar->setObjectName(QStringLiteral("LumBar"));
    FControls->Sample = new QLabel(this);
    FControls->Sample->setObjectName(QStringLiteral("Sample"));
    FControls->Sample->setFixedSize(60, 40);
    FControls->Sample->setAutoFillBackground(true);
    grid->addWidget(FControls->Spectrum, 0, 0, 1, 4);
    grid->addWidget(FControls->LumBar, 0, 4);
    grid->addWidget(FControls->Sample, 1, 0, 3, 1);
    // Puts the label in the given column and its box in the next. As buddy of the label, the box
    // gets the focus through the caption's shortcut letter.
    auto addEdit = [&](const char* name, const QString& caption, int max, int row, int column) {
        auto* label = new QLabel(caption, this);
        auto* edit = new QSpinBox(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setRange(0, max);
        label->setBuddy(edit);
        grid->addWidget(label, row, column);
        grid->addWidget(edit, row, column + 1);
        return edit;
    };
    // Hue is a circle, so 240 would be 0 again and the range ends at 239.
    FControls->Hue = addEdit("edtHue", tr("Hu&e:"), 239, 1, 1);
    FControls->Sat = addEdit("edtSat", tr("&Sat:"), 240, 2, 1);
    FControls->Lum = addEdit("edtLum", tr("&Lum:"), 240, 3, 1);
    FControls->Red = addEdit("edtRed", tr("&Red:"), 255, 1, 3);
    FControls->Green = addEdit("edtGreen", tr("&Green:"), 255, 2, 3);
    FControls->Blue = addEdit("edtBlue", tr("Bl&ue:"), 255, 3, 3);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 4, 0, 1, 5);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    for (QSpinBox* e : {FControls->Red, FControls->Green, FControls->Blue})
        connect(e, &QSpinBox::valueChanged, this, [this] { FromRGBEdits(); });
    for (QSpinBox* e : {FControls->Hue, FControls->Sat, FControls->Lum})
        connect(e, &QSpinBox::valueChanged, this, [this] { FromHLSEdits(); });
    // The spectrum leaves the luminance alone; the bar below does the same for hue and saturation.
    FControls->Spectrum->OnPick = [this](int hue, int sat) { SetHLS(hue, FControls->Lum->value(), sat); };
    FControls->LumBar->OnPick = [this](int lum) { SetHLS(FControls->Hue->value(), lum, FControls->Sat->value()); };
    Show(Qt::black);
}

// Defined here because the unique_ptr needs the complete TControls to delete it.
TQvColorDialog::~TQvColorDialog() = default;

TColor TQvColorDialog::Color() const
{
    return QColorToColor(FColor);
}

void TQvColorDialog::SetColor(TColor value)
{
    Show(ColorToQColor(value));
}

// Takes hue, luminance, saturation, while Qt expects saturation before lightness. Hue 80,
// luminance 120 and saturation 240 become 1/3, 0.5 and 1.0, which is pure green.
void TQvColorDialog::SetHLS(int hue, int lum, int sat)
{
    const QColor c = QColor::fromHslF((hue % 240) / 240.0f, sat / 240.0f, lum / 240.0f).toRgb();
    FColor = c;
    Show(c);
    // Keep the HLS the user chose (grey colours have no hue of their own).
    const QSignalBlocker b1(FControls->Hue), b2(FControls->Sat), b3(FControls->Lum);
    FControls->Hue->setValue(hue);
    FControls->Sat->setValue(sat);
    FControls->Lum->setValue(lum);
}

void TQvColorDialog::FromRGBEdits()
{
    if (!FUpdating)
        Show(QColor(FControls->Red->value(), FControls->Green->value(), FControls->Blue->value()));
}

void TQvColorDialog::FromHLSEdits()
{
    if (!FUpdating)
        SetHLS(FControls->Hue->value(), FControls->Lum->value(), FControls->Sat->value());
}

// Brings every control into line with one colour. FUpdating is set throughout, for each setValue
// may signal a change, and an edit handler would then build a colour from boxes that are only
// partly updated.
void TQvColorDialog::Show(const QColor& color)
{
    FUpdating = true;
    FColor = color;
    const QColor hsl = color.toHsl();
    // A hue fraction close to 1, such as 0.999, rounds to 240, which is the same as 0 and beyond
    // the box's range.
    FControls->Hue->setValue(To240(hsl.hslHueF()) % 240);
    FControls->Sat->setValue(To240(hsl.hslSaturationF()));
    FControls->Lum->setValue(To240(hsl.lightnessF()));
    FControls->Red->setValue(color.red());
    FControls->Green->setValue(color.green());
    FControls->Blue->setValue(color.blue());
    QPalette palette = FControls->Sample->palette();
    palette.setColor(QPalette::Window, color);
    FControls->Sample->setPalette(palette);
    FControls->LumBar->Base = color;
    FControls->LumBar->update();
    FUpdating = false;
}

// Runs the dialog modally, starting from color. The result is true and color is replaced only
// after OK; on cancel color stays untouched.
bool ExecuteCustomColorDialog(const QString& caption, TColor& color, QWidget* parent)
{
    TQvColorDialog dialog(parent);
    dialog.setWindowTitle(caption);
    dialog.SetColor(color);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    color = dialog.Color();
    return true;
}

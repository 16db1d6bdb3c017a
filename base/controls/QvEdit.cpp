/*
 * Implements the edit fields as a painted control around a frameless inner line edit, which holds
 * the text, the caret and the keyboard focus. Keys, focus changes and wheel turns reach the inner
 * edit first and are handed to the owner's virtual hooks. Depending on state, either the inner
 * edit shows the text or it shrinks to nothing and the control paints the text itself. On top of
 * that, one class reserves a column for buttons and the next adds a drop-down window that never
 * takes the focus, so opening, key handling and closing are all steered from the field.
 */
#include "base/controls/QvEdit.h"

#include "base/controls/QvSpeedButton.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFocusRect>

// ---------------------------------------------------------------------------
// TQvInternalEdit

TQvInternalEdit::TQvInternalEdit(TQvCustomEdit* owner) : QLineEdit(owner), FOwner(owner)
{
    setFrame(false);
    setFocusPolicy(Qt::StrongFocus);
    setTextMargins(0, 0, 0, 0);
    setContentsMargins(0, 0, 0, 0);
}

// KeyDown() sees the key first, then KeyPress() the character; either can swallow it by setting
// its argument to 0. KeyPressed() follows once the line edit has handled the event, so it finds
// the text already changed. Replacing the character in KeyPress() does not alter what is inserted,
// since the original event is passed on.
void TQvInternalEdit::keyPressEvent(QKeyEvent* event)
{
    if (!FOwner)
        return QLineEdit::keyPressEvent(event);
    int key = event->key();
    FOwner->KeyDown(key, event->modifiers());
    if (key == 0) {
        event->accept();
        return;
    }
    const QString text = event->text();
    QChar ch;
    if (!text.isEmpty()) {
        ch = text.at(0);
        FOwner->KeyPress(ch);
        if (ch.isNull()) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
    if (!ch.isNull())
        FOwner->KeyPressed(ch);
}

void TQvInternalEdit::keyReleaseEvent(QKeyEvent* event)
{
    if (!FOwner)
        return QLineEdit::keyReleaseEvent(event);
    int key = event->key();
    FOwner->KeyUp(key, event->modifiers());
    if (key == 0) {
        event->accept();
        return;
    }
    QLineEdit::keyReleaseEvent(event);
}

void TQvInternalEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (FOwner)
        FOwner->FocusChanged();
}

void TQvInternalEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (FOwner)
        FOwner->FocusChanged();
}

void TQvInternalEdit::wheelEvent(QWheelEvent* event)
{
    if (FOwner && FOwner->DoMouseWheel(event))
        event->accept();
    else
        QLineEdit::wheelEvent(event);
}

// ---------------------------------------------------------------------------
// TQvCustomEdit

TQvCustomEdit::TQvCustomEdit(QWidget* parent) : QWidget(parent), FEdit(new TQvInternalEdit(this))
{
    setAttribute(Qt::WA_Hover);
    // Qt does not clear the background with this attribute, so the paint code has to cover the
    // whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Focus given to the control goes to the inner edit, which is why the focus tests ask FEdit.
    setFocusProxy(FEdit);
    setFocusPolicy(Qt::StrongFocus);
    resize(121, 21);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(FEdit, &QLineEdit::textChanged, this, [this] { Change(); });
    SetColor(clWindow);
    UpdateEditRect();
}

TQvCustomEdit::~TQvCustomEdit()
{
    // The inner edit is a child and is destroyed only in the QWidget destructor; by then it must
    // no longer call the hooks of this object.
    FEdit->Detach();
}

QSize TQvCustomEdit::sizeHint() const
{
    // The 7 pixels are what GetEditRect() takes off the height of a bordered field: a font 16
    // pixels high asks for 23.
    return {121, std::max(21, fontMetrics().height() + 7)};
}

void TQvCustomEdit::SetPaintStyle(TQvPaintStyle value)
{
    FPaintStyle = value;
    UpdateEditRect();
    update();
}

void TQvCustomEdit::SetBorderStyle(TQvBorderStyle value)
{
    if (value == FBorderStyle)
        return;
    FBorderStyle = value;
    // The call is virtual, so derived classes place their buttons again too. Overrides must
    // therefore accept a null event.
    resizeEvent(nullptr);
    update();
}

void TQvCustomEdit::SetDirectInput(bool value)
{
    FDirectInput = value;
    // Both flags act on the same read-only state, so either setter has to combine them; otherwise
    // switching one would cancel the other.
    FEdit->setReadOnly(FReadOnly || !FDirectInput);
    FEdit->deselect();
    UpdateEditRect();
    update();
}

void TQvCustomEdit::SetReadOnly(bool value)
{
    FReadOnly = value;
    FEdit->setReadOnly(FReadOnly || !FDirectInput);
}

void TQvCustomEdit::SetAlignment(Qt::Alignment value)
{
    // Only left and right are supported; anything else falls back to left.
    value &= (Qt::AlignLeft | Qt::AlignRight);
    if (value == 0)
        value = Qt::AlignLeft;
    FAlignment = value;
    FEdit->setAlignment(value | Qt::AlignVCenter);
    UpdateEditRect();
    update();
}

void TQvCustomEdit::SetColor(TColor value)
{
    FColor = value;
    QPalette palette = FEdit->palette();
    // The inner edit fills its own background, so it needs the colour as well as the control.
    palette.setColor(QPalette::Base, ColorToQColor(value));
    FEdit->setPalette(palette);
    update();
}

void TQvCustomEdit::SetDisabledColor(TColor value)
{
    FDisabledColor = value;
    update();
}

bool TQvCustomEdit::TabStop() const
{
    return FEdit->focusPolicy() & Qt::TabFocus;
}

void TQvCustomEdit::SetTabStop(bool value)
{
    // Without a tab stop the field can still be focused by a click.
    FEdit->setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus);
    setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus);
}

QString TQvCustomEdit::Text() const
{
    return FEdit->text();
}

void TQvCustomEdit::SetText(const QString& value)
{
    // The inner edit repaints itself; the control needs an update only when it paints the text.
    FEdit->setText(value);
    if (!EditShowsText())
        update();
}

void TQvCustomEdit::SelectAll()
{
    FEdit->selectAll();
}
int TQvCustomEdit::SelStart() const
{
    return FEdit->hasSelectedText() ? FEdit->selectionStart() : FEdit->cursorPosition();
}
void TQvCustomEdit::SetSelStart(int value)
{
    FEdit->setCursorPosition(value);
}
int TQvCustomEdit::SelLength() const
{
    return FEdit->selectedText().size();
}
void TQvCustomEdit::SetSelLength(int value)
{
    // The selection starts at the current start or caret, so set SelStart first: start 2 and
    // length 3 select characters 2 to 4.
    FEdit->setSelection(SelStart(), value);
}
void TQvCustomEdit::Clear()
{
    FEdit->clear();
}
QString TQvCustomEdit::GetSelTextBuf() const
{
    return FEdit->selectedText();
}

QRect TQvCustomEdit::GetEditRect() const
{
    // An empty result means that the control paints the text. This test must stay the exact
    // opposite of EditShowsText(), or the text would be drawn twice or not at all.
    if (!isEnabled() || !FDirectInput || ((FAlignment & Qt::AlignRight) && !FEdit->hasFocus()))
        return {};
    if (FBorderStyle == bsNone)
        return rect();
    // The corners are inclusive: a field of 121 x 21 gives x 4 to 116 and y 4 to 17, an area of
    // 113 x 14.
    return QRect(QPoint(4, 4), QPoint(width() - 4 - 1, height() - 3 - 1));
}

bool TQvCustomEdit::EditShowsText() const
{
    return isEnabled() && FDirectInput && (!(FAlignment & Qt::AlignRight) || FEdit->hasFocus());
}

void TQvCustomEdit::UpdateEditRect()
{
    const QRect r = GetEditRect();
    // An empty rectangle keeps the edit focusable: it still takes the keys
    // while the control paints the text.
    FEdit->setGeometry(r.isValid() ? r : QRect(0, 0, 0, 0));
}

bool TQvCustomEdit::IsHot() const
{
    // The standard style counts as hot all the time, so its frame does not change under the mouse.
    return underMouse() || FEdit->hasFocus() || EffectivePaintStyle(FPaintStyle) == psStandard;
}

QRect TQvCustomEdit::ContentRect() const
{
    return FBorderStyle == bsSingle ? rect().adjusted(2, 2, -2, -2) : rect();
}

void TQvCustomEdit::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRect r = rect();
    if (FBorderStyle == bsSingle)
        r = DrawStateFrame(painter, r, IsHot() ? 1 : 4, EffectivePaintStyle(FPaintStyle));
    PaintContent(painter, r);
}

void TQvCustomEdit::PaintContent(QPainter& painter, const QRect& rect)
{
    painter.setFont(font());
    const QColor control = ColorToQColor(FColor);
    painter.setPen(control);
    painter.setBrush(Qt::NoBrush);
    // The rim is drawn in the field's colour even when the inside is highlighted, which leaves a
    // thin border around the selection. The pen chosen below is the one PaintText() draws with.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    const QRect r = rect.adjusted(1, 1, -1, -1);
    if (isEnabled() && IsSelectedLook()) {
        painter.fillRect(r, ColorToQColor(clHighlight));
        painter.setPen(ColorToQColor(clHighlightText));
    } else if (isEnabled()) {
        painter.fillRect(r, control);
        painter.setPen(ColorToQColor(clWindowText));
    } else {
        painter.fillRect(r, EffectivePaintStyle(FPaintStyle) == psStandard ? control : ColorToQColor(FDisabledColor));
        painter.setPen(ColorToQColor(clBtnShadow));
    }
    if (!EditShowsText())
        PaintText(painter, r);
}

void TQvCustomEdit::PaintText(QPainter& painter, const QRect& rect)
{
    QRect r = rect.adjusted(0, 1, 0, -1);
    if (FAlignment & Qt::AlignRight)
        painter.drawText(r.adjusted(0, 0, -1, 0), Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, Text());
    else
        painter.drawText(r.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Text());
    if (IsSelectedLook()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

bool TQvCustomEdit::IsSelectedLook() const
{
    // A field without direct input has no caret, so the highlight is what shows its focus.
    return !FDirectInput && FEdit->hasFocus();
}

void TQvCustomEdit::Change()
{
    emit OnChange();
}

void TQvCustomEdit::FocusChanged()
{
    update();
    const bool focused = FEdit->hasFocus();
    // OnEnter and OnExit are emitted only on a real change, however often the hook is called.
    if (focused != FHadFocus) {
        FHadFocus = focused;
        if (focused)
            emit OnEnter();
        else
            emit OnExit();
    }
    // A right-aligned field shows the inner edit only while focused, so its rectangle depends on
    // the focus.
    UpdateEditRect();
}

// The hooks do nothing here; an override consumes a key by setting it to 0.
void TQvCustomEdit::KeyDown(int&, Qt::KeyboardModifiers)
{
}
void TQvCustomEdit::KeyPress(QChar&)
{
}
void TQvCustomEdit::KeyPressed(QChar)
{
}
void TQvCustomEdit::KeyUp(int&, Qt::KeyboardModifiers)
{
}
bool TQvCustomEdit::DoMouseWheel(QWheelEvent*)
{
    return false;
}

void TQvCustomEdit::resizeEvent(QResizeEvent*)
{
    UpdateEditRect();
}

void TQvCustomEdit::mousePressEvent(QMouseEvent* event)
{
    // The inner edit may be empty or smaller than the field, so a click beside it has to pass the
    // focus on.
    if (event->button() == Qt::LeftButton && !FEdit->hasFocus())
        FEdit->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void TQvCustomEdit::enterEvent(QEnterEvent* event)
{
    update();
    QWidget::enterEvent(event);
}

void TQvCustomEdit::leaveEvent(QEvent* event)
{
    update();
    QWidget::leaveEvent(event);
}

void TQvCustomEdit::changeEvent(QEvent* event)
{
    // A disabled field paints its own text, so the inner edit must give up its area, and get it
    // back when enabled.
    if (event->type() == QEvent::EnabledChange) {
        FEdit->setEnabled(isEnabled());
        FEdit->deselect();
        UpdateEditRect();
        update();
    }
    QWidget::changeEvent(event);
}

void TQvCustomEdit::wheelEvent(QWheelEvent* event)
{
    if (DoMouseWheel(event))
        event->accept();
    else
        QWidget::wheelEvent(event);
}

// ---------------------------------------------------------------------------
// TQvCustomButtonsEdit

namespace {

// The width of a vertical scroll bar of the system (at least the classic 17
// pixels, so the arrows stay legible under styles with thin bars).
int SystemScrollBarWidth(const QWidget* widget)
{
    return std::max(17, widget->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, widget));
}

constexpr int SystemEdgeWidth = 2;

} // namespace

TQvCustomButtonsEdit::TQvCustomButtonsEdit(QWidget* parent) : TQvCustomEdit(parent)
{
}

int TQvCustomButtonsEdit::GetButtonWidth() const
{
    const int w = SystemScrollBarWidth(this);
    // With a scroll bar width of 17 the standard style gets 17 pixels and the other styles 13.
    return EffectivePaintStyle(PaintStyle()) == psStandard ? w : w - 2 * SystemEdgeWidth;
}

QRect TQvCustomButtonsEdit::GetEditRect() const
{
    QRect r = TQvCustomEdit::GetEditRect();
    if (!r.isValid())
        return r;
    const TQvPaintStyle style = EffectivePaintStyle(PaintStyle());
    // The extra pixels match the wider column in PaintContent(): from 13 pixels, psFlat cuts 14
    // and psXP 15. An empty rectangle was returned untouched above, as it only says who paints the
    // text.
    int cut = GetButtonWidth();
    if (style != psStandard)
        ++cut;
    if (style == psXP)
        ++cut;
    r.setRight(r.right() - cut);
    return r;
}

void TQvCustomButtonsEdit::SetPaintStyle(TQvPaintStyle value)
{
    for (TQvSpeedButton* b : FButtons)
        b->SetPaintStyle(value);
    TQvCustomEdit::SetPaintStyle(value);
    PositionButtons();
}

QRect TQvCustomButtonsEdit::ButtonColumn() const
{
    // A psXP button leaves a one-pixel frame free: in a field 121 wide, 13 pixels cover x 107 to
    // 119. With a single border in the other styles the margin is 2 pixels.
    const int w = GetButtonWidth();
    if (EffectivePaintStyle(PaintStyle()) == psXP)
        return QRect(width() - w - 1, 1, w, height() - 2);
    if (BorderStyle() == bsSingle)
        return QRect(width() - w - 2, 2, w, height() - 4);
    return QRect(width() - w, 0, w, height());
}

TQvSpeedButton* TQvCustomButtonsEdit::AddButton()
{
    auto* button = new TQvSpeedButton(this);
    button->SetInternal(true);
    button->SetPaintStyle(PaintStyle());
    // A button that took the focus would make the field lose it, and losing it closes the
    // drop-down.
    button->setFocusPolicy(Qt::NoFocus);
    FButtons.push_back(button);
    return button;
}

void TQvCustomButtonsEdit::PaintContent(QPainter& painter, const QRect& rect)
{
    const TQvPaintStyle style = EffectivePaintStyle(PaintStyle());
    const int w = GetButtonWidth();
    QRect column(rect.right() - w + 1, rect.top(), w, rect.height());
    if (style == psFlat)
        column.setLeft(column.left() - 1);
    if (style == psXP)
        column.adjust(-1, -1, 0, 1);
    // IsHot() is not used here because it is true throughout the standard style, whose column
    // should keep the field's colour.
    const bool hot = style != psStandard && (InnerEdit()->hasFocus() || underMouse());
    for (TQvSpeedButton* b : FButtons)
        b->SetHot(hot);
    if (!hot && isEnabled())
        painter.fillRect(column, ColorToQColor(Color()));
    else if (style == psXP && isEnabled())
        painter.fillRect(column, ColorToQColor(FrameColors(psXP, 0).c0));
    else
        painter.fillRect(column, ColorToQColor(clBtnFace));
    // The base class gets only the part left of the column, so text and highlight end before the
    // buttons.
    QRect rest = rect;
    rest.setRight(column.left() - 1);
    TQvCustomEdit::PaintContent(painter, rest);
}

void TQvCustomButtonsEdit::resizeEvent(QResizeEvent* event)
{
    TQvCustomEdit::resizeEvent(event);
    PositionButtons();
}

void TQvCustomButtonsEdit::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        for (TQvSpeedButton* b : FButtons)
            b->setEnabled(isEnabled());
    TQvCustomEdit::changeEvent(event);
}

// ---------------------------------------------------------------------------
// TQvCustomComboEdit

void MakeDropDownWindow(QWidget* popup)
{
    // Unlike a Qt::Popup window, this kind neither takes the keyboard nor closes on an outside
    // click. Keys thus stay with the field, and TQvCustomComboEdit::eventFilter() has to watch for
    // such clicks.
    popup->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint |
                          Qt::X11BypassWindowManagerHint);
    popup->setAttribute(Qt::WA_ShowWithoutActivating);
    popup->setFocusPolicy(Qt::NoFocus);
}

TQvCustomComboEdit::TQvCustomComboEdit(QWidget* parent) : TQvCustomButtonsEdit(parent)
{
    CreateButtons();
    PositionButtons();
}

TQvCustomComboEdit::~TQvCustomComboEdit()
{
    qApp->removeEventFilter(this);
    // The popup has no parent before the first DropDown() and belongs to the field's window
    // afterwards, so it is not deleted along with the field's children.
    delete FPopup.data();
}

void TQvCustomComboEdit::CreateButtons()
{
    FButton = AddButton();
    FButton->SetArrowKind(akDown);
    connect(FButton, &TQvSpeedButton::InternalClick, this, [this] {
        InnerEdit()->setFocus(Qt::MouseFocusReason);
        DropDown();
    });
}

void TQvCustomComboEdit::PositionButtons()
{
    if (FButton)
        FButton->setGeometry(ButtonColumn());
}

QWidget* TQvCustomComboEdit::CreatePopup()
{
    auto* popup = new QWidget;
    MakeDropDownWindow(popup);
    popup->resize(100, 100);
    return popup;
}

QWidget* TQvCustomComboEdit::GetPopup()
{
    // Created on first use rather than in the constructor, so that a derived class's CreatePopup()
    // can take effect.
    if (!FPopup)
        FPopup = CreatePopup();
    return FPopup;
}

bool TQvCustomComboEdit::DroppedDown() const
{
    return FPopup && FPopup->isVisible();
}

void TQvCustomComboEdit::DropDown()
{
    // Works as a toggle: the button, Alt with an arrow key or a click on the field closes an open
    // list without accepting.
    if (DroppedDown()) {
        CloseUp(false);
        return;
    }
    // Emitted before the popup is prepared, so a handler can still fill or change the list. The
    // window flags are passed again to setParent() below, since without them the popup would
    // become an embedded child.
    emit OnDropDown();
    QWidget* popup = GetPopup();
    // A window without a parent is blocked by a modal dialog: the drop-down
    // belongs to the field's window, so a modal dialog holding the field
    // leaves the mouse to it.
    if (popup->parentWidget() != window())
        popup->setParent(window(), popup->windowFlags());
    PreparePopup();
    // A negative width counts characters: -20 with a zero 7 pixels wide gives 140 pixels. A
    // positive one is in pixels, and 0 keeps the size set by PreparePopup().
    if (FDropDownWidth < 0)
        popup->resize(-FDropDownWidth * fontMetrics().horizontalAdvance(QLatin1Char('0')), popup->height());
    else if (FDropDownWidth > 0)
        popup->resize(FDropDownWidth, popup->height());
    const QPoint bottomLeft = mapToGlobal(QPoint(0, height()));
    int x = bottomLeft.x();
    int y = bottomLeft.y();
    if (FDropDownAlign == paRight)
        x = mapToGlobal(QPoint(width(), 0)).x() - popup->width();
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    // On a screen 1080 pixels high, a popup of 106 starting at 1000 would end at 1106, so it opens
    // above the field instead.
    if (s && y + popup->height() > s->geometry().bottom() + 1)
        y = mapToGlobal(QPoint(0, 0)).y() - popup->height();
    popup->move(x, y);
    // The filter sees the events of the whole application, so it is installed only while the popup
    // is open.
    qApp->installEventFilter(this);
    popup->show();
    InnerEdit()->setFocus(Qt::PopupFocusReason);
    FButton->setDown(false);
    FButton->SetPushed(true);
    update();
}

void TQvCustomComboEdit::CloseUp(bool accept)
{
    // The popup is hidden before ApplySelection() runs, so DroppedDown() is already false there,
    // and OnCloseUp comes after the new text is in place. With nothing open, only the button is
    // reset.
    if (DroppedDown()) {
        qApp->removeEventFilter(this);
        FPopup->hide();
        if (accept)
            ApplySelection();
        emit OnCloseUp();
    }
    FButton->setDown(false);
    FButton->SetPushed(false);
    update();
}

bool TQvCustomComboEdit::IsOwnWidget(QObject* object) const
{
    // Climbing the parents also covers inner parts such as the list's scroll bar. The popup needs
    // its own test, as its parent is the window and not this field.
    for (QObject* o = object; o; o = o->parent())
        if (o == this || o == FPopup)
            return true;
    return false;
}

bool TQvCustomComboEdit::eventFilter(QObject* watched, QEvent* event)
{
    // Qt delivers a press to the window object before the widget; without the widget test, a click
    // inside the list would close it. The field's own button is left out too, or it would close
    // the list here and then open it again. The press is not consumed and still reaches its
    // target.
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::NonClientAreaMouseButtonPress) &&
        watched->isWidgetType() && !IsOwnWidget(watched) && DroppedDown())
        CloseUp(false);
    return false;
}

void TQvCustomComboEdit::KeyDown(int& key, Qt::KeyboardModifiers shift)
{
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && (shift & Qt::AltModifier)) {
        key = 0;
        DropDown();
        return;
    }
    TQvCustomButtonsEdit::KeyDown(key, shift);
}

void TQvCustomComboEdit::FocusChanged()
{
    // Closing comes before the base call, so OnCloseUp is emitted ahead of OnExit.
    if (!InnerEdit()->hasFocus() && DroppedDown())
        CloseUp(false);
    TQvCustomButtonsEdit::FocusChanged();
}

bool TQvCustomComboEdit::DoMouseWheel(QWheelEvent* event)
{
    if (DroppedDown()) {
        // The popup never has the focus, so wheel events that arrive at the field are passed on to
        // it.
        QApplication::sendEvent(FPopup, event);
        return true;
    }
    return TQvCustomButtonsEdit::DoMouseWheel(event);
}

void TQvCustomComboEdit::mousePressEvent(QMouseEvent* event)
{
    TQvCustomButtonsEdit::mousePressEvent(event);
    // Without direct input there is no text to click into, so the whole field acts as the button.
    if (event->button() == Qt::LeftButton && !DirectInput())
        DropDown();
}

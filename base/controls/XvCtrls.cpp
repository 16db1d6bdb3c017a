/*
 * Paints a set of small custom controls and turns their mouse events into signals: a bare drawing
 * surface, a panel with a close button, a captioned group box, a label that shortens its text and
 * a button made of pictures. Setters store a value and schedule a repaint; the paint handlers read
 * nothing but the stored state. The panel and the group box also derive their contents margins
 * from the geometry they paint with, so a change of size, header or caption font has to renew
 * both. Hover and press flags are set by the mouse handlers and choose the look at the next paint.
 */
#include "base/controls/XvCtrls.h"

#include "base/controls/QvPaintStyle.h"
#include "base/controls/XvGraphics.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// A one-pixel 3D frame: topLeft on the top and left edges, bottomRight on
// the others; answers the rectangle one pixel in.
QRect Frame3D(QPainter& p, const QRect& r, TColor topLeft, TColor bottomRight)
{
    p.setPen(ColorToQColor(topLeft));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    // Drawn second, so the bottom-left and top-right corner pixels, which both pairs of lines
    // touch, end up in this colour.
    p.setPen(ColorToQColor(bottomRight));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    return r.adjusted(1, 1, -1, -1);
}

// The close cross of the head panel, black or greyed.
void DrawCloseGlyph(QPainter& p, const QRect& r, bool enabled, int offset)
{
    // The offset shifts the whole cross, which the panel uses to show a held button.
    const QPoint c = r.center() + QPoint(offset, offset);
    const auto draw = [&](TColor colour, int shift) {
        p.setPen(QPen(ColorToQColor(colour), 1));
        // Seven rows with two diagonals, each two pixels wide. At d = -3 the points lie at x -3
        // and -2, in the top row for one stroke and in the bottom row for the other, so the cross
        // is 8 wide and 7 high.
        for (int d = -3; d <= 3; ++d) {
            p.drawPoint(c.x() + d + shift, c.y() + d + shift);
            p.drawPoint(c.x() + d + 1 + shift, c.y() + d + shift);
            p.drawPoint(c.x() + d + shift, c.y() - d + shift);
            p.drawPoint(c.x() + d + 1 + shift, c.y() - d + shift);
        }
    };
    if (enabled) {
        draw(clBtnText, 0);
    } else {
        // The light copy goes first, one pixel down and right, so the dark one covers it where
        // they overlap and the cross looks engraved.
        draw(clBtnHighlight, 1);
        draw(clBtnShadow, 0);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// TXvDrawControl

TXvDrawControl::TXvDrawControl(QWidget* parent) : QWidget(parent)
{
}

void TXvDrawControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Without a handler the control stays as Qt left it. The painter lives just for this call, so
    // a handler must not keep a reference to it.
    if (OnDraw)
        OnDraw(this, p);
}

void TXvDrawControl::mousePressEvent(QMouseEvent* event)
{
    // The base handler is not called: it would ignore the event and so pass it on to the parent
    // widget. The same holds for moves and releases below.
    emit OnMouseDown(event);
}
void TXvDrawControl::mouseMoveEvent(QMouseEvent* event)
{
    emit OnMouseMove(event);
}

void TXvDrawControl::mouseReleaseEvent(QMouseEvent* event)
{
    // Listeners get the release before the click, and get it even when the pointer has left the
    // control.
    emit OnMouseUp(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit OnClick();
}

// ---------------------------------------------------------------------------
// TXvHeadPanel

TXvHeadPanel::TXvHeadPanel(QWidget* parent) : QWidget(parent)
{
    // Without tracking, Qt sends moves only while a button is held, and the close button could not
    // light up under the pointer.
    setMouseTracking(true);
    // Qt no longer clears the background, so paintEvent has to cover every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(120, 180);
    // Qt holds back the resize event of a hidden widget until it is shown, so the margins are set
    // here for layouts made before that.
    AdjustClientRect();
}

void TXvHeadPanel::SetHeaderHeight(int value)
{
    if (value == FHeaderHeight)
        return;
    FHeaderHeight = value;
    AdjustClientRect();
    update();
}

void TXvHeadPanel::SetButtonEnabled(bool value)
{
    if (value == FButtonEnabled)
        return;
    FButtonEnabled = value;
    // Moves are ignored while the button is disabled, so an old hover or press would otherwise
    // stay and reappear when it is enabled again.
    FHot = FPressed = false;
    update();
}

void TXvHeadPanel::SetCaption(const QString& value)
{
    FCaption = value;
    update();
}

void TXvHeadPanel::SetColor(TColor value)
{
    FColor = value;
    update();
}

TXvHeadPanel::TLayout TXvHeadPanel::GetLayout() const
{
    // Rectangles as (left, top, right, bottom) with exclusive right and
    // bottom, turned into QRects at the end.
    struct R {
        int l, t, r, b;
        QRect Q() const { return QRect(l, t, r - l, b - t); }
    };
    // For a 120 x 180 panel with a header height of 24: the header spans x 2 to 118 and y 2 to 22,
    // the body y 23 to 178, the button x 97 to 117 and y 3 to 21, and the caption x 8 to 96. The 2
    // pixels left around them hold the frame.
    const R c{0, 0, width(), height()};
    const R header{c.l + 2, c.t + 2, c.r - 2, c.t + FHeaderHeight - 2};
    const R body{c.l + 2, header.b + 1, c.r - 2, c.b - 2};
    const int hh = header.b - header.t;
    const R button{header.r - hh - 2 + 1, header.t + 1, header.r - 1, header.b - 1};
    const R caption{header.l + FHeaderHeight / 4, header.t, button.l - 1, header.b};
    return {header.Q(), body.Q(), button.Q(), caption.Q()};
}

void TXvHeadPanel::AdjustClientRect()
{
    const TLayout l = GetLayout();
    // QRect's right() is the last column inside, hence the - 1: with a width of 120 and a last
    // column of 117 the right margin is 2.
    setContentsMargins(l.Body.left(), l.Body.top(), width() - l.Body.right() - 1, height() - l.Body.bottom() - 1);
}

void TXvHeadPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const TLayout l = GetLayout();
    // The row between header and body belongs to neither: face colour.
    p.fillRect(rect(), ColorToQColor(clBtnFace));
    QRect r = rect();
    // A sunken frame with a raised one directly inside it gives an engraved edge, two pixels wide
    // like the inset in GetLayout.
    r = Frame3D(p, r, clBtnShadow, clBtnHighlight);
    Frame3D(p, r, clBtnHighlight, clBtnShadow);
    p.fillRect(l.Header, ColorToQColor(clBtnFace));
    p.setPen(ColorToQColor(clBtnShadow));
    p.drawLine(l.Header.left(), l.Header.bottom(), l.Header.right(), l.Header.bottom());
    p.fillRect(l.Body, ColorToQColor(FColor));
    p.setFont(font());
    p.setPen(ColorToQColor(clBtnText));
    p.drawText(l.Caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, FCaption);
    p.fillRect(l.Button, ColorToQColor(clBtnFace));
    // The button looks sunken while it is held under the pointer, raised on mere hover and flat
    // otherwise. The cross follows the press alone, so it stays shifted even if hover is lost.
    if (FHot && FPressed)
        Frame3D(p, l.Button, clBtnShadow, clBtnHighlight);
    else if (FHot)
        Frame3D(p, l.Button, clBtnHighlight, clBtnShadow);
    DrawCloseGlyph(p, l.Button, FButtonEnabled, FPressed ? 1 : 0);
}

void TXvHeadPanel::mousePressEvent(QMouseEvent* event)
{
    if (FButtonEnabled && event->button() == Qt::LeftButton &&
        GetLayout().Button.contains(event->position().toPoint())) {
        // Marks that the press began on the button; without it a release there is no click.
        FPressed = true;
        update(GetLayout().Button);
    }
    QWidget::mousePressEvent(event);
}

void TXvHeadPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (FButtonEnabled) {
        const bool inside = GetLayout().Button.contains(event->position().toPoint());
        // Repaints just when the pointer crosses the button's edge, not at every move.
        if (inside != FHot) {
            FHot = inside;
            update(GetLayout().Button);
        }
    }
    QWidget::mouseMoveEvent(event);
}

void TXvHeadPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (FButtonEnabled && FPressed && event->button() == Qt::LeftButton) {
        // Cleared before the signal, so a slot finds the panel already released. The base handler
        // still runs afterwards, so a slot must not delete the panel directly.
        FPressed = false;
        update(GetLayout().Button);
        if (GetLayout().Button.contains(event->position().toPoint()))
            emit OnButtonClick();
    }
    QWidget::mouseReleaseEvent(event);
}

void TXvHeadPanel::leaveEvent(QEvent* event)
{
    if (FHot) {
        // No move event reports the pointer leaving the widget, so hover is dropped here. A press
        // stays noted until its release.
        FHot = false;
        update(GetLayout().Button);
    }
    QWidget::leaveEvent(event);
}

void TXvHeadPanel::resizeEvent(QResizeEvent*)
{
    AdjustClientRect();
    update();
}

// ---------------------------------------------------------------------------
// TCustomXvGroupBox

TCustomXvGroupBox::TCustomXvGroupBox(QWidget* parent) : QWidget(parent), FCaptionFont(font())
{
    resize(185, 105);
    // Computes the first margins, since no resize event arrives before the box is shown.
    Realign();
}

void TCustomXvGroupBox::SetCaption(const QString& value)
{
    FCaption = value;
    update();
}

void TCustomXvGroupBox::SetAlignment(Qt::Alignment value)
{
    FAlignment = value;
    update();
}

void TCustomXvGroupBox::SetSingleBorder(bool value)
{
    FSingleBorder = value;
    // Realign instead of a plain update, because this setting changes the room for the children.
    // The same goes for border width, caption font and style; colours and text need a repaint
    // alone.
    Realign();
}

void TCustomXvGroupBox::SetBorderWidth(int value)
{
    // A negative width is ignored and the old one kept, rather than being set to 0.
    if (value < 0)
        return;
    FBorderWidth = value;
    Realign();
}

void TCustomXvGroupBox::SetCaptionColor(TColor value)
{
    FCaptionColor = value;
    update();
}

void TCustomXvGroupBox::SetCaptionFont(const QFont& value)
{
    FCaptionFont = value;
    Realign();
}

void TCustomXvGroupBox::SetGradientStartColor(TColor value)
{
    FGradientStartColor = value;
    update();
}

void TCustomXvGroupBox::SetGradientEndColor(TColor value)
{
    FGradientEndColor = value;
    update();
}

void TCustomXvGroupBox::SetStyle(TGroupBoxStyle value)
{
    FStyle = value;
    Realign();
}

void TCustomXvGroupBox::SetColor(TColor value)
{
    FColor = value;
    update();
}

int TCustomXvGroupBox::CaptionHeight() const
{
    // "Wy" has a tall capital and a descender, so the height does not depend on the letters of the
    // actual caption. A text height of 12 with a border width of 2 gives 16.
    return QFontMetrics(FCaptionFont).boundingRect(QStringLiteral("Wy")).height() + 2 * FBorderWidth;
}

QRect TCustomXvGroupBox::GetClientRect() const
{
    QRect r = rect();
    // setTop moves the upper edge and leaves the bottom where it is, so the caption's height comes
    // off the contents.
    r.setTop(r.top() + CaptionHeight());
    // Leaves room for the one-pixel lines on the left, right and bottom; the top is taken by the
    // caption band.
    if (FStyle == gsCaption && FSingleBorder)
        r.adjust(1, 0, -1, -1);
    return r;
}

void TCustomXvGroupBox::Realign()
{
    const QRect c = GetClientRect();
    setContentsMargins(c.left(), c.top(), width() - c.right() - 1, height() - c.bottom() - 1);
    update();
}

void TCustomXvGroupBox::DrawCaption(QPainter& painter, const QRect& rect)
{
    Qt::Alignment align = FAlignment;
    if (layoutDirection() == Qt::RightToLeft)
        align = (align & Qt::AlignLeft) ? Qt::AlignRight : (align & Qt::AlignRight) ? Qt::AlignLeft : align;
    painter.setFont(FCaptionFont);
    // Measured with the caption font that is also drawn, so a long caption ends in an ellipsis
    // within the rectangle.
    const QString text = QFontMetrics(FCaptionFont).elidedText(FCaption, Qt::ElideRight, rect.width());
    painter.drawText(rect, static_cast<int>(align | Qt::AlignVCenter) | Qt::TextSingleLine, text);
}

void TCustomXvGroupBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ColorToQColor(FColor));
    // Set before the style is chosen, because DrawCaption paints with whatever pen is current.
    p.setPen(palette().color(QPalette::WindowText));
    switch (FStyle) {
    case gsCaption: PaintCaptionStyle(p); break;
    case gsGradient: PaintGradientStyle(p); break;
    default: PaintStandardStyle(p); break;
    }
}

void TCustomXvGroupBox::PaintStandardStyle(QPainter& p)
{
    const int h = CaptionHeight();
    const QRect text(0, FBorderWidth, width(), h - 2 * FBorderWidth);
    // The caption must come before the line: etched changes the pen, and the text would take that
    // colour.
    DrawCaption(p, text);
    const int textWidth = QFontMetrics(FCaptionFont).horizontalAdvance(FCaption);
    // The text fills the row, so there is no space beside it for the line.
    if (textWidth >= text.width())
        return;
    const int y = text.top() + text.height() / 2;
    // A dark row with a light one below it forms the engraved line. An empty or reversed span is
    // skipped, which happens when the text comes within the 5 pixel gap of the edge.
    auto etched = [&](int x1, int x2) { // x2 exclusive
        if (x2 <= x1)
            return;
        p.setPen(ColorToQColor(clBtnShadow));
        p.drawLine(x1, y, x2 - 1, y);
        p.setPen(ColorToQColor(clBtnHighlight));
        p.drawLine(x1, y + 1, x2 - 1, y + 1);
    };
    const int w = width();
    if (FAlignment & Qt::AlignRight) {
        etched(0, w - textWidth - 5);
    } else if (FAlignment & Qt::AlignHCenter) {
        // At a width of 185 and a text width of 60, the left part ends before 62 - 5 = 57 and the
        // right part starts at 30 + 92 + 5 = 127, leaving 5 pixels on both sides of the text at 62
        // to 121.
        etched(0, (w - textWidth) / 2 - 5);
        etched(textWidth / 2 + w / 2 + 5, w);
    } else {
        etched(textWidth + 5, w);
    }
}

void TCustomXvGroupBox::PaintCaptionStyle(QPainter& p)
{
    const int h = CaptionHeight();
    const QColor caption = ColorToQColor(FCaptionColor);
    // The border width acts as a switch here: the lines are one pixel thick whatever its value. No
    // top line is drawn, as the band covers that edge.
    if (FSingleBorder && FBorderWidth > 0) {
        p.setPen(caption);
        p.drawLine(0, 0, 0, height() - 1);
        p.drawLine(0, height() - 1, width() - 1, height() - 1);
        p.drawLine(width() - 1, height() - 1, width() - 1, 0);
    }
    const QRect band(0, 0, width(), h + 4);
    p.fillRect(band, caption);
    // The border lines may have left the pen in the band's own colour, in which the caption would
    // not be seen.
    p.setPen(palette().color(QPalette::WindowText));
    DrawCaption(p, band.adjusted(5, FBorderWidth, -5, -FBorderWidth));
}

void TCustomXvGroupBox::PaintGradientStyle(QPainter& p)
{
    const int h = CaptionHeight();
    // Exactly as high as CaptionHeight, so the gradient ends where the contents begin.
    const QRect band(0, 0, width(), h);
    GradientFill(p, band, FGradientStartColor, FGradientEndColor, true);
    DrawCaption(p, band.adjusted(5, FBorderWidth, -5, -FBorderWidth));
}

void TCustomXvGroupBox::enterEvent(QEnterEvent* event)
{
    emit OnMouseEnter();
    QWidget::enterEvent(event);
}

void TCustomXvGroupBox::leaveEvent(QEvent* event)
{
    emit OnMouseLeave();
    QWidget::leaveEvent(event);
}

// ---------------------------------------------------------------------------
// TXvEllipsisLabel

TXvEllipsisLabel::TXvEllipsisLabel(QWidget* parent) : QWidget(parent)
{
    // A copy taken at construction: a later setFont on the label does not reach it, so a new base
    // font calls for SetHightlighFont as well.
    FHightlighFont = font();
    FHightlighFont.setUnderline(true);
}

void TXvEllipsisLabel::SetCaption(const QString& value)
{
    FCaption = value;
    update();
}

void TXvEllipsisLabel::SetKind(TEllipsisKind value)
{
    FKind = value;
    update();
}

void TXvEllipsisLabel::SetHightlighFont(const QFont& value)
{
    FHightlighFont = value;
    update();
}

void TXvEllipsisLabel::SetCenteredVertically(bool value)
{
    FCenteredVertically = value;
    update();
}

void TXvEllipsisLabel::SetDisableColor(TColor value)
{
    FDisableColor = value;
    update();
}

void TXvEllipsisLabel::SetAlignment(Qt::Alignment value)
{
    FAlignment = value;
    update();
}

void TXvEllipsisLabel::SetWordWrap(bool value)
{
    FWordWrap = value;
    update();
}

void TXvEllipsisLabel::SetTransparent(bool value)
{
    FTransparent = value;
    update();
}

void TXvEllipsisLabel::SetColor(TColor value)
{
    FColor = value;
    update();
}

QString TXvEllipsisLabel::ShownText() const
{
    // Must be the font paintEvent draws with, or the shortened text could be too wide or cut too
    // early.
    const QFontMetrics fm(FHover && FHightlighting ? FHightlighFont : font());
    // Cutting in the middle keeps both the start and the end of the caption readable, such as the
    // drive and the file name of a path.
    if (FKind == ekFile)
        return fm.elidedText(FCaption, Qt::ElideMiddle, width());
    if (FKind == ekEnd)
        return fm.elidedText(FCaption, Qt::ElideRight, width());
    return FCaption;
}

void TXvEllipsisLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!FTransparent)
        p.fillRect(rect(), ColorToQColor(FColor));
    p.setFont(FHover && FHightlighting ? FHightlighFont : font());
    QColor colour = palette().color(QPalette::WindowText);
    // Being disabled wins over hover, so a disabled label never turns blue.
    if (!isEnabled())
        colour = ColorToQColor(FDisableColor);
    else if (FHover && FHightlighting)
        colour = QColor(Qt::blue);
    p.setPen(colour);
    int flags = static_cast<int>(FAlignment) | Qt::TextExpandTabs;
    // Wrapping applies to the unshortened kind alone, since the other two are already cut to the
    // width of one line.
    if (FWordWrap && FKind == ekNone)
        flags |= Qt::TextWordWrap;
    // Vertical centring also forces a single line, so line breaks in the caption are drawn as
    // spaces.
    if (FCenteredVertically)
        flags |= Qt::AlignVCenter | Qt::TextSingleLine;
    p.drawText(rect(), flags, ShownText());
}

void TXvEllipsisLabel::enterEvent(QEnterEvent* event)
{
    // Hover is recorded only while highlighting is on; otherwise entering causes no repaint.
    if (FHightlighting) {
        FHover = true;
        update();
    }
    QWidget::enterEvent(event);
}

void TXvEllipsisLabel::leaveEvent(QEvent* event)
{
    if (FHightlighting) {
        FHover = false;
        update();
    }
    QWidget::leaveEvent(event);
}

void TXvEllipsisLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // Hover ends with the click, so the label goes back to its normal look until the pointer
        // enters again. This comes before the signal, so a slot already sees the plain state.
        FHover = false;
        update();
        emit OnClick();
    }
}

// ---------------------------------------------------------------------------
// TXvImageButton

TXvImageButton::TXvImageButton(QWidget* parent) : QWidget(parent)
{
    resize(75, 25);
}

void TXvImageButton::SetPicture(const QPixmap& value)
{
    FPicture = value;
    update();
}

void TXvImageButton::SetHotPicture(const QPixmap& value)
{
    FHotPicture = value;
    update();
}

void TXvImageButton::SetDownPicture(const QPixmap& value)
{
    FDownPicture = value;
    update();
}

void TXvImageButton::SetDisablePicture(const QPixmap& value)
{
    FDisablePicture = value;
    update();
}

void TXvImageButton::SetCaption(const QString& value)
{
    FCaption = value;
    update();
}

void TXvImageButton::SetShowCaption(bool value)
{
    FShowCaption = value;
    update();
}

void TXvImageButton::SetStretch(bool value)
{
    FStretch = value;
    update();
}

void TXvImageButton::SetTransparent(bool value)
{
    FTransparent = value;
    update();
}

const QPixmap& TXvImageButton::CurrentPicture() const
{
    // Disabled comes first and overrides hover and press. A press shows the down picture only
    // together with hover, and the normal one otherwise. There is no fall-back to the normal
    // picture when the chosen one is null; paintEvent then draws a hatched area.
    if (!isEnabled())
        return FDisablePicture;
    if (!FPressed)
        return FHover ? FHotPicture : FPicture;
    return FHover ? FDownPicture : FPicture;
}

void TXvImageButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPixmap& picture = CurrentPicture();
    QRect caption = rect();
    if (!picture.isNull()) {
        // An opaque picture covers its rectangle; a transparent one keeps its mask.
        QPixmap shown = picture;
        // An alpha picture is first laid over the button colour, so that whatever is behind the
        // control does not show through.
        if (!FTransparent && picture.hasAlpha()) {
            QPixmap opaque(picture.size());
            opaque.fill(palette().color(QPalette::Button));
            QPainter op(&opaque);
            op.drawPixmap(0, 0, picture);
            // The painter has to end before the pixmap it works on is copied and drawn.
            op.end();
            shown = opaque;
        }
        if (FStretch) {
            p.drawPixmap(rect(), shown);
        } else {
            p.drawPixmap(0, 0, shown);
            // An unstretched picture sits at the top left and the caption is centred on it, not on
            // the control: with a 16 x 16 picture the text goes into that square even on a 75 x 25
            // button.
            caption = QRect(QPoint(0, 0), shown.size());
        }
    } else {
        p.fillRect(rect(), QBrush(ColorToQColor(clBtnShadow), Qt::FDiagPattern));
    }
    if (FPressed)
        caption.adjust(2, 2, 0, 0);
    if (FShowCaption) {
        p.setFont(font());
        p.setPen(isEnabled() ? palette().color(QPalette::ButtonText) : ColorToQColor(clBtnShadow));
        p.drawText(caption, Qt::AlignCenter | Qt::TextSingleLine, FCaption);
    }
}

void TXvImageButton::enterEvent(QEnterEvent* event)
{
    FHover = true;
    update();
    QWidget::enterEvent(event);
}

void TXvImageButton::leaveEvent(QEvent* event)
{
    FHover = false;
    update();
    QWidget::leaveEvent(event);
}

void TXvImageButton::mousePressEvent(QMouseEvent* event)
{
    // Other buttons leave the state alone. The base is not called, so the press is not handed on
    // to the parent.
    if (event->button() == Qt::LeftButton) {
        FPressed = true;
        update();
    }
}

void TXvImageButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The flag is saved because it is cleared before the signal, so a slot finds the button up. A
    // click needs a press that began here and a release inside.
    const bool wasPressed = FPressed;
    FPressed = false;
    update();
    if (wasPressed && rect().contains(event->position().toPoint()))
        emit OnClick();
}

void TXvImageButton::changeEvent(QEvent* event)
{
    // The enabled state selects the picture and the caption colour, so a change of it must
    // repaint.
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

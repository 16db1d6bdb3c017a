/*
 * A hand-painted button with radio-like groups, alignment inside its parent and auto-repeat. The
 * setters for its looks store a field and schedule a repaint; paintEvent then works from those
 * fields, going from GetDrawState to the frame, the face and PaintContent. For groups and
 * alignment the button finds its direct siblings through the parent and changes them itself. A
 * mouse press emits InternalClick and, with auto-repeat on, takes over the one shared timer, which
 * the release or the button's destruction gives back.
 */
#include "base/controls/QvSpeedButton.h"

#include "base/controls/QvImages.h"
#include "base/controls/QvWindowHooker.h"

#include <QCoreApplication>
#include <QEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

// One repeat timer for all buttons; the owner is the button whose arrow is
// held.
QPointer<QTimer> SharedTimer;
QPointer<TQvSpeedButton> SharedTimerOwner;

} // namespace

TQvSpeedButton::TQvSpeedButton(QWidget* parent) : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    TQvWindowHooker::Instance();
    connect(this, &QAbstractButton::clicked, this, &TQvSpeedButton::Clicked);
}

TQvSpeedButton::~TQvSpeedButton() { StopRepeat(); }

QTimer* TQvSpeedButton::RepeatTimer()
{
    if (!SharedTimer) {
        // Owned by the application object, so it lives as long as the buttons can.
        SharedTimer = new QTimer(QCoreApplication::instance());
    }
    return SharedTimer;
}

TQvSpeedButton* TQvSpeedButton::RepeatTimerOwner() { return SharedTimerOwner; }

void TQvSpeedButton::SetDown(bool value)
{
    if (FGroupIndex == 0)
        value = false;
    if (value == FDown)
        return;
    FDown = value;
    // FDown is set before the siblings are raised, so the group never passes through a state with
    // none down.
    if (FDown)
        RaiseGroup();
    update();
}

void TQvSpeedButton::SetGroupIndex(int value)
{
    if (value == FGroupIndex)
        return;
    FGroupIndex = value;
    if (FDown)
        RaiseGroup();
}

// Writes the siblings' FDown directly instead of calling SetDown, so no sibling starts a round of
// its own. It skips this button, which must already be down when it is called.
void TQvSpeedButton::RaiseGroup()
{
    if (FGroupIndex == 0 || !parentWidget())
        return;
    for (TQvSpeedButton* other : parentWidget()->findChildren<TQvSpeedButton*>(Qt::FindDirectChildrenOnly))
        if (other != this && other->FGroupIndex == FGroupIndex && other->FDown) {
            other->FDown = false;
            other->update();
        }
}

void TQvSpeedButton::Clicked()
{
    if (FGroupIndex == 0)
        return;
    // A click on a button that is down raises it only with AllowAllUp; otherwise SetDown(true)
    // changes nothing and the group keeps its down button.
    if (FDown && FAllowAllUp)
        SetDown(false);
    else
        SetDown(true);
}

void TQvSpeedButton::SetLayout(int value)
{
    if (value != FLayout) {
        FLayout = value;
        update();
    }
}

void TQvSpeedButton::SetMargin(int value)
{
    if (value != FMargin) {
        FMargin = value;
        update();
    }
}

void TQvSpeedButton::SetSpacing(int value)
{
    if (value != FSpacing) {
        FSpacing = value;
        update();
    }
}

void TQvSpeedButton::SetAlign(int value)
{
    // Values outside the enum's range are ignored.
    if (value < alNone || value > alClient || value == FAlign)
        return;
    FAlign = value;
    if (QWidget* parent = parentWidget()) {
        // Removing the filter first means a change of alignment leaves a single filter, and a
        // change to alNone leaves none.
        parent->removeEventFilter(this);
        if (FAlign != alNone)
            parent->installEventFilter(this);
        AlignButtons(parent);
    }
}

// Cuts strips off the parent's area and gives client buttons the rest. In a 200 by 100 parent, a
// top button 20 high gets 200 by 20, a left one 30 wide then gets 30 by 80, and a client one gets
// 170 by 80 at (30, 20). Several client buttons get the same rectangle.
void TQvSpeedButton::AlignButtons(QWidget* parent)
{
    // setGeometry below can lead to resizeEvent, which calls this method again; the flag ends that
    // nested call at once.
    static bool aligning = false;
    if (aligning)
        return;
    aligning = true;
    QRect area = parent->rect();
    const auto buttons = parent->findChildren<TQvSpeedButton*>(Qt::FindDirectChildrenOnly);
    for (int align : {alTop, alBottom, alLeft, alRight, alClient})
        for (TQvSpeedButton* b : buttons) {
            if (b->FAlign != align)
                continue;
            QRect r;
            switch (align) {
            case alTop:
                r = QRect(area.left(), area.top(), area.width(), b->height());
                // QRect's bottom() and right() are the last pixel inside, hence the 1 added or
                // taken in each case.
                area.setTop(r.bottom() + 1);
                break;
            case alBottom:
                r = QRect(area.left(), area.bottom() - b->height() + 1, area.width(), b->height());
                area.setBottom(r.top() - 1);
                break;
            case alLeft:
                r = QRect(area.left(), area.top(), b->width(), area.height());
                area.setLeft(r.right() + 1);
                break;
            case alRight:
                r = QRect(area.right() - b->width() + 1, area.top(), b->width(), area.height());
                area.setRight(r.left() - 1);
                break;
            default: r = area; break;
            }
            b->setGeometry(r);
        }
    aligning = false;
}

bool TQvSpeedButton::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees the event before the parent handles it, but the parent's rect already has
    // the new size. The event is passed on, not consumed.
    if (watched == parentWidget() && event->type() == QEvent::Resize && FAlign != alNone)
        AlignButtons(parentWidget());
    return QAbstractButton::eventFilter(watched, event);
}

void TQvSpeedButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    // A new size of this button moves its neighbours too, so the whole parent is laid out again.
    if (FAlign != alNone && parentWidget())
        AlignButtons(parentWidget());
}

void TQvSpeedButton::SetGlyph(const QImage& value)
{
    // The 32-bit format lets the loop below write pixels as QRgb. It always has an alpha channel,
    // so the test for one has to look at the source image.
    FGlyph = value.convertToFormat(QImage::Format_ARGB32);
    if (!FGlyph.isNull() && !value.hasAlphaChannel()) {
        // Read before the loop, which clears this very pixel when it reaches the last row.
        const QRgb key = FGlyph.pixel(0, FGlyph.height() - 1);
        for (int y = 0; y < FGlyph.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(FGlyph.scanLine(y));
            for (int x = 0; x < FGlyph.width(); ++x)
                if (line[x] == key)
                    line[x] = 0;
        }
    }
    update();
}

void TQvSpeedButton::SetNumGlyphs(int value)
{
    value = std::clamp(value, 1, 4);
    if (value != FNumGlyphs) {
        FNumGlyphs = value;
        update();
    }
}

QPixmap TQvSpeedButton::StateGlyph() const
{
    if (FGlyph.isNull())
        return {};
    enum { Up, Disabled, Pressed, StaysDown };
    int index = Up;
    // Disabled wins over pressed, and pressed over staying down.
    if (!isEnabled())
        index = Disabled;
    else if (isDown() || FPushed)
        index = Pressed;
    else if (FDown && FGroupIndex != 0)
        index = StaysDown;
    // A glyph 64 wide with 4 pictures gives 16 each, so the pressed one (index 2) starts at x 32.
    const int width = FGlyph.width() / FNumGlyphs;
    const auto picture = [&](int i) { return QPixmap::fromImage(FGlyph.copy(i * width, 0, width, FGlyph.height())); };
    if (index < FNumGlyphs)
        return picture(index);
    if (index == Disabled) {
        const QPixmap up = picture(Up);
        return QIcon(up).pixmap(up.size(), QIcon::Disabled);
    }
    return picture(Up);
}

void TQvSpeedButton::SetTransparent(bool value)
{
    if (value != FTransparent) {
        FTransparent = value;
        update();
    }
}

void TQvSpeedButton::SetFlat(bool value)
{
    if (value)
        SetPaintStyle(psFlat);
}

void TQvSpeedButton::SetFramed(bool value)
{
    if (value != FFramed) {
        FFramed = value;
        update();
    }
}

void TQvSpeedButton::SetImageIndex(int value)
{
    if (value != FImageIndex) {
        FImageIndex = value;
        update();
    }
}

void TQvSpeedButton::SetImageList(IQvImageList* value)
{
    if (value != FImageList) {
        FImageList = value;
        update();
    }
}

void TQvSpeedButton::SetInternal(bool value)
{
    if (value != FInternal) {
        FInternal = value;
        update();
    }
}

void TQvSpeedButton::SetPaintStyle(TQvPaintStyle value)
{
    FPaintStyle = value;
    update();
}

void TQvSpeedButton::SetArrowKind(TQvArrowKind value)
{
    if (value != FArrowKind) {
        FArrowKind = value;
        update();
    }
}

void TQvSpeedButton::SetHot(bool value)
{
    if (value != FHot) {
        FHot = value;
        update();
    }
}

void TQvSpeedButton::SetPushed(bool value)
{
    if (value != FPushed) {
        FPushed = value;
        update();
    }
}

bool TQvSpeedButton::MouseOver() const { return FMouseInside; }

// FDown counts only together with a group index, as SetGroupIndex(0) leaves FDown as it was.
bool TQvSpeedButton::IsPressed() const { return isDown() || (FDown && FGroupIndex != 0) || FPushed; }

// The numbers depend on FInternal and the style: 6 is an unpressed button in psStandard, but a hot
// internal one in other styles. Outside psStandard, a button that is not internal gives 7 when
// down in its group, 8 when also hot, and 0 when only held by the mouse.
int TQvSpeedButton::GetDrawState() const
{
    const bool pressed = IsPressed();
    const bool hot = (MouseOver() && isEnabled()) || FHot;
    const bool standard = EffectivePaintStyle(FPaintStyle) == psStandard;
    if (!FInternal) {
        if (standard)
            return pressed ? 2 : 6;
        if (!pressed)
            return hot ? 5 : 2;
        if (FDown)
            return hot ? 8 : 7;
        return 0;
    }
    if (standard)
        return pressed ? 3 : 6;
    if (pressed)
        return 9;
    return hot ? 6 : 3;
}

void TQvSpeedButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRect r = rect();
    if (FFramed) {
        painter.setPen(ColorToQColor(clBtnShadow));
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    const int state = GetDrawState();
    const TQvPaintStyle style = EffectivePaintStyle(FPaintStyle);
    const QRect interior = DrawStateFrame(painter, r, state, style);
    if (!FTransparent)
        painter.fillRect(interior, ColorToQColor(style == psStandard ? clBtnFace : FrameColors(style, state).c1));
    int offset = 0;
    if (style != psXP) {
        if (IsPressed())
            offset = 1;
        const bool exclusive = FDown && FGroupIndex != 0;
        const bool hot = (MouseOver() && isEnabled()) || FHot;
        // The pattern marks a button staying down in its group while it is not hot. The extra
        // MouseOver test matters for a disabled button: outside psStandard it loses the pattern
        // under the pointer.
        if (exclusive && !hot && (style == psStandard || !MouseOver())) {
            painter.fillRect(interior, QBrush(ColorToQColor(clBtnHighlight), Qt::Dense4Pattern));
        }
    }
    PaintContent(painter, interior, offset);
}

void TQvSpeedButton::PaintContent(QPainter& painter, const QRect& interior, int offset)
{
    const TQvPaintStyle style = EffectivePaintStyle(FPaintStyle);
    const QRect all = rect();
    // An arrow replaces both image and caption, and is placed by the whole widget, not the
    // interior. A button 16 wide and 10 high gives s = 2, x = 7 and y = 4 before the offset.
    if (FArrowKind != akNone) {
        const int s = std::min(all.height() / 4, all.width() / 4);
        const int x = all.left() + ((all.width() + 1) / 2 - 1) + offset;
        const int y = all.top() + ((all.height() - s + 1 + 1) / 2 - 1) + offset;
        DrawArrowGlyph(painter, x, y, s, FArrowKind == akUp, isEnabled(), FPushed || FDown, style);
        return;
    }
    painter.save();
    painter.setClipRect(interior);
    QRect captionRect = interior.translated(offset, offset);
    const bool useList = FImageList && FImageIndex >= 0;
    QPixmap image;
    QRect imageArea;
    if (useList) {
        image = FImageList->Image(FImageIndex);
        // Four more than the image leaves 2 pixels on each side once it is centred: a width of 16
        // gives an area of 20.
        const int areaWidth = FImageList->ImageSize().width() + 4;
        switch (FLayout) {
        case blGlyphLeft:
            imageArea = QRect(captionRect.left(), captionRect.top(), areaWidth, captionRect.height());
            captionRect.setLeft(imageArea.right() + 1);
            break;
        case blGlyphRight:
            imageArea = QRect(captionRect.right() - areaWidth + 1, captionRect.top(), areaWidth, captionRect.height());
            captionRect.setRight(imageArea.left() - 1);
            break;
        // For the top and bottom layouts the image takes the whole area, and the empty rectangle
        // fails the test further down, so no caption is drawn.
        default:
            imageArea = captionRect;
            captionRect = QRect();
            break;
        }
    } else if (!FGlyph.isNull() || !icon().isNull()) {
        // The glyph wins over the icon, and FLayout is not consulted: the image stands left of the
        // caption, or in the middle without one.
        image =
            !FGlyph.isNull() ? StateGlyph() : icon().pixmap(iconSize(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
        imageArea = QRect(captionRect.left(), captionRect.top(), image.width() + 4, captionRect.height());
        if (!text().isEmpty())
            captionRect.setLeft(imageArea.right() + 1);
        else
            imageArea = captionRect;
    }
    if (!image.isNull()) {
        const int x = imageArea.left() + (imageArea.width() - image.width()) / 2;
        const int y = imageArea.top() + (imageArea.height() - image.height()) / 2;
        const bool downPressed = isDown() || (FDown && FGroupIndex != 0);
        if (useList && style == psXP && MouseOver() && isEnabled() && !downPressed) {
            // Raised look: a shadow-coloured silhouette below and to the right.
            QPixmap shadow(image.size());
            shadow.fill(Qt::transparent);
            QPainter sp(&shadow);
            sp.drawPixmap(0, 0, image);
            // SourceIn keeps the image's alpha and replaces its colour, which makes the
            // silhouette.
            sp.setCompositionMode(QPainter::CompositionMode_SourceIn);
            sp.fillRect(shadow.rect(), ColorToQColor(clBtnShadow));
            sp.end();
            painter.drawPixmap(x + 1, y + 1, shadow);
            painter.drawPixmap(x - 1, y - 1, image);
        } else if (useList && !isEnabled()) {
            QIcon greyed(image);
            painter.drawPixmap(x, y, greyed.pixmap(image.size(), QIcon::Disabled));
        } else {
            painter.drawPixmap(x, y, image);
        }
    }
    if (captionRect.isValid() && !captionRect.isEmpty() && !text().isEmpty()) {
        painter.setFont(font());
        const QFontMetrics fm(font());
        const int tw = fm.horizontalAdvance(text());
        const int x = captionRect.left() + (captionRect.width() - tw) / 2;
        // drawText takes the baseline, so the ascent is added to the top of the centred line.
        const int y = captionRect.top() + (captionRect.height() - fm.height()) / 2 + fm.ascent();
        // Etched look: the light copy goes first, one pixel down and right, and the dark one is
        // drawn over it.
        if (!isEnabled()) {
            painter.setPen(ColorToQColor(clBtnHighlight));
            painter.drawText(x + 1, y + 1, text());
            painter.setPen(ColorToQColor(clBtnShadow));
        } else if (style == psXP && FDown && MouseOver()) {
            painter.setPen(ColorToQColor(clHighlightText));
        } else {
            painter.setPen(ColorToQColor(clBtnText));
        }
        painter.drawText(x, y, text());
    }
    painter.restore();
}

void TQvSpeedButton::mousePressEvent(QMouseEvent* event)
{
    QAbstractButton::mousePressEvent(event);
    if (!isDown())
        return;
    emit InternalClick();
    if (FAutoRepeat) {
        QTimer* timer = RepeatTimer();
        // The timer may still be wired to another button, which would then get this button's ticks
        // as well.
        timer->disconnect();
        SharedTimerOwner = this;
        connect(timer, &QTimer::timeout, this, [this, timer] {
            // The first tick comes after the repeat delay, and from then on the repeat interval
            // applies. The next press sets the delay again.
            timer->setInterval(KeyboardRepeatInterval());
            emit InternalClick();
        });
        timer->setInterval(KeyboardRepeatDelay());
        timer->start();
    }
}

void TQvSpeedButton::mouseMoveEvent(QMouseEvent* event)
{
    QAbstractButton::mouseMoveEvent(event);
    // Dragging off the held button pauses the ticks, and coming back resumes them at the interval
    // last set. Ownership stays, so a release outside still ends the repeat.
    if (SharedTimerOwner == this && SharedTimer) {
        const bool inside = rect().contains(event->position().toPoint());
        if (inside && !SharedTimer->isActive())
            SharedTimer->start();
        else if (!inside && SharedTimer->isActive())
            SharedTimer->stop();
    }
}

void TQvSpeedButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Comes before the base class, which may emit clicked: a slot that runs its own event loop
    // would otherwise still get ticks.
    StopRepeat();
    QAbstractButton::mouseReleaseEvent(event);
}

// Does nothing unless this button is the owner, so releasing or destroying one button cannot stop
// the repeat of another.
void TQvSpeedButton::StopRepeat()
{
    if (SharedTimerOwner == this && SharedTimer) {
        SharedTimer->stop();
        SharedTimer->disconnect();
        SharedTimerOwner = nullptr;
    }
}

void TQvSpeedButton::enterEvent(QEnterEvent* event)
{
    FMouseInside = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TQvSpeedButton::leaveEvent(QEvent* event)
{
    FMouseInside = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TQvSpeedButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        MarkXPPaletteDirty();
        update();
    }
    QAbstractButton::changeEvent(event);
}

bool TQvSpeedButton::hitButton(const QPoint& pos) const { return rect().contains(pos); }

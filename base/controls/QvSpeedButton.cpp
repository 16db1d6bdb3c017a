#include "base/controls/QvSpeedButton.h"

#include "base/controls/QvImages.h"
#include "base/controls/QvWindowHooker.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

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

bool TQvSpeedButton::IsPressed() const { return isDown() || (FDown && FGroupIndex != 0) || FPushed; }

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
    painter.fillRect(interior, ColorToQColor(style == psStandard ? clBtnFace : FrameColors(style, state).c1));
    int offset = 0;
    if (style != psXP) {
        if (IsPressed())
            offset = 1;
        const bool exclusive = FDown && FGroupIndex != 0;
        const bool hot = (MouseOver() && isEnabled()) || FHot;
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
        default:
            imageArea = captionRect;
            captionRect = QRect();
            break;
        }
    } else if (!icon().isNull()) {
        image = icon().pixmap(iconSize(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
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
        const int y = captionRect.top() + (captionRect.height() - fm.height()) / 2 + fm.ascent();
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
        timer->disconnect();
        SharedTimerOwner = this;
        connect(timer, &QTimer::timeout, this, [this, timer] {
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
    StopRepeat();
    QAbstractButton::mouseReleaseEvent(event);
}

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

/*
 * Draws and lays out plain dialog controls by hand where Qt's own look is not wanted. Setters
 * store a value and ask for a repaint, and the paint handlers rebuild the picture from the stored
 * fields and the current size. The radio group keeps real QRadioButton children, which hold the
 * selection themselves, so the selected index is read from them and not stored. Whatever changes
 * its items, columns, caption or size runs the same arranging step, while painting covers just the
 * frame and caption around the buttons.
 */
#include "base/controls/XPControls.h"

#include "base/controls/QvPaintStyle.h"

#include <QHeaderView>
#include <QPainter>
#include <QRadioButton>

bool UseThemes()
{
    return false;
}

// ---------------------------------------------------------------------------
// TXPTabSheet

TXPTabSheet::TXPTabSheet(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
}

void TXPTabSheet::SetBodyTexture(bool value)
{
    // Without this test, setting the same value again would hide and show a visible sheet for
    // nothing.
    if (value == FBodyTexture)
        return;
    FBodyTexture = value;
    // A shown sheet is shown again, as a page control would.
    if (isVisible()) {
        hide();
        show();
    }
}

// ---------------------------------------------------------------------------
// TXPPanel

TXPPanel::TXPPanel(QWidget* parent) : QWidget(parent)
{
    resize(185, 41);
}

void TXPPanel::SetCaption(const QString& value)
{
    FCaption = value;
    update();
}

void TXPPanel::SetBevelOuter(TBevelCut value)
{
    FBevelOuter = value;
    update();
}

void TXPPanel::SetBevelInner(TBevelCut value)
{
    FBevelInner = value;
    update();
}

void TXPPanel::SetBorderWidth(int value)
{
    // A negative width becomes 0, which paintEvent takes as no frame at all.
    FBorderWidth = std::max(0, value);
    update();
}

void TXPPanel::SetColor(TColor value)
{
    FColor = value;
    update();
}

void TXPPanel::SetAlignment(Qt::Alignment value)
{
    FAlignment = value;
    update();
}

void TXPPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QRect r = rect();
    // The lambda captures r by reference and shrinks it by one pixel per bevel drawn, so the steps
    // after it paint further inside. A 185 x 41 panel with one raised bevel and no border leaves
    // 183 x 39 for the fill and the caption.
    auto bevel = [&](TBevelCut cut) {
        if (cut == bvNone)
            return;
        const TColor tl = cut == bvLowered ? clBtnShadow : clBtnHighlight;
        const TColor br = cut == bvLowered ? clBtnHighlight : clBtnShadow;
        p.setPen(ColorToQColor(tl));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(ColorToQColor(br));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        r.adjust(1, 1, -1, -1);
    };
    bevel(FBevelOuter);
    if (FBorderWidth > 0) {
        const QColor c = ColorToQColor(FColor);
        // QRect's right() and bottom() are the last pixels inside, hence the + 1 for the far
        // strips: with bottom 40 and a width of 3 the lower strip covers rows 38 to 40.
        p.fillRect(QRect(r.left(), r.top(), r.width(), FBorderWidth), c);
        p.fillRect(QRect(r.left(), r.bottom() - FBorderWidth + 1, r.width(), FBorderWidth), c);
        p.fillRect(QRect(r.left(), r.top(), FBorderWidth, r.height()), c);
        p.fillRect(QRect(r.right() - FBorderWidth + 1, r.top(), FBorderWidth, r.height()), c);
        r.adjust(FBorderWidth, FBorderWidth, -FBorderWidth, -FBorderWidth);
    }
    bevel(FBevelInner);
    if (!UseThemes())
        p.fillRect(r, ColorToQColor(FColor));
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(r, static_cast<int>(FAlignment | Qt::AlignVCenter) | Qt::TextSingleLine | Qt::TextExpandTabs, FCaption);
}

// ---------------------------------------------------------------------------
// TXPRadioGroup

TXPRadioGroup::TXPRadioGroup(QWidget* parent) : QWidget(parent)
{
    resize(185, 105);
}

void TXPRadioGroup::SetCaption(const QString& value)
{
    FCaption = value;
    ArrangeButtons();
    update();
}

void TXPRadioGroup::SetItems(const QStringList& value)
{
    // The index must be read before the buttons are deleted, as their checked state is its sole
    // store. It is applied again to the new buttons; if the new list is too short for it, none is
    // checked.
    const int index = ItemIndex();
    for (QRadioButton* b : FButtons)
        delete b;
    FButtons.clear();
    FItems = value;
    for (const QString& item : FItems) {
        auto* b = new QRadioButton(item, this);
        // Qt emits clicked for user action and not for setChecked, so SetItemIndex does not raise
        // OnClick.
        connect(b, &QRadioButton::clicked, this, &TXPRadioGroup::OnClick);
        b->show();
        FButtons.push_back(b);
    }
    SetItemIndex(index);
    ArrangeButtons();
}

int TXPRadioGroup::ItemIndex() const
{
    for (size_t i = 0; i < FButtons.size(); ++i)
        if (FButtons[i]->isChecked())
            return static_cast<int>(i);
    return -1;
}

void TXPRadioGroup::SetItemIndex(int value)
{
    for (size_t i = 0; i < FButtons.size(); ++i) {
        // Qt refuses to uncheck the checked button of an exclusive group. Exclusiveness is lifted
        // around the change so that -1, or another index out of range, can clear the selection.
        FButtons[i]->setAutoExclusive(false);
        FButtons[i]->setChecked(static_cast<int>(i) == value);
        FButtons[i]->setAutoExclusive(true);
    }
}

void TXPRadioGroup::SetColumns(int value)
{
    // At least one column is kept because ArrangeButtons divides by this number.
    FColumns = std::clamp(value, 1, 16);
    ArrangeButtons();
}

QRadioButton* TXPRadioGroup::Button(int index) const
{
    // The group keeps ownership of the button, and the next SetItems deletes it, so callers should
    // not hold on to the pointer.
    return index >= 0 && index < static_cast<int>(FButtons.size()) ? FButtons[static_cast<size_t>(index)] : nullptr;
}

QRect TXPRadioGroup::FrameRect() const
{
    // The frame starts at half the text height, so its top line runs through the middle of the
    // caption.
    const int half = fontMetrics().height() / 2;
    return QRect(QPoint(0, half), QPoint(width() - 1, height() - 1));
}

QRect TXPRadioGroup::CaptionRect() const
{
    const int w = FCaption.isEmpty() ? 0 : fontMetrics().horizontalAdvance(FCaption) + 2;
    QRect r(7, 0, w, fontMetrics().height());
    if (layoutDirection() == Qt::RightToLeft)
        r.moveRight(width() - 1 - 7);
    return r;
}

void TXPRadioGroup::ArrangeButtons()
{
    if (FButtons.empty())
        return;
    const int top = fontMetrics().height() + 2;
    // Rounded up, and filled column by column: 5 buttons in 2 columns give (5 + 1) / 2 = 3 rows,
    // with buttons 0 to 2 in the first column and 3 and 4 in the second.
    const int rows = (static_cast<int>(FButtons.size()) + FColumns - 1) / FColumns;
    const int columnWidth = (width() - 16) / FColumns;
    // A group too low for its rows still gives its buttons a height of one pixel, never zero or
    // less.
    const int rowHeight = std::max(1, (height() - top - 4) / rows);
    for (size_t i = 0; i < FButtons.size(); ++i) {
        const int col = static_cast<int>(i) / rows;
        const int row = static_cast<int>(i) % rows;
        FButtons[i]->setGeometry(8 + col * columnWidth, top + row * rowHeight, columnWidth, rowHeight);
    }
}

void TXPRadioGroup::resizeEvent(QResizeEvent*)
{
    ArrangeButtons();
}

void TXPRadioGroup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect frame = FrameRect();
    const QRect caption = CaptionRect();
    // The caption is excluded from the frame's clipping.
    QRegion clip(rect());
    clip -= QRegion(caption);
    p.setClipRegion(clip);
    p.setBrush(Qt::NoBrush);
    // Two rectangles one pixel apart, the light one first and the dark one over it, look like an
    // engraved line.
    p.setPen(ColorToQColor(clBtnHighlight));
    p.drawRect(frame.adjusted(1, 1, -1, -1));
    p.setPen(ColorToQColor(clBtnShadow));
    p.drawRect(frame.adjusted(0, 0, -2, -2));
    p.setClipping(false);
    p.setFont(font());
    const QRect text = caption.adjusted(1, 0, 0, 0);
    if (!isEnabled()) {
        // Disabled text is a light copy shifted by one pixel with the dark copy drawn over it, so
        // the order matters.
        p.setPen(ColorToQColor(clBtnHighlight));
        p.drawText(text.translated(1, 1), Qt::AlignLeft | Qt::TextSingleLine, FCaption);
        p.setPen(ColorToQColor(clBtnShadow));
    } else {
        p.setPen(palette().color(QPalette::WindowText));
    }
    p.drawText(text, Qt::AlignLeft | Qt::TextSingleLine, FCaption);
}

// ---------------------------------------------------------------------------
// TXPListView

TXPListView::TXPListView(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    // Lets Qt measure one row and use its height for the rest, so the items must not differ in
    // height.
    setUniformRowHeights(true);
}

/*
 * Implements a combo box whose list window holds the items, the recent entries and the selection,
 * while the field keeps the text. The field passes its properties and keys on to the list; the
 * list answers a mouse release with Released, which leads to CloseUp() and, when accepted, to
 * ApplySelection(). Row numbers below zero depend on the size of the MRU section, so code that
 * changes it must also put FTop and FSelected right. The font combo is the same control, filled
 * with font families and a parallel vector of their types.
 */
#include "base/controls/QvComboBox.h"

#include "base/controls/QvImages.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int ListFrame = 1; // the window border

} // namespace

// ---------------------------------------------------------------------------
// TQvPopupListBox

TQvPopupListBox::TQvPopupListBox(QWidget* field) : QWidget(nullptr), FField(field), FScrollBar(new QScrollBar(this))
{
    MakeDropDownWindow(this);
    setMouseTracking(true);
    FScrollBar->setOrientation(Qt::Vertical);
    FScrollBar->setFocusPolicy(Qt::NoFocus);
    FScrollBar->hide();
    // ScrollTo() sets FTop before it moves the bar, so the comparison lets only the user's own
    // scrolling through.
    connect(FScrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        if (value != FTop)
            ScrollTo(value);
    });
    if (field)
        setFont(field->font());
    resize(100, 100);
    FSelected = NoneRow();
}

void TQvPopupListBox::SetItems(const QStringList& items)
{
    FItems = items;
    if (FTop >= N())
        FTop = 0;
    // A selection past the end falls back to the first item; an empty list has no row 0 either, so
    // it ends as no selection.
    if (FSelected >= N())
        FSelected = 0;
    if (N() == 0 && FSelected >= 0)
        FSelected = NoneRow();
    Refresh();
}

void TQvPopupListBox::SetMRU(const QStringList& mru)
{
    // NoneRow() moves with the size of the MRU list, so the kind of selection must be read before
    // FMRU is replaced.
    const bool wasMRU = FSelected < 0 && FSelected != NoneRow();
    const int oldItemRow = FSelected >= 0 ? FSelected : -1;
    FMRU = mru.mid(0, std::max(0, FMaxMRU));
    FTop = std::max(FTop, -M());
    // A selected MRU entry gives way to the newest one, because its old row may now hold another
    // text. Item rows do not depend on the MRU and stay.
    if (wasMRU && M() > 0) {
        FSelected = -M();
        ScrollTo(-M());
    } else {
        FSelected = oldItemRow >= 0 ? oldItemRow : NoneRow();
    }
    Refresh();
}

void TQvPopupListBox::SetMaxMRU(int value)
{
    FMaxMRU = std::max(0, value);
    if (M() > FMaxMRU)
        SetMRU(FMRU);
}

void TQvPopupListBox::SetItemHeight(int value)
{
    // RowAt() divides by the height, so it must not be zero.
    FItemHeight = std::max(1, value);
    Refresh();
}

void TQvPopupListBox::SetRows(int value)
{
    FRows = std::max(1, value);
    Refresh();
}

void TQvPopupListBox::SetImages(IQvImageList* value)
{
    FImages = value;
    Refresh();
}

void TQvPopupListBox::SetHighlightImages(bool value)
{
    FHighlightImages = value;
    update();
}

QString TQvPopupListBox::RowText(int row) const
{
    if (row >= 0 && row < N())
        return FItems.at(row);
    // The newest entry is stored first: with three entries, row -3 reads index 0 and row -1 reads
    // index 2.
    if (row < 0 && row >= -M())
        return FMRU.at(row + M());
    return {};
}

// Changes only the list, not the field's text. A row above the first selects nothing and a row
// past the end becomes the last item; with no items that is row -1, the last MRU entry, or no
// selection if the MRU is empty too.
void TQvPopupListBox::SetItemIndex(int row)
{
    if (row < -M())
        row = NoneRow();
    else if (row >= N())
        row = N() - 1;
    if (row < -M())
        row = NoneRow();
    const int old = FSelected;
    FSelected = row;
    update();
    if (row == NoneRow())
        return;
    // From no selection the row is brought to the middle: row 20 of 100 with 8 visible rows gives
    // top row 16. Otherwise the list scrolls just far enough to show the row.
    if (old == NoneRow()) {
        ScrollTo(row - FRows / 2);
        // A top row inside the MRU section shows the whole section.
        if (FTop < 0)
            ScrollTo(-M());
        // Showing the whole section can push the row out below: with 6 MRU entries, 8 visible rows
        // and row 3, top -6 ends at row 1, so the top becomes -4.
        if (row > FTop + FRows - 1)
            ScrollTo(row - FRows + 1);
    } else if (row < FTop) {
        ScrollTo(row);
    } else if (row > FTop + FRows - 1) {
        ScrollTo(row - FRows + 1);
    }
}

void TQvPopupListBox::ScrollTo(int top)
{
    // The lower limit must come last: with 3 items, 2 MRU entries and 8 visible rows the first
    // line gives -5, and the second brings it back to -2, the first row.
    top = std::min(top, N() - FRows);
    top = std::max(top, -M());
    if (top == FTop)
        return;
    FTop = top;
    UpdateScrollBar();
    update();
}

bool TQvPopupListBox::ScrollBarShown() const
{
    return FRows < M() + N();
}

void TQvPopupListBox::UpdateScrollBar()
{
    // Setting the range can clamp the old value and emit valueChanged, which would scroll the list
    // in the middle of the update.
    const QSignalBlocker block(FScrollBar);
    FScrollBar->setVisible(ScrollBarShown());
    FScrollBar->setRange(-M(), std::max(-M(), N() - FRows));
    FScrollBar->setPageStep(FRows);
    FScrollBar->setValue(FTop);
}

QRect TQvPopupListBox::ListRect() const
{
    QRect r = rect().adjusted(ListFrame, ListFrame, -ListFrame, -ListFrame);
    if (ScrollBarShown())
        r.setRight(FScrollBar->geometry().left() - 1);
    return r;
}

void TQvPopupListBox::AdjustSize(int fieldWidth)
{
    if (width() == 0 || height() == 0)
        resize(100, 100);
    const int imageWidth = FImages ? FImages->ImageSize().width() : 0;
    int w = fieldWidth - 2 * ListFrame;
    // Measuring happens outside a paint event, so OnMeasureItem gets a painter on a dummy image
    // with the list's font. The handler may replace the measured text width.
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter canvas(&scratch);
    canvas.setFont(font());
    for (int i = 0; i < N(); ++i) {
        int textWidth = canvas.fontMetrics().horizontalAdvance(FItems.at(i));
        if (OnMeasureItem)
            OnMeasureItem(this, canvas, i, textWidth);
        w = std::max(w, 4 + imageWidth + (FImages && !FHighlightImages ? 2 : 0) + textWidth);
    }
    // An empty list still gets the height of one row. Eight rows of 13 pixels give a window 106
    // pixels high with the frame.
    const int rows = M() + N() == 0 ? 1 : std::min(FRows, M() + N());
    const int scroll = ScrollBarShown() ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) : 0;
    resize(w + scroll + 2 * ListFrame, rows * FItemHeight + 2 * ListFrame);
}

void TQvPopupListBox::Refresh()
{
    if (FField)
        AdjustSize(FField->width());
    UpdateScrollBar();
    update();
}

void TQvPopupListBox::resizeEvent(QResizeEvent*)
{
    // The bar is placed even while hidden, since ListRect() takes the right end of the rows from
    // its geometry.
    const int w = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    FScrollBar->setGeometry(width() - ListFrame - w, ListFrame, w, height() - 2 * ListFrame);
}

int TQvPopupListBox::RowAt(QPoint pos) const
{
    const QRect list = ListRect();
    if (!list.contains(pos))
        return NoneRow();
    // With top row -2 and a height of 13, a point 30 pixels down lies in row 0. Blank space below
    // the last row counts as no row.
    const int row = FTop + (pos.y() - list.top()) / FItemHeight;
    return row < N() && row >= -M() ? row : NoneRow();
}

void TQvPopupListBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(ColorToQColor(clWindowFrame));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const QRect list = ListRect();
    p.setClipRect(list);
    const int imageWidth = FImages ? FImages->ImageSize().width() : 0;
    // The cast is unchecked: a field passed to the constructor must be a TQvCustomEdit.
    const bool focusLook = FField && !static_cast<TQvCustomEdit*>(FField)->DirectInput();
    const int zeroHeight = p.fontMetrics().height();
    int y = list.top();
    int row = FTop;
    // Only rows that fit completely are painted; the fill after the loop covers what is left.
    for (; row < N() && y + FItemHeight - 1 <= list.bottom(); ++row) {
        const QRect r(list.left(), y, list.width(), FItemHeight);
        const bool selected = row == FSelected;
        // An MRU row shows the item of the same text (the entry itself when
        // no item has it).
        const QString text = RowText(row);
        // The handlers receive this item index and are not called when it is -1, so they need not
        // know about MRU rows.
        const int index = row >= 0 ? row : static_cast<int>(FItems.indexOf(text));
        p.fillRect(r, ColorToQColor(selected ? clHighlight : clWindow));
        p.setPen(ColorToQColor(selected ? clHighlightText : clWindowText));
        if (OnDrawItem && index >= 0) {
            OnDrawItem(this, p, index, r, selected);
        } else {
            int x = r.left() + 2;
            if (FImages) {
                x = r.left() + imageWidth + 2;
                // Without highlighted images the picture column keeps the window colour even in
                // the selected row, and the text starts 2 pixels further right, as AdjustSize()
                // allows for.
                if (!FHighlightImages) {
                    p.fillRect(QRect(r.left(), r.top(), imageWidth + 2, r.height()), ColorToQColor(clWindow));
                    x += 2;
                }
                int imageIndex = 0;
                if (OnGetImageIndex && index >= 0)
                    OnGetImageIndex(this, index, selected, imageIndex);
                const QPixmap image = index >= 0 ? FImages->Image(imageIndex) : QPixmap();
                if (!image.isNull())
                    p.drawPixmap(r.left() + 1, r.top() + (r.height() - image.height()) / 2, image);
            }
            p.drawText(QPoint(x, r.top() + (r.height() - zeroHeight) / 2 + p.fontMetrics().ascent()), text);
        }
        if (selected && focusLook) {
            QStyleOptionFocusRect option;
            option.initFrom(this);
            option.rect = r;
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
        }
        // Row -1 is the last MRU entry; the line along its bottom edge separates the section from
        // the items without taking extra height.
        if (row == -1) {
            p.setPen(ColorToQColor(clBtnShadow));
            p.drawLine(r.left() + 1, r.bottom(), r.right() - 1, r.bottom());
        }
        y += FItemHeight;
    }
    if (y <= list.bottom())
        p.fillRect(QRect(list.left(), y, list.width(), list.bottom() - y + 1), ColorToQColor(clWindow));
}

// From no selection, Up and Down both go to the first row, since NoneRow() is one above it. Alt
// combinations are left to the field, which opens and closes the list with them.
bool TQvPopupListBox::HandleKey(int key, Qt::KeyboardModifiers shift)
{
    if (shift & Qt::AltModifier)
        return false;
    const int i = FSelected;
    switch (key) {
    case Qt::Key_Up: SetItemIndex(std::max(-M(), i - 1)); return true;
    case Qt::Key_Down: SetItemIndex(i + 1); return true;
    case Qt::Key_PageUp: SetItemIndex(std::max(-M(), i - FRows)); return true;
    case Qt::Key_PageDown: SetItemIndex(i + FRows); return true;
    case Qt::Key_Home:
        // While the list is hidden, Home and End stay with the field, where they move the caret.
        if (!isVisible())
            return false;
        SetItemIndex(0);
        return true;
    case Qt::Key_End:
        if (!isVisible())
            return false;
        SetItemIndex(N() - 1);
        return true;
    default: return false;
    }
}

// Follows the pointer during a drag. Beside the list the selection is cleared; above or below it,
// each move event steps one row, and a step beyond the first or last row clears the selection.
void TQvPopupListBox::TrackMouse(QPoint pos)
{
    const QRect list = ListRect();
    if (pos.x() < list.left() || pos.x() > list.right()) {
        SetItemIndex(NoneRow());
        return;
    }
    if (pos.y() < list.top()) {
        if (FSelected == -M() || FSelected == NoneRow())
            SetItemIndex(NoneRow());
        else
            SetItemIndex(FSelected - 1);
        return;
    }
    if (pos.y() > list.bottom()) {
        if (FSelected == N() - 1)
            SetItemIndex(NoneRow());
        else if (FSelected >= 0)
            SetItemIndex(FSelected + 1);
        return;
    }
    const int row = RowAt(pos);
    if (row != NoneRow())
        SetItemIndex(row);
}

void TQvPopupListBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        FCaptured = true;
        TrackMouse(event->position().toPoint());
    }
}

void TQvPopupListBox::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->buttons() & Qt::LeftButton)
        FCaptured = true;
    if (FCaptured)
        TrackMouse(pos);
    else if (const int row = RowAt(pos); row != NoneRow())
        SetItemIndex(row);
}

void TQvPopupListBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Cleared before the signal, because the connected combo box closes the list in response.
    FCaptured = false;
    emit Released(ListRect().contains(event->position().toPoint()));
}

void TQvPopupListBox::wheelEvent(QWheelEvent* event)
{
    if (ScrollBarShown()) {
        // A delta of 240 with three lines per step moves the top row up by six.
        const int lines = QApplication::wheelScrollLines();
        ScrollTo(FTop - event->angleDelta().y() / 120 * lines);
    }
    event->accept();
}

// ---------------------------------------------------------------------------
// TQvCustomComboBox

TQvCustomComboBox::TQvCustomComboBox(QWidget* parent) : TQvCustomComboEdit(parent)
{
    // The popup must first be requested here: during the base constructor the virtual
    // CreatePopup() would still be the base version and return a plain widget, which this cast
    // would mistake for a list.
    FList = static_cast<TQvPopupListBox*>(GetPopup());
}

QWidget* TQvCustomComboBox::CreatePopup()
{
    auto* list = new TQvPopupListBox(this);
    connect(list, &TQvPopupListBox::Released, this, [this](bool inside) { CloseUp(inside); });
    return list;
}

void TQvCustomComboBox::SetItems(const QStringList& items)
{
    FList->SetItems(items);
    SetItemIndex(FList->ItemIndex());
}

int TQvCustomComboBox::ItemIndex() const
{
    return FList->ItemIndex();
}

// For an MRU row or no selection the field keeps its text.
void TQvCustomComboBox::SetItemIndex(int value)
{
    FList->SetItemIndex(value);
    const int row = FList->ItemIndex();
    if (row >= 0)
        TQvCustomComboEdit::SetText(FList->Items().at(row));
}

void TQvCustomComboBox::SetDirectInput(bool value)
{
    const bool old = DirectInput();
    TQvCustomComboEdit::SetDirectInput(value);
    // If applying the item again throws, the old input mode is restored before the exception goes
    // on to the caller.
    try {
        SetItemIndex(FList->ItemIndex());
    } catch (...) {
        TQvCustomComboEdit::SetDirectInput(old);
        throw;
    }
}

// Runs on each opening, before the popup is placed, as its height decides whether it fits below
// the field. The field's text is looked up in the MRU first: index 1 of 3 is row -2. An unknown
// text selects the first row.
void TQvCustomComboBox::PreparePopup()
{
    FList->SetRows(DropDownCount());
    FList->AdjustSize(width());
    const QString text = Text();
    const int mru = static_cast<int>(FList->MRU().indexOf(text));
    const int item = static_cast<int>(FList->Items().indexOf(text));
    int row;
    if (mru >= 0)
        row = mru - static_cast<int>(FList->MRU().size());
    else if (item >= 0)
        row = item;
    else
        row = -static_cast<int>(FList->MRU().size());
    // Clearing the selection first makes SetItemIndex() centre the row instead of scrolling by the
    // least amount.
    FList->SetItemIndex(FList->NoneRow());
    FList->SetItemIndex(row);
}

void TQvCustomComboBox::ApplySelection()
{
    const QString text = FList->RowText(FList->ItemIndex());
    if (text.isEmpty())
        return;
    TQvCustomComboEdit::SetText(text);
    FList->AddToMRU(text);
    SelectAll();
}

void TQvCustomComboBox::CloseUp(bool accept)
{
    // Hovering and keys move the list's selection while it is open, so a cancelled list is set
    // back to the item that matches the field's text.
    const bool wasOpen = DroppedDown();
    TQvCustomComboEdit::CloseUp(accept);
    if (wasOpen && !accept) {
        const int item = static_cast<int>(FList->Items().indexOf(Text()));
        FList->SetItemIndex(item >= 0 ? item : FList->NoneRow());
    }
}

bool TQvCustomComboBox::IsSelectedLook() const
{
    return TQvCustomComboEdit::IsSelectedLook() && !DroppedDown();
}

void TQvCustomComboBox::KeyDown(int& key, Qt::KeyboardModifiers shift)
{
    if (!(shift & Qt::AltModifier)) {
        // A key set to 0 counts as consumed, so the inner edit drops it and Return or Escape does
        // not travel on to the dialog.
        if (DroppedDown() && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)) {
            CloseUp(key != Qt::Key_Escape);
            key = 0;
            return;
        }
        if (FList->HandleKey(key, shift)) {
            const int row = FList->ItemIndex();
            // Stepping onto an MRU row moves only the list's selection; its text reaches the field
            // when the list is accepted.
            if (row >= 0) {
                TQvCustomComboEdit::SetText(FList->Items().at(row));
                SelectAll();
            }
            key = 0;
            return;
        }
    }
    TQvCustomComboEdit::KeyDown(key, shift);
}

void TQvCustomComboBox::KeyPressed(QChar key)
{
    TQvCustomComboEdit::KeyPressed(key);
    // Backspace, Return and Escape (8, 13, 27) must not complete: the end just deleted would come
    // straight back.
    const ushort c = key.unicode();
    if (c != 0 && c != 8 && c != 13 && c != 27 && DirectInput())
        AutoComplete();
}

void TQvCustomComboBox::AutoComplete()
{
    const QString text = Text();
    if (text.isEmpty())
        return;
    const QStringList& items = FList->Items();
    for (int i = 0; i < items.size(); ++i) {
        // Typing "ar" with an item "Arial" puts "Arial" into the field and selects the 3
        // characters from position 2, so the next key replaces the proposed ending.
        if (items.at(i).startsWith(text, Qt::CaseInsensitive)) {
            FList->SetItemIndex(i);
            TQvCustomComboEdit::SetText(items.at(i));
            InnerEdit()->setSelection(static_cast<int>(text.size()),
                                      static_cast<int>(items.at(i).size() - text.size()));
            return;
        }
    }
}

void TQvCustomComboBox::FocusChanged()
{
    if (!InnerEdit()->hasFocus())
        FList->AddToMRU(Text());
    TQvCustomComboEdit::FocusChanged();
}

// Texts that are not items are ignored. With a limit of 4, adding E to A, B, C, D gives E, A, B,
// C; adding C instead gives C, A, B, D. The selection then sits on the first MRU row, or on the
// item itself when the limit is 0.
void TQvPopupListBox::AddToMRU(const QString& text)
{
    if (!FItems.contains(text))
        return;
    QStringList mru = FMRU;
    mru.removeAll(text);
    mru.prepend(text);
    FMRU = mru.mid(0, std::max(0, FMaxMRU));
    FSelected = FMRU.isEmpty() ? static_cast<int>(FItems.indexOf(text)) : -M();
    FTop = std::max(std::min(FTop, N() - FRows), -M());
    Refresh();
}

// ---------------------------------------------------------------------------
// TQvFontCombo

namespace {

// The pictures of the font types, drawn once: a "T" in the type's colour.
class TFontTypeImages : public IQvImageList {
public:
    QSize ImageSize() const override { return {16, 12}; }
    int ImageCount() const override { return 6; }
    // Draws a new pixmap on each call. An index out of range gives a null pixmap, which the list
    // does not draw.
    QPixmap Image(int index) const override
    {
        if (index < 0 || index >= 6)
            return {};
        static const QColor colours[6] = {Qt::darkBlue, Qt::darkGray, Qt::darkGreen, Qt::darkRed, Qt::black, Qt::gray};
        QPixmap p(16, 12);
        p.fill(Qt::transparent);
        QPainter painter(&p);
        painter.setPen(colours[index]);
        painter.drawLine(3, 1, 11, 1);
        painter.drawLine(7, 1, 7, 10);
        if (index == 0 || index == 2) { // TrueType: a second, offset T
            painter.drawLine(6, 4, 14, 4);
            painter.drawLine(10, 4, 10, 11);
        }
        return p;
    }
};

} // namespace

TQvFontCombo::TQvFontCombo(QWidget* parent) : TQvComboBox(parent)
{
    QStringList families = QFontDatabase::families();
    // Sorting and removing duplicates must precede the loop, because FTypes is matched to the
    // items by index.
    families.sort(Qt::CaseInsensitive);
    families.removeDuplicates();
    for (const QString& family : families)
        FTypes.push_back(QFontDatabase::isSmoothlyScalable(family) ? ftTrueType : ftRaster);
    SetMaxMRU(4);
    SetImages(FontTypeImages());
    // The type's enum value serves directly as the picture index, so the enum and the colour table
    // must keep the same order.
    List()->OnGetImageIndex = [this](QWidget*, int index, bool, int& image) { image = FontType(index); };
    SetItems(families);
}

TQvFontCombo::TFontType TQvFontCombo::FontType(int index) const
{
    return index >= 0 && index < static_cast<int>(FTypes.size()) ? FTypes[static_cast<size_t>(index)] : ftTrueType;
}

// The object is static and shared by all font combos; callers must not delete it.
IQvImageList* TQvFontCombo::FontTypeImages()
{
    static TFontTypeImages images;
    return &images;
}

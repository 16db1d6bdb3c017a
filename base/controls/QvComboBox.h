#pragma once
// The combo box of the control kit: a drop-down field whose drop-down is a
// list with images, owner drawing, type-ahead completion and a section of
// most recently used entries (MRU) above the items; and the font combo.
//
// Rows of the list: the MRU entries are rows -M .. -1 (row -M the newest),
// the items rows 0 .. N - 1; row -M - 1 means no selection.
#include "base/controls/QvEdit.h"

#include <QStringList>

#include <functional>

class IQvImageList;
class QScrollBar;

class TQvPopupListBox : public QWidget {
    Q_OBJECT
public:
    explicit TQvPopupListBox(QWidget* field = nullptr);

    const QStringList& Items() const { return FItems; }
    void SetItems(const QStringList& items);
    const QStringList& MRU() const { return FMRU; }
    void SetMRU(const QStringList& mru);
    int MaxMRU() const { return FMaxMRU; }
    void SetMaxMRU(int value);
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int value);
    int Rows() const { return FRows; }
    void SetRows(int value);
    IQvImageList* Images() const { return FImages; }
    void SetImages(IQvImageList* value);
    bool HighlightImages() const { return FHighlightImages; }
    void SetHighlightImages(bool value);

    int NoneRow() const { return -static_cast<int>(FMRU.size()) - 1; }
    int ItemIndex() const { return FSelected; }
    void SetItemIndex(int row);
    int TopRow() const { return FTop; }
    void ScrollTo(int top);
    // The text of a row: an MRU entry or an item; empty for no row.
    QString RowText(int row) const;
    // Moves an item's text to the top of the MRU list and selects it there.
    void AddToMRU(const QString& text);
    // Sizes the window for the field's width.
    void AdjustSize(int fieldWidth);
    // Up, Down, PageUp, PageDown (and Home and End while visible); true when consumed.
    bool HandleKey(int key, Qt::KeyboardModifiers shift);
    // The row under a point of the window, or none.
    int RowAt(QPoint pos) const;
    bool ScrollBarShown() const;

    std::function<void(QWidget* control, QPainter& canvas, int index, int& width)> OnMeasureItem;
    std::function<void(QWidget* control, QPainter& canvas, int index, const QRect& rect, bool selected)> OnDrawItem;
    std::function<void(QWidget* control, int index, bool selected, int& imageIndex)> OnGetImageIndex;

signals:
    // The left button was released: inside the list (accept) or outside.
    void Released(bool inside);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Refresh();
    void UpdateScrollBar();
    void TrackMouse(QPoint pos);
    QRect ListRect() const;
    int M() const { return static_cast<int>(FMRU.size()); }
    int N() const { return static_cast<int>(FItems.size()); }

    QWidget* FField;
    QStringList FItems;
    QStringList FMRU;
    int FMaxMRU = 4;
    int FItemHeight = 13;
    int FRows = 8;
    int FTop = 0;
    int FSelected = -1;
    IQvImageList* FImages = nullptr;
    bool FHighlightImages = false;
    bool FCaptured = false;
    QScrollBar* FScrollBar;
};

class TQvCustomComboBox : public TQvCustomComboEdit {
    Q_OBJECT
    Q_PROPERTY(bool DirectInput READ DirectInput WRITE SetDirectInput)
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE SetItemHeight)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(int MaxMRU READ MaxMRU WRITE SetMaxMRU)
    Q_PROPERTY(QStringList MRU READ MRU WRITE SetMRU)
    Q_PROPERTY(bool HighlightImages READ HighlightImages WRITE SetHighlightImages)

public:
    explicit TQvCustomComboBox(QWidget* parent = nullptr);

    TQvPopupListBox* List() const { return FList; }
    QStringList Items() const { return FList->Items(); }
    void SetItems(const QStringList& items);
    QStringList MRU() const { return FList->MRU(); }
    void SetMRU(const QStringList& mru) { FList->SetMRU(mru); }
    int MaxMRU() const { return FList->MaxMRU(); }
    void SetMaxMRU(int value) { FList->SetMaxMRU(value); }
    int ItemHeight() const { return FList->ItemHeight(); }
    void SetItemHeight(int value) { FList->SetItemHeight(value); }
    bool HighlightImages() const { return FList->HighlightImages(); }
    void SetHighlightImages(bool value) { FList->SetHighlightImages(value); }
    IQvImageList* Images() const { return FList->Images(); }
    void SetImages(IQvImageList* value) { FList->SetImages(value); }
    // The selected row; an item row also puts the item into the field.
    int ItemIndex() const;
    void SetItemIndex(int value);
    void SetDirectInput(bool value) override;

    // Completes the field from the first item that begins with its text.
    void AutoComplete();

    void KeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void KeyPressed(QChar key) override;
    void FocusChanged() override;
    void CloseUp(bool accept) override;

protected:
    QWidget* CreatePopup() override;
    void PreparePopup() override;
    void ApplySelection() override;
    bool IsSelectedLook() const override;

private:
    TQvPopupListBox* FList = nullptr;
};

class TQvComboBox : public TQvCustomComboBox {
    Q_OBJECT
public:
    using TQvCustomComboBox::TQvCustomComboBox;
};

// The combo box filled with the installed font families, each row with the
// picture of its font type.
class TQvFontCombo : public TQvComboBox {
    Q_OBJECT
public:
    enum TFontType { ftTrueType, ftDevice, ftTrueTypeOpenType, ftPostScriptOpenType, ftType1, ftRaster };
    explicit TQvFontCombo(QWidget* parent = nullptr);
    TFontType FontType(int index) const;
    // The shared 16 x 12 pictures of the six font types.
    static IQvImageList* FontTypeImages();

private:
    std::vector<TFontType> FTypes;
};

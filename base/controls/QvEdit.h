#pragma once
// The edit-field family of the control kit: a framed, styled control that
// hosts a borderless line edit (TQvCustomEdit), its variant with a column of
// embedded buttons (TQvCustomButtonsEdit) and the variant with a drop-down
// window (TQvCustomComboEdit). The spin edit, the colour combo, the combo box
// and the printer combos are built on them.
#include "base/controls/QvPaintStyle.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <vector>

class TQvCustomEdit;
class TQvSpeedButton;

// The inner editor: no frame, a tab stop; it reports its focus changes and
// keys to the outer control.
class TQvInternalEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TQvInternalEdit(TQvCustomEdit* owner);
    // The owner is being destroyed: no more calls into it.
    void Detach() { FOwner = nullptr; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    TQvCustomEdit* FOwner;
};

enum TQvBorderStyle { bsNone, bsSingle };

class TQvCustomEdit : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int PaintStyle READ PaintStyleValue WRITE SetPaintStyleValue)
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)

public:
    explicit TQvCustomEdit(QWidget* parent = nullptr);
    ~TQvCustomEdit() override;

    TQvPaintStyle PaintStyle() const { return FPaintStyle; }
    virtual void SetPaintStyle(TQvPaintStyle value);
    TQvBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TQvBorderStyle value);
    bool DirectInput() const { return FDirectInput; }
    virtual void SetDirectInput(bool value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    // Qt::AlignLeft or Qt::AlignRight.
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    TColor DisabledColor() const { return FDisabledColor; }
    void SetDisabledColor(TColor value);
    bool TabStop() const;
    void SetTabStop(bool value);

    QString Text() const;
    virtual void SetText(const QString& value);
    void SelectAll();
    int SelStart() const;
    void SetSelStart(int value);
    int SelLength() const;
    void SetSelLength(int value);
    virtual void Clear();
    virtual QString GetSelTextBuf() const;

    TQvInternalEdit* InnerEdit() const { return FEdit; }
    // The size of a new field; layouts keep its height.
    QSize sizeHint() const override;
    // The rectangle given to the inner edit; empty when the control paints
    // the text itself.
    virtual QRect GetEditRect() const;
    // Hot: the frame is drawn in its hot state.
    bool IsHot() const;
    // Called by the inner edit.
    virtual void KeyDown(int& key, Qt::KeyboardModifiers shift);
    // Setting key to a null character swallows it.
    virtual void KeyPress(QChar& key);
    // After the inner edit processed the character.
    virtual void KeyPressed(QChar key);
    virtual void KeyUp(int& key, Qt::KeyboardModifiers shift);
    virtual void FocusChanged();
    // The wheel over the inner edit; true when handled.
    virtual bool DoMouseWheel(QWheelEvent* event);
    // Relayout after a size, style or focus change.
    void UpdateEditRect();

signals:
    void OnChange();
    void OnEnter();
    void OnExit();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    virtual void PaintContent(QPainter& painter, const QRect& rect);
    virtual void PaintText(QPainter& painter, const QRect& rect);
    virtual bool IsSelectedLook() const;
    virtual void Change();
    // True while the inner edit shows the text (the control does not paint it).
    bool EditShowsText() const;
    // The interior inside the frame (the whole client without a border).
    QRect ContentRect() const;

private:
    int PaintStyleValue() const { return FPaintStyle; }
    void SetPaintStyleValue(int value) { SetPaintStyle(static_cast<TQvPaintStyle>(value)); }

    TQvInternalEdit* FEdit;
    TQvPaintStyle FPaintStyle = psDefault;
    TQvBorderStyle FBorderStyle = TQvBorderStyle::bsSingle;
    bool FDirectInput = true;
    bool FReadOnly = false;
    Qt::Alignment FAlignment = Qt::AlignLeft;
    TColor FColor = clWindow;
    TColor FDisabledColor = clBtnFace;
    bool FHadFocus = false;
};

class TQvCustomButtonsEdit : public TQvCustomEdit {
    Q_OBJECT
public:
    explicit TQvCustomButtonsEdit(QWidget* parent = nullptr);

    const std::vector<TQvSpeedButton*>& Buttons() const { return FButtons; }
    virtual int GetButtonWidth() const;
    QRect GetEditRect() const override;
    void SetPaintStyle(TQvPaintStyle value) override;

protected:
    // Called by the constructor of each concrete class.
    virtual void CreateButtons() {}
    virtual void PositionButtons() {}
    // The button column rectangle (Left, Top, width w, height): the place of
    // the drop-down button or the spin buttons.
    QRect ButtonColumn() const;
    TQvSpeedButton* AddButton();
    void PaintContent(QPainter& painter, const QRect& rect) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::vector<TQvSpeedButton*> FButtons;
};

enum TQvPopupAlign { paLeft, paRight };

class TQvCustomComboEdit : public TQvCustomButtonsEdit {
    Q_OBJECT
public:
    explicit TQvCustomComboEdit(QWidget* parent = nullptr);
    ~TQvCustomComboEdit() override;

    TQvPopupAlign DropDownAlign() const { return FDropDownAlign; }
    void SetDropDownAlign(TQvPopupAlign value) { FDropDownAlign = value; }
    int DropDownCount() const { return FDropDownCount; }
    void SetDropDownCount(int value) { FDropDownCount = value; }
    int DropDownWidth() const { return FDropDownWidth; }
    void SetDropDownWidth(int value) { FDropDownWidth = value; }

    TQvSpeedButton* DropDownButton() const { return FButton; }
    // Toggles the drop-down.
    virtual void DropDown();
    virtual void CloseUp(bool accept);
    bool DroppedDown() const;
    // The drop-down window, created on first use.
    QWidget* GetPopup();

    void KeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void FocusChanged() override;
    bool DoMouseWheel(QWheelEvent* event) override;

signals:
    void OnDropDown();
    void OnCloseUp();

protected:
    void CreateButtons() override;
    void PositionButtons() override;
    virtual QWidget* CreatePopup();
    virtual void ApplySelection() {}
    virtual void PreparePopup() {}
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool IsOwnWidget(QObject* object) const;

    TQvSpeedButton* FButton = nullptr;
    QPointer<QWidget> FPopup;
    TQvPopupAlign FDropDownAlign = paLeft;
    int FDropDownCount = 8;
    int FDropDownWidth = 0;
};

// The flags of a window used as a drop-down: a top-level frameless window
// that never takes the focus, so the field keeps it while it is open.
void MakeDropDownWindow(QWidget* popup);

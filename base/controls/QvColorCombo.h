#pragma once
// The colour selector of the property dialogs: a drop-down field showing a
// swatch and the colour's name (TQvColorCombo), whose drop-down is a grid of
// named colour cells with an optional "Automatic" (or "No fill") button on
// top and a "More colors..." button at the bottom (TQvCustomColorPicker),
// and the compact custom-colour dialog (TQvColorDialog).
#include "base/controls/QvEdit.h"
#include "base/controls/QvSpeedButton.h"
#include "platform/Persistent.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>
#include <vector>

struct TQvColorDef {
    const char* Name;
    TColor Color;
};

// The 64 named colours, 8 rows of 8 (rows 1 to 3 are the greys shown only
// with cpShowGrayscale).
constexpr int QvColorRows = 8;
constexpr int QvColorColumns = 8;
extern const TQvColorDef QvColorTable[QvColorRows * QvColorColumns];

enum TQvColorPickerOption { cpDefaultNone = 1, cpShowCustom = 2, cpShowDefault = 4, cpShowGrayscale = 8 };
using TQvColorPickerOptions = int; // a set of TQvColorPickerOption bits

// Caption indices.
enum { qcCustomCaption, qcCustomHint, qcDefaultCaption, qcDefaultHint, qcDialogCaption, qcCaptionCount };

// A cell or button of the picker.
class TQvColorButton : public TQvSpeedButton {
    Q_OBJECT
    Q_PROPERTY(int Color READ ColorValue WRITE SetColorValue)
    Q_PROPERTY(bool Default READ Default WRITE SetDefault)

public:
    explicit TQvColorButton(QWidget* parent = nullptr);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    bool Default() const { return FDefault; }
    void SetDefault(bool value);
    // 2 idle, 5 hot, 7 pressed, 8 pressed and hot.
    int GetDrawState() const override;

signals:
    void HotChanged(TQvColorButton* button);
    // The left button was released over another button of the picker.
    void ReleasedOver(TQvColorButton* button);

protected:
    void PaintContent(QPainter& painter, const QRect& interior, int offset) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int ColorValue() const { return FColor; }
    void SetColorValue(int value) { SetColor(static_cast<TColor>(value)); }
    // The visible button of the picker under a point of this button.
    TQvColorButton* SiblingAt(QPoint pos) const;
    TColor FColor = clNone;
    bool FDefault = false;
};

class TQvCustomColorPicker : public QWidget {
    Q_OBJECT
public:
    explicit TQvCustomColorPicker(QWidget* parent = nullptr);

    TColor Value() const { return FValue; }
    // When different: store, select its button, DoChange.
    virtual void SetValue(TColor value);
    TQvColorPickerOptions Options() const { return FOptions; }
    void SetOptions(TQvColorPickerOptions value);
    QString Caption(int index) const { return FCaptions[static_cast<size_t>(index)]; }
    void SetCaption(int index, const QString& value);
    // Empties every caption and hint never set through SetCaption.
    virtual void ResetUnsetCaptions();

    // Presses the button of the colour and answers its text (the default
    // button's caption or the first matching cell's name; empty with no match).
    QString SelectColor(TColor color);
    // Lays the buttons out again.
    virtual void Build();

    TQvColorButton* DefaultButton() const { return FDefaultButton; }
    TQvColorButton* CustomButton() const { return FCustomButton; }
    const std::vector<TQvColorButton*>& Cells() const { return FCells; }
    TQvColorButton* HotButton() const { return FHot; }
    TQvColorButton* CurrentButton() const { return FCurrent; }
    // The cell size of the layout.
    int CellSize() const;

    // Enter or Space clicks the hot button; arrows move it. True when handled.
    bool HandleKey(int key);
    virtual void ButtonClicked(TQvColorButton* button);

    // Called instead of the custom-colour dialog when set.
    std::function<void(TQvCustomColorPicker*)> OnCustomColor;

signals:
    void CloseUp();
    void Changed();

protected:
    virtual void DoCloseUp() { emit CloseUp(); }
    virtual void DoChange() { emit Changed(); }
    virtual void ApplyCaptions();
    // Width of a frame drawn around the buttons.
    virtual int FrameWidth() const { return 0; }
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetHot(TQvColorButton* button);
    // The button order of the keyboard: default, custom, then the cells.
    TQvColorButton* Move(TQvColorButton* from, int step) const;

    TColor FValue = clDefault;
    TQvColorPickerOptions FOptions = cpShowCustom | cpShowDefault;
    std::array<QString, qcCaptionCount> FCaptions;
    std::array<bool, qcCaptionCount> FCaptionSet{};
    TQvColorButton* FDefaultButton;
    TQvColorButton* FCustomButton;
    std::vector<TQvColorButton*> FCells;
    TQvColorButton* FCurrent = nullptr;
    TQvColorButton* FHot = nullptr;
    bool FRebuilding = false;
};

// The picker as a drop-down window with a raised frame.
class TQvPopupColorPicker : public TQvCustomColorPicker {
    Q_OBJECT
public:
    explicit TQvPopupColorPicker(QWidget* parent = nullptr);

protected:
    int FrameWidth() const override { return 2; }
};

class TQvColorCombo : public TQvCustomComboEdit, public IStreamable {
    Q_OBJECT
    Q_PROPERTY(int Value READ ValueInt WRITE SetValueInt)
    Q_PROPERTY(int Options READ Options WRITE SetOptions)
    Q_PROPERTY(bool ShowNames READ ShowNames WRITE SetShowNames)
    Q_PROPERTY(QString CustomCaption READ CustomCaption WRITE SetCustomCaption)
    Q_PROPERTY(QString CustomHint READ CustomHint WRITE SetCustomHint)
    Q_PROPERTY(QString DefaultCaption READ DefaultCaption WRITE SetDefaultCaption)
    Q_PROPERTY(QString DefaultHint READ DefaultHint WRITE SetDefaultHint)

public:
    explicit TQvColorCombo(QWidget* parent = nullptr);

    TColor Value() const { return FValue; }
    void SetValue(TColor value);
    TQvColorPickerOptions Options() const { return Picker()->Options(); }
    void SetOptions(TQvColorPickerOptions value);
    bool ShowNames() const { return FShowNames; }
    void SetShowNames(bool value);
    QString CustomCaption() const { return Picker()->Caption(qcCustomCaption); }
    void SetCustomCaption(const QString& v) { Picker()->SetCaption(qcCustomCaption, v); }
    QString CustomHint() const { return Picker()->Caption(qcCustomHint); }
    void SetCustomHint(const QString& v) { Picker()->SetCaption(qcCustomHint, v); }
    QString DefaultCaption() const { return Picker()->Caption(qcDefaultCaption); }
    void SetDefaultCaption(const QString& v);
    QString DefaultHint() const { return Picker()->Caption(qcDefaultHint); }
    void SetDefaultHint(const QString& v) { Picker()->SetCaption(qcDefaultHint, v); }

    // Ignores its argument: the colour combo takes no typing.
    void SetDirectInput(bool value) override;
    TQvCustomColorPicker* Picker() const { return FPicker; }

    void KeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void KeyPress(QChar& key) override;
    // After a form is loaded the captions are exactly those it stored.
    void Loaded() override;
    // Wide enough that every name the field can show (each cell's and the
    // default button's caption) fits whole beside its swatch; layouts give
    // it no less.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void OnChanged();

protected:
    QWidget* CreatePopup() override;
    void PreparePopup() override;
    void ApplySelection() override;
    void PaintText(QPainter& painter, const QRect& rect) override;

private:
    int ValueInt() const { return FValue; }
    void SetValueInt(int value) { SetValue(static_cast<TColor>(value)); }
    void RefreshText();

    TColor FValue = clDefault;
    bool FShowNames = true;
    TQvPopupColorPicker* FPicker = nullptr;
};

// The compact custom-colour dialog: a hue and saturation spectrum, a
// luminance bar, a sample, and edits for hue, saturation and luminance (the
// 0..240 scale) and red, green and blue.
class TQvColorDialog : public QDialog {
    Q_OBJECT
public:
    explicit TQvColorDialog(QWidget* parent = nullptr);
    ~TQvColorDialog() override;
    TColor Color() const;
    void SetColor(TColor value);
    // Sets hue, saturation and luminance on the 0..240 scale.
    void SetHLS(int hue, int lum, int sat);

private:
    void FromRGBEdits();
    void FromHLSEdits();
    void Show(const QColor& color);
    struct TControls;
    std::unique_ptr<TControls> FControls;
    QColor FColor;
    bool FUpdating = false;
};

// Runs the custom-colour dialog with the caption; true and the colour set
// when the user confirms.
bool ExecuteCustomColorDialog(const QString& caption, TColor& color, QWidget* parent = nullptr);

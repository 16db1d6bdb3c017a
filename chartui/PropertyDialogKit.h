#pragma once
// Pieces shared by the chart's property dialogs: the bottom row of buttons
// (OK, Cancel, Apply, Help), the owner-drawn style and weight lists, the
// accelerator picker of run-time labels and the dialogs' texts through the
// translator.
#include <QComboBox>
#include <QString>

#include <functional>

class QCheckBox;
class QDialog;
class QTabWidget;
class QVBoxLayout;
class QGridLayout;
class QHBoxLayout;
class QPushButton;

// A dialog text of the context (the dialog's class name) in the current
// language.
QString DialogText(const char* context, const char* text);

// Whether a button row has "&Apply": a dialog that only ever acts on OK
// leaves it out rather than building a button it never shows.
enum class TApplyButton { Included, Omitted };

// The row "OK" (default, accepts), "Cancel" (rejects), "&Apply" (disabled;
// null when omitted), "&Help" (no action), named btnOk, btnCancel, btnApply
// and btnHelp.
struct TDialogButtons {
    QPushButton* Ok;
    QPushButton* Cancel;
    QPushButton* Apply;
    QPushButton* Help;
    QHBoxLayout* Row;
};
TDialogButtons MakeDialogButtons(QDialog* dialog, const char* context, TApplyButton apply = TApplyButton::Included);

// A paged property dialog's frame: the page tabs (ctlPages) over the button
// row, which starts with the "Use As Default" box (cbxUseAsDefaults); Apply
// runs apply, and an error it raises goes to the program's error display.
struct TPagedDialogFrame {
    QVBoxLayout* Layout;
    QTabWidget* Pages;
    QCheckBox* UseAsDefaults;
    TDialogButtons Buttons;
};
TPagedDialogFrame MakePagedDialogFrame(QDialog* dialog, const char* context, std::function<void()> apply);

// The kinds of owner-drawn lists: the entry index is the pen or indicator
// style ordinal, or the pen width minus one.
enum TDrawnListKind { dlPenStyle, dlPenWidth, dlIndicatorStyle };

// A drop-down list of count entries drawn by the chart's sample routines.
class TDrawnCombo : public QComboBox {
    Q_OBJECT
public:
    TDrawnCombo(QWidget* parent, const QString& name, TDrawnListKind kind, int count);
    TDrawnListKind Kind() const { return FKind; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TDrawnListKind FKind;
};

// Draws entry index of a list of the kind into rect.
void DrawListEntry(QPainter& painter, TDrawnListKind kind, int index, const QRect& rect, bool enabled, bool selected);

// The caption with an accelerator: "&" before its first character not yet
// in used (case-sensitive), which is then added to used; unchanged when
// every character is used.
QString WithAccelerator(const QString& caption, QString& used);

// A label captioned caption, the buddy of editor, in column 0 of row and
// the editor in column 1.
void AddRow(QGridLayout* grid, int row, const QString& caption, QWidget* editor);

#pragma once
// "Grid Options": the columns of one grid of a window (visibility, width)
// and, when the window has a grid colour scheme, the scheme's fonts, colours,
// alignments, blink colours and grid lines; "Use as Default" also stores the
// scheme and the column layout as the defaults of that kind of window.
// "Workspace Properties": the workspace's dialog, with nothing to edit yet.
#include <QDialog>
#include <functional>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFont;
class QPushButton;
class QTabWidget;
class QTreeView;
class QTreeWidget;
class TFont;
class TGridColorScheme;
class TQvColorCombo;
class TSettingsStore;
class IGridColorSchemeForm;

// A grid column whose header carries a non-zero value under this role is
// not offered (the column tag).
inline constexpr int GridColumnTagRole = Qt::UserRole + 90;

class TGridOptionsForm : public QDialog {
    Q_OBJECT
public:
    // scheme may be nullptr (then only the column pages are shown); the
    // stores take "Use as Default" (the grid colour-scheme store and the
    // grid-column store); either may be nullptr.
    TGridOptionsForm(QWidget* owner, IGridColorSchemeForm* scheme, QTreeView* grid, TSettingsStore* schemeStore,
                     TSettingsStore* columnStore);
    ~TGridOptionsForm() override;

    // The font dialog the three font buttons use; tests replace it.
    static std::function<bool(QWidget* parent, QFont& font)> FontDialog;

    void Apply();
    bool Modified() const { return FModified; }
    QTabWidget* Pages() const { return FPages; }
    QTreeWidget* trvColumns;
    QCheckBox *cbxShowGrid, *cbxUseAsDefault;
    TQvColorCombo *cbxHeaderColor, *cbxGroupColor, *cbxSelectionColor, *cbxSelectionTextColor, *cbxHidenSelectionColor,
        *cbxHidenSelectionTextColor, *cbxFirstColor, *cbxSecondColor, *cbxBackground, *cbxPositiveColor,
        *cbxNegativeColor;
    // Canvas then text: move up, move down, unchanged.
    TQvColorCombo* cbxBlinks[6];
    QComboBox *cbxHeaderAlignment, *cbxDataAlignment;
    QButtonGroup* rgBlinks; // 0 don't use, 1 use
    QPushButton *btnApply, *btnHeaderFont, *btnDataFont, *btnGroupFont;

private:
    void Fill();
    void SetModified() { SetModifiedTo(true); }
    void SetModifiedTo(bool value);
    void UpdateBlinkControls();
    void EditFont(TFont& font);

    IGridColorSchemeForm* FScheme;
    QTreeView* FGrid;
    TSettingsStore* FSchemeStore;
    TSettingsStore* FColumnStore;
    QTabWidget* FPages;
    std::unique_ptr<TFont> FHeaderFont, FDataFont, FGroupFont;
    bool FModified = false;
    bool FFilling = false;
};

class TWorkspacePropertiesForm : public QDialog {
    Q_OBJECT
public:
    explicit TWorkspacePropertiesForm(QWidget* owner);
};

#pragma once
// The activity profile's properties dialog: the date range, the two colours,
// the paint type and the four display options, edited on a copy of the
// window's attributes; Apply (and OK) hand the copy to the window.
#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QPushButton;
class TActivityProfileForm;
class TAPFAttributes;
class TQvColorCombo;

class TActivityProfilePropForm : public QDialog {
    Q_OBJECT
public:
    TActivityProfilePropForm(TActivityProfileForm& owner, const TAPFAttributes& attributes);
    ~TActivityProfilePropForm() override;

    TAPFAttributes& Attributes() { return *FAttributes; }
    bool Changed() const { return FChanged; }
    // Gives the copy to the window (dates checked) and clears Changed.
    void Apply();

    // Shows the dialog modally on the window; true on OK.
    static bool Execute(TActivityProfileForm& form);

private:
    void SetChanged();

    TActivityProfileForm& FOwner;
    std::unique_ptr<TAPFAttributes> FAttributes;
    bool FChanged = false;
    QDateEdit* dtpFirstDate;
    QDateEdit* dtpLastDate;
    TQvColorCombo* cmbBkgColor;
    TQvColorCombo* cmbTextColor;
    QComboBox* cbxPaintType;
    QCheckBox* chbHighlightPrices;
    QCheckBox* chbHighlightBars;
    QCheckBox* chbShowGrid;
    QCheckBox* chbShowHint;
    QPushButton* btnApply;
};

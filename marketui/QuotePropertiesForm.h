#pragma once
// The quotes page's settings dialog: the time display of the selected rows
// ("Local Time", "GMT Time", "Exchange Time") and whether new rows take it
// ("Use As Default", section "Quotes" of the chart defaults).
#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QPushButton;
class TQuotesFrame;

class TQuotePropertiesForm : public QDialog {
    Q_OBJECT
public:
    explicit TQuotePropertiesForm(TQuotesFrame& frame);

    QComboBox* cmbTimeZone() const { return FTimeZone; }
    QCheckBox* cbxUseAsDefaults() const { return FUseAsDefaults; }
    QPushButton* btnApply() const { return FApply; }
    bool Modified() const { return FModified; }
    // Applies the list to the selected rows when it was changed, marks the
    // page modified and, with "Use As Default", stores the index.
    void Apply();

private:
    void UpdateActions();

    TQuotesFrame& FFrame;
    QComboBox* FTimeZone;
    QCheckBox* FUseAsDefaults;
    QPushButton* FApply;
    bool FModified = false;
    bool FLoading = true;
    bool FListChanged = false;
};

#pragma once
// The settings dialog of the quote windows that only choose a time display:
// one tab "General" with the list "&Use Time Zone:" ("Local Time", "GMT
// Time", "Exchange Time"), "Use As Default", and OK, Cancel, Apply and Help.
// Apply is enabled while the list has a change not yet applied; OK applies
// (when there is one) and closes. What applying does is the window's.
#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QPushButton;

class TTimeZonePropertiesForm : public QDialog {
    Q_OBJECT
public:
    // index: the list's first selection (-1: none).
    TTimeZonePropertiesForm(QWidget* owner, const QString& caption, int index);

    QComboBox* cmbTimeZone() const { return FTimeZone; }
    QCheckBox* cbxUseAsDefaults() const { return FUseAsDefaults; }
    QPushButton* btnApply() const { return FApply; }
    bool Modified() const { return FModified; }
    // The list was changed since the dialog opened (it stays marked after Apply).
    bool ListChanged() const { return FListChanged; }
    // Runs OnApply and clears Modified.
    void Apply();
    std::function<void(TTimeZonePropertiesForm& form)> OnApply;
    // OK applies even without a change.
    bool ApplyOnEveryOk = false;

private:
    QComboBox* FTimeZone;
    QCheckBox* FUseAsDefaults;
    QPushButton* FApply;
    bool FModified = false;
    bool FListChanged = false;
};

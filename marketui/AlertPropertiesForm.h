#pragma once
// The alert properties dialog: an alert's condition (field, operation,
// value) and whether it is armed on the page "General"; its notifications
// (pop-up, e-mail, sound) on "Notification". A new dialog starts from the
// environment's "Last ..." values, which "Use As Default" rewrites on OK.
#include <QDialog>
#include <array>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TAlert;
class TQvSpinEdit;
class TSettingsStore;

class TAlertPropertiesForm : public QDialog {
    Q_OBJECT
public:
    explicit TAlertPropertiesForm(QWidget* owner = nullptr);

    void ReadFromAlert(const TAlert& alert);
    void WriteToAlert(TAlert& alert) const;
    // The enabling rules of the notification controls.
    void UpdateControls();
    // OK: the defaults are written when "Use As Default" is checked.
    void Accept();
    // A new alert of the symbol: the value starts at the symbol's current
    // quote of the chosen field once its snapshot arrives, and follows the
    // field until the user changes it.
    void StartFromQuote(const std::string& dataFeed, const std::string& ident);

    QTabWidget* PageControl1() const { return FPages; }
    QCheckBox* cbxDetecting() const { return FDetecting; }
    QComboBox* cbxField() const { return FField; }
    QComboBox* cbxOperation() const { return FOperation; }
    QComboBox* cbxKind() const { return FKind; }
    TQvSpinEdit* speValue() const { return FValue; }
    QCheckBox* cbxShowDialog() const { return FShowDialog; }
    QCheckBox* chbSendEmail() const { return FSendEmail; }
    QLineEdit* edtAddress() const { return FAddress; }
    QCheckBox* cbxPlaySound() const { return FPlaySound; }
    QRadioButton* radStandardSound() const { return FStandardSound; }
    QRadioButton* radExternalFile() const { return FExternalFile; }
    QLineEdit* edtSoundFile() const { return FSoundFile; }
    QPushButton* btnSoundFile() const { return FSoundFileButton; }
    QCheckBox* cbxCyclically() const { return FCyclically; }
    QCheckBox* cbxUseAsDefaults() const { return FUseAsDefaults; }

private:
    void ReadDefaults(const TSettingsStore& store);
    void ValueFromQuote();
    void WriteDefaults(TSettingsStore& store) const;

    QTabWidget* FPages;
    QCheckBox* FDetecting;
    QComboBox* FField;
    QComboBox* FOperation;
    QComboBox* FKind;
    TQvSpinEdit* FValue;
    QCheckBox* FShowDialog;
    QCheckBox* FSendEmail;
    QLineEdit* FAddress;
    QCheckBox* FPlaySound;
    QRadioButton* FStandardSound;
    QRadioButton* FExternalFile;
    QLineEdit* FSoundFile;
    QPushButton* FSoundFileButton;
    QCheckBox* FCyclically;
    QCheckBox* FUseAsDefaults;
    // The quote a new alert's value starts from (NaN fields until it comes),
    // and the value last taken from it.
    std::array<double, 7> FQuote;
    double FQuoteValue;
};

// The environment settings (current user) the alert windows read.
TSettingsStore& AlertEnvironment();

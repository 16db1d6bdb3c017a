/*
 * Moves one alert's settings between the dialog's controls, a TAlert and the settings store. The
 * constructor builds the controls and fills them from the store; ReadFromAlert then replaces that
 * with an existing alert's settings, or StartFromQuote lets the value box follow a symbol's
 * quotes. OK runs Accept, which may save new defaults but touches no alert: copying the controls
 * into one takes a call to WriteToAlert. Combo box indexes are cast straight to and from TAlert's
 * enums, so the order of the items is part of the data format.
 */
#include "marketui/AlertPropertiesForm.h"

#include "base/controls/QvSpinEdit.h"
#include "base/controls/XvUtils.h"
#include "core/alerts/Alerts.h"
#include "core/host/DataFeedContainer.h"
#include "core/MainDataModule.h"
#include "platform/SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

// Uses the main data module's settings while that module exists, and otherwise a store made on the
// first such call and kept until the program ends. The choice is made anew at each call, so a
// reference kept from before the module existed may name a different store.
TSettingsStore& AlertEnvironment()
{
    if (MainDataModule)
        return MainDataModule->stEnvironment();
    static TSettingsStore own(HKEY_CURRENT_USER, "Software\\Orvel\\Halvern\\2.0\\Environment");
    return own;
}

TAlertPropertiesForm::TAlertPropertiesForm(QWidget* owner) : QDialog(owner), FQuoteValue(0)
{
    // NaN marks a field without a quote yet. ValueFromQuote leaves the value box alone for such a
    // field.
    FQuote.fill(std::numeric_limits<double>::quiet_NaN());
    setObjectName("AlertPropertiesForm");
    setWindowTitle("Properties");
    resize(329, 369);
    auto* layout = new QVBoxLayout(this);
    FPages = new QTabWidget(this);
    FPages->setObjectName("PageControl1");
    layout->addWidget(FPages, 1);

    auto* general = new QWidget(FPages);
    general->setObjectName("TabSheet1");
    auto* gl = new QVBoxLayout(general);
    FDetecting = new QCheckBox("Active", general);
    FDetecting->setObjectName("cbxDetecting");
    FDetecting->setChecked(true);
    gl->addWidget(FDetecting);
    auto* condition = new QGroupBox("Condition", general);
    condition->setObjectName("GroupBox2");
    auto* cg = new QGridLayout(condition);
    FField = new QComboBox(condition);
    FField->setObjectName("cbxField");
    // The index is used as the TAlertField and also picks the entry of FQuote, so these seven
    // items and its seven values must keep the same order.
    FField->addItems({"Open", "High", "Low", "Last", "Volume", "Bid", "Ask"});
    FOperation = new QComboBox(condition);
    FOperation->setObjectName("cbxOperation");
    // The index is cast to TAlertOperation and saved in the defaults; reordering the items would
    // change the meaning of settings already stored.
    FOperation->addItems({"More", "Less", "Equal", "More or Equal", "Less or Equal", "Not Equal"});
    FValue = new TQvSpinEdit(condition);
    FValue->setObjectName("speValue");
    FValue->SetFormat("#,0.00####'%s'");
    FValue->SetMax(2147483647);
    FKind = new QComboBox(condition);
    FKind->setObjectName("cbxKind");
    FKind->addItems({"Points", "Percents"});
    // The user can't change the type here, but ReadFromAlert still can, and the handler below then
    // switches the unit shown with the value.
    FKind->setEnabled(false);
    connect(FKind, &QComboBox::currentIndexChanged, this,
            [this](int index) { FValue->SetUnitName(index == TAlert::avkPercent ? "%" : ""); });
    int row = 0;
    for (auto [caption, control] : {std::pair<const char*, QWidget*>{"Field:", FField},
                                    {"Operation:", FOperation},
                                    {"Value:", FValue},
                                    {"Type:", FKind}}) {
        // The increment waits for the second call, so a caption and its control share a row:
        // "Field:" takes row 0 and "Type:" row 3.
        cg->addWidget(new QLabel(caption, condition), row, 0);
        cg->addWidget(control, row++, 1);
    }
    gl->addWidget(condition);
    gl->addStretch(1);
    FPages->addTab(general, "General");

    auto* notification = new QWidget(FPages);
    notification->setObjectName("TabSheet2");
    auto* nl = new QVBoxLayout(notification);
    FShowDialog = new QCheckBox("Show Dialog", notification);
    FShowDialog->setObjectName("cbxShowDialog");
    FShowDialog->setChecked(true);
    nl->addWidget(FShowDialog);
    auto* email = new QGroupBox("Email", notification);
    email->setObjectName("GroupBox3");
    auto* el = new QHBoxLayout(email);
    FSendEmail = new QCheckBox("Send to", email);
    FSendEmail->setObjectName("chbSendEmail");
    FAddress = new QLineEdit(email);
    FAddress->setObjectName("edtAddress");
    el->addWidget(FSendEmail);
    el->addWidget(FAddress, 1);
    nl->addWidget(email);
    auto* sound = new QGroupBox("Sound", notification);
    sound->setObjectName("GroupBox1");
    auto* sl = new QGridLayout(sound);
    FPlaySound = new QCheckBox("Play Sound", sound);
    FPlaySound->setObjectName("cbxPlaySound");
    FPlaySound->setChecked(true);
    FStandardSound = new QRadioButton("Standard sound", sound);
    FStandardSound->setObjectName("radStandardSound");
    // The two radio buttons share a parent, so Qt keeps them exclusive: checking one unchecks the
    // other.
    FStandardSound->setChecked(true);
    FExternalFile = new QRadioButton("Play from external file", sound);
    FExternalFile->setObjectName("radExternalFile");
    FSoundFile = new QLineEdit(sound);
    FSoundFile->setObjectName("edtSoundFile");
    FSoundFileButton = new QPushButton("...", sound);
    FSoundFileButton->setObjectName("btnSoundFile");
    FSoundFileButton->setFixedWidth(24);
    FCyclically = new QCheckBox("Cyclically", sound);
    FCyclically->setObjectName("cbxCyclically");
    sl->addWidget(FPlaySound, 0, 0, 1, 2);
    sl->addWidget(FStandardSound, 1, 0, 1, 2);
    sl->addWidget(FExternalFile, 2, 0, 1, 2);
    sl->addWidget(FSoundFile, 3, 0);
    sl->addWidget(FSoundFileButton, 3, 1);
    sl->addWidget(FCyclically, 4, 0, 1, 2);
    nl->addWidget(sound);
    nl->addStretch(1);
    FPages->addTab(notification, "Notification");

    FUseAsDefaults = new QCheckBox("Use As Default", this);
    FUseAsDefaults->setObjectName("cbxUseAsDefaults");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FUseAsDefaults);
    buttons->addStretch(1);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("Button1");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("btnsdfsd");
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &TAlertPropertiesForm::Accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FSoundFileButton, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QString(), FSoundFile->text(), "All Files (*.*)");
        if (!file.isEmpty())
            FSoundFile->setText(file);
    });
    // The toggled signal also fires when code changes a button, but not when the state stays the
    // same. That is why the constructor and ReadFromAlert still call UpdateControls themselves.
    for (QAbstractButton* b :
         std::initializer_list<QAbstractButton*>{FSendEmail, FPlaySound, FExternalFile, FStandardSound})
        connect(b, &QAbstractButton::toggled, this, &TAlertPropertiesForm::UpdateControls);

    ReadDefaults(AlertEnvironment());
    FPages->setCurrentIndex(0);
    FKind->setCurrentIndex(0);
    UpdateControls();
}

void TAlertPropertiesForm::ReadDefaults(const TSettingsStore& s)
{
    FSendEmail->setChecked(s.ReadBool("Last SendEmail", false));
    // The saved address is filled in only when e-mail was on; otherwise the box keeps what it
    // held.
    if (FSendEmail->isChecked())
        FAddress->setText(QString::fromStdString(s.ReadString("Last Alert Email")));
    FSoundFile->setText(QString::fromStdString(s.ReadString("Last Alert Sound File")));
    const int field = s.ReadInteger("Last Alert Field", TAlert::afLast);
    // A stored index outside the list falls back to the default: with seven fields, 7 or -1
    // selects Last. The operation below is checked in the same way.
    FField->setCurrentIndex(field >= 0 && field < FField->count() ? field : int(TAlert::afLast));
    const int operation = s.ReadInteger("Last Alert Operation", TAlert::aoMore);
    FOperation->setCurrentIndex(operation >= 0 && operation < FOperation->count() ? operation : int(TAlert::aoMore));
    FPlaySound->setChecked(s.ReadBool("Last PlaySound", true));
    FStandardSound->setChecked(s.ReadBool("Last StandardSound", true));
    // If both buttons were stored as checked, the external file wins because it is set last. If
    // neither was, Qt refuses to uncheck the standard sound, which the constructor had checked.
    FExternalFile->setChecked(s.ReadBool("Last ExternalFile", false));
    // With the external file chosen, this key replaces the text read above. WriteDefaults stores
    // the same text under both keys.
    if (FExternalFile->isChecked())
        FSoundFile->setText(QString::fromStdString(s.ReadString("Last SoundFile")));
    FCyclically->setChecked(s.ReadBool("Last Cyclically", false));
    FShowDialog->setChecked(s.ReadBool("Last ShowDialog", true));
}

// Saves what ReadDefaults reads, under the same keys. The value, its type and the "Active" box are
// left out, so they don't carry over to the next new alert.
void TAlertPropertiesForm::WriteDefaults(TSettingsStore& s) const
{
    s.WriteBool("Last SendEmail", FSendEmail->isChecked());
    s.WriteString("Last Alert Email", FAddress->text().toStdString());
    s.WriteString("Last Alert Sound File", FSoundFile->text().toStdString());
    s.WriteInteger("Last Alert Field", FField->currentIndex());
    s.WriteInteger("Last Alert Operation", FOperation->currentIndex());
    s.WriteBool("Last PlaySound", FPlaySound->isChecked());
    s.WriteBool("Last StandardSound", FStandardSound->isChecked());
    s.WriteBool("Last ExternalFile", FExternalFile->isChecked());
    s.WriteString("Last SoundFile", FSoundFile->text().toStdString());
    s.WriteBool("Last Cyclically", FCyclically->isChecked());
    s.WriteBool("Last ShowDialog", FShowDialog->isChecked());
}

void TAlertPropertiesForm::UpdateControls()
{
    SetControlEnabled(FAddress, FSendEmail->isChecked());
    const bool sound = FPlaySound->isChecked();
    FStandardSound->setEnabled(sound);
    FExternalFile->setEnabled(sound);
    FCyclically->setEnabled(sound);
    // Reads the enabled state set just above, so it has to come after it. With "Play Sound" off,
    // the file box is disabled even if the external file is checked; the check mark itself stays
    // and counts again once sound is back on.
    const bool file = FExternalFile->isEnabled() && FExternalFile->isChecked();
    SetControlEnabled(FSoundFile, file);
    FSoundFileButton->setEnabled(file);
}

void TAlertPropertiesForm::Accept()
{
    FValue->ApplyText(); // Enter in the value box takes the number being typed
    // Cancel goes to reject and never gets here, so a cancelled dialog leaves the defaults alone.
    if (FUseAsDefaults->isChecked())
        WriteDefaults(AlertEnvironment());
    accept();
}

// Meant for a new alert and to be called once per dialog: it takes whatever the value box holds as
// untouched, so a value loaded by ReadFromAlert would give way to the quote. Each call also adds a
// container and a field handler.
void TAlertPropertiesForm::StartFromQuote(const std::string& dataFeed, const std::string& ident)
{
    FQuoteValue = FValue->Value();
    auto* container = new TDataFeedContainer(this);
    const QString symbol = QString::fromStdString(ident);
    // One handler serves both the snapshot and later ticks. It holds its own copy of the symbol
    // because it runs after this function has returned.
    const auto take = [this, symbol](TDataFeedContainer*, const std::string&, const std::string& from, bool exists,
                                     const TTickData& tick) {
        if (!exists || QString::fromStdString(from).compare(symbol, Qt::CaseInsensitive) != 0)
            return;
        // A field the quote leaves out (NaN or 0) keeps what came before.
        const TAlertTick fields(tick);
        // Ticks add up in FQuote: one that brings only a bid updates that entry and leaves the
        // last price from an earlier tick in place.
        for (unsigned f = 0; f < FQuote.size(); ++f)
            if (const double v = fields.FieldValue(f); !std::isnan(v) && v != 0)
                FQuote[f] = v;
        ValueFromQuote();
    };
    // Both handlers are set before the request, so an answer can't arrive ahead of them.
    container->OnReceiveTickSnapshot = take;
    container->OnReceiveTick = take;
    container->RequestSnapshot(dataFeed, ident);
    connect(FField, &QComboBox::currentIndexChanged, this, [this] { ValueFromQuote(); });
}

// Tells a user's edit from its own by comparing the box with FQuoteValue, the value it last put
// there. Say the box holds 0 and a last price of 10.5 arrives: it shows 10.5. If the user then
// enters 11, the next quote finds 11 instead of 10.5 and changes nothing. Setting the box back to
// 10.5 makes it follow the quotes again.
void TAlertPropertiesForm::ValueFromQuote()
{
    const int field = FField->currentIndex();
    if (field < 0 || field >= int(FQuote.size()) || std::isnan(FQuote[size_t(field)]))
        return;
    // A value the user has set stays as it is.
    if (FValue->Value() != FQuoteValue)
        return;
    FQuoteValue = FQuote[size_t(field)];
    FValue->SetValue(FQuoteValue);
    // Reads the value back because the box may hold a limited or rounded form of it. Without this,
    // the next call could take that difference for a user's edit and stop following.
    FQuoteValue = FValue->Value();
}

void TAlertPropertiesForm::ReadFromAlert(const TAlert& a)
{
    FField->setCurrentIndex(int(a.Field));
    FOperation->setCurrentIndex(int(a.Operation));
    FKind->setCurrentIndex(int(a.ValueKind));
    FValue->SetValue(a.Value);
    FDetecting->setChecked(a.Detecting);
    FSendEmail->setChecked(a.SendLetter);
    FPlaySound->setChecked(a.PlayMusic);
    FShowDialog->setChecked(a.ShowDialog);
    FAddress->setText(a.Address);
    FSoundFile->setText(a.SoundFile);
    // The order of these two lines matters: Qt ignores unchecking the checked button of an
    // exclusive pair. To go back to the standard sound, the first line has no effect and the
    // second, by checking the other button, clears this one.
    FExternalFile->setChecked(a.PlayExternalFile);
    FStandardSound->setChecked(!a.PlayExternalFile);
    FCyclically->setChecked(a.Cyclically);
    UpdateControls();
}

// The reverse of ReadFromAlert. It takes the value box's current value, which includes text still
// being typed only after Accept has applied it. The standard sound has no field of its own, being
// the opposite of PlayExternalFile.
void TAlertPropertiesForm::WriteToAlert(TAlert& a) const
{
    a.Field = TAlert::TAlertField(FField->currentIndex());
    a.Operation = TAlert::TAlertOperation(FOperation->currentIndex());
    a.ValueKind = TAlert::TAlertValueKind(FKind->currentIndex());
    a.Value = FValue->Value();
    a.Detecting = FDetecting->isChecked();
    a.SendLetter = FSendEmail->isChecked();
    a.PlayMusic = FPlaySound->isChecked();
    a.ShowDialog = FShowDialog->isChecked();
    a.Address = FAddress->text();
    a.SoundFile = FSoundFile->text();
    a.PlayExternalFile = FExternalFile->isChecked();
    a.Cyclically = FCyclically->isChecked();
}

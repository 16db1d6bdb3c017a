/*
 * Shows the feed's host and port in a small dialog that stores nothing itself. The constructor
 * builds the controls from the two values it is given. OK and Cancel differ only in the dialog's
 * result, and Host gives back the text of the box.
 */
#include "serverfeed/dialogs/ServerSettingsForm.h"

#include "platform/Translator.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString Tr(const char* text)
{
    // The first argument is the translation context, so these texts are looked up under this
    // form's name.
    return TranslateText("TServerSettingsForm", text);
}

} // namespace

TServerSettingsForm::TServerSettingsForm(const std::string& host, int port, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Tr("Server Settings"));
    setObjectName("ServerSettingsForm");
    resize(265, 130);
    FHost = new QComboBox;
    FHost->setObjectName("cbxHost");
    // setEditText only works on an editable box. The host is not an item of the list, so the box
    // is made editable first and disabled afterwards.
    FHost->setEditable(true);
    FHost->setEditText(QString::fromStdString(host));
    FHost->setEnabled(false);
    FPort = new QLineEdit(QString::number(port));
    FPort->setObjectName("edtPort");
    FPort->setEnabled(false);
    auto* general = new QGroupBox(Tr("General"));
    auto* grid = new QGridLayout(general);
    grid->addWidget(new QLabel(Tr("Server:")), 0, 0);
    grid->addWidget(FHost, 0, 1);
    grid->addWidget(new QLabel(Tr("Port:")), 1, 0);
    grid->addWidget(FPort, 1, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The layout makes both widgets children of the dialog, which then deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(general);
    layout->addWidget(buttons);
}

std::string TServerSettingsForm::Host() const
{
    return FHost->currentText().toStdString();
}

/*
 * Builds the dialog's controls in code and routes list changes, Apply and OK through two flags. A
 * change of the list sets both flags and enables Apply; OK and the Apply button share one Apply
 * method, which hands the dialog to the owner's OnApply callback and then clears only the pending
 * flag.
 */
#include "marketui/TimeZonePropertiesForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TTimeZonePropertiesForm::TTimeZonePropertiesForm(QWidget* owner, const QString& caption, int index) : QDialog(owner)
{
    setWindowTitle(caption);
    resize(342, 373);
    auto* pages = new QTabWidget(this);
    auto* general = new QWidget(pages);
    pages->addTab(general, "General");
    auto* group = new QGroupBox("Common", general);
    auto* label = new QLabel("&Use Time Zone:", group);
    FTimeZone = new QComboBox(group);
    FTimeZone->setObjectName("cmbTimeZone");
    FTimeZone->addItems({"Local Time", "GMT Time", "Exchange Time"});
    // Filling the empty list selects its first item, so the index is set afterwards, and -1 clears
    // that selection. Both happen before the change handler is connected, so opening the dialog
    // marks nothing as modified.
    FTimeZone->setCurrentIndex(index);
    label->setBuddy(FTimeZone);
    auto* row = new QHBoxLayout(group);
    row->addWidget(label);
    row->addWidget(FTimeZone, 1);
    auto* pageLayout = new QVBoxLayout(general);
    pageLayout->addWidget(group);
    pageLayout->addStretch(1);

    // Ticking this box sets no flag: with the list untouched, OK calls Apply only if
    // ApplyOnEveryOk is set.
    FUseAsDefaults = new QCheckBox("Use As Default", this);
    FUseAsDefaults->setObjectName("cbxUseAsDefaults");
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    ok->setObjectName("btnOk");
    ok->setDefault(true);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole)->setObjectName("btnCancel");
    FApply = buttons->addButton("Apply", QDialogButtonBox::ApplyRole);
    FApply->setObjectName("btnApply");
    FApply->setEnabled(false);
    // No help file is installed with the program.
    buttons->addButton("&Help", QDialogButtonBox::HelpRole)->setEnabled(false);
    connect(ok, &QPushButton::clicked, this, [this] {
        // Applies before accept(), so OnApply runs while the dialog is still open.
        if (FModified || ApplyOnEveryOk)
            Apply();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(FApply, &QPushButton::clicked, this, &TTimeZonePropertiesForm::Apply);
    // Going from 0 to 1 and back to 0 still counts as a change, since no starting index is
    // compared.
    connect(FTimeZone, &QComboBox::currentIndexChanged, this, [this] {
        FListChanged = true;
        FModified = true;
        FApply->setEnabled(true);
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addWidget(FUseAsDefaults);
    layout->addWidget(buttons);
}

void TTimeZonePropertiesForm::Apply()
{
    if (OnApply)
        OnApply(*this);
    // Cleared after the callback, so OnApply can still read Modified() as it was.
    FModified = false;
    FApply->setEnabled(false);
}

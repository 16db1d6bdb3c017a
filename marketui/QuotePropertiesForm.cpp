#include "marketui/QuotePropertiesForm.h"

#include "marketui/MarketKit.h"
#include "marketui/QuotesFrame.h"
#include "platform/SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <set>

TQuotePropertiesForm::TQuotePropertiesForm(TQuotesFrame& frame) : QDialog(&frame), FFrame(frame)
{
    setObjectName("QuotePropertiesForm");
    setWindowTitle("Properties");
    resize(342, 373);
    auto* pages = new QTabWidget(this);
    auto* general = new QWidget(pages);
    pages->addTab(general, "General");
    auto* group = new QGroupBox("Common", general);
    auto* label = new QLabel("&Use Time Zone:", group);
    FTimeZone = new QComboBox(group);
    FTimeZone->setObjectName("cmbTimeZone");
    FTimeZone->addItems({"Local Time", "GMT Time", "Exchange Time"});
    label->setBuddy(FTimeZone);
    auto* row = new QHBoxLayout(group);
    row->addWidget(label);
    row->addWidget(FTimeZone, 1);
    auto* pageLayout = new QVBoxLayout(general);
    pageLayout->addWidget(group);
    pageLayout->addStretch(1);

    FUseAsDefaults = new QCheckBox("Use As Default", this);
    FUseAsDefaults->setObjectName("cbxUseAsDefaults");
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    ok->setObjectName("btnOk");
    ok->setDefault(true);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole)->setObjectName("btnCancel");
    FApply = buttons->addButton("Apply", QDialogButtonBox::ApplyRole);
    FApply->setObjectName("btnApply");
    QPushButton* help = buttons->addButton("&Help", QDialogButtonBox::HelpRole);
    help->setEnabled(false); // no help file is installed
    connect(ok, &QPushButton::clicked, this, [this] {
        Apply();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(FApply, &QPushButton::clicked, this, &TQuotePropertiesForm::Apply);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addWidget(FUseAsDefaults);
    layout->addWidget(buttons);

    // The list shows the selected rows' mode when they all share one.
    std::set<int> modes;
    for (int r : FFrame.SelectedRows())
        modes.insert(FFrame.CellText(r, FFrame.ColTimeMode).toInt());
    FTimeZone->setCurrentIndex(modes.size() == 1 ? *modes.begin() : -1);
    connect(FTimeZone, &QComboBox::currentIndexChanged, this, [this] {
        if (FLoading)
            return;
        FListChanged = true;
        FModified = true;
        UpdateActions();
    });
    FLoading = false;
    UpdateActions();
}

void TQuotePropertiesForm::UpdateActions()
{
    FApply->setEnabled(FModified);
}

void TQuotePropertiesForm::Apply()
{
    const int index = FTimeZone->currentIndex();
    if (FListChanged && index >= 0) {
        const bool updates = FFrame.TreeList()->updatesEnabled();
        FFrame.TreeList()->setUpdatesEnabled(false);
        for (int r : FFrame.SelectedRows())
            FFrame.SetRowTimeMode(r, MarketEnums::TQuoteTimeMode(index));
        FFrame.TreeList()->setUpdatesEnabled(updates);
    }
    FFrame.MarkModified();
    if (FUseAsDefaults->isChecked() && index >= 0)
        MarketDefaults()->WriteInteger("Quotes\\TimeZone", index);
    FModified = false;
    UpdateActions();
}

/*
 * Builds a modal dialog that edits a private copy of the window's attributes, so that the window
 * keeps its own values until Apply runs. The constructor lays out the controls, loads them from
 * the copy and only then connects the signals. From there each edit goes straight into the copy
 * and passes through SetChanged, which marks it as pending and enables the Apply button. Apply
 * hands the whole copy to the owner and clears that mark, while OK does the same only if something
 * is pending and then closes.
 */
#include "marketui/ActivityProfilePropForm.h"

#include "base/VdfUtils.h"
#include "base/controls/QvColorCombo.h"
#include "marketui/ActivityProfileForm.h"
#include "platform/DateTime.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The floor drops the time of day, so a value of 45000.75 is converted as 45000.0 and the editor
// shows that same day. This matters for LastDate, which the dialog stores as the last second of
// its day.
QDate ToQDate(TDateTime t)
{
    return DateTimeToQDateTime(std::floor(t)).date();
}

TDateTime FromQDate(const QDate& d)
{
    return EncodeDate(d.year(), d.month(), d.day());
}

} // namespace

TActivityProfilePropForm::TActivityProfilePropForm(TActivityProfileForm& owner, const TAPFAttributes& attributes)
    : QDialog(&owner), FOwner(owner), FAttributes(std::make_unique<TAPFAttributes>())
{
    setObjectName("ActivityProfilePropForm");
    setWindowTitle("Activity Profile Properties");
    // The edits below write to this copy, never to the attributes passed in.
    FAttributes->Assign(attributes);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* pages = new QTabWidget(this);
    pages->setObjectName("PageControl");
    auto* settings = new QWidget(pages);
    pages->addTab(settings, "Settings");
    layout->addWidget(pages, 1);
    auto* page = new QVBoxLayout(settings);

    auto* period = new QGroupBox(" Period ", settings);
    auto* periodForm = new QFormLayout(period);
    dtpFirstDate = new QDateEdit(period);
    dtpFirstDate->setObjectName("dtpFirstDate");
    dtpLastDate = new QDateEdit(period);
    dtpLastDate->setObjectName("dtpLastDate");
    for (QDateEdit* d : {dtpFirstDate, dtpLastDate})
        d->setCalendarPopup(true);
    periodForm->addRow("&First Date:", dtpFirstDate);
    periodForm->addRow("&Last Date:", dtpLastDate);
    page->addWidget(period);

    auto* colors = new QGroupBox(" Colors ", settings);
    auto* colorForm = new QFormLayout(colors);
    cmbBkgColor = new TQvColorCombo(colors);
    cmbBkgColor->setObjectName("cmbBkgColor");
    cmbTextColor = new TQvColorCombo(colors);
    cmbTextColor->setObjectName("cmbTextColor");
    for (TQvColorCombo* c : {cmbBkgColor, cmbTextColor}) {
        c->SetCustomCaption("Custom color...");
        c->SetCustomHint("Custom colors");
    }
    colorForm->addRow("&Backgrnd:", cmbBkgColor);
    colorForm->addRow("&Text:", cmbTextColor);
    page->addWidget(colors);

    auto* options = new QGroupBox(" Options ", settings);
    auto* optionsForm = new QFormLayout(options);
    cbxPaintType = new QComboBox(options);
    cbxPaintType->setObjectName("cbxPaintType");
    // The order must follow TAPFPaintType, because the item index is cast to and from that enum:
    // "None" is 0 and "Color scale" is 3.
    cbxPaintType->addItems({"None", "Monochrome", "Gray scale", "Color scale"});
    optionsForm->addRow("&Paint type:", cbxPaintType);
    page->addWidget(options);

    auto* additional = new QGroupBox("Additional", settings);
    auto* checks = new QVBoxLayout(additional);
    chbHighlightPrices = new QCheckBox("&Highlight prices", additional);
    chbHighlightPrices->setObjectName("chbHighlightPrices");
    chbHighlightBars = new QCheckBox("Highlight &bars", additional);
    chbHighlightBars->setObjectName("chbHighlightBars");
    chbShowGrid = new QCheckBox("&Show grid", additional);
    chbShowGrid->setObjectName("chbShowGrid");
    chbShowHint = new QCheckBox("&Show hint", additional);
    chbShowHint->setObjectName("chbShowHint");
    for (QCheckBox* c : {chbHighlightPrices, chbHighlightBars, chbShowGrid, chbShowHint})
        checks->addWidget(c);
    page->addWidget(additional);
    page->addStretch(1);

    // Created without a parent; the addLayout call further down gives it to the dialog's main
    // layout.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("btnOk");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("btnCancel");
    btnApply = new QPushButton("Apply", this);
    btnApply->setObjectName("btnApply");
    auto* help = new QPushButton("&Help", this);
    help->setEnabled(false); // no help topic for the dialog
    for (QPushButton* b : {ok, cancel, btnApply, help})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    // Show the copy, then follow the edits.
    TAPFAttributes& a = *FAttributes;
    // The controls are filled before any signal is connected. Otherwise loading would count as an
    // edit, enable Apply and write the values back, which would for instance cut the time of day
    // off FirstDate.
    dtpFirstDate->setDate(ToQDate(a.FirstDate));
    dtpLastDate->setDate(ToQDate(a.LastDate));
    cmbBkgColor->SetValue(a.GetBkgColor());
    cmbTextColor->SetValue(a.TextColor);
    cbxPaintType->setCurrentIndex(int(a.PaintType));
    chbHighlightPrices->setChecked(a.HighlightPrices);
    chbHighlightBars->setChecked(a.HighlightBars);
    chbShowGrid->setChecked(a.ShowGrid);
    chbShowHint->setChecked(a.ShowHint);
    connect(dtpFirstDate, &QDateEdit::dateChanged, this, [this](QDate d) {
        FAttributes->FirstDate = FromQDate(d);
        SetChanged();
    });
    connect(dtpLastDate, &QDateEdit::dateChanged, this, [this](QDate d) {
        // The period includes its last day in full, so the date is moved from midnight to the end
        // of that day. FirstDate stays at midnight.
        FAttributes->LastDate = LastSecondOfDay(FromQDate(d));
        SetChanged();
    });
    connect(cmbBkgColor, &TQvColorCombo::OnChanged, this, [this] {
        FAttributes->SetBkgColor(cmbBkgColor->Value());
        SetChanged();
    });
    connect(cmbTextColor, &TQvColorCombo::OnChanged, this, [this] {
        FAttributes->TextColor = cmbTextColor->Value();
        SetChanged();
    });
    connect(cbxPaintType, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A combo box reports -1 when no item is current; the clamp turns that into 0 and keeps
        // the cast within the four listed types.
        FAttributes->PaintType = TAPFAttributes::TAPFPaintType(std::clamp(index, 0, 3));
        SetChanged();
    });
    // Ties a check box to one bool of the copy through a pointer to member. The inner lambda
    // captures field by value, since it runs long after this helper has returned.
    auto check = [this](QCheckBox* box, bool TAPFAttributes::*field) {
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
            FAttributes.get()->*field = on;
            SetChanged();
        });
    };
    check(chbHighlightPrices, &TAPFAttributes::HighlightPrices);
    check(chbHighlightBars, &TAPFAttributes::HighlightBars);
    check(chbShowGrid, &TAPFAttributes::ShowGrid);
    check(chbShowHint, &TAPFAttributes::ShowHint);
    connect(btnApply, &QPushButton::clicked, this, &TActivityProfilePropForm::Apply);
    // Without pending edits the window is not touched, but the dialog still ends as accepted.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (FChanged)
            Apply();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    FChanged = false;
    btnApply->setEnabled(false);
}

// Defined here because the header only forward-declares TAPFAttributes, and unique_ptr needs the
// complete type to delete it.
TActivityProfilePropForm::~TActivityProfilePropForm() = default;

void TActivityProfilePropForm::SetChanged()
{
    FChanged = true;
    btnApply->setEnabled(true);
}

// The dialog stays open and keeps its copy, so later edits build on the applied state and enable
// the button again.
void TActivityProfilePropForm::Apply()
{
    FOwner.ApplyAttributes(*FAttributes, true);
    FChanged = false;
    btnApply->setEnabled(false);
}

// The result tells how the dialog was closed, not whether anything changed: OK without edits gives
// true, while Apply followed by Cancel gives false although the window already has the applied
// values.
bool TActivityProfilePropForm::Execute(TActivityProfileForm& form)
{
    TActivityProfilePropForm dialog(form, form.Attributes());
    return dialog.exec() == QDialog::Accepted;
}

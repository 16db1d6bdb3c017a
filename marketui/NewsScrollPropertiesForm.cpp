/*
 * Edits a private copy of the ticker's attributes and plays each change at once on an example
 * strip. The editors' signals lead to setters that store the value in the copy, pass it to the
 * strip and mark the form modified, which enables Apply. Apply pushes the copy into the parent
 * frame, while OK only accepts the dialog and leaves the copy to be read through Attributes().
 * Showing the form adds the first sample headline, and from then on each headline arms a
 * single-shot timer for the next.
 */
#include "marketui/NewsScrollPropertiesForm.h"

#include "base/controls/QvColorCombo.h"
#include "base/controls/QvPaintStyle.h"
#include "chartui/ChartMainWindow.h"
#include "marketui/MarketKit.h"
#include "marketui/NewsKit.h"
#include "marketui/NewsScrollLabel.h"
#include "platform/SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

TNewsScrollPropertiesForm::TNewsScrollPropertiesForm(QWidget* owner, const TNewsScrollAttributes& attributes)
    : QDialog(owner), Timer1(new QTimer(this))
{
    setObjectName("NewsScrollPropertiesForm");
    setWindowTitle("News Ticker Properties");
    resize(333, 379);
    FAttributes.Assign(attributes);
    auto* layout = new QVBoxLayout(this);
    auto* pages = new QTabWidget(this);
    auto* general = new QWidget(pages);
    pages->addTab(general, "General");
    layout->addWidget(pages, 1);
    auto* page = new QVBoxLayout(general);

    auto* colors = new QGroupBox(" Colors ", general);
    auto* colorForm = new QFormLayout(colors);
    cmbBkgColor = new TQvColorCombo(colors);
    cmbBkgColor->setObjectName("cmbBkgColor");
    cmbHeadlineColor = new TQvColorCombo(colors);
    cmbHeadlineColor->setObjectName("cmbHeadlineColor");
    for (TQvColorCombo* c : {cmbBkgColor, cmbHeadlineColor}) {
        c->SetCustomCaption("Custom color...");
        c->SetCustomHint("Custom colors");
        c->SetShowNames(false);
    }
    colorForm->addRow("&Background:", cmbBkgColor);
    colorForm->addRow("&Text:", cmbHeadlineColor);
    page->addWidget(colors);

    auto* mode = new QGroupBox(" Mode ", general);
    auto* modeForm = new QFormLayout(mode);
    cmbScrollMode = new QComboBox(mode);
    cmbScrollMode->setObjectName("cmbScrollMode");
    // SetScrollMode casts the item index straight to TScrollMode, so the items must stay in the
    // order of that enum.
    cmbScrollMode->addItems({"Continuous", "Interrupted"});
    edtSpeed = new QSpinBox(mode);
    edtSpeed->setObjectName("edtSpeed");
    edtSpeed->setRange(1, 100);
    edtSpeed->setAlignment(Qt::AlignRight);
    modeForm->addRow("&Mode:", cmbScrollMode);
    modeForm->addRow("&Speed:", edtSpeed);
    page->addWidget(mode);

    FExample = new TXvScrollLabel(general);
    FExample->setObjectName("XvScrollLabel");
    FExample->setMinimumHeight(40);
    FExample->SetColor(clBlack);
    FExample->SetScrollSpeed(5);
    page->addWidget(FExample);
    auto* row = new QHBoxLayout();
    chkDefault = new QCheckBox("Use as default", general);
    chkDefault->setObjectName("chkDefault");
    row->addWidget(chkDefault);
    row->addStretch();
    auto* font = new QPushButton("Set Font...", general);
    font->setObjectName("btnFont");
    row->addWidget(font);
    page->addLayout(row);
    page->addStretch();

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QDialogButtonBox::Ok);
    buttons->addButton(QDialogButtonBox::Cancel);
    // An Apply button does not raise the box's accepted signal, so its click is connected
    // separately and the dialog stays open.
    btnApply = buttons->addButton(QDialogButtonBox::Apply);
    QPushButton* help = buttons->addButton("&Help", QDialogButtonBox::HelpRole);
    help->setObjectName("btnHelp");
    connect(help, &QPushButton::clicked, this, [] {
        if (IChartMainWindow* m = ChartMainWindow())
            m->RunCommand("Help");
    });
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        KeepAsDefault();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btnApply, &QPushButton::clicked, this, &TNewsScrollPropertiesForm::ApplySettings);

    // The copy's values, before any reaction is connected.
    cmbScrollMode->setCurrentIndex(FAttributes.ScrollMode < cmbScrollMode->count() ? int(FAttributes.ScrollMode) : -1);
    FExample->SmoothScroll = FAttributes.ScrollMode == TNewsScrollAttributes::smContinuous;
    // AddToken measures with the control font, so the font is set before the first show adds a
    // headline.
    FExample->ChangeFont(FAttributes.Font.ToQFont());
    FExample->SetScrollSpeed(FAttributes.ScrollSpeed);
    FExample->SetColor(FAttributes.BkgColor);
    edtSpeed->setEnabled(FAttributes.ScrollMode == TNewsScrollAttributes::smContinuous);
    // The box cannot show less than 1, so a stored speed of 0 appears as 1. As valueChanged is not
    // connected yet, the copy keeps its 0 until the user changes the speed.
    edtSpeed->setValue(std::clamp(int(FAttributes.ScrollSpeed), 1, 100));
    cmbBkgColor->SetValue(FAttributes.BkgColor);
    cmbHeadlineColor->SetValue(FAttributes.HeadlineColor);
    FExample->SetActive(true);

    connect(cmbBkgColor, &TQvColorCombo::OnChanged, this, [this] { SetBkgColor(cmbBkgColor->Value()); });
    connect(cmbHeadlineColor, &TQvColorCombo::OnChanged, this, [this] { SetHeadlineColor(cmbHeadlineColor->Value()); });
    connect(cmbScrollMode, &QComboBox::currentIndexChanged, this, &TNewsScrollPropertiesForm::SetScrollMode);
    connect(edtSpeed, &QSpinBox::valueChanged, this, &TNewsScrollPropertiesForm::SetSpeed);
    connect(font, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, FAttributes.Font.ToQFont(), this);
        if (ok)
            SetFont(f);
    });
    // Single shot, because AddSampleHeadline picks a new delay for every headline and starts the
    // timer again itself.
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TNewsScrollPropertiesForm::AddSampleHeadline);
    SetModified(false);
}

TNewsScrollPropertiesForm::~TNewsScrollPropertiesForm() = default;

void TNewsScrollPropertiesForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    SetModified(false);
    cmbBkgColor->setFocus();
    AddSampleHeadline();
}

void TNewsScrollPropertiesForm::SetModified(bool modified)
{
    FModified = modified;
    btnApply->setEnabled(modified);
}

void TNewsScrollPropertiesForm::SetBkgColor(TColor color)
{
    FAttributes.BkgColor = color;
    FExample->SetColor(color);
    SetModified(true);
}

// Headlines still to come take the colour from the copy; those already in the queue are recoloured
// here, found by the tag 1 that AddSampleHeadline gives them.
void TNewsScrollPropertiesForm::SetHeadlineColor(TColor color)
{
    FUpdating = true;
    FAttributes.HeadlineColor = color;
    // A step frees tokens that have left the strip, which would shift the indexes under the loop,
    // so none may run until it ends.
    FExample->Paused = true;
    for (int i = 0; i < FExample->TokenCount(); ++i)
        if (FExample->Token(i)->Tag == 1)
            FExample->Token(i)->SetColor(color);
    FExample->Paused = false;
    FExample->update();
    FUpdating = false;
    SetModified(true);
}

// The strip is emptied before the font changes, so no old headline has to be measured again. It
// gets the font as read back from the copy, and so shows what the attributes really hold.
void TNewsScrollPropertiesForm::SetFont(const QFont& font)
{
    FUpdating = true;
    FontFromQFont(FAttributes.Font, font);
    FExample->SetActive(false);
    FExample->ClearTokens();
    FExample->ChangeFont(FAttributes.Font.ToQFont());
    FExample->SetActive(true);
    FUpdating = false;
    // Must follow the clearing of FUpdating, or the call would return at once and leave the strip
    // empty until the timer fires.
    AddSampleHeadline();
    SetModified(true);
}

void TNewsScrollPropertiesForm::SetScrollMode(int index)
{
    // An index of -1 means that no item is selected, which is no valid mode to store.
    if (index < 0)
        return;
    FAttributes.ScrollMode = TNewsScrollAttributes::TScrollMode(index);
    const bool continuous = FAttributes.ScrollMode == TNewsScrollAttributes::smContinuous;
    FExample->SmoothScroll = continuous;
    edtSpeed->setEnabled(continuous);
    SetModified(true);
}

void TNewsScrollPropertiesForm::SetSpeed(int speed)
{
    // Keeps out 0, which would stop the strip's timer, and makes the cast to uint8_t below
    // lossless for any caller.
    speed = std::clamp(speed, 1, 100);
    FExample->SetScrollSpeed(speed);
    FAttributes.ScrollSpeed = uint8_t(speed);
    SetModified(true);
}

void TNewsScrollPropertiesForm::ApplySettings()
{
    // With an owner of another type, or none, the cast gives null and only the defaults can be
    // written.
    if (auto* frame = qobject_cast<TNewsScrollFrame*>(parent()))
        frame->ApplyAttributes(FAttributes);
    KeepAsDefault();
    SetModified(false);
}

// Runs on both OK and Apply, whether or not anything was modified. Ticking the box does not enable
// Apply by itself, but OK still writes the defaults.
void TNewsScrollPropertiesForm::KeepAsDefault()
{
    if (chkDefault->isChecked())
        FAttributes.WriteDefaults(*MarketDefaults());
}

void TNewsScrollPropertiesForm::AddSampleHeadline()
{
    if (FUpdating)
        return;
    // Drops a pending shot, so a call from showEvent or SetFont restarts the wait.
    Timer1->stop();
    const int r = QRandomGenerator::global()->bounded(9);
    // r runs from 0 to 8 and 0 counts as 1, so the delay is 800 to 6400 ms: r = 3 gives 2400, and
    // 800 comes up twice as often as any other value.
    Timer1->setInterval((r == 0 ? 1 : r) * 800);
    FExample->AddToken("This is a headline", FAttributes.HeadlineColor, 0, 10, 0, false, 1, true);
    Timer1->start();
}

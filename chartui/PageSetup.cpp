/*
 * Builds the page setup form and keeps its controls and a bound printer in step. SetPrinter links
 * the two and takes the backup; from then on orientation clicks and margin edits go to the
 * printer, and its notifications come back through RefreshMargins. FUpdating breaks that circle,
 * because filling the editors could otherwise be taken for edits. Border, header, footer and
 * colour stay in the controls and travel only through SetPrintSettings and PrintSettings. Both
 * buttons end in done, which decides whether the printer keeps the changes.
 */
#include "chartui/PageSetup.h"

#include "base/controls/QvPrintDialogs.h"
#include "base/controls/QvPrinter.h"
#include "base/controls/QvSpinEdit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A sheet with lines of text, upright or lying.
QPixmap OrientationPicture(bool landscape)
{
    const QSize size = landscape ? QSize(40, 30) : QSize(30, 40);
    QPixmap pm(size);
    // A new pixmap has undefined content, so it is cleared before anything is drawn.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    // A one-pixel outline reaches one pixel past the given width and height, hence the - 1 to keep
    // it inside the pixmap.
    p.drawRect(0, 0, size.width() - 1, size.height() - 1);
    // Upright, the lines fall at y = 6, 11, 16, 21, 26 and 31, from x = 5 to 24; lying, at 6, 11,
    // 16 and 21, from x = 5 to 34.
    for (int y = 6; y < size.height() - 5; y += 5)
        p.drawLine(5, y, size.width() - 6, y);
    return pm;
}

} // namespace

TfrmPageSetup::TfrmPageSetup(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmPageSetup");
    setWindowTitle("Page Setup");
    auto* layout = new QVBoxLayout(this);
    pgcMain = new QTabWidget(this);
    pgcMain->setObjectName("pgcMain");
    auto* tabPage = new QWidget;
    tabPage->setObjectName("tabPage");
    pgcMain->addTab(tabPage, "Page");
    auto* page = new QVBoxLayout(tabPage);

    auto* paper = new QGroupBox(" Paper ", tabPage);
    auto* paperForm = new QFormLayout(paper);
    cmbPaperSize = new TQvPapersCombo(paper);
    cmbPaperSize->setObjectName("cmbPaperSize");
    cmbPaperSource = new TQvPaperBinsCombo(paper);
    cmbPaperSource->setObjectName("cmbPaperSource");
    paperForm->addRow("&Paper Size:", cmbPaperSize);
    paperForm->addRow("Paper &Source:", cmbPaperSource);
    page->addWidget(paper);

    auto* row = new QHBoxLayout;
    auto* orientation = new QGroupBox(" Orientation ", tabPage);
    auto* orientationGrid = new QFormLayout(orientation);
    // Radio buttons with the same parent exclude each other, so this pair and the colour pair
    // below need separate group boxes.
    rbtPortrait = new QRadioButton("Por&trait", orientation);
    rbtPortrait->setObjectName("rbtPortrait");
    rbtPortrait->setChecked(true);
    rbtLandscape = new QRadioButton("&Landscape", orientation);
    rbtLandscape->setObjectName("rbtLandscape");
    auto* portraitPicture = new QLabel(orientation);
    portraitPicture->setPixmap(OrientationPicture(false));
    auto* landscapePicture = new QLabel(orientation);
    landscapePicture->setPixmap(OrientationPicture(true));
    orientationGrid->addRow(portraitPicture, rbtPortrait);
    orientationGrid->addRow(landscapePicture, rbtLandscape);
    row->addWidget(orientation);

    auto* margins = new QGroupBox(" Margins ", tabPage);
    auto* marginForm = new QFormLayout(margins);
    // The order left, top, right, bottom gives the indexes 0 to 3 that RefreshMargins,
    // MarginChanged and done rely on; change it in all of them or not at all.
    const char* const names[] = {"edtLeft", "edtTop", "edtRight", "edtBottom"};
    const char* const captions[] = {"Le&ft:", "T&op:", "&Right:", "&Bottom:"};
    for (int i = 0; i < 4; ++i) {
        auto* edit = new TQvSpinEdit(margins);
        edit->setObjectName(names[i]);
        edit->SetFormat("#,0.0' %s'");
        edit->SetUnitName("cm");
        edit->SetIncrement(0.1);
        edit->SetMax(100);
        FMargins[i] = edit;
        // The index is captured by value, so each editor goes on reporting its own side after the
        // loop has ended.
        connect(edit, &TQvSpinEdit::OnChanged, this, [this, i] { MarginChanged(i); });
    }
    // Top, bottom, left, right on the form.
    for (int i : {1, 3, 0, 2})
        marginForm->addRow(captions[i], FMargins[i]);
    row->addWidget(margins);
    page->addLayout(row);

    auto* printing = new QGroupBox(" Print ", tabPage);
    auto* printForm = new QFormLayout(printing);
    cbxBorder = new QCheckBox("Draw &border around page", printing);
    cbxBorder->setObjectName("cbxBorder");
    edtHeader = new QLineEdit(printing);
    edtHeader->setObjectName("edtHeader");
    edtFooter = new QLineEdit(printing);
    edtFooter->setObjectName("edtFooter");
    auto* colours = new QHBoxLayout;
    rbtColor = new QRadioButton("&Color", printing);
    rbtColor->setObjectName("rbtColor");
    rbtColor->setChecked(true);
    rbtBlackWhite = new QRadioButton("&Black&&White", printing);
    rbtBlackWhite->setObjectName("rbtBlackWhite");
    colours->addWidget(rbtColor);
    colours->addWidget(rbtBlackWhite);
    colours->addStretch();
    printForm->addRow(cbxBorder);
    printForm->addRow("&Header:", edtHeader);
    printForm->addRow("Foot&er:", edtFooter);
    printForm->addRow("Charts:", colours);
    page->addWidget(printing);
    layout->addWidget(pgcMain);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setObjectName("btnOK");
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName("btnCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The signal is clicked, not toggled: setChecked does not emit it, so showing a printer's
    // orientation in SetPrinter does not write it back.
    connect(rbtPortrait, &QRadioButton::clicked, this, [this] { OrientationClick(false); });
    connect(rbtLandscape, &QRadioButton::clicked, this, [this] { OrientationClick(true); });
    pgcMain->setCurrentIndex(0);
}

// FPrinter is a QPointer and turns null if the printer is destroyed first, so the test also covers
// that order. The listener's callback captures this and must not outlive the dialog.
TfrmPageSetup::~TfrmPageSetup()
{
    // No more calls from the printer once the dialog goes.
    if (FPrinter)
        FPrinter->RemoveListener(this);
}

TQvPrinter* TfrmPageSetup::Printer() const
{
    return FPrinter;
}

void TfrmPageSetup::SetPrinter(TQvPrinter* value)
{
    // Binding the same printer again is ignored, so the backup from the first call stays the state
    // that Cancel returns to.
    if (value == FPrinter)
        return;
    cmbPaperSize->SetPrinter(value);
    cmbPaperSource->SetPrinter(value);
    // Nothing else in this method moves FPrinter to the new printer, so this call must come before
    // RefreshMargins, which reads it.
    LinkPrinter(this, FPrinter, value, [this] { RefreshMargins(); });
    if (!value)
        return;
    // The backup is taken before the user can change anything through the dialog; done relies on
    // it when the result is not Accepted.
    value->BackupSettings();
    (value->Orientation() == poLandscape ? rbtLandscape : rbtPortrait)->setChecked(true);
    RefreshMargins();
}

// Touches only the controls, not the printer, and works with no printer bound.
void TfrmPageSetup::SetPrintSettings(const TChartPrintSettings& settings)
{
    cbxBorder->setChecked(settings.Border);
    edtHeader->setText(settings.Header);
    edtFooter->setText(settings.Footer);
    (settings.BlackWhite ? rbtBlackWhite : rbtColor)->setChecked(true);
}

// Reads the controls as they stand, whatever way the dialog was closed, so the caller has to check
// the result before using them.
TChartPrintSettings TfrmPageSetup::PrintSettings() const
{
    TChartPrintSettings s;
    s.Border = cbxBorder->isChecked();
    s.Header = edtHeader->text();
    s.Footer = edtFooter->text();
    s.BlackWhite = rbtBlackWhite->isChecked();
    return s;
}

void TfrmPageSetup::RefreshMargins()
{
    if (FUpdating || !FPrinter)
        return;
    FUpdating = true;
    const TQvPageSettings& s = FPrinter->GetPageSettings();
    // At least 1 pixel per centimetre is assumed, so that a printer reporting 0 does not cause a
    // division by zero.
    const double cmX = std::max(1, s.PixelsPerCm.x()), cmY = std::max(1, s.PixelsPerCm.y());
    const QRect& p = s.PrintableRect;
    // The unprintable border on each side; right and bottom of the
    // printable rectangle are inclusive.
    const double least[4] = {p.left() / cmX, p.top() / cmY, (s.PageSize.width() - (p.right() + 1)) / cmX,
                             (s.PageSize.height() - (p.bottom() + 1)) / cmY};
    // With 100 pixels per cm, a page 2100 wide and a printable area from 50 to 2029, the left
    // limit is 0.5 cm and the right one (2100 - 2030) / 100 = 0.7 cm.
    const double margin[4] = {FPrinter->MarginLeft(), FPrinter->MarginTop(), FPrinter->MarginRight(),
                              FPrinter->MarginBottom()};
    for (int i = 0; i < 4; ++i) {
        // The limit goes in before the value, so that the value meets the current paper's limit
        // and not the previous one. A negative border counts as 0.
        FMargins[i]->SetMin(std::max(0.0, least[i]));
        FMargins[i]->SetValue(margin[i]);
    }
    FUpdating = false;
}

void TfrmPageSetup::OrientationClick(bool landscape)
{
    if (!FPrinter)
        return;
    // Turning the sheet can change the page size and the unprintable borders, so the limits are
    // worked out again afterwards.
    FPrinter->SetOrientation(landscape ? poLandscape : poPortrait);
    RefreshMargins();
}

void TfrmPageSetup::MarginChanged(int index)
{
    // Changes made by RefreshMargins itself are dropped here; only edits from outside it reach the
    // printer.
    if (FUpdating || !FPrinter)
        return;
    const double v = FMargins[index]->Value();
    switch (index) {
    case 0: FPrinter->SetMarginLeft(v); break;
    case 1: FPrinter->SetMarginTop(v); break;
    case 2: FPrinter->SetMarginRight(v); break;
    default: FPrinter->SetMarginBottom(v); break;
    }
}

void TfrmPageSetup::done(int result)
{
    // The printer is settled before QDialog::done, which hides the dialog and emits its closing
    // signals, so code reacting to those finds the final settings. Any result but Accepted counts
    // as Cancel.
    if (FPrinter) {
        if (result != QDialog::Accepted) {
            FPrinter->RestoreSettings();
        } else {
            FPrinter->SetMarginLeft(FMargins[0]->Value());
            FPrinter->SetMarginTop(FMargins[1]->Value());
            FPrinter->SetMarginRight(FMargins[2]->Value());
            FPrinter->SetMarginBottom(FMargins[3]->Value());
        }
    }
    QDialog::done(result);
}

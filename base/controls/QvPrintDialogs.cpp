/*
 * Lets the user choose a printer, page range and copies, offers combos for paper size and source,
 * and shows a scaled preview of a page. All of them work on a shared printer component: the setup
 * dialog loads its state in InitDialog and writes it back in FormClose, but applies a newly chosen
 * printer at once. The combos and the preview attach through LinkPrinter and refresh whenever the
 * printer reports a change or is destroyed. A combo writes the user's choice into the printer's
 * working device mode, with a flag that keeps its own refilling from being taken for a choice. The
 * preview keeps the rendered page as an image until something requires a new one.
 */
#include "base/controls/QvPrintDialogs.h"

#include "base/controls/QvHairlineCanvas.h"
#include "base/controls/QvImageList.h"
#include "base/controls/QvPaintStyle.h"
#include "base/controls/QvSpinEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr char NoPrinters[] = "No printers are installed on this computer";

// A sheet stack picture of the copies box: three copies of pages 1 to 3,
// collated (1 2 3, 1 2 3) or not (1 1, 2 2, 3 3).
QPixmap CopiesPicture(bool collated)
{
    QPixmap p(104, 62);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    QFont f = painter.font();
    f.setPixelSize(9);
    painter.setFont(f);
    // Collated gives two stacks of three sheets, otherwise three stacks of two. Each sheet lies 7
    // pixels right and down of the one before and covers part of it. The rightmost uncollated
    // sheet starts at 4 + 2 * 34 + 7 = 79 and is 22 wide, which fits the 104 pixels.
    for (int stack = 0; stack < (collated ? 2 : 3); ++stack)
        for (int sheet = 0; sheet < (collated ? 3 : 2); ++sheet) {
            const QRect r(4 + stack * (collated ? 50 : 34) + sheet * 7, 4 + sheet * 7, 22, 30);
            painter.fillRect(r, Qt::white);
            painter.setPen(Qt::black);
            painter.drawRect(r);
            // For collated stacks this comes to sheet + 1, so sheets 0, 1, 2 show 1, 2, 3;
            // otherwise both sheets of a stack carry the stack's number.
            const int page = collated ? 3 - (2 - sheet) : stack + 1;
            painter.drawText(r, Qt::AlignCenter, QString::number(collated ? page : stack + 1));
        }
    return p;
}

// A local (0) or network (1) printer picture for the printers list.
QImage PrinterPicture(bool network)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(3, 2, 10, 5, Qt::white);
    p.setPen(Qt::black);
    p.drawRect(3, 2, 9, 4);
    p.fillRect(1, 6, 14, 6, Qt::lightGray);
    p.drawRect(1, 6, 13, 5);
    if (network) {
        p.setPen(Qt::darkGreen);
        p.drawLine(8, 12, 8, 15);
        p.drawLine(3, 15, 13, 15);
    }
    return image;
}

} // namespace

// Moves a control from one printer to another and then calls changed, also when the new value is
// null. The link is captured by reference, so it must live as long as the owner; callers pass a
// member of the owner itself.
void LinkPrinter(QObject* owner, QPointer<TQvPrinter>& link, TQvPrinter* value, const std::function<void()>& changed)
{
    if (link) {
        link->RemoveListener(owner);
        // Drops every signal connection from the old printer to the owner, so its destruction no
        // longer clears a link that points elsewhere.
        QObject::disconnect(link, nullptr, owner, nullptr);
    }
    link = value;
    if (link) {
        link->AddListener(owner, [changed](TQvPrinter*) { changed(); });
        // The owner is the context object, so the connection ends with it. The link is cleared
        // before changed runs, so the refresh sees no printer.
        QObject::connect(link, &TQvPrinter::Destroyed, owner, [&link, changed] {
            link = nullptr;
            changed();
        });
    }
    changed();
}

// ---------------------------------------------------------------------------
// TQvPrintSetupDialog

TQvPrintSetupDialog::TQvPrintSetupDialog(QWidget* parent) : QDialog(parent), FPrinterImages(new TQvImageList)
{
    setObjectName(QStringLiteral("QvPrintSetupDialog"));
    setWindowTitle(QStringLiteral("Print"));
    resize(511, 321);
    // The order fixes the image indexes: 0 is the local printer and 1 the network printer, as
    // OnGetImageIndex answers below.
    FPrinterImages->Add(PrinterPicture(false));
    FPrinterImages->Add(PrinterPicture(true));

    // Sets the object name and hands the widget back as a plain QWidget, which is why each use
    // casts to the real type.
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);

    auto* printerBox = new QGroupBox(QStringLiteral(" Printer "), this);
    auto* pg = new QGridLayout(printerBox);
    auto* lblName = static_cast<QLabel*>(named(new QLabel(QStringLiteral("&Name:"), printerBox), "lblName"));
    cbxPrinters = static_cast<TQvComboBox*>(named(new TQvComboBox(printerBox), "cbxPrinters"));
    cbxPrinters->SetDirectInput(false);
    cbxPrinters->SetItemHeight(16);
    cbxPrinters->SetImages(FPrinterImages.get());
    cbxPrinters->SetHighlightImages(true);
    cbxPrinters->SetMaxMRU(0);
    cbxPrinters->List()->OnGetImageIndex = [this](QWidget*, int index, bool, int& image) {
        // A name that starts with two backslashes is a network path and gets the network picture.
        // An index outside the list yields an empty string and so the local one.
        image = cbxPrinters->Items().value(index).startsWith(QStringLiteral("\\\\")) ? 1 : 0;
    };
    lblName->setBuddy(cbxPrinters->InnerEdit());
    btnProperties = static_cast<QPushButton*>(
        named(new QPushButton(QStringLiteral("&Properties..."), printerBox), "btnProperties"));
    pg->addWidget(lblName, 0, 0);
    pg->addWidget(cbxPrinters, 0, 1);
    pg->addWidget(btnProperties, 0, 2);
    const char* captions[4] = {"Status:", "Type:", "Where:", "Comment:"};
    const char* names[4] = {"lblState", "lblType", "lblPort", "lblNotes"};
    // Addresses of the member pointers, so the loop can create the four value labels and store
    // them in the dialog's fields. The four arrays must stay in the same order.
    QLabel** values[4] = {&lblStateText, &lblTypeText, &lblPortText, &lblNotesText};
    const char* valueNames[4] = {"lblStateText", "lblTypeText", "lblPortText", "lblNotesText"};
    for (int i = 0; i < 4; ++i) {
        pg->addWidget(named(new QLabel(QString::fromLatin1(captions[i]), printerBox), names[i]), i + 1, 0);
        *values[i] = static_cast<QLabel*>(named(new QLabel(printerBox), valueNames[i]));
        pg->addWidget(*values[i], i + 1, 1);
    }
    lblNotesText->setWordWrap(true);
    chbPrintToFile =
        static_cast<QCheckBox*>(named(new QCheckBox(QStringLiteral("Print to &file"), printerBox), "chbPrintToFile"));
    pg->addWidget(chbPrintToFile, 4, 2);
    outer->addWidget(printerBox);

    auto* middle = new QHBoxLayout;
    auto* rangeBox = new QGroupBox(QStringLiteral(" Page range "), this);
    rangeBox->setFixedWidth(239);
    auto* rg = new QGridLayout(rangeBox);
    rbtAll = static_cast<QRadioButton*>(named(new QRadioButton(QStringLiteral("&All"), rangeBox), "rbtAll"));
    rbtCurrent =
        static_cast<QRadioButton*>(named(new QRadioButton(QStringLiteral("Curr&ent page"), rangeBox), "rbtCurrent"));
    rbtSelection =
        static_cast<QRadioButton*>(named(new QRadioButton(QStringLiteral("&Selection"), rangeBox), "rbtSelection"));
    rbtRange = static_cast<QRadioButton*>(named(new QRadioButton(QStringLiteral("Pa&ges from"), rangeBox), "rbtRange"));
    rbtAll->setChecked(true);
    sedFrom = static_cast<TQvSpinEdit*>(named(new TQvSpinEdit(rangeBox), "sedFrom"));
    sedTo = static_cast<TQvSpinEdit*>(named(new TQvSpinEdit(rangeBox), "sedTo"));
    for (TQvSpinEdit* s : {sedFrom, sedTo}) {
        s->SetFormat(QStringLiteral("0"));
        s->SetValue(1);
        s->setEnabled(false);
        s->setFixedWidth(50);
    }
    lblTo = static_cast<QLabel*>(named(new QLabel(QStringLiteral("to"), rangeBox), "lblTo"));
    lblPageTypes = static_cast<QLabel*>(named(new QLabel(QStringLiteral("P&rint:"), rangeBox), "lblPageTypes"));
    cbxPageTypes = static_cast<TQvComboBox*>(named(new TQvComboBox(rangeBox), "cbxPageTypes"));
    cbxPageTypes->SetDirectInput(false);
    cbxPageTypes->SetMaxMRU(0);
    cbxPageTypes->SetItems(
        {QStringLiteral("All pages in range"), QStringLiteral("Odd pages"), QStringLiteral("Even pages")});
    lblPageTypes->setBuddy(cbxPageTypes->InnerEdit());
    rg->addWidget(rbtAll, 0, 0, 1, 4);
    rg->addWidget(rbtCurrent, 1, 0, 1, 4);
    rg->addWidget(rbtSelection, 2, 0, 1, 4);
    rg->addWidget(rbtRange, 3, 0);
    rg->addWidget(sedFrom, 3, 1);
    rg->addWidget(lblTo, 3, 2);
    rg->addWidget(sedTo, 3, 3);
    rg->addWidget(lblPageTypes, 4, 0);
    rg->addWidget(cbxPageTypes, 4, 1, 1, 3);
    middle->addWidget(rangeBox);

    auto* copiesBox = new QGroupBox(QStringLiteral(" Copies "), this);
    auto* cg = new QGridLayout(copiesBox);
    auto* lblCopies =
        static_cast<QLabel*>(named(new QLabel(QStringLiteral("Number of &copies:"), copiesBox), "lblCopiesCount"));
    sedCopiesCount = static_cast<TQvSpinEdit*>(named(new TQvSpinEdit(copiesBox), "sedCopiesCount"));
    sedCopiesCount->SetFormat(QStringLiteral("0"));
    sedCopiesCount->SetValue(1);
    lblCopies->setBuddy(sedCopiesCount->InnerEdit());
    chbCollate = static_cast<QCheckBox*>(named(new QCheckBox(QStringLiteral("Colla&te"), copiesBox), "chbCollate"));
    imgCollate = static_cast<QLabel*>(named(new QLabel(copiesBox), "imgCollate"));
    imgNoCollate = static_cast<QLabel*>(named(new QLabel(copiesBox), "imgNoCollate"));
    imgCollate->setPixmap(CopiesPicture(true));
    imgNoCollate->setPixmap(CopiesPicture(false));
    cg->addWidget(lblCopies, 0, 0);
    cg->addWidget(sedCopiesCount, 0, 1);
    // Both pictures share one grid cell; chbCollateClick shows one and hides the other.
    cg->addWidget(imgCollate, 1, 0);
    cg->addWidget(imgNoCollate, 1, 0);
    cg->addWidget(chbCollate, 1, 1);
    middle->addWidget(copiesBox);
    outer->addLayout(middle);

    auto* buttons = new QHBoxLayout;
    btnOptions = static_cast<QPushButton*>(named(new QPushButton(QStringLiteral("&Options..."), this), "btnOptions"));
    // Takes the button out of the Tab order while a click can still focus it.
    btnOptions->setFocusPolicy(Qt::ClickFocus);
    btnOK = static_cast<QPushButton*>(named(new QPushButton(QStringLiteral("OK"), this), "btnOK"));
    btnOK->setDefault(true);
    btnCancel = static_cast<QPushButton*>(named(new QPushButton(QStringLiteral("Cancel"), this), "btnCancel"));
    buttons->addWidget(btnOptions);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    outer->addLayout(buttons);

    connect(cbxPrinters, &TQvCustomEdit::OnChange, this, &TQvPrintSetupDialog::cbxPrintersChange);
    connect(btnProperties, &QPushButton::clicked, this, &TQvPrintSetupDialog::btnPropertiesClick);
    // The radio buttons exclude each other, so one switch toggles two of them and runs the slot
    // twice. That does no harm, as the slot just reads the current state.
    for (QRadioButton* r : {rbtAll, rbtCurrent, rbtSelection, rbtRange})
        connect(r, &QRadioButton::toggled, this, &TQvPrintSetupDialog::rbtAllClick);
    connect(chbCollate, &QCheckBox::toggled, this, &TQvPrintSetupDialog::chbCollateClick);
    // The text hook serves as a notice that a value is being shown; the handler leaves the text
    // alone and adjusts the limits.
    for (TQvSpinEdit* s : {sedFrom, sedTo})
        s->OnGetText = [this](TQvSpinEdit*, double, const QString&, QString&) { sedFromGetText(); };
    connect(sedCopiesCount, &TQvSpinEdit::OnChanged, this, &TQvPrintSetupDialog::sedCopiesCountChanged);
    connect(btnOptions, &QPushButton::clicked, this, &TQvPrintSetupDialog::btnOptionsClick);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TQvPrintSetupDialog::~TQvPrintSetupDialog() = default;

// Loads the printer's settings into the controls. Raises an exception when the backend names no
// printers, in which case the dialog stays without a printer and its printer slots return early.
void TQvPrintSetupDialog::InitDialog(TQvPrinter* printer)
{
    // Filling the list must not select a printer: the link is set afterwards.
    FPrinter = nullptr;
    QStringList names = printer->Backend().PrinterNames();
    if (names.isEmpty())
        throw Exception(NoPrinters);
    names.sort(Qt::CaseInsensitive);
    cbxPrinters->SetItems(names);
    FPrinter = printer;
    QString name = printer->PrinterName();
    // A printer that is no longer in the list is replaced by the backend's default.
    if (!names.contains(name))
        name = printer->Backend().DefaultPrinterName();
    // The flag makes cbxPrintersChange run even if the name equals the printer's current one, so
    // the details get filled. If selecting the item already raised the change, the slot has
    // cleared the flag; otherwise it is called directly.
    FForceChange = true;
    cbxPrinters->SetItemIndex(static_cast<int>(names.indexOf(name)));
    if (FForceChange)
        cbxPrintersChange();
    // Must follow the printer selection, because cbxPrintersChange has just renamed the button to
    // Close.
    btnCancel->setText(QStringLiteral("Cancel"));
    chbPrintToFile->setChecked(printer->PrintToFile());
    rbtCurrent->setEnabled(printer->MinPage() <= printer->CurrentPage() &&
                           printer->CurrentPage() <= printer->MaxPage());
    rbtSelection->setEnabled(printer->ExistsSelection());
    // Restores the full page limits, which sedFromGetText may have narrowed during an earlier use
    // of the dialog.
    for (TQvSpinEdit* s : {sedFrom, sedTo}) {
        s->SetMin(printer->MinPage());
        s->SetMax(printer->MaxPage());
    }
    sedFrom->SetValue(printer->FromPage());
    sedTo->SetValue(printer->ToPage());
    QRadioButton* range[] = {rbtAll, rbtCurrent, rbtSelection, rbtRange};
    // The print range value is used as the index, so the array must keep the order of that
    // enumeration.
    range[printer->PrintRange()]->setChecked(true);
    if (printer->PrintRange() == prRange) {
        sedFrom->SetValue(printer->FromPage());
        sedTo->SetValue(printer->ToPage());
    }
    // Called directly because toggled is not emitted when the right button was already checked,
    // and the page fields would keep a stale state.
    rbtAllClick();
    // List positions 0, 1 and 2 stand for all, odd and even pages; FormClose maps them back the
    // same way.
    cbxPageTypes->SetItemIndex(printer->PageTypes() == ptOddPagesOnly    ? 1
                               : printer->PageTypes() == ptEvenPagesOnly ? 2
                                                                         : 0);
    sedCopiesCount->SetValue(printer->Copies());
    chbCollate->setEnabled(sedCopiesCount->Value() > 1);
    chbCollate->setChecked(printer->Collate());
    // A check box that did not change sends no signal, so the picture is brought into line here.
    chbCollateClick();
    btnOptions->setVisible(static_cast<bool>(printer->OnOptions));
    // Pages 1 to 1 give 0, and a single page leaves no odd or even choice to make and nothing to
    // collate; pages 1 to 2 give 1 and enable both.
    const bool manyPages = printer->MaxPage() - printer->MinPage() > 0;
    lblPageTypes->setEnabled(manyPages);
    cbxPageTypes->setEnabled(manyPages);
    chbCollate->setEnabled(manyPages && chbCollate->isEnabled());
    cbxPrinters->InnerEdit()->setFocus();
}

// Applies the selected printer at once and shows its details. It returns early while InitDialog
// fills the list, and for an unchanged name unless the change is forced.
void TQvPrintSetupDialog::cbxPrintersChange()
{
    if (!FPrinter)
        return;
    const QString name = cbxPrinters->Text();
    if (!FForceChange && name == FPrinter->PrinterName())
        return;
    FForceChange = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        FPrinter->SetPrinterName(name);
        TQvPrinterInfo info;
        FPrinter->Backend().PrinterInfo(name, info);
        lblStateText->setText(PrinterStatusText(info.Status));
        lblTypeText->setText(info.DriverName);
        lblPortText->setText(info.PortName);
        lblNotesText->setText(info.Comment);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // The printer has already been switched, and rejecting the dialog does not bring back the
    // previous one, so the button no longer says Cancel.
    btnCancel->setText(QStringLiteral("&Close"));
}

void TQvPrintSetupDialog::btnPropertiesClick()
{
    if (!FPrinter)
        return;
    // A reference to the printer's own mode: an accepted driver dialog takes effect immediately,
    // without waiting for OK.
    TQvDeviceMode& mode = FPrinter->WorkingDeviceMode();
    if (!FPrinter->Backend().EditDeviceMode(FPrinter->PrinterName(), mode))
        return;
    // Collate is set before the copies, so that a change to one copy can still clear it through
    // sedCopiesCountChanged.
    chbCollate->setChecked(mode.Collate != 0);
    sedCopiesCount->SetValue(mode.Copies);
}

void TQvPrintSetupDialog::rbtAllClick()
{
    const bool range = rbtRange->isChecked();
    sedFrom->setEnabled(range);
    lblTo->setEnabled(range);
    sedTo->setEnabled(range);
}

void TQvPrintSetupDialog::chbCollateClick()
{
    imgCollate->setVisible(chbCollate->isChecked());
    imgNoCollate->setVisible(!chbCollate->isChecked());
}

// With pages 3 to 7, the first field accepts at most 7 and the second at least 3. The outer limits
// remain those InitDialog took from the printer.
void TQvPrintSetupDialog::sedFromGetText()
{
    // The two limits follow each other, so the range cannot be inverted.
    sedFrom->SetMax(sedTo->Value());
    sedTo->SetMin(sedFrom->Value());
}

// A single copy cannot be collated, so the box is cleared as well as disabled; clearing a checked
// box also switches the picture through chbCollateClick.
void TQvPrintSetupDialog::sedCopiesCountChanged()
{
    chbCollate->setEnabled(sedCopiesCount->Value() > 1);
    if (!chbCollate->isEnabled())
        chbCollate->setChecked(false);
}

void TQvPrintSetupDialog::btnOptionsClick()
{
    if (FPrinter && FPrinter->OnOptions)
        FPrinter->OnOptions(FPrinter);
}

// Writes the controls back to the printer if the dialog was accepted. After any other result the
// printer keeps its settings, apart from those applied while the dialog was open, namely the
// chosen printer and the driver properties.
void TQvPrintSetupDialog::FormClose(int result)
{
    if (result != QDialog::Accepted || !FPrinter)
        return;
    FPrinter->SetPrinterName(cbxPrinters->Text());
    FPrinter->SetPrintToFile(chbPrintToFile->isChecked());
    if (rbtCurrent->isChecked())
        FPrinter->SetPrintRange(prCurrent);
    else if (rbtSelection->isChecked())
        FPrinter->SetPrintRange(prSelection);
    else if (rbtRange->isChecked()) {
        // The page numbers are stored for this choice alone; the other ranges leave the printer's
        // previous numbers in place.
        FPrinter->SetPrintRange(prRange);
        FPrinter->SetFromPage(sedFrom->IntValue());
        FPrinter->SetToPage(sedTo->IntValue());
    } else
        FPrinter->SetPrintRange(prAllPages);
    const int type = cbxPageTypes->ItemIndex();
    FPrinter->SetPageTypes(type == 1 ? ptOddPagesOnly : type == 2 ? ptEvenPagesOnly : ptAllPages);
    FPrinter->SetCopies(sedCopiesCount->IntValue());
    FPrinter->SetCollate(chbCollate->isChecked());
}

// ---------------------------------------------------------------------------
// Printer combos

TQvCustomPrinterCombo::TQvCustomPrinterCombo(QWidget* parent) : TQvCustomComboBox(parent)
{
    SetDirectInput(false);
    SetMaxMRU(0);
}

// The registered listener refers to this combo, so it must be removed before the combo is gone.
TQvCustomPrinterCombo::~TQvCustomPrinterCombo()
{
    if (FPrinter)
        FPrinter->RemoveListener(this);
}

void TQvCustomPrinterCombo::SetPrinter(TQvPrinter* value)
{
    LinkPrinter(this, FPrinter, value, [this] { PrinterChanged(); });
}

// Replaces the list and selects the entry whose identifier is current. FIds runs parallel to the
// item names, so an item index leads back to its identifier. Of duplicates the first wins:
// identifiers 9, 1, 9 with current 9 select index 0.
void TQvCustomPrinterCombo::Fill(const std::vector<TQvPaperEntry>& entries, int current)
{
    // Setting the items and the index can raise Change; the flag keeps that from being written
    // into the device mode as a user's choice.
    FFilling = true;
    FIds.clear();
    QStringList names;
    int selected = -1;
    for (const TQvPaperEntry& e : entries) {
        if (e.Id == current && selected < 0)
            selected = static_cast<int>(names.size());
        names << e.Name;
        FIds.push_back(e.Id);
    }
    SetItems(names);
    SetItemIndex(selected);
    // No entry matches the current setting, so the text is emptied rather than left showing an old
    // name.
    if (selected < 0)
        SetText(QString());
    FFilling = false;
}

// Rebuilds the list from the backend and selects the working mode's paper size. Without a printer
// the list is emptied, while a printer that offers no sizes raises EPrinterError before the old
// list is touched.
void TQvPapersCombo::PrinterChanged()
{
    TQvPrinter* printer = Printer();
    if (!printer || !printer->HasPrinter()) {
        Fill({}, 0);
        return;
    }
    const auto papers = printer->Backend().Papers(printer->PrinterName());
    if (papers.empty())
        throw EPrinterError("The printer names no paper sizes");
    Fill(papers, printer->WorkingDeviceMode().PaperSize);
}

// Stores the identifier chosen by the user and sets its Fields bit, which marks the size as set by
// the program. Changed is then called so that others linked to the printer can follow; a refill of
// this combo on that occasion is held off by the filling flag. The inherited Change runs in every
// case.
void TQvPapersCombo::Change()
{
    const int index = ItemIndex();
    if (!Filling() && index >= 0 && Printer()) {
        TQvDeviceMode& mode = Printer()->WorkingDeviceMode();
        mode.PaperSize = FIds[static_cast<size_t>(index)];
        mode.Fields |= dmPaperSize;
        Printer()->Changed();
    }
    TQvCustomPrinterCombo::Change();
}

void TQvPaperBinsCombo::PrinterChanged()
{
    TQvPrinter* printer = Printer();
    if (!printer || !printer->HasPrinter()) {
        Fill({}, 0);
        return;
    }
    std::vector<TQvPaperEntry> bins = printer->Backend().PaperBins(printer->PrinterName());
    // Unlike an empty paper list, missing sources are not an error: one automatic entry takes
    // their place, so the list has something to select.
    if (bins.empty())
        bins.push_back({dmBinAuto, QStringLiteral("Automatic")});
    for (TQvPaperEntry& b : bins)
        b.Name = b.Name.left(24);
    Fill(bins, printer->WorkingDeviceMode().DefaultSource);
}

// Works as TQvPapersCombo::Change does, for the paper source and its own Fields bit.
void TQvPaperBinsCombo::Change()
{
    const int index = ItemIndex();
    if (!Filling() && index >= 0 && Printer()) {
        TQvDeviceMode& mode = Printer()->WorkingDeviceMode();
        mode.DefaultSource = FIds[static_cast<size_t>(index)];
        mode.Fields |= dmDefaultSource;
        Printer()->Changed();
    }
    TQvCustomPrinterCombo::Change();
}

// ---------------------------------------------------------------------------
// TQvPrintPreview

TQvPrintPreview::TQvPrintPreview(QWidget* parent) : QWidget(parent)
{
    resize(100, 100);
}

TQvPrintPreview::~TQvPrintPreview()
{
    if (FPrinter)
        FPrinter->RemoveListener(this);
}

void TQvPrintPreview::SetPrinter(TQvPrinter* value)
{
    LinkPrinter(this, FPrinter, value, [this] { Refresh(); });
}

void TQvPrintPreview::SetPageNumber(int value)
{
    if (value != FPageNumber) {
        FPageNumber = value;
        Refresh();
    }
}

// Drops the rendered page and asks for a repaint; the new image is made in paintEvent, so several
// refreshes before a repaint cost one rendering.
void TQvPrintPreview::Refresh()
{
    FSheet = QImage();
    update();
}

// The rendered page is not dropped here, since paintEvent compares its size with the page and
// renders again if the border changed it.
void TQvPrintPreview::SetSingleBorder(bool value)
{
    FSingleBorder = value;
    update();
}

QRect TQvPrintPreview::ClientRect() const
{
    return FSingleBorder ? rect().adjusted(2, 2, -2, -2) : rect();
}

// The largest rectangle with the paper's proportions, centred in the client area less 10 pixels on
// every side. It is empty without a printer or page size, and paintEvent then draws no page.
QRect TQvPrintPreview::PageRect() const
{
    if (!FPrinter || !FPrinter->HasPrinter())
        return {};
    const TQvPageSettings& s = FPrinter->GetPageSettings();
    if (s.PageSize.isEmpty())
        return {};
    const QRect r = ClientRect().adjusted(10, 10, -10, -10);
    const double a = static_cast<double>(s.PageSize.width()) / s.PageSize.height();
    int w = r.width(), h = r.height();
    // An area wider than the paper is limited by its height, otherwise by its width. For a 200 x
    // 200 area and a 2100 x 2970 page, a is about 0.707, so the width becomes 141 and the left
    // margin grows by (200 - 141) / 2 = 29.
    if (static_cast<double>(w) / h > a)
        w = static_cast<int>(std::lround(h * a));
    else
        h = static_cast<int>(std::lround(w / a));
    return QRect(r.left() + (r.width() - w) / 2, r.top() + (r.height() - h) / 2, w, h);
}

void TQvPrintPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (FSingleBorder) {
        // A sunken client edge.
        const QRect r = rect();
        p.setPen(ColorToQColor(clBtnShadow));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(ColorToQColor(clBtnHighlight));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        const QRect i = r.adjusted(1, 1, -1, -1);
        p.setPen(ColorToQColor(cl3DDkShadow));
        p.drawLine(i.topLeft(), i.topRight());
        p.drawLine(i.topLeft(), i.bottomLeft());
        p.setPen(ColorToQColor(cl3DLight));
        p.drawLine(i.bottomLeft(), i.bottomRight());
        p.drawLine(i.topRight(), i.bottomRight());
    }
    p.fillRect(ClientRect(), ColorToQColor(clBtnShadow));
    const QRect page = PageRect();
    if (page.isEmpty())
        return;
    // A repaint of part of the control shows the same still page; a new
    // size paints the page again, whole.
    if (FSheet.isNull() || FSheet.deviceIndependentSize().toSize() != page.size() ||
        FSheet.devicePixelRatio() != devicePixelRatio())
        FSheet = RenderSheet(page);
    p.drawImage(page.topLeft(), FSheet);
    p.setPen(ColorToQColor(clWindowText));
    // drawRect with a one-pixel pen reaches one pixel beyond the given width and height, so the
    // rectangle is reduced to keep the outline on the page's edge.
    p.drawRect(page.adjusted(0, 0, -1, -1));
}

// Paints the page into a new image through OnPaintPage; without a handler the sheet stays blank in
// the window colour. It needs a linked printer and a page size that is not empty, which a
// non-empty PageRect guarantees.
QImage TQvPrintPreview::RenderSheet(const QRect& page) const
{
    // A copy, so the size and printable area used here stay the same while the handler runs.
    const TQvPageSettings settings = FPrinter->GetPageSettings();
    // The page at the screen's resolution, its lines at least a pixel wide
    // as on paper.
    const qreal ratio = devicePixelRatio();
    QImage sheet(page.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(ratio);
    sheet.fill(ColorToQColor(clWindow));
    if (OnPaintPage) {
        // The painters and the canvas are destroyed in reverse order at the end of this block, so
        // each painter ends before its device goes and the image is finished before it is
        // returned.
        QPainter target(&sheet);
        TQvHairlineCanvas canvas(target);
        QPainter canvasPainter(&canvas);
        // Printer pixels mapped onto the page rectangle.
        canvasPainter.scale(static_cast<double>(page.width()) / settings.PageSize.width(),
                            static_cast<double>(page.height()) / settings.PageSize.height());
        // Set after the scaling, so the clip is given in printer pixels like everything the
        // handler draws. With a 4960 pixel wide sheet shown 496 wide, a clip edge at 100 falls at
        // 10 on the preview.
        canvasPainter.setClipRect(settings.PrintableRect);
        bool cancel = false;
        OnPaintPage(FPageNumber, canvasPainter, settings, cancel);
    }
    return sheet;
}

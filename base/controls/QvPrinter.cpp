/*
 * Keeps a printer's settings and drives print runs through a backend that does the device work.
 * Choosing a printer by name loads the driver's default mode; PreparedDeviceMode then writes the
 * component's own copies, orientation and collation over the working mode, and both measuring and
 * printing start from its result. Print takes the setup dialog's choices, works out the pages and
 * the output file, then opens a job and raises the page events. Changes of printer, margin or
 * orientation go through Changed, which drops the cached page geometry before listeners run.
 */
#include "base/controls/QvPrinter.h"

#include "base/controls/QvPrintDialogs.h"
#include "platform/Numeric.h"

#include <QFileDialog>

namespace {

constexpr char NoPrinters[] = "No printers are installed on this computer";

// The guard of a print run's document: aborts it when left by an exception.
class TDocGuard {
public:
    explicit TDocGuard(IQvPrintJob& job) : FJob(job) {}
    ~TDocGuard()
    {
        // Swallowing the error matters: an exception leaving a destructor would end the program.
        if (!FDone) {
            try {
                FJob.AbortDoc();
            } catch (...) {
                // The run already fails with the first error.
            }
        }
    }
    void Finish(bool cancelled)
    {
        // Set before the job is closed, so that an EndDoc or AbortDoc that throws is not followed
        // by a second AbortDoc from the destructor.
        FDone = true;
        if (cancelled)
            FJob.AbortDoc();
        else
            FJob.EndDoc();
    }

private:
    IQvPrintJob& FJob;
    bool FDone = false;
};

} // namespace

// Words are joined in a fixed order, each with its trailing space: paused and printing give
// "Paused Printing ". A nonzero status with none of the three tested bits gives an empty string,
// not "Idle ".
QString PrinterStatusText(uint32_t status)
{
    if (status == 0)
        return QStringLiteral("Idle ");
    QString text;
    if (status & TQvPrinterInfo::psPaused)
        text += QStringLiteral("Paused ");
    if (status & TQvPrinterInfo::psPrinting)
        text += QStringLiteral("Printing ");
    if (status & TQvPrinterInfo::psPendingDeletion)
        text += QStringLiteral("Deleting ");
    return text;
}

TQvPrinter::TQvPrinter(QObject* owner, IQvPrintBackend* backend)
    : TComponent(owner), FBackend(backend ? backend : &QtPrintBackend())
{
}

TQvPrinter::~TQvPrinter()
{
    // Emitted while the members still exist, so a directly connected slot can still read the
    // printer.
    emit Destroyed(this);
}

void TQvPrinter::SetMargin(int index, double value)
{
    // An unchanged value returns early, so listeners do not measure or repaint for nothing.
    if (FMargins[index] == value)
        return;
    FMargins[index] = value;
    Changed();
}

void TQvPrinter::SetOrientation(TPrinterOrientation value)
{
    if (value == FOrientation)
        return;
    FOrientation = value;
    Changed();
}

void TQvPrinter::SetPrinterName(const QString& name)
{
    // Selecting the current name again does not reload the driver's defaults, so adjusted settings
    // survive.
    if (name == FPrinterName)
        return;
    FDriverMode = FWorkingMode = FBackupMode = TQvDeviceMode();
    FPrinterName = name;
    FPortName.clear();
    FDriverName.clear();
    // The try block also covers the event and the listeners: an exception from either deselects
    // the printer too.
    try {
        if (!name.isEmpty()) {
            TQvPrinterInfo info;
            if (!FBackend->PrinterInfo(name, info))
                throw EPrinterError("The printer \"" + name.toStdString() + "\" is not installed");
            FPortName = info.PortName;
            FDriverName = info.DriverName;
            FDriverMode = FBackend->DefaultDeviceMode(name);
            FWorkingMode = FBackupMode = FDriverMode;
            // Copies and collation set earlier are replaced by the driver's defaults, whereas
            // orientation and margins stay as they were.
            FCopies = FDriverMode.Copies;
            FCollate = FDriverMode.Collate != 0;
        }
        if (OnPrinterChanged)
            OnPrinterChanged(this);
        Changed();
    } catch (...) {
        FPrinterName.clear();
        FPortName.clear();
        FDriverName.clear();
        throw;
    }
}

QString TQvPrinter::GetDefaultPrinterName() const
{
    // A printer already selected counts as the default, so SelectDefaultPrinter leaves it in
    // place.
    if (HasPrinter())
        return FPrinterName;
    return FBackend->DefaultPrinterName();
}

void TQvPrinter::SelectDefaultPrinter()
{
    try {
        SetPrinterName(GetDefaultPrinterName());
    } catch (const Exception&) {
        // No default printer to be had: none stays selected.
    }
}

void TQvPrinter::CheckPrinter() const
{
    if (!HasPrinter())
        throw Exception(NoPrinters);
}

TQvDeviceMode TQvPrinter::PreparedDeviceMode(bool forPrint)
{
    CheckPrinter();
    // A reference, so the working mode itself is updated; the caller gets a copy it may alter
    // freely.
    TQvDeviceMode& mode = FWorkingMode;
    // When the run collates by itself, it sends the whole range once per copy, so the driver must
    // be asked for one copy. Otherwise 3 copies would come out as 9.
    const bool ownCollation = forPrint && FCollate && FCopies > 1 && !(FDriverMode.Fields & dmCollate);
    mode.Copies = ownCollation ? 1 : FCopies;
    mode.Orientation = FOrientation == poLandscape ? dmOrientLandscape : dmOrientPortrait;
    mode.Collate = FCollate ? 1 : 0;
    mode.Fields |= dmOrientation | dmCopies | dmCollate;
    return mode;
}

void TQvPrinter::MeasurePage(const TQvDeviceMode& mode, TQvPageSettings& s) const
{
    const TQvPageMetrics m = FBackend->Metrics(FPrinterName, mode);
    s.PageSize = m.PageSize;
    s.PixelsPerInch = m.PixelsPerInch;
    // Integer division drops the fraction: 300 pixels per inch give 30000 / 254 = 118 per
    // centimetre, so a 1.5 cm margin is 177 pixels.
    s.PixelsPerCm = QPoint(m.PixelsPerInch.x() * 100 / 254, m.PixelsPerInch.y() * 100 / 254);
    s.PrintableRect = m.PrintableRect;
    // Edges as (left, top, right, bottom) with exclusive right and bottom.
    int left = static_cast<int>(Round(s.PixelsPerCm.x() * MarginLeft()));
    int top = static_cast<int>(Round(s.PixelsPerCm.y() * MarginTop()));
    int right = s.PageSize.width() - static_cast<int>(Round(s.PixelsPerCm.x() * MarginRight()));
    int bottom = s.PageSize.height() - static_cast<int>(Round(s.PixelsPerCm.y() * MarginBottom()));
    // Margins narrower than the device's unprintable border are widened to it: a left margin of
    // 177 with a printable left of 200 becomes 200.
    left = std::max(left, s.PrintableRect.left());
    top = std::max(top, s.PrintableRect.top());
    right = std::min(right, s.PrintableRect.right() + 1);
    bottom = std::min(bottom, s.PrintableRect.bottom() + 1);
    // QRect takes an inclusive bottom-right corner, hence the minus one.
    s.MarginRect = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

const TQvPageSettings& TQvPrinter::GetPageSettings()
{
    if (!FSettingsValid) {
        MeasurePage(PreparedDeviceMode(false), FSettings);
        FSettingsValid = true;
    }
    return FSettings;
}

void TQvPrinter::BackupSettings()
{
    // Covers the device mode, orientation and margins; page range, parity and the copies and
    // collate fields are not saved.
    FBackupMode = FWorkingMode;
    FBackupOrientation = FOrientation;
    std::copy(std::begin(FMargins), std::end(FMargins), std::begin(FBackupMargins));
}

void TQvPrinter::RestoreSettings()
{
    FWorkingMode = FBackupMode;
    FOrientation = FBackupOrientation;
    std::copy(std::begin(FBackupMargins), std::end(FBackupMargins), std::begin(FMargins));
    Changed();
}

void TQvPrinter::Changed()
{
    // Must precede the calls, so a listener that asks for GetPageSettings gets a fresh
    // measurement.
    FSettingsValid = false;
    // A listener may detach while it is told: iterate over a copy.
    const auto listeners = FListeners;
    for (const auto& [owner, listener] : listeners)
        listener(this);
}

void TQvPrinter::AddListener(const void* owner, TListener listener)
{
    // One listener per owner: adding again replaces the old one and moves it to the end of the
    // calling order.
    RemoveListener(owner);
    FListeners.emplace_back(owner, std::move(listener));
}

void TQvPrinter::RemoveListener(const void* owner)
{
    std::erase_if(FListeners, [owner](const auto& l) { return l.first == owner; });
}

bool TQvPrinter::AskOutputFile(QString& fileName)
{
    // A handler's file name is used as given; the ".pdf" suffix below is added only to names from
    // the save dialog.
    if (OnAskOutputFile)
        return OnAskOutputFile(fileName);
    fileName = QFileDialog::getSaveFileName(nullptr, QStringLiteral("Print to File"), QString(),
                                            QStringLiteral("All files (*.*);;PDF files (*.pdf)"), nullptr);
    if (fileName.isEmpty())
        return false;
    if (!fileName.contains(QLatin1Char('.')))
        fileName += QStringLiteral(".pdf");
    return true;
}

bool TQvPrinter::ExecuteSetupDialog()
{
    CheckPrinter();
    if (!FDialog)
        FDialog = std::make_unique<TQvPrintSetupDialog>();
    // The dialog is built once and reused, so it is refilled from the printer at each showing.
    FDialog->InitDialog(this);
    const int result = OnExecDialog ? OnExecDialog(*FDialog) : FDialog->exec();
    FDialog->FormClose(result);
    return result == QDialog::Accepted;
}

void TQvPrinter::Print(bool showDialog)
{
    CheckPrinter();
    if (!OnPaintPage)
        return;
    // Runs before the range, copies and file choice are read, since the dialog can change them.
    if (showDialog && !ExecuteSetupDialog())
        return;
    int first = FMinPage, last = FMaxPage;
    switch (FPrintRange) {
    case prCurrent: first = last = FCurrentPage; break;
    // A selection is painted as one page numbered -1. The parity test below treats it as odd,
    // because -1 % 2 is -1 in C++.
    case prSelection: first = last = -1; break;
    case prRange: first = FFromPage, last = FToPage; break;
    default: break;
    }
    TQvDeviceMode mode = PreparedDeviceMode(first < last);
    QString outputFile;
    // A printer on the "FILE:" port always prints to a file.
    if ((FPrintToFile || FPortName == QLatin1String("FILE:")) && !AskOutputFile(outputFile))
        return;
    const bool repeatPages = FCopies > 1 && !FCollate && !(FDriverMode.Fields & dmCopies);
    // Pages 1 to 2 in 3 collated copies run as 1,2,1,2,1,2; uncollated repeats run as 1,1,1,2,2,2.
    // The two flags exclude each other through FCollate.
    const bool collatedPasses = last > first && FCopies > 1 && FCollate && !(FDriverMode.Fields & dmCollate);
    TQvDeviceMode pageMode = mode; // the run's private copy
    // A driver that cannot copy is not asked to: the run repeats the pages.
    if (repeatPages)
        pageMode.Copies = 1;
    std::unique_ptr<IQvPrintJob> job = FBackend->StartDoc(FPrinterName, pageMode, FDocumentName, outputFile);
    // Declared after the job, so it is destroyed first and its reference is still valid when it
    // aborts.
    TDocGuard guard(*job);
    const int passes = collatedPasses ? FCopies : 1;
    const int repeats = repeatPages ? FCopies : 1;
    bool cancel = false;
    TQvPageSettings settings;
    for (int pass = 0; pass < passes && !cancel; ++pass) {
        for (int n = first; n <= last && !cancel; ++n) {
            if ((FPageTypes == ptEvenPagesOnly && n % 2 != 0) || (FPageTypes == ptOddPagesOnly && n % 2 == 0))
                continue;
            const TPrinterOrientation before = FOrientation;
            if (BeforePage)
                BeforePage(n, cancel);
            // BeforePage may turn the page. The new orientation stays in pageMode for later pages
            // until an event changes it again.
            if (FOrientation != before) {
                pageMode.Orientation = FOrientation == poLandscape ? dmOrientLandscape : dmOrientPortrait;
                pageMode.Fields |= dmOrientation | dmPaperSize | dmCopies | dmCollate;
            }
            // Measured for each page rather than taken from the cache, so margins or orientation
            // set in BeforePage apply to this page.
            MeasurePage(pageMode, settings);
            if (!cancel) {
                for (int copy = 0; copy < repeats && !cancel; ++copy) {
                    QPainter* canvas = job->StartPage(pageMode);
                    OnPaintPage(n, *canvas, settings, cancel);
                    // Reached even when the handler cancels, so a started page is closed before
                    // the document is aborted.
                    job->EndPage();
                }
                if (AfterPage)
                    AfterPage(n, cancel);
            }
        }
    }
    guard.Finish(cancel);
}

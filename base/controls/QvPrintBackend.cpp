/*
 * Turns a device mode into Qt Print Support calls and offers them through the backend interface.
 * One routine configures the QPrinter for jobs, page metrics and the settings dialog alike, so a
 * page is measured with the settings it is printed with. A job opens its painter at the first
 * sheet and keeps it open across page breaks until the document is ended or aborted. The name
 * "PDF" is answered here without asking the system.
 */
#include "base/controls/QvPrintBackend.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

const QString PdfPrinter = QStringLiteral("PDF");

bool IsPdf(const QString& name)
{
    return name == PdfPrinter;
}

void Configure(QPrinter& printer, const QString& name, const TQvDeviceMode& mode, const QString& outputFile)
{
    // A file name selects PDF output even for a system printer, whose name is then not set.
    if (IsPdf(name) || !outputFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(outputFile);
    } else {
        printer.setPrinterName(name);
    }
    // With full page on, painter coordinates start at the paper's corner rather than at the
    // margins.
    printer.setFullPage(true);
    // The device mode holds the Windows paper number, so 9 gives A4. A number Qt does not know
    // makes an invalid size, and the printer then keeps its own.
    const QPageSize size(QPageSize::id(mode.PaperSize));
    if (size.isValid())
        printer.setPageSize(size);
    printer.setPageOrientation(mode.Orientation == dmOrientLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setCopyCount(std::max(1, mode.Copies));
    printer.setCollateCopies(mode.Collate != 0);
}

class TQtPrintJob : public IQvPrintJob {
public:
    TQtPrintJob(const QString& name, const TQvDeviceMode& mode, const QString& documentName, const QString& file)
        : FPrinter(QPrinter::HighResolution)
    {
        Configure(FPrinter, name, mode, file);
        FPrinter.setDocName(documentName);
    }
    // Beginning the painter already opens the first sheet, so newPage is called from the second
    // sheet on. The orientation is set before either call because it applies to the sheet being
    // opened.
    QPainter* StartPage(const TQvDeviceMode& mode) override
    {
        const auto orientation = mode.Orientation == dmOrientLandscape ? QPageLayout::Landscape : QPageLayout::Portrait;
        if (!FPainter.isActive()) {
            FPrinter.setPageOrientation(orientation);
            if (!FPainter.begin(&FPrinter))
                throw EPrinterError("The document could not be started");
        } else {
            FPrinter.setPageOrientation(orientation);
            if (!FPrinter.newPage())
                throw EPrinterError("The page could not be started");
        }
        return &FPainter;
    }
    // The next StartPage breaks the page, so no blank sheet follows the last one.
    void EndPage() override {}
    // A job without a started sheet has no active painter and ends here without an error.
    void EndDoc() override
    {
        if (FPainter.isActive() && !FPainter.end())
            throw EPrinterError("The document could not be finished");
    }
    void AbortDoc() override
    {
        if (FPainter.isActive()) {
            // The abort comes before end, which would otherwise complete the document normally.
            FPrinter.abort();
            FPainter.end();
        }
    }

private:
    // Declared before the painter so that it is destroyed after it; the painter draws on this
    // device.
    QPrinter FPrinter;
    QPainter FPainter;
};

class TQtPrintBackend : public IQvPrintBackend {
public:
    QStringList PrinterNames() override
    {
        QStringList names = QPrinterInfo::availablePrinterNames();
        names << PdfPrinter;
        return names;
    }
    QString DefaultPrinterName() override
    {
        const QString name = QPrinterInfo::defaultPrinterName();
        return name.isEmpty() ? PdfPrinter : name;
    }
    bool PrinterInfo(const QString& name, TQvPrinterInfo& info) override
    {
        // Resets the whole record first, so status bits of a previously queried printer do not
        // linger. For an unknown printer just the name is filled in.
        info = TQvPrinterInfo();
        info.Name = name;
        if (IsPdf(name)) {
            info.DriverName = QStringLiteral("PDF writer");
            info.PortName = QStringLiteral("FILE:");
            return true;
        }
        const QPrinterInfo p = QPrinterInfo::printerInfo(name);
        if (p.isNull())
            return false;
        info.DriverName = p.makeAndModel();
        info.PortName = p.location();
        info.Comment = p.description();
        if (p.state() == QPrinter::Active)
            info.Status |= TQvPrinterInfo::psPrinting;
        else if (p.state() == QPrinter::Aborted || p.state() == QPrinter::Error)
            info.Status |= TQvPrinterInfo::psPaused;
        return true;
    }
    TQvDeviceMode DefaultDeviceMode(const QString& name) override
    {
        TQvDeviceMode mode;
        mode.Fields = dmOrientation | dmPaperSize | dmDefaultSource;
        if (IsPdf(name)) {
            mode.PaperSize = QPageSize(QPageSize::A4).windowsId();
            return mode;
        }
        const QPrinterInfo p = QPrinterInfo::printerInfo(name);
        if (p.isNull())
            throw EPrinterError("The printer \"" + name.toStdString() + "\" is not installed");
        mode.PaperSize = p.defaultPageSize().windowsId();
        // Copy support is asked of a QPrinter set to this name; without it the copies and collate
        // bits stay out of Fields.
        QPrinter probe;
        probe.setPrinterName(name);
        if (probe.supportsMultipleCopies())
            mode.Fields |= dmCopies | dmCollate;
        return mode;
    }
    std::vector<TQvPaperEntry> Papers(const QString& name) override
    {
        QList<QPageSize> sizes;
        if (IsPdf(name)) {
            for (QPageSize::PageSizeId id : {QPageSize::A3, QPageSize::A4, QPageSize::A5, QPageSize::Letter,
                                             QPageSize::Legal, QPageSize::Executive})
                sizes << QPageSize(id);
        } else {
            sizes = QPrinterInfo::printerInfo(name).supportedPageSizes();
        }
        std::vector<TQvPaperEntry> papers;
        // Sizes without a Windows number are left out, as a device mode could not name them.
        for (const QPageSize& s : sizes)
            if (s.windowsId() > 0)
                papers.push_back({s.windowsId(), s.name().left(64)});
        return papers;
    }
    std::vector<TQvPaperEntry> PaperBins(const QString&) override
    {
        // Qt names no paper sources.
        return {{dmBinAuto, QStringLiteral("Automatic")}};
    }
    TQvPageMetrics Metrics(const QString& name, const TQvDeviceMode& mode) override
    {
        QPrinter printer(QPrinter::HighResolution);
        Configure(printer, name, mode, IsPdf(name) ? QStringLiteral("/dev/null") : QString());
        TQvPageMetrics m;
        const QRect paper = printer.paperRect(QPrinter::DevicePixel).toRect();
        // The margins count again from here, so pageRect gives the printable area instead of the
        // full paper.
        printer.setFullPage(false);
        const QRect page = printer.pageRect(QPrinter::DevicePixel).toRect();
        m.PageSize = paper.size();
        m.PixelsPerInch = QPoint(printer.logicalDpiX(), printer.logicalDpiY());
        // The width is reduced by the left offset so that left plus width equals the printable
        // width: left 100 and width 4800 give a rectangle from 100, 4700 wide.
        m.PrintableRect = QRect(page.left(), page.top(), page.width() - page.left(), page.height() - page.top());
        return m;
    }
    std::unique_ptr<IQvPrintJob> StartDoc(const QString& name, const TQvDeviceMode& mode, const QString& documentName,
                                          const QString& outputFile) override
    {
        return std::make_unique<TQtPrintJob>(name, mode, documentName, outputFile);
    }
    // Works on a temporary printer and copies four settings back after acceptance, so a cancelled
    // dialog leaves the mode untouched.
    bool EditDeviceMode(const QString& name, TQvDeviceMode& mode) override
    {
        QPrinter printer;
        Configure(printer, name, mode, {});
        QPrintDialog dialog(&printer);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        mode.Copies = printer.copyCount();
        mode.Collate = printer.collateCopies() ? 1 : 0;
        mode.Orientation =
            printer.pageLayout().orientation() == QPageLayout::Landscape ? dmOrientLandscape : dmOrientPortrait;
        mode.PaperSize = printer.pageLayout().pageSize().windowsId();
        return true;
    }
};

} // namespace

IQvPrintBackend& QtPrintBackend()
{
    static TQtPrintBackend backend;
    return backend;
}

#pragma once
// The printing system under the printer component: the installed printers,
// their driver settings (a device mode), page geometry, paper sizes and
// sources, and print jobs. The program prints through Qt Print Support
// (QtPrintBackend); tests put a recording backend in its place.
#include "platform/Exception.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

// A printer or print job that failed.
HV_DECLARE_EXCEPTION(EPrinterError, Exception);

// Fields of a device mode: supported by the driver (in its default mode) or
// set by the program (in a working mode).
enum : uint32_t {
    dmOrientation = 0x00000001,
    dmPaperSize = 0x00000002,
    dmCopies = 0x00000100,
    dmDefaultSource = 0x00000200,
    dmCollate = 0x00008000,
};
enum : int { dmOrientPortrait = 1, dmOrientLandscape = 2 };
// The one paper source offered when the system names none.
constexpr int dmBinAuto = 7;

struct TQvDeviceMode {
    uint32_t Fields = 0;
    int Orientation = dmOrientPortrait;
    int PaperSize = 9; // A4
    int DefaultSource = dmBinAuto;
    int Copies = 1;
    int Collate = 0; // 1 collated
};

struct TQvPrinterInfo {
    QString Name;
    QString PortName;
    QString DriverName;
    QString Comment;
    // Status bits.
    enum : uint32_t { psPaused = 0x1, psPendingDeletion = 0x4, psPrinting = 0x400 };
    uint32_t Status = 0;
};

// Page geometry in device pixels, as a device context reports it.
struct TQvPageMetrics {
    QSize PageSize; // physical width and height
    QPoint PixelsPerInch;
    QRect PrintableRect; // left, top offsets; right HORZRES, bottom VERTRES (QRect right/bottom inclusive + 1)
};

// A paper size or paper source of a driver: identifier and name.
struct TQvPaperEntry {
    int Id = 0;
    QString Name;
};

class IQvPrintJob {
public:
    virtual ~IQvPrintJob() = default;
    // Starts a sheet in the mode's orientation; the painter draws it.
    virtual QPainter* StartPage(const TQvDeviceMode& mode) = 0;
    virtual void EndPage() = 0;
    virtual void EndDoc() = 0;
    virtual void AbortDoc() = 0;
};

class IQvPrintBackend {
public:
    virtual ~IQvPrintBackend() = default;
    virtual QStringList PrinterNames() = 0;
    // Empty when the system names no default.
    virtual QString DefaultPrinterName() = 0;
    // False when the printer is not installed.
    virtual bool PrinterInfo(const QString& name, TQvPrinterInfo& info) = 0;
    // The driver's default device mode; its Fields say what the driver offers.
    // Raises EPrinterError for a printer that cannot be opened.
    virtual TQvDeviceMode DefaultDeviceMode(const QString& name) = 0;
    virtual std::vector<TQvPaperEntry> Papers(const QString& name) = 0;
    virtual std::vector<TQvPaperEntry> PaperBins(const QString& name) = 0;
    virtual TQvPageMetrics Metrics(const QString& name, const TQvDeviceMode& mode) = 0;
    // Starts a document; outputFile non-empty prints to that file.
    virtual std::unique_ptr<IQvPrintJob> StartDoc(const QString& name, const TQvDeviceMode& mode,
                                                  const QString& documentName, const QString& outputFile) = 0;
    // The driver's own settings dialog on the mode; false when cancelled.
    virtual bool EditDeviceMode(const QString& name, TQvDeviceMode& mode) = 0;
};

// The backend over Qt Print Support: the system's printers and one
// printer that writes PDF files ("PDF").
IQvPrintBackend& QtPrintBackend();

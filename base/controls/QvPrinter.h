#pragma once
// The printer component through which windows print: it selects a printer
// and keeps its driver settings, holds the page range, parity, copies,
// collation, orientation and margins in centimetres, measures the page, runs
// its setup dialog, and prints page by page with per-page events, making
// the copies itself where the driver cannot copy or collate. Printer combos
// and previews listen to it for changes.
#include "base/controls/QvPrintBackend.h"
#include "platform/Persistent.h"

#include <functional>
#include <map>
#include <memory>

class QPainter;
class TQvPrintSetupDialog;

// Page geometry of the printer in device pixels.
class TQvPageSettings {
public:
    QRect MarginRect; // inside the margins, clipped to the printable rectangle
    QSize PageSize;   // physical width and height
    QPoint PixelsPerInch;
    QPoint PixelsPerCm;  // pixels per inch x 100 div 254
    QRect PrintableRect; // offsets and printable size (right = HORZRES - 1, bottom = VERTRES - 1)
};

enum TQvPageTypes { ptAllPages, ptEvenPagesOnly, ptOddPagesOnly };
enum TQvPrintRange { prAllPages, prCurrent, prSelection, prRange };
enum TPrinterOrientation { poPortrait, poLandscape };

// "Idle " for no status, else "Paused ", "Printing ", "Deleting " as set.
QString PrinterStatusText(uint32_t status);

class TQvPrinter : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int FromPage MEMBER FFromPage)
    Q_PROPERTY(int ToPage MEMBER FToPage)
    Q_PROPERTY(bool Collate MEMBER FCollate)
    Q_PROPERTY(int Copies MEMBER FCopies)
    Q_PROPERTY(int CurrentPage MEMBER FCurrentPage)
    Q_PROPERTY(QString DocumentName MEMBER FDocumentName)
    Q_PROPERTY(bool ExistsSelection MEMBER FExistsSelection)
    Q_PROPERTY(double MarginLeft READ MarginLeft WRITE SetMarginLeft)
    Q_PROPERTY(double MarginRight READ MarginRight WRITE SetMarginRight)
    Q_PROPERTY(double MarginTop READ MarginTop WRITE SetMarginTop)
    Q_PROPERTY(double MarginBottom READ MarginBottom WRITE SetMarginBottom)
    Q_PROPERTY(int MaxPage MEMBER FMaxPage)
    Q_PROPERTY(int MinPage MEMBER FMinPage)
    Q_PROPERTY(bool PrintToFile MEMBER FPrintToFile)

public:
    explicit TQvPrinter(QObject* owner = nullptr, IQvPrintBackend* backend = nullptr);
    ~TQvPrinter() override;

    IQvPrintBackend& Backend() const { return *FBackend; }

    int FromPage() const { return FFromPage; }
    void SetFromPage(int value) { FFromPage = value; }
    int ToPage() const { return FToPage; }
    void SetToPage(int value) { FToPage = value; }
    bool Collate() const { return FCollate; }
    void SetCollate(bool value) { FCollate = value; }
    int Copies() const { return FCopies; }
    void SetCopies(int value) { FCopies = value; }
    int CurrentPage() const { return FCurrentPage; }
    void SetCurrentPage(int value) { FCurrentPage = value; }
    QString DocumentName() const { return FDocumentName; }
    void SetDocumentName(const QString& value) { FDocumentName = value; }
    bool ExistsSelection() const { return FExistsSelection; }
    void SetExistsSelection(bool value) { FExistsSelection = value; }
    double MarginLeft() const { return FMargins[0]; }
    void SetMarginLeft(double value) { SetMargin(0, value); }
    double MarginTop() const { return FMargins[1]; }
    void SetMarginTop(double value) { SetMargin(1, value); }
    double MarginRight() const { return FMargins[2]; }
    void SetMarginRight(double value) { SetMargin(2, value); }
    double MarginBottom() const { return FMargins[3]; }
    void SetMarginBottom(double value) { SetMargin(3, value); }
    int MaxPage() const { return FMaxPage; }
    void SetMaxPage(int value) { FMaxPage = value; }
    int MinPage() const { return FMinPage; }
    void SetMinPage(int value) { FMinPage = value; }
    TPrinterOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TPrinterOrientation value);
    TQvPageTypes PageTypes() const { return FPageTypes; }
    void SetPageTypes(TQvPageTypes value) { FPageTypes = value; }
    bool PrintToFile() const { return FPrintToFile; }
    void SetPrintToFile(bool value) { FPrintToFile = value; }
    TQvPrintRange PrintRange() const { return FPrintRange; }
    void SetPrintRange(TQvPrintRange value) { FPrintRange = value; }

    QString PrinterName() const { return FPrinterName; }
    QString PortName() const { return FPortName; }
    QString DriverName() const { return FDriverName; }
    // Selects the printer and takes its driver's default settings; a failure
    // leaves no printer selected and passes the error on.
    void SetPrinterName(const QString& name);
    bool HasPrinter() const { return !FPrinterName.isEmpty(); }
    QString GetDefaultPrinterName() const;
    void SelectDefaultPrinter();
    // Raises "No printers are installed on this computer" without a printer.
    void CheckPrinter() const;

    // The driver's default mode (what it offers) and the working mode.
    const TQvDeviceMode& DriverDeviceMode() const { return FDriverMode; }
    TQvDeviceMode& WorkingDeviceMode() { return FWorkingMode; }
    // The working mode as a print run or a measurement uses it.
    TQvDeviceMode PreparedDeviceMode(bool forPrint);

    // Measured on first use after each change.
    const TQvPageSettings& GetPageSettings();
    void MeasurePage(const TQvDeviceMode& mode, TQvPageSettings& settings) const;

    bool ExecuteSetupDialog();
    // Prints; with showDialog the setup dialog first.
    void Print(bool showDialog);

    void BackupSettings();
    void RestoreSettings();

    // Marks the settings out of date and tells the listeners, in
    // registration order.
    void Changed();
    using TListener = std::function<void(TQvPrinter* sender)>;
    void AddListener(const void* owner, TListener listener);
    void RemoveListener(const void* owner);

    std::function<void(int pageNumber, bool& cancel)> BeforePage;
    std::function<void(int pageNumber, bool& cancel)> AfterPage;
    std::function<void(int pageNumber, QPainter& canvas, const TQvPageSettings& settings, bool& cancel)> OnPaintPage;
    std::function<void(TQvPrinter*)> OnOptions;
    std::function<void(TQvPrinter*)> OnPrinterChanged;
    // Asks for the file of a print to file: true with the name, false when
    // cancelled. A save dialog unless set.
    std::function<bool(QString& fileName)> OnAskOutputFile;
    // Runs the setup dialog (the form's exec unless set; tests answer it).
    std::function<int(TQvPrintSetupDialog&)> OnExecDialog;

signals:
    void Destroyed(TQvPrinter* printer);

private:
    void SetMargin(int index, double value);
    bool AskOutputFile(QString& fileName);

    IQvPrintBackend* FBackend;
    int FFromPage = 1;
    int FToPage = 1;
    bool FCollate = false;
    int FCopies = 1;
    int FCurrentPage = -1;
    QString FDocumentName;
    bool FExistsSelection = false;
    double FMargins[4] = {1.5, 1.5, 1.5, 1.5}; // left, top, right, bottom
    int FMaxPage = 1;
    int FMinPage = 1;
    TPrinterOrientation FOrientation = poPortrait;
    TQvPageTypes FPageTypes = ptAllPages;
    bool FPrintToFile = false;
    TQvPrintRange FPrintRange = prAllPages;

    QString FPrinterName;
    QString FPortName;
    QString FDriverName;
    TQvDeviceMode FDriverMode;
    TQvDeviceMode FWorkingMode;
    TQvDeviceMode FBackupMode;
    TPrinterOrientation FBackupOrientation = poPortrait;
    double FBackupMargins[4] = {1.5, 1.5, 1.5, 1.5};
    TQvPageSettings FSettings;
    bool FSettingsValid = false;
    std::unique_ptr<TQvPrintSetupDialog> FDialog;
    std::vector<std::pair<const void*, TListener>> FListeners;
};

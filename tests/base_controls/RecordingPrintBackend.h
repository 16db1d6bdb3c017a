/*
 * Keeps printers and print jobs in memory behind the IQvPrintBackend interface. StartDoc appends a
 * TRecordedDoc and returns a TJob that finds it again by index. StartPage adds a sheet to that
 * document, the paint handler adds the page number to the last sheet, and EndDoc or AbortDoc marks
 * how the job finished. Tests add printers first, print, and then read LastDoc or SheetPages, both
 * of which need at least one started document.
 */
#pragma once
// A print backend of the tests: printers with chosen capabilities and page
// geometry, and jobs that record every sheet instead of printing it.
#include "base/controls/QvPrintBackend.h"
#include "base/controls/QvPrinter.h"

#include <QImage>
#include <QPainter>

#include <map>

// The orientation comes from the mode given to StartPage, so it may differ from sheet to sheet and
// from the document's Mode.
struct TRecordedSheet {
    int Orientation = dmOrientPortrait;
    std::vector<int> Pages; // what OnPaintPage drew on it (the tests append)
};

// Ended and Aborted are set by separate calls of the job. If both are false, the job was started
// but not finished.
struct TRecordedDoc {
    QString Printer;
    QString Name;
    QString File;
    TQvDeviceMode Mode; // as the document was started
    std::vector<TRecordedSheet> Sheets;
    bool Ended = false;
    bool Aborted = false;
};

struct TTestPrinter {
    TQvPrinterInfo Info;
    TQvDeviceMode Mode;
    int Dpi = 600;
    QSize PageSize{4961, 7016}; // A4 at 600 dpi
    // Both corners are inside the rectangle. On the 4961 x 7016 page this leaves 100 pixels
    // unprintable at the left, top and right, and 115 at the bottom (7015 - 6900).
    QRect Printable{QPoint(100, 100), QPoint(4860, 6900)};
    std::vector<TQvPaperEntry> Papers{{9, "A4"}, {1, "Letter"}, {5, "Legal"}};
    std::vector<TQvPaperEntry> Bins;
};

class TRecordingPrintBackend : public IQvPrintBackend {
public:
    // A map gives the names in sorted order and keeps the reference returned by AddPrinter valid
    // when further printers are added.
    std::map<QString, TTestPrinter> Printers;
    QString Default;
    std::vector<TRecordedDoc> Docs;

    TTestPrinter& AddPrinter(const QString& name, uint32_t driverFields)
    {
        // Adding a name again reuses its entry: the names and Fields are written anew, the other
        // settings stay.
        TTestPrinter& p = Printers[name];
        p.Info.Name = name;
        p.Info.DriverName = name + " driver";
        p.Info.PortName = "LPT1:";
        // Orientation and paper size are supported by each printer added here. Copies and
        // collation depend on driverFields; with 0 the printer class has to repeat pages itself.
        p.Mode.Fields = driverFields | dmOrientation | dmPaperSize;
        return p;
    }

    QStringList PrinterNames() override
    {
        QStringList names;
        for (const auto& [name, p] : Printers)
            names << name;
        return names;
    }
    QString DefaultPrinterName() override { return Default; }
    bool PrinterInfo(const QString& name, TQvPrinterInfo& info) override
    {
        const auto it = Printers.find(name);
        if (it == Printers.end())
            return false;
        info = it->second.Info;
        return true;
    }
    // Returns a copy, so changes the caller makes to the mode do not reach the stored printer.
    TQvDeviceMode DefaultDeviceMode(const QString& name) override
    {
        const auto it = Printers.find(name);
        if (it == Printers.end())
            throw EPrinterError("cannot open " + name.toStdString());
        return it->second.Mode;
    }
    // at() throws std::out_of_range for an unknown name, not EPrinterError, so these calls expect
    // a printer that exists.
    std::vector<TQvPaperEntry> Papers(const QString& name) override { return Printers.at(name).Papers; }
    std::vector<TQvPaperEntry> PaperBins(const QString& name) override { return Printers.at(name).Bins; }
    TQvPageMetrics Metrics(const QString& name, const TQvDeviceMode& mode) override
    {
        const TTestPrinter& p = Printers.at(name);
        TQvPageMetrics m;
        m.PixelsPerInch = QPoint(p.Dpi, p.Dpi);
        const bool landscape = mode.Orientation == dmOrientLandscape;
        m.PageSize = landscape ? p.PageSize.transposed() : p.PageSize;
        // Landscape swaps x with y and width with height. The default area becomes columns 100 to
        // 6900 and rows 100 to 4860, and the wider bottom border ends up on the right.
        m.PrintableRect = landscape
                              ? QRect(p.Printable.top(), p.Printable.left(), p.Printable.height(), p.Printable.width())
                              : p.Printable;
        return m;
    }
    std::unique_ptr<IQvPrintJob> StartDoc(const QString& name, const TQvDeviceMode& mode, const QString& documentName,
                                          const QString& outputFile) override
    {
        Docs.push_back({name, documentName, outputFile, mode, {}, false, false});
        // The job gets an index rather than a reference, because a later StartDoc may move the
        // elements of Docs.
        return std::make_unique<TJob>(*this, static_cast<int>(Docs.size()) - 1);
    }
    bool EditDeviceMode(const QString&, TQvDeviceMode& mode) override
    {
        // Stands in for the driver's dialog: changes two settings at once and returns true without
        // showing anything.
        mode.Copies = 4;
        mode.Collate = 1;
        return true;
    }

    TRecordedDoc& LastDoc() { return Docs.back(); }
    // The page numbers of the last document, sheet by sheet.
    std::vector<int> SheetPages()
    {
        std::vector<int> pages;
        // Sheet borders are lost in the result, and a sheet on which nothing was recorded leaves
        // no trace.
        for (const TRecordedSheet& s : LastDoc().Sheets)
            for (int p : s.Pages)
                pages.push_back(p);
        return pages;
    }

private:
    class TJob : public IQvPrintJob {
    public:
        TJob(TRecordingPrintBackend& owner, int doc) : FOwner(owner), FDoc(doc), FCanvas(8, 8, QImage::Format_RGB32) {}
        QPainter* StartPage(const TQvDeviceMode& mode) override
        {
            FOwner.Docs[static_cast<size_t>(FDoc)].Sheets.push_back({mode.Orientation, {}});
            // The pages share one small canvas. EndPage has to run before the next StartPage,
            // since begin fails on a painter that is still active.
            FPainter.begin(&FCanvas);
            return &FPainter;
        }
        void EndPage() override { FPainter.end(); }
        void EndDoc() override { FOwner.Docs[static_cast<size_t>(FDoc)].Ended = true; }
        void AbortDoc() override { FOwner.Docs[static_cast<size_t>(FDoc)].Aborted = true; }

    private:
        TRecordingPrintBackend& FOwner;
        int FDoc;
        // Declared before the painter so that it is destroyed after it; a painter must not outlive
        // its paint device.
        QImage FCanvas;
        QPainter FPainter;
    };
};

// A printer on the backend whose OnPaintPage writes the page number onto the
// current sheet.
inline void RecordPages(TQvPrinter& printer, TRecordingPrintBackend& backend)
{
    // Holds a reference to the backend, which must live as long as the handler. It relies on
    // StartPage having added a sheet before it is called.
    printer.OnPaintPage = [&backend](int page, QPainter&, const TQvPageSettings&, bool&) {
        backend.LastDoc().Sheets.back().Pages.push_back(page);
    };
}

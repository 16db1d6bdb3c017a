/*
 * Runs TQvPrinter against TRecordingPrintBackend and checks which pages reach which sheets, with
 * which copies, orientation and margins, and how the job finishes. A test sets range, copies or
 * handlers, calls Print(false) and then reads the recorded document, so the settings have to come
 * before Print. Several tests take their printer from TFixture, which has one printer selected and
 * a paint handler that notes page numbers. The last test uses the printer's own backend and reads
 * a real PDF back with pdfinfo.
 */
#include "tests/TempFolder.h"
#include "base/controls/QvPrinter.h"
#include "../WidgetApp.h"
#include "RecordingPrintBackend.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The backend is declared before the printer because members are built in that order and destroyed
// in reverse: the printer gets the backend's address and must not outlive it.
struct TFixture {
    TRecordingPrintBackend backend;
    TQvPrinter printer{nullptr, &backend};
    explicit TFixture(uint32_t driverFields = 0)
    {
        // The printer has to exist in the backend before SetPrinterName, which throws for a name
        // the backend does not know.
        backend.AddPrinter("Laser", driverFields);
        printer.SetPrinterName("Laser");
        RecordPages(printer, backend);
    }
};

} // namespace

TEST(QvPrinter, CopiesAndCollationOrders)
{
    WidgetTestApp();
    // The driver column holds the capability bits. Where the driver can do the whole request, each
    // page is sent once and the job carries the copy count; otherwise the pages are repeated and
    // the job says 1 copy. With dmCopies alone, pages 1 to 2 three times collated become 1 2 1 2 1
    // 2, but a single page needs no collation and still goes out once with Copies 3.
    struct Case {
        const char* why;
        uint32_t driver;
        int from, to, copies;
        bool collate;
        std::vector<int> sheets;
        int jobCopies;
    } cases[] = {
        {"uncollated on a driver that cannot copy", 0, 1, 2, 3, false, {1, 1, 1, 2, 2, 2}, 1},
        {"collated on a driver that cannot collate", dmCopies, 1, 2, 3, true, {1, 2, 1, 2, 1, 2}, 1},
        {"the driver makes copies and collates", dmCopies | dmCollate, 1, 2, 3, true, {1, 2}, 3},
        {"uncollated copies by the driver", dmCopies, 1, 2, 3, false, {1, 2}, 3},
        {"a single page still gets the driver's copies", dmCopies, 1, 1, 3, true, {1}, 3},
        {"one copy", 0, 1, 3, 1, true, {1, 2, 3}, 1},
    };
    for (const Case& c : cases) {
        TFixture f(c.driver);
        f.printer.SetPrintRange(prRange);
        f.printer.SetFromPage(c.from);
        f.printer.SetToPage(c.to);
        f.printer.SetCopies(c.copies);
        f.printer.SetCollate(c.collate);
        f.printer.Print(false);
        EXPECT_EQ(f.backend.SheetPages(), c.sheets) << c.why;
        EXPECT_EQ(f.backend.LastDoc().Mode.Copies, c.jobCopies) << c.why;
        EXPECT_TRUE(f.backend.LastDoc().Ended) << c.why;
        // SheetPages joins the pages of all sheets into one list, so two pages drawn on one sheet
        // would pass the first check. Comparing the sheet count catches that.
        EXPECT_EQ(f.backend.LastDoc().Sheets.size(), c.sheets.size()) << c.why << ": a sheet per page";
    }
}

TEST(QvPrinter, RangesAndPageParity)
{
    WidgetTestApp();
    // The selection is printed as page -1 and counts as odd, so the even filter leaves nothing. In
    // C++ -1 % 2 is -1, so a parity test that looks for a remainder of 1 would get this case
    // wrong.
    struct Case {
        const char* why;
        TQvPrintRange range;
        TQvPageTypes types;
        int current;
        std::vector<int> sheets;
    } cases[] = {
        {"all pages", prAllPages, ptAllPages, 1, {1, 2, 3, 4, 5}},
        {"odd pages", prAllPages, ptOddPagesOnly, 1, {1, 3, 5}},
        {"even pages", prAllPages, ptEvenPagesOnly, 1, {2, 4}},
        {"the current page", prCurrent, ptAllPages, 4, {4}},
        {"current page -1 prints page -1", prCurrent, ptAllPages, -1, {-1}},
        {"the selection is page -1", prSelection, ptAllPages, 1, {-1}},
        {"the selection is odd", prSelection, ptEvenPagesOnly, 1, {}},
    };
    for (const Case& c : cases) {
        TFixture f;
        f.printer.SetMinPage(1);
        f.printer.SetMaxPage(5);
        f.printer.SetPrintRange(c.range);
        f.printer.SetPageTypes(c.types);
        f.printer.SetCurrentPage(c.current);
        f.printer.Print(false);
        // The empty case still needs a started document, since SheetPages reads the last element
        // of Docs.
        EXPECT_EQ(f.backend.SheetPages(), c.sheets) << c.why;
    }
}

TEST(QvPrinter, OrientationPerPageAndCancel)
{
    WidgetTestApp();
    TFixture f;
    f.printer.SetMaxPage(3);
    std::vector<QSize> sizes;
    // The orientation is changed between pages. StartPage must therefore receive the current mode,
    // and the page settings must be measured again after this handler. Nothing sets it back, so
    // page 3 stays landscape.
    f.printer.BeforePage = [&](int page, bool&) {
        if (page == 2)
            f.printer.SetOrientation(poLandscape);
    };
    // This assignment replaces the handler that RecordPages installed, so the page number has to
    // be recorded here as well.
    f.printer.OnPaintPage = [&](int page, QPainter&, const TQvPageSettings& s, bool&) {
        f.backend.LastDoc().Sheets.back().Pages.push_back(page);
        sizes.push_back(s.PageSize);
    };
    f.printer.Print(false);
    const auto& sheets = f.backend.LastDoc().Sheets;
    // An ASSERT, because the lines below index the sheets and would read past the end if fewer
    // were recorded.
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_EQ(sheets[0].Orientation, dmOrientPortrait);
    EXPECT_EQ(sheets[1].Orientation, dmOrientLandscape) << "from that page on";
    EXPECT_EQ(sheets[2].Orientation, dmOrientLandscape);
    EXPECT_EQ(sizes[0], QSize(4961, 7016));
    EXPECT_EQ(sizes[1], QSize(7016, 4961)) << "each page measured";

    TFixture g;
    g.printer.SetMaxPage(3);
    std::vector<int> after;
    // Cancelling here happens before the sheet is started: page 2 leaves no sheet and no AfterPage
    // call, page 3 is not reached, and the job ends with AbortDoc instead of EndDoc.
    g.printer.BeforePage = [](int page, bool& cancel) { cancel = page == 2; };
    g.printer.AfterPage = [&](int page, bool&) { after.push_back(page); };
    g.printer.Print(false);
    EXPECT_EQ(g.backend.SheetPages(), std::vector<int>({1})) << "cancel skips the page and ends the run";
    EXPECT_EQ(after, std::vector<int>({1}));
    EXPECT_TRUE(g.backend.LastDoc().Aborted);
    EXPECT_FALSE(g.backend.LastDoc().Ended);

    TFixture h;
    h.printer.SetMaxPage(3);
    // Cancelling while painting comes too late to avoid the sheet, so page 2 is recorded, unlike
    // in the BeforePage case, and the job is aborted after it.
    h.printer.OnPaintPage = [&](int page, QPainter&, const TQvPageSettings&, bool& cancel) {
        h.backend.LastDoc().Sheets.back().Pages.push_back(page);
        cancel = page == 2;
    };
    h.printer.Print(false);
    EXPECT_EQ(h.backend.SheetPages(), std::vector<int>({1, 2}));
    EXPECT_TRUE(h.backend.LastDoc().Aborted) << "cancelled while painting";
}

TEST(QvPrinter, MarginsAreRaisedToThePrintableArea)
{
    WidgetTestApp();
    TFixture f;
    const TQvPageSettings& s = f.printer.GetPageSettings();
    // 600 dots per inch / 2.54 = 236.2, rounded to 236. The margins are computed from this whole
    // number: 1.5 * 236 = 354.
    EXPECT_EQ(s.PixelsPerCm, QPoint(236, 236));
    EXPECT_EQ(s.MarginRect.left(), 354) << "1.5 cm at 600 dpi";
    EXPECT_EQ(s.MarginRect.top(), 354);
    // QRect::right() is the last column inside the rectangle, so 1 is added to get the edge: 4961
    // - 354 = 4607.
    EXPECT_EQ(s.MarginRect.right() + 1, 4961 - 354);
    f.printer.SetMarginLeft(0.2);   // 47 pixels, inside the unprintable border
    f.printer.SetMarginBottom(0.1); // 24 pixels from the bottom edge
    const TQvPageSettings& t = f.printer.GetPageSettings();
    EXPECT_EQ(t.MarginRect.left(), 100) << "raised to the printable area";
    // 24 pixels above the bottom of a 7016 pixel page would end near row 6991, below the last
    // printable row 6900, so the printable edge wins.
    EXPECT_EQ(t.MarginRect.bottom(), 6900) << "lowered to the printable area";
    EXPECT_EQ(t.MarginRect.top(), 354) << "larger margins keep their size";
}

TEST(QvPrinter, SelectionErrorsListenersAndStatus)
{
    WidgetTestApp();
    TRecordingPrintBackend backend;
    TQvPrinter printer(nullptr, &backend);
    // A try block instead of EXPECT_THROW, because the message text is checked too. FAIL() leaves
    // the test if nothing is thrown.
    try {
        printer.Print(false);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "No printers are installed on this computer");
    }
    // The copy count is put into the driver's mode before the printer is selected, so that
    // Copies() can show it was read from there.
    backend.AddPrinter("Ink", dmCopies).Mode.Copies = 2;
    backend.Default = "Ink";
    EXPECT_THROW(printer.SetPrinterName("Gone"), EPrinterError);
    EXPECT_FALSE(printer.HasPrinter()) << "a failed selection leaves none";
    printer.SelectDefaultPrinter();
    EXPECT_EQ(printer.PrinterName(), "Ink");
    EXPECT_EQ(printer.Copies(), 2) << "from the driver's settings";

    std::vector<int> calls;
    int a = 0, b = 0;
    // The addresses of a and b serve as keys that tell the listeners apart; RemoveListener takes
    // the same key. The values of the variables are not used.
    printer.AddListener(&a, [&](TQvPrinter* sender) {
        EXPECT_EQ(sender, &printer);
        calls.push_back(1);
    });
    printer.AddListener(&b, [&](TQvPrinter*) { calls.push_back(2); });
    printer.BackupSettings();
    printer.SetMarginTop(2);
    printer.SetMarginTop(2); // unchanged: no call
    printer.RestoreSettings();
    // The first SetMarginTop calls both listeners, the repeated one calls none, and
    // RestoreSettings calls both again, in the order they were added.
    EXPECT_EQ(calls, std::vector<int>({1, 2, 1, 2}));
    EXPECT_EQ(printer.MarginTop(), 1.5);
    printer.RemoveListener(&a);
    printer.SetOrientation(poLandscape);
    EXPECT_EQ(calls.back(), 2);
    // Four calls from before plus one from the listener that is left.
    EXPECT_EQ(calls.size(), 5u);

    // Each status word ends with a blank, the last one too, so a combination is the plain joining
    // of its words. No bits at all gives Idle.
    struct {
        uint32_t status;
        const char* text;
    } statuses[] = {{0, "Idle "},
                    {TQvPrinterInfo::psPaused, "Paused "},
                    {TQvPrinterInfo::psPaused | TQvPrinterInfo::psPrinting | TQvPrinterInfo::psPendingDeletion,
                     "Paused Printing Deleting "},
                    {TQvPrinterInfo::psPendingDeletion, "Deleting "}};
    for (const auto& s : statuses)
        EXPECT_EQ(PrinterStatusText(s.status), s.text);
}

TEST(QvPrinter, PrintsToAPdfFileThatReadsBack)
{
    WidgetTestApp();
    const TTempFolder dir("hv-print");
    const QString file = QString::fromStdString(dir / "report.pdf");
    TQvPrinter printer;
    printer.SetPrinterName("PDF");
    printer.SetPrintToFile(true);
    printer.SetMaxPage(3);
    printer.SetDocumentName("Report");
    printer.OnAskOutputFile = [&](QString& name) {
        name = file;
        return true;
    };
    // The orientation is set for each page, not just for page 3, so a second run does not start
    // with landscape left over from the first.
    printer.BeforePage = [&](int page, bool&) { printer.SetOrientation(page == 3 ? poLandscape : poPortrait); };
    int painted = 0;
    printer.OnPaintPage = [&](int page, QPainter& canvas, const TQvPageSettings& s, bool&) {
        canvas.drawText(s.MarginRect, Qt::AlignCenter, QStringLiteral("Page %1").arg(page));
        ++painted;
    };
    printer.Print(false);
    EXPECT_EQ(painted, 3);

    QProcess info;
    info.start("pdfinfo", {"-f", "1", "-l", "3", file});
    // waitForFinished returns false when the program cannot be started or takes longer than 60
    // seconds. The ASSERT then stops the test before it reads empty output.
    ASSERT_TRUE(info.waitForFinished(60000)) << "pdfinfo (poppler-utils) runs";
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QRegularExpression("Pages:\\s+3"))) << out.toStdString();
    // A4 is 595.276 x 841.89 points (whole points in the file); the third
    // page is landscape.
    const QString a4 = "595(\\.\\d+)? x 84[12](\\.\\d+)?", a4Wide = "84[12](\\.\\d+)? x 595(\\.\\d+)?";
    EXPECT_TRUE(out.contains(QRegularExpression("Page\\s+1 size:\\s+" + a4))) << out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression("Page\\s+2 size:\\s+" + a4))) << out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression("Page\\s+3 size:\\s+" + a4Wide))) << out.toStdString();

    printer.OnAskOutputFile = [](QString&) { return false; };
    // The file of the first run is removed so that a file found afterwards could only come from
    // the cancelled run.
    QFile::remove(file);
    printer.Print(false);
    EXPECT_FALSE(QFile::exists(file)) << "a cancelled file choice prints nothing";

    // The PDF printer asks for its file even without "Print to file".
    printer.SetPrintToFile(false);
    bool asked = false;
    printer.OnAskOutputFile = [&](QString& name) {
        asked = true;
        name = file;
        return true;
    };
    printer.Print(false);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(QFile::exists(file));
}

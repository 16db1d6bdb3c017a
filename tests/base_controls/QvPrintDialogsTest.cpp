/*
 * Runs the print setup dialog, the paper and bin combos and the page preview against a recording
 * backend, so no real printer is needed. The dialog tests hook OnExecDialog: the printer hands
 * over the filled dialog, the hook checks and operates its controls, and the returned code decides
 * whether the choices are stored. The preview tests draw a page through OnPaintPage in the page's
 * own coordinates and then read pixels of the rendered control inside PageRect. Each backend is
 * declared before the printer that points to it and so outlives it.
 */
#include "base/controls/QvPrintDialogs.h"
#include "ControlsTestUtil.h"
#include "RecordingPrintBackend.h"
#include "base/controls/QvSpinEdit.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Looks a control up by type and object name, so the names used in these tests must match those
// the dialog gives its children. A miss is reported with the name that was sought.
template <class T> T* Find(QWidget& w, const char* name)
{
    T* child = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(child) << name;
    return child;
}

} // namespace

TEST(QvPrintSetupDialog, FillsFromThePrinterAndStoresOnOK)
{
    WidgetTestApp();
    TRecordingPrintBackend backend;
    backend.AddPrinter("Zeta", dmCopies);
    backend.AddPrinter("Alpha", 0).Info.Status = TQvPrinterInfo::psPaused;
    backend.AddPrinter("\\\\server\\Net", 0);
    backend.Default = "Alpha";
    TQvPrinter printer(nullptr, &backend);
    printer.SetPrinterName("Zeta");
    // The printer object still carries the name Zeta, so the dialog opens with a choice it cannot
    // offer and has to fall back to the default.
    backend.Printers.erase("Zeta"); // no longer installed
    printer.SetMinPage(1);
    printer.SetMaxPage(5);
    printer.SetCurrentPage(7);
    RecordPages(printer, backend);

    // The expectations sit inside the hook, so without this flag the test would pass even if the
    // dialog were never run.
    bool checked = false;
    printer.OnExecDialog = [&](TQvPrintSetupDialog& d) {
        auto* printers = Find<TQvComboBox>(d, "cbxPrinters");
        // By plain character code the backslash comes after a capital A, which would put Alpha
        // first. The expected order therefore rules out a raw comparison of the names.
        EXPECT_EQ(printers->Items(), QStringList({"\\\\server\\Net", "Alpha"})) << "sorted";
        EXPECT_EQ(printers->Text(), "Alpha") << "the system default replaces a printer that is gone";
        EXPECT_EQ(Find<QLabel>(d, "lblStateText")->text(), "Paused ");
        EXPECT_EQ(Find<QLabel>(d, "lblTypeText")->text(), "Alpha driver");
        EXPECT_FALSE(Find<QRadioButton>(d, "rbtCurrent")->isEnabled()) << "page 7 lies outside 1..5";
        EXPECT_FALSE(Find<QRadioButton>(d, "rbtSelection")->isEnabled());
        // Asks whether the button would show if the dialog did, which gives an answer even while
        // the dialog itself is not on screen.
        EXPECT_FALSE(Find<QPushButton>(d, "btnOptions")->isVisibleTo(&d)) << "no OnOptions";
        auto* from = Find<TQvSpinEdit>(d, "sedFrom");
        auto* to = Find<TQvSpinEdit>(d, "sedTo");
        EXPECT_FALSE(from->isEnabled()) << "the range radio must be checked";
        Find<QRadioButton>(d, "rbtRange")->setChecked(true);
        EXPECT_TRUE(from->isEnabled());
        // The two fields limit each other. With to at 4, a from of 9 is cut to 4; with from at 2,
        // a to of 1 is raised to 2. The range left at the end is 2 to 5, which the printed sheets
        // depend on.
        to->SetValue(4);
        from->SetValue(9);
        EXPECT_EQ(from->Value(), 4) << "from cannot pass to";
        from->SetValue(2);
        to->SetValue(1);
        EXPECT_EQ(to->Value(), 2) << "to cannot fall below from";
        to->SetValue(5);
        Find<TQvComboBox>(d, "cbxPageTypes")->SetItemIndex(1); // odd pages
        auto* copies = Find<TQvSpinEdit>(d, "sedCopiesCount");
        auto* collate = Find<QCheckBox>(d, "chbCollate");
        EXPECT_FALSE(collate->isEnabled()) << "one copy";
        copies->SetValue(2);
        EXPECT_TRUE(collate->isEnabled());
        collate->setChecked(true);
        // The two pictures take turns with the check box, so exactly one of them is meant to be
        // visible.
        EXPECT_FALSE(Find<QLabel>(d, "imgNoCollate")->isVisibleTo(&d));
        EXPECT_TRUE(Find<QLabel>(d, "imgCollate")->isVisibleTo(&d));
        SaveShot(d, "print_setup_dialog");
        checked = true;
        return int(QDialog::Accepted);
    };
    // With true the setup dialog comes first, through the hook above, and the pages are printed
    // with the settings it stored.
    printer.Print(true);
    ASSERT_TRUE(checked);
    EXPECT_EQ(printer.PrinterName(), "Alpha");
    EXPECT_EQ(printer.PrintRange(), prRange);
    EXPECT_EQ(printer.FromPage(), 2);
    EXPECT_EQ(printer.ToPage(), 5);
    EXPECT_EQ(printer.PageTypes(), ptOddPagesOnly);
    EXPECT_EQ(printer.Copies(), 2);
    EXPECT_TRUE(printer.Collate());
    // Pages 2 to 5 hold the odd pages 3 and 5, and two collated copies repeat the pair. Without
    // collation the order would be 3, 3, 5, 5. Alpha was added without dmCopies, and both copies
    // show up as sheets of their own.
    EXPECT_EQ(backend.SheetPages(), std::vector<int>({3, 5, 3, 5})) << "odd pages of 2..5, collated";

    // Cancel stores nothing.
    printer.OnExecDialog = [](TQvPrintSetupDialog& d) {
        Find<QRadioButton>(d, "rbtAll")->setChecked(true);
        return int(QDialog::Rejected);
    };
    EXPECT_FALSE(printer.ExecuteSetupDialog());
    EXPECT_EQ(printer.PrintRange(), prRange);
}

TEST(QvPrintSetupDialog, ReopeningKeepsThePrinterAndItsCopies)
{
    WidgetTestApp();
    TRecordingPrintBackend backend;
    backend.AddPrinter("Alpha", 0);
    backend.AddPrinter("Beta", 0);
    TQvPrinter printer(nullptr, &backend);
    printer.SetPrinterName("Beta");
    printer.SetCopies(3);
    // Both openings are cancelled, so the name and the copies could change only if merely filling
    // the dialog wrote to the printer.
    printer.OnExecDialog = [](TQvPrintSetupDialog&) { return int(QDialog::Rejected); };
    printer.ExecuteSetupDialog();
    // In the sorted list Beta moves from index 1 to 2, so a selection remembered by index would
    // now point at Alpha.
    backend.AddPrinter("Aaa", 0); // the list moves under the kept selection
    printer.ExecuteSetupDialog();
    EXPECT_EQ(printer.PrinterName(), "Beta");
    EXPECT_EQ(printer.Copies(), 3);
}

TEST(QvPrintSetupDialog, OnePageDisablesParityAndCollation)
{
    WidgetTestApp();
    TRecordingPrintBackend backend;
    backend.AddPrinter("Laser", 0);
    TQvPrinter printer(nullptr, &backend);
    printer.SetPrinterName("Laser");
    // With three copies the count alone would allow collation, so the disabled check box below
    // comes from there being only one page.
    printer.SetCopies(3);
    // An empty handler is enough: its presence is what makes the options button appear.
    printer.OnOptions = [](TQvPrinter*) {};
    printer.OnExecDialog = [](TQvPrintSetupDialog& d) {
        EXPECT_FALSE(Find<TQvComboBox>(d, "cbxPageTypes")->isEnabled());
        EXPECT_FALSE(Find<QLabel>(d, "lblPageTypes")->isEnabled());
        EXPECT_FALSE(Find<QCheckBox>(d, "chbCollate")->isEnabled());
        EXPECT_TRUE(Find<QPushButton>(d, "btnOptions")->isVisibleTo(&d));
        return int(QDialog::Rejected);
    };
    printer.ExecuteSetupDialog();

    TRecordingPrintBackend none;
    TQvPrinter lonely(nullptr, &none);
    // InitDialog is called directly here, because a backend with no printers makes it throw
    // instead of opening an empty dialog.
    TQvPrintSetupDialog dialog;
    EXPECT_THROW(dialog.InitDialog(&lonely), Exception);
}

TEST(QvPrinterCombos, PapersAndBinsFollowThePrinter)
{
    WidgetTestApp();
    TRecordingPrintBackend backend;
    backend.AddPrinter("Laser", 0);
    backend.AddPrinter("Tray", 0).Bins = {{1, "Upper tray with a rather long name"}, {2, "Lower"}};
    // Held by pointer so that the printer can be destroyed further down while both combos are
    // still alive.
    auto printer = std::make_unique<TQvPrinter>(nullptr, &backend);
    printer->SetPrinterName("Laser");
    TQvPapersCombo papers;
    TQvPaperBinsCombo bins;
    papers.SetPrinter(printer.get());
    bins.SetPrinter(printer.get());
    EXPECT_EQ(papers.Items(), QStringList({"A4", "Letter", "Legal"}));
    EXPECT_EQ(papers.ItemIndex(), 0) << "the working paper size";
    EXPECT_EQ(bins.Items(), QStringList({"Automatic"})) << "one bin when the system names none";

    int changes = 0;
    int owner = 0;
    printer->AddListener(&owner, [&](TQvPrinter*) { ++changes; });
    // Choosing a row writes the paper into the working device mode, sets the bit that marks this
    // field as given, and tells the listeners exactly once.
    papers.SetItemIndex(1);
    EXPECT_EQ(printer->WorkingDeviceMode().PaperSize, 1);
    EXPECT_TRUE(printer->WorkingDeviceMode().Fields & dmPaperSize);
    EXPECT_EQ(changes, 1);

    printer->SetPrinterName("Tray");
    // The long name is cut after "rather", its 24th character. The combo refills by itself when
    // the printer changes, without another SetPrinter.
    EXPECT_EQ(bins.Items(), QStringList({"Upper tray with a rather", "Lower"})) << "24 characters a name";
    EXPECT_EQ(bins.ItemIndex(), -1) << "no bin matches the default source";
    // The combos have to let go of the printer as it is destroyed, or they would keep a dangling
    // pointer.
    printer.reset();
    EXPECT_EQ(papers.Printer(), nullptr) << "a removed printer is forgotten";
    EXPECT_TRUE(papers.Items().isEmpty());
}

TEST(QvPrintPreview, LandscapePageInATallPreview)
{
    WidgetTestApp();
    TRecordingPrintBackend backend;
    backend.AddPrinter("Laser", 0);
    TQvPrinter printer(nullptr, &backend);
    printer.SetPrinterName("Laser");
    printer.SetOrientation(poLandscape);
    TQvPrintPreview preview;
    preview.resize(120, 300);
    preview.SetPrinter(&printer);
    preview.SetPageNumber(2);
    int paintedPage = 0;
    preview.OnPaintPage = [&](int page, QPainter& canvas, const TQvPageSettings& s, bool&) {
        paintedPage = page;
        canvas.fillRect(s.MarginRect, Qt::red);
    };
    const QRect page = preview.PageRect();
    // The 4 is a frame of 2 pixels on both sides and the 20 a gap of 10 on both sides, which gives
    // a page 96 wide starting at 2 + 10 = 12.
    EXPECT_EQ(page.width(), 120 - 4 - 20) << "the width fills the control less 20 pixels";
    EXPECT_EQ(page.left(), 12);
    // From row 12 down, 296 - 20 = 276 rows are available. The space above the page must equal
    // what is left of them below it.
    EXPECT_EQ(page.top() - 12, 296 - 20 - page.height() - (page.top() - 12)) << "centred vertically";
    const QImage image = RenderWidget(preview);
    SaveShot(preview, "print_preview");
    EXPECT_EQ(paintedPage, 2);
    EXPECT_EQ(QColor(image.pixel(page.center())), QColor(Qt::red));
    EXPECT_EQ(QColor(image.pixel(page.left() + 1, page.top() + 1)), ColorToQColor(clWindow)) << "the margin";
    EXPECT_EQ(QColor(image.pixel(5, 5)), ColorToQColor(clBtnShadow)) << "the control's background";
}

// The document changes while its page is shown (a live window): a repaint
// of part of the control shows the page as it was painted, never a piece of
// the new state beside the old; a new page number, Refresh and a new size
// paint the page again, whole.
TEST(QvPrintPreview, APageStaysOneStillStateUntilPaintedAgainWhole)
{
    WidgetTestApp();
    TRecordingPrintBackend backend;
    backend.AddPrinter("Laser", 0);
    TQvPrinter printer(nullptr, &backend);
    printer.SetPrinterName("Laser");
    TQvPrintPreview preview;
    preview.resize(200, 260);
    preview.SetPrinter(&printer);
    preview.SetPageNumber(1);
    // The paint handler reads this variable by reference, so the document can change without the
    // preview being told.
    QColor state = Qt::red;
    preview.OnPaintPage = [&](int, QPainter& canvas, const TQvPageSettings& s, bool&) {
        canvas.fillRect(s.MarginRect, state);
    };
    // Takes one sample a quarter of the way into the page and one at its centre. The partial
    // repaint below covers a third of the page each way, so it takes in the first point and leaves
    // out the second; a mixed page would give two different colours.
    const auto inside = [&](const QImage& image) {
        const QRect page = preview.PageRect();
        const QPoint corner = page.topLeft() + QPoint(page.width() / 4, page.height() / 4);
        return std::pair(QColor(image.pixel(corner)), QColor(image.pixel(page.center())));
    };
    QImage shown = RenderWidget(preview);
    ASSERT_EQ(inside(shown), std::pair(QColor(Qt::red), QColor(Qt::red)));

    state = Qt::blue; // a tick arrives
    const QRect page = preview.PageRect();
    preview.render(&shown, QPoint(), QRegion(page.left(), page.top(), page.width() / 3, page.height() / 3));
    EXPECT_EQ(inside(shown), std::pair(QColor(Qt::red), QColor(Qt::red))) << "a repaint of a part shows the same page";

    const struct {
        const char* why;
        std::function<void()> paintAgain;
    } cases[] = {
        {"refreshed", [&] { preview.Refresh(); }},
        {"another page", [&] { preview.SetPageNumber(2); }},
        {"resized", [&] { preview.resize(220, 280); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Picks a colour other than the one painted last. The page is red when the loop starts,
        // and the states then run green, blue, green, so an old page can never pass for a new one.
        state = state == Qt::blue ? Qt::green : Qt::blue;
        // This render comes before the trigger and must still show the old colour; otherwise the
        // check after it would not prove that the trigger caused the painting.
        EXPECT_NE(inside(RenderWidget(preview)).first, state) << "still the page painted last";
        c.paintAgain();
        EXPECT_EQ(inside(RenderWidget(preview)), std::pair(state, state)) << "painted again, whole";
    }
}

TEST(QvPrintPreview, LinesOfAPrinterPixelStayDarkOnTheScaledPage)
{
    WidgetTestApp();
    TRecordingPrintBackend backend;
    backend.AddPrinter("Laser", 0);
    TQvPrinter printer(nullptr, &backend);
    printer.SetPrinterName("Laser");
    TQvPrintPreview preview;
    preview.resize(300, 400); // about a twentieth of the page's printer pixels
    preview.SetPrinter(&printer);
    // At about a twentieth of the size, a line one printer pixel wide would cover only a small
    // part of a screen pixel and fade to a pale grey. Width 0 is Qt's cosmetic pen, which is not
    // scaled with the page.
    const struct {
        const char* why;
        QPen pen;
    } pens[] = {
        {"one printer pixel", QPen(Qt::black, 1)},
        {"three printer pixels", QPen(Qt::black, 3)},
        {"a cosmetic pen", QPen(Qt::black, 0)},
    };
    preview.OnPaintPage = [&](int, QPainter& canvas, const TQvPageSettings& s, bool&) {
        for (size_t i = 0; i < std::size(pens); ++i) {
            canvas.setPen(pens[i].pen);
            // The lines lie at one, two and three fifths of the page height, and the checks below
            // look for them at the same fractions of the page on screen. The text has the top
            // fifth to itself.
            const int y = s.PageSize.height() * int(i + 1) / 5;
            canvas.drawLine(s.MarginRect.left(), y, s.MarginRect.right(), y);
        }
        QFont font("DejaVu Sans");
        font.setPixelSize(s.PageSize.height() / 20);
        canvas.setFont(font);
        canvas.setPen(Qt::black);
        canvas.drawText(QRect(0, 0, s.PageSize.width(), s.PageSize.height() / 5), Qt::AlignCenter, "HHH");
    };
    const QImage image = RenderWidget(preview);
    SaveShot(preview, "print_preview_lines");
    const QRect page = preview.PageRect();
    // The darkest grey of the pixels of the band across the page's middle.
    const auto darkest = [&](int top, int bottom) {
        int least = 255;
        for (int y = top; y <= bottom; ++y)
            for (int x = page.center().x() - page.width() / 4; x < page.center().x() + page.width() / 4; ++x)
                least = std::min(least, qGray(image.pixel(x, y)));
        return least;
    };
    for (size_t i = 0; i < std::size(pens); ++i) {
        // Two rows on either side allow for rounding when the page is scaled.
        const int y = page.top() + page.height() * int(i + 1) / 5;
        EXPECT_LT(darkest(y - 2, y + 2), 64) << pens[i].why;
    }
    EXPECT_LT(darkest(page.top() + 2, page.top() + page.height() / 5 - 2), 64) << "the text";
    // The band starts and ends 3 rows from the lines, just beyond the 2 rows searched for them, so
    // a line thickened too far would darken it.
    EXPECT_EQ(darkest(page.top() + page.height() / 5 + 3, page.top() + page.height() * 2 / 5 - 3), 255)
        << "nothing between the lines";
}

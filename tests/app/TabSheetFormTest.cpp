/*
 * Drives a window of tabbed pages through its actions, streams, scroll bar, printing and dialogs,
 * and checks what reaches the pages. Small page classes record the calls they get, and a scripted
 * window answers its own questions from fields, so no user is needed. The fixture registers the
 * page classes before each case, because a load finds the class by the name in the stream. Since
 * these classes use Q_OBJECT inside a source file, the generated moc code is included after them,
 * and the last case follows that include.
 */
#include "core/DataFrame.h"
#include "app/MoveCopyForm.h"
#include "app/TabSheetForm.h"
#include "app/WindowIcons.h"
#include "core/ColorSchemes.h"
#include "core/Symbols.h"
#include "platform/ClassRegistry.h"
#include "platform/ComponentStream.h"
#include "platform/Stream.h"
#include "base/controls/QvPrinter.h"
#include "base/controls/QvTextRecorder.h"
#include "marketui/SchemeGrid.h"
#include "core/host/DataFeedContainer.h"
#include "core/host/FeedRegistry.h"
#include "tests/core/GuiTestApp.h"
#include "tests/feedkit/TestFeedPlugin.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTreeView>
#include <QComboBox>
#include <QListWidget>
#include <QTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

// A page that keeps one number and tells a fixed content width.
class TNumberPage : public TDataFrame {
    Q_OBJECT
    Q_CLASSINFO("Caption", "Numbers")
public:
    using TDataFrame::TDataFrame;
    // Reports whatever the test put into Scroll; the window reads it when the page calls
    // DoScrollInfo.
    void GetScrollInfo(TDataFrameScrollInfo& info) override { info = Scroll; }
    void SetScrollPosition(int position) override { Scroll.Position = position; }
    void FocusContent() override { ++Focused; }
    // Reads the same four bytes that SaveToStream writes. The two must stay matched, as the next
    // page and whatever follows the window are read from where this one stops.
    void LoadFromStream(TStream& s) override { Number = s.ReadValue<int32_t>(); }
    void SaveToStream(TStream& s) override { s.WriteValue<int32_t>(Number); }
    void AddSymbols(const TSymbols&) override { MarkModified(); }
    int GetSelectedCount() override { return 0; }
    void GetSelectedSymbols(TSymbols&) override {}
    int GetSymbolCount() override { return 0; }
    // Notes the call as "old>new", with "-" for a null old symbol: AAA replaced by BBB gives
    // "AAA>BBB", and null with AAA gives "->AAA".
    void ReplaceSymbol(const TSymbol* oldSymbol, const TSymbol& newSymbol) override
    {
        Replaced << QString::fromStdString((oldSymbol ? oldSymbol->Ident : "-") + ">" + newSymbol.Ident);
    }
    QStringList Replaced;
    void DeleteSelected() override {}
    void ShowProperties() override {}
    int32_t Number = 0;
    // Counts FocusContent calls, so a load can be checked to focus the active page exactly once.
    int Focused = 0;
    TDataFrameScrollInfo Scroll;
};

// A page class without the page bar.
class TSinglePage : public TNumberPage {
    Q_OBJECT
    Q_CLASSINFO("HasPages", "false")
    Q_CLASSINFO("HasScrollBar", "false")
    Q_CLASSINFO("Icon", "1")
public:
    using TNumberPage::TNumberPage;
};

// The symbol grid page: a grid of numbered rows and its colour scheme.
class TGridPage : public TNumberPage, public ISymbolGridPage {
    Q_OBJECT
public:
    // Row 0 is SYM001, 100.00, -3 and row 6 is SYM007, 101.50, 3; the last column then starts
    // again at -3. The values follow from the row number, so a test can tell which row a printed
    // text came from.
    explicit TGridPage(QObject* owner = nullptr) : TNumberPage(owner)
    {
        Model.setHorizontalHeaderLabels({"Symbol", "Last", "Change"});
        for (int row = 0; row < Rows; ++row)
            Model.appendRow({new QStandardItem(QString("SYM%1").arg(row + 1, 3, 10, QChar('0'))),
                             new QStandardItem(QString::number(100 + row * 0.25, 'f', 2)),
                             new QStandardItem(QString::number(row % 7 - 3))});
        View.setModel(&Model);
    }
    const QTreeView* Grid() override { return &View; }
    void GetColorScheme(TGridColorScheme& scheme) override { scheme.Assign(Scheme); }
    void ApplyColorScheme(const TGridColorScheme& scheme) override { Scheme.Assign(scheme); }
    // Enough rows for more than one printed page, which the printing test requires.
    static constexpr int Rows = 150;
    // Declared before View, which uses the model without owning it, so the view is destroyed
    // first.
    QStandardItemModel Model;
    QTreeView View;
    TGridColorScheme Scheme;
};

// The quotes page asks for chains through its own container.
class TQuotesFrame : public TNumberPage, public IQuotesPage {
    Q_OBJECT
public:
    using TNumberPage::TNumberPage;
    // The container is a member of the page, so each chain window asks through its own one and the
    // container goes when the page does.
    TDataFeedContainer& DataFeedContainer() override { return Container; }
    TDataFeedContainer Container;
};

// Replaces the window's three dialogs. AskPageName hands back Answer as if the user had pressed
// OK, ConfirmDelete returns Yes, and error texts are collected in Errors, so the actions run
// without stopping in a modal window.
class TScriptedSheet : public TTabSheetForm {
public:
    using TTabSheetForm::TTabSheetForm;
    QString Answer;
    bool Yes = true;
    QStringList Errors;

protected:
    bool AskPageName(const QString&, QString& name) override
    {
        name = Answer;
        return true;
    }
    bool ConfirmDelete(const QString&) override { return Yes; }
    void ShowError(const QString& text) override { Errors << text; }
};

class TabSheetFormTest : public ::testing::Test, public TGuiTestAppFirst {
protected:
    // TQuotesFrame is left out on purpose: the chain case first needs it to be unknown and then
    // registers it itself.
    void SetUp() override
    {
        RegisterClass<TNumberPage>();
        RegisterClass<TSinglePage>();
        RegisterClass<TGridPage>();
    }
    // Runs after every case, including those that did not register the class, so the chain case
    // finds it unknown in whatever order the cases run.
    void TearDown() override { UnRegisterClass(TQuotesFrame::staticMetaObject); }
    QStringList Names(const TTabSheetForm& f)
    {
        QStringList names;
        for (int i = 0; i < f.PageCount(); ++i)
            names << f.PageName(i);
        return names;
    }
};

TEST_F(TabSheetFormTest, PagesAreNamedInsertedRenamedAndDeleted)
{
    TScriptedSheet f(nullptr, TNumberPage::staticMetaObject);
    // The enabled states are brought up to date by this call, so it comes before each group of
    // checks on them.
    f.UpdateActions();
    EXPECT_EQ(Names(f), QStringList{"Page1"});
    EXPECT_TRUE(f.IsModified()) << "a new window starts modified";
    EXPECT_EQ(f.windowTitle(), "Numbers");
    EXPECT_FALSE(f.Action("actDelete")->isEnabled()) << "the last page cannot be deleted";
    EXPECT_FALSE(f.Action("actFirst")->isEnabled());

    f.Action("actInsert")->trigger();
    EXPECT_EQ(Names(f), (QStringList{"Page1", "Page2"}));
    EXPECT_EQ(f.ActiveIndex(), 1) << "the new page is selected";
    f.UpdateActions();
    EXPECT_TRUE(f.Action("actPrior")->isEnabled());
    EXPECT_FALSE(f.Action("actNext")->isEnabled());

    // With page 0 renamed to A, the number 1 is free again. The insert is made with page 0 active,
    // yet the new Page1 goes to the end: A, Page2, Page1.
    f.SetActiveIndex(0);
    f.Answer = "A";
    f.Action("actRename")->trigger();
    f.Action("actInsert")->trigger();
    EXPECT_EQ(Names(f), (QStringList{"A", "Page2", "Page1"})) << "the first free number again";

    // Renaming to a name another page has (in any case) is refused; to its own name does nothing.
    f.ClearModified();
    f.SetActiveIndex(0);
    // Differs from Page2 only in its first letter's case, so the check for an existing name
    // ignores case.
    f.Answer = "page2";
    f.Action("actRename")->trigger();
    EXPECT_EQ(f.Errors, QStringList{"Page 'page2' already exists"});
    f.Answer = "a";
    // The page's own name in another case counts as taken too. The exact same name, tried next,
    // passes silently and leaves the error count at 2.
    f.Action("actRename")->trigger();
    EXPECT_EQ(f.Errors.size(), 2) << "not even the letter case of its own name can change";
    f.Answer = "A";
    f.Action("actRename")->trigger();
    EXPECT_EQ(f.Errors.size(), 2);
    EXPECT_EQ(f.PageName(0), "A");
    EXPECT_FALSE(f.IsModified());

    f.Yes = false;
    f.Action("actDelete")->trigger();
    EXPECT_EQ(f.PageCount(), 3) << "deleting asks first";
    f.Yes = true;
    f.Action("actDelete")->trigger();
    EXPECT_EQ(Names(f), (QStringList{"Page2", "Page1"}));
    EXPECT_TRUE(f.IsModified());
}

TEST_F(TabSheetFormTest, SavedPagesComeBackWithTheirNamesSelectionStateAndBytes)
{
    // The window's maximized state belongs to the subwindow around it, so both windows must sit in
    // a window area for that state to be saved and restored.
    QMdiArea area;
    area.resize(800, 600);
    area.show();
    auto* sheet = new TTabSheetForm(nullptr, TNumberPage::staticMetaObject);
    area.addSubWindow(sheet)->show();
    sheet->AddPage();
    sheet->AddPage();
    sheet->RenamePage(0, "X");
    sheet->RenamePage(1, "Y");
    sheet->RenamePage(2, "Z");
    // Pages get 100, 101 and 102, so pages that came back in another order would be noticed even
    // with the right names.
    for (int i = 0; i < 3; ++i)
        static_cast<TNumberPage*>(sheet->Page(i))->Number = 100 + i;
    sheet->SetActiveIndex(1);
    sheet->parentWidget()->showMaximized();
    TMemoryStream stream;
    sheet->SaveToStream(stream);
    // A marker right behind the window's data. If the load read too little or too much, the value
    // read back would differ.
    stream.WriteValue<uint32_t>(0xFEEDC0DE); // what the workspace writes next

    // Made without a page class; the class has to come from the stream.
    auto* back = new TTabSheetForm;
    area.addSubWindow(back)->show();
    stream.SetPosition(0);
    back->LoadFromStream(stream);
    EXPECT_EQ(stream.ReadValue<uint32_t>(), 0xFEEDC0DEu) << "the pages read exactly what they wrote";
    EXPECT_EQ(Names(*back), (QStringList{"X", "Y", "Z"}));
    EXPECT_EQ(back->ActiveIndex(), 1);
    EXPECT_STREQ(back->PageClass().className(), "TNumberPage");
    EXPECT_TRUE(back->parentWidget()->isMaximized());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<TNumberPage*>(back->Page(i))->Number, 100 + i);
    EXPECT_EQ(static_cast<TNumberPage*>(back->GetActiveFrame())->Focused, 1) << "the active page gets the focus";
    // Clears whatever the load left set, so the flag checked below can come only from the page's
    // MarkModified.
    back->ClearModified();
    EXPECT_FALSE(back->IsModified());
    back->GetActiveFrame()->MarkModified();
    EXPECT_TRUE(back->IsModified()) << "a modified page makes the window modified";
}

TEST_F(TabSheetFormTest, UnknownPageClassAndDamagedCountsStopTheLoad)
{
    TTabSheetForm f;
    {
        TMemoryStream s;
        {
            // The inner scope ends the writer before the stream is rewound and read.
            TWriter w(s);
            w.WriteString("TNoSuchFrame");
        }
        s.SetPosition(0);
        EXPECT_THROW(f.LoadFromStream(s), EClassNotFound);
    }
    TMemoryStream s;
    {
        TWriter w(s);
        w.WriteString("TNumberPage");
        // Fills the place between the class name and the page count, so the load gets as far as
        // the count.
        for (int v : {0, 0, 0, 200, 100})
            w.WriteInteger(int32_t(v));
        w.WriteInteger(int32_t(1000000)); // far more pages than bytes left
        w.WriteString("");
    }
    s.SetPosition(0);
    EXPECT_THROW(f.LoadFromStream(s), EReadError);
    EXPECT_EQ(f.PageCount(), 0) << "no page was made for the damaged count";
}

TEST_F(TabSheetFormTest, ThePageClassSetsTheBarsAndTheScrollBarFollowsTheActivePage)
{
    TTabSheetForm f(nullptr, TNumberPage::staticMetaObject);
    f.show();
    auto* page = static_cast<TNumberPage*>(f.GetActiveFrame());
    page->Scroll = {300, 500, 20};
    // Changing Scroll does not reach the window by itself; the page has to announce it with this
    // call.
    page->DoScrollInfo();
    EXPECT_EQ(f.ScrollBar()->maximum(), 300);
    EXPECT_EQ(f.ScrollBar()->pageStep(), 300);
    EXPECT_EQ(f.ScrollBar()->value(), 20);
    EXPECT_EQ(f.ScrollBar()->property("LargeChange").toLongLong(), 333);
    // The way back: the bar's new value arrives in the page's SetScrollPosition, which stores it.
    f.ScrollBar()->setValue(42);
    EXPECT_EQ(page->Scroll.Position, 42) << "the scroll bar moves the page";

    TTabSheetForm single(nullptr, TSinglePage::staticMetaObject);
    single.show();
    EXPECT_FALSE(single.findChild<QWidget*>("pnlPages")->isVisible());
    EXPECT_FALSE(single.ScrollBar()->isVisible());
    // QIcon has no equality operator. Copies of one icon share their cache key, so equal keys show
    // that the same icon was set.
    EXPECT_EQ(single.windowIcon().cacheKey(), GetNewWindowIcon(1).cacheKey()) << "the icon of the class's window kind";
    // A window in the window area that loads that class shows the icon on its frame.
    TMemoryStream stream;
    single.SaveToStream(stream);
    stream.SetPosition(0);
    QMdiArea area;
    // Starts with a page class that has another look, so the icon on the frame must come from the
    // class named in the stream.
    auto* framed = new TTabSheetForm(nullptr, TNumberPage::staticMetaObject);
    QMdiSubWindow* frame = area.addSubWindow(framed);
    framed->LoadFromStream(stream);
    EXPECT_EQ(frame->windowIcon().cacheKey(), GetNewWindowIcon(1).cacheKey());
}

TEST_F(TabSheetFormTest, SymbolReplacementAndTheGridSchemeGoToTheActivePage)
{
    TTabSheetForm numbers(nullptr, TNumberPage::staticMetaObject);
    numbers.AddPage();
    // Page 0 is made active so that both replacements land there; page 1 must stay without any.
    numbers.SetActiveIndex(0);
    TSymbol a{"AAA", "{feed}"}, b{"BBB", "{feed}"};
    IReplaceSymbolWindow* replace = FormSupports<IReplaceSymbolWindow>(&numbers);
    ASSERT_TRUE(replace) << "found through the window capability";
    replace->ReplaceSymbol(&a, b);
    replace->ReplaceSymbol(nullptr, a);
    EXPECT_EQ(static_cast<TNumberPage*>(numbers.Page(0))->Replaced, (QStringList{"AAA>BBB", "-"
                                                                                            ">AAA"}));
    EXPECT_TRUE(static_cast<TNumberPage*>(numbers.Page(1))->Replaced.isEmpty());
    EXPECT_FALSE(numbers.HasGridColorScheme()) << "a page without a grid scheme";
    std::string key;
    numbers.GetDefaultsKey(key);
    EXPECT_EQ(key, "TNumberPage");

    TTabSheetForm grid(nullptr, TGridPage::staticMetaObject);
    EXPECT_TRUE(grid.HasGridColorScheme());
    EXPECT_TRUE(FormHasGridColorScheme(&grid)) << "found through the window capability";
    TGridColorScheme scheme;
    scheme.FirstColor = TColor(0x123456);
    // Adding the first page has already marked the window as modified, so the flag is cleared for
    // the check to show the effect of SetColorScheme.
    grid.ClearModified();
    grid.SetColorScheme(scheme);
    EXPECT_TRUE(grid.IsModified());
    EXPECT_EQ(static_cast<TGridPage*>(grid.GetActiveFrame())->Scheme.FirstColor, TColor(0x123456));
    TGridColorScheme back;
    grid.GetColorScheme(back);
    EXPECT_EQ(back.FirstColor, TColor(0x123456));
}

TEST_F(TabSheetFormTest, TheActiveGridPageIsPrintedPageByPageToAFile)
{
    TTabSheetForm sheet(nullptr, TGridPage::staticMetaObject);
    TQvPrinter printer(nullptr, &QtPrintBackend());
    printer.SetPrinterName("PDF");
    const QString file = QDir::currentPath() + "/tab_sheet_print.pdf";
    // Removes the result of an earlier run, so that an old file cannot pass the page count below.
    QFile::remove(file);
    printer.OnAskOutputFile = [&](QString& name) {
        name = file;
        return true;
    };
    // The page range is measured on a canvas of the printer's resolution.
    TQvPageSettings settings = printer.GetPageSettings();
    QImage measure(1, 1, QImage::Format_RGB32);
    // Turns pixels per inch into dots per metre, an inch being 0.0254 m: 300 per inch gives 11811.
    // The text is then measured at the printer's scale, and the page count matches what is
    // printed.
    measure.setDotsPerMeterX(qRound(settings.PixelsPerInch.x() / 0.0254));
    measure.setDotsPerMeterY(qRound(settings.PixelsPerInch.y() / 0.0254));
    int current = 0, max = 0, min = 0;
    {
        // The scope ends this painter, since an image can have one active painter at a time and
        // the same image is painted on again at the end of the test.
        QPainter canvas(&measure);
        sheet.GetPageInfo(settings, canvas, current, max, min);
    }
    EXPECT_EQ(current, -1);
    EXPECT_EQ(min, 1);
    ASSERT_GT(max, 1) << TGridPage::Rows << " rows take more than one page";
    printer.SetMinPage(min);
    printer.SetMaxPage(max);
    std::vector<int> painted;
    printer.OnPaintPage = [&](int page, QPainter& canvas, const TQvPageSettings& s, bool& cancel) {
        painted.push_back(page);
        TQvPageSettings pageSettings = s;
        sheet.PaintPage(page, canvas, cancel, pageSettings);
    };
    printer.Print(false);
    EXPECT_EQ(painted.size(), size_t(max));
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QString bytes = QString::fromLatin1(pdf.readAll());
    // Counts the page objects in the PDF. The lookahead skips "/Type /Pages", the node that groups
    // the pages and would add to the count.
    EXPECT_EQ(bytes.count(QRegularExpression("/Type\\s*/Page(?!s)")), max) << "one sheet per page";

    // A page on a picture: the rows of that page, inside the margins.
    QImage page(850, 1100, QImage::Format_RGB32);
    page.fill(Qt::white);
    TQvPageSettings small;
    // Covers x from 60 to 789 and y from 60 to 1039 on a picture of 850 by 1100. A pixel outside
    // that range that is not white fails the test.
    small.MarginRect = QRect(60, 60, 730, 980);
    small.PixelsPerInch = {100, 100};
    {
        QPainter canvas(&page);
        int c, last, first;
        sheet.GetPageInfo(small, canvas, c, last, first);
        ASSERT_GE(last, 2);
        bool cancel = false;
        sheet.PaintPage(2, canvas, cancel, small);
    }
    page.save(QDir::currentPath() + "/tab_sheet_print.png");
    int inked = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (page.pixel(x, y) != qRgb(255, 255, 255)) {
                ASSERT_TRUE(small.MarginRect.contains(x, y)) << x << "," << y << " outside the margins";
                ++inked;
            }
    EXPECT_GT(inked, 5000) << "the rows and grid lines are printed";

    // A page without a grid prints nothing.
    TTabSheetForm numbers(nullptr, TNumberPage::staticMetaObject);
    QPainter canvas(&measure);
    numbers.GetPageInfo(settings, canvas, current, max, min);
    // A last page of 0 below a first page of 1 makes an empty range, so a loop from first to last
    // paints nothing.
    EXPECT_EQ(std::tuple(current, max, min), std::tuple(-1, 0, 1));
}

TEST_F(TabSheetFormTest, ChainSheetsAskTheQuotesPageForTheChainOfTheSymbol)
{
    EXPECT_THROW(TTabSheetForm::CreateFutureChain(nullptr, {"ES", "{feed}"}), EClassNotFound)
        << "no quotes page class yet";
    RegisterClass<TQuotesFrame>();
    TTestFeedPlugin plugin;
    RegisterDataFeed(plugin.Feed);
    const TSymbol es{"ES", plugin.Name()};
    auto future = TTabSheetForm::CreateFutureChain(nullptr, es);
    auto chain = TTabSheetForm::CreateSymbolChain(nullptr, {"X", plugin.Name()});
    std::string log;
    EXPECT_TRUE(WaitUntilTrue([&] {
        // The log is gathered over several takes. Waiting for the second request and checking the
        // first one afterwards allows them to arrive in either order.
        log += plugin.TakeLog();
        return log.find("symbol chain X") != std::string::npos;
    }));
    EXPECT_NE(log.find("future chain ES"), std::string::npos) << log;
    for (TTabSheetForm* sheet : {future.get(), chain.get()}) {
        EXPECT_STREQ(sheet->PageClass().className(), "TQuotesFrame");
        EXPECT_EQ(sheet->PageCount(), 1);
        EXPECT_TRUE(sheet->IsModified());
    }
    // Both windows, and with them their pages' containers, go before the feed they use is
    // unregistered.
    future.reset();
    chain.reset();
    UnregisterDataFeed(plugin.Feed);
}

TEST_F(TabSheetFormTest, MoveOrCopyListsThePagesAndChangesNothing)
{
    TTabSheetForm f(nullptr, TNumberPage::staticMetaObject);
    f.AddPage();
    f.AddPage();
    f.SetActiveIndex(1);
    {
        TMoveCopyForm form({"Page1", "Page2", "Page3"}, 1);
        EXPECT_EQ(form.windowTitle(), "Move or Copy");
        ASSERT_EQ(form.Pages()->count(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(form.Pages()->item(i)->checkState(), i == 1 ? Qt::Checked : Qt::Unchecked);
        EXPECT_EQ(form.Destination()->count(), 0);
        EXPECT_FALSE(form.CreateCopy()->isChecked());
    }
    // The command shows the dialog on this window's pages; OK applies nothing.
    f.ClearModified();
    QStringList shown;
    QObject scope; // the step below never outlives what it captures
    // Runs inside the dialog's own modal loop, where the dialog is the active modal widget. With
    // any other widget there, nothing is noted and the comparison below fails.
    QTimer::singleShot(0, &scope, [&] {
        if (auto* form = qobject_cast<TMoveCopyForm*>(QApplication::activeModalWidget())) {
            // Unchecked is 0, so the star is added for a checked page; with index 1 active that is
            // Page2.
            for (int i = 0; i < form->Pages()->count(); ++i)
                shown << form->Pages()->item(i)->text() + (form->Pages()->item(i)->checkState() ? "*" : "");
            form->CreateCopy()->setChecked(true);
            form->accept();
        }
    });
    f.UpdateActions();
    ASSERT_TRUE(f.Action("actMoveCopy")->isEnabled());
    f.Action("actMoveCopy")->trigger();
    EXPECT_EQ(shown, (QStringList{"Page1", "Page2*", "Page3"}));
    EXPECT_EQ(Names(f), (QStringList{"Page1", "Page2", "Page3"}));
    EXPECT_FALSE(f.IsModified());
}

} // namespace

#include "TabSheetFormTest.moc"

// The printed page says what the page's grid shows: the texts its scheme
// delegate paints (a price in its format, a row's state word), not the
// model's raw values.
TEST_F(TabSheetFormTest, TheActiveGridPageIsPrintedWithTheTextsItShows)
{
    TTabSheetForm sheet(nullptr, TGridPage::staticMetaObject);
    auto* page = static_cast<TGridPage*>(sheet.GetActiveFrame());
    auto* delegate = new TSchemeGridDelegate(&page->View, page->Scheme);
    // Gives its own text for the price column alone: a word for row 0 and two decimals for the
    // others. The other columns are left without one and keep the model's text.
    delegate->OnCustomDraw = [](const QModelIndex& cell, TCellStyle& style) {
        if (cell.column() == 1)
            style.Text = cell.row() == 0 ? QString("Unavailable") : QString::number(cell.data().toDouble(), 'f', 2);
    };
    page->View.setItemDelegate(delegate);
    // Two decimals turn this into 0.72, so the printed text shows whether it came from the
    // delegate or from the model.
    page->Model.item(1, 1)->setText("0.719999999999999");
    TQvPageSettings settings;
    settings.MarginRect = QRect(60, 60, 2300, 3200);
    settings.PixelsPerInch = {300, 300};
    // Keeps the texts painted on it, so they can be searched without reading pixels. Its size
    // leaves room for the margin rectangle, which ends at x 2359 and y 3259.
    TQvTextRecorder paper(QSize(2400, 3400), 300);
    QPainter canvas(&paper);
    bool cancel = false;
    sheet.PaintPage(1, canvas, cancel, settings);
    EXPECT_TRUE(paper.Holds("Unavailable"));
    EXPECT_TRUE(paper.Holds("0.72"));
    EXPECT_FALSE(paper.Holds("0.719999999999999")) << "the model's text is not what the grid shows";
    // In the model, row 0 alone holds 100.00, so finding that text would mean its raw value had
    // been printed.
    EXPECT_FALSE(paper.Holds("100.00")) << "the first row's price is unavailable";
    EXPECT_TRUE(paper.Holds("SYM003")) << "a cell the delegate leaves keeps the model's text";
}

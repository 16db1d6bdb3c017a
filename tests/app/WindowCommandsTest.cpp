// The main window's window commands with the real main window: the enabling
// rules by the active window, the symbol commands between charts and a
// tab-sheet window through the symbol clipboard and the active-symbol box,
// the new-window gallery and the window-kind icons, the about box and the
// trade bar over the trading model.
#include "tests/TempFolder.h"

#include "app/AboutForm.h"
#include "app/ChartWindowCommands.h"
#include "app/LookupCommands.h"
#include "app/MailForms.h"
#include "app/MainForm.h"
#include "app/SharingCommands.h"
#include "app/SymbolCommands.h"
#include "app/TabSheetForm.h"
#include "app/TaskCommands.h"
#include "app/TaskPages.h"
#include "app/TaskPane.h"
#include "app/TradeBar.h"
#include "app/WebForm.h"
#include "app/WindowCommands.h"
#include "app/WindowGallery.h"
#include "app/WindowIcons.h"
#include "app/WorkspaceSharingForm.h"
#include "app/WorkspaceTabBar.h"
#include "app/WorkspaceTabs.h"
#include "base/XvVersionInfo.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chartui/ChartForm.h"
#include "core/DataFrame.h"
#include "core/MainDataModule.h"
#include "core/Symbols.h"
#include "core/TimeSyncService.h"
#include "core/UserPrompts.h"
#include "core/WindowHelpers.h"
#include "core/Workspace.h"
#include "core/api/FeedClientService.h"
#include "core/trading/TradeCollections.h"
#include "core/trading/TradeOrders.h"
#include "marketui/MarketScannerForm.h"
#include "marketui/TradePositionsFrame.h"
#include "platform/ClassRegistry.h"
#include "platform/HandleTable.h"
#include "platform/Registry.h"
#include "platform/SettingsStore.h"
#include "platform/Stream.h"
#include "tests/core/GuiTestApp.h"
#include "tests/core/TestModule.h"
#include "tests/core/TestWorkspaceWindows.h"
#include "tests/app/KeyPresses.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMdiArea>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// The feed id that idents typed into the active-symbol box are expected to carry.
const char* const TestFeedGuid = "{7E57FEED-0001-4000-8000-000000000001}";

// A symbol page whose selection the test sets and whose edits it records.
class TSymbolPage : public TDataFrame {
    Q_OBJECT
public:
    using TDataFrame::TDataFrame;
    void GetScrollInfo(TDataFrameScrollInfo&) override {}
    void SetScrollPosition(int) override {}
    void FocusContent() override {}
    // Nothing is stored or read, so a sheet saved with this page loses its rows.
    void LoadFromStream(TStream&) override {}
    void SaveToStream(TStream&) override {}
    // Appends at the end and leaves the selection as it is.
    void AddSymbols(const TSymbols& symbols) override
    {
        for (int i = 0; i < symbols.Count(); ++i)
            Rows.push_back(symbols.GetItem(i));
    }
    int GetSelectedCount() override { return int(Selected.size()); }
    void GetSelectedSymbols(TSymbols& symbols) override
    {
        for (size_t i : Selected)
            symbols.Add() = Rows[i];
    }
    int GetSymbolCount() override { return int(Rows.size()); }
    // Only records the call as old ident and "IDENT feed"; Rows stays unchanged. A null old symbol
    // means nothing was selected and is written as "(none)".
    void ReplaceSymbol(const TSymbol* old, const TSymbol& symbol) override
    {
        Replaced.emplace_back(old ? old->Ident : "(none)", symbol.Ident + " " + symbol.DataFeed);
    }
    void DeleteSelected() override
    {
        // Erases from the highest index down, so the lower indexes stay right: with {0, 2} of
        // three rows, row 2 goes first, then row 0, leaving the middle one. This relies on
        // Selected being in ascending order.
        for (auto it = Selected.rbegin(); it != Selected.rend(); ++it)
            Rows.erase(Rows.begin() + long(*it));
        Selected.clear();
    }
    void ShowProperties() override {}
    std::vector<TSymbol> Rows;
    // Indexes into Rows, ascending and without repeats. Nothing checks them, so a test that
    // shortens Rows itself has to reset them too.
    std::vector<size_t> Selected;
    std::vector<std::pair<std::string, std::string>> Replaced;
};

// The main window with its modal dialogs scripted and a switch for the
// feeds' request to end.
class TCommandsMainForm : public TMainForm {
public:
    using TMainForm::TMainForm;
    // Takes the place of the modal loop. The test's function receives the dialog ready but not
    // running, may work its controls, and its return value becomes the dialog's result. Without a
    // function the dialog counts as cancelled.
    int ExecDialog(QDialog& dialog) override
    {
        ++Dialogs;
        return OnDialog ? OnDialog(dialog) : QDialog::Rejected;
    }
    // The switch can only add a request to end; a real one still counts.
    bool TerminateRequested() const override { return Terminate || TMainForm::TerminateRequested(); }
    std::function<int(QDialog&)> OnDialog;
    int Dialogs = 0;
    bool Terminate = false;
};

// Gives each case a data module and a main window of its own over a temporary home. SetUp waits
// twice for the event loop, first for the module to be active and then for the window's deferred
// start, so a case begins with a settled window. Form refers to *Module, which is why it is made
// after the module and destroyed before it.
class WindowCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        GuiTestApp();
        RegisterTestWorkspaceWindows();
        TfrmChart::Register();
        TTabSheetForm::Register();
        RegisterClass<TSymbolPage>();
        // The commands must be registered before the window is made, because it takes them over in
        // its construction.
        RegisterChartWindowCommands();
        RegisterLookupCommands();
        RegisterSymbolCommands();
        RegisterTaskCommands();
        // The path of the test feed has to be in the registry before the module starts. When
        // WithOnlineFeed is false the value is not written, and the module comes up without an
        // online feed.
        TRegistry reg(HKEY_LOCAL_MACHINE, raInstall);
        if (WithOnlineFeed && reg.OpenKey("\\Software\\Orvel\\Halvern\\2.0\\Common", true))
            reg.WriteString("OnLine Data Feed", HV_TESTFEED_PATH);
        Module = std::make_unique<TMainDataModule>(TestModuleOptions(Prompts));
        ASSERT_TRUE(WaitUntilTrue([&] { return Module->Activated(); }));
        // Needs the module's store, and must be written before the window exists so that its start
        // finds the value.
        Module->stEnvironment().WriteInteger("Startup action", 3);
        Form = std::make_unique<TCommandsMainForm>(*Module, QStringList());
        Form->show();
        ASSERT_TRUE(WaitUntilTrue([&] { return Form->DeferredStartDone(); }));
    }
    void TearDown() override
    {
        // The window goes first because it uses the module.
        Form.reset();
        Module.reset();
        UnRegisterClass(TSymbolPage::staticMetaObject);
        ClearWindowCommands(); // registered afresh by each case
    }
    // Makes the sheet through the main window, so it joins the active workspace like one made by a
    // command. The creating function is passed in here to give the sheet TSymbolPage as its page
    // class.
    TTabSheetForm* NewSheet()
    {
        auto* sheet = static_cast<TTabSheetForm*>(
            Form->CreateWorkspaceWindow({"TTabSheetForm", [](QWidget* o) -> QWidget* {
                                             return new TTabSheetForm(o, TSymbolPage::staticMetaObject);
                                         }}));
        Form->ActivateMdiChild(sheet);
        return sheet;
    }
    // The cast holds for sheets made by NewSheet, whose pages are TSymbolPage. The reference is
    // valid as long as the sheet lives.
    static TSymbolPage& Page(TTabSheetForm* sheet) { return *static_cast<TSymbolPage*>(sheet->GetActiveFrame()); }
    // Without an ident the chart stays empty and has no main series; with one it opens daily data
    // of the feed "{feed}".
    TfrmChart* NewChart(const char* ident = nullptr)
    {
        auto* chart = static_cast<TfrmChart*>(Form->NewWindow("TfrmChart"));
        if (ident) {
            chart->OpenSymbol("{feed}", ident, cpDaily, 0);
            chart->Chart()->SetActiveChart(chart->MainChart()); // its symbol is the selection
        }
        Form->ActivateMdiChild(chart);
        return chart;
    }
    bool Enabled(const char* command)
    {
        // An action keeps the state of the last update, so the rules are evaluated anew before it
        // is read.
        Form->UpdateWindowCommands();
        return Form->Command(command)->isEnabled();
    }
    // The main window made again with the sharing and mail commands, which
    // it takes when it is made.
    void RemakeWithSharingCommands()
    {
        // The old window is destroyed before its successor is made, so two main windows never
        // share the module.
        Form.reset();
        RegisterSharingCommands();
        Form = std::make_unique<TCommandsMainForm>(*Module, QStringList());
        Form->show();
        ASSERT_TRUE(WaitUntilTrue([&] { return Form->DeferredStartDone(); }));
    }

    // Read in SetUp, so a derived fixture must change it before calling the base SetUp.
    bool WithOnlineFeed = true;
    // Declared above Module, so the temporary home is removed only after the module is gone.
    TTempHome FHome{"hv-wincmd"};
    // Handed to the module through its options, and declared above it so that it outlives it.
    TSilentPrompts Prompts;
    std::unique_ptr<TMainDataModule> Module;
    std::unique_ptr<TCommandsMainForm> Form;
};

TEST_F(WindowCommands, EnablingRulesFollowTheActiveWindowAndTheRequestToEnd)
{
    // The clipboard belongs to the whole process. Symbols left there by an earlier case would
    // enable Paste from the start.
    QApplication::clipboard()->clear();
    const char* const commands[] = {"Cut",
                                    "Copy",
                                    "Paste",
                                    "Delete",
                                    "Chart",
                                    "Format Symbol...",
                                    "Replace Symbol",
                                    "Insert Symbol...",
                                    "New Chart",
                                    "Clear Active Symbol",
                                    "New...",
                                    "About..."};
    // Expected states, in the order of the commands above, then the box.
    struct TCase {
        const char* State;
        // Changes the state left by the case before; nothing is undone between cases.
        std::function<void()> Arrange;
        const char* Expected; // one letter per command: 1 enabled, 0 disabled; last: the symbol box
    };
    // The cases build on each other, so their order matters. To read a row, match its letters with
    // the commands: "0000000011110" means that New Chart, Clear Active Symbol, New... and About...
    // are enabled, and that the box is not.
    const TCase cases[] = {
        {"no workspace", [] {}, "0000000011110"},
        {"a workspace without windows", [&] { Form->Tabs().NewWorkspace(); }, "0000000011110"},
        // The chart's series is selected: it can be cut, copied and
        // deleted; the box and the lookup replace its symbol; without the
        // chart dialogs its symbol cannot be formatted.
        {"a chart active with its series selected", [&] { NewChart("ALPH"); }, "1101101111111"},
        {"a grid active with a selection",
         [&] {
             TTabSheetForm* sheet = NewSheet();
             Page(sheet).Rows = {{"KILO", "{feed}"}, {"LIMA", "{feed}"}};
             // Selects LIMA. With a selection and an empty symbol clipboard, Paste is the one
             // command left disabled.
             Page(sheet).Selected = {1};
         },
         "1101111111111"},
        {"a grid active without a selection",
         [&] {
             // This second sheet becomes the active one. Without a selection Cut, Copy, Delete and
             // Chart are off, while formatting, replacing and inserting a symbol stay on.
             Page(NewSheet()).Rows = {{"KILO", "{feed}"}};
         },
         "0000011111111"},
        {"symbols on the clipboard and a grid active",
         [&] {
             // The sheet of the previous case is still active, so the third letter, Paste, is the
             // only one to change.
             TSymbols s;
             s.Add() = {"MIKE", "{feed}"};
             s.CopyToClipboard();
         },
         "0010011111111"},
        {"the feeds asked the program to end", [&] { Form->Terminate = true; }, "0000000000000"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.State);
        c.Arrange();
        std::string states;
        // Collecting the states in one string shows all the wrong ones in a single failure
        // message.
        for (const char* command : commands)
            states += Enabled(command) ? '1' : '0';
        states += Form->ActiveSymbolBox()->isEnabled() ? '1' : '0';
        EXPECT_EQ(states, c.Expected);
    }
    // Only the workspace-closing commands stay.
    EXPECT_TRUE(Form->Tabs().Action("actCloseAll")->isEnabled());
    EXPECT_TRUE(Form->Tabs().Action("actClose")->isEnabled());
    EXPECT_FALSE(Form->Tabs().Action("actNewWorkspace")->isEnabled());
    EXPECT_FALSE(Form->Command("Journal")->isEnabled());
    // A command run by code asks its rule at that moment, not the state the
    // last update left on its action: Cut is enabled here when the request
    // to end, then the empty selection, come to say no.
    Form->Terminate = false;
    TTabSheetForm* sheet = NewSheet();
    Page(sheet).Rows = {{"KILO", "{feed}"}};
    Page(sheet).Selected = {0};
    Form->UpdateWindowCommands();
    ASSERT_TRUE(Form->Command("Cut")->isEnabled());
    Form->Terminate = true;
    EXPECT_FALSE(Form->RunCommand("Cut"));
    EXPECT_EQ(Page(sheet).Rows.size(), 1u) << "nothing was cut";
    // Withdraws the request and updates again, so Cut is enabled once more and the empty selection
    // alone can refuse it below.
    Form->Terminate = false;
    Form->UpdateWindowCommands();
    ASSERT_TRUE(Form->Command("Cut")->isEnabled());
    Page(sheet).Selected.clear();
    EXPECT_FALSE(Form->RunCommand("Cut"));
}

TEST_F(WindowCommands, SymbolsMoveBetweenChartsAndASheetThroughTheSymbolClipboard)
{
    Form->Tabs().NewWorkspace();
    TfrmChart* first = NewChart("ALPH");
    TfrmChart* second = NewChart();
    TTabSheetForm* sheet = NewSheet();
    // LIMA has a different feed from the others, so the later checks show that the feed travels
    // with the ident.
    Page(sheet).Rows = {{"KILO", "{feed}"}, {"LIMA", "{other}"}, {"MIKE", "{feed}"}};

    // Copy from a chart: the clipboard holds the core's symbol records.
    Form->ActivateMdiChild(first);
    ASSERT_TRUE(Form->RunCommand("Copy"));
    TSymbols alph;
    alph.Add() = {"ALPH", "{feed}"};
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    // Compares the raw bytes with the encoding of one symbol made here, so both the format name
    // and the record layout are checked.
    EXPECT_EQ(data->data(SymbolClipboardFormat).toStdString(), EncodeSymbolRecords(alph));
    EXPECT_TRUE(first->MainChart()) << "Copy keeps the symbol";

    // Paste into the sheet appends to its page.
    Form->ActivateMdiChild(sheet);
    ASSERT_TRUE(Form->RunCommand("Paste"));
    ASSERT_EQ(Page(sheet).Rows.size(), 4u);
    EXPECT_EQ(Page(sheet).Rows[3].Ident, "ALPH");

    // Cut from the sheet: what was selected goes to the clipboard and leaves the page.
    Page(sheet).Selected = {1};
    ASSERT_TRUE(Form->RunCommand("Cut"));
    ASSERT_EQ(Page(sheet).Rows.size(), 3u);
    EXPECT_EQ(Page(sheet).Rows[1].Ident, "MIKE");
    // Reads the clipboard directly and leaves its content there for the paste into the chart
    // below.
    TSymbols pasted;
    pasted.PasteFromClipboard();
    ASSERT_EQ(pasted.Count(), 1);
    EXPECT_EQ(pasted.GetItem(0).Ident, "LIMA");
    EXPECT_EQ(pasted.GetItem(0).DataFeed, "{other}");

    // Paste into the empty chart: it shows the symbol cut.
    Form->ActivateMdiChild(second);
    ASSERT_TRUE(Form->RunCommand("Paste"));
    ASSERT_TRUE(second->MainChart());
    EXPECT_EQ(second->MainChart()->Symbol(), "LIMA");
    EXPECT_EQ(second->MainChart()->Provider(), "{other}");

    // Edit > Create > Chart from the sheet's selection: a third chart.
    Page(sheet).Selected = {0};
    Form->ActivateMdiChild(sheet);
    ASSERT_TRUE(Form->RunCommand("Chart"));
    auto* made = qobject_cast<TfrmChart*>(Form->ActiveMdiChild());
    // The active window must be a chart and neither of the two made before, so the command cannot
    // have reused one.
    ASSERT_TRUE(made && made != first && made != second);
    EXPECT_EQ(made->MainChart()->Symbol(), "KILO");
    EXPECT_TRUE(Form->GetActiveWorkspace()->HasWindow(made));

    // The chart's context menu is the main window's, with its commands.
    Form->ActivateMdiChild(first);
    Form->UpdateWindowCommands();
    QMenu* chartMenu = first->ChartMenu();
    // The menu brings its items up to date when it is about to open. Emitting the signal does that
    // without a popup, which would block the test.
    emit chartMenu->aboutToShow();
    QStringList items;
    for (QAction* a : chartMenu->actions())
        items << a->text() + (a->isEnabled() ? "" : " (off)");
    EXPECT_EQ(items, (QStringList{"Format Selected Object... (off)", "Format Symbol... (off)", "&Create",
                                  "Add To Symbol List...", "Delete", "Help (off)"}));
    emit first->WindowMenu()->aboutToShow();
    // Checked with ASSERT because the next line takes an action by its index.
    ASSERT_EQ(first->WindowMenu()->actions().size(), 16);
    QAction* close = first->WindowMenu()->actions()[14];
    ASSERT_EQ(close->text(), "Close Window");
    // Becomes null when the chart is destroyed. That may happen only later in the event loop,
    // hence the wait.
    QPointer<TfrmChart> closing(first);
    close->trigger();
    EXPECT_TRUE(WaitUntilTrue([&] { return closing.isNull(); })) << "closed from its own menu";
    // Two charts, the sheet and the chart made from it were four windows; one has been closed.
    EXPECT_EQ(Form->GetActiveWorkspace()->GetWindowCount(), 3);

    // The selection counter: selected of all symbols of the active window.
    Form->ActivateMdiChild(sheet);
    Form->UpdateWindowCommands();
    // Row 0 is still selected out of KILO, MIKE and ALPH.
    EXPECT_EQ(Form->statusBar()->findChild<QLabel*>("pnlSymbols")->text(), "1 of 3");
    Page(sheet).Rows.clear();
    Page(sheet).Selected.clear();
    Form->UpdateWindowCommands();
    // With no symbols at all the text is empty rather than "0 of 0".
    EXPECT_EQ(Form->statusBar()->findChild<QLabel*>("pnlSymbols")->text(), "");
}

TEST_F(WindowCommands, TheActiveSymbolBoxReplacesTheSymbolAndKeepsTenRecentIdents)
{
    Form->Tabs().NewWorkspace();
    NewChart(); // a chart would ask the test feed for a long history: the program's own run shows it
    TTabSheetForm* sheet = NewSheet();
    Page(sheet).Rows = {{"KILO", "{feed}"}, {"LIMA", "{feed}"}};
    TActiveSymbolBox* box = Form->ActiveSymbolBox();

    // Enter: the window is given the typed symbol of the online feed, upper
    // case, in place of its first selected symbol (none here).
    Form->UpdateWindowCommands();
    ASSERT_TRUE(box->isEnabled());
    // Typed as the keyboard sends it: to the focused box.
    box->setFocus();
    // Sent to the widget that really has the focus, which can be a part inside the box. For "m"
    // the code is Key_A + 12, which is Key_M.
    for (const char* letter : {"m", "s", "f", "t"}) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A + (letter[0] - 'a'), Qt::NoModifier, letter);
        QApplication::sendEvent(QApplication::focusWidget(), &key);
    }
    EXPECT_EQ(box->currentText(), "msft");
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &press);
    EXPECT_EQ(box->currentText(), "") << "the box is emptied for the next symbol";
    EXPECT_EQ(box->Symbols(), QStringList{"MSFT"});
    ASSERT_TRUE(box->Submit("papa"));
    // Row 1 is LIMA, so the third replacement must name it as the old symbol. The two before it
    // had no selection.
    Page(sheet).Selected = {1};
    ASSERT_TRUE(box->Submit("quebec"));
    // The typed MSFT and the submitted papa and quebec make three calls.
    ASSERT_EQ(Page(sheet).Replaced.size(), 3u);
    EXPECT_EQ(Page(sheet).Replaced[0],
              (std::pair<std::string, std::string>{"(none)", std::string("MSFT ") + TestFeedGuid}));
    EXPECT_EQ(Page(sheet).Replaced[2].first, "LIMA");

    // An ident already listed moves to the top; the eleventh pushes the oldest out.
    ASSERT_TRUE(box->Submit("MSFT"));
    EXPECT_EQ(box->Symbols(), (QStringList{"MSFT", "QUEBEC", "PAPA"}));
    // Seven more idents beside MSFT, QUEBEC and PAPA fill the list to its ten places. A8 is then
    // the eleventh, and PAPA, the one used longest ago, drops out.
    for (const char* ident : {"A1", "A2", "A3", "A4", "A5", "A6", "A7"})
        box->Submit(ident);
    ASSERT_EQ(box->Symbols().size(), 10);
    box->Submit("A8");
    EXPECT_EQ(box->Symbols().size(), 10);
    EXPECT_EQ(box->Symbols().front(), "A8");
    EXPECT_FALSE(box->Symbols().contains("PAPA")) << "the oldest went";
    // The list is stored newest first with CRLF between idents. Ten characters cover three idents
    // of two letters and the two line ends between them.
    EXPECT_EQ(Module->stEnvironment().ReadString("MRU symbols2").substr(0, 10), "A8\r\nA7\r\nA6");

    // The stored list is read back by a box made later; Clear Active Symbol empties it.
    TActiveSymbolBox again;
    // A second box attached to the same window has nothing but the stored list to take its idents
    // from.
    again.Attach(*Form);
    EXPECT_EQ(again.Symbols(), box->Symbols());
    ASSERT_TRUE(Form->RunCommand("Clear Active Symbol"));
    EXPECT_TRUE(Form->ActiveSymbolBox()->Symbols().isEmpty());
    // The stored list must be emptied too, or the next box would bring the idents back.
    EXPECT_EQ(Module->stEnvironment().ReadString("MRU symbols2"), "");
}

TEST_F(WindowCommands, AWindowFreedWhileItsWorkspaceIsInactiveLeavesThatWorkspace)
{
    TWorkspace* first = Form->Tabs().NewWorkspace();
    // Lands in the first workspace, which is active until the second one is made below.
    QWidget* window = Form->NewWindow("TTestEmptyWindow");
    Form->NewWindow("TTestEmptyWindow");
    TWorkspace* second = Form->Tabs().NewWorkspace();
    Form->NewWindow("TTestEmptyWindow");
    // Guards the point of the case: the window freed next belongs to the workspace that is not
    // active.
    ASSERT_EQ(Form->GetActiveWorkspace(), second);
    ASSERT_EQ(first->GetWindowCount(), 2);
    Form->FreeWorkspaceWindow(window);
    EXPECT_EQ(first->GetWindowCount(), 1);
    EXPECT_FALSE(first->HasWindow(window));
    // The active workspace must not lose its own window in place of the freed one.
    EXPECT_EQ(second->GetWindowCount(), 1);
}

// New windows open a step off the newest one instead of on one spot, and
// the windows that are no gallery kind (journal, alert list, chart report,
// market scanner) show pictures of their own, never the toolkit's logo.
TEST_F(WindowCommands, NewWindowsCascadeAndEveryKindShowsItsOwnIcon)
{
    Form->resize(1000, 760);
    Form->Tabs().NewWorkspace();
    std::vector<QPoint> places;
    for (int i = 0; i < 3; ++i) {
        QWidget* window = Form->NewWindow("TTestEmptyWindow");
        window->resize(300, 200);
        // The position is that of the surrounding frame, since the window's own one is relative to
        // that frame.
        places.push_back(WindowFrame(window)->pos());
    }
    EXPECT_NE(places[1], places[0]) << "not on the same spot";
    EXPECT_EQ(places[2] - places[1], places[1] - places[0]) << "one step each";
    EXPECT_GT(places[1].x(), places[0].x());
    EXPECT_GT(places[1].y(), places[0].y());

    QWidget* journal = WindowFrame(Form->ShowJournal());
    // QIcon has no comparison, so both icons are drawn at the same size and their images compared.
    EXPECT_EQ(journal->windowIcon().pixmap(32).toImage(), GetNewWindowIcon(JournalIconKind).pixmap(32).toImage());
    EXPECT_NE(journal->pos(), places.back()) << "the journal too opens a step off";

    std::vector<QImage> pictures;
    // Kind 7 is the market scanner's picture, as the last check of this case confirms by its icon
    // name.
    for (int kind : {7, AlertListIconKind, JournalIconKind, ChartReportIconKind}) {
        const QIcon icon = GetNewWindowIcon(kind);
        ASSERT_FALSE(icon.isNull()) << kind;
        pictures.push_back(icon.pixmap(32).toImage());
    }
    // Compares each pair once; four pictures give six comparisons.
    for (size_t i = 0; i < pictures.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(pictures[i], pictures[j]) << i << " looks like " << j;
    EXPECT_FALSE(ApplicationIcon().isNull());
    EXPECT_EQ(TDataFrame::GetIconName(TMarketScannerForm::staticMetaObject), QStringLiteral("7"));
}

// Each task command shows its page; the one with a shortcut, run again,
// hides the pane and then shows it again; one without shows its page every
// time. The pane's Menu button opens the task-pane menu, and Tools >
// Toolbars shows and hides the bars.
TEST_F(WindowCommands, TaskCommandsShowTheirPagesAndAShortcutRunAgainTogglesThePane)
{
    QDockWidget* pane = Form->TaskPane();
    struct TStep {
        const char* Command;
        bool PaneShown;
        const char* Page;
    };
    // The steps run in order on one window, and each result depends on the command before it. The
    // second Search hides the pane but keeps its page current, and the third shows it again.
    // Journal stays shown when repeated because it has no shortcut. Chart Inspector has one, but
    // Calendar runs in between, so its second run shows the page instead of hiding the pane.
    const TStep steps[] = {
        {"actShowSearchTask", true, SearchPage},
        {"actShowSearchTask", false, SearchPage},
        {"actShowSearchTask", true, SearchPage},
        {"actShowJournalTask", true, JournalPage},
        {"actShowJournalTask", true, JournalPage},
        {"actShowChartInspectorTask", true, ChartInspectorPage},
        {"actShowCalendarTask", true, CalendarPage},
        {"actShowChartInspectorTask", true, ChartInspectorPage}, // not the same shortcut as the last command
        {"acShowWorkspaceInspectorTask", true, WorkspaceInspectorPage},
        {"actShowStartWidthTask", true, StartWithPage},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Command);
        ASSERT_TRUE(Form->RunCommand(step.Command));
        EXPECT_EQ(pane->isVisible(), step.PaneShown);
        EXPECT_EQ(Form->TaskFrame().CurrentPage(), step.Page);
    }
    EXPECT_EQ(Form->Command("actShowSearchTask")->shortcut(), QKeySequence("Ctrl+Shift+F"));
    EXPECT_EQ(Form->Command("actShowChartInspectorTask")->shortcut(), QKeySequence("F12"));

    auto* menuButton = Form->TaskFrame().findChild<QToolButton*>("btnMenu");
    ASSERT_TRUE(menuButton && menuButton->isEnabled());
    auto* menu = Form->findChild<QMenu*>("pmnTaskPane");
    ASSERT_TRUE(menu);
    QStringList items;
    for (QAction* a : menu->actions())
        items << a->text();
    // The menu has an order of its own, which differs from that of the registered pages.
    EXPECT_EQ(items, (QStringList{"Start With", "Active Alerts", "Analysis Tools", "Chart Inspector", "Search",
                                  "Journal", "Workspace Inspector", "Calendar", "Workgroup"}));

    QMenu* toolbars = Form->Command("Toolbars")->menu();
    ASSERT_TRUE(toolbars);
    // The list of bars is filled when the menu is about to open.
    emit toolbars->aboutToShow();
    QAction* tasks = nullptr;
    for (QAction* a : toolbars->actions())
        if (a->text() == "Tasks")
            tasks = a;
    ASSERT_TRUE(tasks) << "the bar of the task commands is listed";
    auto* bar = Form->findChild<QToolBar*>("Task Pane");
    EXPECT_FALSE(bar->isVisible());
    // The bar starts hidden, so triggering its entry once has to show it.
    tasks->trigger();
    EXPECT_TRUE(bar->isVisible());
}

// The main window with a Format Selected Object command that counts its runs.
class WindowCommandsKeys : public WindowCommands {
protected:
    void SetUp() override
    {
        Formatted = 0;
        // Registered before the base SetUp, which makes the window, so that the window takes this
        // command over. Its rule asks merely for an active window, so it stays enabled while the
        // box has the focus. The key test needs that to show that focus, not a disabled command,
        // keeps Enter away.
        RegisterWindowCommand("Format Selected Object...",
                              {"Format Selected Object...", [](TMainForm&) { ++Formatted; },
                               [](TMainForm& m) { return m.ActiveMdiChild() != nullptr; }});
        WindowCommands::SetUp();
    }
    // Static so that the command's function can reach it without capturing the fixture. It
    // therefore survives a case and is reset in SetUp.
    static inline int Formatted = 0;
};

// Keys reach the commands (Enter formats the selection, Del deletes it)
// except while an edit control has the focus: then Enter and Del are its,
// and Enter in the active-symbol box replaces the symbol.
TEST_F(WindowCommandsKeys, KeysReachTheCommandsUnlessAnEditControlHasTheFocus)
{
    Form->activateWindow();
    Form->Tabs().NewWorkspace();
    TTabSheetForm* sheet = NewSheet();
    TSymbolPage& page = Page(sheet);
    page.Rows = {{"KILO", "{feed}"}, {"LIMA", "{feed}"}, {"MIKE", "{feed}"}};
    page.Selected = {0};
    // The page must be able to hold the keyboard focus, or the wait in focus() below would run
    // out.
    page.setFocusPolicy(Qt::StrongFocus);
    TActiveSymbolBox* box = Form->ActiveSymbolBox();
    // setFocus takes effect only once the window is active, so the result is awaited and returned
    // for the ASSERT.
    const auto focus = [&](QWidget* w) {
        w->setFocus();
        return WaitUntilTrue([&] { return QApplication::focusWidget() == w; });
    };

    ASSERT_TRUE(focus(&page));
    Form->UpdateWindowCommands();
    PressKey(Form.get(), Qt::Key_Return);
    EXPECT_EQ(Formatted, 1);
    PressKey(Form.get(), Qt::Key_Delete);
    EXPECT_EQ(page.Rows.size(), 2u) << "Del deleted the selected row";

    ASSERT_TRUE(focus(box));
    Form->UpdateWindowCommands();
    ASSERT_TRUE(Form->Command("Format Selected Object...")->isEnabled()) << "its rule does not keep the box's Enter";
    TypeText(Form.get(), "nov");
    PressKey(Form.get(), Qt::Key_Left);
    // The cursor stands before the "v" after the Left key, so Del removes that letter and leaves
    // "no".
    PressKey(Form.get(), Qt::Key_Delete);
    EXPECT_EQ(box->currentText(), "no") << "Del is the box's";
    // KILO is gone, so row 0 is now LIMA, the old symbol expected below.
    page.Selected = {0};
    PressKey(Form.get(), Qt::Key_Return);
    EXPECT_EQ(Formatted, 1) << "Enter is the box's";
    ASSERT_EQ(page.Replaced.size(), 1u);
    EXPECT_EQ(page.Replaced[0], (std::pair<std::string, std::string>{"LIMA", std::string("NO ") + TestFeedGuid}));
    // The page only records a replacement, so a smaller count here would mean that Del or Enter
    // had also reached the window's commands.
    EXPECT_EQ(page.Rows.size(), 2u);

    // Back in the window after the box was used, Del deletes again.
    ASSERT_TRUE(focus(&page));
    Form->UpdateWindowCommands();
    // The box leaves the page's selection alone, so row 0 is still there to delete.
    EXPECT_TRUE(Form->Command("Delete")->isEnabled());
    PressKey(Form.get(), Qt::Key_Delete);
    EXPECT_EQ(page.Rows.size(), 1u) << "Del deleted the selected row";
}

// Runs the same setup without the test feed in the registry, for the case in which typed idents
// have no feed to belong to.
class WindowCommandsOffline : public WindowCommands {
protected:
    void SetUp() override
    {
        WithOnlineFeed = false;
        WindowCommands::SetUp();
    }
};

TEST_F(WindowCommandsOffline, EnterInTheActiveSymbolBoxDoesNothingWithoutAnOnlineFeed)
{
    // Makes sure the setup really has no online feed; with one, the refusal below could not be
    // expected.
    ASSERT_EQ(Module->OnlineFeed(), nullptr);
    Form->Tabs().NewWorkspace();
    TTabSheetForm* sheet = NewSheet();
    Form->UpdateWindowCommands();
    // The box stays enabled for the active sheet. It is Submit that refuses, and the ident must
    // enter neither the page nor the recent list.
    ASSERT_TRUE(Form->ActiveSymbolBox()->isEnabled());
    EXPECT_FALSE(Form->ActiveSymbolBox()->Submit("msft"));
    EXPECT_TRUE(Page(sheet).Replaced.empty());
    EXPECT_TRUE(Form->ActiveSymbolBox()->Symbols().isEmpty());
}

TEST_F(WindowCommands, TheGalleryListsTheKindsThatCanBeMadeWithTheirIcons)
{
    // Without a workspace the new one is fixed; without leaders there is none.
    const auto every = [](int) { return true; };
    {
        // The filter admits every kind, so the counts depend on the two flags alone. The first
        // stands for an existing workspace, the second for Leaders, which add one item to the
        // second page: 8 becomes 9.
        TNewForm gallery(nullptr, every, false, false);
        EXPECT_TRUE(gallery.NewWorkspaceBox()->isChecked());
        EXPECT_FALSE(gallery.NewWorkspaceBox()->isEnabled());
        ASSERT_EQ(gallery.Pages()->count(), 3);
        EXPECT_EQ(gallery.List(0)->count(), 8);
        EXPECT_EQ(gallery.List(1)->count(), 8) << "no Leaders";
        EXPECT_EQ(gallery.List(2)->count(), 1);
        for (int page = 0; page < 3; ++page)
            for (int i = 0; i < gallery.List(page)->count(); ++i)
                EXPECT_FALSE(gallery.List(page)->item(i)->icon().isNull())
                    << gallery.List(page)->item(i)->text().toStdString();
        // The gallery must be shown for the visibility check below to mean anything, because
        // isVisible is false for all children of an unshown dialog.
        gallery.show();
        EXPECT_EQ(gallery.SelectedKind(), 1) << "the first item of the first page";
        EXPECT_TRUE(gallery.OkButton()->isEnabled());
        gallery.Pages()->setCurrentIndex(2);
        EXPECT_FALSE(gallery.NewWorkspaceBox()->isVisible()) << "a blank workspace is always new";
        EXPECT_FALSE(gallery.OkButton()->isEnabled()) << "nothing chosen on that page yet";
        gallery.List(2)->item(0)->setSelected(true);
        EXPECT_EQ(gallery.SelectedKind(), BlankWorkspaceKind);
    }
    {
        TNewForm gallery(nullptr, every, true, true);
        EXPECT_TRUE(gallery.NewWorkspaceBox()->isEnabled());
        EXPECT_FALSE(gallery.NewWorkspaceBox()->isChecked());
        EXPECT_EQ(gallery.List(1)->count(), 9) << "with Leaders";
    }

    // The main window offers only the kinds whose command can run; the
    // others are listed disabled.
    Form->Tabs().NewWorkspace();
    QStringList offered;
    int listed = 0;
    // Runs in place of the modal gallery: it counts the items, collects the enabled ones and
    // cancels, so no window is made.
    Form->OnDialog = [&](QDialog& d) {
        auto& gallery = static_cast<TNewForm&>(d);
        for (int page = 0; page < 3; ++page)
            for (int i = 0; i < gallery.List(page)->count(); ++i, ++listed)
                if (gallery.List(page)->item(i)->flags() & Qt::ItemIsEnabled)
                    offered << gallery.List(page)->item(i)->text();
        return int(QDialog::Rejected);
    };
    Form->ShowNewGallery();
    // Eight, eight and one item on the three pages, without Leaders.
    EXPECT_EQ(listed, 17);
    EXPECT_EQ(offered, (QStringList{"Chart", "Blank Workspace"})) << "nothing else can be made here";

    // The kind icons are drawn once and shared.
    const int builds = NewWindowIconBuilds();
    EXPECT_EQ(GetNewWindowIcon(3).pixmap(32).toImage(), Form->GetNewWindowIcon(3).pixmap(32).toImage());
    EXPECT_EQ(NewWindowIconBuilds(), builds);
    EXPECT_LE(builds, 1);
    EXPECT_TRUE(GetNewWindowIcon(15).isNull()) << "kind 15 has no picture";
    // A plug-in's icon comes as an id of the handle table; 0 shows none.
    auto* pane = Form->statusBar()->findChild<QLabel*>("pnlPluginIcon");
    // Puts an icon into the handle table and keeps the id, as a plug-in would pass it. The id is
    // released again further down.
    const THandle id = AllocValueHandle(QVariant::fromValue(GetNewWindowIcon(3)));
    Form->SetPluginIcon(id);
    EXPECT_FALSE(pane->pixmap().isNull());
    Form->SetPluginIcon(0);
    EXPECT_TRUE(pane->pixmap().isNull());
    // An id that was not handed out has to clear the picture just as 0 does.
    Form->SetPluginIcon(id + 1000);
    EXPECT_TRUE(pane->pixmap().isNull()) << "an unknown id";
    ReleaseHandle(id);
    EXPECT_FALSE(CommandIcon("Cut").isNull());
    // The chart's tools show pictures, not letters.
    for (QAction* a : Form->findChild<QToolBar*>("Objects")->actions()) {
        // Separators have no picture by nature and are skipped.
        if (!a->isSeparator()) {
            EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
        }
    }
}

TEST_F(WindowCommands, TheGalleryMakesTheChosenKindInANewWorkspaceWhenAsked)
{
    int made = 0;
    // Gives the gallery a command for its symbol pool kind. The empty third member means that no
    // rule restricts it, so the item is offered as enabled.
    RegisterWindowCommand("actNewSymbolPool", {"New Symbol Pool",
                                               [&](TMainForm& m) {
                                                   ++made;
                                                   m.NewWindow("TTestEmptyWindow");
                                               },
                                               {}});
    Form->Tabs().NewWorkspace();
    int chosen = 0;
    bool newWorkspace = false;
    // Searches the pages for the item whose user data is the wanted kind, selects it on its page
    // and sets the workspace box. Accepting only when the gallery reports that same kind means
    // that a kind which cannot be chosen ends as a cancelled dialog, and the counts then fail.
    Form->OnDialog = [&](QDialog& d) {
        auto& gallery = static_cast<TNewForm&>(d);
        for (int page = 0; page < 3; ++page)
            for (int i = 0; i < gallery.List(page)->count(); ++i)
                if (gallery.List(page)->item(i)->data(Qt::UserRole).toInt() == chosen) {
                    gallery.Pages()->setCurrentIndex(page);
                    gallery.List(page)->item(i)->setSelected(true);
                }
        gallery.NewWorkspaceBox()->setChecked(newWorkspace);
        return gallery.SelectedKind() == chosen ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    const struct {
        const char* Case;
        int Kind;
        bool NewWorkspace;
        // The workspace count is a running total over the cases, since each one starts with the
        // workspaces the last one left.
        int Workspaces, Windows; // afterwards; windows of the active workspace
    } cases[] = {
        {"symbol pool in the active workspace", 16, false, 1, 1},
        {"symbol pool in a new workspace", 16, true, 2, 1},
        {"blank workspace with the box checked: exactly one new", BlankWorkspaceKind, true, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // The dialog function above holds these two by reference, so they must be set before the
        // command opens the gallery.
        chosen = c.Kind;
        newWorkspace = c.NewWorkspace;
        Form->RunCommand("New...");
        EXPECT_EQ(Form->Tabs().GetWorkspaceCount(), c.Workspaces);
        EXPECT_EQ(Form->GetActiveWorkspace()->GetWindowCount(), c.Windows);
    }
    // Two of the three cases choose the symbol pool; the blank workspace must not run its command.
    EXPECT_EQ(made, 2);
    // The command refers to the local counter, so it is taken out before the counter goes out of
    // scope.
    ClearWindowCommands("actNewSymbolPool");
}

TEST_F(WindowCommands, TheAboutBoxShowsTheFileVersionAndKeepsTheUserInformation)
{
    // Stored beforehand so that the box has something to show until the feed answers.
    Module->stEnvironment().WriteString("User Info", "stored before");
    QString shownAtFirst, shownLater, version, caption;
    Form->OnDialog = [&](QDialog& d) {
        auto& about = static_cast<TAboutForm&>(d);
        caption = about.windowTitle();
        version = about.VersionLabel()->text();
        shownAtFirst = about.Licensed()->toPlainText();
        // Lets the event loop run inside the dialog call, as an open dialog would, until the
        // feed's answer replaces the text. If none comes, the old text is taken and the check on
        // "tester" fails.
        WaitUntilTrue([&] { return about.Licensed()->toPlainText() != shownAtFirst; });
        shownLater = about.Licensed()->toPlainText();
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(Form->RunCommand("About..."));
    EXPECT_EQ(caption, "About " + QApplication::applicationName());
    EXPECT_EQ(shownAtFirst, "stored before");
    EXPECT_EQ(shownLater, "tester") << "the test feed's answer";
    // The answer must also be stored, so that the next About box starts with it.
    EXPECT_EQ(Module->stEnvironment().ReadString("User Info"), "tester");
    EXPECT_EQ(version.toStdString(), TXvVersionInfo().FileVersion());
}

TEST_F(WindowCommands, TheTradeBarFollowsTheAccountsAndSendsOrdersToTheModel)
{
    TTradeBar& bar = *Form->TradeBar();
    const auto account = [](const char* name) {
        TTradeAccount a{};
        // The record starts zeroed and at most size - 1 characters are copied, so the name stays
        // terminated even if it is too long.
        std::strncpy(a.Name, name, sizeof a.Name - 1);
        return TradeAccounts().Add(a);
    };
    TTradeAccountItem* first = account("Cash");
    TTradeAccountItem* second = account("Margin");
    ASSERT_EQ(bar.AccountBox()->count(), 2);
    EXPECT_EQ(bar.AccountBox()->itemText(1), "Margin");
    // Adding accounts must not choose one by itself.
    EXPECT_EQ(bar.AccountBox()->currentIndex(), -1);
    bar.SelectTradeAccount(second->GUID());
    EXPECT_EQ(bar.GetSelectedTradeAccount(), second->GUID());
    std::strcpy(second->Data.Name, "Margin 2");
    // The name was changed directly in the record, which tells nobody. The listeners are therefore
    // called by hand, and those without an OnChanged are passed over.
    TradeAccounts().ForEachListener([&](TTradeAccountsListener* l) {
        if (l->OnChanged)
            l->OnChanged(second);
    });
    EXPECT_EQ(bar.AccountBox()->itemText(1), "Margin 2");
    bar.SelectTradeAccount(TGUID{});
    EXPECT_EQ(bar.AccountBox()->currentIndex(), -1) << "the null GUID clears the choice";

    // Positions of the chosen account.
    TTradePosition p{};
    p.AccountGUID = first->GUID();
    std::strcpy(p.Symbol, "ALPH");
    TradePositions().Add(p);
    p.AccountGUID = second->GUID();
    std::strcpy(p.Symbol, "BRVO");
    TradePositions().Add(p);
    // Choosing the first account must leave only its own position, ALPH, in the bar.
    bar.SelectTradeAccount(first->GUID());
    ASSERT_EQ(bar.Positions()->Gauges().Count(), 1);
    EXPECT_EQ(bar.Positions()->Gauges().GetItem(0)->Ident(), "ALPH");
    EXPECT_EQ(bar.PositionsAccountBox()->itemText(1), "Margin 2") << "the positions' picker follows the accounts";

    // Other windows fill the order; a locked bar keeps what it has.
    Form->SetTradeSymbol("alph");
    Form->SetTradeQuantity(100);
    Form->SetTradeLimitPrice(25.5);
    EXPECT_FALSE(bar.CanPlaceOrder()) << "no price type or duration yet";
    EXPECT_FALSE(bar.OrderButton(0)->isEnabled());
    // The index chosen here is what the order carries as its type, 2 in the check below.
    bar.PriceTypeBox()->setCurrentIndex(2);
    bar.DurationBox()->setCurrentIndex(0);
    ASSERT_TRUE(bar.CanPlaceOrder());
    EXPECT_TRUE(bar.OrderButton(0)->isEnabled());
    bar.SetLocked(true);
    // A locked bar ignores the new price, so 25.5 remains and is what the order gets.
    Form->SetTradeLimitPrice(99);
    EXPECT_EQ(bar.LimitPrice(), 25.5);
    EXPECT_FALSE(bar.OrderButton(0)->isEnabled());
    // Unlocked again because a locked bar keeps its order buttons disabled, and the click below
    // would do nothing.
    bar.SetLocked(false);

    // The order list is global and might not be empty, so the case counts from here, and its new
    // order has exactly this index.
    const int orders = TradeOrders().Count();
    bar.OrderButton(2)->click(); // Sell
    ASSERT_EQ(TradeOrders().Count(), orders + 1);
    const TTradeOrder& o = TradeOrders().GetItem(orders)->Data;
    EXPECT_STREQ(o.Symbol, "ALPH");
    EXPECT_EQ(o.Side, 2);
    EXPECT_EQ(o.OrderType, 2);
    EXPECT_EQ(o.Quantity, 100);
    EXPECT_EQ(o.Price, 25.5);
    EXPECT_EQ(o.AccountGUID, first->GUID());

    // The accounts, positions and orders are global and outlive this window. They are emptied here
    // because other cases start from a known state, such as the next one, which asserts that there
    // are no accounts.
    TradeAccounts().Delete(TradeAccounts().IndexOfGUID(first->GUID()));
    EXPECT_EQ(bar.AccountBox()->count(), 1);
    TradeAccounts().Delete(0);
    TradePositions().ClearPositions();
    // Deletes from the end, so only orders added by this case go.
    while (TradeOrders().Count() > orders)
        TradeOrders().Delete(TradeOrders().Count() - 1);
}

TEST_F(WindowCommands, AGreyOrderButtonSaysWhyInItsToolTip)
{
    TTradeBar& bar = *Form->TradeBar();
    // The first tool tip depends on there being no accounts, so one left over from another case
    // stops this one here.
    ASSERT_EQ(TradeAccounts().Count(), 0);
    for (int side = 0; side < 4; ++side) {
        EXPECT_FALSE(bar.OrderButton(side)->isEnabled());
        EXPECT_TRUE(bar.OrderButton(side)->toolTip().startsWith("No trading back end is attached"))
            << bar.OrderButton(side)->toolTip().toStdString();
    }
    TTradeAccount a{};
    std::strcpy(a.Name, "Cash");
    TTradeAccountItem* cash = TradeAccounts().Add(a);
    Form->SetTradeSymbol("alph");
    // The symbol is already set and is not listed; the five other parts are named in a fixed
    // order.
    EXPECT_EQ(bar.OrderButton(0)->toolTip(),
              "An order needs a quantity, a limit price, a price type, a duration, an account.");
    bar.SelectTradeAccount(cash->GUID());
    // Fills in the rest one by one. After the two boxes below nothing is left to ask for, and the
    // tool tip becomes the button's plain name.
    Form->SetTradeQuantity(10);
    Form->SetTradeLimitPrice(2.5);
    bar.PriceTypeBox()->setCurrentIndex(0);
    bar.DurationBox()->setCurrentIndex(0);
    ASSERT_TRUE(bar.OrderButton(0)->isEnabled());
    EXPECT_EQ(bar.OrderButton(0)->toolTip(), "Buy");
    bar.SetLocked(true);
    EXPECT_EQ(bar.OrderButton(0)->toolTip(), "The trade bar is locked.");
    bar.SetLocked(false);
    TradeAccounts().Delete(0);
    // Without accounts the tool tip goes back to the first reason, although the other fields are
    // still filled.
    EXPECT_TRUE(bar.OrderButton(0)->toolTip().startsWith("No trading back end is attached"));
}

TEST_F(WindowCommands, TheTradeAndMailBarsNeverWidenTheMainWindowPastTheScreen)
{
    // A failed ASSERT inside the helper returns only from the helper. This wrapper ends the case
    // too, instead of going on without a ready window.
    ASSERT_NO_FATAL_FAILURE(RemakeWithSharingCommands());
    const QRect screen = Form->screen()->availableGeometry();
    Form->showNormal();
    // Starts at three quarters of the screen, so any width beyond the screen must come from
    // showing the bars.
    Form->setGeometry(screen.x(), screen.y(), screen.width() * 3 / 4, screen.height() * 3 / 4);
    // The bars are shown one after the other and both stay, so the second pass checks the window
    // with the two together.
    for (const char* command : {"Show Trading Bar", "actMailRecipient"}) {
        Form->Command(command)->trigger();
        QApplication::processEvents();
        // The hint and the minimum are checked along with the actual width, because a minimum
        // beyond the screen would widen the window at its next layout.
        EXPECT_LE(Form->minimumSizeHint().width(), screen.width()) << command;
        EXPECT_LE(Form->minimumWidth(), screen.width()) << command;
        EXPECT_LE(Form->frameGeometry().width(), screen.width()) << command;
    }
    EXPECT_TRUE(Form->findChild<QToolBar*>("TradeBar")->isVisible());
    EXPECT_TRUE(Form->findChild<QToolBar*>("Mail Recipient")->isVisible());
}

// At the widths of common screens each bar has a row of its own under the
// other tool bars, as wide as the window, and shows all its controls
// without scrolling; the window keeps its width.
TEST_F(WindowCommands, TheTradeAndMailBarsEachTakeAWholeRowUnderTheToolBars)
{
    ASSERT_NO_FATAL_FAILURE(RemakeWithSharingCommands());
    Form->showNormal();
    for (const char* command : {"Show Trading Bar", "actMailRecipient"})
        Form->Command(command)->trigger();
    for (const int width : {1280, 1600}) {
        SCOPED_TRACE(width);
        Form->setGeometry(0, 0, width, 800);
        // The window system may apply the new size later, so events are handled until the width
        // has arrived.
        ASSERT_TRUE(WaitUntilTrue([&] {
            QApplication::processEvents();
            return Form->width() == width;
        }));
        const QRect area = Form->centralWidget()->geometry();
        int lowestOther = 0;
        // Finds the lowest edge of the visible bars at the top, leaving out the two under test.
        // Only direct children count, so a tool bar inside another widget does not disturb the
        // result.
        for (QToolBar* bar : Form->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
            if (bar->isVisible() && Form->toolBarArea(bar) == Qt::TopToolBarArea && bar->objectName() != "TradeBar" &&
                bar->objectName() != "Mail Recipient")
                lowestOther = std::max(lowestOther, bar->geometry().bottom());
        for (const char* name : {"TradeBar", "Mail Recipient"}) {
            SCOPED_TRACE(name);
            auto* bar = Form->findChild<QToolBar*>(name);
            ASSERT_TRUE(bar->isVisible());
            EXPECT_GT(bar->geometry().top(), lowestOther) << "under the other bars";
            EXPECT_GE(bar->width(), area.width()) << "as wide as the window's area";
            // The controls sit in a scroll area, which lets the bar be narrower than its content.
            // At these widths it must not need to scroll.
            auto* strip = bar->findChild<QScrollArea*>();
            ASSERT_NE(strip, nullptr);
            EXPECT_FALSE(strip->horizontalScrollBar()->isVisible()) << "every control is in view";
            EXPECT_GE(strip->width(), strip->widget()->minimumSizeHint().width());
            for (QWidget* control : strip->widget()->findChildren<QWidget*>()) {
                // Hidden controls and ones without a name are passed over; of the rest, buttons,
                // line edits and combo boxes must be in view.
                const bool named = control->isVisible() && !control->objectName().isEmpty();
                if (named && (qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control) ||
                              qobject_cast<QComboBox*>(control))) {
                    // The control's place is converted to the coordinates of the viewport, since
                    // its own position is relative to its parent.
                    const QRect place(control->mapTo(strip->viewport(), QPoint(0, 0)), control->size());
                    EXPECT_TRUE(strip->viewport()->rect().contains(place)) << control->objectName().toStdString();
                }
            }
        }
        EXPECT_EQ(Form->width(), width) << "the window keeps its width";
    }
}

TEST_F(WindowCommands, SharingCommandsOpenTheirDialogsTheMailBarAndABrowserAWorkspaceKeeps)
{
    ASSERT_NO_FATAL_FAILURE(RemakeWithSharingCommands());
    std::vector<QString> shown;
    Form->OnDialog = [&](QDialog& d) {
        // Records which dialog was asked for by its object name and then cancels it.
        shown.push_back(d.objectName());
        return QDialog::Rejected;
    };
    Form->Command("Options...")->trigger();
    Form->Command("Bug Report...")->trigger();
    EXPECT_EQ(shown, (std::vector<QString>{"EnvironmentForm", "BugListForm"}));
    // After the feeds asked the program to end the options still open.
    Form->Terminate = true;
    // The update has to leave Options... enabled, because a disabled action would ignore the
    // trigger below.
    EXPECT_TRUE(Enabled("Options..."));
    Form->Command("Options...")->trigger();
    EXPECT_EQ(shown.size(), 3u);
    Form->Terminate = false;

    // Without a sharing server (and a login) nothing can be shared.
    EXPECT_FALSE(Enabled("actDownloadFromWeb"));
    EXPECT_FALSE(Enabled("actPublishInWeb"));
    // A shared workspace opens in a tab named as it was published.
    TMemoryStream published;
    // Saving an empty workspace gives bytes that are valid to open.
    TWorkspace().SaveToStream(published);
    MainWindowSharingHost(*Form).OpenNew(published.Bytes(), "Evening");
    EXPECT_EQ(Form->Tabs().TabCaption(Form->Tabs().TabBar()->currentIndex()), "Evening");
    // Publishing proposes the active workspace's name.
    ForgetLastSharingChoice();
    TfrmWorkspace publish(nullptr, MainWindowSharingHost(*Form));
    // The dialog is only set up and never run, so the proposed name can be read from its field.
    publish.Setup(TfrmWorkspace::wmSave, "127.0.0.1", 9, "alice", "", PublishSpaces);
    EXPECT_EQ(publish.findChild<QLineEdit*>("edtName")->text(), "Evening");
    // One that cannot be read leaves no tab behind.
    const int tabs = Form->Tabs().GetWorkspaceCount();
    EXPECT_ANY_THROW(MainWindowSharingHost(*Form).OpenNew({'j', 'u', 'n', 'k'}, "Broken"));
    EXPECT_EQ(Form->Tabs().GetWorkspaceCount(), tabs);

    auto* bar = Form->findChild<QToolBar*>("Mail Recipient");
    ASSERT_NE(bar, nullptr);
    Form->Command("actMailRecipient")->trigger();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_NE(bar->findChild<TMailRecipientForm*>(), nullptr);
    // The same command hides the bar again.
    Form->Command("actMailRecipient")->trigger();
    EXPECT_FALSE(bar->isVisible());

    // Written before the browser window is made, because the new window takes its address from
    // this setting.
    Module->stEnvironment().WriteString("Trading Web Site", "http://127.0.0.1:9/trade");
    Form->MakeNewWindowKind(5, false);
    auto* web = qobject_cast<TWebForm*>(Form->ActiveMdiChild());
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->Address(), "http://127.0.0.1:9/trade");
    EXPECT_TRUE(web->History().empty()); // loaded only when the user confirms it
    TMemoryStream file;
    // Saved before the new workspace is made, which would otherwise be the active one and be saved
    // empty.
    Form->GetActiveWorkspace()->SaveToStream(file);
    // Writing leaves the position at the end of the stream, so it is set back for reading.
    file.SetPosition(0);
    TWorkspace* copy = Form->Tabs().NewWorkspace();
    copy->LoadFromStream(file);
    ASSERT_EQ(copy->GetWindowCount(), 1);
    // The address has to come back with the window, although the page was never loaded.
    EXPECT_EQ(qobject_cast<TWebForm*>(copy->GetWindow(0))->Address(), "http://127.0.0.1:9/trade");
}

} // namespace

#include "WindowCommandsTest.moc"

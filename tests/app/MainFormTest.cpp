#include "tests/TempFolder.h"
#include "app/MainForm.h"

#include "app/DesktopTickerBar.h"
#include "app/LiveUpdate.h"
#include "app/MdiArrange.h"
#include "app/OpenWorkspaceForm.h"
#include "app/PrintCommands.h"
#include "app/WindowCommands.h"
#include "app/SettingsNotice.h"
#include "app/TerminationWatch.h"
#include "app/WorkspaceInspectorForm.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chartui/ChartForm.h"
#include "core/DataFrame.h"
#include "app/TabSheetForm.h"
#include "app/TaskPages.h"
#include "platform/DateTime.h"
#include "app/TaskPane.h"
#include "app/WorkspaceChannel.h"
#include "core/WorkspaceForm.h"
#include "marketui/AlertPopup.h"
#include "app/WorkspaceTabBar.h"
#include "app/WorkspaceTabs.h"
#include "core/ApplicationData.h"
#include "core/api/FeedClientService.h"
#include "core/MainDataModule.h"
#include "core/Symbols.h"
#include "core/WindowHelpers.h"
#include "core/WindowIntf.h"
#include "core/TimeSyncService.h"
#include "core/UserPrompts.h"
#include "platform/ClassRegistry.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/SettingsStore.h"
#include "tests/app/WorkspaceHandOver.h"
#include "tests/core/GuiTestApp.h"
#include "tests/core/TestModule.h"
#include "tests/core/TestWorkspaceWindows.h"
#include "tests/feedkit/NullListener.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <set>
#include <filesystem>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A window of the workspace window base: its bounds, and a note of its own.
class TNoteForm : public TWorkspaceForm {
public:
    using TWorkspaceForm::TWorkspaceForm;
    bool IsModified() override { return Modified; }
    void ClearModified() override { Modified = false; }
    void GetWindowClassName(std::string& name) override { name = "TNoteForm"; }
    void SaveToStream(TStream& stream) override
    {
        TWorkspaceForm::SaveToStream(stream);
        TWriter(stream).WriteString(Note);
    }
    void LoadFromStream(TStream& stream) override
    {
        TWorkspaceForm::LoadFromStream(stream);
        Note = TReader(stream).ReadString();
    }
    std::string Note;
    bool Modified = true;
};

// A note that prints as one empty page.
class TPrintableNote : public TNoteForm, public IPrintableWindow {
public:
    using TNoteForm::TNoteForm;
    void GetWindowClassName(std::string& name) override { name = "TPrintableNote"; }
    void GetPageInfo(TQvPageSettings&, QPainter&, int& currentPage, int& maxPage, int& minPage) override
    {
        currentPage = maxPage = minPage = 1;
    }
    void PaintPage(int, QPainter&, bool&, TQvPageSettings&) override {}
};

// The main window with scripted dialogs.
class TScriptedMainForm : public TMainForm {
public:
    using TMainForm::TMainForm;
    std::vector<std::string> ExecOpenDialog(bool) override { return {}; }
    std::string ExecSaveDialog(const std::string&, const std::string&) override
    {
        if (SaveAnswers.empty())
            return {};
        std::string f = SaveAnswers.front();
        SaveAnswers.pop_front();
        return f;
    }
    TFrameAnswer AskYesNoCancel(const std::string&) override { return faNo; }
    bool AskYesNo(const std::string& text) override
    {
        Questions.push_back(text);
        return true;
    }
    void ShowError(const std::string& text) override { Errors.push_back(text); }
    // Modal dialogs (the New gallery of the start-up action) are cancelled.
    int ExecDialog(QDialog&) override { return QDialog::Rejected; }
    std::deque<std::string> SaveAnswers;
    std::vector<std::string> Questions, Errors;
};

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GuiTestApp();
        RegisterTestWorkspaceWindows();
        RegisterWorkspaceWindowClass("TNoteForm", [](QWidget* o) -> QWidget* { return new TNoteForm(o); });
        StartModule();
    }
    void StartModule()
    {
        Module.reset();
        TMainDataModuleOptions options;
        options.Prompts = &Prompts;
        options.BuildNumber = 1;
        options.CreateTimeSync = [](TMainDataModule&) { return std::unique_ptr<ITimeSyncService>(); };
        options.CreateApiServer = [this](TMainDataModule& m) -> std::unique_ptr<IFeedClientService> {
            ApiServerFeed = m.OnlineFeed();
            ++ApiServersMade;
            return nullptr;
        };
        Module = std::make_unique<TMainDataModule>(std::move(options));
        ASSERT_TRUE(WaitUntilTrue([&] { return Module->Activated(); }));
    }
#ifdef HV_TESTFEED_PATH
    // A module with the test feed plug-in as its online feed.
    void StartWithTestFeedOnline()
    {
        TRegistry reg(HKEY_LOCAL_MACHINE, raInstall);
        if (reg.OpenKey("\\Software\\Orvel\\Halvern\\2.0\\Common", true))
            reg.WriteString("OnLine Data Feed", HV_TESTFEED_PATH);
        StartModule();
    }
#endif
    void TearDown() override
    {
        Form.reset();
        Module.reset();
    }
    TScriptedMainForm& Open(QStringList args = {})
    {
        Form = std::make_unique<TScriptedMainForm>(*Module, std::move(args));
        Form->show();
        EXPECT_TRUE(WaitUntilTrue([&] { return Form->DeferredStartDone(); }));
        return *Form;
    }
    // New workspaces of one window each, saved as name1.hvw, name2.hvw...
    std::vector<std::string> SaveNewWorkspaces(TScriptedMainForm& f, const std::string& name, int count)
    {
        std::vector<std::string> files;
        for (int i = 1; i <= count; ++i) {
            f.Tabs().NewWorkspace();
            f.NewWindow("TNoteForm");
            files.push_back(f.WorkspacesFolder() + name + std::to_string(i) + ".hvw");
            f.SaveAnswers = {files.back()};
            EXPECT_TRUE(f.Tabs().SaveAs());
        }
        return files;
    }
    // The workspaces a close stored for the next start.
    std::vector<std::string> StoredWorkspaces() const
    {
        std::vector<std::string> files;
        for (const QString& line : QString::fromStdString(Module->stEnvironment().ReadString("Open Workspaces"))
                                       .split("\r\n", Qt::SkipEmptyParts))
            files.push_back(line.toStdString());
        return files;
    }
    TTempHome FHome{"hv-mainform"};
    std::string Home = FHome.Path();
    TSilentPrompts Prompts;
    // What the module's API server factory was called with.
    int ApiServersMade = 0;
    IDataFeed* ApiServerFeed = nullptr;
    std::unique_ptr<TMainDataModule> Module;
    std::unique_ptr<TScriptedMainForm> Form;
};

TEST_F(MainFormTest, MenusHoldTheWorkspaceCommandsAndPrintWhereAWindowCan)
{
    // The print commands registered as the program registers them, before
    // the main window is made; forgotten again for the other cases.
    RegisterPrintCommands();
    struct TForgetPrinting {
        ~TForgetPrinting()
        {
            for (const char* name :
                 {"Print...", "Preview...", "Preview Close", "Preview Next", "Preview Back", "Page Setup..."})
                ClearWindowCommands(name);
            RegisterMainWindowSetup("PrintCommands", [](TMainForm&) {});
        }
    } forget;
    RegisterWorkspaceWindowClass("TPrintableNote", [](QWidget* o) -> QWidget* { return new TPrintableNote(o); });
    TMainForm& f = Open();
    QMenuBar* bar = f.menuBar();
    QStringList titles;
    for (QAction* a : bar->actions())
        titles << a->text();
    EXPECT_EQ(titles,
              (QStringList{"&File", "&Edit", "&View", "&Insert", "&Format", "&News", "&Tools", "&Window", "&Help"}));
    QMenu* file = f.findChild<QMenu*>("File");
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->actions().contains(f.Tabs().Action("actOpen")));
    // The favourites and the workspace's properties are reached there too.
    for (const char* name : {"actAddToFavorites", "actWorkspaceProperties"})
        EXPECT_TRUE(file->actions().contains(f.Tabs().Action(name))) << name;
    EXPECT_TRUE(file->actions().contains(f.Tabs().FavoritesMenu()->menuAction())) << "Favorite Workspaces";
    // Print... is there, enabled while the active window can print.
    QAction* print = f.Command("Print...");
    ASSERT_TRUE(print);
    EXPECT_TRUE(file->actions().contains(print));
    EXPECT_EQ(print->text(), "&Print...") << "the registered command, not a stand-in";
    const auto printable = [&] {
        f.UpdateWindowCommands();
        return print->isEnabled();
    };
    EXPECT_FALSE(printable()) << "no window";
    f.Tabs().NewWorkspace();
    f.NewWindow("TTestSheetWindow");
    EXPECT_FALSE(printable()) << "a window that does not print";
    f.NewWindow("TPrintableNote");
    EXPECT_TRUE(printable()) << "a window that prints";
    EXPECT_TRUE(f.findChild<QWidget*>("tsWorkspaces"));
    // The task pane is hidden until a page is shown.
    EXPECT_FALSE(f.TaskPane()->isVisible());
    f.TaskFrame().ShowPage(JournalPage);
    EXPECT_TRUE(f.TaskPane()->isVisible());
    EXPECT_EQ(f.TaskFrame().HeaderText(), "Journal");
    f.TaskFrame().findChild<QToolButton*>("btnHeader")->click();
    EXPECT_FALSE(f.TaskPane()->isVisible()) << "the header button hides the pane";
    f.NewWindow("TTestEmptyWindow");
    EXPECT_TRUE(
        f.grab().save(QString::fromStdString(std::filesystem::temp_directory_path().string() + "/hv_mainform.png")));
    EXPECT_TRUE(f.findChild<QWidget*>("pnlStatus"));
    // Every visible part of the frame sits on a bar, the status bar, a dock or
    // the MDI area: a widget left without a place floats over the windows.
    for (QWidget* w : f.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isVisible() && !w->isWindow()) {
            EXPECT_TRUE(w == f.centralWidget() || qobject_cast<QMenuBar*>(w) || qobject_cast<QStatusBar*>(w) ||
                        qobject_cast<QToolBar*>(w) || qobject_cast<QDockWidget*>(w))
                << w->metaObject()->className() << " " << w->objectName().toStdString() << " has no place";
        }
    }
}

// Edit > Create in its groups, with Place a Trade disabled (no trading back
// end); the portfolio's menu offers Create too.
TEST_F(MainFormTest, TheCreateMenuHoldsItsGroupsAndThePortfolioMenuOffersIt)
{
    TMainForm& f = Open();
    const auto items = [](const QMenu* menu) {
        QStringList names;
        for (const QAction* a : menu->actions())
            names << (a->isSeparator() ? "/" : a->menu() ? a->menu()->objectName() : a->objectName());
        return names;
    };
    const QMenu* create = f.findChild<QMenu*>("miCreate");
    ASSERT_TRUE(create);
    EXPECT_EQ(items(create),
              (QStringList{"Chart", "Market Depth", "Quotes", "Times && Sales", "Symbol Details", "/", "Symbol Pool",
                           "/", "Option Chain", "Future Chain", "Symbol Chain", "/", "Alert", "/", "Place a Trade"}));
    f.UpdateWindowCommands();
    EXPECT_FALSE(f.Command("Place a Trade")->isEnabled());
    const QMenu* portfolio = f.findChild<QMenu*>("pmnPortfolio");
    ASSERT_TRUE(portfolio);
    EXPECT_EQ(items(portfolio), (QStringList{"actOpenPosition", "actClosePosition", "actDeleteLastTransaction", "/",
                                             "actAddCash", "actTakeCash", "/", "Format Grid...", "miCreate",
                                             "Add To Symbol List...", "/", "Close Window", "Help"}));
}

TEST_F(MainFormTest, TheLiveUpdateCommandOfTheHelpMenuStartsTheUpdateProgram)
{
    TMainForm& f = Open();
    QAction* update = f.findChild<QAction*>("actLiveUpdate");
    ASSERT_TRUE(update);
    EXPECT_TRUE(f.findChild<QMenu*>("Help")->actions().contains(update));
    EXPECT_TRUE(update->isEnabled());
    QStringList started;
    SetProgramStarter([&](const QString& program, const QStringList& args) {
        started << program + " " + args.join(' ');
        return true;
    });
    update->trigger();
    SetProgramStarter(nullptr);
    EXPECT_EQ(started, QStringList{QString::fromStdString(ProgramDir() + "update ")});
}

TEST_F(MainFormTest, BarsComeInTheirOrderAndShareTheCommandsOfTheMenus)
{
    TMainForm& f = Open();
    struct TBar {
        const char* Name;
        const char* Caption;
        bool Visible;
    };
    const TBar bars[] = {{"Standard", "Standard", true},
                         {"Additional", "Custom", false}, // no customization asks for it
                         {"View", "Views", true},
                         {"Chart", "Chart", true},
                         {"Objects", "Objects", true},
                         {"Banner", "Strategies", false},
                         {"Mail Recipient", "Mail Recipient", false},
                         {"Task Pane", "Tasks", false},
                         {"Workspaces", "Workspaces", true},
                         {"Help", "Help", true},
                         {"Custom 1", "Preview", false}, // shown only with a preview
                         {"TradeBar", "Trade", false}};
    const QList<QToolBar*> made = f.findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(made.size(), std::size(bars));
    for (size_t i = 0; i < std::size(bars); ++i) {
        SCOPED_TRACE(bars[i].Name);
        EXPECT_EQ(made[i]->objectName(), bars[i].Name);
        EXPECT_EQ(made[i]->windowTitle(), bars[i].Caption);
        EXPECT_EQ(made[i]->isVisible(), bars[i].Visible);
    }
    // One command table: a bar button is the menu item's action.
    auto* standard = f.findChild<QToolBar*>("Standard");
    EXPECT_TRUE(standard->actions().contains(f.Tabs().Action("actOpen")));
    QAction* print = f.Command("Print...");
    EXPECT_TRUE(standard->actions().contains(print));
    EXPECT_TRUE(f.findChild<QMenu*>("File")->actions().contains(print));
    EXPECT_FALSE(print->isEnabled());
    // The trade bar is reached through its command alone.
    QAction* trading = f.Command("Show Trading Bar");
    ASSERT_TRUE(trading->isEnabled() && trading->isCheckable());
    trading->trigger();
    EXPECT_TRUE(f.findChild<QToolBar*>("TradeBar")->isVisible());
    trading->trigger();
    EXPECT_FALSE(f.findChild<QToolBar*>("TradeBar")->isVisible());
    EXPECT_FALSE(f.Command("Company Data")->isVisible());
    EXPECT_EQ(f.findChild<QToolBar*>("Objects")->actions().size(), 3 + 1 + 20) << "mouse modes and drawing tools";
    EXPECT_FALSE(f.findChild<QWidget*>("cbxActiveSymbol")->isEnabled());

    // A stored layout that shows the preview bars gets them hidden again;
    // the trade bar the user had shown comes back, and stays away once hidden.
    f.findChild<QToolBar*>("TradeBar")->show();
    f.findChild<QToolBar*>("Custom 1")->show();
    f.findChild<QToolBar*>("Additional")->show();
    ASSERT_TRUE(f.close());
    Form.reset();
    TMainForm& again = Open();
    for (const char* name : {"Custom 1", "Additional"})
        EXPECT_FALSE(again.findChild<QToolBar*>(name)->isVisible()) << name;
    EXPECT_TRUE(again.findChild<QToolBar*>("TradeBar")->isVisible());
    EXPECT_TRUE(again.Command("Show Trading Bar")->isChecked());
    again.Command("Show Trading Bar")->trigger();
    ASSERT_TRUE(again.close());
    Form.reset();
    EXPECT_FALSE(Open().findChild<QToolBar*>("TradeBar")->isVisible());
}

TEST_F(MainFormTest, AWindowJoiningAWorkspaceWithHiddenCaptionsLosesItsCaptionThroughTheMessageWindow)
{
    TMainForm& f = Open();
    f.NewWindow("TNoteForm");
    f.Tabs().UpdateActions();
    f.Tabs().Action("actHideAllCaptions")->trigger();
    QWidget* late = f.NewWindow("TNoteForm");
    EXPECT_TRUE(IsCaptionVisible(late)) << "hidden from the message loop, once its frame is placed";
    EXPECT_TRUE(WaitUntilTrue([&] { return !IsCaptionVisible(late); }));
    // A window gone before its message is handled is skipped.
    QWidget* gone = f.NewWindow("TNoteForm");
    delete WindowFrame(gone);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.MdiChildren().size(), 2u);
}

// A desktop ticker bar that counts how it is made, shown and freed.
class TTickerBarDouble : public IDesktopTickerBar {
public:
    TTickerBarDouble(int& made, int& freed) : Freed(freed) { ++made; }
    ~TTickerBarDouble() override { ++Freed; }
    void ShowBar() override
    {
        Visible = true;
        ++Shown;
    }
    void CloseBar() override { Visible = false; }
    bool IsBarVisible() const override { return Visible; }
    int& Freed;
    bool Visible = false;
    int Shown = 0;
};

TEST_F(MainFormTest, MinimisingShowsOneDesktopTickerBarOnlyWithGlobalTickers)
{
    int made = 0, freed = 0;
    TTickerBarDouble* bar = nullptr;
    RegisterDesktopTickerBar([&] {
        auto b = std::make_unique<TTickerBarDouble>(made, freed);
        bar = b.get();
        return b;
    });
    TMainForm& f = Open();
    f.ApplicationMinimize();
    EXPECT_EQ(made, 0) << "\"Global Tickers\" is off";
    Module->stEnvironment().WriteBool("Global Tickers", true);
    f.setWindowState(Qt::WindowMinimized);
    ASSERT_EQ(made, 1);
    EXPECT_TRUE(bar->Visible);
    f.setWindowState(Qt::WindowNoState);
    EXPECT_FALSE(bar->Visible) << "restoring closes it";
    f.ApplicationMinimize();
    EXPECT_EQ(made, 1) << "the same bar is shown again";
    EXPECT_EQ(bar->Shown, 2);
    ASSERT_TRUE(f.close());
    EXPECT_EQ(freed, 1) << "closing the program closes and frees it";
    RegisterDesktopTickerBar({});
}

TEST_F(MainFormTest, TheWorkspaceInspectorIsMadeOnceAndHighlightsTheActiveWorkspace)
{
    TMainForm& f = Open();
    f.Tabs().NewWorkspace();
    const std::string file = f.WorkspacesFolder() + "b.hvw";
    f.Tabs().GetActiveWorkspace()->SetFileName(file);
    TWorkspaceInspectorForm& inspector = f.WorkspaceInspector();
    EXPECT_EQ(&inspector, &f.WorkspaceInspector());
    EXPECT_FALSE(inspector.isVisible()) << "no command shows it";
    EXPECT_EQ(inspector.windowTitle(), "Workspace Inspector");
    EXPECT_TRUE(inspector.windowFlags() & Qt::WindowStaysOnTopHint);
    inspector.AddFile("/z/a.hvw");
    inspector.AddFile(file);
    QTreeWidget* grid = inspector.TreeList();
    EXPECT_TRUE(grid->isColumnHidden(TWorkspaceInspectorForm::colFile));
    ASSERT_EQ(grid->topLevelItemCount(), 2);
    QTreeWidgetItem* active = grid->topLevelItem(0);
    EXPECT_EQ(active->text(TWorkspaceInspectorForm::colFileName), "b.hvw") << "sorted by path";
    EXPECT_EQ(active->foreground(TWorkspaceInspectorForm::colPath).color(),
              inspector.palette().color(QPalette::Highlight));
    EXPECT_NE(grid->topLevelItem(1)->foreground(TWorkspaceInspectorForm::colFileName).color(),
              inspector.palette().color(QPalette::Highlight));
    EXPECT_FALSE(inspector.Action("actRemoveWindow")->isEnabled());
    active->setSelected(true);
    EXPECT_TRUE(inspector.Action("actHideWindow")->isEnabled());
    EXPECT_TRUE(inspector.Action("actRemoveWindow")->isEnabled());
    inspector.show();
    EXPECT_NEAR(inspector.windowOpacity(), 0.97, 0.01);
}

TEST_F(MainFormTest, TheActiveChartWindowFollowsTheActiveWindowAndIsReleasedWhenItGoes)
{
    TfrmChart::Register();
    Module->stEnvironment().WriteString("PrintHeader", "Morning prices");
    TMainForm& f = Open();
    EXPECT_EQ(ChartMainWindow(), &f);
    EXPECT_EQ(f.GetPrintSettings().Header, "Morning prices");
    EXPECT_TRUE(f.GetPrintSettings().Border);
    auto* chart = qobject_cast<TfrmChart*>(f.NewWindow("TfrmChart"));
    ASSERT_TRUE(chart);
    EXPECT_EQ(f.GetActiveWorkspace(), f.Tabs().GetActiveWorkspace());
    EXPECT_TRUE(WaitUntilTrue([&] { return f.ActiveChartForm() == chart; }));
    // The mouse modes act on the active chart and mark its mode.
    for (const auto& [command, mode] :
         {std::pair{"Cross Hair", mmCrossHair}, std::pair{"Moving Hand", mmPan}, std::pair{"Arrow", mmNormal}}) {
        SCOPED_TRACE(command);
        QAction* a = f.Command(command);
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
        EXPECT_EQ(chart->Chart()->GetMouseMode(), mode);
        EXPECT_TRUE(a->isChecked());
    }
    EXPECT_FALSE(f.Command("Cross Hair")->isChecked());
    f.NewWindow("TNoteForm");
    EXPECT_TRUE(WaitUntilTrue([&] { return f.ActiveChartForm() == nullptr; })) << "another kind of window is active";
    EXPECT_FALSE(f.Command("Cross Hair")->isEnabled()) << "no chart to act on";
    f.ActivateMdiChild(chart);
    EXPECT_TRUE(WaitUntilTrue([&] { return f.ActiveChartForm() == chart; }));
    delete WindowFrame(chart);
    EXPECT_EQ(f.ActiveChartForm(), nullptr) << "a chart window going away is released";
    Form.reset();
    EXPECT_EQ(ChartMainWindow(), nullptr);
}

TEST_F(MainFormTest, WindowArrangementsKeepChartsWholeAndTileInRowsOrInColumns)
{
    TfrmChart::Register();
    TMainForm& f = Open();
    std::vector<QWidget*> frames;
    for (int i = 0; i < 3; ++i)
        frames.push_back(WindowFrame(f.NewWindow("TfrmChart")));
    const QSize area = f.MdiArea()->viewport()->size();
    ASSERT_GT(area.height(), 300);

    f.Command("WindowCascade1")->trigger();
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_GE(frames[i]->height(), area.height() / 2) << "a cascaded chart keeps its plot, window " << i;
        EXPECT_GE(frames[i]->width(), area.width() / 2) << i;
        if (i > 0) {
            EXPECT_GT(frames[i]->y(), frames[i - 1]->y()) << "each one below the one before";
        }
    }

    f.Command("WindowTileHorizontal1")->trigger();
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i]->geometry(), QRect(0, area.height() * int(i) / 3, area.width(),
                                               area.height() * int(i + 1) / 3 - area.height() * int(i) / 3))
            << "rows, one above the other: " << i;
    }
    f.Command("WindowTileVertical1")->trigger();
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i]->geometry(),
                  QRect(area.width() * int(i) / 3, 0, area.width() * int(i + 1) / 3 - area.width() * int(i) / 3,
                        area.height()))
            << "columns, side by side: " << i;
}

TEST(MdiArrange, TilesCoverTheAreaWithoutOverlapAndCascadesStayInside)
{
    const QSize area(900, 600);
    for (const int count : {1, 2, 3, 4, 5, 7, 10})
        for (const TTileMode mode : {tmHorizontal, tmVertical}) {
            const std::vector<QRect> tiles = TileRects(area, count, mode);
            ASSERT_EQ(int(tiles.size()), count);
            int covered = 0;
            for (size_t i = 0; i < tiles.size(); ++i) {
                covered += tiles[i].width() * tiles[i].height();
                EXPECT_TRUE(QRect(QPoint(), area).contains(tiles[i])) << count << " " << i;
                for (size_t j = 0; j < i; ++j)
                    EXPECT_FALSE(tiles[i].intersects(tiles[j])) << count << " " << i << " " << j;
            }
            EXPECT_EQ(covered, area.width() * area.height()) << count << " windows cover the area";
        }
    // Ten cascaded windows at a step of 30 do not fit: the sixth starts over.
    const std::vector<QRect> cascade = CascadeRects(area, 10, 30);
    EXPECT_EQ(cascade[0], QRect(0, 0, 675, 450));
    EXPECT_EQ(cascade[5].topLeft(), QPoint(150, 150));
    EXPECT_EQ(cascade[6].topLeft(), QPoint(0, 0));
    for (const QRect& r : cascade)
        EXPECT_TRUE(QRect(QPoint(), area).contains(r));
}

TEST(MdiArrange, ANewWindowIsMovedAndShrunkIntoTheArea)
{
    const QSize area(900, 600);
    const struct {
        QRect Window, Fitted;
    } cases[] = {
        {{10, 20, 300, 200}, {10, 20, 300, 200}},     // inside: unchanged
        {{800, 500, 300, 200}, {600, 400, 300, 200}}, // past the right and bottom edges
        {{-40, -10, 300, 200}, {0, 0, 300, 200}},     // past the top left corner
        {{100, 50, 1200, 700}, {0, 0, 900, 600}},     // larger than the area
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitRect(c.Window, area), c.Fitted) << c.Window.x() << "," << c.Window.y();
}

TEST(MdiArrange, ANewWindowOpensAStepOffTheNewestOne)
{
    const QSize area(900, 600), size(400, 300);
    const struct {
        const char* why;
        QRect previous;
        QPoint place;
    } cases[] = {
        {"the first window: top left", QRect(), {0, 0}},
        {"a step right of and below the newest", {0, 0, 400, 300}, {24, 24}},
        {"from wherever the newest is", {100, 40, 200, 100}, {124, 64}},
        {"a step out of the area starts over", {480, 290, 400, 300}, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CascadePlace(c.previous, size, area, 24), c.place) << c.why;

    // Corners of shown windows are never taken again.
    std::vector<QPoint> diagonal;
    for (int k = 0; k * 24 + 300 <= 600; ++k)
        diagonal.emplace_back(k * 24, k * 24);
    const struct {
        const char* why;
        QRect previous;
        std::vector<QPoint> taken;
        QPoint place;
    } shown[] = {
        {"starting over past a window at the top left", {480, 290, 400, 300}, {{0, 0}, {24, 24}}, {48, 48}},
        {"a whole cascade taken: the next starts a step right", {288, 288, 400, 300}, diagonal, {24, 0}},
        {"the step lands on a moved window's corner", {0, 0, 400, 300}, {{0, 0}, {30, 20}}, {48, 48}},
        {"near a corner counts as on it", {100, 100, 400, 300}, {{100, 100}, {130, 118}}, {0, 0}},
    };
    for (const auto& c : shown)
        EXPECT_EQ(CascadePlace(c.previous, size, area, 24, c.taken), c.place) << c.why;
}

TEST(MdiArrange, NewWindowsPastTheAreaNeverOpenOnAShownWindowsSpot)
{
    GuiTestApp();
    QMdiArea area;
    area.resize(900, 600);
    area.show();
    std::set<std::pair<int, int>> corners;
    for (int i = 0; i < 30; ++i) {
        QMdiSubWindow* sub = area.addSubWindow(new QWidget);
        sub->resize(420, 320);
        sub->show();
        PlaceNewWindow(area, *sub);
        EXPECT_TRUE(corners.insert({sub->x(), sub->y()}).second)
            << "window " << i << " at " << sub->x() << "," << sub->y();
        EXPECT_TRUE(QRect(QPoint(0, 0), area.viewport()->size()).contains(sub->geometry())) << "window " << i;
    }
}

TEST_F(MainFormTest, TheMainWindowComesBackWithItsSizePlaceAndState)
{
    const auto openPlaced = [&] {
        Form = std::make_unique<TScriptedMainForm>(*Module, QStringList());
        Form->ShowPlaced();
        EXPECT_TRUE(WaitUntilTrue([&] { return Form->DeferredStartDone(); }));
        return Form.get();
    };
    EXPECT_TRUE(openPlaced()->isMaximized()) << "maximised the first time";
    EXPECT_EQ(Form->MdiArea()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded)
        << "windows beyond the visible area can be reached";
    Form->showNormal();
    Form->setGeometry(40, 50, 700, 500);
    ASSERT_TRUE(Form->close());
    Form.reset();

    TMainForm* again = openPlaced();
    EXPECT_FALSE(again->isMaximized());
    EXPECT_EQ(again->geometry(), QRect(40, 50, 700, 500));
    again->showMaximized();
    ASSERT_TRUE(again->close());
    Form.reset();
    EXPECT_TRUE(openPlaced()->isMaximized());
}

// A quotes page whose selection the test sets.
class TQuotesFrame : public TDataFrame {
    Q_OBJECT
public:
    using TDataFrame::TDataFrame;
    void GetScrollInfo(TDataFrameScrollInfo&) override {}
    void SetScrollPosition(int) override {}
    void FocusContent() override {}
    void LoadFromStream(TStream&) override {}
    void SaveToStream(TStream&) override {}
    void AddSymbols(const TSymbols&) override {}
    int GetSelectedCount() override { return int(Selected.size()); }
    void GetSelectedSymbols(TSymbols& symbols) override
    {
        for (const TSymbol& s : Selected)
            symbols.Add() = s;
    }
    int GetSymbolCount() override { return GetSelectedCount(); }
    void ReplaceSymbol(const TSymbol*, const TSymbol&) override {}
    void DeleteSelected() override {}
    void ShowProperties() override {}
    static inline std::vector<TSymbol> Selected;
};

TEST_F(MainFormTest, TheLinkedChartFollowsTheSymbolSelectedInTheActiveQuoteSheet)
{
    TfrmChart::Register();
    TMainForm& f = Open();
    const auto linkButton = [](TfrmChart* chart) { return chart->findChild<QToolButton*>("btnActiveChart"); };
    auto* before = qobject_cast<TfrmChart*>(f.NewWindow("TfrmChart"));
    EXPECT_FALSE(linkButton(before)->isEnabled()) << "without quote sheets there is nothing to follow";
    RegisterClass<TQuotesFrame>();
    struct TUnregister {
        ~TUnregister() { UnRegisterClass(TQuotesFrame::staticMetaObject); }
    } unregister;
    auto* first = qobject_cast<TfrmChart*>(f.NewWindow("TfrmChart"));
    auto* second = qobject_cast<TfrmChart*>(f.NewWindow("TfrmChart"));
    ASSERT_TRUE(linkButton(second)->isEnabled());
    first->OpenSymbol("{feed}", "ALPH", cpDaily, 0);
    second->OpenSymbol("{feed}", "BRVO", cpDaily, 0);
    linkButton(second)->click();
    EXPECT_EQ(f.FindLinkedChart(), second);

    auto* sheet = new TTabSheetForm(nullptr, TQuotesFrame::staticMetaObject);
    f.MdiArea()->addSubWindow(sheet)->show();
    f.ActivateMdiChild(sheet);
    TQuotesFrame::Selected = {};
    f.LinkCharts();
    EXPECT_EQ(second->MainChart()->Symbol(), "BRVO") << "no selection: the chart keeps its symbol";
    TQuotesFrame::Selected = {{"KILO", "{feed}"}, {"LIMA", "{feed}"}};
    f.LinkCharts();
    EXPECT_EQ(second->MainChart()->Symbol(), "KILO") << "the first selected symbol";
    EXPECT_EQ(first->MainChart()->Symbol(), "ALPH") << "a chart that is not linked keeps its symbol";

    TQuotesFrame::Selected = {{"GOLF", "{feed}"}};
    f.ActivateMdiChild(first);
    f.LinkCharts();
    EXPECT_EQ(second->MainChart()->Symbol(), "KILO") << "only a quote sheet as the active window leads";
    linkButton(first)->click();
    EXPECT_FALSE(second->IsLinked()) << "one linked chart per workspace";
    f.ActivateMdiChild(sheet);
    f.LinkCharts();
    EXPECT_EQ(first->MainChart()->Symbol(), "GOLF");
    delete WindowFrame(sheet);
}

// A sheet read from a workspace selects its first row: the chart linked to
// it keeps the symbol it was saved with until the selection changes.
TEST_F(MainFormTest, ALinkedChartKeepsItsSymbolUntilTheSheetsSelectionChanges)
{
    TfrmChart::Register();
    TMainForm& f = Open();
    RegisterClass<TQuotesFrame>();
    struct TUnregister {
        ~TUnregister() { UnRegisterClass(TQuotesFrame::staticMetaObject); }
    } unregister;
    auto* chart = qobject_cast<TfrmChart*>(f.NewWindow("TfrmChart"));
    chart->OpenSymbol("{feed}", "CHRL", cpDaily, 0);
    chart->SetLinked(true);
    auto* sheet = new TTabSheetForm(nullptr, TQuotesFrame::staticMetaObject);
    f.MdiArea()->addSubWindow(sheet)->show();
    f.ActivateMdiChild(sheet);
    TQuotesFrame::Selected = {{"ALPH", "{feed}"}};
    for (int pass = 0; pass < 2; ++pass) {
        f.LinkCharts();
        EXPECT_EQ(chart->MainChart()->Symbol(), "CHRL") << "the sheet's first row is not a choice, pass " << pass;
    }
    TQuotesFrame::Selected = {{"DLTA", "{feed}"}};
    f.LinkCharts();
    EXPECT_EQ(chart->MainChart()->Symbol(), "DLTA") << "a row chosen in the sheet";
    delete WindowFrame(sheet);
}

// In an empty new workspace no window is the active one, though the window
// area keeps one of the hidden workspace's windows as its own active one.
TEST_F(MainFormTest, AnEmptyWorkspaceHasNoActiveWindowToActOn)
{
    TMainForm& f = Open();
    f.Tabs().NewWorkspace();
    QWidget* window = f.NewWindow("TTestSheetWindow");
    ASSERT_EQ(f.ActiveMdiChild(), window);
    f.Tabs().NewWorkspace();
    EXPECT_TRUE(WindowFrame(window)->isHidden()) << "its workspace is hidden";
    EXPECT_EQ(f.ActiveMdiChild(), nullptr);
}

TEST(MainFormClock, InternetTimeCountsThousandthsOfTheLocalDay)
{
    const std::pair<QTime, const char*> cases[] = {{QTime(0, 0), "@0"},
                                                   {QTime(0, 1, 26, 399), "@0"}, // 86.399 s
                                                   {QTime(0, 1, 26, 400), "@1"},
                                                   {QTime(12, 0), "@500"},
                                                   {QTime(23, 59, 59, 999), "@999"}};
    for (const auto& [time, text] : cases)
        EXPECT_EQ(InternetTimeText(time), text) << time.toString().toStdString();
}

TEST_F(MainFormTest, WorkspaceWindowBaseKeepsBoundsAndTheLastWorkspaceReopensAtStart)
{
    TScriptedMainForm& f = Open();
    EXPECT_EQ(f.Tabs().GetWorkspaceCount(), 0) << "no last workspace yet";
    auto* note = static_cast<TNoteForm*>(f.NewWindow("TNoteForm"));
    ASSERT_EQ(f.Tabs().GetWorkspaceCount(), 1) << "a window command makes a workspace first";
    WindowFrame(note)->setGeometry(10, 20, 400, 300);
    note->Note = "remember";
    const std::string file = f.WorkspacesFolder() + "notes.hvw";
    f.SaveAnswers = {file};
    ASSERT_TRUE(f.Tabs().Save());
    ASSERT_TRUE(f.close());
    EXPECT_EQ(f.Questions, (std::vector<std::string>{"The application will close. Are you sure?"}));
    EXPECT_EQ(Module->stEnvironment().ReadString("Last Workspace"), file);
    Form.reset();

    TMainForm& again = Open();
    ASSERT_EQ(again.Tabs().GetWorkspaceCount(), 1);
    ASSERT_EQ(again.MdiChildren().size(), 1u);
    auto* back = dynamic_cast<TNoteForm*>(again.MdiChildren().front());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Note, "remember");
    EXPECT_EQ(WindowFrame(back)->geometry(), QRect(10, 20, 400, 300));
    std::string name;
    back->GetWindowClassName(name);
    EXPECT_EQ(name, "TNoteForm");
}

TEST_F(MainFormTest, CommandLineWorkspacesOpenInOrderThenTheStartupAction)
{
    // Two workspace files, and a last workspace that is one of them.
    std::vector<std::string> files;
    {
        TScriptedMainForm& f = Open();
        for (const char* n : {"one.hvw", "two.hvw"}) {
            f.Tabs().NewWorkspace();
            f.NewWindow("TTestEmptyWindow");
            files.push_back(f.WorkspacesFolder() + n);
            f.SaveAnswers = {files.back()};
            ASSERT_TRUE(f.Tabs().SaveAs());
        }
        Module->stEnvironment().WriteBool("Confirm Application Close ", false);
        ASSERT_TRUE(f.close());
        Form.reset();
    }
    // The workspace active at the close, not the tab Close All left last.
    ASSERT_EQ(Module->stEnvironment().ReadString("Last Workspace"), files[1]);
    TMainForm& f = Open({QString::fromStdString(files[1]), "no-such-file", QString::fromStdString(files[0])});
    EXPECT_EQ(f.Tabs().GetWorkspaceCount(), 2) << "the workspaces of the last close are open already";
    EXPECT_EQ(f.Tabs().TabCaption(0), "two");
    EXPECT_EQ(f.Tabs().TabCaption(1), "one");
    EXPECT_EQ(f.Tabs().TabBar()->currentIndex(), 1)
        << "the workspace the start opened last is shown, not the one active at the close";
    ASSERT_TRUE(f.close());
    Form.reset();

    Module->stEnvironment().WriteInteger("Startup action", 3);
    EXPECT_EQ(Open().Tabs().GetWorkspaceCount(), 0);
    Form.reset();
    Module->stEnvironment().WriteInteger("Startup action", 0);
    EXPECT_EQ(Open().Tabs().GetWorkspaceCount(), 1);
}

TEST_F(MainFormTest, WorkspaceFilesFromAnotherCopyAreOpened)
{
    TScriptedMainForm& f = Open();
    f.Tabs().NewWorkspace();
    f.NewWindow("TTestEmptyWindow");
    const std::string file = f.WorkspacesFolder() + "handed.hvw";
    f.SaveAnswers = {file};
    ASSERT_TRUE(f.Tabs().SaveAs());
    f.Tabs().Close();
    ASSERT_EQ(f.Tabs().GetWorkspaceCount(), 0);
    const std::string name = Home + "/run-console.sock";
    ASSERT_TRUE(f.ListenForWorkspaces(name));
    std::thread other([&] { SendWorkspaceFiles(name, {"/no/such/file.hvw", QString::fromStdString(file)}); });
    EXPECT_TRUE(WaitUntilTrue([&] { return f.Tabs().GetWorkspaceCount() == 1; }));
    other.join();
    EXPECT_EQ(f.Tabs().GetActiveWorkspace()->FileName(), file);
}

TEST_F(MainFormTest, DroppedFilesOpenAndTheJournalPaneBlinksUntilDoubleClicked)
{
    TScriptedMainForm& f = Open();
    std::vector<std::string> files;
    for (const char* n : {"d1.hvw", "d2.hvw"}) {
        f.Tabs().NewWorkspace();
        f.NewWindow("TTestEmptyWindow");
        files.push_back(f.WorkspacesFolder() + n);
        f.SaveAnswers = {files.back()};
        ASSERT_TRUE(f.Tabs().SaveAs());
    }
    ASSERT_TRUE(f.Tabs().CloseAll());
    f.OpenDroppedFiles({QString::fromStdString(files[0]), "/no/such.hvw", QString::fromStdString(files[1])});
    ASSERT_EQ(f.Tabs().GetWorkspaceCount(), 2);
    EXPECT_EQ(f.Tabs().TabCaption(0), "d1");
    EXPECT_EQ(f.Tabs().TabBar()->currentIndex(), 1) << "the last tab is selected";

    f.StartJournalBlink();
    EXPECT_TRUE(f.JournalBlinking());
    QWidget* journal = f.findChild<QWidget*>("pnlJournal");
    ASSERT_TRUE(journal);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(journal->mapToGlobal(QPoint(2, 2))),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    Module->ApplicationData().Journal()->AddNewest("Feed connected", Now(), 0);
    QCoreApplication::sendEvent(journal, &dbl);
    EXPECT_FALSE(f.JournalBlinking());
    EXPECT_TRUE(journal->isVisible());

    // The double click opened the journal window, outside the workspaces.
    auto* window = qobject_cast<TJournalForm*>(f.ActiveMdiChild());
    ASSERT_TRUE(window) << "the journal window is the active window";
    EXPECT_EQ(WindowFrame(window)->windowTitle(), "Journal");
    const QAbstractItemModel* grid = window->Frame()->Grid()->model();
    EXPECT_EQ(grid->headerData(0, Qt::Horizontal).toString(), "Date");
    const auto listed = [](const QAbstractItemModel* g, const QString& text) {
        return !g->match(g->index(0, 1), Qt::DisplayRole, text, 1, Qt::MatchExactly).isEmpty();
    };
    EXPECT_TRUE(listed(grid, "Feed connected"));
    const int count = grid->rowCount();
    Module->ApplicationData().Journal()->AddNewest("Feed disconnected", Now(), 0);
    EXPECT_EQ(grid->rowCount(), count + 1);
    EXPECT_TRUE(listed(grid, "Feed disconnected")) << "a new message is listed at once";
    EXPECT_EQ(f.ShowJournal(), window) << "one journal window";
    EXPECT_FALSE(f.Tabs().GetActiveWorkspace()->HasWindow(window));
    WindowFrame(window)->close();
    EXPECT_TRUE(WaitUntilTrue([&] { return f.ActiveMdiChild() != window; }));
    f.Command("Journal")->trigger();
    auto* again = qobject_cast<TJournalForm*>(f.ActiveMdiChild());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Frame()->Grid()->model()->rowCount(), count + 1) << "reopened with every message";
    EXPECT_FALSE(f.findChild<QLabel*>("pnlDateTime")->text().isEmpty()) << "the clock shows the time";
}

// A termination request ends the program even while a window of its own
// (a feed's warning box) is still open: the message loop returns.
TEST_F(MainFormTest, ATerminationRequestEndsTheProgramWithAWarningBoxOpen)
{
    Module->stEnvironment().WriteBool("Confirm Application Close ", false);
    TMainForm& f = Open();
    QPointer<QMessageBox> box =
        new QMessageBox(QMessageBox::Warning, "OnLine", "Your Session has been disconnected.", QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    bool timedOut = false;
    QObject scope; // the timers go with the test
    QTimer::singleShot(0, &scope, [&f] { f.CloseOnRequest(); });
    QTimer::singleShot(20000, &scope, [&timedOut] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    QApplication::exec();
    // Closing the warning box, the last window, queued one more quit: it goes
    // with the case, or the next event loop of the process ends at once.
    QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
    EXPECT_FALSE(timedOut) << "the message loop went on after the main window closed";
    EXPECT_FALSE(f.isVisible());
    delete box.data();
}

// A termination request closes a changed workspace without asking whether
// to save it, and its file stays as it was saved.
TEST_F(MainFormTest, ATerminationRequestClosesAChangedWorkspaceWithoutAskingAndLeavesItsFile)
{
    class TAskingForm : public TScriptedMainForm {
    public:
        using TScriptedMainForm::TScriptedMainForm;
        TFrameAnswer AskYesNoCancel(const std::string& text) override
        {
            Asked.push_back(text);
            return faYes;
        }
        std::vector<std::string> Asked;
    };
    auto* f = new TAskingForm(*Module, QStringList());
    Form.reset(f);
    f->show();
    ASSERT_TRUE(WaitUntilTrue([&] { return f->DeferredStartDone(); }));
    const std::string file = Home + "/changed.hvw";
    TWorkspace* w = f->Tabs().NewWorkspace();
    f->NewWindow("TNoteForm");
    f->SaveAnswers.push_back(file);
    f->Tabs().Action("actSave")->trigger();
    const auto bytes = [&] {
        QFile saved(QString::fromStdString(file));
        return saved.open(QIODevice::ReadOnly) ? saved.readAll() : QByteArray();
    };
    const QByteArray before = bytes();
    ASSERT_FALSE(before.isEmpty());
    f->NewWindow("TNoteForm");
    ASSERT_TRUE(w->IsModified());

    f->CloseOnRequest();
    EXPECT_FALSE(f->isVisible());
    EXPECT_TRUE(f->Asked.empty()) << f->Asked.front();
    EXPECT_EQ(f->Tabs().GetWorkspaceCount(), 0);
    EXPECT_TRUE(bytes() == before) << "the workspace file was written again";
}

// Runs the program's message loop until it ends, at most withinMs; false
// when it had to be ended.
bool RunsToItsEnd(int withinMs)
{
    bool timedOut = false;
    QObject scope; // the timer goes with the case
    QTimer::singleShot(withinMs, &scope, [&timedOut] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    QApplication::exec();
    // A window closed last may have queued one more quit: it goes with the case.
    QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
    return !timedOut;
}

// A termination request while a modal dialog of a workspace window runs its
// own loop: the dialog is rejected and its loop returns before the window
// that owns it is freed; the program ends, and every workspace that was
// open, the active one active, reopens at the next start.
TEST_F(MainFormTest, ATerminationRequestInsideAWindowsModalDialogRejectsItAndEndsTheProgram)
{
    Module->stEnvironment().WriteBool("Confirm Application Close ", false);
    TScriptedMainForm& f = Open();
    const std::vector<std::string> files = {f.WorkspacesFolder() + "first.hvw", f.WorkspacesFolder() + "second.hvw"};
    QWidget* window = nullptr;
    for (const std::string& file : files) {
        f.Tabs().NewWorkspace();
        window = f.NewWindow("TNoteForm");
        f.SaveAnswers = {file};
        ASSERT_TRUE(f.Tabs().SaveAs());
    }
    f.Tabs().TabBar()->setCurrentIndex(0);
    ASSERT_TRUE(window);
    int result = -1;
    bool dialogReturned = false;
    QTimer::singleShot(0, window, [&f, window, &result, &dialogReturned] {
        QDialog properties(window); // on the stack, as a window's properties dialog is
        properties.setWindowTitle("Properties");
        QTimer::singleShot(50, &properties, [&f] { f.CloseOnRequest(); });
        result = properties.exec();
        dialogReturned = true;
    });
    EXPECT_TRUE(RunsToItsEnd(20000)) << "the program did not end";
    EXPECT_TRUE(dialogReturned);
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.Tabs().GetWorkspaceCount(), 0);
    Form.reset();

    TMainForm& again = Open();
    ASSERT_EQ(again.Tabs().GetWorkspaceCount(), 2) << "every open workspace reopens";
    EXPECT_EQ(again.Tabs().TabCaption(0), "first");
    EXPECT_EQ(again.Tabs().TabCaption(1), "second");
    EXPECT_EQ(again.Tabs().TabBar()->currentIndex(), 0) << "the active workspace is active again";
}

// Exit ends the program whatever windows of its own are still open: they
// close with the main window. A window of the program that is not a dialog
// (an alert pop-up) or that has no parent (a feed's warning box) would keep
// the message loop running, or cancel its end, if left open.
TEST_F(MainFormTest, ExitEndsTheProgramWhateverOtherWindowsAreOpen)
{
    Module->stEnvironment().WriteBool("Confirm Application Close ", false);
    const std::pair<const char*, std::function<QWidget*(TMainForm&)>> cases[] = {
        {"a feed's warning box, parentless",
         [](TMainForm&) -> QWidget* {
             auto* box = new QMessageBox(QMessageBox::Warning, "OnLine", "Your Session has been disconnected.",
                                         QMessageBox::Ok);
             box->setAttribute(Qt::WA_DeleteOnClose);
             box->open();
             return box;
         }},
        {"an alert pop-up",
         [](TMainForm& f) -> QWidget* {
             TfrmCrossAlerts::Owner = &f;
             TCrossAlert alert;
             alert.Name = "ALPH";
             alert.Text = "New Buy signal for";
             alert.Flag = 1;
             ShowCrossAlert(alert, 1);
             TfrmCrossAlerts::Owner = nullptr;
             return TfrmCrossAlerts::Instance();
         }},
    };
    for (const auto& [name, open] : cases) {
        SCOPED_TRACE(name);
        TMainForm& f = Open();
        const QPointer<QWidget> other = open(f);
        ASSERT_TRUE(other && other->isVisible());
        QObject scope;
        QTimer::singleShot(0, &scope, [&f] { f.Command("actExit")->trigger(); });
        EXPECT_TRUE(RunsToItsEnd(20000)) << "the message loop went on after Exit";
        EXPECT_FALSE(f.isVisible());
        EXPECT_TRUE(!other || !other->isVisible()) << "the window stayed open";
        delete other.data();
        Form.reset();
    }
}

// A close that begins before the start-up action reopens the stored
// workspaces (a feed's login box closed, so the start stops), or while it
// reopens them (a termination request), keeps the ones it did not reach:
// the next start reopens every one, in order, the active one active.
TEST_F(MainFormTest, ACloseBeforeOrWhileTheStoredWorkspacesReopenKeepsThemAll)
{
    Module->stEnvironment().WriteBool("Confirm Application Close ", false);
    std::vector<std::string> files;
    {
        TScriptedMainForm& f = Open();
        files = SaveNewWorkspaces(f, "kept", 4);
        f.Tabs().TabBar()->setCurrentIndex(1);
        ASSERT_TRUE(f.close());
        Form.reset();
    }
    ASSERT_EQ(StoredWorkspaces(), files);
    ASSERT_EQ(Module->stEnvironment().ReadString("Last Workspace"), files[1]);
    const auto reopensAll = [&] {
        TMainForm& again = Open();
        ASSERT_EQ(again.Tabs().GetWorkspaceCount(), 4) << "every stored workspace reopens";
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(again.Tabs().GetWorkspace(i)->FileName(), files[size_t(i)]);
        EXPECT_EQ(again.Tabs().TabBar()->currentIndex(), 1) << "the active one active";
        ASSERT_TRUE(again.close());
        Form.reset();
    };

    // Before: the feeds asked the program to end, so the start does nothing.
    Module->DataFeedHost()->RequestTerminate(nullptr);
    {
        TScriptedMainForm& f = Open();
        EXPECT_EQ(f.Tabs().GetWorkspaceCount(), 0);
        ASSERT_TRUE(f.close());
        Form.reset();
    }
    EXPECT_EQ(StoredWorkspaces(), files) << "the close before the reopening kept them";
    EXPECT_EQ(Module->stEnvironment().ReadString("Last Workspace"), files[1]);
    StartModule();
    reopensAll();

    // While: a termination request as the second one opens, from the loop
    // of its open dialog (as a signal comes).
    struct TRequestAt : QObject {
        std::string File;
        std::function<void()> Request;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (auto* dialog = qobject_cast<TOpenWorkspacePorceesForm*>(watched);
                dialog && event->type() == QEvent::Show && dialog->FileName() == File && Request)
                QTimer::singleShot(0, qApp, std::exchange(Request, nullptr));
            return false;
        }
    } requestAt;
    requestAt.File = files[1];
    qApp->installEventFilter(&requestAt);
    Form = std::make_unique<TScriptedMainForm>(*Module, QStringList());
    requestAt.Request = [f = Form.get()] { f->CloseOnRequest(); };
    Form->show();
    EXPECT_TRUE(WaitUntilTrue([&] { return !Form->isVisible(); })) << "the request ended the program";
    qApp->removeEventFilter(&requestAt);
    EXPECT_FALSE(requestAt.Request) << "the request came as the second workspace opened";
    EXPECT_LT(Form->Tabs().GetWorkspaceCount(), 4);
    Form.reset();
    EXPECT_EQ(StoredWorkspaces(), files) << "the close while they reopened kept them";
    EXPECT_EQ(Module->stEnvironment().ReadString("Last Workspace"), files[1]);
    reopensAll();
}

// Files another copy hands over once Exit has begun (its questions are up)
// are not taken: that copy keeps them. A close that is cancelled takes them
// again.
TEST_F(MainFormTest, AClosingCopyTakesNoFilesFromAnotherCopyUntilTheCloseIsCancelled)
{
    class TQuestionForm : public TScriptedMainForm {
    public:
        using TScriptedMainForm::TScriptedMainForm;
        bool AskYesNo(const std::string&) override
        {
            if (OnQuestion)
                OnQuestion();
            return false; // the close is cancelled
        }
        std::function<void()> OnQuestion;
    };
    auto* f = new TQuestionForm(*Module, QStringList());
    Form.reset(f);
    f->show();
    ASSERT_TRUE(WaitUntilTrue([&] { return f->DeferredStartDone(); }));
    const std::vector<std::string> files = SaveNewWorkspaces(*f, "handed", 1);
    f->Tabs().Close();
    const std::string name = Home + "/run-console.sock";
    ASSERT_TRUE(f->ListenForWorkspaces(name));
    const auto send = [&] { return HandOverAside(name, {QString::fromStdString(files[0])}); };
    bool sentDuringTheQuestion = true;
    f->OnQuestion = [&] { sentDuringTheQuestion = send(); };
    EXPECT_FALSE(f->close());
    EXPECT_FALSE(sentDuringTheQuestion) << "the closing copy took the file";
    EXPECT_EQ(f->Tabs().GetWorkspaceCount(), 0);
    f->OnQuestion = nullptr;
    EXPECT_TRUE(send()) << "the close was cancelled: files are taken again";
    EXPECT_EQ(f->Tabs().GetWorkspaceCount(), 1);
}

// The termination fallback: a loop that does not return when the request
// rejects the dialogs (a plain nested event loop, a dialog whose reject()
// does nothing) is ended, and the program closes within 10 s; the list of
// open workspaces is written at the request, before anything else.
TEST_F(MainFormTest, ATerminationRequestEndsALoopThatDoesNotReturnWithTheListWritten)
{
    class TStubbornDialog : public QDialog {
    public:
        using QDialog::QDialog;
        void reject() override {}
    };
    const std::pair<const char*, std::function<void(QWidget*)>> cases[] = {
        {"a plain nested event loop", [](QWidget*) { QEventLoop().exec(); }},
        {"a dialog whose reject() does nothing",
         [](QWidget* window) {
             TStubbornDialog dialog(window);
             dialog.exec();
         }},
    };
    Module->stEnvironment().WriteBool("Confirm Application Close ", false);
    for (const auto& [name, loop] : cases) {
        SCOPED_TRACE(name);
        TScriptedMainForm& f = Open();
        const std::vector<std::string> files = SaveNewWorkspaces(f, "looped", 2);
        Module->stEnvironment().WriteString("Open Workspaces", "");
        std::vector<std::string> storedAtOnce;
        QElapsedTimer clock;
        QObject scope;
        QTimer::singleShot(0, &scope, [&, loop = loop] {
            QTimer::singleShot(50, &scope, [&] {
                clock.start();
                f.CloseOnRequest();
                storedAtOnce = StoredWorkspaces();
            });
            loop(f.MdiChildren().front());
        });
        EXPECT_TRUE(RunsToItsEnd(20000)) << "the loop was not ended";
        f.FinishTermination(); // as the program does once its loop has returned
        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_FALSE(f.isVisible());
        EXPECT_EQ(storedAtOnce, files);
        EXPECT_EQ(StoredWorkspaces(), files);
        Form.reset();
    }
}

// When the GUI thread never gets to the request (it is held by a blocking
// wait), the watch ends the process at its deadline, or soon after a second
// request, after writing the list the main window noted last.
TEST_F(MainFormTest, TheTerminationWatchEndsAHeldProgramAfterWritingTheWorkspacesList)
{
    for (const bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "a second request" : "the deadline");
        std::atomic<int> status{-1};
        TTerminationWatch watch(twice ? 60000 : 4000, [&status](int s) { status = s; });
        TScriptedMainForm& f = Open();
        bool noted = false;
        f.OnOpenWorkspacesNoted = [&](std::function<void()> write) {
            noted = true;
            watch.NoteLastWords(std::move(write));
        };
        const std::vector<std::string> files = SaveNewWorkspaces(f, "held", 2);
        ASSERT_TRUE(WaitUntilTrue([&] { return noted; })) << "the main window noted its list";
        Module->stEnvironment().WriteString("Open Workspaces", "");
        QElapsedTimer held;
        held.start();
        TTerminationWatch::Request();
        if (twice)
            TTerminationWatch::Request();
        while (status < 0 && held.elapsed() < 30000)
            std::this_thread::sleep_for(std::chrono::milliseconds(10)); // the GUI thread takes nothing
        EXPECT_EQ(status, TTerminationWatch::ForcedEndStatus);
        EXPECT_LT(held.elapsed(), twice ? 10000 : 4000 + 6000);
        EXPECT_EQ(StoredWorkspaces(), files);
        f.OnOpenWorkspacesNoted = nullptr;
        Form.reset();
    }
}

// The last words meet a settings file that another holder keeps locked (as
// another process would): the watch still ends the process by its deadline,
// a second request gives them a second, a third ends it at once, and the
// program's own end does not wait for the held words.
TEST_F(MainFormTest, TheTerminationWatchEndsInTimeWhileTheSettingsFileIsLocked)
{
    TScriptedMainForm& f = Open();
    std::function<void()> noted;
    f.OnOpenWorkspacesNoted = [&](std::function<void()> write) { noted = std::move(write); };
    const std::vector<std::string> files = SaveNewWorkspaces(f, "locked", 1);
    ASSERT_TRUE(WaitUntilTrue([&] { return bool(noted); })) << "the main window noted its list";
    const int holder = ::open((RegistryFileName(rfUser) + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // Last words begun, and ended (written or failed). They run on threads
    // of their own that outlive the watch, and the case too when the wait
    // for their end below gives up: the counts are shared with them.
    struct TWords {
        std::atomic<int> Begun{0}, Ended{0};
    };
    const auto words = std::make_shared<TWords>();
    struct TCase {
        const char* Why;
        int DeadlineMs, Requests;
        bool LastOnceBegun;    // the last request comes once the words have begun
        bool ProgramEnds;      // the program's own end comes once the words have begun
        int WithinMs, SlackMs; // after the last request; slack for a loaded machine's wake-ups
    } const cases[] = {
        {"the deadline", 3000, 1, false, false, 3000, 1500},
        {"a second request", 60000, 2, false, false, TTerminationWatch::LastWordsAfterSecondRequestMs, 1500},
        {"a third request while the words are written", 60000, 3, true, false, 0, 500},
        {"three requests at once", 60000, 3, false, false, 0, 500},
        {"the program's own end", 3000, 1, false, true, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        std::atomic<int> status{-1};
        auto watch = std::make_unique<TTerminationWatch>(c.DeadlineMs, [&status](int s) { status = s; });
        const int before = words->Begun;
        watch->NoteLastWords([words, write = noted] {
            ++words->Begun;
            struct TEnded {
                std::atomic<int>& Count;
                ~TEnded() { ++Count; }
            } end{words->Ended};
            write();
        });
        QElapsedTimer held;
        held.start();
        for (int i = 0; i < c.Requests; ++i) {
            if (c.LastOnceBegun && i == c.Requests - 1) {
                ASSERT_TRUE(WaitUntilTrue([&] { return words->Begun > before; }));
                held.restart();
            }
            TTerminationWatch::Request();
        }
        if (c.ProgramEnds) {
            ASSERT_TRUE(WaitUntilTrue([&] { return words->Begun > before; }));
            watch.reset();
            EXPECT_EQ(status, -1) << "the watch waited for its words and ended the process";
            continue;
        }
        while (status < 0 && held.elapsed() < 30000)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(status, TTerminationWatch::ForcedEndStatus);
        EXPECT_LT(held.elapsed(), c.WithinMs + c.SlackMs);
    }
    ::close(holder);
    EXPECT_TRUE(WaitUntilTrue([&] { return words->Ended == words->Begun; })) << "the held words never ended";
    EXPECT_EQ(StoredWorkspaces(), files) << "written once the lock was free";
    f.OnOpenWorkspacesNoted = nullptr;
    Form.reset();
}

// Another process keeps the settings file locked through a start and a
// close: both go on without the settings they cannot write, the user is
// told once, in time, and the workspace files are still written.
TEST_F(MainFormTest, AStartAndACloseWithTheSettingsFileLockedGoOnAndTellOnce)
{
    QStringList told;
    TSettingsNotice notice([&told](const QString& text) { told << text; });
    const int holder = ::open((RegistryFileName(rfUser) + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    QElapsedTimer t;
    t.start();
    StartModule();
    TScriptedMainForm& f = Open();
    const std::vector<std::string> files = SaveNewWorkspaces(f, "locked", 2);
    for (const std::string& file : files)
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_TRUE(f.close()) << "the close went on";
    EXPECT_FALSE(f.isVisible());
    EXPECT_LT(t.elapsed(), 10000) << "a start and a close do not wait for each change";
    ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
    EXPECT_TRUE(told[0].contains("not saved")) << told[0].toStdString();
    EXPECT_TRUE(f.Errors.empty());
    ::close(holder);
    Form.reset();
}

#ifdef HV_TESTFEED_PATH
// The online feed is loaded with the module, activated by the deferred start,
// which then starts the local API server on it, and unloaded when the main
// window goes.
TEST_F(MainFormTest, FeedsAreActivatedAtStartAndUnloadedWithTheMainWindow)
{
    StartWithTestFeedOnline();
    ASSERT_NE(Module->OnlineFeed(), nullptr);
    Module->stEnvironment().WriteBool("Confirm Application Close ", false);
    EXPECT_EQ(ApiServersMade, 0) << "the local API server waits for the main window";
    Open();
    EXPECT_NE(Module->OnlineFeed(), nullptr);
    EXPECT_EQ(ApiServersMade, 1) << "the deferred start starts the local API server once";
    EXPECT_EQ(ApiServerFeed, Module->OnlineFeed());
    ASSERT_TRUE(Form->close());
    Form.reset();
    EXPECT_EQ(Module->OnlineFeed(), nullptr) << "destroying the main window unloads the feeds";
}

// A window that follows a symbol of the online feed and leaves it when it
// goes, as a chart does.
class TListeningForm : public TNoteForm, public TNullListener {
public:
    TListeningForm(QWidget* owner, TMainDataModule& module) : TNoteForm(owner), Module(module)
    {
        Feed = module.OnlineFeed();
        Feed->RequestTick(this, "ALPH");
    }
    ~TListeningForm() override
    {
        FeedLoadedAtDestruction = Module.OnlineFeed() == Feed;
        Feed->UnregisterListener(this);
    }
    TMainDataModule& Module;
    IDataFeed* Feed;
    static inline bool FeedLoadedAtDestruction = false;
};

// Windows still open when the main window is destroyed go before the feeds
// they listen to are unloaded.
TEST_F(MainFormTest, OpenWindowsGoBeforeTheFeedsAreUnloaded)
{
    StartWithTestFeedOnline();
    ASSERT_NE(Module->OnlineFeed(), nullptr);
    RegisterWorkspaceWindowClass("TListeningForm",
                                 [this](QWidget* o) -> QWidget* { return new TListeningForm(o, *Module); });
    Open();
    ASSERT_NE(Form->NewWindow("TListeningForm"), nullptr);
    TListeningForm::FeedLoadedAtDestruction = false;
    Form.reset();
    EXPECT_TRUE(TListeningForm::FeedLoadedAtDestruction);
    EXPECT_EQ(Module->OnlineFeed(), nullptr);
    UnRegisterWorkspaceWindowClass("TListeningForm");
}
#endif

} // namespace

#include "MainFormTest.moc"

// The status bar's clock turns just after each second of the wall clock, by
// a precise timer set anew each time: a coarse timer of a second drifts
// against the wall clock, so the clock now and then showed one second twice
// and skipped the next.
TEST_F(MainFormTest, TheClockTurnsJustAfterEachSecondOfTheWallClock)
{
    TScriptedMainForm& form = Open();
    auto* clock = form.findChild<QTimer*>("tmrClock");
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->timerType(), Qt::PreciseTimer);
    const auto aligned = [&] {
        const int due = (QTime::currentTime().msec() + clock->remainingTime()) % 1000;
        return clock->isActive() && due < 100;
    };
    // Seen after a turn of the clock, not only after the first setting.
    int turns = 0;
    QObject::connect(clock, &QTimer::timeout, &form, [&] { ++turns; });
    ASSERT_TRUE(WaitUntilTrue([&] { return turns > 0 && clock->isActive(); }));
    EXPECT_TRUE(aligned()) << clock->remainingTime();
}

// The main window's commands on the active window with the real main window:
// the chart commands on chart windows fed by a feed of the test, colour
// schemes, the grid export read back by outside readers, printing to PDF,
// the plug-in menus, the help and the outside programs.
#include "tests/TempFolder.h"

#include "app/ChartCommands.h"
#include "app/ChartViewCommands.h"
#include "app/ColorSchemeCommands.h"
#include "app/ConfirmForms.h"
#include "app/ExportCommands.h"
#include "app/GridExport.h"
#include "app/HelpCommands.h"
#include "app/MainForm.h"
#include "app/PluginMenus.h"
#include "app/PrintCommands.h"
#include "app/StrategyCommands.h"
#include "app/TabSheetForm.h"
#include "app/WorkspaceTabs.h"
#include "app/WindowCommands.h"
#include "app/XlsWriter.h"
#include "base/controls/QvPrintDialogs.h"
#include "base/controls/QvPrinter.h"
#include "chartui/PageSetup.h"
#include "chart/ChartTool.h"
#include "chart/ChartValuesProvider.h"
#include "chart/ChartWindow.h"
#include "chart/DateAxis.h"
#include "chart/LineTools.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chart/RectTools.h"
#include "chart/TrendLine.h"
#include "chartui/ChartDataModule.h"
#include "chartui/ChartForm.h"
#include "chartui/ChartProperties.h"
#include "chartui/ChartReport.h"
#include "chartui/PreviewFrame.h"
#include "chartui/StrategyOptimize.h"
#include "chartui/StrategyReportForm.h"
#include "base/controls/QvTextRecorder.h"
#include "core/ApplicationData.h"
#include "core/ColorSchemes.h"
#include "core/DataFrame.h"
#include "core/MainDataModule.h"
#include "core/Symbols.h"
#include "core/TimeSyncService.h"
#include "core/UserPrompts.h"
#include "core/WindowHelpers.h"
#include "core/api/FeedClientService.h"
#include "core/host/FeedRegistry.h"
#include "feedkit/HalvernDataFeed.h"
#include "indicators/studies/ChartIndicator.h"
#include "indicators/studies/ExtendedStudies.h"
#include "indicators/studies/IndicatorRegistry.h"
#include "indicators/strategy/Strategy.h"
#include "platform/ClassRegistry.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/Guid.h"
#include "platform/HandleTable.h"
#include "platform/Registry.h"
#include "platform/SettingsStore.h"
#include "tests/app/KeyPresses.h"
#include "tests/core/GuiTestApp.h"
#include "tests/core/TestModule.h"
#include "tests/core/TestWorkspaceWindows.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QImage>
#include <QTimer>
#include <QPainter>
#include <QMouseEvent>
#include <QPixmap>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableView>
#include <QShortcut>
#include <QStandardItemModel>
#include <QToolBar>
#include <QTreeView>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <functional>
#include <map>

namespace {

// Daily (or weekly) bars of any symbol, answered at once.
class TBarsFeed : public THalvernDataFeed {
public:
    // The ident is fixed, and Provider() gives the same ident as text, which is how charts and
    // symbol groups name this feed. Registration comes last, when the options and the status
    // answer are already in place.
    TBarsFeed() : THalvernDataFeed(nullptr, MakeGUID(0x7A0E46ED, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10))
    {
        Options = dfHistory;
        OnGetStatus = [](THalvernDataFeed*, TDataFeedStatus& s) { s = dsConnected; };
        RegisterDataFeed(this);
    }
    ~TBarsFeed() override { UnregisterDataFeed(this); }
    std::string Provider() { return GUIDToString(GetIdent()); }
    bool GetSymbolInfo(const char* ident, TSymbolInfo& info) override
    {
        // Starting from an empty value clears whatever the caller's structure held, so the fields
        // not set below are zero.
        info = TSymbolInfo{};
        StringToFixedField(ident, info.Ident, sizeof info.Ident);
        info.HistoryAvailable = 1;
        info.HistoryPeriodicity = Periodicity;
        info.TimeZone = -1;
        // Looking up an ident that is not in the map adds it with the value 0, and that is how an
        // ident nobody named gets the default scale.
        info.PriceScale = Scales[ident];
        return true;
    }
    // The whole history is delivered inside the call, from BeginHistory to HistoryCompleted,
    // before it returns. Of the request only the periodicity and interval are used, and they are
    // copied into each bar; the number of bars and their dates come from the feed's own fields.
    bool RequestHistory(IDataFeedListener* listener, const char* ident, const THistoryParams& params) override
    {
        listener->BeginHistory(this, ident);
        for (int i = 0; i < Bars; ++i) {
            // Prices repeat every 17 bars: bar 0 starts at 100, bar 16 at 116, and bar 17 is back
            // at 100, each with Fraction added.
            const double price = 100 + (i % 17) + Fraction;
            // The order is date, open, close, high, low, volume. With a Fraction of 0.37 bar 0 is
            // 100.37, 101.37, 102.37, 99.37 and 1000, the figures the chart report case looks for.
            // Dates step by the feed's periodicity: bar 2 is 45002 when daily and 45014 when
            // weekly.
            THistoryData bar{45000.0 + i * (Periodicity == hpWeekly ? 7 : 1),
                             price,
                             price + 1,
                             price + 2,
                             price - 1,
                             1000,
                             0,
                             params.Periodicity,
                             params.Interval};
            listener->ReceiveHistory(this, ident, bar);
        }
        listener->EndHistory(this, ident);
        listener->HistoryCompleted(this, ident);
        return true;
    }
    // Read anew at each request, so a case can change it between two charts. It sets both what the
    // symbol information says and the distance between the dates.
    uint8_t Periodicity = hpDaily;
    int Bars = 400;
    double Fraction = 0;                   // of every price
    std::map<std::string, uint8_t> Scales; // price scale by ident; psAsIs unless named
};

// A grid page of a tab sheet: a tree view over a model the test fills.
class TGridPage : public TDataFrame, public ISymbolGridPage {
    Q_OBJECT
public:
    // The view is a child widget and goes with the page, while the model is a member that exists
    // before this body runs, so the view can be given its address here.
    explicit TGridPage(QObject* owner = nullptr) : TDataFrame(owner)
    {
        auto* layout = new QVBoxLayout(this);
        View = new QTreeView(this);
        View->setObjectName("grdMain");
        View->setRootIsDecorated(false);
        View->setModel(&Model);
        layout->addWidget(View);
    }
    // Scrolling, streams and editing of symbols do nothing on this page. What the cases use is the
    // grid, its focus and its colour scheme, and these are real.
    void GetScrollInfo(TDataFrameScrollInfo&) override {}
    void SetScrollPosition(int) override {}
    void FocusContent() override { View->setFocus(); }
    void LoadFromStream(TStream&) override {}
    void SaveToStream(TStream&) override {}
    void AddSymbols(const TSymbols&) override {}
    int GetSelectedCount() override { return 0; }
    void GetSelectedSymbols(TSymbols&) override {}
    int GetSymbolCount() override { return Model.rowCount(); }
    void ReplaceSymbol(const TSymbol*, const TSymbol&) override {}
    void DeleteSelected() override {}
    void ShowProperties() override {}
    const QTreeView* Grid() override { return View; }
    // The scheme is copied in both directions, so a case can set Scheme directly before a save.
    void GetColorScheme(TGridColorScheme& scheme) override { scheme.Assign(Scheme); }
    void ApplyColorScheme(const TGridColorScheme& scheme) override { Scheme.Assign(scheme); }

    QStandardItemModel Model;
    QTreeView* View;
    TGridColorScheme Scheme;
};

// A trend line over bars 10 to 50 of the chart's price series.
TTrendLine* AddTrendLine(TOrvelChart& chart)
{
    // The nodes are placed by the dates of bars 10 and 50, so the chart must have loaded its data
    // first, with at least 51 dates. The line belongs to the chart, which is why the cases find it
    // among the chart's children and do not delete it.
    auto* line = new TTrendLine(&chart);
    line->SetSource(chart.MainChart());
    line->SetNodeDate(0, chart.MainChart()->GetDate(10));
    line->SetNodeValue(0, 101);
    line->SetNodeDate(1, chart.MainChart()->GetDate(50));
    line->SetNodeValue(1, 110);
    return line;
}

// The main window with its questions and dialogs answered by the test.
class TScriptedMainForm : public TMainForm {
public:
    using TMainForm::TMainForm;
    // The dialog's own loop is not run: the handler works on the dialog's controls and returns the
    // result. Without a handler each dialog counts as cancelled.
    int ExecDialog(QDialog& dialog) override { return OnDialog ? OnDialog(dialog) : QDialog::Rejected; }
    bool AskYesNo(const std::string& text) override
    {
        Questions.push_back(text);
        return Answer;
    }
    void ShowError(const std::string& text) override { Errors.push_back(text); }
    std::function<int(QDialog&)> OnDialog;
    std::vector<std::string> Questions, Errors;
    bool Answer = true;
};

// Gives each case its own module, main window and temporary home. NewChart and NewGrid open an
// active window to work on, Enabled and Checked read a command's state, Run runs it, and the
// scripted main window answers what the command asks.
class MainCommands : public ::testing::Test {
protected:
    // Window classes, studies and commands are registered before the main window is made. Derived
    // fixtures keep to this order: they register their own commands first and then call this
    // method.
    void SetUp() override
    {
        GuiTestApp();
        RegisterTestWorkspaceWindows();
        TfrmChart::Register();
        TTabSheetForm::Register();
        RegisterClass<TGridPage>();
        RegisterAllStudies();
        RegisterStrategyClass();
        RegisterChartViewCommands();
        RegisterColorSchemeCommands();
        RegisterExportCommands();
        RegisterPrintCommands();
        RegisterHelpCommands();
        // Written before the module is made. The case on plug-in menus relies on it: it expects a
        // submenu of the test feed in the main window and the feed's library already loaded.
        TRegistry reg(HKEY_LOCAL_MACHINE, raInstall);
        if (reg.OpenKey("\\Software\\Orvel\\Halvern\\2.0\\Common", true))
            reg.WriteString("OnLine Data Feed", HV_TESTFEED_PATH);
        Module = std::make_unique<TMainDataModule>(TestModuleOptions(Prompts));
        ASSERT_TRUE(WaitUntilTrue([&] { return Module->Activated(); }));
        Module->stEnvironment().WriteInteger("Startup action", 3);
        Form = std::make_unique<TScriptedMainForm>(*Module, QStringList());
        Form->resize(1200, 900);
        Form->show();
        // Part of the start runs after show() has returned, so a case begins only when that part
        // is done too.
        ASSERT_TRUE(WaitUntilTrue([&] { return Form->DeferredStartDone(); }));
    }
    // The window goes first, since it was made over the module by reference. The page class and
    // the commands are taken back last, when no window is left that could use them.
    void TearDown() override
    {
        Form.reset();
        Module.reset();
        UnRegisterClass(TGridPage::staticMetaObject);
        ClearWindowCommands(); // registered afresh by each case
    }
    // Opens the symbol as a daily chart, makes it the active window and waits for its data. The
    // wait is an EXPECT because an ASSERT cannot stand in a function that returns a value, so the
    // chart is returned even when the wait fails.
    TfrmChart* NewChart(const char* ident)
    {
        auto* chart = static_cast<TfrmChart*>(Form->NewWindow("TfrmChart"));
        chart->OpenSymbol(Feed.Provider(), ident, cpDaily, 0);
        Form->ActivateMdiChild(chart);
        EXPECT_TRUE(WaitUntilTrue([&] { return chart->Chart()->HasLoadedData(); }));
        return chart;
    }
    // Row r holds SYMr, r * 1.5 and a name with markup signs and quotes. Row 3 is SYM3, 4.5 and
    // Name <3> & "more", so an export that does not escape such texts is noticed when it is read
    // back.
    TGridPage& NewGrid(int rows)
    {
        auto* sheet = static_cast<TTabSheetForm*>(
            Form->CreateWorkspaceWindow({"TTabSheetForm", [](QWidget* o) -> QWidget* {
                                             return new TTabSheetForm(o, TGridPage::staticMetaObject);
                                         }}));
        Form->ActivateMdiChild(sheet);
        auto& page = *static_cast<TGridPage*>(sheet->GetActiveFrame());
        page.Model.setHorizontalHeaderLabels({"Symbol", "Last", "Name"});
        for (int r = 0; r < rows; ++r)
            page.Model.appendRow({new QStandardItem(QString("SYM%1").arg(r)),
                                  new QStandardItem(QString::number(r * 1.5)),
                                  new QStandardItem(QString("Name <%1> & \"more\"").arg(r))});
        // The export looks for the grid that has the focus, so the page is returned with its view
        // focused.
        page.View->setFocus();
        return page;
    }
    // The states are brought up to date first; without that the answer could be the one from
    // before the last change of window, selection or data.
    bool Enabled(const char* command)
    {
        Form->UpdateWindowCommands();
        return Form->Command(command)->isEnabled();
    }
    bool Checked(const char* command)
    {
        Form->UpdateWindowCommands();
        return Form->Command(command)->isChecked();
    }
    // Passes on the answer of the main window. A command that cannot run gives false, as Preview
    // Next on the last page does, while a command whose dialog is cancelled still counts as run.
    bool Run(const char* command) { return Form->RunCommand(command); }
    // Runs Export... with its file dialog answered: name in folder, with
    // filter chosen when one is given.
    bool ExportAs(const std::string& folder, const QString& name, const char* filter = nullptr)
    {
        // Folder, name and filter are captured by value because the handler stays in OnDialog
        // after this method has returned.
        Form->OnDialog = [folder, name, filter](QDialog& d) {
            auto* save = qobject_cast<QFileDialog*>(&d);
            EXPECT_TRUE(save);
            // An EXPECT does not leave the handler, so the pointer is tested once more before it
            // is used.
            if (!save)
                return int(QDialog::Rejected);
            save->setDirectory(QString::fromStdString(folder));
            save->selectFile(name);
            if (filter)
                save->selectNameFilter(filter);
            return int(QDialog::Accepted);
        };
        return Run("Export...");
    }

    // The order of the members matters when the fixture goes: they are destroyed from the last to
    // the first. The feed thus leaves the registry after the window and the module, and the
    // temporary home goes last.
    TTempHome FHome{"hv-maincmd"};
    TSilentPrompts Prompts;
    TBarsFeed Feed;
    std::unique_ptr<TMainDataModule> Module;
    std::unique_ptr<TScriptedMainForm> Form;
};

TEST_F(MainCommands, ChartCommandsAreEnabledByTheActiveChartAndItsData)
{
    // Position in this list is position in the Expected strings: the first letter is for Ticks,
    // the third for Daily and the sixteenth for Mervan Cycle. A command added here needs a letter
    // in each row.
    const char* const commands[] = {"Ticks",        "5 Min",          "Daily",
                                    "Weekly",       "Monthly",        "Yearly",
                                    "Show Tail",    "Refresh",        "Trendline",
                                    "Gann Grid",    "Next Symbol",    "CandleStick Patterns",
                                    "Paralel Line", "Alert Intrabar", "Move To New Frame",
                                    "Mervan Cycle"};
    // The rows build on each other. Each Arrange starts from the windows, selection and group the
    // rows before it left, so they cannot be reordered or run alone.
    struct TCase {
        const char* State;
        std::function<void()> Arrange;
        const char* Expected; // one letter per command: 1 enabled
    };
    // Set by the second row and used again by the later ones, which is why the functions capture
    // it by reference.
    TfrmChart* chart = nullptr;
    const TCase cases[] = {
        {"no chart window", [] {}, "0000000000000000"},
        // A daily chart: every bar size up from daily; every tool; no
        // group, no selection.
        {"a daily chart", [&] { chart = NewChart("DAY"); }, "1111111111010001"},
        {"a weekly chart: daily is not offered",
         [&] {
             // The feed is weekly just while this chart loads its data. It goes back to daily at
             // once, because the rows that follow return to the daily chart.
             Feed.Periodicity = hpWeekly;
             NewChart("WEEK");
             Feed.Periodicity = hpDaily;
         },
         "1101111111010001"},
        {"back on the daily chart, a trend line selected",
         [&] {
             // The weekly chart was the active window until now, and the commands follow the
             // active one. The selected line turns on Paralel Line and Alert Intrabar, the 13th
             // and 14th letters.
             Form->ActivateMdiChild(chart);
             chart->Chart()->SetSelectedTool(AddTrendLine(*chart->Chart()));
         },
         "1111111111011101"},
        {"its symbol in a group of two",
         [&] {
             TSymbolGroup* group = Module->ApplicationData().SymbolList()->Add();
             group->Caption = "Majors";
             for (const char* ident : {"DAY", "OTHER"}) {
                 TSymbolGroupItem* item = group->Items()->Add();
                 item->Ident = ident;
                 item->DataFeed = QString::fromStdString(Feed.Provider());
             }
             // The chart refers to the group by its caption, so this text has to equal the Caption
             // given above. Next Symbol, the 11th letter, turns on.
             chart->MainChart()->SetSymbolListName("Majors");
         },
         "1111111111111101"},
        // Selecting the study leaves the tool; the study can move to a pane of its own.
        {"a study sharing the price pane selected",
         [&] {
             const TChartIndicatorClass* average = FindIndicatorClass("TMovingAverage");
             // An ASSERT here leaves just this function and not the test, so the states are still
             // compared after a failure.
             ASSERT_TRUE(average);
             ASSERT_TRUE(TdtmMain::CreateIndicator(chart->Chart(), false, QString(), *average));
             auto studies = chart->Chart()->findChildren<TChartIndicator*>(QString(), Qt::FindDirectChildrenOnly);
             ASSERT_EQ(studies.size(), 1);
             studies[0]->SetSource(0, chart->MainChart()); // as its dialog does
             studies[0]->SetWindow(chart->MainChart()->Window());
             // Making the study active takes the selection from the trend line. Paralel Line goes
             // off, Alert Intrabar stays on, and Move To New Frame turns on because the study
             // shares the window of the price series.
             chart->Chart()->SetActiveChart(studies[0]);
         },
         "1111111111110111"},
        {"the chart at ticks: no candlestick patterns, no refresh before the ticks arrive",
         [&] { chart->Chart()->SetPeriodicityAndInterval(cpTicks, 1); }, "1111111011100111"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.State);
        c.Arrange();
        // The letters are gathered into one string, so a failure shows all sixteen states of the
        // row at once and not just the first that differs.
        std::string states;
        for (const char* command : commands)
            states += Enabled(command) ? '1' : '0';
        EXPECT_EQ(states, c.Expected);
    }
}

TEST_F(MainCommands, PeriodicityZoomAndRangeCommandsDriveTheChart)
{
    TfrmChart* form = NewChart("DAY");
    TOrvelChart& chart = *form->Chart();
    EXPECT_TRUE(Checked("Daily"));
    ASSERT_TRUE(Run("Weekly"));
    // The chart takes the new periodicity at once, while its data may come later; the wait below
    // is needed before the next change.
    EXPECT_EQ(chart.Periodicity(), cpWeekly);
    EXPECT_TRUE(Checked("Weekly"));
    EXPECT_FALSE(Checked("Daily"));
    ASSERT_TRUE(WaitUntilTrue([&] { return chart.HasLoadedData(); }));
    ASSERT_TRUE(Run("Daily"));
    ASSERT_TRUE(WaitUntilTrue([&] { return chart.HasLoadedData(); }));

    // The periodicity submenu holds the commands themselves.
    QMenu* menu = Form->Command("Periodicity")->menu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->actions().contains(Form->Command("Quarterly")));

    // Zoom In is a switch: the first run sets the zoom mode of the mouse and the second goes back
    // to normal. No range was dragged in between, so there is nothing for Zoom Out to undo.
    ASSERT_TRUE(Run("Zoom In"));
    EXPECT_EQ(chart.GetMouseMode(), mmZoom);
    EXPECT_TRUE(Checked("Zoom In"));
    ASSERT_TRUE(Run("Zoom In"));
    EXPECT_EQ(chart.GetMouseMode(), mmNormal);
    EXPECT_FALSE(Enabled("Zoom Out")) << "no zoom to undo";

    const int count = chart.DateAxis()->GetDateCount();
    // Enough dates that the tail can be shorter than the whole range; otherwise Show Tail and Show
    // All Bars could give the same first date.
    ASSERT_GT(count, 100);
    ASSERT_TRUE(Run("Show Tail"));
    const int first = ShowTailFirstIndex(count, chart.width());
    EXPECT_DOUBLE_EQ(chart.DisplayedFirst(), chart.DateAxis()->GetDate(first));
    EXPECT_DOUBLE_EQ(chart.DisplayedLast(), chart.DateAxis()->GetDate(count - 1));
    ASSERT_TRUE(Run("Show All Bars"));
    EXPECT_DOUBLE_EQ(chart.DisplayedFirst(), chart.DateAxis()->GetDate(0));

    // Show Tail's first date by the chart's width: 12 pixels a bar.
    const struct {
        // At 600 pixels 50 bars fit, so of 1000 dates the tail starts at 1000 - 50 = 950. With 10
        // dates the result stops at 0. A width of 0 or 11 has room for no whole bar, yet one bar
        // is shown: index 0 of 1 date and index 99 of 100.
        int Count, Width, First;
    } tails[] = {{1000, 600, 950}, {10, 600, 0}, {1, 0, 0}, {100, 11, 99}};
    for (const auto& t : tails)
        EXPECT_EQ(ShowTailFirstIndex(t.Count, t.Width), t.First) << t.Count << " dates, " << t.Width << " pixels";
}

TEST_F(MainCommands, ToolCommandsToggleThePlacementWithTheStoredDefaults)
{
    TOrvelChart& chart = *NewChart("DAY")->Chart();
    // The command puts no line on the chart yet. It makes a tool that waits as PendingTool to be
    // placed, and the command is checked as long as that tool waits.
    ASSERT_TRUE(Run("Trendline"));
    ASSERT_TRUE(qobject_cast<TTrendLine*>(chart.PendingTool()));
    EXPECT_TRUE(Checked("Trendline"));
    ASSERT_TRUE(Run("Trendline"));
    EXPECT_EQ(chart.PendingTool(), nullptr) << "the second choice cancels";
    EXPECT_TRUE(chart.findChildren<TCustomChartTool*>().isEmpty()) << "and no tool remains";
    EXPECT_EQ(chart.GetMouseMode(), mmNormal);

    // An ellipse with a stored colour takes the place of a waiting trend line.
    {
        // The model is a tool of the same chart, so it lives in a block of its own: it is gone
        // before the commands run and cannot be found among the chart's tools later.
        TEllipseTool model(&chart);
        model.setProperty("Color", QVariant::fromValue<TColor>(MakeColor(0x123456)));
        dtmMain().SaveToolDefaults(model);
    }
    ASSERT_TRUE(Run("Trendline"));
    ASSERT_TRUE(Run("Ellipse"));
    auto* ellipse = qobject_cast<TEllipseTool*>(chart.PendingTool());
    ASSERT_TRUE(ellipse);
    // The colour comes from the stored defaults, because this ellipse is a new object that shares
    // nothing else with the model.
    EXPECT_EQ(ellipse->property("Color").value<TColor>(), MakeColor(0x123456));
    // The trend line that was waiting is deleted and not merely put aside, so one tool at most
    // waits at a time.
    EXPECT_EQ(chart.findChildren<TTrendLine*>().size(), 0);
    EXPECT_TRUE(Checked("Ellipse"));
    EXPECT_FALSE(Checked("Trendline"));
}

TEST_F(MainCommands, SymbolSteppingWrapsAroundTheGroup)
{
    // The chart opens on the middle symbol of the group made below, so both directions have a
    // neighbour before they wrap.
    TfrmChart* form = NewChart("B");
    TSymbolGroup* group = Module->ApplicationData().SymbolList()->Add();
    group->Caption = "Tech";
    for (const char* ident : {"A", "B", "C"}) {
        TSymbolGroupItem* item = group->Items()->Add();
        item->Ident = ident;
        item->DataFeed = QString::fromStdString(Feed.Provider());
    }
    form->MainChart()->SetSymbolListName("Tech");
    // Each step starts from where the last one ended: B goes to C, wraps to A, wraps back to C,
    // then B, then A, and wraps to C once more. Both ends are crossed in both directions.
    const struct {
        const char* Command;
        const char* Expected;
    } steps[] = {{"Next Symbol", "C"},     {"Next Symbol", "A"},     {"Previous Symbol", "C"},
                 {"Previous Symbol", "B"}, {"Previous Symbol", "A"}, {"Previous Symbol", "C"}};
    for (const auto& s : steps) {
        ASSERT_TRUE(Run(s.Command));
        EXPECT_EQ(form->MainChart()->Symbol(), s.Expected) << s.Command;
    }
    // A symbol outside the group steps forward to the first.
    form->MainChart()->SelectSymbol(Feed.Provider(), "ZZZ", true);
    // The chart keeps the group's name though its symbol is no member, so the command stays
    // enabled and has a place to go to.
    ASSERT_TRUE(Run("Next Symbol"));
    EXPECT_EQ(form->MainChart()->Symbol(), "A");
    // Index arithmetic on its own.
    EXPECT_EQ(SteppedSymbolIndex(-1, 3, false), 2);
    // The line above has index -1, a symbol that is not in the group: stepping back from it gives
    // the last of 3, index 2. Here a group of one steps from 0 round to 0.
    EXPECT_EQ(SteppedSymbolIndex(0, 1, true), 0);
}

TEST_F(MainCommands, RemovalAlertModesPatternsAndTheMervanCycle)
{
    TfrmChart* form = NewChart("DAY");
    TOrvelChart& chart = *form->Chart();
    // Puts one of each kind on the chart: a study, a horizontal line and a trend line, which is
    // also the selected tool. The patterns command is a switch, so this must be called while no
    // patterns are shown, or it would take them away.
    auto addObjects = [&] {
        ASSERT_TRUE(Run("CandleStick Patterns"));
        new THorizontalLine(&chart);
        chart.SetSelectedTool(AddTrendLine(chart));
    };
    addObjects();
    // The command is expected to do more than add the study: the price series is drawn as
    // candlesticks too.
    EXPECT_EQ(chart.MainChart()->Style(), csCandleSticks);
    EXPECT_TRUE(Checked("CandleStick Patterns"));

    // Alert modes of the selected tool.
    ASSERT_TRUE(Run("Alert Intrabar"));
    // The alert mode belongs to the interface and not to the tool class, hence the cast. The two
    // alert commands exclude each other, so one checked means the other is not.
    auto* provider = dynamic_cast<IChartValuesProvider*>(chart.SelectedTool());
    EXPECT_EQ(provider->GetEventsMode(), emOnEveryTick);
    EXPECT_TRUE(Checked("Alert Intrabar"));
    EXPECT_FALSE(Checked("Alert On Close"));

    // A parallel copy of the selected line.
    ASSERT_TRUE(Run("Paralel Line"));
    // Direct children only: the line selected by addObjects and its copy make two. The horizontal
    // line is of another class and is not counted.
    EXPECT_EQ(chart.findChildren<TTrendLine*>(QString(), Qt::FindDirectChildrenOnly).size(), 2);

    ASSERT_TRUE(Run("Remove All Drawing Tools"));
    EXPECT_TRUE(chart.findChildren<TCustomChartTool*>().isEmpty());
    EXPECT_TRUE(Checked("CandleStick Patterns")) << "studies stay";

    // Remove All Analysis Tools asks first; No keeps everything.
    addObjects();
    bool asked = false;
    Form->OnDialog = [&](QDialog& d) {
        auto* confirm = qobject_cast<TConfirmForm*>(&d);
        asked = confirm != nullptr;
        // The box is ticked although the dialog is then cancelled, and nothing may be removed all
        // the same. The second run below expects the question again, so a cancelled dialog must
        // not have switched it off.
        if (confirm)
            confirm->cbxAskNextTime->setChecked(true);
        return QDialog::Rejected;
    };
    // The command counts as run even when its question is cancelled, so the result alone does not
    // tell whether anything was removed; the tools on the chart do.
    ASSERT_TRUE(Run("Remove All Analysis Tools"));
    EXPECT_TRUE(asked);
    EXPECT_FALSE(chart.findChildren<TCustomChartTool*>().isEmpty());
    Form->OnDialog = [&](QDialog& d) {
        qobject_cast<TConfirmForm*>(&d)->cbxAskNextTime->setChecked(true);
        return QDialog::Accepted;
    };
    ASSERT_TRUE(Run("Remove All Analysis Tools"));
    // Ticking cbxAskNextTime and accepting stores false here, that is, the question is not put
    // again. The later part of this case depends on it.
    EXPECT_FALSE(Module->stEnvironment().ReadBool("Ask remove analysis tools", true));
    // Lists the classes of the studies, strategies, series and tools directly on the chart. A
    // result of TMainChart alone means that the price series is all that is left.
    auto remaining = [&] {
        QStringList names;
        for (QObject* o : chart.children())
            if (qobject_cast<TCustomChartGraphics*>(o) || qobject_cast<TCustomChartTool*>(o))
                names << o->metaObject()->className();
        return names.join(' ').toStdString();
    };
    EXPECT_EQ(remaining(), "TMainChart");

    // With the question off, studies, strategies and tools go at once.
    addObjects();
    ASSERT_TRUE(Run("Mervan Cycle"));
    // The strategy is looked up by its object name; the same text is also the name of the property
    // read below.
    auto* cycle = chart.findChild<TStrategy*>("MervanCycle");
    ASSERT_TRUE(cycle);
    EXPECT_TRUE(cycle->property("MervanCycle").toBool());
    // The strategy is drawn over the prices, in the window of the main series, and not in a window
    // of its own.
    EXPECT_EQ(cycle->Window(), chart.MainChart()->Window());
    // From here on any dialog the main window runs is a failure. The handler still has to return a
    // result, and Rejected would keep the tools, so the check after it would fail as well.
    Form->OnDialog = [](QDialog&) -> int {
        ADD_FAILURE() << "no question";
        return QDialog::Rejected;
    };
    ASSERT_TRUE(Run("Remove All Analysis Tools"));
    EXPECT_EQ(remaining(), "TMainChart");

    // Mervan Cycle toggles; CandleStick Patterns too.
    ASSERT_TRUE(Run("Mervan Cycle"));
    // The first run adds the strategy to the empty chart and the second takes it away again.
    ASSERT_TRUE(Run("Mervan Cycle"));
    EXPECT_EQ(chart.findChild<TStrategy*>("MervanCycle"), nullptr);
    ASSERT_TRUE(Run("CandleStick Patterns"));
    ASSERT_TRUE(Run("CandleStick Patterns"));
    EXPECT_FALSE(Checked("CandleStick Patterns"));
}

TEST_F(MainCommands, ChartStyleBoxFollowsAndSetsTheMainChart)
{
    TfrmChart* form = NewChart("DAY");
    auto* box = Form->findChild<QComboBox*>("cbxChartStyle");
    ASSERT_TRUE(box);
    ASSERT_EQ(box->count(), 9);
    // The signal is raised by hand and names no sub-window. The box must still show the style of
    // the chart, which is the active window all the while.
    QMetaObject::invokeMethod(Form->MdiArea(), "subWindowActivated", Q_ARG(QMdiSubWindow*, nullptr));
    EXPECT_TRUE(box->isEnabled());
    EXPECT_EQ(box->currentIndex(), int(form->MainChart()->Style()));
    // Setting the index from code does not make a combo box emit activated, which Qt keeps for the
    // user's choice, so the signal is emitted below as a click would do it. Index 2 stands for the
    // line on close.
    box->setCurrentIndex(2);
    emit box->activated(2);
    EXPECT_EQ(form->MainChart()->Style(), csLineOnClose);
}

// The chart commands a trader reaches by key, the main menu's Insert
// Strategy..., and the tool bar's menu buttons that open on a click.
TEST_F(MainCommands, ChartCommandsHaveTheirKeysAndMenusOpenOnAClick)
{
    const std::pair<const char*, const char*> keys[] = {
        {"Insert Analysis Tools...", "F7"}, {"Insert Strategy...", "Ctrl+F7"}, {"Optimize Strategy", "Ctrl+Shift+O"}};
    for (const auto& [command, key] : keys)
        EXPECT_EQ(Form->Command(command)->shortcut(), QKeySequence(key)) << command;
    bool inInsertMenu = false;
    // Titles in the menu bar may carry an & that marks the access key, so it is taken out before
    // the comparison.
    for (QAction* title : Form->menuBar()->actions())
        if (title->text().remove('&') == "Insert" && title->menu())
            inInsertMenu = title->menu()->actions().contains(Form->Command("Insert Strategy..."));
    EXPECT_TRUE(inInsertMenu);
    for (const char* command : {"Color Schemes", "Chart Templates"}) {
        int buttons = 0;
        // widgetForAction gives null for a bar that does not hold the command, so the count is of
        // the bars that show it as a button. At least one is needed, or the loop would pass
        // without having checked anything.
        for (QToolBar* bar : Form->findChildren<QToolBar*>())
            if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(Form->Command(command)))) {
                ++buttons;
                EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup) << command;
            }
        EXPECT_GT(buttons, 0) << command;
    }
}

TEST_F(MainCommands, ColorSchemesAreSavedAppliedAndDeletedForTheActiveKindOfWindow)
{
    TfrmChart* form = NewChart("DAY");
    // Sets the handler that types the name and then runs the command. The name is captured by
    // value because the handler stays in place after the call.
    auto saveAs = [&](const QString& name) {
        Form->OnDialog = [name](QDialog& d) {
            auto* layout = qobject_cast<TLayoutForm*>(&d);
            EXPECT_TRUE(layout);
            if (!layout)
                return int(QDialog::Rejected);
            layout->cbxName->setCurrentText(name);
            return int(QDialog::Accepted);
        };
        return Run("Save Color Scheme...");
    };
    form->Chart()->SetColor(MakeColor(0x102030));
    ASSERT_TRUE(saveAs("Night"));
    EXPECT_EQ(GetChartColorSchemeNames(), std::vector<std::string>{"Night"});
    EXPECT_TRUE(Form->Questions.empty());

    // The same name in other letters asks; No writes nothing.
    form->Chart()->SetColor(MakeColor(0x405060));
    // The stored scheme is Night and the name typed is NIGHT. With No as the answer the new colour
    // 0x405060 must not reach the store, which is read back below as 0x102030.
    Form->Answer = false;
    ASSERT_TRUE(saveAs("NIGHT"));
    ASSERT_EQ(Form->Questions.size(), 1u);
    EXPECT_EQ(Form->Questions[0], "Color Scheme already exists. Rewrite it?");
    TChartColorScheme stored;
    ReadChartColorScheme("Night", stored);
    EXPECT_EQ(stored.Color, MakeColor(0x102030));

    // Chosen from the submenu, the scheme colours the chart.
    QMenu* menu = Form->Command("Color Schemes")->menu();
    ASSERT_TRUE(menu);
    // The menu is not opened here, so the signal that has it list the schemes is emitted by hand.
    // It is needed again after each change of the active window or of the stored schemes.
    emit menu->aboutToShow();
    QAction* night = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == "Night")
            night = a;
    ASSERT_TRUE(night);
    night->trigger();
    // The chart had 0x405060 since the refused save, so this value can only come from the stored
    // scheme.
    EXPECT_EQ(form->Chart()->Color(), MakeColor(0x102030));

    // A grid window lists and saves grid schemes.
    TGridPage& page = NewGrid(2);
    // NewGrid made the grid window the active one. The same commands therefore now save and list
    // grid schemes, and the chart's Night is no longer offered.
    page.Scheme.HeaderColor = MakeColor(0xABCDEF);
    Form->Answer = true;
    ASSERT_TRUE(saveAs("Paper"));
    EXPECT_EQ(GetGridColorSchemeNames(), std::vector<std::string>{"Paper"});
    emit menu->aboutToShow();
    QStringList names;
    for (QAction* a : menu->actions())
        names << a->text();
    EXPECT_TRUE(names.contains("Paper"));
    EXPECT_FALSE(names.contains("Night"));

    // Delete... removes what is selected.
    Form->ActivateMdiChild(form);
    // The chart is active again, so the list holds the one chart scheme and leaves out the grid's
    // Paper. That is checked before the row is selected, because the first row is then sure to be
    // Night.
    Form->OnDialog = [](QDialog& d) {
        auto* del = qobject_cast<TDeleteAnyForm*>(&d);
        EXPECT_TRUE(del && del->lblList->count() == 1);
        if (!del)
            return int(QDialog::Rejected);
        del->lblList->item(0)->setSelected(true);
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(Run("Delete Color Schemes"));
    EXPECT_TRUE(GetChartColorSchemeNames().empty());
    EXPECT_EQ(GetGridColorSchemeNames(), std::vector<std::string>{"Paper"});
}

// A template saved from one chart and named the default template of the
// chart properties is applied to a new chart window when its first symbol
// is added through those properties.
TEST_F(MainCommands, TheTemplateChosenInANewSeriesPropertiesIsApplied)
{
    TfrmChart* source = NewChart("DAY");
    const TChartIndicatorClass* average = FindIndicatorClass("TMovingAverage");
    ASSERT_TRUE(average);
    ASSERT_TRUE(TdtmMain::CreateIndicator(source->Chart(), false, QString(), *average));
    auto studies = source->Chart()->findChildren<TChartIndicator*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(studies.size(), 1);
    // The study gets its source and window by hand, as it was made without its dialog. The check
    // at the end depends on it: the template must carry a study that is drawn from the main
    // series.
    studies[0]->SetSource(0, source->MainChart());
    studies[0]->SetWindow(source->MainChart()->Window());
    Form->OnDialog = [](QDialog& d) {
        auto* layout = qobject_cast<TLayoutForm*>(&d);
        if (!layout)
            return int(QDialog::Rejected);
        layout->cbxName->setCurrentText("Averaged");
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(Run("Save As Template..."));
    Module->stEnvironment().WriteString("Default Template", "Averaged");

    // The chart properties of a new series, taken as they come.
    struct TRestore {
        // The function is a static member shared by all chart windows, and so by later cases. A
        // destructor puts it back, which also works when an ASSERT leaves the test early.
        decltype(TfrmChart::ExecuteChartProperties) Saved = TfrmChart::ExecuteChartProperties;
        ~TRestore() { TfrmChart::ExecuteChartProperties = Saved; }
    } restore;
    // Inside this function the unqualified name is the free function of the chart properties and
    // not the static member being set, so the call does not come back here.
    TfrmChart::ExecuteChartProperties = [](TMainChart* series, int index, int count, bool shown, std::string& name) {
        return ExecuteChartProperties(series, index, count, shown, name);
    };
    auto* target = static_cast<TfrmChart*>(Form->NewWindow("TfrmChart"));
    TSymbols symbols;
    TSymbol& symbol = symbols.Add();
    symbol.DataFeed = Feed.Provider();
    symbol.Ident = "OTHER";
    // The window is new and has no series yet. Adding the first symbol makes its main series, and
    // the default template is applied on the way.
    target->AddSymbols(symbols, true);
    ASSERT_TRUE(target->MainChart());
    EXPECT_EQ(target->MainChart()->Symbol(), "OTHER");
    const auto applied = target->Chart()->findChildren<TChartIndicator*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(applied.size(), 1) << "the template's study";
    EXPECT_STREQ(applied[0]->metaObject()->className(), "TMovingAverage");
    // The study's source must be the series of the new window; the series of the chart the
    // template was saved from would be wrong here.
    EXPECT_EQ(applied[0]->GetSource(0), target->MainChart());
}

// The main window with the chart window's own commands, as the program has
// them: Format Selected Object... opens the selected object's properties.
class MainChartCommands : public MainCommands {
protected:
    // Registered before the base method makes the main window. TearDown clears the commands, so
    // this is needed for each case and not once for the program.
    void SetUp() override
    {
        RegisterChartCommands();
        MainCommands::SetUp();
    }
};

// The first double click on a study's line opens its properties, though the
// main window's commands still have the state from before the click (no
// object was selected).
TEST_F(MainChartCommands, TheFirstDoubleClickOnAStudysLineOpensItsProperties)
{
    TfrmChart* form = NewChart("DAY");
    const TChartIndicatorClass* average = FindIndicatorClass("TMovingAverage");
    ASSERT_TRUE(average);
    ASSERT_TRUE(TdtmMain::CreateIndicator(form->Chart(), false, QString(), *average));
    auto* study = form->Chart()->findChild<TChartIndicator*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(study);
    TOrvelChart& chart = *form->Chart();
    chart.SetMouseMode(mmNormal); // the arrow, whatever an earlier case left
    // Nothing may be selected before the click; otherwise the command would already be enabled and
    // the case would prove nothing about the first double click.
    chart.SetActiveChart(nullptr);
    ASSERT_FALSE(Enabled("Format Selected Object...")) << "nothing selected yet";
    QImage image(chart.size(), QImage::Format_RGB32);
    {
        QPainter painter(&image);
        // The chart is painted into an image first, since the search below goes by where the
        // study's line was drawn in its plot.
        chart.PaintChart(painter, chart.rect(), pmScreen);
    }
    const QRect plot = study->Window()->PlotRect();
    QPoint at(-1, -1);
    // The search goes column by column from the middle of the plot to its right edge, 10 pixels
    // off the top and bottom. A point that also hits the price series is passed over, because a
    // click there could select the series. The break ends the column, and the test of at.x() ends
    // the search.
    for (int x = plot.left() + plot.width() / 2; x < plot.right() && at.x() < 0; ++x)
        for (int y = plot.top() + 10; y < plot.bottom() - 10; ++y)
            if (study->HitTest(x, y) && !form->MainChart()->HitTest(x, y)) {
                at = {x, y};
                break;
            }
    ASSERT_GE(at.x(), 0) << "the line is painted";
    QString opened;
    QTimer watch;
    // The properties dialog runs a loop of its own, so the click does not return while it is open.
    // The timer still fires in that loop: it notes the title and closes the dialog.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            opened = d->windowTitle();
            d->reject();
        }
    });
    watch.start(5);
    const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), chart.mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&chart, &e);
    };
    // The order is the one in which Qt delivers a double click: press, release, double click,
    // release. The buttons are those held after the event, hence none for a release.
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    EXPECT_EQ(chart.ActiveChart(), study);
    EXPECT_TRUE(opened.endsWith(" Properties")) << opened.toStdString();
}

// Keys typed in an empty new workspace go to none of the hidden workspace's
// windows: Return opens no properties of the hidden chart's selected line,
// Delete leaves it, and typing reaches nothing there, whatever had the focus
// before the switch.
TEST_F(MainChartCommands, KeysInAnEmptyWorkspaceReachNoHiddenWindow)
{
    TfrmChart* form = NewChart("DAY");
    TTrendLine* line = AddTrendLine(*form->Chart());
    form->Chart()->SetSelectedTool(line);
    // The application has a focus widget only while one of its windows is active. The chart must
    // really hold the focus before the switch, or the keys could miss it for another reason.
    QApplication::setActiveWindow(Form.get());
    form->Chart()->setFocus();
    ASSERT_TRUE(WaitUntilTrue([&] { return QApplication::focusWidget() == form->Chart(); }));
    ASSERT_TRUE(Enabled("Format Selected Object...")) << "on the chart shown";
    // The new workspace is empty, and the switch hides the chart's window. The chart itself lives
    // on with its line selected, which is what makes a stray key dangerous.
    Form->Tabs().NewWorkspace();
    ASSERT_TRUE(WindowFrame(form)->isHidden());
    QStringList opened;
    QTimer watch;
    // Should a key open a dialog after all, the timer notes its title and closes it, so the case
    // fails with a message and does not hang.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            opened << d->windowTitle();
            d->reject();
        }
    });
    watch.start(5);
    PressKey(Form.get(), Qt::Key_Return);
    // Letters alone, because TypeText works out each key from its distance to a. The Return that
    // follows would confirm anything the typing had opened.
    TypeText(Form.get(), "dlta");
    PressKey(Form.get(), Qt::Key_Return);
    PressKey(Form.get(), Qt::Key_Delete);
    PressKey(Form.get(), Qt::Key_Right);
    // Lets events that are still waiting run, so a late effect of the keys is counted as well.
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.isEmpty()) << opened.join(", ").toStdString();
    EXPECT_FALSE(Enabled("Format Selected Object...")) << "nothing shown is selected";
    EXPECT_EQ(Form->ActiveChartForm(), nullptr);
    // The line would be gone if Delete had reached the hidden chart.
    EXPECT_EQ(form->Chart()->SelectedTool(), line) << "the hidden line is still there and selected";
    const QWidget* focus = QApplication::focusWidget();
    EXPECT_FALSE(focus && WindowFrame(form)->isAncestorOf(focus)) << "the hidden chart keeps the focus";
}

class MainStrategyCommands : public MainCommands {
protected:
    // Like the other derived fixture, it registers before the base method makes the main window.
    void SetUp() override
    {
        RegisterStrategies();
        MainCommands::SetUp();
    }
};

// With two strategies on the chart, Strategy Report and Optimize Strategy...
// act on the selected one without asking; with none selected they ask in a
// dialog named by the command, and act on the one picked (Cancel: on none).
TEST_F(MainStrategyCommands, StrategyCommandsTakeTheSelectedStrategyOrAsk)
{
    TfrmChart* form = NewChart("DAY");
    TOrvelChart& chart = *form->Chart();
    TStrategy* strategies[2];
    // Both strategies get a rule for buying and selling, the main series as source and its window.
    // They differ in the name, and the name is how the case tells which one was used.
    for (int i = 0; i < 2; ++i) {
        strategies[i] = new TStrategy(&chart);
        strategies[i]->SetStrategyName(i == 0 ? "First" : "Second");
        strategies[i]->AddRule(*FindIndicatorClass("TChanBrkOutIntraBar"))->SetEventTypes(etBuy | etSell);
        strategies[i]->SetSource(0, chart.MainChart());
        strategies[i]->SetWindow(chart.MainChart()->Window());
    }
    // The strategy each run acted on: the report it opened, the wizard it named.
    const auto reported = [&]() -> QString {
        // Takes the report from the active sub-window. When no report was opened the chart is
        // still the active one, and the result is an empty string, which is what the cancelled
        // case expects.
        auto* area = Form->findChild<QMdiArea*>();
        auto* report = area && area->activeSubWindow()
                           ? qobject_cast<TfrmStratReport*>(area->activeSubWindow()->widget())
                           : nullptr;
        return report && report->Strategy() ? report->Strategy()->GetName() : QString();
    };
    // All three rows are run for each of the two commands, six runs in all. In the first row a
    // dialog would be cancelled, so the name Second shows that none was needed.
    const struct {
        const char* why;
        TStrategy* selected;
        const char* pick; // in the dialog; nullptr: Cancel
        const char* want; // empty: none acted on
    } cases[] = {
        {"the selected one, without asking", strategies[1], nullptr, "Second"},
        {"none selected: the one picked", nullptr, "Second", "Second"},
        {"none selected, the question cancelled", nullptr, nullptr, ""},
    };
    for (const char* command : {"Strategy Report", "Optimize Strategy"})
        for (const auto& k : cases) {
            SCOPED_TRACE(std::string(command) + ": " + k.why);
            // The run before may have opened a report, which is then the active window, so the
            // chart is brought back first.
            Form->ActivateMdiChild(form);
            // With the main series as the active chart no strategy is selected, which is the state
            // in which the commands ask.
            chart.SetActiveChart(k.selected ? static_cast<TCustomChartGraphics*>(k.selected) : chart.MainChart());
            QString asked, optimised;
            QStringList offered;
            // The question, whether the main window runs it or it shows on its own.
            const auto answer = [&](QDialog& d) {
                // Notes the title and the names offered before it answers, so the checks after the
                // run also see what a cancelled dialog had offered.
                asked = d.windowTitle();
                auto* list = d.findChild<QListWidget*>("lstStrategies");
                for (int i = 0; list && i < list->count(); ++i)
                    offered << list->item(i)->text();
                if (!k.pick || !list)
                    return int(QDialog::Rejected);
                // The names must match in full. If the name is not listed, value(0) gives a null
                // item and nothing is selected.
                list->setCurrentItem(list->findItems(k.pick, Qt::MatchExactly).value(0));
                return int(QDialog::Accepted);
            };
            Form->OnDialog = answer;
            // The wizard, run by the optimiser itself, names the strategy.
            QTimer watch;
            // Catches dialogs that run their own loop. The wizard gives the strategy's name and is
            // closed; any other modal dialog is taken for the question and gets the same answer as
            // one run by the main window.
            QObject::connect(&watch, &QTimer::timeout, [&] {
                auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (auto* w = qobject_cast<TfrmOptimize*>(d)) {
                    optimised = w->lblStrategy->text();
                    w->reject();
                } else if (d) {
                    d->done(answer(*d));
                }
            });
            watch.start(5);
            ASSERT_TRUE(Run(command));
            // No question leaves the title empty, and a question must carry the name of its
            // command.
            EXPECT_EQ(asked, k.selected ? QString() : QString(command));
            // Sorted because the order of the names in the dialog is not what this case is about.
            offered.sort();
            if (!k.selected) {
                EXPECT_EQ(offered, QStringList({"First", "Second"}));
            }
            // The two commands show their strategy in different places: the report in the active
            // window, the optimiser in the label of its wizard.
            EXPECT_EQ(QString::compare(command, "Strategy Report") == 0 ? reported() : optimised, k.want);
        }
}

// What a Python script prints of an .xls file read with Debian's xlrd; the
// script has the first sheet as s.
QString Xlrd(const QString& file, const char* script)
{
    QProcess python;
    // The full path picks the system's own Python, the one that Debian's xlrd package is installed
    // for. The file is handed over as an argument and not written into the script, so its name
    // needs no quoting.
    python.start("/usr/bin/python3", {"-c",
                                      QString("import sys, xlrd, json\n"
                                              "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n") +
                                          script,
                                      file});
    EXPECT_TRUE(python.waitForFinished(120000)) << "python3-xlrd runs";
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

// Reads an .xls file with Debian's xlrd: every cell as text, one line per row.
QString XlrdCells(const QString& file)
{
    return Xlrd(
        file, "print(json.dumps([[str(c.value) for c in s.row(r)] for r in range(s.nrows)], separators=(',', ':')))\n");
}

// Writes the captions as the first row and the data after them, the shape in which the Python
// scripts print what they read, so the two strings can be compared directly.
QString TableJson(const TGridTable& table)
{
    QJsonArray rows;
    rows.append(QJsonArray::fromStringList(table.Captions));
    for (const QStringList& r : table.Rows)
        rows.append(QJsonArray::fromStringList(r));
    return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

// The chart's picture is written in the format its extension names; a name
// with an extension the chart cannot write is told, and nothing is written.
TEST_F(MainCommands, ExportWritesTheChartPictureOrSaysTheExtensionIsUnsupported)
{
    NewChart("DAY");
    const TTempFolder dir("hv-export-picture");
    for (const auto& [name, written] : {std::pair{"chart.gif", true}, std::pair{"chart.png", false}}) {
        SCOPED_TRACE(name);
        // The main window's errors pile up over the runs, and each run is to be judged by its own.
        Form->Errors.clear();
        // The command counts as run for .png too. That the picture could not be written is told
        // through ShowError and not through this result.
        ASSERT_TRUE(ExportAs(dir.Path(), name));
        const QString file = QString::fromStdString(dir / name);
        EXPECT_EQ(QFile::exists(file) && QFileInfo(file).size() > 0, written);
        if (written)
            EXPECT_TRUE(Form->Errors.empty());
        else {
            ASSERT_EQ(Form->Errors.size(), 1u);
            // The message has to name the extension that was refused, in quotes and with its dot.
            EXPECT_NE(Form->Errors[0].find("\".png\""), std::string::npos) << Form->Errors[0];
        }
    }
}

TEST_F(MainCommands, ExportWritesTheFocusedGridAsExcelOrHtml)
{
    TGridPage& page = NewGrid(40);
    // Moving Name to the front makes the shown order Name, Symbol, Last, and hiding Last leaves
    // Name and Symbol. The model still has Symbol, Last, Name, so an export that followed the
    // model would be seen.
    page.View->header()->moveSection(2, 0); // shown first
    page.View->setColumnHidden(1, true);
    EXPECT_EQ(FocusedGrid(*Form), page.View);
    ASSERT_TRUE(Enabled("Export..."));
    // The table is read from the view and serves as the expected content of both files. The two
    // checks below pin it down first, so it is not merely compared with itself.
    const TGridTable table = ReadGridTable(*page.View);
    ASSERT_EQ(table.Captions, (QStringList{"Name", "Symbol"}));
    EXPECT_EQ(table.Rows[3], (QStringList{"Name <3> & \"more\"", "SYM3"}));

    const TTempFolder dir("hv-export");
    auto exportAs = [&](const QString& name, const char* filter) { return ExportAs(dir.Path(), name, filter); };
    // A name without extension takes the filter's.
    ASSERT_TRUE(exportAs("quotes", "Excel File (*.xls)"));
    const QString xls = QString::fromStdString(dir / "quotes.xls");
    ASSERT_TRUE(QFile::exists(xls));
    EXPECT_EQ(XlrdCells(xls), TableJson(table));

    ASSERT_TRUE(exportAs("page", "HTML Document (*.html *.htm)"));
    const QString html = QString::fromStdString(dir / "page.html");
    ASSERT_TRUE(QFile::exists(html));
    QProcess python;
    // The page is read by Python's own HTML parser, which turns character references back into
    // text. The names with <, > and & therefore compare equal only when the export escaped them.
    python.start("/usr/bin/python3", {"-c",
                                      "import sys, json\n"
                                      "from html.parser import HTMLParser\n"
                                      "class P(HTMLParser):\n"
                                      "  rows = []\n"
                                      "  cell = None\n"
                                      "  def handle_starttag(self, t, a):\n"
                                      "    if t == 'tr': self.rows.append([])\n"
                                      "    if t in ('td', 'th'): self.cell = ''\n"
                                      "  def handle_endtag(self, t):\n"
                                      "    if t in ('td', 'th'): self.rows[-1].append(self.cell); self.cell = None\n"
                                      "  def handle_data(self, d):\n"
                                      "    if self.cell is not None: self.cell += d\n"
                                      "p = P(convert_charrefs=True)\n"
                                      "p.feed(open(sys.argv[1], encoding='utf-8').read())\n"
                                      "print(json.dumps(p.rows, separators=(',', ':')))\n",
                                      html});
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(), TableJson(table));

    // The rule for names typed without an extension.
    EXPECT_EQ(ExportFileName("/t/a", true), "/t/a.xls");
    EXPECT_EQ(ExportFileName("/t/a", false), "/t/a.html");
    // A name that has an extension is kept as it is, even where the flag asks for Excel, as here.
    EXPECT_EQ(ExportFileName("/t/a.htm", true), "/t/a.htm");

    // A chart window exports itself as a picture of the chosen format.
    NewChart("DAY");
    ASSERT_TRUE(Enabled("Export..."));
    ASSERT_TRUE(exportAs("chart", "GIF Image (*.gif)"));
    QProcess file;
    // The file tool judges by the content, so a picture of another format under the name chart.gif
    // would not pass.
    file.start("file", {"-b", QString::fromStdString(dir / "chart.gif")});
    ASSERT_TRUE(file.waitForFinished(60000));
    const QByteArray kind = file.readAllStandardOutput();
    EXPECT_TRUE(kind.startsWith("GIF image data")) << "the default extension is .gif: " << kind.toStdString();
}

// A grid is written as its name's type says (a .csv as comma-separated
// values), and under a name of another type as the filter chosen.
TEST_F(MainCommands, ExportWritesTheFormatTheNamesTypeSaysElseTheChosenOne)
{
    TGridPage& page = NewGrid(12);
    ASSERT_EQ(FocusedGrid(*Form), page.View);
    const TGridTable table = ReadGridTable(*page.View);
    const TTempFolder dir("hv-export-kind");
    const char* const excel = "Excel File (*.xls)";
    const char* const html = "HTML Document (*.html *.htm)";
    // The name and the filter disagree in the first four rows, and the name decides; upper.CSV
    // shows that letter case does not matter. The types .txt and .dat are none the grid export
    // knows, so there the filter decides.
    const struct {
        const char* Name;
        const char* Filter;
        const char* Kind; // "xls", "html" or "csv"
    } cases[] = {
        {"grid.csv", html, "csv"}, {"upper.CSV", excel, "csv"}, {"grid.htm", excel, "html"},
        {"grid.xls", html, "xls"}, {"grid.txt", excel, "xls"},  {"grid.dat", html, "html"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        // The filter is chosen first, then the name typed, as a user does.
        Form->OnDialog = [&](QDialog& d) {
            auto* save = qobject_cast<QFileDialog*>(&d);
            if (!save)
                return int(QDialog::Rejected);
            save->setDirectory(QString::fromStdString(dir.Path()));
            save->selectNameFilter(k.Filter);
            save->selectFile(k.Name);
            return int(QDialog::Accepted);
        };
        ASSERT_TRUE(Run("Export..."));
        // The name is opened exactly as it was typed: grid.txt keeps its name and gets no second
        // extension although it holds an Excel file.
        QFile f(QString::fromStdString(dir / k.Name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The kind is told from how the content starts and not from the name. Anything that is
        // neither of the first two counts as csv, so that answer is weak by itself; grid.csv is
        // therefore read back in full below.
        const QString kind = bytes.startsWith("\xD0\xCF\x11\xE0") ? "xls"
                             : bytes.startsWith("<!DOCTYPE html") ? "html"
                                                                  : "csv";
        EXPECT_EQ(kind, k.Kind);
    }
    // The comma-separated file reads back as the grid's texts, quotes and
    // separators in cells kept.
    QProcess python;
    // Opened with newline='' so that the csv module sees the line ends itself, as it asks for.
    python.start("/usr/bin/python3", {"-c",
                                      "import sys, csv, json\n"
                                      "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8', newline='')))\n"
                                      "print(json.dumps(rows, separators=(',', ':')))\n",
                                      QString::fromStdString(dir / "grid.csv")});
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(), TableJson(table));
    // A cell is quoted where it has to be: x, y because of its comma, and the second cell because
    // of its quotes, which are doubled inside. The captions a and b stay bare, and each line, the
    // last one too, ends with a carriage return and a line feed.
    EXPECT_EQ(GridTableCsv({{"a", "b"}, {{"x, y", " \"q\""}}, {}}), "a,b\r\n\"x, y\",\" \"\"q\"\"\"\r\n");
}

// The cells of the first two rows of an .xls file and how many cells below
// its first row and left column are numbers, as Debian's xlrd reads them:
// texts as "t:text", numbers as "n:value".
QString XlrdTypedCells(const QString& file)
{
    // The last line printed holds two counts: the cells below the captions and to the right of the
    // first column, and how many of them are numbers. Equal counts mean that all of them are. A
    // cell of another type shows as a question mark.
    return Xlrd(file, "kind = {xlrd.XL_CELL_TEXT: 't', xlrd.XL_CELL_NUMBER: 'n'}\n"
                      "for r in range(2):\n"
                      "  print('|'.join(kind.get(c.ctype, '?') + ':' + str(c.value) for c in s.row(r)))\n"
                      "cells = [s.cell(r, c) for r in range(1, s.nrows) for c in range(1, s.ncols)]\n"
                      "print(len(cells), sum(c.ctype == xlrd.XL_CELL_NUMBER for c in cells))\n");
}

// The chart report's export has the bars' dates first and its prices in
// the symbol's decimals, as the report shows them; an Excel file has the
// prices and volumes as numbers and the dates as the report writes them.
TEST_F(MainCommands, ChartReportExportsTheDatesAndThePricesInTheSymbolsDecimals)
{
    // The fraction gives each price decimals, without which whole prices would hide a wrong scale.
    Feed.Fraction = 0.37;
    // Two symbols are tried: ASIS is not in the map and gets the default scale, and CENTS has one
    // of its own. For these prices both are to show two decimals.
    Feed.Scales = {{"CENTS", ps100th}};
    const TTempFolder dir("hv-export-report");
    // The expected date is made with the same locale the program runs under, so the case does not
    // depend on the machine's language.
    const QString date = QLocale().toString(DateTimeToQDateTime(45000).date(), QLocale::ShortFormat);
    for (const char* ident : {"ASIS", "CENTS"}) {
        SCOPED_TRACE(ident);
        NewChart(ident);
        ASSERT_TRUE(Run("actChartReport"));
        auto* report = qobject_cast<TChartReportForm*>(Form->ActiveMdiChild());
        ASSERT_TRUE(report);
        // The export takes the focused grid, and a report window that is merely active would not
        // be enough.
        report->Grid()->setFocus();
        ASSERT_TRUE(Enabled("Export..."));
        const QString name = QString(ident) + ".html";
        ASSERT_TRUE(ExportAs(dir.Path(), name));
        QFile file(QString::fromStdString(dir.Path()) + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        // The captions are looked for as one piece, so their order is checked along with the
        // texts.
        EXPECT_TRUE(html.contains("<tr><th>Date Time</th><th>Open</th><th>High</th><th>Low</th><th>Close</th>"
                                  "<th>Volume</th></tr>"))
            << html.left(600).toStdString();
        // The first bar: open 100.37, close 101.37, high 102.37, low 99.37.
        const QString first = "<tr><td>" + date.toHtmlEscaped() +
                              "</td><td>100.37</td><td>102.37</td><td>99.37</td><td>101.37</td><td>1000</td></tr>";
        EXPECT_TRUE(html.contains(first)) << html.left(600).toStdString();

        const QString xls = QString(ident) + ".xls";
        ASSERT_TRUE(ExportAs(dir.Path(), xls));
        // Five columns stand to the right of the date: open, high, low, close and volume. For 400
        // rows that is 2000 cells, and the expected line reads "2000 2000", all cells and all of
        // them numbers.
        const int cells = report->Model()->rowCount() * 5;
        EXPECT_EQ(XlrdTypedCells(QString::fromStdString(dir.Path()) + "/" + xls),
                  "t:Date Time|t:Open|t:High|t:Low|t:Close|t:Volume\nt:" + date +
                      "|n:100.37|n:102.37|n:99.37|n:101.37|n:1000.0\n" + QString("%1 %1").arg(cells));
        // Closes the window around the report, so the next symbol starts without it.
        report->parentWidget()->close();
    }
}

TEST(XlsWriter, LongTablesAndTextsReadBackCellForCell)
{
    const TTempFolder dir("hv-xls");
    // Texts past one record's room (the shared strings continue), characters
    // outside Latin-1, numbers, and a sheet of more than 109 FAT sectors.
    TXlsWriter xls(u"Big sheet");
    const std::u16string longText(9000, u'x');
    const std::u16string wide = u"\u00e9t\u00e9 \u6771\u4eac \u0416";
    std::u16string wideLong;
    for (int i = 0; i < 3000; ++i)
        wideLong += u'\u6771';
    xls.AddText(0, 0, longText);
    xls.AddText(0, 1, wide);
    xls.AddText(0, 2, wideLong);
    // An empty text is a cell too and must read back as an empty string.
    xls.AddText(1, 0, u"");
    // This value has an exact binary form, so it reads back as the same digits.
    xls.AddNumber(1, 1, -12.625);
    const int rows = 2100, columns = 256;
    // Each number is its row times 1000 plus its column, and with 256 columns no two cells are
    // equal. A value that landed in the wrong cell is therefore noticed.
    for (int r = 2; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            xls.AddNumber(r, c, r * 1000.0 + c);
    const std::string file = dir / "big.xls";
    xls.SaveToFile(file);
    // One FAT sector of 512 bytes has 128 entries, each for a sector of 512 bytes. So 109 of them
    // cover 109 * 128 * 512 = 7143424 bytes, and the file must be larger for the case to test what
    // lies beyond.
    EXPECT_GT(QFileInfo(QString::fromStdString(file)).size(), 109 * 128 * 512);

    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c",
                  "import sys, xlrd\n"
                  "b = xlrd.open_workbook(sys.argv[1])\n"
                  "s = b.sheet_by_index(0)\n"
                  "print(b.sheet_names()[0]); print(s.nrows, s.ncols)\n"
                  "print(s.cell_value(0, 0) == 'x' * 9000)\n"
                  "print(s.cell_value(0, 1) == '\\u00e9t\\u00e9 \\u6771\\u4eac \\u0416')\n"
                  "print(s.cell_value(0, 2) == '\\u6771' * 3000)\n"
                  "print(repr(s.cell_value(1, 0)), s.cell_value(1, 1))\n"
                  "print(all(s.cell_value(r, c) == r * 1000 + c for r in range(2, s.nrows) for c in range(s.ncols)))\n",
                  QString::fromStdString(file)});
    ASSERT_TRUE(python.waitForFinished(300000));
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed().toStdString(),
              "Big sheet\n2100 256\nTrue\nTrue\nTrue\n'' -12.625\nTrue")
        << python.readAllStandardError().toStdString();

    // The sheet has rows 0 to 65535 and columns 0 to 255. The two calls use the first index past
    // each limit and must throw.
    EXPECT_THROW(xls.AddText(65536, 0, u"x"), Exception);
    EXPECT_THROW(xls.AddNumber(0, 256, 1), Exception);
    // A file that cannot be made leaves an error, not a success.
    EXPECT_THROW(TXlsWriter(u"s").SaveToFile(dir / "missing/a.xls"), EFCreateError);
}

// Returns the text pdfinfo prints about the file. The callers pick the page count, title and page
// size out of it with regular expressions.
QString PdfInfo(const QString& file)
{
    QProcess info;
    info.start("pdfinfo", {file});
    EXPECT_TRUE(info.waitForFinished(60000)) << "pdfinfo (poppler-utils) runs";
    return QString::fromUtf8(info.readAllStandardOutput());
}

TEST_F(MainCommands, PrintWritesTheActiveWindowsPagesThroughThePdfPrinter)
{
    const TTempFolder dir("hv-print");
    TQvPrinter& printer = Form->Printer();
    printer.SetPrinterName("PDF");
    QString target;
    // The variable is captured by reference, so setting it before each Print... is enough to send
    // the next document to a file of its own.
    printer.OnAskOutputFile = [&](QString& name) {
        name = target;
        return true;
    };
    int setupDialogs = 0;
    // Accepts and counts each dialog, by which the case sees that the printer's dialog came up
    // once for one Print....
    Form->OnDialog = [&](QDialog&) {
        ++setupDialogs;
        return int(QDialog::Accepted);
    };
    EXPECT_FALSE(Enabled("Print...")) << "no window";

    // A grid of 300 rows covers several pages.
    TGridPage& page = NewGrid(300);
    page.parentWidget()->window()->setWindowTitle("Quotes");
    target = QString::fromStdString(dir / "grid.pdf");
    ASSERT_TRUE(Run("Print..."));
    EXPECT_EQ(setupDialogs, 1) << "the printer's dialog comes first";
    QString out = PdfInfo(target);
    const QRegularExpressionMatch pages = QRegularExpression("Pages:\\s+(\\d+)").match(out);
    ASSERT_TRUE(pages.hasMatch()) << out.toStdString();
    // More than one page is asked for before the count is compared with the printer's, because two
    // ones would also be equal.
    EXPECT_GT(pages.captured(1).toInt(), 1);
    EXPECT_EQ(pages.captured(1).toInt(), printer.MaxPage());

    // A chart: one landscape page, titled after the program and the window.
    TfrmChart* chart = NewChart("DAY");
    target = QString::fromStdString(dir / "chart.pdf");
    ASSERT_TRUE(Run("Print..."));
    out = PdfInfo(target);
    EXPECT_TRUE(out.contains(QRegularExpression("Pages:\\s+1\\n"))) << out.toStdString();
    // The title is escaped, since a window title may hold characters that mean something in a
    // regular expression.
    EXPECT_TRUE(out.contains(QRegularExpression(
        "Title:\\s+" + QRegularExpression::escape(QApplication::applicationName() + " " + chart->windowTitle()) +
        "\\n")))
        << out.toStdString();
    // A4 on its side is about 842 by 595 points. The pattern allows 841 or 842, with or without
    // decimals, because the width is not a whole number of points.
    EXPECT_TRUE(out.contains(QRegularExpression("Page size:\\s+84[12](\\.\\d+)? x 595"))) << out.toStdString();

    EXPECT_TRUE(Enabled("Preview..."));
    EXPECT_TRUE(Enabled("Page Setup..."));
}

// ---- the preview of the active window

// The bars of the main window shown now, by name.
QStringList VisibleBars(const QMainWindow& form)
{
    // Sorted, so that two lists compare equal whatever order the bars have as children of the
    // window.
    QStringList names;
    for (QToolBar* bar : form.findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (bar->isVisible())
            names << bar->objectName();
    names.sort();
    return names;
}

// The page the preview shows, as it shows it.
QImage PreviewPage(TQvPrintPreview& preview)
{
    // Takes a picture of the preview and cuts the page out of it, so what surrounds the page has
    // no part in the comparisons.
    return preview.grab().toImage().copy(preview.PageRect());
}

// The share of a picture's pixels not in its most frequent colour (the paper).
double DrawnShare(const QImage& image)
{
    // Counts each colour and takes the most frequent one as the paper. Of 100 pixels with 97 white
    // and 3 black the share is 0.03. An empty picture gives 0 and no division by zero.
    std::map<QRgb, qint64> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    qint64 paper = 0;
    for (const auto& [colour, count] : counts)
        paper = std::max(paper, count);
    // The width is widened before the product is formed, so a large picture does not overflow an
    // int.
    const qint64 all = qint64(image.width()) * image.height();
    return all > 0 ? double(all - paper) / all : 0;
}

class MainPreview : public MainCommands {
protected:
    void SetUp() override
    {
        MainCommands::SetUp();
        Form->Printer().SetPrinterName("PDF");
        // Says no when the printer asks for a file name, so running Print... from a preview needs
        // no place to write to.
        Form->Printer().OnAskOutputFile = [](QString&) { return false; };
    }
    // The preview shown over the window area; nullptr when none is.
    TPreviewFrame* Shown()
    {
        // Pending events run first, so a preview that has just been opened or closed is found in
        // its final state.
        QCoreApplication::processEvents();
        return Form->findChild<TPreviewFrame*>();
    }
};

TEST_F(MainPreview, ShowsTheChartsPageOverTheWindowAreaWithItsBarAloneAndPutsTheBarsBack)
{
    EXPECT_FALSE(Enabled("Preview...")) << "no printable window";
    NewChart("DAY");
    // One bar is hidden beforehand. Putting the bars back must mean the set shown before, and not
    // simply all of them.
    Form->findChild<QToolBar*>("Objects")->hide(); // a layout of the user's own
    QCoreApplication::processEvents();
    const QStringList bars = VisibleBars(*Form);
    const QRect area = Form->MdiArea()->geometry();

    ASSERT_TRUE(Run("Preview..."));
    TPreviewFrame* frame = Shown();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(VisibleBars(*Form), QStringList{"Custom 1"});
    EXPECT_TRUE(Form->menuBar()->isVisible());
    EXPECT_EQ(frame->geometry(), Form->MdiArea()->geometry()) << "over the window area, grown by the bars gone";
    EXPECT_GT(Form->MdiArea()->height(), area.height());
    EXPECT_EQ(frame->Preview()->PageNumber(), 1);
    // An empty page would have a share of about 0, so two percent is enough to show that the chart
    // was painted.
    EXPECT_GT(DrawnShare(PreviewPage(*frame->Preview())), 0.02) << "the chart printed on the page";
    // One page: nothing to turn; a second preview waits for this one.
    for (const auto& [command, enabled] : {std::pair{"Preview...", false}, std::pair{"Preview Next", false},
                                           std::pair{"Preview Back", false}, std::pair{"Preview Close", true}})
        EXPECT_EQ(Enabled(command), enabled) << command;
    // Printing and page setup leave it open, whatever their dialogs answer.
    for (int answer : {QDialog::Rejected, QDialog::Accepted}) {
        Form->OnDialog = [answer](QDialog&) { return answer; };
        for (const char* command : {"Page Setup...", "Print..."}) {
            // Page Setup and Print are run once with their dialogs cancelled and once accepted,
            // four runs, and none of them may close the preview.
            ASSERT_TRUE(Run(command));
            // The pointer is compared, so a preview that was closed and opened afresh would not
            // pass.
            EXPECT_EQ(Shown(), frame) << command << " answered " << answer;
        }
    }

    ASSERT_TRUE(Run("Preview Close"));
    EXPECT_FALSE(Shown());
    EXPECT_EQ(VisibleBars(*Form), bars);
    // The window area grew when the bars went, so it must be back at its old size as well as its
    // old place.
    EXPECT_EQ(Form->MdiArea()->geometry(), area);
    EXPECT_TRUE(Enabled("Preview..."));
}

// The print dialog offers Options..., which is Page Setup; a preview is
// renewed in place by Refresh, with the window's figures of now.
TEST_F(MainPreview, PrintOffersPageSetupAsOptionsAndRefreshRenewsThePreviewInPlace)
{
    TGridPage& grid = NewGrid(40);
    int printDialogs = 0, pageSetups = 0;
    Form->OnDialog = [&](QDialog& d) {
        // The handler is entered twice for one Print...: the click on Options below runs Page
        // Setup while the handler for the print dialog is still at work. The class of the dialog
        // tells the two calls apart.
        if (dynamic_cast<TfrmPageSetup*>(&d))
            ++pageSetups;
        else if (dynamic_cast<TQvPrintSetupDialog*>(&d)) {
            ++printDialogs;
            auto* options = d.findChild<QPushButton*>("btnOptions");
            EXPECT_TRUE(options && options->isVisibleTo(&d)) << "Options... offered";
            // The dialog is not shown on a screen here, so isVisible would be false for the button
            // in any case. isVisibleTo tells whether it would show together with its dialog.
            if (options && options->isVisibleTo(&d))
                options->click();
        }
        return int(QDialog::Rejected);
    };
    ASSERT_TRUE(Run("Print..."));
    EXPECT_EQ(printDialogs, 1);
    EXPECT_EQ(pageSetups, 1) << "Options... runs Page Setup";

    ASSERT_TRUE(Run("Preview..."));
    TPreviewFrame* frame = Shown();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(Enabled("Refresh")) << "a preview can be renewed";
    const QImage before = PreviewPage(*frame->Preview());
    // Changes the first cell of all rows, so a page painted from now on has to differ from the
    // first one.
    for (int r = 0; r < grid.Model.rowCount(); ++r)
        grid.Model.item(r, 0)->setText(QString("RENEWED%1").arg(r));
    EXPECT_EQ(PreviewPage(*frame->Preview()), before) << "the page stays as it was painted";
    ASSERT_TRUE(Run("Refresh"));
    EXPECT_EQ(Shown(), frame) << "renewed in place";
    EXPECT_NE(PreviewPage(*frame->Preview()), before) << "the page of now";
    ASSERT_TRUE(Run("Preview Close"));
    // The active window is a grid, and Refresh has a meaning there only through the preview.
    EXPECT_FALSE(Enabled("Refresh")) << "nothing to renew without a preview or a chart";
}

// The preview shows the window that was active when it opened, also when
// the keyboard goes back to another window meanwhile (after a menu or a
// dialog); closing it leaves the window previewed the active one.
TEST_F(MainPreview, KeepsTheWindowPreviewedWhenAnotherBecomesActive)
{
    // The grid has enough rows for several pages and the chart has one, so the page count also
    // tells which window the preview stands for.
    TGridPage& grid = NewGrid(300);
    QWidget* sheet = Form->ActiveMdiChild();
    TfrmChart* chart = NewChart("DAY");
    ASSERT_EQ(Form->ActiveMdiChild(), chart);
    ASSERT_TRUE(Run("Preview..."));
    ASSERT_TRUE(Shown());
    TQvPrintPreview& preview = *Shown()->Preview();
    // The texts of the page the preview shows.
    const auto texts = [&] {
        // Paints the page through the preview's own handler onto a recorder with the printer's
        // page size and resolution. What comes back is the texts on the page, which tell the
        // windows apart without comparing pixels.
        const TQvPageSettings settings = Form->Printer().GetPageSettings();
        TQvTextRecorder paper(settings.PageSize, settings.PixelsPerInch.y());
        QPainter canvas(&paper);
        bool cancel = false;
        preview.OnPaintPage(preview.PageNumber(), canvas, settings, cancel);
        QStringList all;
        for (const TQvTextRecorder::TText& t : paper.Texts())
            all << t.Text;
        return all;
    };
    const QStringList page = texts();
    ASSERT_TRUE(page.contains("DAY")) << page.join('|').toStdString();
    // The other window is made active and gets the keyboard, which the preview must survive
    // without changing its subject.
    Form->ActivateMdiChild(sheet);
    grid.View->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(Form->ActiveMdiChild(), sheet);
    EXPECT_EQ(texts(), page) << "the chart's page, not the grid's";
    // A count taken from the grid's 300 rows would be larger than 1.
    EXPECT_EQ(Form->Printer().MaxPage(), 1);
    ASSERT_TRUE(Run("Preview Close"));
    EXPECT_EQ(Form->ActiveMdiChild(), chart);
}

// The preview of a window whose figures change (ticks arriving) is one
// still page: what the screen shows of it stays as it was painted while the
// window under it repaints its changed cells, until it is painted again
// whole.
TEST_F(MainPreview, ALiveWindowsPageStaysOneStateWhileTicksArrive)
{
    TGridPage& grid = NewGrid(40);
    QMdiSubWindow* sub = Form->MdiArea()->activeSubWindow();
    ASSERT_TRUE(sub);
    sub->showMaximized(); // the grid's changes lie under the whole page
    ASSERT_TRUE(Run("Preview..."));
    ASSERT_TRUE(Shown());
    // The page as the main window's backing store holds it, pending repaints
    // done.
    const auto onScreen = [&] {
        // The picture is taken from the window as it stands. Grabbing the preview widget would
        // have it painted afresh, and a page half repainted by the window under it would go
        // unnoticed.
        QCoreApplication::processEvents();
        TQvPrintPreview& preview = *Shown()->Preview();
        const QRect page(preview.mapTo(Form.get(), preview.PageRect().topLeft()), preview.PageRect().size());
        return Form->screen()
            ->grabWindow(Form->winId(), page.x(), page.y(), page.width(), page.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    // The first painting may take a while, and a picture taken too early would be of an empty
    // page. Only when something is drawn is the reference picture taken.
    ASSERT_TRUE(WaitUntilTrue([&] { return DrawnShare(onScreen()) > 0.01; })) << "the page painted";
    const QImage still = onScreen();
    for (int tick = 1; tick <= 3; ++tick) {
        SCOPED_TRACE(tick);
        for (int r = 0; r < grid.Model.rowCount(); ++r) {
            // The texts differ from tick to tick: row 5 goes from NEW5 to NEW10 and NEW15, while
            // row 0 keeps NEW0. The second column changes in all rows, row 2 to 6.50 at the first
            // tick.
            grid.Model.item(r, 0)->setText(QString("NEW%1").arg(r * tick));
            grid.Model.item(r, 1)->setText(QString::number(r * 2.75 + tick, 'f', 2));
        }
        EXPECT_EQ(onScreen(), still) << "the page of the preview's moment";
    }
    ASSERT_TRUE(Run("Preview Close"));
    ASSERT_TRUE(Run("Preview..."));
    ASSERT_TRUE(Shown());
    // Shows that the changes would have been visible, so the equal pictures above are not owed to
    // a grid that did not change. It waits because the new page may not be painted at once.
    EXPECT_TRUE(WaitUntilTrue([&] { return onScreen() != still; })) << "a new preview, the page of now";
}

TEST_F(MainPreview, NextAndBackTurnTheGridsPagesWithinThePrintersRange)
{
    NewGrid(300);
    ASSERT_TRUE(Run("Preview..."));
    ASSERT_TRUE(Shown());
    TQvPrintPreview& preview = *Shown()->Preview();
    const int last = Form->Printer().MaxPage();
    // At least three pages are needed, so that there is one in the middle where both Back and Next
    // are enabled.
    ASSERT_GT(last, 2) << "300 rows fill several pages";
    std::vector<QImage> pages;
    for (int page = 1; page <= last; ++page) {
        EXPECT_EQ(preview.PageNumber(), page);
        EXPECT_EQ(Enabled("Preview Back"), page > 1) << page;
        EXPECT_EQ(Enabled("Preview Next"), page < last) << page;
        pages.push_back(PreviewPage(preview));
        EXPECT_GT(DrawnShare(pages.back()), 0.01) << "rows printed on page " << page;
        // Turns up to the last page and stops there; the step past it is tried on its own after
        // the loop.
        if (page < last) {
            ASSERT_TRUE(Run("Preview Next"));
        }
    }
    EXPECT_FALSE(Run("Preview Next")) << "past the last page";
    EXPECT_NE(pages[0], pages[1]) << "each page its own rows";
    ASSERT_TRUE(Run("Preview Back"));
    EXPECT_EQ(preview.PageNumber(), last - 1);
    // The pictures are counted from 0 and the pages from 1, so page last - 1 is at index last - 2.
    // With 5 pages that is page 4 at index 3.
    EXPECT_EQ(PreviewPage(preview), pages[size_t(last) - 2]);
    EXPECT_EQ(Shown(), preview.parentWidget()) << "turning pages leaves it open";
}

TEST_F(MainPreview, PageSetupPresetsAndStoresThePrintSettingsAndRecountsThePages)
{
    NewGrid(300);
    ASSERT_TRUE(Run("Preview..."));
    ASSERT_TRUE(Shown());
    TQvPrintPreview& preview = *Shown()->Preview();
    const int landscapePages = Form->Printer().MaxPage();
    // Turns until the command refuses, which leaves the preview on its last page. That page no
    // longer exists once the page count drops, and this is the situation the end of the case
    // checks.
    while (Run("Preview Next")) {
    }
    ASSERT_EQ(preview.PageNumber(), landscapePages);
    const TChartPrintSettings before = Form->GetPrintSettings();
    // Cancelled first, accepted second. The first round leaves the settings as they were, so the
    // preset values can be compared with the same copy in both rounds.
    for (int answer : {QDialog::Rejected, QDialog::Accepted}) {
        SCOPED_TRACE(answer);
        Form->OnDialog = [&](QDialog& dialog) {
            // Preset from the main window's settings.
            auto* border = dialog.findChild<QCheckBox*>("cbxBorder");
            auto* header = dialog.findChild<QLineEdit*>("edtHeader");
            auto* footer = dialog.findChild<QLineEdit*>("edtFooter");
            auto* blackWhite = dialog.findChild<QRadioButton*>("rbtBlackWhite");
            EXPECT_TRUE(border && header && footer && blackWhite);
            if (!border || !header || !footer || !blackWhite)
                return int(QDialog::Rejected);
            EXPECT_EQ(border->isChecked(), before.Border);
            EXPECT_EQ(header->text(), before.Header);
            EXPECT_EQ(blackWhite->isChecked(), before.BlackWhite);
            // All controls are changed in both rounds. In the cancelled one none of this may reach
            // the settings.
            border->setChecked(!before.Border);
            header->setText("Head");
            footer->setText("Foot");
            blackWhite->click();
            dialog.findChild<QRadioButton*>("rbtPortrait")->click();
            dialog.done(answer); // as exec would
            return answer;
        };
        ASSERT_TRUE(Run("Page Setup..."));
        const bool ok = answer == QDialog::Accepted;
        const TChartPrintSettings after = Form->GetPrintSettings();
        EXPECT_EQ(after.Border, ok ? !before.Border : before.Border);
        EXPECT_EQ(after.Header, ok ? "Head" : before.Header);
        EXPECT_EQ(after.Footer, ok ? "Foot" : before.Footer);
        // True just for the accepted round, so the case counts on black and white being off at the
        // start.
        EXPECT_EQ(after.BlackWhite, ok);
        TSettingsStore& env = Form->Environment();
        // The store is compared with the settings in use, in both rounds, so the two cannot drift
        // apart. The defaults given here count when nothing has been written yet.
        EXPECT_EQ(env.ReadBool("PrintBorder", true), after.Border);
        EXPECT_EQ(env.ReadString("PrintHeader"), after.Header.toStdString());
        EXPECT_EQ(env.ReadString("PrintFooter"), after.Footer.toStdString());
        EXPECT_EQ(env.ReadBool("PrintChartBlackWhite", false), after.BlackWhite);
        // Upright pages hold more rows: fewer of them, and the page shown
        // stays among them.
        const int pages = Form->Printer().MaxPage();
        if (ok)
            EXPECT_LT(pages, landscapePages);
        else
            EXPECT_EQ(pages, landscapePages);
        EXPECT_LE(preview.PageNumber(), pages);
        // The preview stands on the last page in both rounds: after Cancel it was not moved, and
        // after OK it was brought down from a page that is no longer there.
        EXPECT_FALSE(Enabled("Preview Next"));
        EXPECT_EQ(Shown(), preview.parentWidget());
    }
}

TEST_F(MainPreview, AnyOtherCommandOrEscClosesItBeforeItRuns)
{
    struct TCase {
        const char* Command; // empty: Esc
        const char* Why;
        const char* BarShown; // by the command, after the bars were put back
        int NewWorkspaces;
    };
    // The new workspace comes last because it hides the chart: the rows before it need a printable
    // active window for their preview.
    const TCase cases[] = {
        {"Show Trading Bar", "a command of the main window", "TradeBar", 0},
        {"Weekly", "a chart command", nullptr, 0},
        {"", "Esc", nullptr, 0},
        {"actNewWorkspace", "a workspace command", nullptr, 1},
    };
    NewChart("DAY");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        // Hidden in each round, so that Show Trading Bar has something to show and the bars before
        // the preview are known.
        Form->findChild<QToolBar*>("TradeBar")->hide();
        QCoreApplication::processEvents();
        QStringList bars = VisibleBars(*Form);
        const int workspaces = Form->Tabs().GetWorkspaceCount();
        ASSERT_TRUE(Run("Preview..."));
        TPreviewFrame* frame = Shown();
        ASSERT_TRUE(frame);
        if (*c.Command) {
            ASSERT_TRUE(Run(c.Command));
        } else {
            // The shortcut is fired through its signal and not by a key press, so the result does
            // not depend on where the keyboard focus is.
            for (QShortcut* key : frame->findChildren<QShortcut*>())
                if (key->key() == QKeySequence(Qt::Key_Escape))
                    emit key->activated();
        }
        EXPECT_FALSE(Shown());
        if (c.BarShown) {
            // The bars after the command are those from before the preview plus the one it shows.
            // Sorted again, as VisibleBars gives its list in order.
            bars << c.BarShown;
            bars.sort();
        }
        EXPECT_EQ(VisibleBars(*Form), bars);
        // For a row without a new workspace the count must not change, which also tells that
        // closing the preview left the workspaces alone.
        EXPECT_EQ(Form->Tabs().GetWorkspaceCount(), workspaces + c.NewWorkspaces);
    }
}

TEST_F(MainCommands, PluginMenusShowTheCommandsOfPluginsAndFeeds)
{
    // The online test feed's command, found and run through the menu.
    QMenu* plugins = Form->findChild<QMenu*>("miPlugins");
    ASSERT_TRUE(plugins);
    EXPECT_TRUE(plugins->isEnabled());
    QMenu* feedMenu = nullptr;
    for (QAction* a : plugins->actions())
        if (a->menu() && a->text() == "Test Feed")
            feedMenu = a->menu();
    ASSERT_TRUE(feedMenu);
    ASSERT_EQ(feedMenu->actions().size(), 1);
    EXPECT_EQ(feedMenu->actions()[0]->text(), "Connect");
    // With RTLD_NOLOAD the call succeeds only if the library is already loaded, so the log read
    // here is that of the copy the program uses. It still takes a reference, which dlclose gives
    // back.
    void* module = ::dlopen(HV_TESTFEED_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_TRUE(module);
    auto takeLog = reinterpret_cast<int (*)(char*, int)>(::dlsym(module, "TestFeedTakeLog"));
    char log[4096];
    takeLog(log, sizeof log);
    feedMenu->actions()[0]->trigger();
    takeLog(log, sizeof log);
    EXPECT_NE(std::string(log).find("verb Connect"), std::string::npos) << log;
    ::dlclose(module);

    // A source of three commands, the second disabled and opening a group,
    // with an icon of the handle table; captions follow on the next opening.
    QPixmap red(16, 16);
    red.fill(Qt::red);
    // The menu source hands over the icon as a handle. It is held until the end of the case and
    // then released there.
    const THandle icon = AllocValueHandle(QVariant::fromValue(QIcon(red)));
    std::vector<std::string> captions = {"First", "Second", "Third"};
    std::vector<int> ran;
    // The source tells its number of commands, describes one by index and runs one by index. It
    // refers to the captions and the list of runs by reference, so the case can rename a command
    // later and see what was run.
    TMenuCommandSource source{"Tools Plug-in", [] { return 3; },
                              [&](int i, TDataFeedVerbInfo& item) {
                                  StringToFixedField(captions[size_t(i)], item.Caption, sizeof item.Caption);
                                  item.Icon = i == 0 ? icon : 0;
                                  item.Enabled = i == 1 ? 0 : LongTrue;
                                  item.BeginGroup = i == 1;
                              },
                              [&](int i) { ran.push_back(i); }};
    // Its other two functions are null, so a source that reports 0 commands must not be asked to
    // describe or run one.
    TMenuCommandSource empty{"Silent", [] { return 0; }, nullptr, nullptr};
    QMenu menu;
    AddPluginMenus(menu, {empty, source});
    ASSERT_EQ(menu.actions().size(), 1) << "a plug-in without commands gets no submenu";
    QMenu* sub = menu.actions()[0]->menu();
    EXPECT_EQ(menu.actions()[0]->text(), "Tools Plug-in");
    const QList<QAction*> items = sub->actions();
    // Three commands and the separator that begins the group: First, separator, Second, Third.
    // Positions after the separator are therefore one higher than the command's index.
    ASSERT_EQ(items.size(), 4);
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_FALSE(items[0]->icon().isNull());
    EXPECT_TRUE(items[2]->icon().isNull());
    EXPECT_FALSE(items[2]->isEnabled());
    items[3]->trigger();
    // The action at position 3 runs command 2; the separator must not shift the index given to the
    // source.
    EXPECT_EQ(ran, std::vector<int>{2});
    captions[2] = "Third, renamed";
    emit sub->aboutToShow();
    // The same action object has the new text, so opening the menu again updates its items and
    // does not replace them.
    EXPECT_EQ(items[3]->text(), "Third, renamed");
    ReleaseHandle(icon);
}

TEST_F(MainCommands, HelpOpensTheHelpFolderAndLooksQuestionsUp)
{
    std::vector<QUrl> opened;
    // The hooks are shared by the whole program, so they are copied here and put back at the end.
    // The replacement notes each address and opens nothing.
    THelpHooks saved = HelpHooks();
    HelpHooks().OpenUrl = [&](const QUrl& url) {
        opened.push_back(url);
        return true;
    };
    ASSERT_TRUE(Run("Help"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toLocalFile(), QDir(HelpFolder()).filePath("index.html"));
    EXPECT_TRUE(QFile::exists(opened[0].toLocalFile())) << "installed beside the program";

    auto* question = Form->findChild<QLineEdit*>("cbxQuestion");
    ASSERT_TRUE(question);
    EXPECT_EQ(question->placeholderText(), "Type a question for help");
    // The second question mixes upper and lower case, the third finds its page by a word other
    // than the page's name, and the last has no topic.
    const struct {
        const char* Question;
        const char* Page; // empty: no topic
    } questions[] = {
        {"Zoom", "charts.html"}, {"color SCHEME", "schemes.html"}, {"draw", "charts.html"}, {"bond yields", ""}};
    for (const auto& q : questions) {
        SCOPED_TRACE(q.Question);
        opened.clear();
        Form->Errors.clear();
        question->setText(q.Question);
        // Emitted by hand, as pressing Return in the box would do.
        emit question->returnPressed();
        ASSERT_FALSE(opened.empty());
        EXPECT_TRUE(opened.front().toLocalFile().endsWith("/index.html")) << "the contents first";
        if (*q.Page) {
            // A question with a topic opens two pages, the contents and then the topic. One
            // without opens just the contents and leaves one error.
            ASSERT_EQ(opened.size(), 2u);
            EXPECT_EQ(opened[1].fileName(), q.Page);
        } else {
            EXPECT_EQ(opened.size(), 1u);
            EXPECT_EQ(Form->Errors.size(), 1u);
        }
    }

    // The web pages are settings of the deployment: none set, none offered.
    EXPECT_FALSE(Enabled("Home Page"));
    TRegistry reg(HKEY_LOCAL_MACHINE, raInstall);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Orvel\\Halvern\\2.0\\Common", true));
    // Written while the main window is already there and still taken into account by the next
    // command, so no restart is needed. The command adds its own page, tutorial.html, to the
    // address.
    reg.WriteString("Home Page Address", "https://example.invalid/corvane");
    opened.clear();
    ASSERT_TRUE(Run("Tutorials..."));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), "https://example.invalid/corvane/tutorial.html");
    HelpHooks() = saved;
}

// Where no browser can open a page, Help says so once instead of doing
// nothing visible.
TEST_F(MainCommands, HelpSaysSoWhenNoBrowserOpensIt)
{
    THelpHooks saved = HelpHooks();
    int asked = 0;
    // Refuses each address and counts the attempts, which stands for a machine without a browser.
    HelpHooks().OpenUrl = [&](const QUrl&) {
        ++asked;
        return false;
    };
    TRegistry reg(HKEY_LOCAL_MACHINE, raInstall);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Orvel\\Halvern\\2.0\\Common", true));
    // The web page commands are offered only when an address is set, so the third row needs one.
    reg.WriteString("Home Page Address", "https://example.invalid/corvane");
    auto* question = Form->findChild<QLineEdit*>("cbxQuestion");
    ASSERT_TRUE(question);
    question->setText("Zoom");
    const struct {
        const char* Why;
        std::function<void()> Ask;
        const char* Names;
    } cases[] = {
        {"the Help command", [&] { Run("Help"); }, "index.html"},
        {"a question: the contents fail, no topic is tried", [&] { emit question->returnPressed(); }, "index.html"},
        {"a web page", [&] { Run("Tutorials..."); }, "https://example.invalid/corvane/tutorial.html"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Why);
        Form->Errors.clear();
        asked = 0;
        k.Ask();
        // One attempt, one message. For the question this also shows that the topic is not tried
        // after the contents have failed.
        EXPECT_EQ(asked, 1);
        ASSERT_EQ(Form->Errors.size(), 1u);
        // The message must name the page that could not be opened as well as the reason, so the
        // user can open it by other means.
        EXPECT_NE(Form->Errors[0].find(k.Names), std::string::npos) << Form->Errors[0];
        EXPECT_NE(Form->Errors[0].find("no web browser"), std::string::npos) << Form->Errors[0];
    }
    HelpHooks() = saved;
}

TEST_F(MainCommands, TheSupportClientGetsItsArgumentsUnchanged)
{
    const TTempFolder dir("hv-support");
    const QString folder = QString::fromStdString(dir.Path());
    const QString record = folder + "/argv.json";
    // The fake client records its argument vector.
    QFile client(folder + "/client.exe");
    ASSERT_TRUE(client.open(QIODevice::WriteOnly));
    // The script writes its arguments as JSON into its own folder, which it takes from the path it
    // was started by. Blanks and quotes in an argument thus come back exactly as they arrived.
    client.write("#!/usr/bin/python3\nimport json, os, sys\n"
                 "json.dump(sys.argv[1:], open(os.path.join(os.path.dirname(sys.argv[0]), 'argv.json'), 'w'))\n");
    client.close();
    // The file is started directly and not through an interpreter, so it needs the right to be
    // executed.
    client.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Without the client nothing happens.
    ASSERT_TRUE(Run("Live Product Support"));

    TRegistry reg(HKEY_LOCAL_MACHINE, raInstall);
    // HomePath names the folder in which the client is looked for; it is set only now, so the run
    // above had none to start.
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Orvel\\Tevaro\\1.0\\Client", true));
    reg.WriteString("HomePath", folder.toStdString());
    ASSERT_TRUE(reg.OpenKey("\\Software\\Orvel\\Halvern\\2.0\\Common", true));
    reg.WriteString("Tevaro", "support.example.invalid:80");
    // A title override with blanks and quotes.
    TSettingsStore(HKEY_CURRENT_USER, "Software\\Orvel\\Locales")
        .WriteString(QCoreApplication::applicationFilePath().toStdString(), "Say \"hi\" 'there'");
    ASSERT_TRUE(Run("Live Product Support"));
    ASSERT_TRUE(WaitUntilTrue([&] { return QFile::exists(record); }));
    // The client may still be writing: the file is read afresh until it holds
    // the whole list.
    QJsonDocument written;
    ASSERT_TRUE(WaitUntilTrue([&] {
        QFile recorded(record);
        written = recorded.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(recorded.readAll()) : QJsonDocument();
        return !written.isNull();
    }));
    QStringList args;
    for (const QJsonValue& v : written.array())
        args << v.toString();
    // The title joins the program's name and the override with a hyphen. With its blanks and both
    // kinds of quotes it has to arrive as one argument.
    const QString title = QApplication::applicationName() + "-Say \"hi\" 'there'";
    // The first part of the sixth argument is not known to the case beforehand. It is taken from
    // what arrived, up to the first " - ", and fed back, so the comparison covers the rest; the
    // lines below check the end of that argument and the title by themselves.
    EXPECT_EQ(args, SupportClientArguments(title, "support.example.invalid:80", args.value(5).section(" - ", 0, 0)));
    EXPECT_TRUE(args.value(5).endsWith(" - " + title));
    EXPECT_EQ(args.value(1), title);
    EXPECT_EQ(args.size(), 10);
}

} // namespace

#include "MainCommandsTest.moc"

// The symbol lookup window: the feeds' groups and pages in its side bar,
// the choice through a feed page, "Last Used" and "Symbol List", what it
// keeps between runs, and (with the program's own feeds, the sample data
// and the data server of tools/) symbols found through the local feed's
// page and the online feed's search page opened in charts.
#include "tests/SampleDataCache.h"
#include "tests/TempFolder.h"
#include "app/LookupCommands.h"
#include "app/MainForm.h"
#include "app/MarketCommands.h"
#include "app/SymbolLookup.h"
#include "app/WindowCommands.h"
#include "chart/MainChart.h"
#include "chartui/ChartForm.h"
#include "core/ApplicationData.h"
#include "core/api/FeedClientService.h"
#include "core/host/FeedRegistry.h"
#include "core/MainDataModule.h"
#include "core/TimeSyncService.h"
#include "core/UserPrompts.h"
#include "marketui/QuotesFrame.h"
#include "platform/ClassRegistry.h"
#include "platform/Guid.h"
#include "platform/Registry.h"
#include "platform/SettingsStore.h"
#include "tests/core/GuiTestApp.h"
#include "tests/core/TestModule.h"
#include "tests/app/KeyPresses.h"

#include <QAction>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Opens the machine-wide Common key and stores one string there. If the key cannot be opened
// nothing is written and the caller gets no sign of it, so a failure shows up later, in what the
// module loads.
void Machine(const std::string& name, const std::string& value)
{
    TRegistry reg(HKEY_LOCAL_MACHINE, raInstall);
    if (reg.OpenKey("\\Software\\Orvel\\Halvern\\2.0\\Common", true))
        reg.WriteString(name, value);
}

// Keeps the order of the items, so comparing the result with a literal list checks order and count
// together.
QStringList Texts(const QList<QTreeWidgetItem*>& items, int column = 0)
{
    QStringList texts;
    for (const QTreeWidgetItem* i : items)
        texts << i->text(column);
    return texts;
}

// The pointers still belong to the tree; a list taken here must not be used after the tree is
// cleared or refilled.
QList<QTreeWidgetItem*> TopLevel(QTreeWidget* tree)
{
    QList<QTreeWidgetItem*> items;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        items << tree->topLevelItem(i);
    return items;
}

// A null item gives an empty list, because the loop condition tests it before asking for a child
// count. A missing group in the side bar then fails a comparison instead of crashing the test.
QList<QTreeWidgetItem*> Children(QTreeWidgetItem* item)
{
    QList<QTreeWidgetItem*> items;
    for (int i = 0; item && i < item->childCount(); ++i)
        items << item->child(i);
    return items;
}

// Reduces symbols to identifier and feed ID, in their order. One vector comparison then checks
// count, order and feed together; names and descriptions are left out and are checked where a case
// needs them.
std::vector<std::pair<std::string, std::string>> Pairs(const TSymbols& s)
{
    std::vector<std::pair<std::string, std::string>> v;
    for (int i = 0; i < s.Count(); ++i)
        v.emplace_back(s.GetItem(i).Ident, s.GetItem(i).DataFeed);
    return v;
}

// A module with the given feeds; the lookup window is freed before it.
class LookupTestBase : public ::testing::Test {
protected:
    void SetUp() override { GuiTestApp(); }
    void TearDown() override
    {
        // The main form was built on *Module, so it goes first. The lookup window is not a member
        // of the fixture and outlives a test unless it is freed here, while the module it draws on
        // still exists.
        Form.reset();
        FreeLookupForm();
        Module.reset();
        ClearWindowCommands(); // registered afresh by each case that needs them
    }
    // A fatal failure here leaves just this function. When it is called from SetUp, gtest then
    // skips the test body but still runs TearDown, which copes with a module or form that was not
    // made.
    void StartModule()
    {
        Module = std::make_unique<TMainDataModule>(TestModuleOptions(Prompts));
        ASSERT_TRUE(WaitUntilTrue([&] { return Module->Activated(); }));
    }
    TMainForm& OpenMainForm()
    {
        Form = std::make_unique<TMainForm>(*Module, QStringList{});
        Form->show();
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void and this one
        // returns the form.
        EXPECT_TRUE(WaitUntilTrue([&] { return Form->DeferredStartDone(); }));
        return *Form;
    }
    // Runs the lookup modally as a command does; during it, act works on the
    // window (it confirms or cancels).
    bool RunLookup(TSymbols& result, const std::function<void(TLookupForm&)>& act)
    {
        // Fetched before the timer is set, since the window is the timer's context object: were it
        // destroyed first, the step would not run.
        TLookupForm& form = LookupForm();
        // Queued before the modal loop starts and run by that loop. The captured references stay
        // valid because LookupSymbols does not return until the window closes.
        QTimer::singleShot(0, &form, [&] {
            act(form);
            // If act leaves the window open, by design or through a failed ASSERT that returned
            // early from it, the window is cancelled here. Without this the modal loop would go on
            // and the test would hang.
            if (form.isVisible())
                form.reject();
        });
        return LookupSymbols(result);
    }
    TTempHome Home{"hv-lookup"};
    // Declared before Module, which receives it through its options, so it is destroyed after the
    // module.
    TSilentPrompts Prompts;
    std::unique_ptr<TMainDataModule> Module;
    std::unique_ptr<TMainForm> Form;
};

#ifdef HV_TESTFEED_PATH
// The test feed plug-in as the online feed: two lookup pages, both of which
// hand back "MRVT" and "IVR".
class SymbolLookupTest : public LookupTestBase {
protected:
    void SetUp() override
    {
        LookupTestBase::SetUp();
        // The feed's path has to be in the registry before StartModule; the feed's ident and
        // caption can be read only once the module has an online feed.
        Machine("OnLine Data Feed", HV_TESTFEED_PATH);
        StartModule();
        Feed = GUIDToString(Module->OnlineFeed()->GetIdent());
        Caption = QString::fromLocal8Bit(Module->OnlineFeed()->GetCaption());
    }
    // The online feed's ident as text, in the form a symbol's DataFeed field holds, so results can
    // be compared with it directly.
    std::string Feed;
    // The feed's display name: the group's text in the side bar and the text of the data feed
    // column in Last Used.
    QString Caption;
};

TEST_F(SymbolLookupTest, TheSideBarHoldsTheFeedsPagesAndSwitchesBetweenThem)
{
    TLookupForm& form = LookupForm();
    QTreeWidget* bar = form.SideBar();
    EXPECT_EQ(Texts(TopLevel(bar)), (QStringList{Caption, "Additional"}));
    EXPECT_EQ(Texts(Children(bar->topLevelItem(0))), (QStringList{"Page 0", "Page 1"}));
    EXPECT_EQ(Texts(Children(bar->topLevelItem(1))), (QStringList{"Last Used", "Symbol List"}));
    // Checked before any SelectItem call, so it shows the window's own starting choice.
    EXPECT_EQ(bar->currentItem()->text(0), "Last Used") << "with nothing remembered, Last Used is selected";
    form.show();
    ASSERT_TRUE(form.SelectItem(Caption, "Page 0"));
    // Kept so that the first page can still be asked for its visibility after the window has moved
    // on to the second one.
    QWidget* first = form.CurrentPage();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->objectName(), "LookupPage0");
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->geometry(), first->parentWidget()->rect()) << "the page fills the container";
    EXPECT_EQ(form.windowTitle(), "Lookup - (" + Caption + " : Page 0)");
    ASSERT_TRUE(form.SelectItem(Caption, "Page 1"));
    EXPECT_FALSE(first->isVisible()) << "the other page is hidden";
    EXPECT_TRUE(form.CurrentPage()->isVisible());
    EXPECT_EQ(form.CurrentPage()->objectName(), "LookupPage1");
    ASSERT_TRUE(form.SelectItem("Additional", "Symbol List"));
    // Symbol List is not a feed's page, so there is no current page while it is selected. Code
    // that uses CurrentPage must expect null here.
    EXPECT_FALSE(form.CurrentPage());
    EXPECT_TRUE(form.SymbolList()->isVisible());
    form.hide();
}

TEST_F(SymbolLookupTest, AFeedPageChoiceGoesOnTopOfLastUsedOnce)
{
    TSymbols result;
    // Used for two runs in a row. The page hands back MRVT and then IVR, and a later symbol goes
    // above an earlier one, so IVR ends in row 0 and MRVT in row 1. The second run leaves two
    // rows, not four.
    const auto choosePage = [&](TLookupForm& f) {
        f.SelectItem(Caption, "Page 1");
        f.ConfirmSelection(); // as a page does on a double click
    };
    ASSERT_TRUE(RunLookup(result, choosePage));
    EXPECT_EQ(Pairs(result), (std::vector<std::pair<std::string, std::string>>{{"MRVT", Feed}, {"IVR", Feed}}));
    TSymbols again;
    ASSERT_TRUE(RunLookup(again, choosePage));
    // This pointer is used through the rest of the test. That holds because LookupForm gives the
    // same window until FreeLookupForm is called, and the later runs do not free it.
    QTreeWidget* lastUsed = LookupForm().LastUsed()->Grid();
    ASSERT_EQ(lastUsed->topLevelItemCount(), 2) << "the same symbols twice leave one row each";
    EXPECT_EQ(lastUsed->topLevelItem(0)->text(TLastUsedFrame::ColIdent), "IVR") << "the last chosen is on top";
    EXPECT_EQ(lastUsed->topLevelItem(0)->text(TLastUsedFrame::ColDataFeed), Caption);
    EXPECT_EQ(lastUsed->topLevelItem(1)->text(TLastUsedFrame::ColName), "MRVT") << "the name from the feed";

    // Choosing from Last Used hands back the rows and keeps their order.
    TSymbols chosen;
    // Picks row 1, MRVT. A choice made on a feed's page would move it to the top; one made in Last
    // Used leaves IVR in row 0.
    ASSERT_TRUE(RunLookup(chosen, [](TLookupForm& f) {
        f.SelectItem("Additional", "Last Used");
        f.LastUsed()->Grid()->topLevelItem(1)->setSelected(true);
        f.OkAction()->trigger();
    }));
    EXPECT_EQ(Pairs(chosen), (std::vector<std::pair<std::string, std::string>>{{"MRVT", Feed}}));
    EXPECT_EQ(lastUsed->topLevelItem(0)->text(TLastUsedFrame::ColIdent), "IVR");

    // Nothing selected: the window stays open.
    bool stayed = false;
    TSymbols none;
    EXPECT_FALSE(RunLookup(none, [&](TLookupForm& f) {
        f.SelectItem("Additional", "Last Used");
        f.LastUsed()->Grid()->clearSelection();
        f.OkAction()->trigger();
        // Read inside the step, before RunLookup cancels the window that is still open. That
        // cancel is what makes the lookup return false with no symbols.
        stayed = f.isVisible();
    }));
    EXPECT_TRUE(stayed);
    EXPECT_EQ(none.Count(), 0);

    // Clear empties the list.
    LookupForm().LastUsed()->findChild<QAction*>("actClearLastUsed")->trigger();
    EXPECT_EQ(lastUsed->topLevelItemCount(), 0);
}

TEST_F(SymbolLookupTest, SymbolListsGiveAWholeGroupOrTheChosenSymbols)
{
    // The lists belong to the module's application data, so they can be filled once the module
    // runs, and they are filled before the lookup window is shown.
    TSymbolGroups& groups = *Module->ApplicationData().SymbolList();
    const auto group = [&](const char* caption, std::initializer_list<const char*> idents) {
        TSymbolGroup* g = groups.Add();
        g->Caption = caption;
        for (const char* ident : idents) {
            TSymbolGroupItem* item = g->Items()->Add();
            item->Ident = ident;
            item->DataFeed = QString::fromStdString(Feed);
        }
    };
    group("Metals", {"GOLD", "SILV"});
    group("Banks", {"BNKA"});
    TSymbols whole;
    // Starts as true so that the false expected below can come only from the lookup.
    bool separated = true;
    TLookupForm& form = LookupForm();
    // Set up by hand because RunLookup goes through LookupSymbols, which has no place for the
    // separate-windows answer.
    QTimer::singleShot(0, &form, [&] {
        form.SelectItem("Additional", "Symbol List");
        QTreeWidget* tree = form.SymbolList()->Grid();
        ASSERT_EQ(Texts(TopLevel(tree)), (QStringList{"Metals", "Banks"})) << "the lists are read at every show";
        EXPECT_EQ(tree->topLevelItem(0)->text(1), "2");
        EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "GOLD");
        // Selecting the list's own row stands for all its symbols: GOLD and SILV come back
        // although neither child row is selected, and the result takes the list's caption as its
        // name.
        tree->topLevelItem(0)->setSelected(true);
        form.OkAction()->trigger();
    });
    ASSERT_TRUE(LookupSymbolsSeparated(whole, separated));
    EXPECT_EQ(Pairs(whole), (std::vector<std::pair<std::string, std::string>>{{"GOLD", Feed}, {"SILV", Feed}}));
    EXPECT_EQ(whole.Name, "Metals");
    EXPECT_FALSE(separated) << "a whole list unchecks \"Every in a different window\"";

    TSymbols two;
    // No SelectItem here: the step relies on Symbol List still being the side bar's choice from
    // the run before. The old selection is cleared first, or the whole Metals list would be chosen
    // again.
    ASSERT_TRUE(RunLookup(two, [](TLookupForm& f) {
        QTreeWidget* tree = f.SymbolList()->Grid();
        tree->clearSelection();
        // Child 1 of Metals is SILV and child 0 of Banks is BNKA. They come back in tree order,
        // and without a name because the choice is not one whole list.
        tree->topLevelItem(0)->child(1)->setSelected(true);
        tree->topLevelItem(1)->child(0)->setSelected(true);
        f.OkAction()->trigger();
    }));
    EXPECT_EQ(Pairs(two), (std::vector<std::pair<std::string, std::string>>{{"SILV", Feed}, {"BNKA", Feed}}));
    EXPECT_EQ(two.Name, "");
    // The two runs chose GOLD, SILV and then SILV, BNKA. SILV came twice and keeps one row, so
    // four choices leave three rows.
    EXPECT_EQ(LookupForm().LastUsed()->Grid()->topLevelItemCount(), 3) << "list choices go to Last Used";
}

TEST_F(SymbolLookupTest, LastUsedAndTheSelectedPageComeBackInTheNextRun)
{
    TSymbols result;
    ASSERT_TRUE(RunLookup(result, [&](TLookupForm& f) {
        f.SelectItem(Caption, "Page 0");
        f.OkAction()->trigger();
    }));
    // Has to come before the next LookupForm call, which would otherwise return the same window
    // and prove nothing about what was stored. The module keeps running, so the feed's caption can
    // still be found for the rows.
    FreeLookupForm(); // at program end
    TLookupForm& again = LookupForm();
    EXPECT_EQ(again.SideBar()->currentItem()->text(0), "Page 0");
    QTreeWidget* lastUsed = again.LastUsed()->Grid();
    ASSERT_EQ(lastUsed->topLevelItemCount(), 2);
    EXPECT_EQ(lastUsed->topLevelItem(0)->text(TLastUsedFrame::ColIdent), "IVR");
    EXPECT_EQ(lastUsed->topLevelItem(1)->text(TLastUsedFrame::ColName), "MRVT");
    EXPECT_EQ(lastUsed->topLevelItem(0)->text(TLastUsedFrame::ColDataFeed), Caption);

    // A damaged stored list keeps the rows before the damage.
    std::string stored = again.LastUsed()->SaveRows();
    // Cutting two bytes off the end damages the second row and leaves the first whole, so one of
    // the two rows survives the load.
    stored.resize(stored.size() - 2);
    again.LastUsed()->LoadRows(stored);
    EXPECT_EQ(lastUsed->topLevelItemCount(), 1);
    // The load replaces the row left by the step before even when it can read none, hence 0 and
    // not 1.
    again.LastUsed()->LoadRows(std::string("\xff\xff\xff\x7f", 4)); // an impossible count
    EXPECT_EQ(lastUsed->topLevelItemCount(), 0);
}

// A control of a feed's page that takes Enter itself (starts its search).
class TSearchBox : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // Counts the Return presses that reached this box.
    int Searches = 0;

protected:
    // Accepting the event stops it here. A plain QLineEdit lets Return travel on to the dialog,
    // which would then act on it and close. Other keys, Tab among them, keep their usual handling.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return) {
            ++Searches;
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

// Tab moves between the window's controls and those of a feed's page, also
// out of a grid that would move between its cells; OK shows as the default
// button except on Cancel. Enter goes to the focused control first: a page's
// control that takes it keeps the window open, a grid that leaves it
// confirms.
TEST_F(SymbolLookupTest, TabMovesThroughEveryControlAndEnterGoesToTheFocusedControlFirst)
{
    TSymbols result;
    // Starts at -1, so a step that ended early cannot be mistaken for one in which the box got no
    // Return.
    int searches = -1;
    // Each stage adds a short text and the whole is compared after the window has closed, so one
    // failure message shows how far the sequence got and where it differed.
    QStringList steps;
    const bool ok = RunLookup(result, [&](TLookupForm& f) {
        f.SelectItem(Caption, "Page 0");
        QWidget* page = f.CurrentPage();
        auto* grid = new QTableWidget(2, 2, page);
        auto* search = new TSearchBox(page);
        auto* box = new QVBoxLayout(page);
        box->addWidget(grid);
        box->addWidget(search);
        // Children added to a page that is already visible stay hidden until they are shown, and a
        // hidden control cannot take the focus.
        grid->show();
        search->show();
        auto* okButton = f.findChild<QPushButton*>("btnOk");
        auto* cancel = f.findChild<QPushButton*>("btnCancel");
        grid->setCurrentCell(0, 0);
        grid->setFocus();
        // Focus may need a turn of the event loop to arrive. If it does not, the step gives up
        // with no stages noted, RunLookup cancels the window and the comparison below fails.
        if (!WaitUntilTrue([&] { return QApplication::focusWidget() == grid; }))
            return;
        // A table widget by itself uses Tab to go to the next cell, here from column 0 to column
        // 1. The window has to take the key first, so the focus moves to the search box and the
        // current cell stays.
        PressKey(&f, Qt::Key_Tab);
        steps << (QApplication::focusWidget() == search ? "tab: search" : "tab: elsewhere");
        steps << (grid->currentColumn() == 0 ? "cell kept" : "cell moved");
        steps << (okButton->isDefault() ? "OK default" : "OK not default");
        PressKey(&f, Qt::Key_Backtab, Qt::ShiftModifier);
        steps << (QApplication::focusWidget() == grid ? "back: grid" : "back: elsewhere");
        // The limit of 40 ends the loop when Cancel cannot be reached by Tab; the stage noted next
        // then reads differently and the test fails.
        for (int i = 0; i < 40 && QApplication::focusWidget() != cancel; ++i)
            PressKey(&f, Qt::Key_Tab);
        steps << (cancel->isDefault() && !okButton->isDefault() ? "on Cancel: Cancel default"
                                                                : "on Cancel: OK default");
        search->setFocus();
        PressKey(&f, Qt::Key_Return);
        // Read before the second Return closes the window. The count is 1 because that second key
        // goes to the grid.
        searches = search->Searches;
        steps << (f.isVisible() ? "page took Enter" : "closed");
        grid->setFocus();
        PressKey(&f, Qt::Key_Return);
    });
    EXPECT_EQ(steps.join(", ").toStdString(),
              "tab: search, cell kept, OK default, back: grid, on Cancel: Cancel default, page took Enter");
    EXPECT_EQ(searches, 1);
    ASSERT_TRUE(ok) << "Enter in the grid confirms";
    EXPECT_EQ(Pairs(result), (std::vector<std::pair<std::string, std::string>>{{"MRVT", Feed}, {"IVR", Feed}}));
}

// The commands that open windows on looked-up symbols are enabled; a
// cancelled lookup opens nothing.
TEST_F(SymbolLookupTest, TheNewCommandsRunTheLookup)
{
    TfrmChart::Register();
    RegisterMarketWindows();
    // The destructor runs on every way out of the test body, so the quotes page class does not
    // stay registered for the cases that follow.
    struct TUnregister { // a registered quotes page makes charts offer to follow one
        ~TUnregister() { UnRegisterClass(TQuotesFrame::staticMetaObject); }
    } unregister;
    RegisterLookupCommands();
    TMainForm& f = OpenMainForm();
    f.UpdateWindowCommands();
    for (const char* name :
         {"actNewQuotes", "actNewMarketBook", "actNewHistory", "actNewSymbolInfo", "actNewMarketScanner", "New Chart"})
        EXPECT_TRUE(f.Command(name)->isEnabled()) << name;
    TLookupForm& form = LookupForm();
    bool separated = false;
    // Queued before the command is triggered, because trigger does not return until the modal
    // lookup it opens has closed. The check box is read before the window is cancelled.
    QTimer::singleShot(0, &form, [&] {
        separated = form.Separated()->isChecked();
        form.reject();
    });
    f.Command("New Chart")->trigger();
    EXPECT_TRUE(separated) << "New Chart starts with separate windows";
    EXPECT_TRUE(f.MdiChildren().empty());
}
#endif

#if defined(HV_BIN_DIR) && defined(HV_RUN_SCRIPT)
// The program's own feeds: the local feed on the sample data and the online
// feed logged in to the data server of tools/ on loopback.
class LookupFeedsTest : public LookupTestBase {
protected:
    // The order matters: the server has to report its port before first_run can be given it, and
    // all settings must be written before the module starts and loads its feeds.
    void SetUp() override
    {
        LookupTestBase::SetUp();
        TfrmChart::Register();
        RegisterLookupCommands();
        const QString bin = HV_BIN_DIR;
        Sample = Home.File("sample");
        ASSERT_TRUE(MakeSampleData((bin + "/make_sample_data").toStdString(), Sample));
        // Port 0 lets the system choose a free port, so parallel runs do not collide. The chosen
        // number is then read from the server's output.
        Server.start(bin + "/dataserver", {"--port", "0"});
        ASSERT_TRUE(Server.waitForStarted());
        QString port;
        QByteArray said;
        ASSERT_TRUE(WaitUntilTrue([&] {
            said += Server.readAllStandardOutput();
            const auto m = QRegularExpression("listening on [^:]*:(\\d+)").match(QString::fromLatin1(said));
            if (m.hasMatch())
                port = m.captured(1);
            return !port.isEmpty();
        }));
        ASSERT_EQ(QProcess::execute(bin + "/first_run", {"machine-key", "127.0.0.1", "online-login", port}), 0);
        TSettingsStore local(HKEY_CURRENT_USER, "Software\\Vendor Data Feeds\\Local");
        local.WriteString("MetaStock", Sample + "/MetaStock\r\n");
        local.WriteString("CSI", Sample + "/CSI\r\n");
        StartModule();
        ASSERT_TRUE(Module->LocalFeed() && Module->OnlineFeed());
        OpenMainForm(); // its deferred start activates the online feed
        // OpenMainForm waits for the deferred start, not for the login. Searches need a connected
        // feed, so the connection is awaited separately.
        ASSERT_TRUE(WaitUntilTrue([&] { return Module->OnlineFeed()->GetStatus() == dsConnected; }));
    }
    void TearDown() override
    {
        // The program's side goes first, so the feed is gone before its server stops. Waiting for
        // the process to end keeps QProcess from being destroyed while it still runs.
        LookupTestBase::TearDown();
        Server.terminate();
        Server.waitForFinished();
    }
    std::string Sample;
    QProcess Server;
};

TEST_F(LookupFeedsTest, ASampleSymbolFoundThroughTheLocalFeedsPageOpensInAChart)
{
    const QString caption = QString::fromLocal8Bit(Module->LocalFeed()->GetCaption());
    TSymbols result;
    ASSERT_TRUE(RunLookup(result, [&](TLookupForm& f) {
        // The feeds' pages show whole: the data server's search page with its
        // "Additional" group of category and market, the local feed's page.
        const QString online = QString::fromLocal8Bit(Module->OnlineFeed()->GetCaption());
        for (const auto& [group, page] :
             {std::pair{online, QString("Online Data Server")}, std::pair{caption, QString("MetaStock")}}) {
            ASSERT_TRUE(f.SelectItem(group, page));
            QWidget* shown = f.CurrentPage();
            ASSERT_TRUE(shown);
            // Moves the widget's rectangle into the dialog's coordinates and asks whether it lies
            // wholly inside. In a dialog 600 wide, a box starting at 450 and 200 wide would reach
            // 649, past the last column 599, and count as cut.
            const auto inDialog = [&](QWidget* w) {
                return f.rect().contains(QRect(w->mapTo(&f, QPoint(0, 0)), w->size()));
            };
            for (QGroupBox* box : shown->findChildren<QGroupBox*>())
                EXPECT_TRUE(inDialog(box)) << page.toStdString() << ": " << box->title().toStdString() << " is cut";
            EXPECT_TRUE(inDialog(shown)) << page.toStdString();
            EXPECT_GE(shown->width(), shown->minimumSizeHint().width()) << page.toStdString();
        }
        // The side bar keeps its feeds' and pages' names whole beside them.
        QTreeWidget* bar = f.SideBar();
        // The iterator visits the groups and the pages below them. An item's left edge already
        // includes its indent: with a left of 20, an icon of 16 and a text of 100, the viewport
        // must be at least 136 wide.
        for (QTreeWidgetItemIterator it(bar); *it; ++it)
            EXPECT_LE(bar->visualItemRect(*it).left() + bar->iconSize().width() +
                          QFontMetrics((*it)->font(0)).horizontalAdvance((*it)->text(0)),
                      bar->viewport()->width())
                << (*it)->text(0).toStdString() << " is cut";
        ASSERT_TRUE(f.SelectItem(caption, "MetaStock"));
        auto* list = f.CurrentPage()->findChild<QTreeWidget*>("TreeList");
        ASSERT_TRUE(list);
        // Sets the state of each row from the condition, so rows that do not match are also
        // deselected and exactly the wanted one goes into the result.
        for (QTreeWidgetItem* row : TopLevel(list))
            row->setSelected(row->text(4) == "Daily" && row->text(1) == "ORVA");
        f.OkAction()->trigger();
    }));
    ASSERT_EQ(result.Count(), 1);
    EXPECT_EQ(result.GetItem(0).Ident, "MetaStock|" + Sample + "/MetaStock|ORVA|2|0");
    EXPECT_EQ(result.GetItem(0).DataFeed, GUIDToString(Module->LocalFeed()->GetIdent()));
    QTreeWidgetItem* top = LookupForm().LastUsed()->Grid()->topLevelItem(0);
    EXPECT_EQ(top->text(TLastUsedFrame::ColName), "ORVA");
    EXPECT_EQ(top->text(TLastUsedFrame::ColDescription), "Orvala Industries");
    EXPECT_EQ(top->text(TLastUsedFrame::ColCategory), "") << "no category for the local feed's rows";

    // New Chart on the sample's ticks (a new chart asks for the finest
    // intraday bars until the chart properties dialog lets the user choose).
    TLookupForm& form = LookupForm();
    QTimer::singleShot(0, &form, [&] {
        // The local feed's page is still current from the lookup above, so its list is found
        // without another SelectItem. The conditions leave out ORVA's daily row and the row with 5
        // in column 5.
        auto* list = form.CurrentPage()->findChild<QTreeWidget*>("TreeList");
        for (QTreeWidgetItem* row : TopLevel(list))
            row->setSelected(row->text(1) == "ORVA" && row->text(4) != "Daily" && row->text(5) != "5");
        form.OkAction()->trigger();
    });
    Form->Command("New Chart")->trigger();
    auto* chart = qobject_cast<TfrmChart*>(Form->ActiveMdiChild());
    ASSERT_TRUE(chart && chart->MainChart());
    // The chart window is there as soon as the command returns, but its bars arrive later through
    // the event loop.
    EXPECT_TRUE(WaitUntilTrue([&] { return chart->MainChart()->GetBarCount() > 0; }));
}

// With "Every in a different window", New Chart opens a chart per symbol.
TEST_F(LookupFeedsTest, DataServerSymbolsFoundThroughTheSearchPageOpenInCharts)
{
    const QString caption = QString::fromLocal8Bit(Module->OnlineFeed()->GetCaption());
    TLookupForm& form = LookupForm();
    QTimer::singleShot(0, &form, [&] {
        ASSERT_TRUE(form.SelectItem(caption, "Online Data Server"));
        QWidget* page = form.CurrentPage();
        page->findChild<QLineEdit*>("edtText")->setText("A");
        // The button is found by its text, which includes the ampersand of its shortcut.
        for (QRadioButton* b : page->findChildren<QRadioButton*>())
            if (b->text() == "&Symbol")
                b->setChecked(true);
        page->findChild<QPushButton*>("btnSearch")->click();
        QTreeWidget* grid = page->findChild<QTreeWidget*>("SearchGrid");
        // The answer comes from the server while the modal window is open, so the wait keeps
        // events running. At least two rows are needed because two are selected next.
        ASSERT_TRUE(WaitUntilTrue([&] { return grid->topLevelItemCount() > 1; }));
        grid->topLevelItem(0)->setSelected(true);
        grid->topLevelItem(1)->setSelected(true);
        form.ConfirmSelection(); // as the page does on a double click
    });
    Form->Command("New Chart")->trigger();
    // Counts chart windows alone among the main form's children: two symbols chosen with separate
    // windows must give two charts.
    std::vector<TfrmChart*> charts;
    for (QWidget* w : Form->MdiChildren())
        if (auto* c = qobject_cast<TfrmChart*>(w))
            charts.push_back(c);
    ASSERT_EQ(charts.size(), 2u);
    for (TfrmChart* c : charts) {
        ASSERT_TRUE(c->MainChart());
        EXPECT_TRUE(WaitUntilTrue([&] { return c->MainChart()->GetBarCount() > 0; }));
    }
    QTreeWidgetItem* top = LookupForm().LastUsed()->Grid()->topLevelItem(0);
    EXPECT_EQ(top->text(TLastUsedFrame::ColDataFeed), caption);
    EXPECT_FALSE(top->text(TLastUsedFrame::ColDescription).isEmpty()) << "the description from the feed";
}
#endif

} // namespace

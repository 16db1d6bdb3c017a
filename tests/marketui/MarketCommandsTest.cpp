// The market windows' main-window commands: the windows they make in the
// active workspace from the lookup and from the active window's selection,
// one depth window per symbol, and a depth window that follows the active
// quotes window's selection.
#include "app/MainForm.h"
#include "app/WorkspaceTabs.h"
#include "marketui/HistoryPropForm.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chartui/ChartForm.h"
#include "app/TabSheetForm.h"
#include "app/WindowCommands.h"
#include "core/MainDataModule.h"
#include "core/TimeSyncService.h"
#include "core/UserPrompts.h"
#include "core/Symbols.h"
#include "marketui/MarketBookForm.h"
#include "app/MarketCommands.h"
#include "app/ProgramCommands.h"
#include "app/WindowGallery.h"
#include "marketui/NewsHeadLineForm.h"
#include "marketui/NewsKit.h"
#include "marketui/NewsScrollForm.h"
#include "marketui/NewsScrollLabel.h"
#include "marketui/QuotesFrame.h"
#include "marketui/SymbolDetailForm.h"
#include "marketui/TimeSaleForm.h"
#include "tests/marketui/MainFormTestKit.h"
#include "app/TaskPages.h"
#include "core/WindowHelpers.h"
#include "core/Workspace.h"
#include "marketui/AlertListForm.h"
#include "marketui/MarketScannerForm.h"
#include "tests/Replaced.h"
#include "platform/SettingsStore.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QTimer>
#include <QTreeView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <map>

namespace {

class MarketCommandsTest : public MainFormTest {
protected:
    MarketCommandsTest() : MainFormTest(RegisterMarketWindows) {}
};

TEST_F(MarketCommandsTest, WindowsComeFromTheLookupAndFromTheSelection)
{
    QMenu* create = Form->findChild<QMenu*>("miCreate");
    ASSERT_TRUE(create);
    EXPECT_TRUE(create->actions().contains(Form->Command("Market Depth")));
    EXPECT_FALSE(Run("Market Depth")) << "nothing is selected";

    Form->Answer = {{"ALPH", Feed.Name()}, {"BETA", Feed.Name()}};
    ASSERT_TRUE(Run("actNewQuotes"));
    ASSERT_EQ(Windows<TTabSheetForm>().size(), 1u);
    TTabSheetForm* sheet = Windows<TTabSheetForm>()[0];
    EXPECT_EQ(&sheet->PageClass(), &TQuotesFrame::staticMetaObject);
    EXPECT_EQ(sheet->GetSymbolCount(), 2);
    EXPECT_TRUE(Form->GetActiveWorkspace()->HasWindow(sheet));

    Form->ActivateMdiChild(sheet);
    ASSERT_TRUE(Run("Market Depth")) << "the first row is selected";
    ASSERT_EQ(Windows<TMarketBookForm>().size(), 1u);
    TMarketBookForm* depth = Windows<TMarketBookForm>()[0];
    EXPECT_EQ(depth->Data().Ident, "ALPH");
    Form->ActivateMdiChild(sheet);
    ASSERT_TRUE(Run("Market Depth"));
    EXPECT_EQ(Windows<TMarketBookForm>().size(), 1u) << "the symbol's depth window is shown again";
    ASSERT_TRUE(Run("Symbol Details"));
    EXPECT_EQ(Windows<TSymbolDetailForm>().size(), 1u);

    // The active depth window follows the quotes window's selection.
    depth->SetActiveMarketBook(true);
    Form->ActivateMdiChild(sheet);
    auto* page = static_cast<TQuotesFrame*>(sheet->Page(0));
    page->TreeList()->selectionModel()->clear();
    page->SelectRow(page->FindSymbolRow("BETA"));
    RunMainWindowTimers(*Form);
    EXPECT_EQ(depth->Data().Ident, "BETA");
    // The follower shows whatever is selected: the command still makes the
    // symbol a window of its own, and shows that one again.
    for (int twice = 0; twice < 2; ++twice) {
        Form->ActivateMdiChild(sheet);
        ASSERT_TRUE(Run("Market Depth"));
        ASSERT_EQ(Windows<TMarketBookForm>().size(), 2u);
        EXPECT_EQ(Form->ActiveMdiChild(), Windows<TMarketBookForm>()[1]);
    }
    EXPECT_EQ(Windows<TMarketBookForm>()[1]->Data().Ident, "BETA");
    EXPECT_EQ(depth->Data().Ident, "BETA");
}

TEST_F(MarketCommandsTest, AGridsRightClickShowsTheMainWindowsMenuOfItsWindow)
{
    // The menu a right click on grid shows, closed again.
    const auto popupOf = [](QTreeView* grid) {
        emit grid->customContextMenuRequested(QPoint(5, 5));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        const QString name = menu ? menu->objectName() : QString();
        if (menu)
            menu->close();
        return name;
    };
    Form->Answer = {{"ALPH", Feed.Name()}};
    ASSERT_TRUE(Run("actNewQuotes"));
    TTabSheetForm* sheet = Windows<TTabSheetForm>().at(0);
    EXPECT_EQ(popupOf(static_cast<TQuotesFrame*>(sheet->Page(0))->TreeList()), "pmnQuote");
    // The quotes menu's Revert Price Scale asks the feed for the selected
    // symbol's information again.
    Form->ActivateMdiChild(sheet);
    Feed.TakeLog();
    ASSERT_TRUE(Run("Revert Price Scale"));
    const std::vector<std::string> log = Feed.TakeLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "info ALPH"), log.end());
    ASSERT_TRUE(Run("Market Depth"));
    TMarketBookForm* depth = Windows<TMarketBookForm>().at(0);
    Form->ActivateMdiChild(depth);
    EXPECT_FALSE(Run("Revert Price Scale")) << "only a quotes window reverts";
    EXPECT_EQ(popupOf(depth->TreeList()), "pmnMarketBook");
    EXPECT_EQ(popupOf(depth->TimeSaleList()), "pmnMarketBook");
    Form->ActivateMdiChild(sheet);
    QTimer::singleShot(0, CaseScope(), [] { // the request dialog, taken as it is
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            d->accept();
    });
    ASSERT_TRUE(Run("Times && Sales"));
    EXPECT_EQ(popupOf(Windows<TTimeSaleForm>().at(0)->TreeList()), "pmnTimeSale");
}

// All of the program's commands, registered afresh in the program's order.
class ProgramCommandsTest : public MainFormTest {
protected:
    ProgramCommandsTest()
        : MainFormTest([] {
              ClearWindowCommands();
              RegisterProgramCommands();
          })
    {
    }
};

// A name registered by two units serves both units' windows: Format Selected
// Object... of the chart commands leaves the quotes pages and depth windows
// their properties dialogs.
TEST_F(ProgramCommandsTest, NoCommandLosesARegistrationToALaterUnit)
{
    EXPECT_TRUE(LostWindowCommands().isEmpty()) << LostWindowCommands().join(", ").toStdString();

    QStringList formatted;
    const TReplaced quotesDialog(TQuotesFrame::ExecuteProperties, [&](TQuotesFrame&) { formatted << "quotes"; });
    const TReplaced depthDialog(TMarketBookForm::ExecuteProperties, [&](TMarketBookForm&) { formatted << "depth"; });
    Form->Answer = {{"ALPH", Feed.Name()}};
    ASSERT_TRUE(Run("actNewQuotes"));
    TTabSheetForm* sheet = Windows<TTabSheetForm>().at(0);
    Form->ActivateMdiChild(sheet);
    EXPECT_TRUE(Run("Format Selected Object..."));
    ASSERT_TRUE(Run("Market Depth"));
    Form->ActivateMdiChild(Windows<TMarketBookForm>().at(0));
    EXPECT_TRUE(Run("Format Selected Object..."));
    EXPECT_EQ(formatted, (QStringList{"quotes", "depth"}));
}

// Every kind of the New gallery is made by a registered command, and the
// chain windows come from File > New and from Edit > Create.
TEST_F(ProgramCommandsTest, EveryGalleryKindNamesARegisteredCommand)
{
    for (const TGalleryItem& item : GalleryItems()) {
        if (item.Kind != BlankWorkspaceKind) {
            EXPECT_TRUE(Form->KindCommand(item.Kind)) << item.Text;
        }
    }

    EXPECT_FALSE(Run("Leaders")) << "no online feed serves leaders";

    Form->Answer = {{"ALPH", Feed.Name()}};
    ASSERT_TRUE(Run("actNewQuotes"));
    Form->ActivateMdiChild(Windows<TTabSheetForm>().at(0));
    QMenu* create = Form->findChild<QMenu*>("miCreate");
    ASSERT_TRUE(create);
    EXPECT_TRUE(create->actions().contains(Form->Command("Future Chain")));
    EXPECT_TRUE(create->actions().contains(Form->Command("Symbol Chain")));
    Feed.TakeLog();
    ASSERT_TRUE(Run("Symbol Chain")) << "from the quotes window's selection";
    ASSERT_TRUE(Run("actNewFutureChain"));
    const auto sheets = Windows<TTabSheetForm>();
    ASSERT_EQ(sheets.size(), 3u);
    for (TTabSheetForm* sheet : sheets)
        EXPECT_EQ(&sheet->PageClass(), &TQuotesFrame::staticMetaObject);
    const std::vector<std::string> log = Feed.TakeLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "future chain ALPH"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "symbol chain ALPH"), log.end());
}

// A right click on the news ticker, the headlines or the alert list shows
// the main window's menu of that window kind, whole: the ticker's edit items
// and Help too.
TEST_F(ProgramCommandsTest, TheNewsAndAlertWindowsRightClicksShowTheirMenusWhole)
{
    // The items of the menu a right click on widget shows, closed again.
    const auto popupOf = [](QWidget* widget) {
        QStringList items;
        QString name;
        QObject scope; // the step below never outlives what it captures
        QTimer::singleShot(0, &scope, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                name = menu->objectName();
                for (QAction* a : menu->actions())
                    if (!a->isSeparator())
                        items << a->text().remove('&');
                menu->close();
            }
        });
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), widget->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(widget, &e);
        return (name + ": " + items.join(", ")).toStdString();
    };
    ASSERT_TRUE(Run("New Ticker Scroll..."));
    auto* ticker = qobject_cast<TNewsScrollForm*>(Form->ActiveMdiChild());
    ASSERT_TRUE(ticker);
    EXPECT_EQ(popupOf(&ticker->Frame().Label()),
              "pmnNewsScroll: Format News Ticker..., Cut, Copy, Paste, Delete, Select All, Close Window, Help");
    ASSERT_TRUE(Run("HeadLines"));
    auto* headlines = qobject_cast<THeadLineForm*>(Form->ActiveMdiChild());
    ASSERT_TRUE(headlines);
    EXPECT_EQ(popupOf(headlines->Tree()), "pmnHeadline: Show Body, Font..., News Filter, Clear, Close Window, Help");
    // The alert list's menu, made when it is shown.
    ASSERT_TRUE(Run("Alerts"));
    auto* alerts = qobject_cast<TAlert2Form*>(Form->ActiveMdiChild());
    ASSERT_TRUE(alerts);
    QStringList items;
    QObject scope; // the step below never outlives what it captures
    QTimer::singleShot(0, &scope, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    items << a->text().remove('&');
            menu->close();
        }
    });
    emit alerts->Grid()->customContextMenuRequested(QPoint(5, 5));
    EXPECT_EQ(items.join(", ").toStdString(),
              "Format Selected Object..., Insert Symbol..., Delete, Close Window, Help");
}

// A key given to two commands runs neither, so each key of the main window
// belongs to one command; Ctrl+F7 pressed runs Insert Strategy..., and
// Ctrl+Tab in a dialog owned by a workspace window turns the dialog's pages,
// not the windows behind it.
TEST_F(ProgramCommandsTest, EachKeyRunsItsOneCommand)
{
    // A chart window, active: every chart command is enabled.
    Form->Tabs().NewWorkspace();
    auto* chart = static_cast<TfrmChart*>(Form->NewWindow("TfrmChart"));
    ASSERT_TRUE(chart);
    chart->OpenSymbol(Feed.Name(), "ALPH", cpDaily, 0);
    Form->ActivateMdiChild(chart);
    Form->UpdateWindowCommands();
    std::map<QString, QStringList> commandsOfKey;
    const QList<QAction*> actions = Form->findChildren<QAction*>();
    // A window's own system menu (Qt's, with Close on Ctrl+F4) takes its
    // keys only while it is open, so it shares none with the main window.
    const auto inSystemMenu = [](const QAction* a) {
        return qobject_cast<QMenu*>(a->parent()) && qobject_cast<QMdiSubWindow*>(a->parent()->parent());
    };
    for (QAction* a : actions)
        if (a->isEnabled() && a->shortcutContext() != Qt::WidgetShortcut && !inSystemMenu(a))
            for (const QKeySequence& key : a->shortcuts())
                commandsOfKey[key.toString()] << a->objectName();
    for (const auto& [key, commands] : commandsOfKey)
        EXPECT_EQ(commands.size(), 1) << key.toStdString() << ": " << commands.join(", ").toStdString();

    QApplication::setActiveWindow(Form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    QStringList ran;
    for (QAction* a : actions)
        QObject::connect(a, &QAction::triggered, Form.get(), [&ran, a] { ran << a->objectName(); });
    QString opened;
    QObject scope; // the step below never outlives what it captures
    QTimer::singleShot(0, &scope, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            opened = dialog->windowTitle();
            dialog->close();
        }
    });
    QTest::keyClick(Form.get(), Qt::Key_F7, Qt::ControlModifier);
    EXPECT_EQ(ran, QStringList{"Insert Strategy..."}) << "a key of two commands runs neither";
    EXPECT_FALSE(opened.isEmpty()) << "its dialog";

    Form->Answer = {{"ALPH", Feed.Name()}};
    ASSERT_TRUE(Run("actNewQuotes"));
    ASSERT_TRUE(Run("actNewQuotes"));
    QWidget* owner = Form->ActiveMdiChild();
    ASSERT_TRUE(owner);
    bool turned = false, stayed = false;
    QTimer::singleShot(0, &scope, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        auto* pages = dialog ? dialog->findChild<QTabWidget*>() : nullptr;
        if (!pages)
            return;
        pages->tabBar()->setFocus();
        QTest::keyClick(pages->tabBar(), Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyRelease(pages->tabBar(), Qt::Key_Control);
        turned = pages->currentIndex() == 1;
        stayed = Form->ActiveMdiChild() == owner;
        dialog->reject();
    });
    QDialog dialog(owner);
    auto* pages = new QTabWidget(&dialog);
    pages->addTab(new QLineEdit, "First");
    pages->addTab(new QLineEdit, "Second");
    (new QVBoxLayout(&dialog))->addWidget(pages);
    dialog.exec();
    EXPECT_TRUE(turned) << "the dialog's next page";
    EXPECT_TRUE(stayed) << "the window behind the dialog stays the active one";
}

// Edit > Create > Times && Sales on a chart asks for the chart's periodicity.
TEST_F(ProgramCommandsTest, TimesAndSalesFromAChartTakeItsPeriodicity)
{
    std::vector<std::pair<int, int>> asked;
    const TReplaced requestDialog(THistoryPropForm::Run, [&](QWidget*, THistoryParams& request, int&) {
        asked.emplace_back(request.Periodicity, int(request.Interval));
        return false;
    });
    Form->Tabs().NewWorkspace();
    auto* chart = static_cast<TfrmChart*>(Form->NewWindow("TfrmChart"));
    ASSERT_TRUE(chart);
    chart->OpenSymbol(Feed.Name(), "ALPH", cpWeekly, 0);
    ASSERT_TRUE(chart->MainChart());
    chart->Chart()->SetActiveChart(chart->MainChart());
    Form->ActivateMdiChild(chart);
    EXPECT_TRUE(Run("Times && Sales"));
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{2, 0}})) << "weekly";
}

// A news window asked for while the main window is minimised (a headline
// clicked on the desktop ticker bar) shows in the main window brought back.
TEST_F(ProgramCommandsTest, ANewsWindowWhileMinimisedBringsTheMainWindowBack)
{
    Form->showMinimized();
    ASSERT_TRUE(Form->isMinimized());
    QWidget* w = CreateNewsWindow("TSymbolDetailForm", [](QWidget* o) -> QWidget* { return new TSymbolDetailForm(o); });
    ASSERT_TRUE(w);
    EXPECT_FALSE(Form->isMinimized());
    EXPECT_TRUE(Form->GetActiveWorkspace()->HasWindow(w));
}

// The next start opens the workspace of the last close with its market
// scanner's symbols, and brings back the alert list and the journal that
// were open at the close.
TEST_F(ProgramCommandsTest, TheNextStartBringsBackAScannersSymbolsTheAlertListAndTheJournal)
{
    Module->stEnvironment().WriteBool("Confirm Application Close ", false);
    Form->Answer = {{"ALPH", Feed.Name()}, {"BRVO", Feed.Name()}};
    ASSERT_TRUE(Run("actNewMarketScanner"));
    ASSERT_TRUE(Run("Alerts"));
    ASSERT_TRUE(Run("Journal"));
    const QRect journal(40, 30, 420, 260);
    WindowFrame(Windows<TJournalForm>().at(0))->setGeometry(journal);
    const std::string file = Home.Path() + "/scanner.hvw";
    TWorkspace* w = Form->GetActiveWorkspace();
    w->SetFileName(file);
    w->SaveToFile(file);
    Form->SetCurrentWorkspaceFileName(file);
    ASSERT_TRUE(Form->close());

    Form = std::make_unique<TLookupMainForm>(*Module, QStringList{});
    Form->show();
    ASSERT_TRUE(ProcessUntil([&] { return Form->DeferredStartDone(); }));
    const auto sheets = Windows<TTabSheetForm>();
    ASSERT_EQ(sheets.size(), 1u);
    auto* scanner = qobject_cast<TMarketScannerForm*>(sheets[0]->Page(0));
    ASSERT_TRUE(scanner);
    ASSERT_EQ(scanner->RowCount(), 2);
    EXPECT_EQ(scanner->RowIdent(1), "BRVO");
    EXPECT_EQ(scanner->RowDataFeed(1), Feed.Name());
    EXPECT_EQ(Windows<TAlert2Form>().size(), 1u);
    ASSERT_EQ(Windows<TJournalForm>().size(), 1u);
    EXPECT_EQ(WindowFrame(Windows<TJournalForm>().at(0))->geometry(), journal);
}

// The later registration serves where its rule holds, the earlier one
// elsewhere; a later one without a rule replaces the earlier one.
TEST_F(ProgramCommandsTest, ALaterRegistrationServesOnlyWhereItsRuleHolds)
{
    QStringList ran;
    bool laterOn = false;
    RegisterWindowCommand("cmd", {"Earlier", [&](TMainForm&) { ran << "earlier"; }, [](TMainForm&) { return true; }});
    RegisterWindowCommand("cmd", {"Later", [&](TMainForm&) { ran << "later"; }, [&](TMainForm&) { return laterOn; }});
    const TWindowCommand* c = FindWindowCommand("cmd");
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->Enabled(*Form));
    c->Run(*Form);
    laterOn = true;
    c->Run(*Form);
    EXPECT_EQ(ran, (QStringList{"earlier", "later"}));
    EXPECT_TRUE(LostWindowCommands().isEmpty());
    RegisterWindowCommand("cmd", {"Always", [&](TMainForm&) { ran << "always"; }});
    EXPECT_EQ(LostWindowCommands(), QStringList{"cmd"});
    ClearWindowCommands("cmd");
}

} // namespace

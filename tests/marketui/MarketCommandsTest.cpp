// The market windows' main-window commands: the windows they make in the
// active workspace from the lookup and from the active window's selection,
// one depth window per symbol, and a depth window that follows the active
// quotes window's selection.
#include "app/MainForm.h"
#include "app/TabSheetForm.h"
#include "app/WindowCommands.h"
#include "core/MainDataModule.h"
#include "core/TimeSyncService.h"
#include "core/UserPrompts.h"
#include "core/Symbols.h"
#include "marketui/MarketBookForm.h"
#include "app/MarketCommands.h"
#include "marketui/QuotesFrame.h"
#include "marketui/SymbolDetailForm.h"
#include "marketui/TimeSaleForm.h"
#include "tests/marketui/MainFormTestKit.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QTreeView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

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
    QTimer::singleShot(0, [] { // the request dialog, taken as it is
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            d->accept();
    });
    ASSERT_TRUE(Run("Times && Sales"));
    EXPECT_EQ(popupOf(Windows<TTimeSaleForm>().at(0)->TreeList()), "pmnTimeSale");
}

} // namespace

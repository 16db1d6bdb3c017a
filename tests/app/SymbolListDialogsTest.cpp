// The symbol list dialogs over the application's symbol groups: creating,
// renaming (names stay unique), deleting groups, adding symbols through the
// lookup and removing them, and the group picker of "Add to Symbol List".
#include "app/SymbolListDialogs.h"
#include "core/ApplicationData.h"
#include "core/Symbols.h"
#include "platform/ExceptionHandler.h"
#include "tests/core/GuiTestApp.h"

#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <deque>

namespace {

// Drives the symbol list dialogs through their actions and buttons, and checks both the forms and
// the TSymbolGroups they edit. The fixture replaces two program-wide hooks: the name prompt takes
// its replies from Answers and logs each question in Asked, while the exception handler collects
// messages in Errors. A test therefore queues its answer before triggering an action. Every test
// starts with one group, Metals, holding two symbols.
class SymbolListDialogsTest : public ::testing::Test, public TGuiTestAppFirst {
protected:
    SymbolListDialogsTest()
    {
        FOldQuery = SymbolListInputQuery;
        SymbolListInputQuery = [this](QWidget*, const QString& caption, const QString&, QString& value) {
            Asked.push_back(caption + ":" + value);
            // An empty queue acts as a cancelled prompt; the question has already been logged by
            // then.
            if (Answers.empty())
                return false;
            value = Answers.front();
            Answers.pop_front();
            return true;
        };
        FOldHandler = SetExceptionHandler([this](std::exception_ptr e) { Errors.push_back(ExceptionMessage(e)); });
        TSymbolGroup* metals = Groups.Add();
        metals->Caption = "Metals";
        AddItem(metals, "GOLD", "{FEED-A}", "Gold");
        AddItem(metals, "SILV", "{FEED-A}", "");
    }
    // Both hooks capture this fixture, so they must be put back before it is destroyed, or a later
    // call would use a dead object.
    ~SymbolListDialogsTest() override
    {
        SymbolListInputQuery = FOldQuery;
        SetExceptionHandler(FOldHandler);
    }
    static void AddItem(TSymbolGroup* g, const char* ident, const char* feed, const char* description)
    {
        TSymbolGroupItem* item = g->Items()->Add();
        item->Ident = ident;
        item->DataFeed = feed;
        // Name repeats the ident, so SILV, which has no description, is listed as "SILV".
        item->Name = ident;
        item->Description = description;
    }
    // Captions come in the order the groups are stored, which can differ from the order a dialog
    // shows.
    QStringList GroupCaptions() const
    {
        QStringList c;
        for (int i = 0; i < Groups.Count(); ++i)
            c << Groups.GetItem(i)->Caption;
        return c;
    }
    static QStringList Rows(QTreeWidget* tree)
    {
        QStringList rows;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            rows << tree->topLevelItem(i)->text(0);
        return rows;
    }
    TSymbolGroups Groups;
    std::deque<QString> Answers;
    QStringList Asked;
    std::vector<std::string> Errors;

private:
    TInputQuery FOldQuery;
    TExceptionHandler FOldHandler;
};

TEST_F(SymbolListDialogsTest, ManagementCreatesRenamesAndDeletesGroupsWithUniqueNames)
{
    // This test never adds symbols, so an empty lookup is enough.
    TSymbolListManagementForm form(Groups, {});
    ASSERT_EQ(form.lbxGroup->count(), 1);
    EXPECT_EQ(form.lbxGroup->currentRow(), 0) << "the first group is shown";
    // Rows show the description, else the name; the feed is not registered,
    // so nothing is asked of it.
    EXPECT_EQ(Rows(form.trvSymbol), (QStringList{"Gold", "SILV"}));

    Answers = {"Banks"};
    form.actCreateGroup->trigger();
    EXPECT_EQ(Asked.back(), "New Group:New Group");
    EXPECT_EQ(GroupCaptions(), (QStringList{"Metals", "Banks"}));
    // The new group becomes the current one; it is empty, so no symbol is left to delete.
    EXPECT_EQ(form.lbxGroup->currentItem()->text(), "Banks");
    EXPECT_EQ(form.trvSymbol->topLevelItemCount(), 0);
    EXPECT_FALSE(form.actDelete->isEnabled());

    Answers = {"Metals"};
    form.actCreateGroup->trigger();
    EXPECT_EQ(Errors, std::vector<std::string>{"Group Metals already exists"});
    EXPECT_EQ(Groups.Count(), 2) << "nothing is created";

    // The refused creation left Banks current, which is why the rename prompt offers "Banks".
    Answers = {"Metals"};
    form.actRename->trigger();
    EXPECT_EQ(Asked.back(), "Rename Group:Banks");
    EXPECT_EQ(Errors.size(), 2u) << "a rename to a taken name is refused as New Group is";
    EXPECT_EQ(GroupCaptions(), (QStringList{"Metals", "Banks"}));
    // This reply is used up by the first rename, so the second trigger finds the queue empty and
    // counts as a cancel.
    Answers = {"Lenders"};
    form.actRename->trigger();
    EXPECT_EQ(GroupCaptions(), (QStringList{"Metals", "Lenders"}));
    EXPECT_EQ(form.lbxGroup->item(1)->text(), "Lenders");
    form.actRename->trigger(); // cancelled: the name stays
    EXPECT_EQ(GroupCaptions(), (QStringList{"Metals", "Lenders"}));

    form.actDeleteGroup->trigger();
    EXPECT_EQ(GroupCaptions(), QStringList{"Metals"});
    EXPECT_EQ(form.lbxGroup->count(), 1);
    form.reject();
    EXPECT_EQ(GroupCaptions(), QStringList{"Metals"}) << "Cancel undoes nothing";
}

TEST_F(SymbolListDialogsTest, SymbolsComeFromTheLookupOnceAndGo)
{
    // Symbols are matched by ident and feed together: the group holds 2, the lookup gives 3, and
    // GOLD of {FEED-A} is already there, so 2 + 3 - 1 = 4.
    std::vector<TSymbol> answer = {{"GOLD", "{FEED-A}"}, {"GOLD", "{FEED-B}"}, {"PLAT", "{FEED-A}"}};
    TSymbolListManagementForm form(Groups, [&](TSymbols& s) {
        for (const TSymbol& a : answer)
            s.Add() = a;
        return true;
    });
    form.actAdd->trigger();
    TSymbolGroupItems* items = Groups.GetItem(0)->Items();
    ASSERT_EQ(items->Count(), 4) << "the symbol the group holds is not added again; another feed's is";
    EXPECT_EQ(items->GetItem(2)->DataFeed, "{FEED-B}");
    EXPECT_EQ(items->GetItem(3)->Ident, "PLAT");
    EXPECT_EQ(form.trvSymbol->topLevelItemCount(), 4);

    // Rows 0 and 3 are GOLD of {FEED-A} and PLAT. Removing one shifts the positions after it, so
    // the test checks which symbols remain, not just how many.
    form.trvSymbol->topLevelItem(0)->setSelected(true);
    form.trvSymbol->topLevelItem(3)->setSelected(true);
    ASSERT_TRUE(form.actDelete->isEnabled());
    form.actDelete->trigger();
    ASSERT_EQ(items->Count(), 2);
    EXPECT_EQ(items->GetItem(0)->Ident, "SILV");
    EXPECT_EQ(items->GetItem(1)->DataFeed, "{FEED-B}");
    EXPECT_EQ(form.trvSymbol->topLevelItemCount(), 2);
}

TEST_F(SymbolListDialogsTest, AddToSymbolListPicksOrMakesAGroup)
{
    TSymbolListForm form(Groups);
    EXPECT_EQ(Rows(form.TreeList), QStringList{"Metals"});
    EXPECT_FALSE(form.actOk->isEnabled()) << "OK needs a selected group";
    Answers = {"Metals"};
    form.Button3->click();
    EXPECT_EQ(Errors, std::vector<std::string>{"Group Metals already exists"});
    Answers = {"Banks"};
    form.Button3->click();
    EXPECT_EQ(GroupCaptions(), (QStringList{"Metals", "Banks"}));
    EXPECT_EQ(Rows(form.TreeList), (QStringList{"Banks", "Metals"})) << "the list sorts by name";
    form.TreeList->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(form.actOk->isEnabled());
    // Banks is row 0 in the sorted list but index 1 in Groups, so the selected row must lead to
    // the group itself and not be used as an index.
    EXPECT_EQ(form.SelectedGroup(), Groups.GetItem(1));
    form.actOk->trigger();
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

} // namespace

#include "app/TaskPane.h"

#include "app/TaskPages.h"
#include "core/ApplicationData.h"
#include "tests/core/GuiTestApp.h"

#include <QAction>
#include <QLabel>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Pages "P0" to "P<n-1>" in place of every registered page.
struct TPages {
    explicit TPages(int n)
    {
        GuiTestApp();
        for (const TTaskPageClass& c : std::vector<TTaskPageClass>(TaskPageList()))
            UnRegisterTaskPage(c.Id);
        for (int i = 0; i < n; ++i)
            RegisterTaskPage("P" + std::to_string(i), QString("Page %1").arg(i),
                             [](QWidget* o) { return new QLabel(o); });
    }
    ~TPages()
    {
        for (const TTaskPageClass& c : std::vector<TTaskPageClass>(TaskPageList()))
            UnRegisterTaskPage(c.Id);
    }
};

TEST(TaskPane, StartsOnTheSecondPageWithBothButtonsDisabled)
{
    TPages pages(5);
    TTaskFrame pane;
    EXPECT_EQ(pane.CurrentPage(), "P1");
    EXPECT_EQ(pane.History(), (std::vector<std::string>{"P1"}));
    EXPECT_EQ(pane.HeaderText(), "Page 1");
    EXPECT_FALSE(pane.BackAction()->isEnabled());
    EXPECT_FALSE(pane.NextAction()->isEnabled());
    pane.ShowPage("P1");
    EXPECT_EQ(pane.History().size(), 1u) << "showing the current page changes nothing";
}

TEST(TaskPane, ShowingAfterGoingBackDropsTheForwardHistory)
{
    TPages pages(6);
    TTaskFrame pane;
    int shown = 0;
    pane.OnShowPane = [&] { ++shown; };
    for (const char* p : {"P2", "P3", "P4"})
        pane.ShowPage(p);
    pane.BackAction()->trigger();
    pane.BackAction()->trigger();
    EXPECT_EQ(pane.CurrentPage(), "P2");
    EXPECT_TRUE(pane.NextAction()->isEnabled());
    pane.ShowPage("P5");
    EXPECT_EQ(pane.History(), (std::vector<std::string>{"P1", "P2", "P5"}));
    EXPECT_EQ(pane.CurrentPage(), "P5");
    EXPECT_FALSE(pane.NextAction()->isEnabled());
    EXPECT_EQ(shown, 4) << "every shown page shows the pane";
}

TEST(TaskPane, HistoryKeepsTheLastTenPages)
{
    TPages pages(14);
    TTaskFrame pane;
    for (int i = 2; i < 14; ++i)
        pane.ShowPage("P" + std::to_string(i));
    ASSERT_EQ(pane.History().size(), 10u);
    EXPECT_EQ(pane.History().front(), "P4");
    EXPECT_EQ(pane.HistoryPosition(), 9);
    for (int i = 0; i < 9; ++i)
        pane.Back();
    EXPECT_EQ(pane.CurrentPage(), "P4");
    EXPECT_FALSE(pane.BackAction()->isEnabled());
}

TEST(TaskPane, PagesAreFoundByIdNotByCaption)
{
    TPages pages(3);
    RegisterTaskPage("P2", "Translated caption", [](QWidget* o) { return new QLabel(o); });
    TTaskFrame pane;
    pane.ShowPage("Translated caption");
    EXPECT_EQ(pane.CurrentPage(), "P1") << "a caption is no id";
    pane.ShowPage("P2");
    EXPECT_EQ(pane.CurrentPage(), "P2");
    EXPECT_EQ(pane.HeaderText(), "Translated caption");
}

TEST(TaskPane, JournalPageFollowsTheJournal)
{
    TPages none(0);
    TJournalMessages journal;
    journal.AddNewest("first", 45000.5, 1);
    RegisterAppTaskPages(nullptr, &journal);
    {
        TTaskFrame pane;
        auto* page = dynamic_cast<TJournalFrame*>(pane.Page(JournalPage));
        ASSERT_TRUE(page);
        EXPECT_EQ(page->Grid()->topLevelItemCount(), 1);
        journal.AddNewest("second", 45000.6, 2);
        ASSERT_EQ(page->Grid()->topLevelItemCount(), 2);
        EXPECT_EQ(page->Grid()->topLevelItem(0)->text(0), "second") << "newest first";
        EXPECT_EQ(pane.CurrentPage(), StartWithPage) << "the second registered page";
    }
    journal.AddNewest("after the pane", 45000.7, 0); // the page has left the notifier
}

} // namespace

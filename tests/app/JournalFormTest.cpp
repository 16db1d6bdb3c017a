// The journal window follows the journal without refilling: a new message
// becomes a new top row while the rows shown stay, the oldest goes when the
// journal drops it, and anything else (a cleared journal) refills. Its
// context menu shows the actions the main window gives.
#include "app/TaskPages.h"
#include "core/ApplicationData.h"
#include "tests/core/GuiTestApp.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

QStringList Messages(QTreeWidget* grid)
{
    QStringList texts;
    for (int i = 0; i < grid->topLevelItemCount(); ++i)
        texts << grid->topLevelItem(i)->text(1);
    return texts;
}

TEST(JournalForm, NewMessagesGoOnTopWithoutARefill)
{
    GuiTestApp();
    TJournalMessages journal;
    journal.AddNewest("first", 45000.5, 0);
    QAction format("Format Grid..."), clear("Clear");
    TJournalForm form(nullptr, &journal, [&] { return QList<QAction*>{&format, &clear, nullptr}; });
    QTreeWidget* grid = form.Frame()->Grid();
    EXPECT_EQ(Messages(grid), QStringList{"first"});
    EXPECT_EQ(grid->topLevelItem(0)->text(0), "2023-03-15 12:00:00");
    QTreeWidgetItem* kept = grid->topLevelItem(0);

    journal.AddNewest("second", 45000.6, 1);
    EXPECT_EQ(Messages(grid), (QStringList{"second", "first"}));
    EXPECT_EQ(grid->topLevelItem(1), kept) << "the row shown stays: no refill";
    EXPECT_EQ(grid->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 1) << "the image of the kind";

    for (int i = 0; i < TJournalMessages::MaxMessages; ++i)
        journal.AddNewest(QString("m%1").arg(i), 45001 + i, 0);
    ASSERT_EQ(grid->topLevelItemCount(), TJournalMessages::MaxMessages);
    EXPECT_EQ(grid->topLevelItem(0)->text(1), QString("m%1").arg(TJournalMessages::MaxMessages - 1));
    EXPECT_FALSE(Messages(grid).contains("first")) << "what the journal drops goes";

    journal.Clear();
    EXPECT_EQ(grid->topLevelItemCount(), 0);
    journal.AddNewest("after", 45100, 0);
    EXPECT_EQ(Messages(grid), QStringList{"after"});

    std::unique_ptr<QMenu> menu = form.PopupMenu();
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0], &format);
    EXPECT_EQ(menu->actions()[1], &clear);
    EXPECT_TRUE(menu->actions()[2]->isSeparator());
}

// Messages of the journal's own stream (no serials yet) are taken over once.
TEST(JournalForm, MessagesReadFromTheStoreAreTakenOver)
{
    GuiTestApp();
    TJournalMessages journal;
    for (const char* text : {"b", "a"}) {
        TJournalMessage* m = journal.Add();
        m->Text = text;
    }
    TJournalFrame frame(nullptr, &journal, jlWindow);
    journal.AddNewest("c", 45000, 0);
    EXPECT_EQ(Messages(frame.Grid()), (QStringList{"c", "b", "a"}));
    journal.AddNewest("d", 45000, 0);
    EXPECT_EQ(Messages(frame.Grid()), (QStringList{"d", "c", "b", "a"}));
}

} // namespace

// The journal window follows the journal without refilling: a new message
// becomes a new top row while the rows shown stay (a selection stays on its
// message), the oldest goes when the journal drops it, and anything else (a
// cleared journal) refills. Sorted by a column, a new message goes to its
// place. Its context menu shows the actions the main window gives.
#include "app/TaskPages.h"
#include "core/ApplicationData.h"
#include "tests/core/GuiTestApp.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

QString Cell(QTreeView* grid, int row, int column, int role = Qt::DisplayRole)
{
    return grid->model()->index(row, column).data(role).toString();
}

// Counts the resets of a grid's model.
struct TResets {
    int Count = 0;
    explicit TResets(QTreeView* grid)
    {
        QObject::connect(grid->model(), &QAbstractItemModel::modelReset, [this] { ++Count; });
    }
};

QStringList Messages(QTreeView* grid, int column = 1)
{
    QStringList texts;
    for (int i = 0; i < grid->model()->rowCount(); ++i)
        texts << Cell(grid, i, column);
    return texts;
}

TEST(JournalForm, NewMessagesGoOnTopWithoutARefill)
{
    GuiTestApp();
    TJournalMessages journal;
    journal.AddNewest("first", 45000.5, 0);
    QAction format("Format Grid..."), clear("Clear");
    TJournalForm form(nullptr, &journal, [&] { return QList<QAction*>{&format, &clear, nullptr}; });
    QTreeView* grid = form.Frame()->Grid();
    EXPECT_EQ(Messages(grid), QStringList{"first"});
    EXPECT_EQ(Cell(grid, 0, 0), "2023-03-15 12:00:00");
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), "Date");
    grid->selectionModel()->select(grid->model()->index(0, 1), QItemSelectionModel::Select);
    TResets resets(grid);

    journal.AddNewest("second", 45000.6, 1);
    EXPECT_EQ(Messages(grid), (QStringList{"second", "first"}));
    EXPECT_EQ(resets.Count, 0) << "no refill";
    ASSERT_EQ(grid->selectionModel()->selectedIndexes().size(), 1);
    EXPECT_EQ(grid->selectionModel()->selectedIndexes()[0].row(), 1) << "the selection stays on its message";
    EXPECT_EQ(Cell(grid, 0, 0, Qt::UserRole), "1") << "the image of the kind";

    for (int i = 0; i < TJournalMessages::MaxMessages; ++i)
        journal.AddNewest(QString("m%1").arg(i), 45001 + i, 0);
    ASSERT_EQ(grid->model()->rowCount(), TJournalMessages::MaxMessages);
    EXPECT_EQ(Cell(grid, 0, 1), QString("m%1").arg(TJournalMessages::MaxMessages - 1));
    EXPECT_FALSE(Messages(grid).contains("first")) << "what the journal drops goes";
    EXPECT_EQ(resets.Count, 0);

    journal.Clear();
    EXPECT_EQ(grid->model()->rowCount(), 0);
    journal.AddNewest("after", 45100, 0);
    EXPECT_EQ(Messages(grid), QStringList{"after"});

    std::unique_ptr<QMenu> menu = form.PopupMenu();
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0], &format);
    EXPECT_EQ(menu->actions()[1], &clear);
    EXPECT_TRUE(menu->actions()[2]->isSeparator());
}

// Messages of the journal's own stream are followed as any others.
TEST(JournalForm, MessagesReadFromTheStoreAreFollowed)
{
    GuiTestApp();
    TJournalMessages journal;
    for (const char* text : {"b", "a"}) {
        TJournalMessage* m = journal.Add();
        m->Text = text;
    }
    TJournalFrame frame(nullptr, &journal, jlWindow);
    TResets resets(frame.Grid());
    journal.AddNewest("c", 45000, 0);
    EXPECT_EQ(Messages(frame.Grid()), (QStringList{"c", "b", "a"}));
    journal.AddNewest("d", 45000, 0);
    EXPECT_EQ(Messages(frame.Grid()), (QStringList{"d", "c", "b", "a"}));
    EXPECT_EQ(resets.Count, 0);
}

// Sorted by a header, new messages go to their place and dropped ones go
// wherever they are; back in the journal's order, newest first again.
TEST(JournalForm, SortedByAColumnNewMessagesGoToTheirPlace)
{
    GuiTestApp();
    TJournalMessages journal;
    for (const char* text : {"b", "d", "a"})
        journal.AddNewest(text, 45000, 0, 3);
    TJournalFrame frame(nullptr, &journal, jlWindow);
    QTreeView* grid = frame.Grid();
    grid->sortByColumn(1, Qt::AscendingOrder);
    EXPECT_EQ(Messages(grid), (QStringList{"a", "b", "d"}));
    TResets resets(grid);
    journal.AddNewest("c", 45000, 0, 3); // "b", the oldest, is dropped
    EXPECT_EQ(Messages(grid), (QStringList{"a", "c", "d"}));
    grid->sortByColumn(1, Qt::DescendingOrder);
    journal.AddNewest("e", 45000, 0, 3); // drops "d"
    EXPECT_EQ(Messages(grid), (QStringList{"e", "c", "a"}));
    EXPECT_EQ(resets.Count, 0);
    grid->sortByColumn(-1, Qt::AscendingOrder);
    EXPECT_EQ(Messages(grid), (QStringList{"e", "c", "a"}));
    journal.AddNewest("b", 45000, 0, 3);
    EXPECT_EQ(Messages(grid), (QStringList{"b", "e", "c"}));
}

// Rows equal in the column sorted by keep the journal's order, newest
// first, as messages come and go: a new one goes on top of its equals, and
// the oldest goes from wherever it lies among them. Each row is named by its
// text and its kind, which tells equal texts apart.
TEST(JournalForm, SortedRowsOfEqualValuesKeepTheJournalsOrder)
{
    GuiTestApp();
    TJournalMessages journal;
    const auto add = [&](const char* text, uint8_t kind, double created = 45000) {
        journal.AddNewest(text, created, kind, 4);
    };
    add("x", 1);
    add("y", 2);
    add("x", 3);
    TJournalFrame frame(nullptr, &journal, jlWindow);
    QTreeView* grid = frame.Grid();
    const auto rows = [grid] {
        QStringList named;
        for (int i = 0; i < grid->model()->rowCount(); ++i)
            named << Cell(grid, i, 1) + Cell(grid, i, 0, Qt::UserRole);
        return named;
    };
    grid->sortByColumn(1, Qt::AscendingOrder);
    EXPECT_EQ(rows(), (QStringList{"x3", "x1", "y2"}));
    TResets resets(grid);
    add("x", 4);
    EXPECT_EQ(rows(), (QStringList{"x4", "x3", "x1", "y2"}));
    add("z", 5); // drops x1, the oldest
    EXPECT_EQ(rows(), (QStringList{"x4", "x3", "y2", "z5"}));
    grid->sortByColumn(1, Qt::DescendingOrder);
    EXPECT_EQ(rows(), (QStringList{"z5", "y2", "x4", "x3"}));
    add("x", 6); // drops y2
    EXPECT_EQ(rows(), (QStringList{"z5", "x6", "x4", "x3"}));
    grid->sortByColumn(0, Qt::AscendingOrder); // all at the same time
    EXPECT_EQ(rows(), (QStringList{"x6", "z5", "x4", "x3"}));
    add("w", 7, 44999); // drops x3; the earliest goes on top
    EXPECT_EQ(rows(), (QStringList{"w7", "x6", "z5", "x4"}));
    add("v", 8); // drops x4, the last row
    EXPECT_EQ(rows(), (QStringList{"w7", "v8", "x6", "z5"}));
    EXPECT_EQ(resets.Count, 0);
}

} // namespace

// The news windows on the online feed plug-in logged in to the data server
// of tools/: history and live headlines in the headlines window with a body
// opened from it, the manager's providers with their categories, the
// monitor against a server that answers every body empty, and the ticker.
#include "marketui/NewsArchiveForm.h"
#include "marketui/NewsBodyForm.h"
#include "marketui/NewsHeadLineForm.h"
#include "marketui/NewsKit.h"
#include "marketui/NewsListModel.h"
#include "marketui/NewsMonitorForm.h"
#include "marketui/NewsScrollForm.h"
#include "marketui/NewsScrollLabel.h"
#include "serverfeed/client/KvtProtocol.h"
#include "tests/WidgetApp.h"
#include "tests/marketui/ServerTestKit.h"
#include "tests/serverfeed/OnlineFeedHost.h"

#include <QLabel>
#include <QTreeView>
#include <QStandardItemModel>
#include <QTextEdit>

namespace {

// The empty class only gives these tests a suite name of their own.
class NewsOnServer : public WindowsOnServer {};

TEST_F(NewsOnServer, HeadlinesArriveAndABodyOpensWithItsText)
{
    auto* h = Make<THeadLineForm>();
    // The provider list arrives from the server, so it is waited for before an entry is read.
    ASSERT_TRUE(ProcessUntil([&] { return h->GetNewsOptions().Count() == 3; }));
    EXPECT_EQ(h->GetNewsOptions().GetItem(0)->Name, "Market news");
    // Live news is asked for once the history has ended.
    ASSERT_TRUE(ProcessUntil([&] { return Server.CountReceived(kvt::cmdSubscribeNews) >= 1; }));
    Server.PushNews(1, "Bravo opens a plant", "Bravo opens a new plant.\r\nMore soon.");
    ASSERT_TRUE(
        ProcessUntil([&] { return h->Rows().Count() > 0 && h->Rows().Row(0).Header == "Bravo opens a plant"; }));
    // ShowNewsBody takes no argument, so the headline to open is chosen by making its row current.
    h->Tree()->setCurrentIndex(h->Rows().index(0, 0));
    h->ShowNewsBody();
    ASSERT_EQ(Windows.size(), 1u);
    TNewsBodyForm* body = nullptr;
    // The body window is not made through Make, so it is looked up among the top-level widgets on
    // each turn until its text has arrived. The text edit ends a line with a single newline, so
    // the CR LF that was pushed is compared as one.
    ASSERT_TRUE(ProcessUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<TNewsBodyForm*>(w))
                body = b;
        return body && body->Body()->toPlainText() == "Bravo opens a new plant.\nMore soon.";
    }));
    EXPECT_EQ(body->Title()->text(), "Bravo opens a plant");
    // Hands the body window to the fixture's list, beside the window that Make put there.
    Windows.emplace_back(body);
}

TEST_F(NewsOnServer, TheManagerListsProvidersWithTheirCategories)
{
    auto* m = Make<TNewsArchiveForm>();
    // Rows 1 to 3 are the providers, and each needs its one category child before the texts below
    // can be read through child(0).
    ASSERT_TRUE(ProcessUntil([&] {
        if (m->Newsgroups().rowCount() != 5)
            return false;
        for (int r = 1; r < 4; ++r)
            if (m->Newsgroups().item(r)->rowCount() != 1)
                return false;
        return true;
    })) << m->Newsgroups().rowCount();
    EXPECT_EQ(m->Newsgroups().item(1)->text(), " Market news");
    EXPECT_EQ(m->Newsgroups().item(1)->child(0)->text(), " Market news");
    EXPECT_EQ(m->SearchNode()->text(), " Search");
    Server.PushNews(2, "Economy grows", "Text.");
    // The row where the sorted view places the new headline is not known, so every row is
    // searched.
    ASSERT_TRUE(ProcessUntil([&] {
        const QAbstractItemModel& rows = m->SortedHeadlines();
        for (int r = 0; r < rows.rowCount(); ++r)
            if (rows.index(r, 1).data().toString() == "Economy grows")
                return true;
        return false;
    }));
    // The server counts categories from 0 while row 0 is no provider, so category 2 from the push
    // above is found under row 3.
    m->SelectNode(m->Newsgroups().item(3)->child(0));
    // Once the posted rebuild has run: the economy items only.
    EXPECT_TRUE(ProcessUntil([&] {
        const TNewsListModel& rows = m->Headlines();
        if (rows.Count() < 1)
            return false;
        // Every row must share the first row's category and have a header; the pushed headline,
        // being the newest, must be the last row.
        for (int r = 0; r < rows.Count(); ++r)
            if (!(rows.Row(r).Category == rows.Row(0).Category) || rows.Row(r).Header.isEmpty())
                return false;
        return rows.Row(rows.Count() - 1).Header == "Economy grows";
    }));
}

class NewsOnSilentServer : public NewsOnServer {
protected:
    void Prepare() override { Server.SetEmptyNewsBodies(true); }
};

TEST_F(NewsOnSilentServer, AServerOfEmptyBodiesIsAskedAtMostThreeTimesPerBody)
{
    auto* n = Make<TNewsMonitorForm>();
    ASSERT_TRUE(ProcessUntil([&] { return Server.CountReceived(kvt::cmdSubscribeNews) >= 1; }));
    // The text is given to the server but must not reach the monitor, because this fixture has
    // every body answered empty.
    Server.PushNews(0, "Alpha raises its outlook", "never sent");
    ASSERT_TRUE(ProcessUntil([&] { return n->Title()->text() == "Alpha raises its outlook"; }));
    // The pauses between the requests are a second each.
    ASSERT_TRUE(ProcessUntil([&] { return Server.CountReceived(kvt::cmdGetNewsBody) >= 3; }, 10000));
    // The condition never holds, so this just runs the message loop for 2.5 seconds. That outlasts
    // the one-second pause, so a fourth request would show in the count below.
    ProcessUntil([] { return false; }, 2500);
    EXPECT_EQ(Server.CountReceived(kvt::cmdGetNewsBody), 3);
    EXPECT_EQ(n->Body()->toPlainText(), "");
}

TEST_F(NewsOnServer, TheTickerShowsLiveHeadlines)
{
    auto* t = Make<TNewsScrollForm>();
    t->show();
    ASSERT_TRUE(ProcessUntil([&] { return Server.CountReceived(kvt::cmdSubscribeNews) >= 1; }));
    Server.PushNews(0, "Delta names a new chief executive", "Text.");
    // Exactly one token also means that no other headline is on the ticker.
    ASSERT_TRUE(ProcessUntil([&] { return t->Frame().Label().TokenCount() == 1; }));
    // Only the start is compared; the token goes on after the headline with text in brackets that
    // is not checked here.
    EXPECT_TRUE(t->Frame().Label().Token(0)->Text().startsWith("Delta names a new chief executive ("));
}

} // namespace

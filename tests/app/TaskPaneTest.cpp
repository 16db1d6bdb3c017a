/*
 * Checks the task pane through its public methods: which page it starts on, how its back and
 * forward history behaves, in what order pages are listed, how the journal page follows its data,
 * and how banners are fetched and rotated. The page list is global, so a test that needs a known
 * list first makes a TPages, which empties it, and only then builds a TTaskFrame. The banner tests
 * also start a local HTTP server, hand its address to StartBanners and wait for Pending() to reach
 * 0, since the replies arrive through the event loop. TBannerServer keeps the served folder apart
 * from the one holding the pane's list file, so the two copies of the list can be compared.
 */
#include "app/TaskPane.h"

#include "app/TaskBanner.h"
#include "app/TaskPages.h"
#include "core/ApplicationData.h"
#include "tests/TempFolder.h"
#include "tests/core/GuiTestApp.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Pages "P0" to "P<n-1>" in place of every registered page.
struct TPages {
    // With n = 0 the list is left empty, for tests that register pages of their own.
    explicit TPages(int n)
    {
        GuiTestApp();
        // The loop walks a copy because UnRegisterTaskPage changes the list that TaskPageList()
        // returns.
        for (const TTaskPageClass& c : std::vector<TTaskPageClass>(TaskPageList()))
            UnRegisterTaskPage(c.Id);
        for (int i = 0; i < n; ++i)
            RegisterTaskPage("P" + std::to_string(i), QString("Page %1").arg(i),
                             [](QWidget* o) { return new QLabel(o); });
    }
    // Removes whatever is registered by then, including pages a test added itself. The pages found
    // at construction are not put back, so a later test has to register what it needs.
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
    // Set after construction, so the start page is not in the count.
    pane.OnShowPane = [&] { ++shown; };
    for (const char* p : {"P2", "P3", "P4"})
        pane.ShowPage(p);
    // The history is P1, P2, P3, P4. Two steps back go from P4 over P3 to P2 and leave two pages
    // ahead.
    pane.BackAction()->trigger();
    pane.BackAction()->trigger();
    EXPECT_EQ(pane.CurrentPage(), "P2");
    EXPECT_TRUE(pane.NextAction()->isEnabled());
    // P3 and P4 lie ahead of P2 and are dropped before P5 is appended.
    pane.ShowPage("P5");
    EXPECT_EQ(pane.History(), (std::vector<std::string>{"P1", "P2", "P5"}));
    EXPECT_EQ(pane.CurrentPage(), "P5");
    EXPECT_FALSE(pane.NextAction()->isEnabled());
    // P2, P3, P4 and P5 make four calls; the two steps back add none.
    EXPECT_EQ(shown, 4) << "every shown page shows the pane";
}

TEST(TaskPane, HistoryKeepsTheLastTenPages)
{
    TPages pages(14);
    TTaskFrame pane;
    // The start page P1 and P2 to P13 make 13 visits. The cap of ten drops P1, P2 and P3, so P4 is
    // the oldest left and the last position is 9.
    for (int i = 2; i < 14; ++i)
        pane.ShowPage("P" + std::to_string(i));
    ASSERT_EQ(pane.History().size(), 10u);
    EXPECT_EQ(pane.History().front(), "P4");
    EXPECT_EQ(pane.HistoryPosition(), 9);
    // Nine steps lead from position 9 to 0, where Back has nothing left to do.
    for (int i = 0; i < 9; ++i)
        pane.Back();
    EXPECT_EQ(pane.CurrentPage(), "P4");
    EXPECT_FALSE(pane.BackAction()->isEnabled());
}

TEST(TaskPane, PagesAreFoundByIdNotByCaption)
{
    TPages pages(3);
    // P2 is already registered by TPages; registering the id again gives it this caption.
    RegisterTaskPage("P2", "Translated caption", [](QWidget* o) { return new QLabel(o); });
    TTaskFrame pane;
    // An id that is not registered leaves the current page as it was.
    pane.ShowPage("Translated caption");
    EXPECT_EQ(pane.CurrentPage(), "P1") << "a caption is no id";
    pane.ShowPage("P2");
    EXPECT_EQ(pane.CurrentPage(), "P2");
    EXPECT_EQ(pane.HeaderText(), "Translated caption");
}

TEST(TaskPane, PagesComeInTheirOrderWhicheverUnitRegistersFirst)
{
    TPages none(0);
    const auto label = [](QWidget* o) { return new QLabel(o); };
    // The alerts and workgroup pages are registered with their windows, before the pane's own.
    RegisterTaskPage(ActiveAlertsPage, "Active Alerts", label);
    // An id without a place of its own comes after the known pages, although it is registered
    // second here.
    RegisterTaskPage("Other", "Other", label);
    RegisterTaskPage(WorkgroupPage, "Workgroup", label);
    // Null arguments are enough here: the test reads only the list and builds no pane, so no page
    // is created.
    RegisterAppTaskPages(nullptr, nullptr);
    std::vector<std::string> ids;
    for (const TTaskPageClass& c : TaskPageList())
        ids.push_back(c.Id);
    EXPECT_EQ(ids, (std::vector<std::string>{WorkspaceInspectorPage, ChartInspectorPage, ActiveAlertsPage,
                                             StartWithPage, SearchPage, AnalysisToolsPage, JournalPage, CalendarPage,
                                             WorkgroupPage, "Other"}));
}

TEST(TaskPane, JournalPageFollowsTheJournal)
{
    TPages none(0);
    TJournalMessages journal;
    journal.AddNewest("first", 45000.5, 1);
    RegisterAppTaskPages(nullptr, &journal);
    {
        // The inner scope destroys the pane while the journal is still alive, so the last
        // AddNewest runs without the page.
        TTaskFrame pane;
        // Page() hands out the page without showing it, which the CurrentPage check below
        // confirms.
        auto* page = dynamic_cast<TJournalFrame*>(pane.Page(JournalPage));
        ASSERT_TRUE(page);
        // The same model is read before and after the new message, so the row has to arrive in the
        // live grid.
        const QAbstractItemModel* rows = page->Grid()->model();
        EXPECT_EQ(rows->rowCount(), 1);
        journal.AddNewest("second", 45000.6, 2);
        ASSERT_EQ(rows->rowCount(), 2);
        EXPECT_EQ(rows->index(0, 0).data().toString(), "second") << "newest first";
        EXPECT_EQ(pane.CurrentPage(), ChartInspectorPage) << "the second registered page";
    }
    journal.AddNewest("after the pane", 45000.7, 0); // the page has left the notifier
}

// The ASSERT inside returns from this helper only. The calling test records the failure and goes
// on.
void WriteFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A plain HTTP server on a free loopback port serving a temporary folder.
struct TBannerServer {
    TTempFolder Web{"hv-banners-web"};
    TTempFolder Data{"hv-banners-data"};
    QProcess Server;
    QString Host;

    TBannerServer()
    {
        GuiTestApp();
        // Port 0 lets the system pick a free port, which is then read from the server's output.
        // With -u Python does not buffer that line, which would otherwise stay in the pipe.
        Server.start("python3", {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
                                 QString::fromStdString(Web.Path())});
        QByteArray out;
        const QRegularExpression port(" port (\\d+) ");
        WaitUntilTrue([&] {
            // Output can arrive in pieces, so it is gathered until the port pattern matches.
            out += Server.readAllStandardOutput();
            const auto m = port.match(QString::fromUtf8(out));
            if (m.hasMatch())
                Host = "127.0.0.1:" + m.captured(1);
            // Also stops when the process has ended, for example without python3. Host then stays
            // empty, and the tests assert on that.
            return !Host.isEmpty() || Server.state() == QProcess::NotRunning;
        });
    }
    ~TBannerServer()
    {
        // Waiting after the kill lets the process end before the QProcess and the served folder
        // are destroyed.
        Server.kill();
        Server.waitForFinished();
    }
    void Put(const QString& name, const QByteArray& bytes)
    {
        WriteFile(QString::fromStdString(Web.Path()) + "/" + name, bytes);
    }
    // The tests tell the images apart by their width, so the size identifies which one was loaded.
    static QByteArray Png(int size)
    {
        QImage image(size, size, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    QString ListFile() const { return QString::fromStdString(Data.Path()) + "/banners.dat"; }
    // The second to fourth values are the proxy switch, host and port; the proxy test fills them
    // in.
    TBannerSettings Settings() const { return {Host, false, {}, 80, ListFile()}; }
};

// A file that cannot be opened reads as empty.
QByteArray ReadAll(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(TaskPaneBanners, FetchedListReplacesTheFileAndBannersRotateWithTheirImages)
{
    TPages none(0);
    TBannerServer web;
    ASSERT_FALSE(web.Host.isEmpty()) << "the test server did not start";
    // One line ends in CRLF and the other in LF. Both must be split into lines, while the kept
    // file must equal the served bytes exactly.
    const QByteArray list = ("Red|first|" + web.Host + "/a.png\r\nBlue|second|" + web.Host + "/b.png\n").toUtf8();
    web.Put("banners.dat", list);
    web.Put("a.png", TBannerServer::Png(4));
    web.Put("b.png", TBannerServer::Png(8));
    // The old list has one line and the new one two, so a count of 2 shows that the fetched list
    // was taken.
    WriteFile(web.ListFile(), "Old|x|nowhere.invalid/old.png\n");

    TTaskFrame pane;
    pane.StartBanners(web.Settings());
    TTaskBanner& banner = *pane.Banner();
    auto* timer = pane.findChild<QTimer*>("Timer1");
    auto* image = pane.findChild<QLabel*>("Image1");
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 20000);
    // isVisibleTo answers for the case that the pane were shown, so the test need not show it.
    EXPECT_FALSE(image->parentWidget()->isVisibleTo(&pane)) << "the banner area stays hidden";
    EXPECT_EQ(banner.Lines(), QStringList{"Old|x|nowhere.invalid/old.png"}) << "the kept list until the fetch ends";
    ASSERT_TRUE(WaitUntilTrue([&] { return banner.Lines().size() == 2; }));
    EXPECT_EQ(ReadAll(web.ListFile()), list);

    // Each tick takes the next line, wrapping after the last.
    for (const auto& [hint, second, size] : {std::tuple{"Red", "first", 4}, {"Blue", "second", 8}, {"Red", "first", 4}}) {
        // QTimer::timeout is a private signal that outside code cannot emit, hence the call by
        // name.
        QMetaObject::invokeMethod(timer, "timeout"); // the tick, without waiting for it
        EXPECT_EQ(banner.Hint(), hint);
        EXPECT_EQ(banner.SecondField(), second);
        ASSERT_TRUE(WaitUntilTrue([&] { return banner.Pending() == 0; }));
        EXPECT_EQ(image->pixmap().width(), size);
        EXPECT_EQ(image->toolTip(), hint);
    }
}

TEST(TaskPaneBanners, ABadMissingOrOversizedFetchLeavesTheOldOne)
{
    TPages none(0);
    TBannerServer web;
    ASSERT_FALSE(web.Host.isEmpty()) << "the test server did not start";
    // A decodable image past the size cap: a PNG with zeros after its end.
    const QByteArray huge = TBannerServer::Png(16) + QByteArray(TTaskBanner::MaxImageBytes, '\0');
    // Shows that the image itself decodes, so a refusal below can come only from its size.
    ASSERT_FALSE(QImage::fromData(huge).isNull());
    web.Put("a.png", TBannerServer::Png(4));
    web.Put("bad.png", "not an image");
    web.Put("huge.png", huge);
    const QString h = web.Host;
    const QByteArray list =
        ("Red|1|" + h + "/a.png\nBad|2|" + h + "/bad.png\nGone|3|" + h + "/gone.png\nHuge|4|" + h + "/huge.png\n"
         "NoAddress|5|\n").toUtf8();
    WriteFile(web.ListFile(), list);
    // A list past its cap is not taken.
    web.Put("banners.dat", QByteArray(TTaskBanner::MaxListBytes + 1, 'x'));

    TTaskFrame pane;
    pane.StartBanners(web.Settings());
    TTaskBanner& banner = *pane.Banner();
    auto* image = pane.findChild<QLabel*>("Image1");
    ASSERT_TRUE(WaitUntilTrue([&] { return banner.Pending() == 0; }));
    EXPECT_EQ(ReadAll(web.ListFile()), list);
    // Red loads first and sets the 4 pixel image. The other four fail by content, absence, size
    // and an empty address: the hint moves on, while picture and tool tip stay Red's.
    for (const char* hint : {"Red", "Bad", "Gone", "Huge", "NoAddress"}) {
        banner.Next();
        EXPECT_EQ(banner.Hint(), hint);
        ASSERT_TRUE(WaitUntilTrue([&] { return banner.Pending() == 0; }));
        EXPECT_EQ(image->pixmap().width(), 4) << hint;
        EXPECT_EQ(image->toolTip(), "Red") << hint;
    }
}

TEST(TaskPaneBanners, TheListIsAskedOfTheProxyWhenOneIsSet)
{
    TPages none(0);
    TBannerServer proxy; // logs the request lines it gets
    ASSERT_FALSE(proxy.Host.isEmpty()) << "the test server did not start";
    TTaskFrame pane;
    pane.StartBanners({"banners.invalid", true, "127.0.0.1", proxy.Host.section(':', 1).toInt(), proxy.ListFile()});
    QByteArray log;
    EXPECT_TRUE(WaitUntilTrue([&] {
        // Python's http.server logs requests on standard error. The full URL in the request line
        // is the form a client sends to a proxy.
        log += proxy.Server.readAllStandardError();
        return log.contains("GET http://banners.invalid/banners.dat");
    })) << log.toStdString();
}

TEST(TaskPaneBanners, NoHostFetchesNothing)
{
    TPages none(0);
    TTempFolder data;
    const QString file = QString::fromStdString(data.Path()) + "/banners.dat";
    // The file holds a usable line, yet without a host Next() must not take it either.
    WriteFile(file, "Red|1|127.0.0.1:1/a.png\n");
    TTaskFrame pane;
    pane.StartBanners({{}, false, {}, 80, file});
    pane.Banner()->Next();
    EXPECT_FALSE(pane.findChild<QTimer*>("Timer1")->isActive());
    EXPECT_EQ(pane.Banner()->Pending(), 0);
    EXPECT_TRUE(pane.Banner()->Hint().isEmpty());
}

} // namespace

// The workgroup presence page on loopback and the web-browser window against
// Python's http.server on loopback.
#include "app/WebForm.h"
#include "app/WorkgroupFrame.h"
#include "platform/Stream.h"
#include "tests/TempFolder.h"
#include "tests/core/GuiTestApp.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUdpSocket>

#include <fstream>
#include <gtest/gtest.h>

namespace {

// Binding to port 0 lets the system choose a free port. The socket is destroyed on return, which
// releases the number for the frame that binds it next.
uint16_t FreeUdpPort()
{
    QUdpSocket s;
    s.bind(QHostAddress::LocalHost, 0);
    return s.localPort();
}

// Reads column 0 of each top-level row and sorts the result, so a comparison does not depend on
// the order in which announcements arrived.
QStringList Users(const TWorkgroupFrame& f)
{
    QStringList users;
    for (int i = 0; i < f.Rows()->topLevelItemCount(); ++i)
        users << f.Rows()->topLevelItem(i)->text(0);
    users.sort();
    return users;
}

TEST(WorkgroupTest, TwoPagesOnLoopbackSeeEachOtherAndAFloodChangesNothing)
{
    GuiTestApp();
    // The two ports are crossed below: alice listens on a and announces to b, bob the other way
    // round, so each page hears the other and not itself.
    const uint16_t a = FreeUdpPort(), b = FreeUdpPort();
    auto options = [](uint16_t listen, uint16_t to, const char* user) {
        TWorkgroupOptions o;
        o.Listen = QHostAddress::LocalHost;
        o.Port = listen;
        o.AnnounceTo = QHostAddress::LocalHost;
        o.AnnouncePort = to;
        o.UserName = [user] { return std::string(user); };
        return o;
    };
    // Bob's clock is a variable the test sets. Column 2 of his row shows the clock's value at the
    // last datagram accepted, so a later 555 there proves that the row was renewed.
    int64_t bobNow = 1;
    TWorkgroupOptions bobOptions = options(b, a, "bob");
    bobOptions.Now = [&bobNow] { return bobNow; };
    TWorkgroupFrame alice(nullptr, options(a, b, "alice")), bob(nullptr, bobOptions);
    EXPECT_FALSE(alice.Listening()) << "not before the page is first shown";
    alice.Start();
    bob.Start();
    ASSERT_TRUE(alice.Listening());
    ASSERT_TRUE(bob.Listening());
    EXPECT_EQ(alice.Announcement(), "Product=Halvern\r\nUserName=alice\r\n");
    alice.Announce();
    bob.Announce();
    // Datagrams are read in the event loop, so the rows appear only while the wait runs it.
    ASSERT_TRUE(WaitUntilTrue([&] { return !Users(alice).isEmpty() && !Users(bob).isEmpty(); }));
    EXPECT_EQ(Users(alice), QStringList{"bob (127.0.0.1)"});
    EXPECT_EQ(Users(bob), QStringList{"alice (127.0.0.1)"});

    QUdpSocket flood;
    for (int i = 0; i < 50; ++i) {
        // A well-formed name line followed by 2000 filler bytes, 2015 in all: the name stands
        // first, so the size alone sets this datagram apart from a good one.
        flood.writeDatagram(QByteArray(2000, 'x').prepend("UserName=huge\r\n"), QHostAddress::LocalHost, b);
        flood.writeDatagram("UserName=ev\x01il\x1b[2J\r\n", QHostAddress::LocalHost, b);
        flood.writeDatagram("Product=Halvern\r\n", QHostAddress::LocalHost, b);
    }
    // A last good datagram renews the row: once it is read, the flood before it was too.
    bobNow = 555;
    flood.writeDatagram("UserName=last\r\n", QHostAddress::LocalHost, b);
    ASSERT_TRUE(WaitUntilTrue([&] { return bob.Rows()->topLevelItem(0)->text(2) == "555"; }));
    // The datagram naming "last" renewed the time but not the name: an address keeps the name it
    // first announced.
    EXPECT_EQ(Users(bob), QStringList{"alice (127.0.0.1)"});
}

// Feeds datagrams straight into the frame, without Start or a socket, so the sender addresses and
// the clock are the test's own choice.
TEST(WorkgroupTest, RowsFollowTheirAnnouncements)
{
    GuiTestApp();
    int64_t now = 100000;
    TWorkgroupOptions o;
    o.Listen = QHostAddress::LocalHost;
    o.Port = FreeUdpPort();
    o.Now = [&now] { return now; };
    TWorkgroupFrame f(nullptr, o);
    // The name is all that follows the first "=", so a second "=" belongs to it.
    f.DatagramReceived("Product=Halvern\r\nUserName=carol=admin\r\n", "10.0.0.1");
    f.DatagramReceived("UserName=dave\r\n", "10.0.0.1");        // same address: the first name stays
    f.DatagramReceived("Product=Halvern\r\n", "10.0.0.2");      // no user name: nothing
    // The key matches in any case. The two control characters go but the space after them stays,
    // hence " ed" with its leading space below.
    f.DatagramReceived("username=\x07\x08 ed\r\n", "10.0.0.3"); // control characters stripped
    // An empty name still makes a row, shown by its address alone, unlike a datagram without a
    // UserName line.
    f.DatagramReceived("UserName=\r\n", "10.0.0.4");
    EXPECT_EQ(Users(f), (QStringList{" ed (10.0.0.3)", "10.0.0.4", "carol=admin (10.0.0.1)"}));
    now += 7000;
    f.DatagramReceived("UserName=x\r\n", "10.0.0.3"); // renewed
    now += 2000;                                      // the others are 9000 ms old now
    f.RemoveStale();
    EXPECT_EQ(Users(f), QStringList{" ed (10.0.0.3)"});
}

// ---- web browser

class TWebServer {
public:
    // Serves dir over HTTP on a free loopback port and returns once a connection succeeds or the
    // wait gives up.
    explicit TWebServer(const std::string& dir)
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        Port = probe.serverPort();
        // The probe must let go of the port before Python can bind it.
        probe.close();
        // http.server serves its working directory, so this has to be set before the process
        // starts.
        FProcess.setWorkingDirectory(QString::fromStdString(dir));
        FProcess.start("/usr/bin/python3", {"-m", "http.server", QString::number(Port), "--bind", "127.0.0.1"});
        FProcess.waitForStarted(10000);
        // A started process is not yet a listening one, so connections are tried, each for up to
        // 200 ms, until one is accepted.
        WaitUntilTrue([this]() -> bool {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, Port);
            return s.waitForConnected(200);
        });
    }
    // A server declared in a test body ends before the fixture's Dir is destroyed, so the folder
    // is still there while pages are served.
    ~TWebServer()
    {
        FProcess.terminate();
        if (!FProcess.waitForFinished(10000))
            FProcess.kill();
    }
    QString Url(const char* page) const { return QString("http://127.0.0.1:%1/%2").arg(Port).arg(page); }
    uint16_t Port = 0;

private:
    QProcess FProcess;
};

class WebFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GuiTestApp();
        for (const char* page : {"a", "b", "c", "d"})
            std::ofstream(Dir.Path() + "/" + page + ".html") << "<html><body><p>Page " << page << "</p></body></html>";
    }
    // Loads a page as a typed address does and waits for the load to end. A failed ASSERT here
    // leaves only this helper; the calling test goes on.
    void Go(TWebForm& f, const QString& url)
    {
        f.SetAddress(url);
        f.AddressEntered();
        ASSERT_TRUE(WaitUntilTrue([&] { return !f.Loading(); }));
    }
    QString Shown(TWebForm& f) { return f.Browser()->toPlainText().trimmed(); }
    // Keeps what follows the last "/" of each address, so expectations need not know the port.
    QStringList History(TWebForm& f)
    {
        QStringList h;
        for (const QString& a : f.History())
            h << a.section('/', -1);
        return h;
    }
    TTempFolder Dir{"hv-web"};
};

TEST_F(WebFormTest, NavigationBackAndForward)
{
    TWebServer server(Dir.Path());
    TWebForm f(nullptr);
    EXPECT_FALSE(f.BackAction()->isEnabled());
    QKeyEvent altLeft(QEvent::KeyPress, Qt::Key_Left, Qt::AltModifier);
    QCoreApplication::sendEvent(&f, &altLeft); // empty history: nothing
    for (const char* page : {"a.html", "b.html", "c.html"})
        Go(f, server.Url(page));
    EXPECT_EQ(Shown(f), "Page c");
    // The index goes from 2 to 1 here and, by the Alt+Left key, to 0, so the button's path and the
    // key's path are both covered.
    f.Back();
    ASSERT_TRUE(WaitUntilTrue([&] { return !f.Loading(); }));
    QCoreApplication::sendEvent(&f, &altLeft);
    ASSERT_TRUE(WaitUntilTrue([&] { return !f.Loading(); }));
    EXPECT_EQ(Shown(f), "Page a");
    EXPECT_EQ(f.HistoryIndex(), 0);
    EXPECT_TRUE(f.ForwardAction()->isEnabled());
    f.Forward();
    ASSERT_TRUE(WaitUntilTrue([&] { return !f.Loading(); }));
    EXPECT_EQ(Shown(f), "Page b");
    EXPECT_EQ(History(f), (QStringList{"a.html", "b.html", "c.html"}));
    // From b back to a at index 0; loading d from there drops b and c, the entries ahead of the
    // current one.
    f.Back();
    ASSERT_TRUE(WaitUntilTrue([&] { return !f.Loading(); }));
    Go(f, server.Url("d.html"));
    EXPECT_EQ(History(f), (QStringList{"a.html", "d.html"}));
    EXPECT_FALSE(f.ForwardAction()->isEnabled());
    EXPECT_EQ(f.RecentAddresses().first(), server.Url("d.html"));
    // An address already visited only moves the current entry.
    Go(f, server.Url("A.HTML"));
    EXPECT_EQ(f.History().size(), 2u);
    EXPECT_EQ(f.HistoryIndex(), 0);
}

TEST_F(WebFormTest, ARestoredWindowLoadsItsAddressSilentlyAndOnlyOverTheWeb)
{
    TWebServer server(Dir.Path());
    TMemoryStream saved;
    {
        TWebForm f(nullptr, server.Url("b.html"));
        f.SaveToStream(saved);
    }
    // Writing left the position at the end; reading has to start from the beginning.
    saved.SetPosition(0);
    TWebForm restored(nullptr);
    restored.LoadFromStream(saved);
    EXPECT_EQ(restored.Address(), server.Url("b.html"));
    // Loading from the stream only restores the address; the page is fetched from here on.
    restored.AfterLoad();
    ASSERT_TRUE(WaitUntilTrue([&] { return !restored.Loading(); }));
    EXPECT_EQ(Shown(restored), "Page b");
    EXPECT_TRUE(restored.History().empty());
    EXPECT_TRUE(restored.RecentAddresses().isEmpty());

    // A file address is not loaded at all: no load begins and the browser stays empty.
    TWebForm local(nullptr, "file:///etc/passwd");
    local.AfterLoad();
    EXPECT_FALSE(local.Loading());
    EXPECT_TRUE(Shown(local).isEmpty());
}

} // namespace

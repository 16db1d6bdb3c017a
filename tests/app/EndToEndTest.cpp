// The program under a real X server: it comes up, shows its main window with
// the menus, the display server's picture of it is saved into the build
// folder, and it ends cleanly when told to stop.
#include "tests/app/ProgramHome.h"
#include "tests/Eventually.h"

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

#ifdef HV_CONSOLE_PATH
namespace {

namespace fs = std::filesystem;

// Xvfb on the first free display from :91; empty when it cannot start.
class TXvfb {
public:
    bool Start()
    {
        if (!fs::exists("/usr/bin/Xvfb"))
            return false;
        for (int n = 91; n < 140; ++n) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (fs::exists(socket) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            auto p = std::make_unique<QProcess>();
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start("/usr/bin/Xvfb", {QString(":%1").arg(n), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
            if (!p->waitForStarted(10000))
                return false;
            if (Eventually([&] { return fs::exists(socket) || p->state() != QProcess::Running; }, 20000) &&
                p->state() == QProcess::Running) {
                Display = QString(":%1").arg(n);
                Server = std::move(p);
                return true;
            }
            p->kill();
            p->waitForFinished();
        }
        return false;
    }
    ~TXvfb()
    {
        if (Server) {
            Server->terminate();
            if (!Server->waitForFinished(10000))
                Server->kill();
        }
    }
    QString Display;

private:
    std::unique_ptr<QProcess> Server;
};

TEST(EndToEnd, TheMainWindowComesUpWithItsMenusUnderXAndEndsCleanly)
{
    TXvfb x;
    if (!x.Start())
        GTEST_SKIP() << "Xvfb cannot start here";

    const std::string dir = MakeProgramHome("hv-e2e");
    ASSERT_FALSE(dir.empty());
    const QString shot =
        QString::fromStdString((fs::path(HV_CONSOLE_PATH).parent_path().parent_path() / "e2e_console.png").string());
    QFile::remove(shot);
    QFile::remove(shot + ".txt");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HALVERN_HOME", QString::fromStdString(dir));
    env.insert("HALVERN_SPLASH_PAUSE", "0");
    env.insert("HALVERN_SCREENSHOT", shot);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", x.Display);
    env.remove("XAUTHORITY");
    env.insert("LSAN_OPTIONS", "suppressions=" HV_TEST_DATA_DIR "/console-x11.lsan.supp");
    QProcess console;
    console.setProcessEnvironment(env);
    console.setProcessChannelMode(QProcess::ForwardedChannels);
    console.start(HV_CONSOLE_PATH, {});
    ASSERT_TRUE(console.waitForStarted());

    ASSERT_TRUE(Eventually([&] { return QFile::exists(shot + ".txt") || console.state() != QProcess::Running; },
                           120000));
    ASSERT_EQ(console.state(), QProcess::Running) << "the program ended before its window came up";
    QFile report(shot + ".txt");
    ASSERT_TRUE(report.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(report.readAll()).split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains("title Corvane")) << lines.join(" | ").toStdString();
    QStringList menus;
    for (const QString& l : lines)
        if (l.startsWith("menu "))
            menus << l.mid(5);
    EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&View", "&Insert", "&Format", "&News", "&Tools", "&Window",
                                  "&Help"}));

    // The display server's picture: the screen, with more than one colour on it.
    QImage image(shot);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1280, 1024));
    const QRgb first = image.pixel(0, 0);
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 7)
        for (int xx = 0; xx < image.width() && !varied; xx += 7)
            varied = image.pixel(xx, y) != first;
    EXPECT_TRUE(varied) << "the screenshot is blank";

    console.terminate();
    ASSERT_TRUE(console.waitForFinished(60000)) << "the program did not end when told to stop";
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.exitCode(), 0);
    fs::remove_all(dir);
}

} // namespace
#endif

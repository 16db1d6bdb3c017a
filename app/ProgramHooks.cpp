#include "app/ProgramHooks.h"

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
#include <csignal>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int GSignalPipe[2] = {-1, -1};

void OnTerminationSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(GSignalPipe[1], &c, 1);
}

} // namespace

void CloseOnTerminationSignals(QMainWindow& mainWindow)
{
    if (GSignalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, GSignalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(GSignalPipe[0], QSocketNotifier::Read, &mainWindow);
    QPointer<QMainWindow> window(&mainWindow);
    QObject::connect(notifier, &QSocketNotifier::activated, &mainWindow, [window] {
        char buffer[16];
        [[maybe_unused]] const ssize_t n = ::read(GSignalPipe[0], buffer, sizeof buffer);
        if (window)
            window->close();
    });
    struct sigaction sa {};
    sa.sa_handler = OnTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

void ScreenshotWhenShown(QMainWindow& mainWindow)
{
    const char* target = std::getenv("HALVERN_SCREENSHOT");
    if (!target || !*target)
        return;
    const QString file = QString::fromLocal8Bit(target);
    auto* poll = new QTimer(&mainWindow);
    poll->setInterval(100);
    // The grab waits for the window to stay exposed over a few ticks, so the
    // display server shows it painted.
    QObject::connect(poll, &QTimer::timeout, &mainWindow, [&mainWindow, poll, file, exposedTicks = 0]() mutable {
        QWindow* handle = mainWindow.windowHandle();
        exposedTicks = mainWindow.isVisible() && handle && handle->isExposed() ? exposedTicks + 1 : 0;
        if (exposedTicks < 3)
            return;
        poll->stop();
        QScreen* screen = handle->screen();
        const QPixmap shot = screen ? screen->grabWindow(0) : mainWindow.grab();
        QFile report(file + ".txt");
        if (!shot.save(file, "PNG") || !report.open(QIODevice::WriteOnly | QIODevice::Text))
            return;
        const QRect g = mainWindow.frameGeometry();
        QString text = "title " + mainWindow.windowTitle() + "\n" +
                       QString("geometry %1 %2 %3 %4\n").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
        for (QAction* a : mainWindow.menuBar()->actions())
            text += "menu " + a->text() + "\n";
        report.write(text.toUtf8());
    });
    poll->start();
}

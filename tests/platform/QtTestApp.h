#pragma once
// The application object for tests that need a GUI thread: the test's own
// thread becomes the GUI thread. WaitUntil runs its event loop until a
// condition holds or a generous time-out passes.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>

inline QCoreApplication* TestApp()
{
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv); // lives for the rest of the process
    return QCoreApplication::instance();
}

inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 20000)
{
    TestApp();
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(200);
    }
    return true;
}

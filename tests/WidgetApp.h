#pragma once
// The widget application for GUI tests (offscreen unless the environment
// names a platform): the test's thread becomes the GUI thread. ProcessUntil
// runs its event loop until a condition holds or a generous time-out passes.
#include <QApplication>
#include <QDeadlineTimer>

#include <functional>

inline QApplication* WidgetTestApp()
{
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = QApplication::instance() ? static_cast<QApplication*>(QApplication::instance())
                                                        : new QApplication(argc, argv); // lives for the process
    return app;
}

inline bool ProcessUntil(const std::function<bool()>& done, int timeoutMs = 20000)
{
    WidgetTestApp();
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

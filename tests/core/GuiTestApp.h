#pragma once
// The widget application object of the GUI tests, made once per process.
#include "tests/WidgetApp.h"

#include <QApplication>
#include <QDeadlineTimer>

#include <functional>

inline QApplication& GuiTestApp()
{
    return *WidgetTestApp();
}

// A first base class that makes the application before any widget member.
struct TGuiTestAppFirst {
    TGuiTestAppFirst() { GuiTestApp(); }
};

// Runs the event loop until done holds or a generous time-out passes.
inline bool WaitUntilTrue(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(20000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

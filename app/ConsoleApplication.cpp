/*
 * Routes Qt's event delivery through a catch-all, since Qt does not support exceptions that pass
 * through its event loop; a failed event counts as not handled.
 */
#include "app/ConsoleApplication.h"

#include "platform/ExceptionHandler.h"

TConsoleApplication::TConsoleApplication(int& argc, char** argv) : QApplication(argc, argv)
{
}

bool TConsoleApplication::notify(QObject* receiver, QEvent* event)
{
    return DispatchGuarded([&] { return QApplication::notify(receiver, event); });
}

bool DispatchGuarded(const std::function<bool()>& dispatch)
{
    try {
        return dispatch();
    } catch (...) {
        HandleException(std::current_exception());
        return false;
    }
}

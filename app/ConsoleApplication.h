#pragma once
// The program's application object. Its event dispatch is the last guard
// against an exception that an event handler lets through: the exception
// goes to the exception display (HandleException), and the message loop
// goes on.
#include <QApplication>

#include <functional>

class TConsoleApplication : public QApplication {
public:
    TConsoleApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Runs dispatch and returns what it returns; an exception it lets through is
// handed to HandleException and false is returned.
bool DispatchGuarded(const std::function<bool()>& dispatch);

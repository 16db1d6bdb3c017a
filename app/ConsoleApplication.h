#pragma once
// The program's application object. Its event dispatch is the last guard
// against an exception that an event handler lets through: the exception is
// journalled and shown to the user, and the message loop goes on.
#include <QApplication>

#include <exception>
#include <functional>
#include <string>

class TConsoleApplication : public QApplication {
public:
    TConsoleApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Runs dispatch and returns what it returns; an exception it lets through is
// handed to ReportHandlerException and false is returned.
bool DispatchGuarded(const std::function<bool()>& dispatch);

// "Exception <class>: <message>" in the main data module's journal, and a
// warning box with the same text: one box at a time, not modal, so a run of
// exceptions neither stacks boxes nor holds the message loop. Called on the
// GUI thread.
void ReportHandlerException(std::exception_ptr e);

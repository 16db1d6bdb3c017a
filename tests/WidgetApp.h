#pragma once
// The widget application for GUI tests (offscreen unless the environment
// names a platform): the test's thread becomes the GUI thread. ProcessUntil
// runs its event loop until a condition holds or a generous time-out passes.
#include <QApplication>
#include <QDeadlineTimer>
#include <QObject>

#include <gtest/gtest.h>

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

// The context object of work a case queues for later (a step on the next
// modal dialog, a poll): deleted when the running case ends, so that no such
// work can run in a later case with what the ended one captured.
inline QObject* CaseScope()
{
    struct TEnd : ::testing::EmptyTestEventListener {
        QObject* Scope = nullptr;
        void OnTestEnd(const ::testing::TestInfo&) override
        {
            delete Scope;
            Scope = nullptr;
        }
    };
    static TEnd* end = [] {
        auto* l = new TEnd; // owned by GoogleTest's listener list
        ::testing::UnitTest::GetInstance()->listeners().Append(l);
        return l;
    }();
    if (!end->Scope)
        end->Scope = new QObject;
    return end->Scope;
}

#pragma once
// Drives modal dialogs from a test: a step runs on the next modal dialog of
// a type once it is shown (polled from the event loop of exec()).
#include "tests/WidgetApp.h"

#include <QApplication>
#include <QTimer>

#include <functional>

template <class T> void WhenShown(std::function<void(T*)> step)
{
    QTimer::singleShot(10, CaseScope(), [step] {
        if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget()))
            step(d);
        else
            WhenShown<T>(step);
    });
}

#include "indicators/strategy/Rules.h"
#include "tests/WidgetApp.h"

#include <gtest/gtest.h>

// Tests of the strategy dialogs: the widget application and the strategy
// classes for streams.
class StrategyDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        WidgetTestApp();
        RegisterStrategyRules();
        RegisterStrategyClass();
    }
};

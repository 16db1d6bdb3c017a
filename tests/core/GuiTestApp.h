#pragma once
// The widget application object of the GUI tests, made once per process.
#include <QApplication>

inline QApplication& GuiTestApp()
{
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

/*
 * Checks the helpers for enabling controls, window opacity, font height and file icons, comparing
 * their results with what Qt itself reports. Widgets and fonts need a running application, so each
 * test calls App() before it creates one.
 */
#include "base/controls/XvUtils.h"
#include "../WidgetApp.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QLineEdit>
#include <gtest/gtest.h>

// The font configuration library keeps its caches until the process ends.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

namespace {

QApplication* App()
{
    return WidgetTestApp();
}

} // namespace

TEST(ControlHelpers, EnabledStateAndBackground)
{
    App();
    QLineEdit a, b;
    const QPalette standard = QApplication::palette(&a);
    SetControlsEnabled({&a, &b}, false);
    EXPECT_FALSE(b.isEnabled());
    EXPECT_EQ(b.palette().color(QPalette::Disabled, QPalette::Base), standard.color(QPalette::Button));
    SetControlEnabled(&a, true);
    EXPECT_TRUE(a.isEnabled());
    EXPECT_EQ(a.palette().color(QPalette::Active, QPalette::Base), standard.color(QPalette::Base));
}

TEST(ControlHelpers, WindowOpacity)
{
    App();
    QWidget w;
    EXPECT_TRUE(SetWindowOpacity(&w, 50));
    // Half of 255 is 127.5 and the expected step is 127, so the fraction is dropped, not rounded
    // up.
    EXPECT_EQ(qRound(w.windowOpacity() * 255), 127);
    // Zero stands for full opacity, not for an invisible window.
    EXPECT_TRUE(SetWindowOpacity(&w, 0));
    EXPECT_EQ(w.windowOpacity(), 1.0);
    EXPECT_FALSE(SetWindowOpacity(nullptr, 50));
}

TEST(ControlHelpers, FontHeightAndFileIcon)
{
    App();
    QFont font;
    font.setPixelSize(20);
    EXPECT_EQ(GetFontHeight(font), QFontMetrics(font).height());
    EXPECT_GE(GetFontHeight(font), 20);
    EXPECT_FALSE(GetFileSmallIcon(QString::fromUtf8(HV_TEST_DATA_DIR "/../XvUtilsTest.cpp")).isNull());
}

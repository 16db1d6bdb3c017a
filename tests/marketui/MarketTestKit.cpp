/*
 * Paints a window's print output onto a text recorder in place of a printer and returns the page
 * count and the drawn texts. GetPageInfo must run first, because it sets the page count that
 * bounds the PaintPage loop.
 */
#include "tests/marketui/MarketTestKit.h"

#include "base/controls/QvPrinter.h"
#include "base/controls/QvTextRecorder.h"
#include "core/WindowIntf.h"

#include <QPainter>

TPrinted PrintedTexts(QObject& form)
{
    TPrinted printed;
    IPrintableWindow* printable = FormSupports<IPrintableWindow>(&form);
    EXPECT_TRUE(printable);
    // The check above does not leave the function, so a window that cannot print returns here with
    // 0 pages.
    if (!printable)
        return printed;
    TQvPageSettings settings;
    settings.MarginRect = QRect(100, 100, 3200, 2200);
    settings.PixelsPerInch = QPoint(300, 300);
    TQvTextRecorder page(QSize(3400, 2400), 300);
    QPainter painter(&page);
    int current = 0, min = 0;
    printable->GetPageInfo(settings, painter, current, printed.Pages, min);
    EXPECT_EQ(min, 1);
    for (int n = 1; n <= printed.Pages; ++n) {
        bool cancel = false;
        printable->PaintPage(n, painter, cancel, settings);
        EXPECT_FALSE(cancel);
    }
    for (const TQvTextRecorder::TText& t : page.Texts())
        printed.Texts << t.Text;
    return printed;
}

// Fontconfig keeps its caches until the process ends.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

#include "ChartFakes.h"

#include "chart/ChartCursors.h"

#include <QCursor>
#include <QPainter>
#include <QPixmap>
#include <gtest/gtest.h>
#include <set>

TEST(ChartCursors, EveryRoleHasItsOwnPictureMadeOnceWithItsHotSpotOnTheDrawing)
{
    ChartApp();
    std::set<QByteArray> seen;
    // A sheet of every picture at twice its size, on a dark and on a light
    // row, for the eye.
    QImage sheet(13 * 68, 4 * 68, QImage::Format_RGB32);
    sheet.fill(QColor(230, 230, 230));
    QPainter painter(&sheet);
    painter.fillRect(0, 0, sheet.width(), 2 * 68, QColor(16, 26, 42));
    for (int id = FirstChartPicture; id <= LastChartPicture; ++id) {
        const QCursor& cursor = ChartCursorOf(id);
        EXPECT_EQ(&cursor, &ChartCursorOf(id)) << id << ": made once and shared";
        ASSERT_EQ(cursor.shape(), Qt::BitmapCursor) << id;
        const QImage image = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(32, 32)) << id;
        const QPoint hot = cursor.hotSpot();
        ASSERT_TRUE(image.rect().contains(hot)) << id;
        // The hot spot lies on the drawing, or in the middle of a crosshair
        // or a lens whose lines surround it.
        bool nearHot = false;
        for (int dy = -5; dy <= 5; ++dy)
            for (int dx = -5; dx <= 5; ++dx)
                if (image.rect().contains(hot + QPoint(dx, dy)) && qAlpha(image.pixel(hot + QPoint(dx, dy))) > 0)
                    nearHot = true;
        EXPECT_TRUE(nearHot) << id;
        int black = 0, white = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const QRgb p = image.pixel(x, y);
                black += qAlpha(p) == 255 && qGray(p) < 64;
                white += qAlpha(p) == 255 && qGray(p) > 192;
            }
        EXPECT_GT(black, 10) << id << ": black lines";
        EXPECT_GT(white, 10) << id << ": a white edge";
        EXPECT_TRUE(
            seen.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes())).second)
            << id << ": the same picture as another role";
        const int i = id - FirstChartPicture;
        for (int half = 0; half < 2; ++half)
            painter.drawImage(QRect(i % 13 * 68 + 2, (half * 2 + i / 13) * 68 + 2, 64, 64), image);
    }
    painter.end();
    sheet.save(ScreenshotPath(QStringLiteral("chart_cursors.png")));

    EXPECT_EQ(ChartCursorOf(ccArrow).shape(), Qt::ArrowCursor);
    EXPECT_EQ(ChartCursorOf(ccNone).shape(), Qt::BlankCursor);
    EXPECT_EQ(ChartCursorOf(ccSplit).shape(), Qt::SplitVCursor);
    EXPECT_EQ(ChartCursorOf(7427).shape(), Qt::ArrowCursor) << "an unknown number";

    // A chart shows the shared picture of the role it is given.
    TOrvelChart chart;
    chart.SetChartCursor(ccZoom);
    EXPECT_EQ(chart.cursor().pixmap().cacheKey(), ChartCursorOf(ccZoom).pixmap().cacheKey());
    chart.SetChartCursor(ccArrow);
    EXPECT_EQ(chart.cursor().shape(), Qt::ArrowCursor);
}

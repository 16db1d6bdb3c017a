// Thin lines as runs of pixels, and runs written straight into an image: the
// pixels the painter itself draws.
#include "chart/ThinStrokes.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <string>

namespace {

// Names a line by its end points in a failure message, such as "(0,0)-(3,-7)".
std::string Line(const QPoint& a, const QPoint& b)
{
    return "(" + std::to_string(a.x()) + "," + std::to_string(a.y()) + ")-(" + std::to_string(b.x()) + "," +
           std::to_string(b.y()) + ")";
}

} // namespace

// Every direction and slope, short and long, from several starting points:
// the pixels a stroked line inks around it are those of its runs.
TEST(ThinStrokes, LineRunsAreThePixelsOfTheStrokedLine)
{
    // The furthest end points lie 700 to the left or above and 692 to the right or below, so with
    // this centre the coordinates run from 40 to 1432 and the two-pixel margin stays inside the
    // image.
    const int size = 1500, centre = 740;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    int lines = 0;
    // All calls share one large image, and each must find it white and leave it white. The points
    // are taken by value, so moving them to the centre leaves the caller's points as they are for
    // the message.
    const auto check = [&](QPoint a, QPoint b) {
        a += QPoint(centre, centre);
        b += QPoint(centre, centre);
        {
            QPainter painter(&image);
            painter.setPen(QPen(Qt::black, 1));
            painter.drawLine(a, b);
        }
        // The two white pixels on each side are compared too, so a pixel inked beside the line or
        // beyond its ends counts as a difference.
        QImage runsImage(QRect(a, b).normalized().adjusted(-2, -2, 2, 2).size(), QImage::Format_RGB32);
        const QPoint origin = QRect(a, b).normalized().topLeft() - QPoint(2, 2);
        runsImage.fill(Qt::white);
        {
            QPainter painter(&runsImage);
            // The runs are in the coordinates of the large image; the shift brings them into the
            // small one.
            painter.translate(-origin);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::black);
            QVector<QRect> runs;
            AppendThinLineRuns(runs, a, b);
            painter.drawRects(runs);
        }
        const bool same = image.copy(QRect(origin, runsImage.size())) == runsImage;
        {
            // Drawing the same line in white clears the pixels it inked, without filling 1500 x
            // 1500 pixels again. A line left behind would show up in the next comparison that
            // crosses it.
            QPainter painter(&image); // the line wiped again
            painter.setPen(QPen(Qt::white, 1));
            painter.drawLine(a, b);
        }
        ++lines;
        return same;
    };
    for (const QPoint from : {QPoint(0, 0), QPoint(3, -2)}) {
        for (int dx = -7; dx <= 7; ++dx)
            for (int dy = -30; dy <= 30; ++dy) {
                EXPECT_TRUE(check(from, from + QPoint(dx, dy))) << Line(from, from + QPoint(dx, dy));
                // Swapping the two offsets tests the flat lines along with the steep ones.
                EXPECT_TRUE(check(from, from + QPoint(dy, dx))) << Line(from, from + QPoint(dy, dx));
            }
    }
    for (int d = -700; d <= 700; d += 29)
        for (int e = -2; e <= 2; ++e)
            for (const QPoint to : {QPoint(e, d), QPoint(d, e), QPoint(d, d / 3 + e), QPoint(d / 3 + e, d)})
                EXPECT_TRUE(check(QPoint(0, 0), to)) << Line(QPoint(0, 0), to);
    // Guards against loops that run too little: they make 3,660 short and 980 long lines, 4,640 in
    // all.
    EXPECT_GT(lines, 4000);
}

// On images of each 32-bit format, moved and clipped by the painter, and
// where the clip is not a rectangle (filled through the painter).
TEST(ThinStrokes, RunsWrittenIntoAnImageAreTheFilledRuns)
{
    QVector<QRect> runs;
    // The runs start left of and above the origin and reach past the clip, so some are cut or
    // dropped.
    for (int i = 0; i < 60; ++i)
        runs.append(QRect(i * 7 - 20, (i * 37) % 90 - 10, 1 + i % 9, 1 + (i * 11) % 70));
    const QColor colour(20, 140, 230);
    for (const QImage::Format format :
         {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied}) {
        for (const bool twoRects : {false, true}) {
            SCOPED_TRACE(std::to_string(int(format)) + (twoRects ? " two-rectangle clip" : " rectangle clip"));
            QImage direct(320, 140, format), painted = direct;
            direct.fill(Qt::white);
            painted.fill(Qt::white);
            const auto prepare = [&](QPainter& painter) {
                painter.translate(15, 9);
                // The clip is set after the shift, so it moves with it and covers x 15 to 264 and
                // y 9 to 108 of the image.
                QRegion clip(QRect(0, 0, 250, 100));
                if (twoRects)
                    clip -= QRect(40, 20, 30, 30);
                painter.setClipRegion(clip);
            };
            {
                QPainter painter(&direct);
                prepare(painter);
                FillRuns(painter, runs, colour);
            }
            {
                QPainter painter(&painted);
                prepare(painter);
                painter.setPen(Qt::NoPen);
                painter.setBrush(colour);
                painter.drawRects(runs);
            }
            EXPECT_EQ(direct, painted);
            // Two blank images would be equal as well. Run 3 starts at (1, 11) and is 4 wide and
            // 34 high, so it covers this point.
            EXPECT_EQ(direct.pixelColor(15 + 1, 9 + 30), colour) << "a run drawn";
        }
    }
}

// The pictures of the chart's cursors, drawn in code: 32 x 32 pixels, black
// lines with a white edge so that they show on dark and light charts alike.
// A tool's placement cursor is a small crosshair (the hot spot) with a
// sketch of the tool below and right of it.
#include "chart/ChartCursors.h"

#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cstring>
#include <functional>
#include <vector>

// Reduces ClassName to the part after its last "::", so "Chart::TGannFan" is looked up as
// "TGannFan", then compares it with the table, where case counts. A tool class that is renamed
// must be renamed here too, or it silently falls back to the arrow.
int ToolPlacementCursor(const char* ClassName)
{
    // The names are plain text, so nothing ties them to the classes at compile time.
    static const struct {
        const char* name;
        int cursor;
    } table[] = {
        {"TTrendLine", ccTrendLine},
        {"TChartText", ccChartText},
        {"TGannGrid", ccGannGrid},
        {"THorizontalLine", ccHorizontalLine},
        {"TVerticalLine", ccVerticalLine},
        {"TFibonacciCycle", ccFibonacciCycle},
        {"TStandartCycle", ccStandartCycle},
        {"TFibonacciArcs", ccFibonacciArcs},
        {"TSupportResistanceLines", ccSupportResistanceLines},
        {"TSpeedResistanceFan", ccSpeedResistanceFan},
        {"TRectTool", ccRectTool},
        {"TEllipseTool", ccEllipseTool},
        {"TRaffChannel", ccRaffChannel},
        {"TStandardDevChannel", ccStandardDevChannel},
        {"TStandardErrorChannel", ccStandardErrorChannel},
        {"TQuadrantLines", ccQuadrantLines},
        {"TTironeLevels", ccTironeLevels},
        {"TFibonacciRetracement", ccFibonacciRetracement},
        {"TGannFan", ccGannFan},
    };
    // Must come before the scan below, which reads through the pointer.
    if (!ClassName)
        return ccArrow;
    const char* bare = ClassName;
    // Looking at p[1] stays inside the string: p[0] is not the terminator here, so p[1] is at
    // worst the terminator itself. Each further "::" moves bare on, which is why the last one
    // wins.
    for (const char* p = ClassName; *p; ++p)
        if (p[0] == ':' && p[1] == ':')
            bare = p + 2;
    for (const auto& entry : table)
        if (std::strcmp(entry.name, bare) == 0)
            return entry.cursor;
    return ccArrow;
}

namespace {

// Side of the square cursor image in pixels; the coordinates below are written for this size and
// do not scale with it.
constexpr int Size = 32;

// Lines: a white edge first, then the black line over it.
void Stroke(QPainter& P, const QPainterPath& Path, Qt::PenStyle Style = Qt::SolidLine)
{
    // Shape leaves a white brush in the painter, and several pictures call Stroke after it.
    // Without this reset an open path would be filled as well as outlined.
    P.setBrush(Qt::NoBrush);
    // The 3 pixel white pen leaves one white pixel on each side of the black line. It stays solid
    // whatever Style is, so the gaps of a dotted line show white and not the chart.
    P.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    P.drawPath(Path);
    P.setPen(QPen(Qt::black, 1, Style, Qt::SquareCap, Qt::MiterJoin));
    P.drawPath(Path);
}

// Shapes: filled white with a black outline.
void Shape(QPainter& P, const QPainterPath& Path)
{
    P.setPen(QPen(Qt::black, 1));
    P.setBrush(Qt::white);
    P.drawPath(Path);
}

// Gives each line its own moveTo, so separate lines are not joined up. Offset moves them all,
// which lets callers write sketch coordinates from 0 to 14 and pass Sketch.
QPainterPath Lines(std::initializer_list<QLine> List, QPoint Offset = {})
{
    QPainterPath path;
    for (const QLine& l : List) {
        path.moveTo(l.p1() + Offset);
        path.lineTo(l.p2() + Offset);
    }
    return path;
}

// The pointer arrow with its tip at (0, 0).
void Arrow(QPainter& P)
{
    QPainterPath path;
    path.addPolygon(QPolygon({{0, 0}, {0, 15}, {4, 11}, {7, 18}, {9, 17}, {6, 10}, {11, 10}, {0, 0}}));
    Shape(P, path);
}

// The placement crosshair, hot spot (7, 7), and a tool sketch in the 15 x 15
// box at (15, 15).
const QPoint Sketch(15, 15);
// The arms end at 5 and start again at 9, which keeps the centre around (7, 7) open, so the chart
// point being aimed at stays visible.
void PlacementCross(QPainter& P)
{
    Stroke(P, Lines({{7, 0, 7, 5}, {7, 9, 7, 14}, {0, 7, 5, 7}, {9, 7, 14, 7}}));
}

// Ys are rows inside the sketch box: 7 becomes a line from (15, 22) to (29, 22). All rows go into
// one path, so every white edge is painted before the first black line and cannot cut into a
// neighbour.
void HorizontalLines(QPainter& P, std::initializer_list<int> Ys, Qt::PenStyle Style = Qt::SolidLine)
{
    QPainterPath path;
    for (int y : Ys) {
        path.moveTo(Sketch + QPoint(0, y));
        path.lineTo(Sketch + QPoint(14, y));
    }
    Stroke(P, path, Style);
}

// The counterpart of HorizontalLines for columns: 14 becomes a line from (29, 15) to (29, 29).
void VerticalLines(QPainter& P, std::initializer_list<int> Xs)
{
    QPainterPath path;
    for (int x : Xs) {
        path.moveTo(Sketch + QPoint(x, 0));
        path.lineTo(Sketch + QPoint(x, 14));
    }
    Stroke(P, path);
}

// Lines from the sketch's lower left corner to each end point.
void Fan(QPainter& P, std::initializer_list<QPoint> Ends)
{
    QPainterPath path;
    for (const QPoint& e : Ends) {
        path.moveTo(Sketch + QPoint(0, 14));
        path.lineTo(Sketch + e);
    }
    Stroke(P, path);
}

// Three parallel rising lines; Outer and Middle are their pen styles.
void Channel(QPainter& P, Qt::PenStyle Outer, Qt::PenStyle Middle)
{
    // Two calls are needed because one Stroke uses one pen style. The lines start at heights 4, 9
    // and 14 and each rises by 4, so they lie 5 pixels apart.
    Stroke(P, Lines({{0, 4, 14, 0}, {0, 14, 14, 10}}, Sketch), Outer);
    Stroke(P, Lines({{0, 9, 14, 5}}, Sketch), Middle);
}

// Builds the hand from overlapping rounded rectangles, four fingers, a palm and for the open hand
// a thumb, then merges them into one outline.
void Hand(QPainter& P, bool Open)
{
    QPainterPath path;
    // With the default odd-even rule the places where fingers and palm overlap would become holes.
    path.setFillRule(Qt::WindingFill);
    // The palm starts at 14, so open fingers stand out 11 pixels above it and closed ones only 4,
    // as knuckles. The two outer fingers begin 2 pixels lower.
    const int fingerTop = Open ? 3 : 10;
    for (int i = 0; i < 4; ++i)
        path.addRoundedRect(QRectF(9 + 4 * i, fingerTop + (i == 0 || i == 3 ? 2 : 0), 4, 14), 2, 2);
    if (Open) {
        QPainterPath thumb;
        thumb.addRoundedRect(QRectF(-2, -2, 4, 11), 2, 2);
        // The transform applies in reverse of its writing: the thumb is first turned by 40 degrees
        // about the origin, then moved to (6, 16).
        path.addPath(QTransform().translate(6, 16).rotate(-40).map(thumb));
    }
    path.addRoundedRect(QRectF(9, 14, 16, 13), 4, 4);
    // Merging the parts removes the edges inside the hand, which would otherwise be outlined too.
    Shape(P, path.simplified());
    // The merge also removed the borders between the knuckles, so the closed hand gets them back
    // at 13, 17 and 21, where the fingers meet.
    if (!Open)
        Stroke(P, Lines({{13, 11, 13, 14}, {17, 10, 17, 14}, {21, 11, 21, 14}}));
}

// One cursor picture: its TChartCursor number, the hot spot in image pixels and the function that
// paints it.
struct TPicture {
    int Id;
    QPoint HotSpot;
    std::function<void(QPainter&)> Draw;
};

// The list is built on the first call and kept. Its order does not matter, since entries are
// placed by Id, but each Id must lie between FirstChartPicture and LastChartPicture because
// ChartCursorOf uses it as an index unchecked.
const std::vector<TPicture>& Pictures()
{
    static const std::vector<TPicture> pictures = {
        {ccSelect,
         {0, 0},
         [](QPainter& p) {
             Arrow(p);
             QPainterPath box;
             box.addRect(12, 15, 6, 6);
             Shape(p, box);
         }},
        {ccDragToPane,
         {0, 0},
         [](QPainter& p) {
             Arrow(p);
             Stroke(p, Lines({{10, 19, 24, 19}, {24, 19, 24, 28}, {24, 28, 10, 28}, {10, 28, 10, 19}}), Qt::DotLine);
         }},
        {ccDragToNewPane,
         {0, 0},
         [](QPainter& p) {
             Arrow(p);
             Stroke(p, Lines({{10, 19, 24, 19}, {24, 19, 24, 28}, {24, 28, 10, 28}, {10, 28, 10, 19}}), Qt::DotLine);
             // Drawn after the frame, so the white edge of the plus sign interrupts the dotted
             // side at 24 where they cross.
             Stroke(p, Lines({{27, 17, 27, 25}, {23, 21, 31, 21}}));
         }},
        {ccZoom,
         {11, 11},
         [](QPainter& p) {
             QPainterPath lens;
             lens.addEllipse(QPoint(11, 11), 8, 8);
             Stroke(p, lens);
             Stroke(p, Lines({{11, 7, 11, 15}, {7, 11, 15, 11}}));
             QPainterPath handle;
             handle.addPolygon(QPolygon({{17, 19}, {19, 17}, {28, 26}, {26, 28}, {17, 19}}));
             Shape(p, handle);
         }},
        {ccTrendLine,
         {7, 7},
         [](QPainter& p) {
             Fan(p, {{14, 0}});
         }},
        {ccChartText,
         {7, 7},
         [](QPainter& p) {
             Stroke(p, Lines({{1, 1, 13, 1}, {7, 1, 7, 14}, {4, 14, 10, 14}}, Sketch));
         }},
        {ccGannGrid,
         {7, 7},
         [](QPainter& p) {
             Stroke(p,
                    Lines({{0, 14, 14, 0}, {0, 7, 7, 0}, {7, 14, 14, 7}, {0, 0, 14, 14}, {0, 7, 7, 14}, {7, 0, 14, 7}},
                          Sketch));
         }},
        {ccHorizontalLine, {7, 7}, [](QPainter& p) { HorizontalLines(p, {7}); }},
        {ccVerticalLine, {7, 7}, [](QPainter& p) { VerticalLines(p, {7}); }},
        {ccFibonacciCycle,
         {7, 7},
         [](QPainter& p) {
             VerticalLines(p, {0, 2, 5, 9, 14});
         }},
        {ccStandartCycle,
         {7, 7},
         [](QPainter& p) {
             VerticalLines(p, {0, 5, 10, 14});
         }},
        {ccFibonacciArcs,
         {7, 7},
         [](QPainter& p) {
             QPainterPath arcs;
             for (int r : {5, 9, 13}) {
                 // Without this move arcTo would draw a joining line from the end of the previous
                 // arc. For r = 5 the arc starts at (9, 14) of the sketch.
                 arcs.moveTo(Sketch + QPoint(14 - r, 14));
                 // The box is centred on the sketch's lower right corner. Starting at 180 degrees
                 // with a sweep of -90 gives the upper left quarter, from the left point to the
                 // top.
                 arcs.arcTo(QRectF(Sketch + QPoint(14 - r, 14 - r), QSizeF(2 * r, 2 * r)), 180, -90);
             }
             Stroke(p, arcs);
         }},
        {ccSupportResistanceLines,
         {7, 7},
         [](QPainter& p) {
             HorizontalLines(p, {2, 12});
         }},
        {ccSpeedResistanceFan,
         {7, 7},
         [](QPainter& p) {
             Fan(p, {{14, 0}, {14, 5}, {14, 10}});
         }},
        {ccHandle,
         {15, 15},
         [](QPainter& p) {
             QPainterPath arrows;
             arrows.addPolygon(
                 QPolygon({{15, 2},  {20, 7},  {17, 7},  {17, 13}, {23, 13}, {23, 10}, {28, 15}, {23, 20}, {23, 17},
                           {17, 17}, {17, 23}, {20, 23}, {15, 28}, {10, 23}, {13, 23}, {13, 17}, {7, 17},  {7, 20},
                           {2, 15},  {7, 10},  {7, 13},  {13, 13}, {13, 7},  {10, 7},  {15, 2}}));
             Shape(p, arrows);
         }},
        {ccRectTool,
         {7, 7},
         [](QPainter& p) {
             Stroke(p, Lines({{1, 3, 13, 3}, {13, 3, 13, 11}, {13, 11, 1, 11}, {1, 11, 1, 3}}, Sketch));
         }},
        {ccEllipseTool,
         {7, 7},
         [](QPainter& p) {
             QPainterPath e;
             e.addEllipse(QRectF(Sketch + QPoint(0, 3), QSizeF(14, 9)));
             Stroke(p, e);
         }},
        {ccRaffChannel, {7, 7}, [](QPainter& p) { Channel(p, Qt::SolidLine, Qt::SolidLine); }},
        {ccStandardDevChannel, {7, 7}, [](QPainter& p) { Channel(p, Qt::SolidLine, Qt::DashLine); }},
        {ccStandardErrorChannel, {7, 7}, [](QPainter& p) { Channel(p, Qt::DotLine, Qt::SolidLine); }},
        {ccQuadrantLines,
         {7, 7},
         [](QPainter& p) {
             HorizontalLines(p, {0, 4, 7, 10, 14});
         }},
        {ccTironeLevels,
         {7, 7},
         [](QPainter& p) {
             HorizontalLines(p, {1, 13});
             HorizontalLines(p, {7}, Qt::DashLine);
         }},
        {ccFibonacciRetracement,
         {7, 7},
         [](QPainter& p) {
             HorizontalLines(p, {0, 3, 5, 7, 9, 14});
             // A second Stroke over the levels: its white edge cuts them where the slanted line
             // crosses, which keeps that line readable.
             Fan(p, {{14, 0}});
         }},
        {ccGannFan,
         {7, 7},
         [](QPainter& p) {
             Fan(p, {{3, 0}, {7, 0}, {14, 0}, {14, 7}, {14, 11}});
         }},
        {ccOpenHand, {16, 16}, [](QPainter& p) { Hand(p, true); }},
        {ccClosedHand, {16, 16}, [](QPainter& p) { Hand(p, false); }},
    };
    return pictures;
}

// Paints one picture onto a clear image, with the crosshair beneath the tool's sketch.
QImage Draw(const TPicture& Picture)
{
    QImage image(Size, Size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before painting.
    image.fill(Qt::transparent);
    QPainter p(&image);
    // Depends on the numbering of TChartCursor: the placement cursors run from ccTrendLine to
    // ccGannFan, with ccHandle as the exception in between. A new tool numbered outside that range
    // gets no crosshair.
    if (Picture.Id >= ccTrendLine && Picture.Id <= ccGannFan && Picture.Id != ccHandle)
        PlacementCross(p);
    Picture.Draw(p);
    return image;
}

} // namespace

// The cursors are built on the first call, which needs a running QGuiApplication because pixmaps
// do. The returned reference stays valid afterwards, as all cursors are static.
const QCursor& ChartCursorOf(int Cursor)
{
    static const QCursor arrow(Qt::ArrowCursor), split(Qt::SplitVCursor), forbidden(Qt::ForbiddenCursor),
        blank(Qt::BlankCursor);
    static const std::vector<QCursor> drawn = [] {
        // Every place starts as the arrow, so a number in the range without a picture still gives
        // a usable cursor. ccZoom, 7404, lands at index 3.
        std::vector<QCursor> cursors(LastChartPicture - FirstChartPicture + 1, arrow);
        for (const TPicture& picture : Pictures())
            cursors[static_cast<size_t>(picture.Id - FirstChartPicture)] =
                QCursor(QPixmap::fromImage(Draw(picture)), picture.HotSpot.x(), picture.HotSpot.y());
        return cursors;
    }();
    switch (Cursor) {
    case ccNone: return blank;
    case ccSplit: return split;
    case ccForbidden: return forbidden;
    default:
        if (Cursor >= FirstChartPicture && Cursor <= LastChartPicture)
            return drawn[static_cast<size_t>(Cursor - FirstChartPicture)];
        return arrow;
    }
}

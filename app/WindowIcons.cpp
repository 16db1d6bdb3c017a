/*
 * Paints small vector pictures for window kinds, commands and the program itself, and hands them
 * out as icons. The painting functions work in a square of 32 by 32 units; Draw and
 * ApplicationIcon scale that square to each pixmap size, so no picture needs to know its final
 * size. GetNewWindowIcon reads a table that KindIcons fills on first use, while CommandIcon tries
 * the kind commands, then the chart tools, then the theme commands. Pictures are cached in
 * function-level statics, and since they are pixmaps the application object must exist before the
 * first icon is requested.
 */
#include "app/WindowIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace {

// Sizes the table in KindIcons and bounds GetNewWindowIcon. With the highest kind at 25 this is
// 26; a kind above that needs a larger count here as well as a case in DrawKind.
constexpr int KindCount = ChartReportIconKind + 1;
// Raised only inside the one-time initialiser of KindIcons, so it is 0 before the first kind icon
// is requested and 1 afterwards.
int Builds = 0;

const QColor Frame(0x4a, 0x5a, 0x78);
const QColor Caption(0x3b, 0x6e, 0xb4);
const QColor Paper(0xfb, 0xfb, 0xf8);
const QColor Up(0x1f, 0x8a, 0x3a);
const QColor Down(0xc0, 0x39, 0x2b);
const QColor Ink(0x33, 0x33, 0x33);

// A small window: frame, caption bar and paper; body is the content area.
void DrawWindow(QPainter& p, QRectF& body)
{
    // The half-unit offsets centre the one-unit pen on whole pixels at size 32, which keeps the
    // frame crisp although antialiasing is on.
    const QRectF outer(2.5, 3.5, 27, 25);
    p.setPen(QPen(Frame, 1));
    p.setBrush(Paper);
    p.drawRect(outer);
    p.fillRect(QRectF(3, 4, 26, 4), Caption);
    // The content area is 22 by 16 units, from (5, 10) to (27, 26). Several pictures below use
    // fixed steps that were fitted to this size, so changing it means checking them too.
    body = QRectF(5, 10, 22, 16);
}

// Draws only the lines between rows: count 4 on the 16-unit body gives three lines, at 4, 8 and 12
// units below its top. The grid flag adds one vertical line through the middle.
void Rows(QPainter& p, const QRectF& body, int count, bool grid)
{
    p.setPen(QPen(QColor(0x9a, 0xa4, 0xb4), 1));
    const double h = body.height() / count;
    for (int i = 1; i < count; ++i)
        p.drawLine(QPointF(body.left(), body.top() + i * h), QPointF(body.right(), body.top() + i * h));
    if (grid)
        p.drawLine(QPointF(body.center().x(), body.top()), QPointF(body.center().x(), body.bottom()));
}

void TextLines(QPainter& p, const QRectF& body, int count, const QColor& color)
{
    p.setPen(QPen(color, 1.5));
    for (int i = 0; i < count; ++i) {
        // The lines spread evenly from 2 units below the top to 1 above the bottom: for count 4
        // and height 16 the offsets are 2, 6.33, 10.67 and 15. The max keeps a count of 1 from
        // dividing by zero.
        const double y = body.top() + 2 + i * (body.height() - 3) / std::max(1, count - 1);
        // Odd lines stop 5 units shorter than even ones, which gives the ragged edge of text.
        const double right = body.right() - (i % 2 ? 6 : 1);
        p.drawLine(QPointF(body.left() + 1, y), QPointF(right, y));
    }
}

void Bars(QPainter& p, const QRectF& body)
{
    const double values[] = {0.55, 0.35, 0.6, 0.3, 0.5, 0.2, 0.3};
    for (int i = 0; i < 7; ++i) {
        // The horizontal step is a fixed 3 units, whatever the width of body; only the vertical
        // position follows the body's size.
        const double x = body.left() + 2 + i * 3;
        // The values are fractions measured from the top, so a smaller one puts the bar higher. On
        // the standard body 0.55 gives 10 + 8.8 = 18.8, and the bar reaches 4 units either side of
        // that.
        const double mid = body.top() + values[i] * body.height();
        p.setPen(QPen(i % 3 == 1 ? Down : Up, 1.2));
        p.drawLine(QPointF(x, mid - 4), QPointF(x, mid + 4));
        p.drawLine(QPointF(x - 1, mid - 1), QPointF(x, mid - 1));
        p.drawLine(QPointF(x, mid + 1), QPointF(x + 1, mid + 1));
    }
}

void Book(QPainter& p, const QRectF& body)
{
    const double bid[] = {0.9, 0.7, 0.5, 0.3}, ask[] = {0.4, 0.6, 0.8, 0.95};
    const double h = body.height() / 4;
    for (int i = 0; i < 4; ++i) {
        const double half = body.width() / 2 - 1;
        // Bid bars grow leftwards from the middle and ask bars rightwards, with a 2-unit gap
        // between them. On the standard body half is 10, so the first bid, 0.9, covers x from 6 to
        // 15 and the first ask, 0.4, covers 17 to 21.
        p.fillRect(QRectF(body.center().x() - 1 - half * bid[i], body.top() + i * h + 0.5, half * bid[i], h - 1.5), Up);
        p.fillRect(QRectF(body.center().x() + 1, body.top() + i * h + 0.5, half * ask[i], h - 1.5), Down);
    }
}

void Globe(QPainter& p, const QRectF& body)
{
    // Only the centre of body counts here: the ball is 14 units across even when the area passed
    // in is smaller.
    const QRectF ball(body.center().x() - 7, body.center().y() - 7, 14, 14);
    p.setPen(QPen(Caption, 1.3));
    p.setBrush(QColor(0xd6, 0xe6, 0xf7));
    p.drawEllipse(ball);
    p.setBrush(Qt::NoBrush);
    // Narrowing the same rectangle by 4 on both sides gives a meridian 6 units wide that touches
    // both poles. The brush is cleared first, otherwise this ellipse would be filled.
    p.drawEllipse(ball.adjusted(4, 0, -4, 0));
    p.drawLine(QPointF(ball.left(), ball.center().y()), QPointF(ball.right(), ball.center().y()));
}

void Ticker(QPainter& p, const QRectF& body, const QColor& color)
{
    const QRectF band(body.left(), body.center().y() - 4, body.width(), 8);
    p.fillRect(band, QColor(0x20, 0x20, 0x28));
    p.setPen(QPen(color, 1.5));
    // The bound leaves room for a whole 3-unit dash. On the standard body the dashes start at 7,
    // 13 and 19; 25 fails the test against 24.
    for (double x = band.left() + 2; x < band.right() - 3; x += 6)
        p.drawLine(QPointF(x, band.center().y()), QPointF(x + 3, band.center().y()));
    p.setPen(QPen(Ink, 1.2));
    p.drawLine(QPointF(body.right() - 5, body.bottom() - 2), QPointF(body.left() + 3, body.bottom() - 2));
    p.drawLine(QPointF(body.left() + 3, body.bottom() - 2), QPointF(body.left() + 6, body.bottom() - 4));
}

void Tree(QPainter& p, const QRectF& body)
{
    p.setPen(QPen(Ink, 1));
    const double x = body.left() + 3;
    p.drawLine(QPointF(x, body.top() + 2), QPointF(x, body.bottom() - 2));
    for (int i = 0; i < 4; ++i) {
        // Branches are 4 units apart, which makes the last one, at offset 14, meet the lower end
        // of the trunk on a body 16 units high.
        const double y = body.top() + 2 + i * 4;
        p.drawLine(QPointF(x, y), QPointF(x + 4, y));
        p.fillRect(QRectF(x + 6, y - 1, body.width() - 12 - (i % 2) * 4, 2.5), i == 0 ? Caption : Frame);
    }
}

void Pie(QPainter& p, const QRectF& body)
{
    const QRectF r(body.center().x() - 7, body.center().y() - 7, 14, 14);
    p.setPen(QPen(Paper, 1));
    p.setBrush(Up);
    // Qt takes pie angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // spans 200, 110 and 50 add up to 360, and each slice starts where the one before ended: 90,
    // 290, then 400, which is 40. Changing one span means moving its neighbours.
    p.drawPie(r, 90 * 16, 200 * 16);
    p.setBrush(Caption);
    p.drawPie(r, 290 * 16, 110 * 16);
    p.setBrush(Down);
    p.drawPie(r, 40 * 16, 50 * 16);
}

void Profile(QPainter& p, const QRectF& body)
{
    const double widths[] = {0.3, 0.6, 0.9, 0.7, 0.4, 0.2};
    const double h = body.height() / 6;
    // Each bar's length is its fraction of the body width less 2: the longest, 0.9, is 18 units on
    // the standard body.
    for (int i = 0; i < 6; ++i)
        p.fillRect(QRectF(body.left() + 1, body.top() + i * h + 0.5, (body.width() - 2) * widths[i], h - 1), Caption);
}

void Bubbles(QPainter& p, const QRectF& body)
{
    p.setPen(Qt::NoPen);
    const struct {
        double X, Y, R;
        QColor C;
    } dots[] = {{0.25, 0.6, 3.5, Up}, {0.55, 0.35, 4.5, Caption}, {0.8, 0.7, 3, Down}, {0.45, 0.8, 2.5, Up}};
    for (const auto& d : dots) {
        // Centres scale with body but radii are fixed units. Later dots are painted over earlier
        // ones where they overlap.
        p.setBrush(d.C);
        p.drawEllipse(QPointF(body.left() + d.X * body.width(), body.top() + d.Y * body.height()), d.R, d.R);
    }
}

void Card(QPainter& p, const QRectF& body)
{
    p.setPen(QPen(Caption, 1.5));
    p.setBrush(QColor(0xd6, 0xe6, 0xf7));
    p.drawEllipse(QPointF(body.left() + 5, body.top() + 5), 3, 3);
    TextLines(p, QRectF(body.left() + 10, body.top() + 1, body.width() - 10, 8), 2, Ink);
    TextLines(p, QRectF(body.left(), body.top() + 11, body.width(), 5), 2, Frame);
}

// Paints a page with a folded corner and a heading bar that ends at y = 15. Callers that add
// content to the page, such as the journal and chart report kinds, place it below that bar.
void Sheet(QPainter& p)
{
    QPainterPath page;
    page.moveTo(7.5, 3.5);
    page.lineTo(20.5, 3.5);
    page.lineTo(25.5, 8.5);
    page.lineTo(25.5, 28.5);
    page.lineTo(7.5, 28.5);
    page.closeSubpath();
    p.setPen(QPen(Frame, 1));
    p.setBrush(Paper);
    p.drawPath(page);
    p.drawLine(QPointF(20.5, 3.5), QPointF(20.5, 8.5));
    p.drawLine(QPointF(20.5, 8.5), QPointF(25.5, 8.5));
    p.fillRect(QRectF(10, 12, 13, 3), Caption);
}

void Bell(QPainter& p, const QRectF& body)
{
    const QPointF c = body.center();
    QPainterPath bell;
    bell.moveTo(c.x() - 6, c.y() + 4);
    // The two curves mirror each other about the centre line and meet at the top, 6 units above
    // the centre; closing the path draws the flat rim.
    bell.cubicTo(c.x() - 4, c.y() + 2, c.x() - 5, c.y() - 6, c.x(), c.y() - 6);
    bell.cubicTo(c.x() + 5, c.y() - 6, c.x() + 4, c.y() + 2, c.x() + 6, c.y() + 4);
    bell.closeSubpath();
    p.setPen(QPen(Ink, 1));
    p.setBrush(QColor(0xf0, 0xc0, 0x40));
    p.drawPath(bell);
    p.setBrush(Ink);
    p.drawEllipse(QPointF(c.x(), c.y() + 5.5), 1.5, 1.5);
}

// The program's own picture: candles rising on a dark tile.
void DrawApplication(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1d, 0x2b, 0x45));
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    const struct {
        double X, Low, Open, Close, High;
    } candles[] = {{8, 22, 20, 16, 14}, {14, 20, 17, 19, 15}, {20, 16, 15, 10, 8}, {26, 11, 10, 6, 4}};
    for (const auto& c : candles) {
        // These numbers are y coordinates, which grow downwards, so Close below Open in value
        // means a rising candle. The first goes from 20 to 16 and is green; the second goes from
        // 17 to 19 and is red.
        const QColor color = c.Close < c.Open ? QColor(0x4c, 0xd0, 0x6c) : QColor(0xf0, 0x5a, 0x4a);
        p.setPen(QPen(color, 1.2));
        p.drawLine(QPointF(c.X, c.High), QPointF(c.X, c.Low));
        // The rectangle starts at the smaller y whichever way the candle goes, and the minimum
        // height of 1.5 would keep a candle with equal Open and Close visible.
        p.fillRect(QRectF(c.X - 2, std::min(c.Open, c.Close), 4, std::max(1.5, std::abs(c.Open - c.Close))), color);
    }
}

// The picture of one kind at 32 by 32 pixels; false for a kind without one.
bool DrawKind(QPainter& p, int kind)
{
    // These two kinds are a bare page, so they return before the window-based cases.
    if (kind == 0 || kind == 14) {
        Sheet(p);
        return true;
    }
    // Empty until DrawWindow sets it, so in each window case that call must come first. It also
    // paints the paper, which would cover anything drawn earlier.
    QRectF body;
    switch (kind) {
    case 1:
        DrawWindow(p, body);
        Rows(p, body, 4, true);
        // Moving the left edge by 12 starts the text at x = 17, just right of the column line that
        // Rows draws at 16.
        TextLines(p, body.adjusted(12, 0, 0, 0), 4, Up);
        break;
    case 2:
        DrawWindow(p, body);
        Pie(p, body);
        break;
    case 3:
        DrawWindow(p, body);
        Bars(p, body);
        break;
    case 4:
        DrawWindow(p, body);
        TextLines(p, body, 5, Ink);
        break;
    case 5:
        DrawWindow(p, body);
        Globe(p, body);
        break;
    case 6:
        DrawWindow(p, body);
        Rows(p, body, 3, false);
        TextLines(p, body, 3, Caption);
        break;
    case 7:
        DrawWindow(p, body);
        Rows(p, body, 4, true);
        Bars(p, body.adjusted(11, 0, 0, 0));
        break;
    case 8:
        DrawWindow(p, body);
        Book(p, body);
        break;
    case 9:
        DrawWindow(p, body);
        Rows(p, body, 5, false);
        TextLines(p, body.adjusted(0, 0, -8, 0), 5, Down);
        break;
    case 10:
        DrawWindow(p, body);
        Ticker(p, body, Up);
        break;
    case 11:
        DrawWindow(p, body);
        Ticker(p, body, QColor(0xf0, 0xc0, 0x40));
        break;
    case 12:
    case 17:
    case 19:
        DrawWindow(p, body);
        Tree(p, body);
        break;
    case 13:
        DrawWindow(p, body);
        Book(p, QRectF(body.left(), body.top(), body.width(), body.height()));
        break;
    case 16:
        DrawWindow(p, body);
        Bubbles(p, body);
        break;
    case 18:
        DrawWindow(p, body);
        Card(p, body);
        break;
    case 20:
        DrawWindow(p, body);
        Profile(p, body);
        break;
    case 21:
        DrawWindow(p, body);
        Rows(p, body, 4, false);
        Book(p, body.adjusted(12, 0, 0, 0));
        break;
    case 22:
        DrawWindow(p, body);
        Rows(p, body, 4, false);
        TextLines(p, body, 4, Caption);
        Globe(p, body.adjusted(10, 6, 0, 0));
        break;
    case AlertListIconKind:
        DrawWindow(p, body);
        Rows(p, body, 4, false);
        Bell(p, body.adjusted(8, 0, 0, 0));
        break;
    case JournalIconKind:
        Sheet(p);
        // The area starts at y = 17, below the heading bar that Sheet paints.
        TextLines(p, QRectF(10, 17, 13, 9), 4, Ink);
        break;
    case ChartReportIconKind:
        Sheet(p);
        Rows(p, QRectF(9, 16, 15, 11), 4, true);
        break;
    // Nothing has been painted when this is reached. Within the table's range it happens for kind
    // 15 only.
    default: return false;
    }
    return true;
}

// Runs paint once per size, before returning, so a caller's lambda may capture locals by
// reference. If paint returns false the result is a null icon, which callers can test with isNull.
QIcon Draw(const std::function<bool(QPainter&)>& paint)
{
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        // A new pixmap has undefined content, so it must be cleared before painting; transparent
        // lets the background show around the picture.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // Maps the 32-unit square onto the pixmap: at size 16 the factor is 0.5, and pen widths
        // shrink with it.
        p.scale(size / 32.0, size / 32.0);
        if (!paint(p))
            return QIcon();
        // Painting has to be finished before the icon takes the pixmap.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Every kind's icon, made on the first call and kept until the program ends.
const std::vector<QIcon>& KindIcons()
{
    // The language runs this initialiser once, even if several threads arrive together.
    static const std::vector<QIcon> icons = [] {
        ++Builds;
        std::vector<QIcon> all;
        // The position in the vector is the kind itself, so a kind without a picture still gets an
        // entry, a null icon; skipping it would shift all later kinds.
        for (int kind = 0; kind < KindCount; ++kind)
            all.push_back(Draw([kind](QPainter& p) { return DrawKind(p, kind); }));
        return all;
    }();
    return icons;
}

// Pictures of commands that have a standard name in the icon theme; the
// drawn picture is used where the theme lacks it.
struct TThemeIcon {
    const char* ThemeName;
    std::function<void(QPainter&)> Fallback;
};

void Arrow(QPainter& p, bool left)
{
    p.setPen(QPen(Caption, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The sign mirrors the arrow about x = 16: the tip lands at 25 for a right arrow and at 7 for
    // a left one.
    const double s = left ? -1 : 1;
    p.drawLine(QPointF(16 - 9 * s, 16), QPointF(16 + 9 * s, 16));
    p.drawLine(QPointF(16 + 9 * s, 16), QPointF(16 + 2 * s, 9));
    p.drawLine(QPointF(16 + 9 * s, 16), QPointF(16 + 2 * s, 23));
}

void Scissors(QPainter& p)
{
    p.setPen(QPen(Ink, 2));
    p.drawLine(QPointF(10, 4), QPointF(20, 22));
    p.drawLine(QPointF(22, 4), QPointF(12, 22));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(10, 25), 3.5, 3.5);
    p.drawEllipse(QPointF(22, 25), 3.5, 3.5);
}

// Each sheet is shifted by 6 units and its paper fill hides part of the one beneath. Two sheets
// reach x = 27.5; a third would reach 33.5, past the edge of the picture.
void Pages(QPainter& p, int count)
{
    p.setPen(QPen(Frame, 1));
    p.setBrush(Paper);
    for (int i = 0; i < count; ++i)
        p.drawRect(QRectF(6.5 + i * 6, 4.5 + i * 6, 15, 19));
}

void Cross(QPainter& p)
{
    p.setPen(QPen(Down, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9, 9), QPointF(23, 23));
    p.drawLine(QPointF(23, 9), QPointF(9, 23));
}

void Printer(QPainter& p)
{
    p.setPen(QPen(Frame, 1));
    p.setBrush(Paper);
    p.drawRect(QRectF(9.5, 4.5, 13, 10));
    p.setBrush(QColor(0xa0, 0xa8, 0xb8));
    // Painted after the upper sheet so that the sheet seems to come out from behind the casing;
    // the lower sheet then goes on top.
    p.drawRect(QRectF(4.5, 13.5, 23, 10));
    p.setBrush(Paper);
    p.drawRect(QRectF(9.5, 20.5, 13, 7));
}

void Folder(QPainter& p)
{
    p.setPen(QPen(QColor(0x9a, 0x76, 0x20), 1));
    p.setBrush(QColor(0xf2, 0xc8, 0x5b));
    p.drawRect(QRectF(3.5, 9.5, 25, 17));
    p.drawRect(QRectF(3.5, 6.5, 10, 3));
}

void Disk(QPainter& p)
{
    p.setPen(QPen(Frame, 1));
    p.setBrush(Caption);
    p.drawRect(QRectF(5.5, 5.5, 21, 21));
    p.fillRect(QRectF(9, 6, 14, 8), Paper);
    p.fillRect(QRectF(10, 19, 12, 7), QColor(0x20, 0x30, 0x48));
}

// Puts a short text in a round badge; the help, zoom and options pictures differ only in that
// text. The font size is in pixels of the 32-unit square, so it scales with the painter like the
// rest.
void Question(QPainter& p, const QString& text)
{
    p.setPen(QPen(Caption, 1.5));
    p.setBrush(QColor(0xd6, 0xe6, 0xf7));
    p.drawEllipse(QRectF(4, 4, 24, 24));
    QFont f;
    f.setPixelSize(18);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(4, 4, 24, 24), Qt::AlignCenter, text);
}

const std::map<QString, TThemeIcon>& ThemeIcons()
{
    // Keys are matched exactly, including dots and case, so a command renamed elsewhere must be
    // renamed here or it loses its picture. Several commands may share a theme name or a fallback.
    static const std::map<QString, TThemeIcon> icons = {
        {"New...", {"document-new", [](QPainter& p) { Sheet(p); }}},
        {"actNewWorkspace", {"tab-new", [](QPainter& p) { Sheet(p); }}},
        {"actOpen", {"document-open", Folder}},
        {"actSave", {"document-save", Disk}},
        {"actSaveAs", {"document-save-as", Disk}},
        {"actSaveAll", {"document-save", Disk}},
        {"actMailRecipient", {"mail-send", [](QPainter& p) { Pages(p, 1); }}},
        {"Print...", {"document-print", Printer}},
        {"Preview...", {"document-print-preview", Printer}},
        {"Cut", {"edit-cut", Scissors}},
        {"Copy", {"edit-copy", [](QPainter& p) { Pages(p, 2); }}},
        {"Paste", {"edit-paste", [](QPainter& p) { Pages(p, 1); }}},
        {"Delete", {"edit-delete", Cross}},
        {"Select All", {"edit-select-all", [](QPainter& p) { Pages(p, 1); }}},
        {"Clear Active Symbol", {"edit-clear", Cross}},
        {"Replace Symbol", {"edit-find-replace", [](QPainter& p) { Arrow(p, false); }}},
        {"Insert Symbol...",
         {"list-add",
          [](QPainter& p) {
              p.setPen(QPen(Up, 4, Qt::SolidLine, Qt::RoundCap));
              p.drawLine(QPointF(16, 7), QPointF(16, 25));
              p.drawLine(QPointF(7, 16), QPointF(25, 16));
          }}},
        {"Journal", {"accessories-text-editor", [](QPainter& p) { Pages(p, 1); }}},
        {"Options...", {"preferences-system", [](QPainter& p) { Question(p, "\u2699"); }}},
        {"actCloseAll", {"window-close", Cross}},
        {"actExit", {"application-exit", Cross}},
        {"Help", {"help-contents", [](QPainter& p) { Question(p, "?"); }}},
        {"About...", {"help-about", [](QPainter& p) { Question(p, "i"); }}},
        {"Refresh", {"view-refresh", [](QPainter& p) { Arrow(p, false); }}},
        {"Previous Symbol", {"go-previous", [](QPainter& p) { Arrow(p, true); }}},
        {"Next Symbol", {"go-next", [](QPainter& p) { Arrow(p, false); }}},
        {"Zoom In", {"zoom-in", [](QPainter& p) { Question(p, "+"); }}},
        {"Zoom Out", {"zoom-out", [](QPainter& p) { Question(p, "\u2212"); }}},
        {"Zoom Reset", {"zoom-original", [](QPainter& p) { Question(p, "1"); }}},
    };
    return icons;
}

// The chart's mouse modes and drawing tools, drawn as they look on a chart.
void Pen(QPainter& p, const QColor& c = Caption, double w = 2)
{
    p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Clearing the brush leaves shapes drawn after this as outlines, which the rectangle and
    // ellipse tools rely on.
    p.setBrush(Qt::NoBrush);
}

void Fan(QPainter& p, int lines)
{
    Pen(p);
    // All lines start at the lower left corner and the first is the full diagonal. For 3 lines the
    // right ends are at y = 4, 12 and 20; the 24.0 keeps the division from being cut to whole
    // numbers.
    for (int i = 0; i < lines; ++i)
        p.drawLine(QPointF(4, 28), QPointF(28, 4 + i * 24.0 / lines));
}

void Levels(QPainter& p, const std::vector<double>& ys, bool dashed)
{
    Pen(p, Caption, 1.5);
    // Replaces the solid pen just set by Pen, so it has to come after that call.
    if (dashed)
        p.setPen(QPen(Caption, 1.5, Qt::DashLine));
    for (double y : ys)
        p.drawLine(QPointF(4, y), QPointF(28, y));
}

// The spread is the vertical distance from the middle line to each border: with 5, the borders
// start at y = 19 and 29 around 24. The middle line is drawn last and thicker.
void Channel(QPainter& p, double spread)
{
    Pen(p, Frame, 1.2);
    p.drawLine(QPointF(4, 24 - spread), QPointF(28, 8 - spread));
    p.drawLine(QPointF(4, 24 + spread), QPointF(28, 8 + spread));
    Pen(p);
    p.drawLine(QPointF(4, 24), QPointF(28, 8));
}

const std::map<QString, std::function<void(QPainter&)>>& ChartToolPictures()
{
    static const std::map<QString, std::function<void(QPainter&)>> pictures = {
        {"Arrow",
         [](QPainter& p) {
             QPainterPath arrow;
             arrow.moveTo(9, 4);
             arrow.lineTo(9, 25);
             arrow.lineTo(14, 20);
             arrow.lineTo(18, 28);
             arrow.lineTo(21, 27);
             arrow.lineTo(17, 19);
             arrow.lineTo(24, 19);
             arrow.closeSubpath();
             p.setPen(QPen(Ink, 1.2));
             p.setBrush(Paper);
             p.drawPath(arrow);
         }},
        {"Cross Hair",
         [](QPainter& p) {
             Pen(p, Ink, 1.5);
             p.drawLine(QPointF(16, 3), QPointF(16, 29));
             p.drawLine(QPointF(3, 16), QPointF(29, 16));
             p.drawEllipse(QPointF(16, 16), 6, 6);
         }},
        {"Moving Hand",
         [](QPainter& p) {
             p.setPen(QPen(Ink, 1.2));
             p.setBrush(QColor(0xf5, 0xd7, 0xb5));
             p.drawRoundedRect(QRectF(8, 14, 16, 14), 4, 4);
             // The fingers go on after the palm and overlap it. The two outer ones start 3 units
             // lower, at y = 8 instead of 5.
             for (int i = 0; i < 4; ++i)
                 p.drawRoundedRect(QRectF(8.5 + i * 4, 5 + (i == 0 || i == 3 ? 3 : 0), 3.5, 12), 1.5, 1.5);
         }},
        {"Trendline",
         [](QPainter& p) {
             Pen(p);
             p.drawLine(QPointF(4, 26), QPointF(28, 6));
         }},
        {"Paralel Line", [](QPainter& p) { Channel(p, 5); }},
        {"Text",
         [](QPainter& p) {
             Pen(p, Ink, 3);
             p.drawLine(QPointF(8, 7), QPointF(24, 7));
             p.drawLine(QPointF(16, 7), QPointF(16, 26));
         }},
        {"Gann Grid",
         [](QPainter& p) {
             Pen(p, Caption, 1.2);
             for (int i = 0; i < 3; ++i) {
                 // Each pass adds one line in either diagonal direction, 9 units further from the
                 // main diagonals, so all of them stay at 45 degrees.
                 p.drawLine(QPointF(4, 28 - i * 9), QPointF(28 - i * 9, 4));
                 p.drawLine(QPointF(4 + i * 9, 4), QPointF(28, 28 - i * 9));
             }
         }},
        {"Horizontal Line", [](QPainter& p) { Levels(p, {16}, false); }},
        {"Vertical Line",
         [](QPainter& p) {
             Pen(p);
             p.drawLine(QPointF(16, 4), QPointF(16, 28));
         }},
        {"Fibonacci Cycle",
         [](QPainter& p) {
             Pen(p, Caption, 1.5);
             for (double x : {4.0, 7.0, 10.0, 14.0, 20.0, 28.0})
                 p.drawLine(QPointF(x, 4), QPointF(x, 28));
         }},
        {"Standard Cycle",
         [](QPainter& p) {
             Pen(p, Caption, 1.5);
             for (double x = 4; x <= 28; x += 6)
                 p.drawLine(QPointF(x, 4), QPointF(x, 28));
         }},
        {"Fibonacci Arcs",
         [](QPainter& p) {
             Pen(p, Caption, 1.5);
             // The arcs share the centre (16, 28); a span of 180 degrees, in sixteenths, from
             // three o'clock gives the upper half of each circle.
             for (double r : {8.0, 14.0, 20.0})
                 p.drawArc(QRectF(16 - r, 28 - r, 2 * r, 2 * r), 0, 180 * 16);
         }},
        {"Support/Resistance Lines",
         [](QPainter& p) {
             Levels(p, {9, 23}, false);
         }},
        {"Speed/Resistance Fan", [](QPainter& p) { Fan(p, 3); }},
        {"Rectangle",
         [](QPainter& p) {
             Pen(p);
             p.drawRect(QRectF(5, 8, 22, 16));
         }},
        {"Ellipse",
         [](QPainter& p) {
             Pen(p);
             p.drawEllipse(QRectF(4, 8, 24, 16));
         }},
        {"Raff Channel", [](QPainter& p) { Channel(p, 6); }},
        {"Standard Deviation Channel",
         [](QPainter& p) {
             Channel(p, 7);
             p.setPen(QPen(Frame, 1, Qt::DotLine));
             // The dotted lines lie 3.5 units either side of the middle line, half the spread of 7
             // passed above, and should change along with it.
             p.drawLine(QPointF(4, 20.5), QPointF(28, 4.5));
             p.drawLine(QPointF(4, 27.5), QPointF(28, 11.5));
         }},
        {"Standard Error Channel", [](QPainter& p) { Channel(p, 4); }},
        {"Quadrant Lines",
         [](QPainter& p) {
             Levels(p, {5, 10.5, 16, 21.5, 27}, false);
         }},
        {"Tirone Levels",
         [](QPainter& p) {
             Levels(p, {7, 16, 25}, true);
         }},
        {"Fibonacci Retracement",
         [](QPainter& p) {
             Levels(p, {5, 12, 16, 20, 27}, false);
             Pen(p, Down, 1.2);
             p.drawLine(QPointF(6, 27), QPointF(26, 5));
         }},
        {"Gann Fan", [](QPainter& p) { Fan(p, 5); }},
    };
    return pictures;
}

// Commands that open a window of a kind show the kind's picture.
const std::map<QString, int>& KindCommands()
{
    // CommandIcon looks here first, so a name listed here takes the kind's picture even if another
    // table also has it. The doubled ampersand is part of the key and must match the command's
    // name as passed in.
    static const std::map<QString, int> kinds = {
        {"New Chart", 3},         {"Chart", 3},           {"actNewQuotes", 1},        {"Quotes", 1},
        {"actNewMarketBook", 8},  {"Market Depth", 8},    {"actNewHistory", 9},       {"Times && Sales", 9},
        {"actNewSymbolInfo", 18}, {"Symbol Details", 18}, {"actNewMarketScanner", 7}, {"News Monitor", 6},
        {"HeadLines", 4},         {"News Manager", 22},   {"New Quote Ticker", 10},   {"Leaders", 13},
        {"Show Trading Bar", 2}};
    return kinds;
}

} // namespace

QIcon GetNewWindowIcon(int kind)
{
    // The check must come before the cast below, where a negative kind would turn into a huge
    // index. Kind 15 passes it and yields the null icon stored in the table.
    if (kind < 0 || kind >= KindCount)
        return QIcon();
    return KindIcons()[static_cast<size_t>(kind)];
}

QIcon ApplicationIcon()
{
    static const QIcon icon = [] {
        QIcon all;
        // Has its own loop because the larger sizes are wanted here; at 128 the factor is 4 and
        // the shapes are painted afresh rather than enlarged from a smaller pixmap. It does not
        // count in Builds.
        for (int size : {16, 32, 48, 64, 128}) {
            QPixmap pixmap(size, size);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(size / 32.0, size / 32.0);
            DrawApplication(p);
            p.end();
            all.addPixmap(pixmap);
        }
        return all;
    }();
    return icon;
}

// Only reads the counter: calling it does not cause the icons to be drawn.
int NewWindowIconBuilds()
{
    return Builds;
}

QIcon CommandIcon(const QString& command)
{
    if (auto kind = KindCommands().find(command); kind != KindCommands().end())
        return GetNewWindowIcon(kind->second);
    // Holds drawn pictures by command name for both branches below. There is no lock around it, so
    // calls belong on the GUI thread, as pixmap painting does anyway.
    static std::map<QString, QIcon> drawn;
    if (auto tool = ChartToolPictures().find(command); tool != ChartToolPictures().end()) {
        // The lookup creates a null icon on first use, and that null marks the picture as not yet
        // drawn. Entries are created only for names found in a table, so unknown commands do not
        // grow the map.
        QIcon& icon = drawn[command];
        if (icon.isNull())
            icon = Draw([&](QPainter& p) {
                tool->second(p);
                return true;
            });
        return icon;
    }
    auto it = ThemeIcons().find(command);
    // Commands in none of the three tables end here.
    if (it == ThemeIcons().end())
        return QIcon();
    QIcon& fallback = drawn[command];
    if (fallback.isNull())
        fallback = Draw([&](QPainter& p) {
            it->second.Fallback(p);
            return true;
        });
    // Only the fallback is cached. The theme is asked on each call, so a later call can pick up a
    // different theme, while icons already handed out by the caller's earlier calls are not
    // replaced here.
    return QIcon::fromTheme(it->second.ThemeName, fallback);
}

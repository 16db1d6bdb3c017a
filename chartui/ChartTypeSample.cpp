/*
 * Paints a small sample picture for a chart type and recolours it for the caller. ChartTypeSample
 * lets Draw paint the picture in fixed key colours, over black with three vertical grid lines, and
 * then swaps those colours for the chart's own. The helpers draw from the shared Bars series or
 * from price lists of their own, and they turn prices into rows through Y. The swap matches exact
 * pixel values, so the helpers must paint in key colours alone, with no blended edges.
 */
#include "chartui/ChartTypeSample.h"

#include "base/controls/QvPaintStyle.h"
#include "chart/ChartTypes.h"

#include <QHash>
#include <QPainter>

#include <array>

namespace {

constexpr int Width = 112;
constexpr int Height = 84;

// The key colours of the pictures, as painted.
const QColor KeyBackground(0, 0, 0);
// The five key colours must stay distinct, because the swap knows a pixel by its value alone. The
// grid's half red is therefore a different key from the full red of a fall.
const QColor KeyGrid(0x80, 0, 0);
const QColor KeyDown(0xFF, 0, 0);
const QColor KeyUp(0, 0, 0xFF);
const QColor KeyWick(0xFF, 0xFF, 0xFF);

struct TSampleBar {
    int Open, High, Low, Close, Volume;
};

// A short rising series with two pull-backs, in sample price units.
constexpr std::array<TSampleBar, 8> Bars = {{{20, 30, 15, 28, 2},
                                             {28, 40, 25, 36, 3},
                                             {36, 42, 30, 32, 1},
                                             {32, 35, 22, 25, 2},
                                             {25, 38, 24, 37, 3},
                                             {37, 52, 35, 50, 2},
                                             {50, 56, 44, 46, 1},
                                             {46, 66, 45, 62, 3}}};

int Y(int price)
{
    // Prices grow upwards while rows grow downwards, with 6 rows kept free below price 0. The
    // highest price drawn, 66, lands on row 12 and the lowest, 12, on row 66.
    return Height - 6 - price;
}

const QColor& Direction(bool up)
{
    return up ? KeyUp : KeyDown;
}

void Box(QPainter& p, int x, int width, int from, int to, const QColor& color)
{
    p.setPen(color);
    p.setBrush(color);
    const int top = Y(std::max(from, to)), bottom = Y(std::min(from, to));
    // A one-pixel outline covers one column more than the width given, hence the minus 1: a width
    // of 7 fills columns x to x + 6. Equal prices still give a flat box, as the height is at least
    // 1.
    p.drawRect(x, top, width - 1, std::max(bottom - top, 1));
}

void DrawBars(QPainter& p)
{
    for (size_t i = 0; i < Bars.size(); ++i) {
        const TSampleBar& b = Bars[i];
        // Eight bars 13 apart stand at 12 to 103, so the last close tick ends at 106, inside the
        // 112 columns.
        const int x = 12 + int(i) * 13;
        p.setPen(Direction(b.Close >= b.Open));
        p.drawLine(x, Y(b.High), x, Y(b.Low));
        p.drawLine(x - 3, Y(b.Open), x, Y(b.Open));
        p.drawLine(x, Y(b.Close), x + 3, Y(b.Close));
    }
}

// Candles; with volume their bodies are as wide as their volume.
void DrawCandles(QPainter& p, bool volume)
{
    int x = 6;
    for (const TSampleBar& b : Bars) {
        // Volumes of 1 to 3 give bodies 5 to 11 wide. The plain candle's 7 plus its gap of 6 keeps
        // the 13-pixel step of the bar picture.
        const int width = volume ? 2 + 3 * b.Volume : 7;
        // The wick goes first, so that the body painted next covers its middle part.
        p.setPen(KeyWick);
        p.drawLine(x + width / 2, Y(b.High), x + width / 2, Y(b.Low));
        Box(p, x, width, b.Open, b.Close, Direction(b.Close >= b.Open));
        x += width + (volume ? 2 : 6);
    }
}

void DrawLine(QPainter& p)
{
    p.setPen(QPen(KeyUp, 2));
    for (size_t i = 1; i < Bars.size(); ++i)
        p.drawLine(12 + int(i - 1) * 13, Y(Bars[i - 1].Close), 12 + int(i) * 13, Y(Bars[i].Close));
}

void DrawEquiVolume(QPainter& p)
{
    int x = 6;
    for (const TSampleBar& b : Bars) {
        const int width = 3 + 3 * b.Volume;
        Box(p, x, width, b.Low, b.High, Direction(b.Close >= b.Open));
        x += width + 2;
    }
}

void DrawPointAndFigure(QPainter& p)
{
    // Columns of boxes of 6 units: X rising, O falling.
    struct TColumn {
        int From, To;
    };
    constexpr TColumn columns[] = {{12, 42}, {36, 24}, {30, 54}, {48, 42}, {48, 66}};
    constexpr int box = 6;
    int x = 14;
    for (const TColumn& c : columns) {
        const bool up = c.To > c.From;
        p.setPen(Direction(up));
        p.setBrush(Qt::NoBrush);
        // Boxes are counted from the lower end whichever way the column runs: 12 to 42 gives five,
        // at 12, 18, 24, 30 and 36. The ends of a column must lie a multiple of the box size
        // apart.
        for (int v = std::min(c.From, c.To); v < std::max(c.From, c.To); v += box) {
            // One row is left free at each end, so stacked marks don't touch: the box from 12 to
            // 18 is drawn from row 61 to row 65.
            const int top = Y(v + box) + 1, bottom = Y(v) - 1;
            if (up) {
                p.drawLine(x, top, x + box - 2, bottom);
                p.drawLine(x, bottom, x + box - 2, top);
            } else {
                p.drawEllipse(x, top, box - 2, bottom - top);
            }
        }
        x += 18;
    }
}

void DrawKagi(QPainter& p)
{
    // Thick rising (yang) and thin falling (yin) lines between turns.
    constexpr int turns[] = {14, 40, 28, 52, 42, 66};
    int x = 10;
    for (size_t i = 1; i < std::size(turns); ++i) {
        const bool up = turns[i] > turns[i - 1];
        p.setPen(QPen(Direction(up), up ? 3 : 1, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(x, Y(turns[i - 1]), x, Y(turns[i]));
        // The link to the next column keeps the pen of the line it follows; the last line has no
        // link.
        if (i + 1 < std::size(turns)) {
            p.drawLine(x, Y(turns[i]), x + 20, Y(turns[i]));
            x += 20;
        }
    }
}

// Boxes from one price to the next, each beside the last.
void DrawSteps(QPainter& p, std::initializer_list<int> prices, int width, int gap)
{
    // The first price only sets the starting level, so nine prices give eight boxes. The list must
    // not be empty, as its first element is read unchecked.
    int x = 8, last = *prices.begin();
    for (auto it = prices.begin() + 1; it != prices.end(); ++it) {
        Box(p, x, width, last, *it, Direction(*it > last));
        last = *it;
        x += width + gap;
    }
}

QImage Draw(int style)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(KeyBackground);
    QPainter p(&image);
    // Smoothed edges would mix colours that the swap could not find.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(KeyGrid);
    for (int x = 28; x < Width; x += 28)
        p.drawLine(x, 0, x, Height - 1);
    switch (style) {
    case csBars: DrawBars(p); break;
    case csCandleSticks: DrawCandles(p, false); break;
    case csLineOnClose: DrawLine(p); break;
    case csCandleVolume: DrawCandles(p, true); break;
    case csEquiVolume: DrawEquiVolume(p); break;
    case csPointAndFigure: DrawPointAndFigure(p); break;
    case csKagi: DrawKagi(p); break;
    case csThreeLineBreak: DrawSteps(p, {14, 22, 30, 40, 50, 36, 30, 44, 58}, 10, 2); break;
    case csRenko: DrawSteps(p, {14, 22, 30, 38, 46, 38, 30, 38, 46, 54, 62}, 8, 2); break;
    default: return {};
    }
    return image;
}

} // namespace

QImage ChartTypeSample(int style, const TChartSampleColors& colors)
{
    QImage image = Draw(style);
    if (image.isNull())
        return image;
    // One pass over the pixels, so a target that equals another key colour
    // is not replaced again.
    const QHash<QRgb, QRgb> map = {
        {KeyBackground.rgb(), ColorToQColor(colors.Background).rgb()},
        {KeyGrid.rgb(), ColorToQColor(colors.Grid).rgb()},
        {KeyDown.rgb(), ColorToQColor(colors.Down).rgb()},
        {KeyUp.rgb(), ColorToQColor(colors.Up).rgb()},
        {KeyWick.rgb(), ColorToQColor(colors.Wick).rgb()},
    };
    for (int y = 0; y < image.height(); ++y) {
        // Format_RGB32 keeps each pixel as one QRgb with full alpha, as QColor::rgb gives it, so
        // pixels compare directly with the keys.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (auto it = map.find(line[x]); it != map.end())
                line[x] = *it;
    }
    return image;
}

/*
 * Places the windows of an MDI area: cascade, tiling, a row of icons, and a spot for a new window.
 * The geometry is worked out by functions that take just sizes and rectangles, in coordinates of
 * the area's viewport, and the functions that take a QMdiArea collect the windows, call them and
 * apply the result. Windows are taken in creation order, which decides who gets which rectangle.
 */
#include "app/MdiArrange.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <algorithm>
#include <cmath>

std::vector<QRect> CascadeRects(const QSize& area, int count, int step, const QSize& minimum)
{
    std::vector<QRect> rects;
    // Three quarters of the area, but not below the minimum. In an 800 by 600 area with step 24
    // the size is 600 by 450; the seventh window at 144 still ends at 594, the eighth would end at
    // 618 and starts again at the corner.
    const QSize size(std::max(area.width() * 3 / 4, minimum.width()),
                     std::max(area.height() * 3 / 4, minimum.height()));
    step = std::max(step, 1);
    int at = 0;
    for (int i = 0; i < count; ++i, ++at) {
        // The test for at > 0 lets a window stand at the corner even when the minimum size is
        // larger than the area.
        if (at > 0 && (at * step + size.width() > area.width() || at * step + size.height() > area.height()))
            at = 0;
        rects.emplace_back(QPoint(at * step, at * step), size);
    }
    return rects;
}

// Up to three windows get a line each; from four on the number of lines is the square root rounded
// up. Five windows make three lines of 1, 2 and 2.
std::vector<QRect> TileRects(const QSize& area, int count, TTileMode mode)
{
    std::vector<QRect> rects;
    if (count <= 0)
        return rects;
    // Lines run across the tiling direction: rows for horizontal tiling.
    const int lines = count <= 3 ? count : int(std::ceil(std::sqrt(double(count))));
    const bool rows = mode == tmHorizontal;
    const int along = rows ? area.height() : area.width();  // the lines share this
    const int across = rows ? area.width() : area.height(); // the windows of a line share this
    int placed = 0;
    for (int line = 0; line < lines; ++line) {
        // The extra windows go to the last lines.
        const int inLine = count / lines + (line >= lines - count % lines ? 1 : 0);
        // Edges come from products, not from adding a rounded size, so a line ends where the next
        // begins and the last ends at the area's edge: 100 over three lines gives 0, 33, 66, 100.
        const int a0 = along * line / lines, a1 = along * (line + 1) / lines;
        for (int k = 0; k < inLine; ++k, ++placed) {
            const int c0 = across * k / inLine, c1 = across * (k + 1) / inLine;
            rects.push_back(rows ? QRect(c0, a0, c1 - c0, a1 - a0) : QRect(a0, c0, a1 - a0, c1 - c0));
        }
    }
    return rects;
}

QRect FitRect(const QRect& window, const QSize& area)
{
    // Shrinking comes first, so the upper bounds given to clamp cannot fall below 0. In an area
    // 800 wide, a window 300 wide at 700 moves to 500.
    const int w = std::min(window.width(), area.width()), h = std::min(window.height(), area.height());
    return {std::clamp(window.x(), 0, area.width() - w), std::clamp(window.y(), 0, area.height() - h), w, h};
}

namespace {

// Hidden windows are left out. Maximised ones count as not minimised, so cascade and tiling
// include them.
std::vector<QMdiSubWindow*> Windows(QMdiArea& area, bool minimized)
{
    std::vector<QMdiSubWindow*> windows;
    for (QMdiSubWindow* w : area.subWindowList(QMdiArea::CreationOrder))
        if (!w->isHidden() && w->isMinimized() == minimized)
            windows.push_back(w);
    return windows;
}

// Maximised windows are brought back to normal size first.
void Place(const std::vector<QMdiSubWindow*>& windows, const std::vector<QRect>& rects)
{
    // Needs at least one rectangle per window; the index is not checked.
    for (size_t i = 0; i < windows.size(); ++i) {
        if (windows[i]->isMaximized())
            windows[i]->showNormal();
        windows[i]->setGeometry(rects[i]);
    }
}

} // namespace

void CascadeWindows(QMdiArea& area)
{
    const std::vector<QMdiSubWindow*> windows = Windows(area, false);
    if (windows.empty())
        return;
    // A caption's height and a little more, so the next window leaves the caption below it in
    // view.
    const int step = windows.front()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, windows.front()) + 4;
    Place(windows,
          CascadeRects(area.viewport()->size(), int(windows.size()), step, windows.front()->minimumSizeHint()));
    // Each window over the one before, so every caption shows.
    for (QMdiSubWindow* w : windows)
        w->raise();
    area.setActiveSubWindow(windows.back());
}

void TileWindows(QMdiArea& area, TTileMode mode)
{
    const std::vector<QMdiSubWindow*> windows = Windows(area, false);
    // No windows is fine here: both lists are empty and nothing is placed.
    Place(windows, TileRects(area.viewport()->size(), int(windows.size()), mode));
}

void ArrangeIcons(QMdiArea& area)
{
    int x = 0;
    for (QMdiSubWindow* w : Windows(area, true)) {
        const QSize size = w->size();
        // Aligned by its own height, so icons of different heights share the bottom edge.
        w->move(x, area.viewport()->height() - size.height());
        x += size.width();
    }
}

void FitWindow(QMdiArea& area, QMdiSubWindow& window)
{
    const QRect fitted = FitRect(window.geometry(), area.viewport()->size());
    if (fitted != window.geometry())
        window.setGeometry(fitted);
}

QPoint CascadePlace(const QRect& previous, const QSize& size, const QSize& area, int step,
                    const std::vector<QPoint>& taken)
{
    if (previous.isNull())
        return {0, 0};
    step = std::max(step, 1);
    const QSize whole = size.boundedTo(area); // a larger window is fitted into the area after
    const auto fits = [&](QPoint p) {
        return p.x() >= 0 && p.y() >= 0 && p.x() + whole.width() <= area.width() &&
               p.y() + whole.height() <= area.height();
    };
    // A spot within half a step of a window's corner is that window's.
    const auto free = [&](QPoint p) {
        // Both distances must be small for a spot to be taken. With step 24 that is below 12
        // pixels; with step 1 only the very same point counts.
        return std::none_of(taken.begin(), taken.end(), [&](QPoint t) {
            return std::abs(t.x() - p.x()) < (step + 1) / 2 && std::abs(t.y() - p.y()) < (step + 1) / 2;
        });
    };
    const QPoint next = previous.topLeft() + QPoint(step, step);
    if (fits(next) && free(next))
        return next;
    // Out of the area or taken: the first free spot down the cascades that
    // start along the top edge, a step right of each other.
    for (int start = 0; start + whole.width() <= area.width(); start += step)
        for (QPoint p(start, 0); fits(p); p += QPoint(step, step))
            if (free(p))
                return p;
    // Reached when no spot is free; the window then covers another at the corner.
    return {0, 0};
}

void PlaceNewWindow(QMdiArea& area, QMdiSubWindow& window)
{
    QRect previous;
    std::vector<QPoint> taken;
    const auto list = area.subWindowList(QMdiArea::CreationOrder);
    // Goes from the newest window back, so the first one that qualifies is the previous window.
    // The new window is left out, or it would be placed relative to itself.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (*it != &window && (*it)->isVisible() && !(*it)->isMinimized() && !(*it)->isMaximized()) {
            if (previous.isNull())
                previous = (*it)->geometry();
            taken.push_back((*it)->pos());
        }
    const int step = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window) + 4;
    window.move(CascadePlace(previous, window.size(), area.viewport()->size(), step, taken));
    // The place was chosen for the size cut to the area, so this shrinks a window that is too
    // large without moving it.
    FitWindow(area, window);
}

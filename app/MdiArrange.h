#pragma once
// The Window menu's arrangements of the workspace windows in the MDI area:
// cascade, tile in rows or in columns, and the minimised windows lined up
// along the bottom. The geometry is computed apart from the widgets, so each
// arrangement is a list of rectangles for the windows in their order.
#include <QRect>
#include <QSize>
#include <vector>

class QMdiArea;
class QMdiSubWindow;

enum TTileMode {
    tmHorizontal, // windows one above the other, each as wide as the area
    tmVertical,   // windows side by side, each as high as the area
};

// Each window three quarters of the area (never below minimum), each one
// step right of and below the one before; a window that would leave the
// area starts again at the top left corner.
std::vector<QRect> CascadeRects(const QSize& area, int count, int step, const QSize& minimum = {});
// The area split without overlap: up to three windows in one row or column
// each; more in a grid of about as many lines as windows per line, the
// extra windows in the last lines.
std::vector<QRect> TileRects(const QSize& area, int count, TTileMode mode);
// A new window's place inside the area: moved up and left as far as it
// leaves the area, and shrunk where it is larger than the area.
QRect FitRect(const QRect& window, const QSize& area);

// The arrangements of the commands, on the windows that are neither
// minimised nor hidden (ArrangeIcons: on the minimised ones), in the
// order they were made.
void CascadeWindows(QMdiArea& area);
void TileWindows(QMdiArea& area, TTileMode mode);
void ArrangeIcons(QMdiArea& area);
// Brings a window of the area wholly inside its visible part.
void FitWindow(QMdiArea& area, QMdiSubWindow& window);
// Where a new window of size goes: one step right of and below previous
// (the newest window shown before it), or at the top left corner when there
// is none. When the step would take it out of the area or onto the corner of
// a shown window (taken), it goes to the first free spot of the cascades
// that start a step apart along the top edge.
QPoint CascadePlace(const QRect& previous, const QSize& size, const QSize& area, int step,
                    const std::vector<QPoint>& taken = {});
// Puts a window just added to the area at its cascade place after the
// newest other window shown, then fits it into the area.
void PlaceNewWindow(QMdiArea& area, QMdiSubWindow& window);

#pragma once
// The chart's mouse cursors by role. The numbers are the chart's own cursor
// identifiers; their pictures are drawn here once, on first use, and shared
// by every chart. The arrow, the splitter and the no-drop cursors are the
// platform's own.
class QCursor;

enum TChartCursor : int {
    ccNone = -1, // hidden (the crosshair's plot area)
    ccArrow = 0,
    ccSplit = 1,     // over a splitter
    ccForbidden = 2, // an object dragged where it cannot be dropped
    ccSelect = 7401, // over an object or a tool
    ccDragToPane = 7402,
    ccDragToNewPane = 7403,
    ccZoom = 7404,
    ccTrendLine = 7405,
    ccChartText = 7406,
    ccGannGrid = 7407,
    ccHorizontalLine = 7408,
    ccVerticalLine = 7409,
    ccFibonacciCycle = 7410,
    ccStandartCycle = 7411,
    ccFibonacciArcs = 7412,
    ccSupportResistanceLines = 7413,
    ccSpeedResistanceFan = 7414,
    ccHandle = 7415, // over a tool's handle, or dragging it
    ccRectTool = 7416,
    ccEllipseTool = 7417,
    ccRaffChannel = 7418,
    ccStandardDevChannel = 7419,
    ccStandardErrorChannel = 7420,
    ccQuadrantLines = 7421,
    ccTironeLevels = 7422,
    ccFibonacciRetracement = 7423,
    ccGannFan = 7424,
    ccOpenHand = 7425,
    ccClosedHand = 7426,
};

constexpr int FirstChartPicture = ccSelect;
constexpr int LastChartPicture = ccClosedHand;

// The cursor shown while a tool of ClassName (without a namespace) waits
// to be placed; ccArrow for a class without one of its own.
int ToolPlacementCursor(const char* ClassName);
// The cursor of a role; an unknown number gives the arrow.
const QCursor& ChartCursorOf(int Cursor);

#include "chart/ChartCursors.h"

#include <cstring>

int ToolPlacementCursor(const char* ClassName)
{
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
    if (!ClassName)
        return ccArrow;
    const char* bare = ClassName;
    for (const char* p = ClassName; *p; ++p)
        if (p[0] == ':' && p[1] == ':')
            bare = p + 2;
    for (const auto& entry : table)
        if (std::strcmp(entry.name, bare) == 0)
            return entry.cursor;
    return ccArrow;
}

Qt::CursorShape ChartCursorShape(int Cursor)
{
    switch (Cursor) {
    case ccNone: return Qt::BlankCursor;
    case ccArrow: return Qt::ArrowCursor;
    case ccSplit: return Qt::SplitVCursor;
    case ccForbidden: return Qt::ForbiddenCursor;
    case ccSelect: return Qt::PointingHandCursor;
    case ccDragToPane: return Qt::DragMoveCursor;
    case ccDragToNewPane: return Qt::DragCopyCursor;
    case ccHandle: return Qt::SizeAllCursor;
    case ccOpenHand: return Qt::OpenHandCursor;
    case ccClosedHand: return Qt::ClosedHandCursor;
    case ccChartText: return Qt::IBeamCursor;
    default: return Qt::CrossCursor; // the zoom and the tool placement cursors
    }
}

#pragma once
// Enumerations and small types shared by every unit of the chart engine.
// The enumerations that streams name by identifier are declared in a
// namespace with meta-object information and used unqualified.
#include <QObject>
#include <cstdint>

namespace ChartEnums {
Q_NAMESPACE

enum TChartPeriodicity : uint8_t { cpTicks, cpYearly, cpQuarterly, cpMonthly, cpWeekly, cpDaily, cpIntraday };
Q_ENUM_NS(TChartPeriodicity)

enum TChartSessions : uint8_t { csBoth, csFirst, csSecond };
Q_ENUM_NS(TChartSessions)

// One mouse mode shared by every chart of the process.
enum TChartMouseMode : uint8_t { mmNormal, mmCrossHair, mmZoom, mmPlaceTool, mmDragHandle, mmDragChart, mmPan };

enum TChartBackgroundMode : uint8_t { bmCenter, bmTile };
Q_ENUM_NS(TChartBackgroundMode)

enum TSessionBreaksMode : uint8_t { sbEndOfSession, sbEndOfDay };
Q_ENUM_NS(TSessionBreaksMode)

// The chart's frame: none, or a sunken client edge.
enum TBorderStyle : uint8_t { bsNone, bsSingle };
Q_ENUM_NS(TBorderStyle)

// Bits of a TCaptionFields set.
enum TCaptionField : uint8_t {
    cfSymbol,
    cfDescription,
    cfPeriodicity,
    cfDate,
    cfTime,
    cfOpen,
    cfLow,
    cfHigh,
    cfClose,
    cfNet,
    cfChange,
    cfVolume,
    cfIndicator,
    cfParameters
};
using TCaptionFields = uint16_t;
constexpr TCaptionFields CaptionBit(TCaptionField f)
{
    return TCaptionFields(1u << f);
}

// Bits of a TChartViewOptions set.
enum TChartViewOption : uint8_t { voShowCaptions, voShowSplitters, voUseColors };
using TChartViewOptions = uint8_t;
constexpr TChartViewOptions ViewBit(TChartViewOption o)
{
    return TChartViewOptions(1u << o);
}

enum TChartIndicatorStyle : uint8_t {
    cisSolidLine,
    cisDashLine,
    cisDashDotLine,
    cisDashDotDotLine,
    cisDotLine,
    cisHistogram,
    cisPoints,
    cisStick,
    cisInvisible
};

// Which value axes of its pane a plotted object uses.
enum TScalePosition : uint8_t { spLeftSide, spRightSide, spBothSide, spAutomatic, spAsSource };
Q_ENUM_NS(TScalePosition)

enum TScaleType : uint8_t { stScreen, stDataSeties, stManual, stAsSource };
Q_ENUM_NS(TScaleType)

// The pen styles of the class library, in their order.
enum TPenStyle : uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
Q_ENUM_NS(TPenStyle)

// The chart styles of a price series and the conversions they select.
enum TChartStyle : uint8_t {
    csBars,
    csCandleSticks,
    csLineOnClose,
    csCandleVolume,
    csEquiVolume,
    csPointAndFigure,
    csKagi,
    csThreeLineBreak,
    csRenko
};
Q_ENUM_NS(TChartStyle)

enum TChartFormat : uint8_t { lfNormal, lfPointAndFigure, lfKagi, lfTreeLineBrak, lfRenko };
Q_ENUM_NS(TChartFormat)

enum TKagiMethod : uint8_t { kmPercent, kmPoints };
Q_ENUM_NS(TKagiMethod)

} // namespace ChartEnums
using namespace ChartEnums;

// The paint pass handed to every paint routine of the engine; colours go
// through ColorForPaintMode with it.
using TPaintMode = uint8_t;
constexpr TPaintMode pmScreen = 0;
constexpr TPaintMode pmHitMap = 1;
constexpr TPaintMode pmSelection = 2;
constexpr TPaintMode pmDragPreview = 3;
constexpr TPaintMode pmPrintColor = 4;
constexpr TPaintMode pmPrintBlack = 5;
// Colour printing of a chart on a light background: the paper stands in for
// that background, so the colours print as they are shown.
constexpr TPaintMode pmPrintLight = 6;

inline bool IsPrintMode(TPaintMode mode)
{
    return mode == pmPrintColor || mode == pmPrintBlack || mode == pmPrintLight;
}

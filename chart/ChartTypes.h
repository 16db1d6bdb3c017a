#pragma once
// Enumerations and small types shared by every unit of the chart engine.
#include <cstdint>

enum TChartPeriodicity : uint8_t { cpTicks, cpYearly, cpQuarterly, cpMonthly, cpWeekly, cpDaily, cpIntraday };

enum TChartSessions : uint8_t { csBoth, csFirst, csSecond };

// One mouse mode shared by every chart of the process.
enum TChartMouseMode : uint8_t { mmNormal, mmCrossHair, mmZoom, mmPlaceTool, mmDragHandle, mmDragChart, mmPan };

enum TChartBackgroundMode : uint8_t { bmCenter, bmTile };

enum TSessionBreaksMode : uint8_t { sbEndOfSession, sbEndOfDay };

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
constexpr TCaptionFields CaptionBit(TCaptionField f) { return TCaptionFields(1u << f); }

// Bits of a TChartViewOptions set.
enum TChartViewOption : uint8_t { voShowCaptions, voShowSplitters, voUseColors };
using TChartViewOptions = uint8_t;
constexpr TChartViewOptions ViewBit(TChartViewOption o) { return TChartViewOptions(1u << o); }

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

// The pen styles of the class library, in their order.
enum TPenStyle : uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };

// The paint pass handed to every paint routine of the engine; colours go
// through ColorForPaintMode with it.
using TPaintMode = uint8_t;
constexpr TPaintMode pmScreen = 0;
constexpr TPaintMode pmHitMap = 1;
constexpr TPaintMode pmSelection = 2;
constexpr TPaintMode pmDragPreview = 3;
constexpr TPaintMode pmPrintColor = 4;
constexpr TPaintMode pmPrintBlack = 5;

inline bool IsPrintMode(TPaintMode mode) { return mode == pmPrintColor || mode == pmPrintBlack; }

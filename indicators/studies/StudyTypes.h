#pragma once
// Enumerations and records shared by the indicator base, its parameters and
// lines, the studies and the strategy rules.
#include "chart/ChartTypes.h"
#include "chart/ChartValuesProvider.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"

#include <QObject>
#include <QString>

HV_DECLARE_EXCEPTION(EChartException, Exception);
// A parameter or line of the wrong class where a class was required.
HV_DECLARE_EXCEPTION(EInvalidCast, Exception);
// Two parameters of one indicator under one name.
HV_DECLARE_EXCEPTION(EComponentError, Exception);

namespace Studies {
Q_NAMESPACE

// Where a class or a parameter is offered: pvIndicator the chart's study
// lists and captions, pvStrategy the strategy lists and texts. Set bits.
enum TVisibility { pvIndicator = 1, pvStrategy = 2 };
Q_DECLARE_FLAGS(TVisibilities, TVisibility)
Q_FLAG_NS(TVisibilities)

// Trade events a study reports to a strategy. Set bits.
enum TTradeEventType { etBuy = 1, etSell = 2, etExitLong = 4, etExitShort = 8 };
Q_DECLARE_FLAGS(TTradeEventTypes, TTradeEventType)
Q_FLAG_NS(TTradeEventTypes)

// The stream identifiers of the chart engine's TEventsMode and
// TChartIndicatorStyle (same values, in the engine's order).
enum TEventsModeIdent { emDisabled = ::emDisabled, emOnEveryTick = ::emOnEveryTick, emOnNewPeriod = ::emOnNewPeriod };
Q_ENUM_NS(TEventsModeIdent)
enum TIndicatorStyleIdent {
    cisSolidLine = ::cisSolidLine,
    cisDashLine = ::cisDashLine,
    cisDashDotLine = ::cisDashDotLine,
    cisDashDotDotLine = ::cisDashDotDotLine,
    cisDotLine = ::cisDotLine,
    cisHistogram = ::cisHistogram,
    cisPoints = ::cisPoints,
    cisStick = ::cisStick,
    cisInvisible = ::cisInvisible
};
Q_ENUM_NS(TIndicatorStyleIdent)

} // namespace Studies

Q_DECLARE_OPERATORS_FOR_FLAGS(Studies::TVisibilities)
Q_DECLARE_OPERATORS_FOR_FLAGS(Studies::TTradeEventTypes)

using Studies::TTradeEventType;
using Studies::TTradeEventTypes;
using Studies::TVisibilities;
using Studies::TVisibility;
using enum Studies::TVisibility;
using enum Studies::TTradeEventType;

// The price a study reads from its source: the numbers of every "Price"
// list parameter.
enum TPriceType : uint8_t { ptOpen, ptHigh, ptLow, ptClose, ptVolume, ptMedian, ptMavTypical };

// Cases of a trade event.
constexpr uint8_t ecOnClose = 0; // a signal on the bar's close
constexpr uint8_t ecAtPrice = 2; // a fill when the bar reaches a price level

struct TTradeEvent {
    TDateTime Date = 0;
    TTradeEventType EventType = etBuy;
    uint8_t EventCase = ecOnClose;
    double Price = 0;
    QString Source; // the name of the rule or exit that produced it
};

#pragma once
// Cross alerts: when two values shown over one plotted object (the price,
// a study line, a drawing tool) cross between the last two bars of a price
// series, the series fills a TCrossAlert and hands it to the host's
// CrossAlertHandler. Without a handler nothing is tested.
#include "platform/DateTime.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class IChartValuesProvider;
class TMainChart;

struct TCrossAlertItem {
    QString Name;
    uint8_t Kind = 0; // vkPriceSeries, vkDrawingTool or vkIndicatorLine
    int Index = 0;    // the provider's value index
    bool Level = false;
    bool Own = false;    // the provider the test was restricted to
    double Last = 0;     // at the series' last bar
    double Previous = 0; // at the bar before
};
using TCrossAlertData = std::vector<TCrossAlertItem>;

struct TCrossAlert {
    QString Name;
    TDateTime Date = 0;
    double Price = 0;
    QString Text;
    uint8_t Flag = 1;
    std::string OtherName; // at most 255 bytes
    TMainChart* MainChart = nullptr;
};

// Kind 0 is a cross alert, 1 a strategy signal.
using TCrossAlertHandlerProc = std::function<void(const TCrossAlert& Alert, int Kind)>;
// Set by the alert windows at start-up (GUI thread only).
extern TCrossAlertHandlerProc CrossAlertHandler;

#pragma once
// Cross alerts: when two values shown over one plotted object (the price,
// a study line, a drawing tool) cross between the last two bars of a price
// series, the series fills a TCrossAlert and hands it to the host's
// CrossAlertHandler. Without a handler nothing is tested.
#include "platform/DateTime.h"

#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class IChartValuesProvider;
class TMainChart;

struct TCrossAlertItem {
    QObject* Object = nullptr;
    IChartValuesProvider* Provider = nullptr;
    uint8_t Kind = 0; // vkPriceSeries, vkDrawingTool or vkIndicatorLine
    int Index = 0;    // the provider's value index
    bool Level = false;
    bool Own = false;    // the provider the test was restricted to
    double Last = 0;     // at the series' last bar
    double Previous = 0; // at the bar before
    // The provider's name of the value, asked for only when a crossing
    // needs it.
    const QString& Name() const;

private:
    mutable QString FName;
    mutable bool FNamed = false;
};
using TCrossAlertData = std::vector<TCrossAlertItem>;

// What the tick test keeps of one plotted object's group (the object, its
// tools, its dependents in its pane) from one tick of a bar to the next: a
// pair of values unchanged since cannot give a crossing the ticks have not
// reported already, and a tool whose values stamp, nodes' slots and the
// axis are unchanged still has the values it had.
struct TCrossAlertTickGroup {
    // A date's slot on the date axis and the slot dates around it, which
    // keep it as long as they stay.
    struct TSlot {
        int Index;
        TDateTime Before, At;
    };
    struct TSource {
        QPointer<QObject> Object;
        IChartValuesProvider* Provider = nullptr; // nil: no values taken
        bool Kept = false;                        // a tool, kept by its stamp
        uint64_t Stamp = 0;
        std::vector<TSlot> Nodes;
        size_t First = 0, Count = 0; // its items
    };
    QPointer<QObject> Object;
    // The axis the kept values were taken on.
    int DateCount = -1, FirstIndex = 0, LastIndex = 0;
    TDateTime Previous = 0;
    TSlot LastSlot{}, PreviousSlot{};
    std::vector<TSource> Sources;
    std::vector<TCrossAlertItem> Items;
};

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

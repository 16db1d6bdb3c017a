#pragma once
// One step of the chart's zoom history: the dates a zoom rectangle showed
// and the displayed dates before it, and for every object of the zoomed
// pane the manual value range it got and its scale before.
#include "chart/ChartGraphics.h"
#include "platform/DateTime.h"

#include <QPointer>
#include <vector>

struct TZoomOutItem {
    QPointer<TCustomChartGraphics> Obj;
    double ZoomMax = 0, ZoomMin = 0;
    double PrevMax = 0, PrevMin = 0;
    TScaleType PrevScaleType = stScreen;
};

class TZoomOut {
public:
    void AddItem(TCustomChartGraphics* Obj, TScaleType PrevScaleType, double PrevMin, double PrevMax, double ZoomMin,
                 double ZoomMax)
    {
        FItems.push_back({Obj, ZoomMax, ZoomMin, PrevMax, PrevMin, PrevScaleType});
    }
    int ItemCount() const { return static_cast<int>(FItems.size()); }
    const TZoomOutItem& Item(int Index) const { return FItems[static_cast<size_t>(Index)]; }

    TDateTime ZoomFirst = 0, ZoomLast = 0;
    // Both 0 when the zoom had no horizontal extent.
    TDateTime PrevFirst = 0, PrevLast = 0;

private:
    std::vector<TZoomOutItem> FItems;
};

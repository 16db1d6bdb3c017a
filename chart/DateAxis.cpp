#include "chart/DateAxis.h"

#include "base/controls/QvPaintStyle.h"
#include "chart/ChartRoutines.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chart/SymbolDataList.h"

#include <QPainter>

#include <algorithm>

TDateAxis::TDateAxis(TOrvelChart* Chart) : FChart(Chart) { }

TDateAxis::~TDateAxis() = default;

void TDateAxis::Rebuild(TDateTime)
{
    FDates.clear();
    TMainChart* main = FChart->MainChart();
    if (!main)
        return;
    const TSymbolDataList& data = main->Data();
    FDates.assign(data.Dates.begin(), data.Dates.begin() + data.Count());
    // The future margin continues the last spacing of the bars.
    if (!FDates.empty()) {
        const double step = FDates.size() > 1 ? FDates.back() - FDates[FDates.size() - 2] : 1.0;
        const TDateTime last = FDates.back();
        for (int i = 1; i <= FChart->Margin(); ++i)
            FDates.push_back(last + i * (step > 0 ? step : 1.0));
    }
}

TDateTime TDateAxis::GetFirstDate() const { return FDates.empty() ? 0 : FDates.front(); }

TDateTime TDateAxis::GetLastDate() const { return FDates.empty() ? 0 : FDates.back(); }

TDateTime TDateAxis::GetDate(int Index) const
{
    if (Index < 0 || Index >= GetDateCount())
        return 0;
    return FDates[static_cast<size_t>(Index)];
}

int TDateAxis::LowerIndex(TDateTime Date) const
{
    return static_cast<int>(std::lower_bound(FDates.begin(), FDates.end(), Date) - FDates.begin());
}

int TDateAxis::FindDate(TDateTime Date) const
{
    const int i = LowerIndex(Date);
    return i < GetDateCount() && FDates[static_cast<size_t>(i)] == Date ? i : -1;
}

double TDateAxis::BarWidth(const QRect& Rect) const
{
    const int slotCount = FChart->LastIndex() - FChart->FirstIndex() + 1;
    return slotCount > 0 ? double(Rect.width()) / slotCount : double(Rect.width());
}

int TDateAxis::IndexToX(int Index, const QRect& Rect) const
{
    const double w = BarWidth(Rect);
    return Rect.left() + static_cast<int>((Index - FChart->FirstIndex()) * w + w / 2);
}

void TDateAxis::PaintTo(QPainter& Canvas, const QRect& Rect, TPaintMode Mode)
{
    Canvas.setPen(ColorToQColor(ColorForPaintMode(FChart->AxisLinesColor(), Mode)));
    Canvas.drawLine(Rect.left(), Rect.top(), Rect.right(), Rect.top());
}

std::vector<int> TDateAxis::GridColumns(const QRect&) const { return {}; }

std::vector<int> TDateAxis::SessionBreakColumns(const QRect&) const { return {}; }

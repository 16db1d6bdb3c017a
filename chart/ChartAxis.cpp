#include "chart/ChartAxis.h"

#include "chart/ChartGraphics.h"
#include "platform/Numeric.h"

#include <algorithm>
#include <cmath>

TChartAxis::TChartAxis(TChartWindow* Window) : FWindow(Window) { }

TChartAxis::~TChartAxis() = default;

void TChartAxis::AddUser(TCustomChartGraphics* Obj)
{
    if (Obj && std::find(FUsers.begin(), FUsers.end(), Obj) == FUsers.end())
        FUsers.push_back(Obj);
}

void TChartAxis::RemoveUser(TCustomChartGraphics* Obj)
{
    FUsers.erase(std::remove(FUsers.begin(), FUsers.end(), Obj), FUsers.end());
}

void TChartAxis::CalcScale(const QRect& Rect, TDateTime FirstDate, TDateTime LastDate)
{
    FRect = Rect;
    double lo = NaN, hi = NaN;
    for (TCustomChartGraphics* user : FUsers) {
        double mn = NaN, mx = NaN;
        user->GetValueRange(mn, mx, FirstDate, LastDate);
        if (!IsNan(mn))
            lo = IsNan(lo) ? mn : std::min(lo, mn);
        if (!IsNan(mx))
            hi = IsNan(hi) ? mx : std::max(hi, mx);
    }
    if (IsNan(lo) || IsNan(hi) || hi < lo) {
        lo = 0;
        hi = 1;
    }
    if (hi == lo) {
        lo -= 0.5;
        hi += 0.5;
    }
    FMin = lo;
    FMax = hi;
}

void TChartAxis::PaintTo(QPainter&, const QRect&, TPaintMode, bool) { }

std::vector<int> TChartAxis::GridRows() const { return {}; }

int TChartAxis::ValueToY(double Value) const
{
    if (FRect.height() <= 1 || FMax <= FMin)
        return FRect.top();
    const double f = (Value - FMin) / (FMax - FMin);
    return FRect.top() + static_cast<int>(Round((1 - f) * (FRect.height() - 1)));
}

double TChartAxis::YToValue(int Y) const
{
    if (FRect.height() <= 1)
        return FMin;
    const double f = 1 - double(Y - FRect.top()) / (FRect.height() - 1);
    return FMin + f * (FMax - FMin);
}

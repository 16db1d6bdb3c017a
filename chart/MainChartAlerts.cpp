// The price series' cross-alert test: over every object of the chart, the
// values of the object, its tools and the dependents drawn in its pane are
// compared pair by pair at the series' last two bars; a crossing goes to the
// host's CrossAlertHandler.
#include "chart/ChartTool.h"
#include "chart/ChartWindow.h"
#include "chart/CrossAlert.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "platform/CodePage.h"
#include "platform/Numeric.h"

#include <QCoreApplication>

#include <algorithm>
#include <string>

TCrossAlertHandlerProc CrossAlertHandler;

namespace {

IChartValuesProvider* ProviderOf(QObject* Obj)
{
    return dynamic_cast<IChartValuesProvider*>(Obj);
}

// The crossing of A and B between the last two bars: X is the moving value
// (a study line before the price, the price or a study before a drawing
// tool); 1 upwards, -1 downwards (only against the price), 0 none.
int Crossing(const TCrossAlertItem& A, const TCrossAlertItem& B, const TCrossAlertItem*& X, const TCrossAlertItem*& Y)
{
    const bool swap = A.Kind == vkDrawingTool || (A.Kind == vkPriceSeries && B.Kind == vkIndicatorLine);
    X = swap ? &B : &A;
    Y = swap ? &A : &B;
    const bool withPrice = A.Kind == vkPriceSeries || B.Kind == vkPriceSeries;
    if (X->Last > Y->Last && X->Previous < Y->Previous)
        return 1;
    if (withPrice && X->Last < Y->Last && X->Previous > Y->Previous)
        return -1;
    return 0;
}

} // namespace

bool TMainChart::AcceptsAlertEvent(QObject* Obj, IChartValuesProvider* Provider, uint8_t Event)
{
    auto* graphics = qobject_cast<TCustomChartGraphics*>(Obj);
    const bool toolOrStudy =
        qobject_cast<TCustomChartTool*>(Obj) || (graphics && !graphics->IsPriceSeries() && !graphics->IsStrategy());
    if (!toolOrStudy)
        return true;
    switch (Provider->GetEventsMode()) {
    case emOnEveryTick: return true;
    case emOnNewPeriod: return Event == 1;
    default: return false;
    }
}

void TMainChart::AddCrossAlertItem(TCrossAlertData& Items, IChartValuesProvider* Provider, IChartValuesProvider* Only)
{
    const int n = FData.Count();
    if (n < 2)
        return;
    const TDateTime last = FData.Dates[static_cast<size_t>(n - 1)];
    const TDateTime previous = FData.Dates[static_cast<size_t>(n - 2)];
    for (int i = 0; i < Provider->GetValueCount(); ++i)
        Items.push_back({Provider->GetValueName(i), Provider->GetValueKind(i), i, Provider->IsLevel(i),
                         Provider == Only, Provider->GetValueAt(i, last), Provider->GetValueAt(i, previous)});
}

void TMainChart::CollectCrossAlertItems(TCrossAlertData& Items, TCustomChartGraphics* Obj, uint8_t Event,
                                        IChartValuesProvider* Only)
{
    auto add = [&](QObject* o) {
        IChartValuesProvider* provider = ProviderOf(o);
        if (provider && AcceptsAlertEvent(o, provider, Event))
            AddCrossAlertItem(Items, provider, Only);
    };
    add(Obj);
    for (int i = 0; i < Obj->GetToolCount(); ++i)
        add(Obj->GetTool(i));
    for (int i = 0; i < Obj->GetDependentCount(); ++i) {
        TCustomChartGraphics* dependent = Obj->GetDependent(i);
        TCustomChartGraphics* source = dependent->GetSource(0);
        if (dependent->Window() && source && dependent->Window() == source->Window())
            add(dependent);
    }
}

void TMainChart::CheckCrossAlerts(uint8_t Event, IChartValuesProvider* Only)
{
    if (!CrossAlertHandler || FData.Count() < 2)
        return;
    TOrvelChart* chart = Chart();
    for (int p = 0; p < chart->GetWindowCount(); ++p) {
        TChartWindow* pane = chart->GetWindow(p);
        for (int o = 0; o < pane->GetGraphicsCount(); ++o) {
            TCrossAlertData items;
            CollectCrossAlertItems(items, pane->GetGraphics(o), Event, Only);
            for (size_t k = 0; k < items.size(); ++k)
                for (size_t l = k + 1; l < items.size(); ++l) {
                    const TCrossAlertItem& a = items[k];
                    const TCrossAlertItem& b = items[l];
                    if ((a.Level && b.Level) || IsNan(a.Last) || IsNan(a.Previous) || IsNan(b.Last) ||
                        IsNan(b.Previous))
                        continue;
                    if (Only && !a.Own && !b.Own)
                        continue;
                    if (Event == 0 && !Only && !NewTickCrossing(a, b))
                        continue;
                    FireCrossAlert(a, b);
                }
        }
    }
}

void TMainChart::FireCrossAlert(const TCrossAlertItem& A, const TCrossAlertItem& B)
{
    // The moving value is named first.
    const TCrossAlertItem *px, *py;
    if (Crossing(A, B, px, py) == 0)
        return;
    const TCrossAlertItem& x = *px;
    const TCrossAlertItem& y = *py;
    const char* direction = x.Last > x.Previous ? "moving up" : x.Last == x.Previous ? "staying" : "moving down";
    const size_t n = static_cast<size_t>(FData.Count());
    TCrossAlert alert;
    alert.Flag = 1;
    alert.Name = x.Name;
    alert.OtherName = QStringToCodePage(y.Name).substr(0, 255);
    alert.Date = FData.Dates[n - 1];
    alert.Price = FData.Close[n - 1];
    alert.Text = x.Name + QLatin1Char(' ') + QCoreApplication::translate("Chart", direction);
    alert.MainChart = this;
    // The handler may be replaced while it runs.
    const TCrossAlertHandlerProc handler = CrossAlertHandler;
    if (handler)
        handler(alert, 0);
}

bool TMainChart::NewTickCrossing(const TCrossAlertItem& A, const TCrossAlertItem& B)
{
    const TCrossAlertItem *x, *y;
    const int direction = Crossing(A, B, x, y);
    if (direction == 0)
        return true;
    const TDateTime last = FData.Dates[static_cast<size_t>(FData.Count() - 1)];
    if (last != FTickCrossDate) {
        FTickCrossDate = last;
        FTickCrossings.clear();
    }
    const std::string key = QStringToCodePage(x->Name) + '\x1f' + std::to_string(x->Index) + '\x1f' +
                            QStringToCodePage(y->Name) + '\x1f' + std::to_string(y->Index) + '\x1f' +
                            std::to_string(direction);
    if (std::find(FTickCrossings.begin(), FTickCrossings.end(), key) != FTickCrossings.end())
        return false;
    FTickCrossings.push_back(key);
    return true;
}

void TMainChart::NewTick()
{
    CheckCrossAlerts(0, nullptr);
    if (Window())
        Window()->Invalidate();
}

void TMainChart::NewPeriod()
{
    CheckCrossAlerts(1, nullptr);
    if (Window())
        Window()->Invalidate();
}

// The price series' cross-alert test: over every object of the chart, the
// values of the object, its tools and the dependents drawn in its pane are
// compared pair by pair at the series' last two bars; a crossing goes to the
// host's CrossAlertHandler. A tick reports a crossing once per bar, so on
// the ticks after the first of a bar only the pairs with a value that moved
// since the tick before are compared: the others give what they gave then.
#include "chart/ChartTool.h"
#include "chart/ChartWindow.h"
#include "chart/CrossAlert.h"
#include "chart/DateAxis.h"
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

bool SameValue(double A, double B)
{
    return A == B || (IsNan(A) && IsNan(B));
}

using TTickSlot = TCrossAlertTickGroup::TSlot;

TTickSlot SlotOf(const TDateAxis* Axis, TDateTime Date)
{
    const int i = Axis->DateToIndex(true, Date);
    return {i, Axis->GetDate(i - 1), Axis->GetDate(i)};
}

// The axis still maps the date to the slot: the slot dates around it are
// those it was found between (the count of slots being the same).
bool SlotKept(const TDateAxis* Axis, const TTickSlot& Slot)
{
    return Axis->GetDate(Slot.Index - 1) == Slot.Before && Axis->GetDate(Slot.Index) == Slot.At;
}

bool NodesKept(const TCrossAlertTickGroup::TSource& Source, const TCustomChartTool* Tool, const TDateAxis* Axis)
{
    if (Source.Nodes.size() != static_cast<size_t>(Tool->NodeCount()))
        return false;
    return std::all_of(Source.Nodes.begin(), Source.Nodes.end(),
                       [Axis](const TTickSlot& Slot) { return SlotKept(Axis, Slot); });
}

// F(Object, Tool) for each member of Obj's group in the order of the test:
// Obj, its tools, its dependents drawn in its pane.
template <class F> void ForEachGroupMember(TCustomChartGraphics* Obj, F&& f)
{
    f(static_cast<QObject*>(Obj), static_cast<TCustomChartTool*>(nullptr));
    for (int i = 0; i < Obj->GetToolCount(); ++i)
        f(static_cast<QObject*>(Obj->GetTool(i)), Obj->GetTool(i));
    for (int i = 0; i < Obj->GetDependentCount(); ++i) {
        TCustomChartGraphics* dependent = Obj->GetDependent(i);
        TCustomChartGraphics* source = dependent->GetSource(0);
        if (dependent->Window() && source && dependent->Window() == source->Window())
            f(static_cast<QObject*>(dependent), static_cast<TCustomChartTool*>(nullptr));
    }
}

// Item A differs from B in what the pairs compare.
bool ItemMoved(const TCrossAlertItem& A, const TCrossAlertItem& B)
{
    return A.Index != B.Index || A.Kind != B.Kind || A.Level != B.Level || !SameValue(A.Last, B.Last) ||
           !SameValue(A.Previous, B.Previous);
}

} // namespace

const QString& TCrossAlertItem::Name() const
{
    if (!FNamed) {
        FName = Provider->GetValueName(Index);
        FNamed = true;
    }
    return FName;
}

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

void TMainChart::AddCrossAlertItem(TCrossAlertData& Items, QObject* Obj, IChartValuesProvider* Provider,
                                   IChartValuesProvider* Only)
{
    const int n = FData.Count();
    if (n < 2)
        return;
    const TDateTime last = FData.Dates[static_cast<size_t>(n - 1)];
    const TDateTime previous = FData.Dates[static_cast<size_t>(n - 2)];
    for (int i = 0; i < Provider->GetValueCount(); ++i) {
        TCrossAlertItem& item = Items.emplace_back();
        item.Object = Obj;
        item.Provider = Provider;
        item.Kind = Provider->GetValueKind(i);
        item.Index = i;
        item.Level = Provider->IsLevel(i);
        item.Own = Provider == Only;
        item.Last = Provider->GetValueAt(i, last);
        item.Previous = Provider->GetValueAt(i, previous);
    }
}

void TMainChart::CollectCrossAlertItems(TCrossAlertData& Items, TCustomChartGraphics* Obj, uint8_t Event,
                                        IChartValuesProvider* Only)
{
    auto add = [&](QObject* o) {
        IChartValuesProvider* provider = ProviderOf(o);
        if (provider && AcceptsAlertEvent(o, provider, Event))
            AddCrossAlertItem(Items, o, provider, Only);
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

void TMainChart::CollectTickItems(TCrossAlertTickGroup& Group, TCustomChartGraphics* Obj, std::vector<char>& Changed)
{
    TOrvelChart* chart = Chart();
    TDateAxis* axis = chart ? chart->DateAxis() : nullptr;
    const size_t n = static_cast<size_t>(FData.Count());
    const TDateTime last = FData.Dates[n - 1], previous = FData.Dates[n - 2];
    const bool sameObject = Group.Object == Obj;
    // Tool values are kept while the axis maps the series' last two dates
    // and the tools' nodes to the same slots and shows the same range.
    TCrossAlertTickGroup next;
    if (axis) {
        next.DateCount = axis->GetDateCount();
        next.FirstIndex = chart->FirstIndex();
        next.LastIndex = chart->LastIndex();
        next.Previous = previous;
    }
    const bool axisKept = axis && sameObject && Group.DateCount == next.DateCount &&
                          Group.FirstIndex == next.FirstIndex && Group.LastIndex == next.LastIndex &&
                          Group.Previous == previous && SlotKept(axis, Group.LastSlot) &&
                          SlotKept(axis, Group.PreviousSlot);
    if (axis) {
        next.LastSlot = axisKept ? Group.LastSlot : SlotOf(axis, last);
        next.PreviousSlot = axisKept ? Group.PreviousSlot : SlotOf(axis, previous);
    }
    // The same members in the same order on the same axis: the group is
    // brought up to date in place, only the members whose values may have
    // moved asked again.
    bool allChanged = false;
    if (axisKept) {
        size_t j = 0;
        bool same = true;
        ForEachGroupMember(Obj, [&](QObject* o, TCustomChartTool*) {
            same = same && j < Group.Sources.size() && Group.Sources[j].Object == o;
            ++j;
        });
        if (same && j == Group.Sources.size()) {
            Changed.assign(Group.Items.size(), 0);
            TCrossAlertData fresh;
            bool fits = true;
            j = 0;
            ForEachGroupMember(Obj, [&](QObject* o, TCustomChartTool* tool) {
                TCrossAlertTickGroup::TSource& source = Group.Sources[j++];
                if (!fits || (source.Kept && tool->ValuesStamp() == source.Stamp && NodesKept(source, tool, axis)))
                    return;
                fresh.clear();
                if (source.Provider && AcceptsAlertEvent(o, source.Provider, 0))
                    AddCrossAlertItem(fresh, o, source.Provider, nullptr);
                if (fresh.size() != source.Count) {
                    fits = false;
                    return;
                }
                for (size_t k = 0; k < fresh.size(); ++k)
                    if (ItemMoved(fresh[k], Group.Items[source.First + k])) {
                        Group.Items[source.First + k] = std::move(fresh[k]);
                        Changed[source.First + k] = 1;
                    }
                if (source.Kept) {
                    source.Stamp = tool->ValuesStamp();
                    for (size_t k = 0; k < source.Nodes.size(); ++k)
                        source.Nodes[k] = SlotOf(axis, tool->GetNodeDate(int(k)));
                }
            });
            if (fits)
                return;
            // A member's number of values changed: built again, every value
            // new to the pairs.
            allChanged = true;
        }
    }
    if (sameObject)
        next.Object = std::move(Group.Object);
    else
        next.Object = Obj;
    bool sameShape = sameObject;
    Changed.clear();
    auto add = [&](QObject* o, TCustomChartTool* tool) {
        const size_t j = next.Sources.size();
        TCrossAlertTickGroup::TSource* old =
            sameObject && j < Group.Sources.size() && Group.Sources[j].Object == o ? &Group.Sources[j] : nullptr;
        sameShape = sameShape && old;
        TCrossAlertTickGroup::TSource& source = next.Sources.emplace_back();
        if (old && old->Kept && axisKept && tool->ValuesStamp() == old->Stamp && NodesKept(*old, tool, axis)) {
            source = std::move(*old);
            source.First = next.Items.size();
            for (size_t k = 0; k < source.Count; ++k)
                next.Items.push_back(std::move(Group.Items[old->First + k]));
            Changed.insert(Changed.end(), source.Count, 0);
            return;
        }
        if (old)
            source.Object = std::move(old->Object);
        else
            source.Object = o;
        source.Provider = old ? old->Provider : ProviderOf(o);
        source.First = next.Items.size();
        if (source.Provider && AcceptsAlertEvent(o, source.Provider, 0))
            AddCrossAlertItem(next.Items, o, source.Provider, nullptr);
        source.Count = next.Items.size() - source.First;
        if (tool && axis) {
            source.Kept = true;
            source.Stamp = tool->ValuesStamp();
            for (int k = 0; k < tool->NodeCount(); ++k)
                source.Nodes.push_back(SlotOf(axis, tool->GetNodeDate(k)));
        }
        for (size_t k = 0; k < source.Count; ++k) {
            const TCrossAlertItem* b = old && old->Count == source.Count ? &Group.Items[old->First + k] : nullptr;
            Changed.push_back(!b || ItemMoved(next.Items[source.First + k], *b));
        }
    };
    ForEachGroupMember(Obj, add);
    // Another object, or objects added, removed or reordered: every value
    // is new to the pairs.
    if (allChanged || !sameShape || next.Sources.size() != Group.Sources.size())
        std::fill(Changed.begin(), Changed.end(), 1);
    Group = std::move(next);
}

void TMainChart::CheckCrossAlerts(uint8_t Event, IChartValuesProvider* Only)
{
    if (!CrossAlertHandler || FData.Count() < 2)
        return;
    // A tick on a new bar starts its record of reported crossings afresh.
    const bool tick = Event == 0 && !Only;
    const TDateTime last = FData.Dates[static_cast<size_t>(FData.Count() - 1)];
    if (tick && last != FTickCrossDate) {
        FTickCrossDate = last;
        FTickCrossings.clear();
        FTickGroups.clear();
    }
    auto test = [&](const TCrossAlertItem& a, const TCrossAlertItem& b) {
        if ((a.Level && b.Level) || IsNan(a.Last) || IsNan(a.Previous) || IsNan(b.Last) || IsNan(b.Previous))
            return;
        if (Only && !a.Own && !b.Own)
            return;
        if (tick && !NewTickCrossing(a, b))
            return;
        FireCrossAlert(a, b);
    };
    TOrvelChart* chart = Chart();
    size_t group = 0;
    std::vector<char> changed;
    std::vector<size_t> moved;
    for (int p = 0; p < chart->GetWindowCount(); ++p) {
        TChartWindow* pane = chart->GetWindow(p);
        for (int o = 0; o < pane->GetGraphicsCount(); ++o) {
            TCustomChartGraphics* obj = pane->GetGraphics(o);
            if (!tick) {
                TCrossAlertData items;
                CollectCrossAlertItems(items, obj, Event, Only);
                for (size_t k = 0; k < items.size(); ++k)
                    for (size_t l = k + 1; l < items.size(); ++l)
                        test(items[k], items[l]);
                continue;
            }
            if (group == FTickGroups.size())
                FTickGroups.emplace_back();
            CollectTickItems(FTickGroups[group], obj, changed);
            // Tested out of the group, which a handler that runs a test of
            // its own may replace; the names asked for go back with them.
            TCrossAlertData items = std::move(FTickGroups[group].Items);
            const size_t n = items.size();
            // The pairs in the order of the full test, those of two unchanged
            // values left out (and those of a missing value, never tested).
            moved.clear();
            for (size_t k = 0; k < n; ++k) {
                changed[k] = changed[k] && !IsNan(items[k].Last) && !IsNan(items[k].Previous);
                if (changed[k])
                    moved.push_back(k);
            }
            for (size_t k = 0; k < n; ++k) {
                if (changed[k]) {
                    for (size_t l = k + 1; l < n; ++l)
                        test(items[k], items[l]);
                } else {
                    for (auto l = std::upper_bound(moved.begin(), moved.end(), k); l != moved.end(); ++l)
                        test(items[k], items[*l]);
                }
            }
            if (group < FTickGroups.size() && FTickGroups[group].Items.empty())
                FTickGroups[group].Items = std::move(items);
            ++group;
        }
    }
    if (tick)
        FTickGroups.resize(group);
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
    alert.Name = x.Name();
    alert.OtherName = QStringToCodePage(y.Name()).substr(0, 255);
    alert.Date = FData.Dates[n - 1];
    alert.Price = FData.Close[n - 1];
    alert.Text = x.Name() + QLatin1Char(' ') + QCoreApplication::translate("Chart", direction);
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
    const std::string key = QStringToCodePage(x->Name()) + '\x1f' + std::to_string(x->Index) + '\x1f' +
                            QStringToCodePage(y->Name()) + '\x1f' + std::to_string(y->Index) + '\x1f' +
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

/*
 * Links each source slot to the dependents list of the object it names, finding the slot's owner
 * through the enclosing collection.
 */
#include "chart/ChartSources.h"

#include "chart/ChartGraphics.h"
#include "chart/OrvelChart.h"

TChartSource::TChartSource() = default;

TCustomChartGraphics* TChartSource::Owner() const
{
    // Null for an item outside a TChartSources; SetSource then stores the reference but touches no
    // dependents list and notifies no chart.
    const auto* sources = qobject_cast<const TChartSources*>(Collection());
    return sources ? sources->Owner() : nullptr;
}

void TChartSource::SetSource(TCustomChartGraphics* Value)
{
    if (Value == FSource)
        return;
    TCustomChartGraphics* owner = Owner();
    // Must run before FSource is overwritten, while it still points to the old source.
    if (FSource && owner)
        FSource->RemoveDependent(owner);
    FSource = Value;
    if (FSource && owner)
        FSource->AddDependent(owner);
    if (owner && owner->Chart())
        owner->Chart()->Changed();
}

TChartSources::TChartSources(TCustomChartGraphics* Owner)
    : TCollection(
          TChartSource::staticMetaObject, [] { return std::make_unique<TChartSource>(); }, Owner),
      FOwner(Owner)
{
}

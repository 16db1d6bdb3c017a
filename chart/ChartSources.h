#pragma once
// The source links of a plotted object: one collection item per slot, each
// naming the object (a price series or a study) whose values the owner is
// computed from. Setting a source moves the owner between the dependents of
// the old and the new source.
#include "platform/Persistent.h"

class TCustomChartGraphics;

class TChartSource : public TCollectionItem {
    Q_OBJECT
public:
    TChartSource();
    TCustomChartGraphics* Source() const { return FSource; }
    // Leaves the old source's dependents and joins the new one's.
    void SetSource(TCustomChartGraphics* Value);
    // Copies the reference only, leaving every dependents list alone.
    void Assign(const TChartSource& Other) { FSource = Other.FSource; }
    // The object whose slot this is.
    TCustomChartGraphics* Owner() const;

private:
    TCustomChartGraphics* FSource = nullptr;
};

class TChartSources : public TCollection {
    Q_OBJECT
public:
    explicit TChartSources(TCustomChartGraphics* Owner);
    TCustomChartGraphics* Owner() const { return FOwner; }
    TChartSource* GetItem(int Index) const { return ItemAs<TChartSource>(Index); }

private:
    TCustomChartGraphics* FOwner;
};

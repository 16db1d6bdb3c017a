#pragma once
// A collection that tells its update listeners after every change: each Add,
// Delete and Clear, or once at the end of an update bracket that holds any
// number of changes. Items changed in place are announced with Changed().
#include "base/UpdateNotifier.h"
#include "platform/Persistent.h"

class TUpdateCollection : public TCollection {
    Q_OBJECT
public:
    using TCollection::TCollection;

    TUpdateNotifier& Notifier() { return FNotifier; }

    // Brackets nest; the listeners hear once, at the outermost end, when
    // anything changed inside.
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    // Notifies now, or at the end of the open bracket.
    void Changed();

    TCollectionItem* Add();
    TCollectionItem* Insert(int index);
    void Delete(int index);
    void Clear();

private:
    TUpdateNotifier FNotifier;
    int FUpdateCount = 0;
    bool FChanged = false;
};

// Opens an update bracket for its lifetime.
class TCollectionUpdate {
public:
    explicit TCollectionUpdate(TUpdateCollection& c) : FCollection(c) { c.BeginUpdate(); }
    ~TCollectionUpdate() { FCollection.EndUpdate(); }
    TCollectionUpdate(const TCollectionUpdate&) = delete;
    TCollectionUpdate& operator=(const TCollectionUpdate&) = delete;

private:
    TUpdateCollection& FCollection;
};

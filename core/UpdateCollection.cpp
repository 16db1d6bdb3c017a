/*
 * Changes the base collection first, then reports through Changed(), which notifies at once or
 * leaves a flag for the outermost EndUpdate().
 */
#include "core/UpdateCollection.h"

void TUpdateCollection::EndUpdate()
{
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FChanged) {
        // Cleared before notifying, so a change made by a listener is recorded afresh.
        FChanged = false;
        FNotifier.Notify();
    }
}

void TUpdateCollection::Changed()
{
    if (FUpdateCount > 0) {
        FChanged = true;
        return;
    }
    FNotifier.Notify();
}

TCollectionItem* TUpdateCollection::Add()
{
    TCollectionItem* item = TCollection::Add();
    Changed();
    return item;
}

TCollectionItem* TUpdateCollection::Insert(int index)
{
    TCollectionItem* item = TCollection::Insert(index);
    Changed();
    return item;
}

void TUpdateCollection::Delete(int index)
{
    TCollection::Delete(index);
    Changed();
}

void TUpdateCollection::Clear()
{
    TCollection::Clear();
    Changed();
}

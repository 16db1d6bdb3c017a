/*
 * Supplies the default streaming hooks and the collection that makes, owns and orders its items.
 * By default an object adds no properties or children to the stream and names no child class, so a
 * class overrides just the hooks it needs. A collection obtains items from its factory, sets their
 * back pointer and then stores them; an item finds its position by asking the collection.
 */
#include "platform/Persistent.h"

#include "platform/Exception.h"

#include <string>

void IStreamable::DefineProperties(TFiler&)
{
}
void IStreamable::GetChildren(std::vector<QObject*>&)
{
}
const QMetaObject* IStreamable::ChildClass() const
{
    return nullptr;
}
bool IStreamable::TakesChild(const QMetaObject&) const
{
    return true;
}
void IStreamable::Loaded()
{
}

void IStreamable::ValidateRename(QObject*, const QString&, const QString&)
{
}

TPersistent::TPersistent(QObject* parent) : QObject(parent)
{
}

TComponent::TComponent(QObject* owner) : TPersistent(owner)
{
}

std::string TComponent::Name() const
{
    return objectName().toStdString();
}

void TComponent::SetName(const std::string& name)
{
    setObjectName(QString::fromStdString(name));
}

TCollectionItem::TCollectionItem() = default;

int TCollectionItem::Index() const
{
    // The position is searched for on each call, not stored, so inserting and deleting need no
    // renumbering, but the cost grows with the list.
    return FCollection ? FCollection->IndexOf(this) : -1;
}

// Only a reference to itemClass is kept, so it must outlive the collection; a class's
// staticMetaObject does.
TCollection::TCollection(const QMetaObject& itemClass, TItemFactory factory, QObject* parent)
    : TPersistent(parent), FItemClass(itemClass), FFactory(std::move(factory))
{
}

TCollection::~TCollection() = default;

TCollectionItem* TCollection::Item(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FItems[static_cast<size_t>(index)].get();
}

TCollectionItem* TCollection::Add()
{
    // The factory runs before the list is touched, so an exception from it leaves the collection
    // unchanged.
    auto item = FFactory();
    item->FCollection = this;
    FItems.push_back(std::move(item));
    return FItems.back().get();
}

TCollectionItem* TCollection::Insert(int index)
{
    // Unlike Item, this accepts index == Count(), which appends: with 3 items, 0 to 3 are valid
    // here and 0 to 2 there.
    if (index < 0 || index > Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    auto item = FFactory();
    item->FCollection = this;
    return FItems.insert(FItems.begin() + index, std::move(item))->get();
}

void TCollection::Delete(int index)
{
    Item(index); // range check
    // Frees the item, so pointers to it become invalid. The other items stay at their addresses
    // because the deque holds only pointers to them.
    FItems.erase(FItems.begin() + index);
}

void TCollection::Clear()
{
    FItems.clear();
}

int TCollection::IndexOf(const TCollectionItem* item) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == item)
            return static_cast<int>(i);
    return -1;
}

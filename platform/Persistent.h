#pragma once
// The streamable object model: persistent objects whose Q_PROPERTYs are
// their published properties, components that carry a name and may stream
// child components, and collections of items.
#include <QObject>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class TFiler;

// What an object adds to the component stream beyond its Q_PROPERTYs. Qt
// classes that cannot derive from TPersistent (widgets) inherit it beside
// their Qt base to take part in streaming.
class IStreamable {
public:
    virtual ~IStreamable() = default;
    // Declares custom streamed properties with TFiler::DefineProperty and
    // TFiler::DefineBinaryProperty; they follow the Q_PROPERTYs in the stream.
    virtual void DefineProperties(TFiler& filer);
    // The components written after this one's properties, in stream order.
    virtual void GetChildren(std::vector<QObject*>& children);
    // The class every child component read from a stream must derive from;
    // nullptr (the default) when the object takes no children.
    virtual const QMetaObject* ChildClass() const;
    // Whether a child of class cls (derived from ChildClass()) may be read
    // into this object; checked before the child is made. Every such class
    // by default.
    virtual bool TakesChild(const QMetaObject& cls) const;
    // Called on every object of a stream once the whole stream is read.
    virtual void Loaded();
    // Called before a stream gives component, one of this object's children,
    // the name newName (curName its name so far); may free another child
    // that holds newName or raise to refuse the name.
    virtual void ValidateRename(QObject* component, const QString& curName, const QString& newName);
};

class TPersistent : public QObject, public IStreamable {
    Q_OBJECT
public:
    explicit TPersistent(QObject* parent = nullptr);
};

// A named object. The name is the QObject's objectName; the owner is its
// QObject parent.
class TComponent : public TPersistent {
    Q_OBJECT
public:
    explicit TComponent(QObject* owner = nullptr);
    std::string Name() const;
    void SetName(const std::string& name);
};

class TCollection;

class TCollectionItem : public TPersistent {
    Q_OBJECT
public:
    TCollectionItem();
    TCollection* Collection() const { return FCollection; }
    // Position in the collection; -1 when the item is in none.
    int Index() const;

private:
    friend class TCollection;
    TCollection* FCollection = nullptr;
};

// An ordered list of items of one class. Items are owned by the collection
// and created through its item factory (the item class's plain constructor).
class TCollection : public TPersistent {
    Q_OBJECT
public:
    using TItemFactory = std::function<std::unique_ptr<TCollectionItem>()>;

    TCollection(const QMetaObject& itemClass, TItemFactory factory, QObject* parent = nullptr);
    ~TCollection() override;

    // A collection of items of class T, made with T's plain constructor.
    template <class T> static std::unique_ptr<TCollection> Of(QObject* parent = nullptr)
    {
        return std::make_unique<TCollection>(
            T::staticMetaObject, [] { return std::make_unique<T>(); }, parent);
    }

    const QMetaObject& ItemClass() const { return FItemClass; }
    int Count() const { return static_cast<int>(FItems.size()); }
    // EListError when index is out of range.
    TCollectionItem* Item(int index) const;
    template <class T> T* ItemAs(int index) const { return static_cast<T*>(Item(index)); }
    TCollectionItem* Add();
    // A new item at index (0..Count()); the items from index on move up one.
    // EListError when index is out of range.
    TCollectionItem* Insert(int index);
    void Delete(int index);
    void Clear();
    int IndexOf(const TCollectionItem* item) const;

private:
    const QMetaObject& FItemClass;
    TItemFactory FFactory;
    // A deque: items inserted or deleted at either end cost the same at any
    // size.
    std::deque<std::unique_ptr<TCollectionItem>> FItems;
};

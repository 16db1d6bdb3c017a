/*
 * Maps 32-bit ids to QObjects or to stored values through one process-wide table under a single
 * mutex. Objects are indexed both by id and by address, so adding the same object again finds its
 * id, while each value added gets a new one. An object's entry goes when it is released or
 * destroyed, a value's only when it is released.
 */
#include "platform/HandleTable.h"

#include <QPointer>

#include <mutex>
#include <unordered_map>

namespace {

// IsObject tells which of the two fields counts. A null Object could not tell, because the pointer
// clears itself when its object dies.
struct TEntry {
    QPointer<QObject> Object;
    QVariant Value;
    bool IsObject = false;
};

class TTable {
public:
    THandle Add(QObject* object)
    {
        std::lock_guard<std::mutex> lock(FLock);
        auto it = FByObject.find(object);
        if (it != FByObject.end())
            return it->second;
        const THandle h = NextId();
        FEntries[h] = TEntry{object, QVariant(), true};
        FByObject[object] = h;
        // Direct connection: runs in the destroying thread while the object
        // is still being torn down, so the id never outlives it.
        QObject::connect(object, &QObject::destroyed, [this, object, h] { Drop(h, object); });
        return h;
    }

    THandle Add(const QVariant& value)
    {
        std::lock_guard<std::mutex> lock(FLock);
        const THandle h = NextId();
        FEntries[h] = TEntry{nullptr, value, false};
        return h;
    }

    QObject* Object(THandle h)
    {
        std::lock_guard<std::mutex> lock(FLock);
        auto it = FEntries.find(h);
        return it != FEntries.end() && it->second.IsObject ? it->second.Object.data() : nullptr;
    }

    QVariant Value(THandle h)
    {
        std::lock_guard<std::mutex> lock(FLock);
        auto it = FEntries.find(h);
        return it != FEntries.end() && !it->second.IsObject ? it->second.Value : QVariant();
    }

    void Release(THandle h)
    {
        std::lock_guard<std::mutex> lock(FLock);
        auto it = FEntries.find(h);
        if (it == FEntries.end())
            return;
        if (it->second.IsObject) {
            // The address entry must go as well, or the next Add of this object would return the
            // released id.
            auto o = FByObject.find(it->second.Object.data());
            if (o != FByObject.end() && o->second == h)
                FByObject.erase(o);
        }
        FEntries.erase(it);
    }

private:
    // Called from the destroyed signal, when the entry's QPointer already reads null, so the raw
    // address comes along as the map key and is not dereferenced. The id check protects a newer
    // id: if an object was released as 5 and added again as 6, the call for 5 leaves the address
    // entry for 6 in place.
    void Drop(THandle h, QObject* object)
    {
        std::lock_guard<std::mutex> lock(FLock);
        auto o = FByObject.find(object);
        if (o != FByObject.end() && o->second == h)
            FByObject.erase(o);
        auto it = FEntries.find(h);
        if (it != FEntries.end() && it->second.IsObject)
            FEntries.erase(it);
    }

    // Ids are not reused while in use; 0 is never given.
    THandle NextId()
    {
        // The caller must hold FLock. After 4294967295 the counter wraps to 0, which is skipped; 1
        // is tried next, then 2 if 1 is still held.
        do {
            ++FLast;
        } while (FLast == 0 || FEntries.count(FLast));
        return FLast;
    }

    std::mutex FLock;
    std::unordered_map<THandle, TEntry> FEntries;
    std::unordered_map<QObject*, THandle> FByObject;
    THandle FLast = 0;
};

TTable& Table()
{
    static TTable* table = new TTable; // outlives every object that holds an id
    return *table;
}

} // namespace

THandle HandleOfObject(QObject* object)
{
    return object ? Table().Add(object) : 0;
}
QObject* ObjectOfHandle(THandle handle)
{
    return handle ? Table().Object(handle) : nullptr;
}
THandle AllocValueHandle(const QVariant& value)
{
    return Table().Add(value);
}
QVariant ValueOfHandle(THandle handle)
{
    return Table().Value(handle);
}
void ReleaseHandle(THandle handle)
{
    Table().Release(handle);
}

/*
 * Keeps one process-wide map from lower-case class name to meta object and factory, which the
 * register functions change and the lookups read. Every access runs under the same mutex, and
 * lookups return copies or the meta object pointer, never a reference into the map.
 */
#include "platform/ClassRegistry.h"

#include <QByteArray>
#include <map>
#include <mutex>

namespace {

struct TRegistry {
    std::mutex Lock;
    std::map<QByteArray, TRegisteredClass> Classes; // key: lower-case name
};

TRegistry& Registry()
{
    // Built on first use, so registrations made by static initialisers elsewhere find it ready.
    static TRegistry registry;
    return registry;
}

QByteArray Key(const std::string& name)
{
    return QByteArray(name.data(), static_cast<qsizetype>(name.size())).toLower();
}

} // namespace

void RegisterClass(const QMetaObject& metaObject, TClassFactory factory)
{
    auto& r = Registry();
    std::lock_guard lock(r.Lock);
    r.Classes[Key(std::string(metaObject.className()))] = TRegisteredClass{&metaObject, std::move(factory)};
}

void UnRegisterClass(const QMetaObject& metaObject)
{
    auto& r = Registry();
    std::lock_guard lock(r.Lock);
    auto it = r.Classes.find(Key(std::string(metaObject.className())));
    // The name may have been registered again by another class since; that newer entry must stay.
    if (it != r.Classes.end() && it->second.MetaObject == &metaObject)
        r.Classes.erase(it);
}

const QMetaObject* GetClass(const std::string& name)
{
    auto& r = Registry();
    std::lock_guard lock(r.Lock);
    auto it = r.Classes.find(Key(name));
    return it == r.Classes.end() ? nullptr : it->second.MetaObject;
}

TRegisteredClass FindClass(const std::string& name)
{
    auto& r = Registry();
    std::lock_guard lock(r.Lock);
    auto it = r.Classes.find(Key(name));
    if (it == r.Classes.end())
        throw EClassNotFound("Class " + name + " not found");
    return it->second;
}

TRegisteredClass FindClass(const std::string& name, const QMetaObject& expected)
{
    // Locks inside the call; std::mutex is not recursive, so holding it here would deadlock.
    TRegisteredClass found = FindClass(name);
    if (!found.MetaObject->inherits(&expected))
        throw EReadError("Class " + name + " is not a " + expected.className());
    return found;
}

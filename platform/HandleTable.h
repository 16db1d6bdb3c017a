#pragma once
// The handle table: 32-bit ids that stand for windows and icons in the 4-byte
// handle fields of contract records. A record never carries a pointer; the
// receiver turns the id back into the object through this process-wide table
// (the platform library is shared, so the program and its plug-ins see one
// table). Id 0 is no handle.
#include <QObject>
#include <QVariant>

#include <cstdint>

using THandle = uint32_t;

// The id of a window (any QObject): the same object keeps its id, and the id
// is dropped when the object is destroyed. nullptr gives 0.
THandle HandleOfObject(QObject* object);
// The object of an id, nullptr when the id is unknown, stale or a value.
QObject* ObjectOfHandle(THandle handle);

template <class T> T* ObjectOfHandle(THandle handle)
{
    return qobject_cast<T*>(ObjectOfHandle(handle));
}

// A new id for a value (an icon as a QVariant); it lives until released.
THandle AllocValueHandle(const QVariant& value);
// The value of an id; an invalid QVariant when unknown.
QVariant ValueOfHandle(THandle handle);
// Drops an id of either kind; unknown ids are ignored.
void ReleaseHandle(THandle handle);

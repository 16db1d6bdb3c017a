#pragma once
// The process-wide table of streamable classes by name, from which streams
// re-create the objects they name. Names compare ignoring case.
#include "platform/Exception.h"

#include <QObject>
#include <functional>
#include <string>

HV_DECLARE_EXCEPTION(EClassNotFound, EReadError);

// Makes an object of the class with the given owner (its QObject parent).
using TClassFactory = std::function<QObject*(QObject* owner)>;

struct TRegisteredClass {
    const QMetaObject* MetaObject = nullptr;
    TClassFactory Create;
};

// Registers a class under its class name; registering a name again replaces it.
void RegisterClass(const QMetaObject& metaObject, TClassFactory factory);
void UnRegisterClass(const QMetaObject& metaObject);

// A class whose constructor takes the owner as a QObject pointer.
template <class T> void RegisterClass()
{
    RegisterClass(T::staticMetaObject, [](QObject* owner) -> QObject* { return new T(owner); });
}

// The class of that name; nullptr when none is registered.
const QMetaObject* GetClass(const std::string& name);
// The class of that name; EClassNotFound ("Class X not found") when none is.
TRegisteredClass FindClass(const std::string& name);
// As FindClass, and the class must derive from expected (or be it);
// EReadError ("Class X is not a Y") otherwise.
TRegisteredClass FindClass(const std::string& name, const QMetaObject& expected);

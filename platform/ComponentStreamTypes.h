#pragma once
// Internal to the component stream: how a Q_PROPERTY is streamed, raw access
// to enum-like values, and the 10-byte extended float.
#include <QMetaProperty>
#include <QVariant>
#include <cstdint>

enum class TPropKind { Unsupported, Boolean, Integer, Int64, Float, Currency, String, Bytes, Color, Enum, Set, Object };

TPropKind PropKind(const QMetaProperty& prop);

// Index of the first streamed property: the properties of the Qt classes a
// class derives from (objectName, a widget's geometry) are not streamed.
int FirstStreamedProperty(const QMetaObject* metaObject);

// The integer held by an enum, flags or colour value.
int64_t EnumLikeValue(const QVariant& value);
QVariant MakeEnumLike(const QMetaType& type, int64_t value);

// Exact: every double fits an extended.
void DoubleToExtended(double value, uint8_t bytes[10]);
// Rounded to the nearest double; out of range gives an infinity.
double ExtendedToDouble(const uint8_t bytes[10]);

// A currency amount as the exact extended of amount / 10000, and back rounded
// to the nearest ten-thousandth (the form a currency property is written in).
void CurrencyToExtended(int64_t tenThousandths, uint8_t bytes[10]);
int64_t ExtendedToCurrency(const uint8_t bytes[10]);

// A writable property whose type is a component class names another
// component of the same root (written as its name, resolved after loading)
// unless the value is a component the instance itself owns.
bool IsComponentReference(const QMetaProperty& prop);

constexpr int MaxNesting = 64; // nested objects, children, lists and collections

// Counts one level of nesting for the time of a scope; beyond MaxNesting
// raises E with the message, so hostile or cyclic input cannot exhaust the stack.
template <class E> class TNesting {
public:
    TNesting(int& depth, const char* message) : FDepth(depth)
    {
        if (++FDepth > MaxNesting) {
            --FDepth;
            throw E(message);
        }
    }
    ~TNesting() { --FDepth; }
    TNesting(const TNesting&) = delete;
    TNesting& operator=(const TNesting&) = delete;

private:
    int& FDepth;
};

/*
 * Turns a tree of QObjects into the binary form that TReader loads. For a component it puts out
 * the class name, the object name, the property values and then the children, recursing into them.
 * Some kinds of property leave out a value equal to its default; nested objects are flattened into
 * dotted names through the shared FPropPath, and collections follow as lists of items. A name has
 * to go out directly before its value, and each list needs its end marker, since the reader has no
 * other way to find its place.
 */
#include "platform/ComponentStream.h"

#include "platform/CodePage.h"
#include "platform/Colors.h"
#include "platform/ComponentStreamTypes.h"
#include "platform/Exception.h"
#include "platform/Persistent.h"

#include <QMetaEnum>
#include <QMetaProperty>
#include <cmath>
#include <limits>
#include <strings.h>

namespace {

using TWriteNesting = TNesting<EWriteError>;
constexpr const char* TooDeep = "Objects nested too deep to stream (a property cycle?)";

std::string PropertyContext(QObject* instance, const QMetaProperty& prop)
{
    return std::string(instance->metaObject()->className()) + "." + prop.name();
}

} // namespace

TWriter::TWriter(TStream& stream) : FStream(stream)
{
}

void TWriter::WriteValue(TValueType value)
{
    // Narrowed to a byte first, as the enum itself may be wider.
    const uint8_t byte = value;
    WriteRaw(&byte, 1);
}

// Takes the shortest form that holds the value: 127 uses one byte after the marker, 128 two and
// 40000 four. TReader::ReadInteger accepts all three.
void TWriter::WriteInteger(int32_t value)
{
    if (value >= -128 && value <= 127) {
        WriteValue(vaInt8);
        const int8_t v = static_cast<int8_t>(value);
        WriteRaw(&v, 1);
    } else if (value >= -32768 && value <= 32767) {
        WriteValue(vaInt16);
        const int16_t v = static_cast<int16_t>(value);
        WriteRaw(&v, 2);
    } else {
        WriteValue(vaInt32);
        WriteRaw(&value, 4);
    }
}

// Beyond 32 bits the value goes as vaInt64, which TReader::ReadInteger refuses, so such a value
// has to be read with ReadInt64.
void TWriter::WriteInteger(int64_t value)
{
    if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()) {
        WriteInteger(static_cast<int32_t>(value));
    } else {
        WriteValue(vaInt64);
        WriteRaw(&value, 8);
    }
}

void TWriter::WriteBoolean(bool value)
{
    WriteValue(value ? vaTrue : vaFalse);
}

void TWriter::WriteFloat(double value)
{
    uint8_t bytes[10];
    DoubleToExtended(value, bytes);
    WriteValue(vaExtended);
    WriteRaw(bytes, 10);
}

void TWriter::WriteSingle(float value)
{
    WriteValue(vaSingle);
    WriteRaw(&value, 4);
}

void TWriter::WriteCurrency(TCurrency value)
{
    WriteValue(vaCurrency);
    WriteRaw(&value.Value, 8);
}

void TWriter::WriteDate(TDateTime value)
{
    WriteValue(vaDate);
    WriteRaw(&value, 8);
}

// A length byte serves up to 255 bytes; from 256 on the long form with a four-byte length is used.
// The bytes go out unconverted, so the caller has to encode text first.
void TWriter::WriteString(const std::string& value)
{
    if (value.size() <= 255) {
        WriteValue(vaString);
        const uint8_t length = static_cast<uint8_t>(value.size());
        WriteRaw(&length, 1);
    } else {
        if (value.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
            throw EWriteError("String too long for a component stream");
        WriteValue(vaLString);
        const int32_t length = static_cast<int32_t>(value.size());
        WriteRaw(&length, 4);
    }
    WriteRaw(value.data(), static_cast<int64_t>(value.size()));
}

void TWriter::WriteWideString(const QString& value)
{
    WriteValue(vaWString);
    // Counts UTF-16 units, not characters: one outside the basic plane counts as 2.
    const int32_t count = static_cast<int32_t>(value.size());
    WriteRaw(&count, 4);
    // QChar is a UTF-16 code unit; the bytes are little-endian on this platform.
    static_assert(sizeof(QChar) == 2);
    WriteRaw(value.utf16(), int64_t(count) * 2);
}

// Four words have markers of their own and lose their spelling: "true" comes back from
// TReader::ReadIdent as "True", which still finds its enum key because keys are matched ignoring
// case.
void TWriter::WriteIdent(const std::string& ident)
{
    if (strcasecmp(ident.c_str(), "False") == 0)
        WriteValue(vaFalse);
    else if (strcasecmp(ident.c_str(), "True") == 0)
        WriteValue(vaTrue);
    else if (strcasecmp(ident.c_str(), "Null") == 0)
        WriteValue(vaNull);
    else if (strcasecmp(ident.c_str(), "nil") == 0)
        WriteValue(vaNil);
    else {
        WriteValue(vaIdent);
        WriteStr(ident);
    }
}

void TWriter::WriteStr(const std::string& value)
{
    // The length byte cannot hold more than 255; a cut name would not be found again on reading,
    // so the writer fails.
    if (value.size() > 255)
        throw EWriteError("Name too long for a component stream: " + value.substr(0, 40) + "...");
    const uint8_t length = static_cast<uint8_t>(value.size());
    WriteRaw(&length, 1);
    WriteRaw(value.data(), static_cast<int64_t>(value.size()));
}

void TWriter::WriteBinary(const void* data, int64_t size)
{
    if (size < 0 || size > std::numeric_limits<int32_t>::max())
        throw EWriteError("Binary value too large for a component stream");
    WriteValue(vaBinary);
    const int32_t count = static_cast<int32_t>(size);
    WriteRaw(&count, 4);
    WriteRaw(data, size);
}

void TWriter::WriteSignature()
{
    WriteRaw("TPF0", 4);
}

void TWriter::WriteRootComponent(QObject* root)
{
    WriteSignature();
    WriteComponent(root);
}

void TWriter::WriteComponent(QObject* component)
{
    TWriteNesting nesting(FDepth, TooDeep);
    WriteStr(component->metaObject()->className());
    WriteStr(QStringToCodePage(component->objectName()));
    const std::string savedPath = std::move(FPropPath);
    // Names start afresh for each component, and a moved-from string has no certain content, hence
    // the clear.
    FPropPath.clear();
    WriteProperties(component);
    WriteListEnd();
    std::vector<QObject*> children;
    if (auto* streamable = dynamic_cast<IStreamable*>(component))
        streamable->GetChildren(children);
    for (QObject* child : children)
        WriteComponent(child);
    // Written even for a component without children, as TReader::ReadChildren reads on until this
    // marker.
    WriteListEnd();
    FPropPath = savedPath;
}

// Also used for nested objects and collection items, which is why names take their prefix from
// FPropPath. Properties made in DefineProperties follow the Qt ones.
void TWriter::WriteProperties(QObject* instance)
{
    const QMetaObject* meta = instance->metaObject();
    for (int i = FirstStreamedProperty(meta); i < meta->propertyCount(); ++i)
        WriteProperty(instance, i);
    if (auto* streamable = dynamic_cast<IStreamable*>(instance))
        streamable->DefineProperties(*this);
}

void TWriter::WritePropName(const std::string& name)
{
    WriteStr(FPropPath + name);
}

namespace {

// What a class declares of a property's default. "default:Name" names the
// value that is left out; "nodefault:Name" makes the property written
// whatever its value. A property of neither kind has the class library's
// implicit default: 0 for numbers, the empty text; an ordinal has none.
struct TDeclaredDefault {
    bool Declared = false;
    bool Always = false;
    QByteArray Value;
};

TDeclaredDefault DeclaredDefault(const QObject* instance, const std::string& name)
{
    const QMetaObject* meta = instance->metaObject();
    TDeclaredDefault d;
    // Qt looks in the class itself before its ancestors, so a derived class can declare another
    // default for an inherited property.
    if (const int info = meta->indexOfClassInfo(("default:" + name).c_str()); info >= 0) {
        d.Declared = true;
        d.Value = meta->classInfo(info).value();
    }
    d.Always = meta->indexOfClassInfo(("nodefault:" + name).c_str()) >= 0;
    return d;
}

} // namespace

void TWriter::WriteProperty(QObject* instance, int index)
{
    const QMetaProperty prop = instance->metaObject()->property(index);
    if (!prop.isReadable() || !prop.isStored())
        return;
    const TPropKind kind = PropKind(prop);
    // A read-only value could not be set on loading, but a read-only object can be streamed: its
    // contents are filled in place.
    if (kind != TPropKind::Object && !prop.isWritable())
        return;
    const QVariant value = prop.read(instance);
    const std::string name = prop.name();
    switch (kind) {
    case TPropKind::Boolean:
        WritePropName(name);
        WriteBoolean(value.toBool());
        break;
    case TPropKind::Integer: {
        const TDeclaredDefault d = DeclaredDefault(instance, name);
        // With a declared default of 5, only 5 is left out and 0 is written; without a declaration
        // the value is written whatever it is, so nodefault has nothing to add here.
        if (d.Declared && d.Value.toLongLong() == value.toLongLong())
            break;
        WritePropName(name);
        WriteInteger(static_cast<int64_t>(value.toLongLong()));
        break;
    }
    case TPropKind::Int64: {
        const int64_t v = value.toLongLong();
        const TDeclaredDefault d = DeclaredDefault(instance, name);
        // Unlike the narrower integers, 0 is left out when nothing is declared, since 0 is then
        // taken as the default; nodefault overrides both.
        if (d.Always || v != (d.Declared ? d.Value.toLongLong() : 0)) {
            WritePropName(name);
            WriteInteger(v);
        }
        break;
    }
    case TPropKind::Float: {
        const double v = value.toDouble();
        const TDeclaredDefault d = DeclaredDefault(instance, name);
        // NaN compares unequal to whatever default applies, so it is written.
        if (d.Always || v != (d.Declared ? d.Value.toDouble() : 0.0)) {
            WritePropName(name);
            WriteFloat(v);
        }
        break;
    }
    case TPropKind::Currency: {
        // Written as the exact extended of the amount, as a float property.
        const TCurrency v = value.value<TCurrency>();
        if (v.Value != 0) {
            uint8_t bytes[10];
            CurrencyToExtended(v.Value, bytes);
            WritePropName(name);
            WriteValue(vaExtended);
            WriteRaw(bytes, 10);
        }
        break;
    }
    case TPropKind::String: {
        const QString text = value.toString();
        const TDeclaredDefault d = DeclaredDefault(instance, name);
        if (!d.Always && text == (d.Declared ? QString::fromUtf8(d.Value) : QString()))
            break;
        WritePropName(name);
        const std::string bytes = QStringToCodePage(text);
        // Text that Windows-1252 cannot hold goes as a wide string, so nothing is lost.
        if (CodePageToQString(bytes) == text)
            WriteString(bytes);
        else
            WriteWideString(text);
        break;
    }
    case TPropKind::Bytes: {
        const QByteArray bytes = value.toByteArray();
        if (!bytes.isEmpty()) {
            WritePropName(name);
            WriteString(bytes.toStdString());
        }
        break;
    }
    case TPropKind::Color: {
        const TColor color = static_cast<TColor>(EnumLikeValue(value));
        WritePropName(name);
        if (auto ident = ColorToIdent(color))
            WriteIdent(*ident);
        else
            WriteInteger(static_cast<int32_t>(color));
        break;
    }
    case TPropKind::Enum: {
        const QMetaEnum e = prop.enumerator();
        const char* key = e.valueToKey(static_cast<int>(EnumLikeValue(value)));
        // Tested before the name goes out, so this failure leaves no name without a value behind
        // it.
        if (!key)
            throw EWriteError("Value of " + PropertyContext(instance, prop) + " has no identifier");
        WritePropName(name);
        WriteIdent(key);
        break;
    }
    case TPropKind::Set: {
        const QMetaEnum e = prop.enumerator();
        const uint64_t bits = static_cast<uint64_t>(EnumLikeValue(value));
        WritePropName(name);
        WriteValue(vaSet);
        // Elements in ordinal (bit) order, each by its identifier.
        for (int bit = 0; bit < 64; ++bit) {
            if (!(bits >> bit & 1))
                continue;
            const char* key = nullptr;
            // Looks for a key worth exactly this bit: 5 gives the keys worth 1 and 4, and a
            // combined key worth 5 is passed over.
            for (int k = 0; k < e.keyCount() && !key; ++k)
                if (static_cast<uint64_t>(static_cast<uint32_t>(e.value(k))) == (uint64_t(1) << bit))
                    key = e.key(k);
            if (!key)
                throw EWriteError("Value of " + PropertyContext(instance, prop) + " has no identifier");
            WriteStr(key);
        }
        // The empty name closes the set; an empty set is the marker and this alone.
        WriteStr(std::string());
        break;
    }
    case TPropKind::Object: {
        QObject* object = value.value<QObject*>();
        if (!object)
            break;
        // A component whose parent is this very instance is streamed in place below; another one
        // is written as its name, which the reader looks up after the load.
        if (IsComponentReference(prop) && object->parent() != instance) {
            if (object->objectName().isEmpty())
                throw EWriteError("Property " + PropertyContext(instance, prop) +
                                  " names a component that has no name");
            WritePropName(name);
            WriteIdent(QStringToCodePage(object->objectName()));
            break;
        }
        // Two objects that hold each other would recurse without end; the count turns that into
        // EWriteError.
        TWriteNesting nesting(FDepth, TooDeep);
        const std::string savedPath = FPropPath;
        // The Size of a Font property becomes "Font.Size", and an object inside Font gets a longer
        // prefix still.
        FPropPath += name + ".";
        WriteProperties(object);
        FPropPath = savedPath;
        // The collection's own properties have gone out above under dotted names; the items come
        // second, as one value under the collection's name.
        if (auto* collection = qobject_cast<TCollection*>(object)) {
            WritePropName(name);
            WriteValue(vaCollection);
            for (int i = 0; i < collection->Count(); ++i) {
                WriteListBegin();
                const std::string itemPath = std::move(FPropPath);
                // Item properties are read against the item itself, so they carry no prefix.
                FPropPath.clear();
                WriteProperties(collection->Item(i));
                FPropPath = itemPath;
                WriteListEnd();
            }
            WriteListEnd();
        }
        break;
    }
    case TPropKind::Unsupported:
        throw EWriteError("Property " + PropertyContext(instance, prop) + " of type " + prop.typeName() +
                          " cannot be streamed");
    }
}

// The name is written only with data, just before the callback, which has to write exactly one
// value: TReader reads or skips one per name.
void TWriter::DefineProperty(const std::string& name, TReaderProc, TWriterProc writeData, bool hasData)
{
    if (hasData && writeData) {
        WritePropName(name);
        writeData(*this);
    }
}

void TWriter::DefineBinaryProperty(const std::string& name, TStreamProc, TStreamProc writeData, bool hasData)
{
    if (hasData && writeData) {
        // Collected in memory first, because the byte count stands in front of the data.
        TMemoryStream data;
        writeData(data);
        WritePropName(name);
        WriteBinary(data.Bytes().data(), data.GetSize());
    }
}

/*
 * Rebuilds a tree of QObjects from a binary component stream. Low-level reads check the remaining
 * length and the type marker; above them, an object's named values are matched to Qt properties
 * and converted to their kind, then its children are read the same way. Values that name other
 * components are collected on the way and set once the tree is complete, after which the objects
 * are notified. Names that Qt does not know are offered to the object's DefineProperties, which
 * calls back into the reader. The reader mirrors the stream's position, so nothing else may move
 * the stream meanwhile.
 */
#include "platform/ComponentStream.h"

#include "platform/ClassRegistry.h"
#include "platform/CodePage.h"
#include "platform/Colors.h"
#include "platform/ComponentStreamTypes.h"
#include "platform/Exception.h"
#include "platform/Persistent.h"

#include <QMetaEnum>
#include <QMetaProperty>
#include <cstring>
#include <strings.h>

struct TReader::TLoadList {
    // Filled as each component begins, so a parent stands before its children, and Loaded is
    // called in that order.
    std::vector<QObject*> Objects;
    // Properties naming another component, set once the whole root is read.
    struct TReference {
        QObject* Instance;
        int Property;
        std::string Name;
        std::string Context;
    };
    std::vector<TReference> References;
};

namespace {

using TReadNesting = TNesting<EReadError>;
constexpr const char* TooDeep = "Component stream nested too deep";

[[noreturn]] void InvalidValue()
{
    throw EReadError("Invalid property value");
}

bool SameText(const char* a, const std::string& b)
{
    return std::strlen(a) == b.size() && strncasecmp(a, b.data(), b.size()) == 0;
}

// Property names compare ignoring case, as the stream's own names do.
int FindProperty(const QMetaObject* meta, const std::string& name)
{
    // Starting past the Qt classes' properties keeps a stream from setting objectName or the like
    // by name; TWriter walks the same range.
    const int first = FirstStreamedProperty(meta);
    for (int i = first; i < meta->propertyCount(); ++i)
        if (SameText(meta->property(i).name(), name))
            return i;
    return -1;
}

// Gives the position of the key, not its value, so that -1 can mean unknown even for an enum with
// a key worth -1; callers turn it into a value with e.value().
int FindKey(const QMetaEnum& e, const std::string& ident)
{
    for (int k = 0; k < e.keyCount(); ++k)
        if (SameText(e.key(k), ident))
            return k;
    return -1;
}

} // namespace

TReader::TReader(TStream& stream) : FStream(stream), FPosition(stream.GetPosition()), FSize(stream.GetSize())
{
}

void TReader::Need(int64_t count)
{
    // Subtracting, instead of adding the count to the position, cannot overflow for a huge count.
    // With size 100 and position 96, 4 passes and 5 throws.
    if (count < 0 || count > FSize - FPosition)
        throw EReadError("Stream read error: the component stream ends early");
}

void TReader::ReadRaw(void* data, int64_t size)
{
    Need(size);
    FStream.ReadBuffer(data, size);
    FPosition += size;
}

uint8_t TReader::ReadByte()
{
    uint8_t b;
    ReadRaw(&b, 1);
    return b;
}

int32_t TReader::ReadInt32Raw()
{
    int32_t v;
    ReadRaw(&v, 4);
    return v;
}

std::string TReader::ReadBytes(int64_t count)
{
    // Checked before the allocation, so a corrupt length fails here instead of reserving
    // gigabytes; a negative one is refused too, before the cast to size_t.
    Need(count);
    std::string bytes(static_cast<size_t>(count), '\0');
    ReadRaw(bytes.data(), count);
    return bytes;
}

std::string TReader::ReadShortBytes()
{
    return ReadBytes(ReadByte());
}

QString TReader::ReadUtf16(int64_t count)
{
    if (count < 0)
        throw EReadError("Invalid string length in component stream");
    Need(count * 2);
    QString text(static_cast<qsizetype>(count), Qt::Uninitialized);
    ReadRaw(text.data(), count * 2);
    return text;
}

TValueType TReader::ReadValue()
{
    const uint8_t b = ReadByte();
    if (b > vaQWord)
        throw EReadError("Invalid value type " + std::to_string(b) + " in component stream");
    return static_cast<TValueType>(b);
}

uint8_t TReader::PeekByte()
{
    const uint8_t b = ReadByte();
    // The stream and its mirror step back together; if only one did, later length checks would be
    // off by one.
    FStream.Seek(-1, soCurrent);
    --FPosition;
    return b;
}

TValueType TReader::NextValue()
{
    const TValueType v = ReadValue();
    FStream.Seek(-1, soCurrent);
    --FPosition;
    return v;
}

void TReader::ReadListBegin()
{
    if (ReadValue() != vaList)
        InvalidValue();
}

void TReader::ReadListEnd()
{
    if (ReadValue() != vaNull)
        InvalidValue();
}

// Signed temporaries extend the sign: the byte 0xFF after vaInt8 gives -1. A vaInt64 value is
// refused even if it would fit, as no narrowing is tried.
int32_t TReader::ReadInteger()
{
    switch (ReadValue()) {
    case vaInt8: {
        int8_t v;
        ReadRaw(&v, 1);
        return v;
    }
    case vaInt16: {
        int16_t v;
        ReadRaw(&v, 2);
        return v;
    }
    case vaInt32: return ReadInt32Raw();
    default: InvalidValue();
    }
}

int64_t TReader::ReadInt64()
{
    if (NextValue() == vaInt64 || NextValue() == vaQWord) {
        ReadValue();
        int64_t v;
        ReadRaw(&v, 8);
        return v;
    }
    return ReadInteger();
}

bool TReader::ReadBoolean()
{
    switch (ReadValue()) {
    case vaTrue: return true;
    case vaFalse: return false;
    default: InvalidValue();
    }
}

double TReader::ReadFloat()
{
    switch (NextValue()) {
    case vaExtended: {
        ReadValue();
        uint8_t bytes[10];
        ReadRaw(bytes, 10);
        return ExtendedToDouble(bytes);
    }
    case vaSingle: {
        ReadValue();
        float v;
        ReadRaw(&v, 4);
        return v;
    }
    case vaDate: {
        ReadValue();
        double v;
        ReadRaw(&v, 8);
        return v;
    }
    case vaCurrency: {
        ReadValue();
        int64_t v;
        ReadRaw(&v, 8);
        return static_cast<double>(v) / 10000.0;
    }
    default: return static_cast<double>(ReadInt64());
    }
}

float TReader::ReadSingle()
{
    return static_cast<float>(ReadFloat());
}

TCurrency TReader::ReadCurrency()
{
    switch (NextValue()) {
    case vaCurrency: {
        ReadValue();
        TCurrency v;
        ReadRaw(&v.Value, 8);
        return v;
    }
    // Decoded straight from the ten bytes, since a detour through double would cut the 64-bit
    // mantissa to 53 bits and could change the last digits of a large amount.
    case vaExtended: {
        ReadValue();
        uint8_t bytes[10];
        ReadRaw(bytes, 10);
        try {
            return TCurrency{ExtendedToCurrency(bytes)};
        } catch (const EConvertError& e) {
            // ReadProperty adds its context to EReadError only, so the conversion error is changed
            // into one.
            throw EReadError(e.Message());
        }
    }
    default: try { return TCurrency::FromDouble(ReadFloat());
        } catch (const EConvertError& e) {
            throw EReadError(e.Message());
        }
    }
}

TDateTime TReader::ReadDate()
{
    return ReadFloat();
}

std::string TReader::ReadString()
{
    switch (NextValue()) {
    case vaString: ReadValue(); return ReadShortBytes();
    case vaLString: ReadValue(); return ReadBytes(ReadInt32Raw());
    default: return QStringToCodePage(ReadWideString());
    }
}

QString TReader::ReadWideString()
{
    switch (ReadValue()) {
    case vaString: return CodePageToQString(ReadShortBytes());
    case vaLString: return CodePageToQString(ReadBytes(ReadInt32Raw()));
    case vaWString:
    case vaUString: return ReadUtf16(ReadInt32Raw());
    case vaUTF8String: return QString::fromStdString(ReadBytes(ReadInt32Raw()));
    default: InvalidValue();
    }
}

// TWriter::WriteIdent stores these few words as bare markers, so they are turned back into text
// here; an enum key called True could not be looked up otherwise.
std::string TReader::ReadIdent()
{
    switch (ReadValue()) {
    case vaIdent: return ReadShortBytes();
    case vaFalse: return "False";
    case vaTrue: return "True";
    case vaNil: return "nil";
    case vaNull: return "Null";
    default: InvalidValue();
    }
}

std::string TReader::ReadStr()
{
    return ReadShortBytes();
}

std::vector<uint8_t> TReader::ReadBinary()
{
    if (ReadValue() != vaBinary)
        InvalidValue();
    const int32_t count = ReadInt32Raw();
    Need(count);
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    ReadRaw(bytes.data(), count);
    return bytes;
}

// Walks over one value without storing it, which leaves the reader at the next property name. Each
// form must be skipped by its exact size, or what follows would be read from the middle of a
// value.
void TReader::SkipValue()
{
    TReadNesting nesting(FDepth, TooDeep);
    auto skip = [this](int64_t count) {
        Need(count);
        FStream.Seek(count, soCurrent);
        FPosition += count;
    };
    switch (ReadValue()) {
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil: break;
    case vaList:
        while (!EndOfList())
            SkipValue();
        ReadListEnd();
        break;
    case vaInt8: skip(1); break;
    case vaInt16: skip(2); break;
    case vaInt32:
    case vaSingle: skip(4); break;
    case vaInt64:
    case vaQWord:
    case vaCurrency:
    case vaDate: skip(8); break;
    case vaExtended: skip(10); break;
    case vaString:
    case vaIdent: skip(ReadByte()); break;
    case vaBinary:
    case vaLString:
    case vaUTF8String: skip(ReadInt32Raw()); break;
    case vaWString:
    // Widened before doubling: 1,500,000,000 units make 3,000,000,000 bytes, more than 32 bits
    // signed can hold.
    case vaUString: skip(int64_t(ReadInt32Raw()) * 2); break;
    case vaSet:
        while (!ReadShortBytes().empty()) {
        }
        break;
    case vaCollection:
        while (!EndOfList()) {
            if (NextValue() >= vaInt8 && NextValue() <= vaInt32)
                ReadInteger();
            ReadListBegin();
            while (!EndOfList()) {
                ReadShortBytes(); // property name
                SkipValue();
            }
            ReadListEnd();
        }
        ReadListEnd();
        break;
    }
}

void TReader::ReadSignature()
{
    char signature[4];
    ReadRaw(signature, 4);
    if (std::memcmp(signature, "TPF0", 4) != 0)
        throw EReadError("Invalid stream format: not a component stream");
}

// Bytes below 0xF0 are left alone, as they are the length of the class name: 0x07 stays, while
// 0xF2 is consumed and, having bit 0x02, is followed by an integer that is read and dropped. The
// size test comes first because PeekByte would throw at the end of the stream.
void TReader::ReadPrefix()
{
    // An optional byte $F0 | flags; the child-position flag adds an integer.
    if (FPosition < FSize && (PeekByte() & 0xF0) == 0xF0 && (ReadByte() & 0x02))
        ReadInteger();
}

void TReader::ReadRootComponent(QObject* root)
{
    ReadSignature();
    ReadPrefix();
    ReadShortBytes(); // the class name: the root already exists
    ReadRootData(root);
}

std::unique_ptr<QObject> TReader::ReadRootComponent(const QMetaObject& expected, QObject* owner)
{
    ReadSignature();
    ReadPrefix();
    const TRegisteredClass cls = FindClass(ReadShortBytes(), expected);
    // Held here so that a failed read destroys the half-built root instead of leaving it with the
    // owner.
    std::unique_ptr<QObject> root(cls.Create(owner));
    ReadRootData(root.get());
    return root;
}

// The order is fixed: read the whole tree, resolve the names, then call Loaded, so an object in
// Loaded finds its references set.
void TReader::ReadRootData(QObject* root)
{
    TLoadList loaded;
    // Remembered because a root may be read while another is being read on the same reader; each
    // load then keeps its own references.
    TLoadList* const outer = FLoading;
    FLoading = &loaded;
    try {
        root->setObjectName(CodePageToQString(ReadShortBytes()));
        ReadComponentData(root, loaded);
    } catch (...) {
        FLoading = outer;
        throw;
    }
    FLoading = outer;
    ResolveReferences(root, loaded);
    for (QObject* object : loaded.Objects)
        if (auto* streamable = dynamic_cast<IStreamable*>(object))
            streamable->Loaded();
}

// A name is the root's or a component's under it; "A.B" is B under A. Names
// compare ignoring case, as the stream's own names do.
void TReader::ResolveReferences(QObject* root, TLoadList& loaded)
{
    // Only the first part of a name may mean the searched object itself; later parts look strictly
    // below it. findChildren goes down all levels, and the first match wins.
    const auto named = [](QObject* in, const std::string& name, bool self) -> QObject* {
        const QString n = CodePageToQString(name);
        if (self && in->objectName().compare(n, Qt::CaseInsensitive) == 0)
            return in;
        for (QObject* c : in->findChildren<QObject*>())
            if (c->objectName().compare(n, Qt::CaseInsensitive) == 0)
                return c;
        return nullptr;
    };
    for (const TLoadList::TReference& r : loaded.References) {
        QObject* found = root;
        size_t start = 0;
        for (bool first = true; found; first = false) {
            const size_t dot = r.Name.find('.', start);
            // For "A.B" the first turn has dot 1 and looks up "A", the second finds no dot and
            // looks up "B" from index 2; npos minus start is a count that reaches the end of the
            // text.
            found = named(found, r.Name.substr(start, dot - start), first);
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
        const QMetaProperty prop = r.Instance->metaObject()->property(r.Property);
        if (found && found->metaObject()->inherits(prop.metaType().metaObject()) &&
            prop.write(r.Instance, QVariant::fromValue(found)))
            continue;
        const std::string message = "Component \"" + r.Name + "\" is not in the stream or is of another class";
        if (OnError && OnError("Error reading " + r.Context + ": " + message))
            continue;
        throw EReadError("Error reading " + r.Context + ": " + message);
    }
}

void TReader::ReadComponentData(QObject* instance, TLoadList& loaded)
{
    TReadNesting nesting(FDepth, TooDeep);
    loaded.Objects.push_back(instance);
    while (!EndOfList())
        ReadProperty(instance);
    ReadListEnd();
    ReadChildren(instance, loaded);
}

void TReader::ReadChildren(QObject* parent, TLoadList& loaded)
{
    // An object that is no IStreamable, or gives no child class, may still have an empty child
    // list; only a child actually found raises the error.
    auto* streamable = dynamic_cast<IStreamable*>(parent);
    const QMetaObject* childClass = streamable ? streamable->ChildClass() : nullptr;
    while (!EndOfList()) {
        ReadPrefix();
        const std::string className = ReadShortBytes();
        const QString name = CodePageToQString(ReadShortBytes());
        if (!childClass)
            throw EReadError(std::string("Class ") + parent->metaObject()->className() +
                             " takes no child components (found " + className + ")");
        const TRegisteredClass cls = FindClass(className, *childClass);
        if (!streamable->TakesChild(*cls.MetaObject))
            throw EReadError("Class " + className + " cannot be a child of " + parent->metaObject()->className());
        // A child the parent made itself is found by name and filled in.
        QObject* existing = nullptr;
        // The match is exact, in case as well as in class: a child of a derived class does not
        // count, and a new one is created.
        if (!name.isEmpty())
            for (QObject* child : parent->children())
                if (child->objectName() == name && child->metaObject() == cls.MetaObject)
                    existing = child;
        if (existing) {
            ReadComponentData(existing, loaded);
            continue;
        }
        // Until release this pointer owns the child as well, so a throw from the naming or the
        // reading deletes it, and QObject's destructor takes it out of the parent.
        std::unique_ptr<QObject> child(cls.Create(parent));
        streamable->ValidateRename(child.get(), child->objectName(), name);
        child->setObjectName(name);
        ReadComponentData(child.get(), loaded);
        child.release(); // owned by its parent from here
    }
    ReadListEnd();
}

void TReader::ReadProperty(QObject* instance)
{
    const std::string fullName = ReadShortBytes();
    const std::string context = std::string(instance->metaObject()->className()) + "." + fullName;
    try {
        // Walk the dotted path through nested objects.
        QObject* target = instance;
        size_t start = 0;
        // Follows each part but the last. For "Font.Size" the dot is at 4, so "Font" is read as an
        // object, start becomes 5 and "Size" remains as the property to set.
        for (size_t dot; (dot = fullName.find('.', start)) != std::string::npos; start = dot + 1) {
            const int index = FindProperty(target->metaObject(), fullName.substr(start, dot - start));
            QObject* next = nullptr;
            if (index >= 0) {
                const QMetaProperty prop = target->metaObject()->property(index);
                if (PropKind(prop) == TPropKind::Object)
                    next = prop.read(target).value<QObject*>();
            }
            if (!next) {
                target = nullptr;
                break;
            }
            target = next;
        }
        if (target) {
            const std::string name = fullName.substr(start);
            const int index = FindProperty(target->metaObject(), name);
            if (index >= 0) {
                ReadPropValue(target, index);
                return;
            }
            if (auto* streamable = dynamic_cast<IStreamable*>(target)) {
                // DefineProperties calls DefineProperty or DefineBinaryProperty for the names it
                // knows; the one matching FPropName reads the value and sets FPropHandled.
                FPropName = name;
                FPropHandled = false;
                streamable->DefineProperties(*this);
                FPropName.clear();
                if (FPropHandled)
                    return;
            }
        }
        const std::string message = "Property " + fullName + " does not exist";
        if (OnError && OnError("Error reading " + context + ": " + message)) {
            // The value is still unread here, and the next name can be found only behind it.
            SkipValue();
            return;
        }
        throw EReadError(message);
    } catch (const EClassNotFound&) {
        throw;
    } catch (const EReadError& e) {
        const std::string& m = e.Message();
        // An error from a property inside a collection already carries the innermost context, so
        // the outer levels leave it alone.
        if (m.rfind("Error reading ", 0) == 0)
            throw;
        throw EReadError("Error reading " + context + ": " + m);
    }
}

// The property's kind, not the marker, chooses how to read. References by name and collections
// return early, so the writability test at the end does not apply to them, and a read-only
// collection property is filled in place.
void TReader::ReadPropValue(QObject* instance, int index)
{
    const QMetaProperty prop = instance->metaObject()->property(index);
    const TPropKind kind = PropKind(prop);
    QVariant value;
    switch (kind) {
    case TPropKind::Boolean: value = ReadBoolean(); break;
    case TPropKind::Integer:
        // TWriter stores 3,000,000,000 as vaInt64, which ReadInteger refuses, so unsigned values
        // go through the 64-bit read and are cut to 32 bits.
        if (prop.metaType().id() == QMetaType::UInt)
            value = static_cast<uint32_t>(ReadInt64());
        else
            value = ReadInteger();
        break;
    case TPropKind::Int64: value = static_cast<qlonglong>(ReadInt64()); break;
    case TPropKind::Float: value = ReadFloat(); break;
    case TPropKind::Currency: value = QVariant::fromValue(ReadCurrency()); break;
    case TPropKind::String: value = ReadWideString(); break;
    case TPropKind::Bytes: value = QByteArray::fromStdString(ReadString()); break;
    case TPropKind::Color: {
        int64_t color;
        if (NextValue() == vaIdent) {
            const auto named = IdentToColor(ReadIdent());
            if (!named)
                InvalidValue();
            color = *named;
        } else {
            color = ReadInteger();
        }
        value = MakeEnumLike(prop.metaType(), color);
        break;
    }
    case TPropKind::Enum: {
        const QMetaEnum e = prop.enumerator();
        const int key = FindKey(e, ReadIdent());
        if (key < 0)
            InvalidValue();
        value = MakeEnumLike(prop.metaType(), e.value(key));
        break;
    }
    case TPropKind::Set: {
        const QMetaEnum e = prop.enumerator();
        if (ReadValue() != vaSet)
            InvalidValue();
        int64_t bits = 0;
        for (std::string ident; !(ident = ReadShortBytes()).empty();) {
            const int key = FindKey(e, ident);
            if (key < 0)
                InvalidValue();
            // The cast stops a key with bit 31 set from spreading its sign into bits 32 to 63.
            // Keys worth 1 and 4 give 5.
            bits |= static_cast<uint32_t>(e.value(key));
        }
        value = MakeEnumLike(prop.metaType(), bits);
        break;
    }
    case TPropKind::Object: {
        // A component property holds a name or nil; any other marker has to be a collection, since
        // the parts of a nested object arrive under dotted names.
        if (IsComponentReference(prop) && (NextValue() == vaIdent || NextValue() == vaNil)) {
            if (NextValue() == vaNil) {
                ReadValue();
                value = QVariant::fromValue(static_cast<QObject*>(nullptr));
                break;
            }
            if (!FLoading)
                InvalidValue();
            FLoading->References.push_back({instance, index, ReadIdent(),
                                            std::string(instance->metaObject()->className()) + "." + prop.name()});
            return;
        }
        auto* collection = qobject_cast<TCollection*>(prop.read(instance).value<QObject*>());
        if (!collection || NextValue() != vaCollection)
            InvalidValue();
        ReadCollection(collection);
        return;
    }
    case TPropKind::Unsupported: InvalidValue();
    }
    if (!prop.isWritable() || !prop.write(instance, value))
        InvalidValue();
}

void TReader::ReadCollection(TCollection* collection)
{
    TReadNesting nesting(FDepth, TooDeep);
    ReadValue(); // vaCollection
    // Items the collection had before are dropped, so the stream's items replace them instead of
    // being added.
    collection->Clear();
    while (!EndOfList()) {
        // An item may carry its index first; the items come in order anyway.
        if (NextValue() >= vaInt8 && NextValue() <= vaInt32)
            ReadInteger();
        ReadListBegin();
        TCollectionItem* item = collection->Add();
        while (!EndOfList())
            ReadProperty(item);
        ReadListEnd();
    }
    ReadListEnd();
}

// Does nothing unless ReadProperty is looking for just this name, so a class may define its
// properties in any order. The writing arguments serve TWriter, which calls the same
// DefineProperties.
void TReader::DefineProperty(const std::string& name, TReaderProc readData, TWriterProc, bool)
{
    if (!FPropHandled && readData && !FPropName.empty() && SameText(name.c_str(), FPropName)) {
        FPropHandled = true;
        readData(*this);
    }
}

void TReader::DefineBinaryProperty(const std::string& name, TStreamProc readData, TStreamProc, bool)
{
    if (!FPropHandled && readData && !FPropName.empty() && SameText(name.c_str(), FPropName)) {
        FPropHandled = true;
        // The callback gets a stream of its own holding just this block, so it cannot read on into
        // the rest of the component stream.
        TMemoryStream data(ReadBinary());
        readData(data);
    }
}

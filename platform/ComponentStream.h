#pragma once
// The binary component stream: the typed values of the class library's
// filer (one value-type byte, then the value, little-endian) and whole
// component trees ("TPF0", class name, object name, properties, end marker,
// child components, end marker).
//
// The Q_PROPERTYs of an object are its published properties, written in
// declaration order (those of Qt's own classes are left out), then its
// custom properties (IStreamable::DefineProperties):
//   bool, enum (Q_ENUM), TColor        always, as vaFalse/vaTrue, identifier,
//                                      colour identifier or integer
//   flags (Q_FLAG)                     always, as a set of identifiers
//   int, uint, short, char             always, as the smallest integer
//   qint64                             when not 0, as integer or vaInt64
//   double, float, TCurrency           when not 0, as vaExtended
//   QString, QByteArray                when not empty, as 8-bit text
//                                      (Windows-1252; vaWString when the text
//                                      needs more)
//   pointer to a QObject               its properties under "Name." and, for a
//                                      TCollection, the items (vaCollection)
// Properties that are not STORED, and (but for object pointers) those that
// cannot be written back, are left out.
//
// TWriter and TReader work directly on the stream, without a buffer of their
// own: a reader that is released leaves the stream just behind the last value
// it used, so a caller can mix typed values with its own bytes.
#include "platform/DateTime.h"
#include "platform/Stream.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum TValueType : uint8_t {
    vaNull = 0, // end of a list
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5, // 10-byte x87 extended float
    vaString = 6,   // length byte, 8-bit characters
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,  // 32-bit count, bytes
    vaSet = 11,     // identifiers, then an empty one
    vaLString = 12, // 32-bit length, 8-bit characters
    vaNil = 13,
    vaCollection = 14,
    vaSingle = 15,
    vaCurrency = 16, // 64-bit integer of ten-thousandths
    vaDate = 17,     // 8-byte double
    vaWString = 18,  // 32-bit count, UTF-16 code units
    vaInt64 = 19,
    vaUTF8String = 20,
    vaUString = 21, // 32-bit count, UTF-16 code units
    vaQWord = 22,
};

// A currency amount as the class library keeps it: a 64-bit integer of
// ten-thousandths. A Q_PROPERTY of this type streams as a currency value.
struct TCurrency {
    int64_t Value = 0;
    static TCurrency FromDouble(double value);
    double ToDouble() const { return static_cast<double>(Value) / 10000.0; }
    friend bool operator==(TCurrency a, TCurrency b) { return a.Value == b.Value; }
};

class TReader;
class TWriter;

using TReaderProc = std::function<void(TReader&)>;
using TWriterProc = std::function<void(TWriter&)>;
using TStreamProc = std::function<void(TStream&)>;

// Given to IStreamable::DefineProperties: declares custom streamed
// properties. A writer writes those with hasData; a reader calls the read
// procedure of the one it is positioned on.
class TFiler {
public:
    virtual ~TFiler() = default;
    // The value is written and read with the typed values of the filer.
    virtual void DefineProperty(const std::string& name, TReaderProc readData, TWriterProc writeData, bool hasData) = 0;
    // The value is a block of bytes (vaBinary); the procedures see it as a stream.
    virtual void DefineBinaryProperty(const std::string& name, TStreamProc readData, TStreamProc writeData,
                                      bool hasData) = 0;
};

class TWriter : public TFiler {
public:
    explicit TWriter(TStream& stream);
    TWriter(const TWriter&) = delete;
    TWriter& operator=(const TWriter&) = delete;

    // Typed values.
    void WriteValue(TValueType value);
    void WriteListBegin() { WriteValue(vaList); }
    void WriteListEnd() { WriteValue(vaNull); }
    // In the smallest of 1, 2 or 4 bytes that holds the value.
    void WriteInteger(int32_t value);
    // As the 32-bit form when it fits, else vaInt64.
    void WriteInteger(int64_t value);
    void WriteBoolean(bool value);
    void WriteFloat(double value); // vaExtended
    void WriteSingle(float value);
    void WriteCurrency(TCurrency value);
    void WriteDate(TDateTime value);
    // 8-bit text: vaString up to 255 bytes, vaLString above.
    void WriteString(const std::string& value);
    // vaWString: UTF-16.
    void WriteWideString(const QString& value);
    // vaIdent; the identifiers False, True, Null and nil as their own types.
    void WriteIdent(const std::string& ident);
    // A bare short string (length byte and bytes); EWriteError above 255 bytes.
    void WriteStr(const std::string& value);
    void WriteBinary(const void* data, int64_t size);

    // Component trees.
    void WriteSignature();
    // Signature and the component with its properties and children.
    void WriteRootComponent(QObject* root);
    void WriteComponent(QObject* component);

    void DefineProperty(const std::string& name, TReaderProc readData, TWriterProc writeData, bool hasData) override;
    void DefineBinaryProperty(const std::string& name, TStreamProc readData, TStreamProc writeData,
                              bool hasData) override;

private:
    void WriteProperties(QObject* instance);
    void WriteProperty(QObject* instance, int index);
    void WritePropName(const std::string& name);
    void WriteRaw(const void* data, int64_t size) { FStream.WriteBuffer(data, size); }

    TStream& FStream;
    std::string FPropPath; // prefix of the nested object being written ("Font.")
    int FDepth = 0;
};

// Reads typed values and component trees. Every length and count is checked
// against the bytes left in the stream before anything is allocated; damaged
// or hostile input raises EReadError (EClassNotFound for an unknown class).
class TReader : public TFiler {
public:
    explicit TReader(TStream& stream);
    TReader(const TReader&) = delete;
    TReader& operator=(const TReader&) = delete;

    // Typed values.
    TValueType ReadValue();
    TValueType NextValue(); // without consuming it
    bool EndOfList() { return PeekByte() == vaNull; }
    void ReadListBegin();
    void ReadListEnd();
    int32_t ReadInteger();
    int64_t ReadInt64();
    bool ReadBoolean();
    // Any float kind or integer.
    double ReadFloat();
    float ReadSingle();
    TCurrency ReadCurrency();
    TDateTime ReadDate();
    // Any string kind; wide kinds are converted to Windows-1252.
    std::string ReadString();
    // Any string kind; 8-bit kinds are taken as Windows-1252.
    QString ReadWideString();
    std::string ReadIdent();
    std::string ReadStr();
    std::vector<uint8_t> ReadBinary();
    // Steps over one value of any kind, lists and collections included.
    void SkipValue();

    // Component trees.
    void ReadSignature();
    // Reads a component stream into an existing root: its name and
    // properties are set, its children created or found by name.
    void ReadRootComponent(QObject* root);
    // Creates the root from the class named in the stream, which must derive
    // from expected; it gets owner as its QObject parent.
    std::unique_ptr<QObject> ReadRootComponent(const QMetaObject& expected, QObject* owner = nullptr);

    // Called with the message for a property the object does not have;
    // answering true skips the value, false (or no handler) raises EReadError.
    std::function<bool(const std::string& message)> OnError;

    void DefineProperty(const std::string& name, TReaderProc readData, TWriterProc writeData, bool hasData) override;
    void DefineBinaryProperty(const std::string& name, TStreamProc readData, TStreamProc writeData,
                              bool hasData) override;

private:
    struct TLoadList;
    TLoadList* FLoading = nullptr; // of the root being read
    void ResolveReferences(QObject* root, TLoadList& loaded);
    void ReadRootData(QObject* root);
    void ReadComponentData(QObject* instance, TLoadList& loaded);
    void ReadChildren(QObject* parent, TLoadList& loaded);
    void ReadProperty(QObject* instance);
    void ReadPropValue(QObject* instance, int index);
    void ReadCollection(class TCollection* collection);
    void ReadPrefix();
    std::string ReadShortBytes();
    std::string ReadBytes(int64_t count);
    void ReadRaw(void* data, int64_t size);
    void Need(int64_t count);
    uint8_t ReadByte();
    uint8_t PeekByte();
    int32_t ReadInt32Raw();
    QString ReadUtf16(int64_t count);
    void EnterNesting();

    TStream& FStream;
    int64_t FPosition;
    int64_t FSize;
    int FDepth = 0;
    std::string FPropName; // the defined property being looked for
    bool FPropHandled = false;
};

// libFuzzer target over the component stream reader: whole component trees
// with every property kind, and loose typed values. Any input must end in a
// clean return or an EStreamError, never a crash, a leak or a sanitizer report.
#include "platform/ClassRegistry.h"
#include "platform/Colors.h"
#include "platform/ComponentStream.h"
#include "platform/Persistent.h"

#include <cstddef>
#include <cstdint>

// A sub-object read through a pointer property without WRITE: a stream can fill in the owner's own
// font but cannot put another in its place.
class TFuzzFont : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(TColor Color MEMBER Color)
    Q_PROPERTY(QString Name MEMBER Name)
    Q_PROPERTY(TStyles Style READ GetStyle WRITE SetStyle)
public:
    // Each style is a bit of its own, so a set is their sum: bold and underline give 1 + 4 = 5.
    enum TStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
    Q_DECLARE_FLAGS(TStyles, TStyle)
    Q_FLAG(TStyles)
    TColor Color = clBlack;
    QString Name;
    TStyles Style;
    TStyles GetStyle() const { return Style; }
    void SetStyle(TStyles s) { Style = s; }
};

class TFuzzItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER Caption)
    Q_PROPERTY(int Width MEMBER Width)
    Q_PROPERTY(TFuzzFont* Font READ Font)
public:
    QString Caption;
    int Width = 0;
    TFuzzFont* Font() { return &FFont; }
    TFuzzFont FFont;
};

class TFuzzRoot : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Value MEMBER Int)
    Q_PROPERTY(qint64 Big MEMBER Big)
    Q_PROPERTY(double Real MEMBER Real)
    Q_PROPERTY(float Single MEMBER Single)
    Q_PROPERTY(TCurrency Money MEMBER Money)
    Q_PROPERTY(QString Text MEMBER Text)
    Q_PROPERTY(QByteArray Bytes MEMBER Bytes)
    Q_PROPERTY(bool Flag MEMBER Flag)
    Q_PROPERTY(TKind Kind MEMBER Kind)
    Q_PROPERTY(TColor Color MEMBER Color)
    Q_PROPERTY(TFuzzFont* Font READ Font)
    Q_PROPERTY(TCollection* Items READ Items)
public:
    enum TKind { akNone, akTop, akClient };
    Q_ENUM(TKind)
    using TComponent::TComponent;
    // Streams know this member as Value, the name its property declares.
    int Int = 0;
    qint64 Big = 0;
    double Real = 0;
    float Single = 0;
    TCurrency Money;
    QString Text;
    QByteArray Bytes;
    bool Flag = false;
    TKind Kind = akNone;
    TColor Color = clBlack;
    TFuzzFont FFont;
    std::unique_ptr<TCollection> FItems = TCollection::Of<TFuzzItem>();
    int32_t Bounds[4] = {};
    std::vector<double> Nodes;
    TFuzzFont* Font() { return &FFont; }
    TCollection* Items() { return FItems.get(); }
    void DefineProperties(TFiler& filer) override
    {
        filer.DefineBinaryProperty(
            "Bounds",
            [this](TStream& s) {
                // Bounds is four 32-bit integers, 16 bytes. The size is checked before the copy,
                // so a block of 12 or 20 bytes throws and leaves the array as it was.
                if (s.GetSize() != 16)
                    throw EReadError("Bounds must be 16 bytes");
                s.ReadBuffer(Bounds, 16);
            },
            nullptr, false);
        filer.DefineProperty(
            "Nodes",
            [this](TReader& r) {
                r.ReadListBegin();
                // Each pass takes a date and a float, so Nodes grows in pairs. In a list of three
                // values the second pass asks for its float where the list already ends.
                while (!r.EndOfList()) {
                    Nodes.push_back(r.ReadDate());
                    Nodes.push_back(r.ReadFloat());
                }
                r.ReadListEnd();
            },
            nullptr, false);
    }
    const QMetaObject* ChildClass() const override { return &TFuzzRoot::staticMetaObject; }
};

// Has no properties of its own: a second registered class that a stream can name instead of the
// root's.
class TFuzzOther : public TComponent {
    Q_OBJECT
public:
    using TComponent::TComponent;
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // libFuzzer calls this function many times in one process; the static's initialiser runs on
    // the first call only, so the classes are registered once.
    static const bool registered = [] {
        RegisterClass<TFuzzRoot>();
        RegisterClass<TFuzzOther>();
        return true;
    }();
    (void)registered;
    const std::vector<uint8_t> bytes(data, data + size);
    try {
        TMemoryStream s(bytes);
        TReader reader(s);
        reader.OnError = [](const std::string&) { return true; };
        reader.ReadRootComponent(TFuzzRoot::staticMetaObject);
    } catch (const EStreamError&) {
    }
    try {
        TMemoryStream s(bytes);
        TReader reader(s);
        // Ends only when the position reaches the size or a value throws, so SkipValue has to move
        // forward on each call. Empty input skips the loop.
        while (s.GetPosition() < s.GetSize())
            reader.SkipValue();
    } catch (const EStreamError&) {
    }
    // A caught stream error ends here too: to libFuzzer a rejected input is an ordinary run.
    return 0;
}

#include "ComponentStreamFuzz.moc"

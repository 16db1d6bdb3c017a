// Component stream against reference bytes made by another implementation
// of the same format, one fixture per value kind, and against hostile input.
#include "platform/ClassRegistry.h"
#include "platform/Colors.h"
#include "platform/ComponentStream.h"
#include "platform/Persistent.h"

#include <gtest/gtest.h>
#include <cmath>
#include <fstream>
#include <iterator>

namespace {

// A file that cannot be opened is reported by name and gives an empty vector. The report matters:
// the truncation test would run through an empty fixture without a single check.
std::vector<uint8_t> Fixture(const std::string& name)
{
    std::ifstream in(std::string(HV_TEST_DATA_DIR) + "/componentstream/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> Write(QObject* root)
{
    TMemoryStream s;
    TWriter writer(s);
    writer.WriteRootComponent(root);
    return s.Bytes();
}

// Apart from reading, checks that the reader ends exactly at the end of the stream, so bytes left
// over fail the test even when the object came out right.
std::unique_ptr<QObject> Read(const std::vector<uint8_t>& bytes,
                              const QMetaObject& expected = TComponent::staticMetaObject)
{
    TMemoryStream s(bytes);
    TReader reader(s);
    auto root = reader.ReadRootComponent(expected);
    EXPECT_EQ(s.GetPosition(), s.GetSize());
    return root;
}

} // namespace

// Classes shaped like the ones that wrote the reference bytes.
class TIntHolder : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Value MEMBER Value)
public:
    using TComponent::TComponent;
    int Value = 0;
};
class TInt64Holder : public TComponent {
    Q_OBJECT
    Q_PROPERTY(qint64 Value MEMBER Value)
public:
    using TComponent::TComponent;
    qint64 Value = 0;
};
class TExtHolder : public TComponent {
    Q_OBJECT
    Q_PROPERTY(double Value MEMBER Value)
public:
    using TComponent::TComponent;
    double Value = 0;
};
// Adds nothing but its own class name, which the stream carries. Value and its property come from
// TExtHolder, and so the tests read it back through ValueOf<TExtHolder>.
class TDoubleHolder : public TExtHolder {
    Q_OBJECT
public:
    using TExtHolder::TExtHolder;
};
class TCurrHolder : public TComponent {
    Q_OBJECT
    Q_PROPERTY(TCurrency Value MEMBER Value)
public:
    using TComponent::TComponent;
    TCurrency Value;
};
class TDateHolder : public TExtHolder {
    Q_OBJECT
public:
    using TExtHolder::TExtHolder;
};
class TSingleHolder : public TComponent {
    Q_OBJECT
    Q_PROPERTY(float Value MEMBER Value)
public:
    using TComponent::TComponent;
    float Value = 0;
};
class TStrHolder : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Value MEMBER Value)
public:
    using TComponent::TComponent;
    QString Value;
};
class TWideHolder : public TStrHolder {
    Q_OBJECT
public:
    using TStrHolder::TStrHolder;
};
class TBoolHolder : public TComponent {
    Q_OBJECT
    Q_PROPERTY(bool Value MEMBER Value)
public:
    using TComponent::TComponent;
    bool Value = false;
};
class TEnumHolder : public TComponent {
    Q_OBJECT
    Q_PROPERTY(TAlignKind Value MEMBER Value)
public:
    // The stream holds an enumeration value as its identifier, so these names are part of the
    // format, and Q_ENUM is needed to look them up. Renaming one makes stored values unreadable.
    enum TAlignKind { akNone, akTop, akBottom, akLeft, akRight, akClient };
    Q_ENUM(TAlignKind)
    using TComponent::TComponent;
    TAlignKind Value = akNone;
};
class TFontLike : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(TColor Color MEMBER Color)
    Q_PROPERTY(QString Name MEMBER Name)
    Q_PROPERTY(int Size MEMBER Size)
    Q_PROPERTY(TFontStyles Style READ GetStyle WRITE SetStyle)
public:
    // One bit for each style, so a set is the sum of its members: bold and underline are 5. The
    // names go into the stream one by one, as with the enumeration.
    enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
    Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
    Q_FLAG(TFontStyles)
    using TPersistent::TPersistent;
    TColor Color = clBlack;
    QString Name;
    int Size = 0;
    TFontStyles Style;
    TFontStyles GetStyle() const { return Style; }
    void SetStyle(TFontStyles s) { Style = s; }
};
// Texts and numbers that start other than empty or 0, with a declared
// default or none.
class TDefaultsHolder : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Name MEMBER Name)
    Q_PROPERTY(double Box MEMBER Box)
    Q_PROPERTY(QString Caption MEMBER Caption)
    Q_PROPERTY(double Scale MEMBER Scale)
    Q_PROPERTY(qint64 Big MEMBER Big)
    Q_CLASSINFO("nodefault:Name", "")
    Q_CLASSINFO("nodefault:Box", "")
    Q_CLASSINFO("default:Caption", "Untitled")
    Q_CLASSINFO("default:Scale", "1.5")
    Q_CLASSINFO("default:Big", "7")
public:
    using TComponent::TComponent;
    // A property left out of the stream comes back as the starting value set here, so for Caption,
    // Scale and Big it must agree with the declared default. Name and Box are marked nodefault and
    // are written whatever they hold.
    QString Name = "Tahoma";
    double Box = 1;
    QString Caption = "Untitled";
    double Scale = 1.5;
    qint64 Big = 7;
};
class TSetHolder : public TComponent {
    Q_OBJECT
    Q_PROPERTY(TFontLike::TFontStyles Value READ GetValue WRITE SetValue)
public:
    using TComponent::TComponent;
    TFontLike::TFontStyles Value;
    TFontLike::TFontStyles GetValue() const { return Value; }
    void SetValue(TFontLike::TFontStyles v) { Value = v; }
};
class TColorHolder : public TComponent {
    Q_OBJECT
    Q_PROPERTY(TColor Value MEMBER Value)
public:
    using TComponent::TComponent;
    TColor Value = clBlack;
};
class TBinHolder : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Kind MEMBER Kind)
public:
    using TComponent::TComponent;
    int Kind = 0;
    // Goes through the stream as 16 raw bytes, four 32-bit integers in the byte order of the
    // machine.
    int32_t Bounds[4] = {};
    std::vector<std::pair<TDateTime, double>> Nodes;
    void DefineProperties(TFiler& filer) override
    {
        // The last argument says whether there is anything to write: Bounds is written each time,
        // Nodes only when it has entries.
        filer.DefineBinaryProperty(
            "Bounds", [this](TStream& s) { s.ReadBuffer(Bounds, 16); },
            [this](TStream& s) { s.WriteBuffer(Bounds, 16); }, true);
        filer.DefineProperty(
            "Nodes",
            [this](TReader& r) {
                Nodes.clear();
                r.ReadListBegin();
                while (!r.EndOfList()) {
                    // The date is read in a statement of its own because it comes first in the
                    // stream; the order in which two reads inside one argument list run is not
                    // fixed by the language.
                    const TDateTime d = r.ReadDate();
                    Nodes.emplace_back(d, r.ReadFloat());
                }
                r.ReadListEnd();
            },
            [this](TWriter& w) {
                w.WriteListBegin();
                for (const auto& [d, v] : Nodes) {
                    w.WriteDate(d);
                    w.WriteFloat(v);
                }
                w.WriteListEnd();
            },
            !Nodes.empty());
    }
};
class TNestedHolder : public TComponent {
    Q_OBJECT
    Q_PROPERTY(TFontLike* Font READ Font)
    Q_PROPERTY(int Tag2 MEMBER Tag2)
public:
    using TComponent::TComponent;
    // The property has no setter: the reader gets this pointer and fills the object that the
    // holder already owns. The same holds for the collections of TCollHolder and TRichRoot.
    TFontLike* Font() { return &FFont; }
    TFontLike FFont;
    int Tag2 = 0;
};
// Not among the registered classes. The collection makes its items from the class given to
// TCollection::Of, while naming TColumn as a root class ends in "not found", as one of the hostile
// cases expects.
class TColumn : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER Caption)
    Q_PROPERTY(int Width MEMBER Width)
    Q_PROPERTY(bool Visible MEMBER Visible)
public:
    QString Caption;
    int Width = 0;
    bool Visible = false;
};
class TCollHolder : public TComponent {
    Q_OBJECT
    Q_PROPERTY(TCollection* Columns READ Columns)
public:
    using TComponent::TComponent;
    TCollection* Columns() { return FColumns.get(); }
    std::unique_ptr<TCollection> FColumns = TCollection::Of<TColumn>();
};
class TChildComp : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER Caption)
    Q_PROPERTY(int Level MEMBER Level)
public:
    using TComponent::TComponent;
    QString Caption;
    int Level = 0;
    // Counts the calls of Loaded, so a test can tell that it came exactly once for each child.
    int LoadedCalls = 0;
    void Loaded() override { ++LoadedCalls; }
};
class TParentComp : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Count MEMBER Count)
public:
    using TComponent::TComponent;
    int Count = 0;
    void GetChildren(std::vector<QObject*>& children) override
    {
        // The qualifier is needed, as the parameter children hides the method of the same name.
        // The order of QObject's list, which is the order of creation here, becomes the order in
        // the stream.
        for (QObject* c : QObject::children())
            children.push_back(c);
    }
    // Children read from the stream must be of this class or derived from it: a TLinkComp is
    // taken, a TIntHolder is refused. TIntHolder does not override this method and takes no
    // children.
    const QMetaObject* ChildClass() const override { return &TChildComp::staticMetaObject; }
};

// A child that names a sibling.
class TLinkComp : public TChildComp {
    Q_OBJECT
    Q_PROPERTY(TChildComp* Buddy MEMBER Buddy)
public:
    using TChildComp::TChildComp;
    // A plain pointer that owns nothing by itself. A buddy that is a sibling is written by name;
    // one whose parent is this component is written inline with its properties.
    TChildComp* Buddy = nullptr;
};

// Items that hold a nested object and a custom property, under a root that
// also has children: every structure in one tree.
class TRichItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(TFontLike* Font READ Font)
    Q_PROPERTY(TCurrency Price MEMBER Price)
public:
    TFontLike* Font() { return &FFont; }
    TFontLike FFont;
    TCurrency Price;
    std::vector<int64_t> Points;
    void DefineProperties(TFiler& filer) override
    {
        filer.DefineProperty(
            "Points",
            [this](TReader& r) {
                r.ReadListBegin();
                while (!r.EndOfList())
                    Points.push_back(r.ReadInt64());
                r.ReadListEnd();
            },
            [this](TWriter& w) {
                w.WriteListBegin();
                for (int64_t p : Points)
                    w.WriteInteger(p);
                w.WriteListEnd();
            },
            !Points.empty());
    }
};
class TRichRoot : public TParentComp {
    Q_OBJECT
    Q_PROPERTY(TCollection* Items READ Items)
public:
    using TParentComp::TParentComp;
    TCollection* Items() { return FItems.get(); }
    std::unique_ptr<TCollection> FItems = TCollection::Of<TRichItem>();
};

namespace {

// The reader makes roots and children from the class name in the stream, so a class missing here
// cannot be read. The constructor runs for the static object below before main(), and so before
// the tests.
struct TRegisterTestClasses {
    TRegisterTestClasses()
    {
        RegisterClass<TIntHolder>();
        RegisterClass<TLinkComp>();
        RegisterClass<TInt64Holder>();
        RegisterClass<TExtHolder>();
        RegisterClass<TDoubleHolder>();
        RegisterClass<TCurrHolder>();
        RegisterClass<TDateHolder>();
        RegisterClass<TSingleHolder>();
        RegisterClass<TStrHolder>();
        RegisterClass<TWideHolder>();
        RegisterClass<TBoolHolder>();
        RegisterClass<TEnumHolder>();
        RegisterClass<TSetHolder>();
        RegisterClass<TColorHolder>();
        RegisterClass<TBinHolder>();
        RegisterClass<TNestedHolder>();
        RegisterClass<TCollHolder>();
        RegisterClass<TChildComp>();
        RegisterClass<TParentComp>();
        RegisterClass<TRichRoot>();
        RegisterClass<TDefaultsHolder>();
    }
} registerTestClasses;

template <class T> std::unique_ptr<QObject> Holder(auto value, const char* name = "")
{
    auto h = std::make_unique<T>();
    h->Value = value;
    h->setObjectName(name);
    return h;
}

// T may be a base of the object's class, as TExtHolder is for a TDoubleHolder. An object of
// another class makes the cast null, so T has to fit.
template <class T> auto ValueOf(const QObject* o)
{
    return dynamic_cast<const T*>(o)->Value;
}

struct TValueCase {
    const char* Fixture;
    std::function<std::unique_ptr<QObject>()> Make;
    // Compares the object read from the fixture with what was written.
    std::function<bool(const QObject* read)> Matches;
};

std::unique_ptr<QObject> MakeBin()
{
    auto b = std::make_unique<TBinHolder>();
    b->setObjectName("Bin");
    b->Kind = 3;
    const int32_t bounds[4] = {10, 20, 410, 320};
    std::copy(bounds, bounds + 4, b->Bounds);
    b->Nodes = {{45366.0, 101.25}, {45383.5, -0.5}};
    return b;
}

std::unique_ptr<QObject> MakeNested()
{
    auto n = std::make_unique<TNestedHolder>();
    n->Font()->Name = "Tahoma";
    n->Font()->Size = 8;
    n->Font()->Style = TFontLike::fsItalic;
    n->Font()->Color = clBtnFace;
    n->Tag2 = 7;
    return n;
}

std::unique_ptr<QObject> MakeCollection()
{
    auto c = std::make_unique<TCollHolder>();
    c->setObjectName("Grid");
    auto* a = static_cast<TColumn*>(c->Columns()->Add());
    // 80 fits a signed byte and 300 does not, so the two widths take integers of different size in
    // the stream.
    a->Caption = "Symbol", a->Width = 80, a->Visible = true;
    auto* b = static_cast<TColumn*>(c->Columns()->Add());
    b->Caption = "Last", b->Width = 300, b->Visible = false;
    return c;
}

std::unique_ptr<QObject> MakeChildren()
{
    auto p = std::make_unique<TParentComp>();
    p->setObjectName("Root");
    p->Count = 2;
    // The parent owns the children it is given here, so no unique_ptr holds them. The first one
    // made is the first in the stream.
    auto* first = new TChildComp(p.get());
    first->setObjectName("First"), first->Caption = "one", first->Level = 1;
    auto* second = new TChildComp(p.get());
    second->setObjectName("Second"), second->Caption = "two", second->Level = 200;
    return p;
}

std::unique_ptr<QObject> MakeReferences()
{
    auto p = std::make_unique<TParentComp>();
    p->setObjectName("Root");
    p->Count = 3;
    TLinkComp* links[3];
    // The third child has neither caption nor buddy: a null reference has to stay null after
    // reading.
    const char* names[] = {"First", "Second", "Third"};
    const char* captions[] = {"one", "two", ""};
    for (int i = 0; i < 3; ++i) {
        links[i] = new TLinkComp(p.get());
        links[i]->setObjectName(names[i]), links[i]->Caption = captions[i], links[i]->Level = i + 1;
    }
    links[0]->Buddy = links[1]; // names one read later
    links[1]->Buddy = links[0]; // and one read before
    return p;
}

// U+0E01 is not in Windows-1252, which is what forces the wide form; the euro sign alone would
// fit, at 0x80.
const QString Wide = QStringLiteral("A") + QChar(0x0E01) + QChar(0x20AC);

// Numbers and lengths pick the value kind: -5, 1000, -100000 and 5000000000 need 8, 16, 32 and 64
// bits, and 300 characters are too many for the one-byte length that serves "Hello". For
// bool_false and set_empty the value is also the holder's starting value, so there the byte
// comparison, not the matcher, shows that it was written.
const TValueCase ValueCases[] = {
    {"int8.bin", [] { return Holder<TIntHolder>(-5, "Int1"); }, [](auto o) { return ValueOf<TIntHolder>(o) == -5; }},
    {"int16.bin", [] { return Holder<TIntHolder>(1000, "Int1"); },
     [](auto o) { return ValueOf<TIntHolder>(o) == 1000; }},
    {"int32.bin", [] { return Holder<TIntHolder>(-100000, "Int1"); },
     [](auto o) { return ValueOf<TIntHolder>(o) == -100000; }},
    {"int64.bin", [] { return Holder<TInt64Holder>(qint64(5000000000)); },
     [](auto o) { return ValueOf<TInt64Holder>(o) == 5000000000; }},
    {"int64_small.bin", [] { return Holder<TInt64Holder>(qint64(300)); },
     [](auto o) { return ValueOf<TInt64Holder>(o) == 300; }},
    {"extended.bin", [] { return Holder<TExtHolder>(3.25); }, [](auto o) { return ValueOf<TExtHolder>(o) == 3.25; }},
    {"double.bin", [] { return Holder<TDoubleHolder>(0.1); }, [](auto o) { return ValueOf<TExtHolder>(o) == 0.1; }},
    {"single.bin", [] { return Holder<TSingleHolder>(1.5f); },
     [](auto o) { return ValueOf<TSingleHolder>(o) == 1.5f; }},
    {"currency.bin", [] { return Holder<TCurrHolder>(TCurrency{123456}); },
     [](auto o) { return ValueOf<TCurrHolder>(o) == TCurrency{123456}; }},
    {"date.bin", [] { return Holder<TDateHolder>(45366.25); },
     [](auto o) { return ValueOf<TExtHolder>(o) == 45366.25; }},
    {"string_short.bin", [] { return Holder<TStrHolder>(QString("Hello")); },
     [](auto o) { return ValueOf<TStrHolder>(o) == "Hello"; }},
    {"string_long.bin", [] { return Holder<TStrHolder>(QString(300, 'x')); },
     [](auto o) { return ValueOf<TStrHolder>(o) == QString(300, 'x'); }},
    {"string_cp1252.bin", [] { return Holder<TStrHolder>(QString("Caf") + QChar(0xE9)); },
     [](auto o) { return ValueOf<TStrHolder>(o) == QString("Caf") + QChar(0xE9); }},
    {"bool_true.bin", [] { return Holder<TBoolHolder>(true); }, [](auto o) { return ValueOf<TBoolHolder>(o); }},
    {"bool_false.bin", [] { return Holder<TBoolHolder>(false); }, [](auto o) { return !ValueOf<TBoolHolder>(o); }},
    {"enum.bin", [] { return Holder<TEnumHolder>(TEnumHolder::akClient); },
     [](auto o) { return ValueOf<TEnumHolder>(o) == TEnumHolder::akClient; }},
    {"set.bin", [] { return Holder<TSetHolder>(TFontLike::TFontStyles(TFontLike::fsBold | TFontLike::fsUnderline)); },
     [](auto o) { return ValueOf<TSetHolder>(o) == (TFontLike::fsBold | TFontLike::fsUnderline); }},
    {"set_empty.bin", [] { return Holder<TSetHolder>(TFontLike::TFontStyles()); },
     [](auto o) { return ValueOf<TSetHolder>(o) == TFontLike::TFontStyles(); }},
    {"color_ident.bin", [] { return Holder<TColorHolder>(clBtnFace); },
     [](auto o) { return ValueOf<TColorHolder>(o) == clBtnFace; }},
    {"color_none.bin", [] { return Holder<TColorHolder>(clNone); },
     [](auto o) { return ValueOf<TColorHolder>(o) == clNone; }},
    {"color_int.bin", [] { return Holder<TColorHolder>(MakeColor(0x123456)); },
     [](auto o) { return ValueOf<TColorHolder>(o) == MakeColor(0x123456); }},
    {"defined.bin", MakeBin,
     [](auto o) {
         auto* b = dynamic_cast<const TBinHolder*>(o);
         return b->Kind == 3 && b->Bounds[0] == 10 && b->Bounds[1] == 20 && b->Bounds[2] == 410 &&
                b->Bounds[3] == 320 &&
                b->Nodes == std::vector<std::pair<TDateTime, double>>{{45366.0, 101.25}, {45383.5, -0.5}};
     }},
    {"nested.bin", MakeNested,
     [](auto o) {
         auto* n = const_cast<TNestedHolder*>(dynamic_cast<const TNestedHolder*>(o));
         return n->Font()->Name == "Tahoma" && n->Font()->Size == 8 && n->Font()->Style == TFontLike::fsItalic &&
                n->Font()->Color == clBtnFace && n->Tag2 == 7;
     }},
    {"collection.bin", MakeCollection,
     [](auto o) {
         auto* c = const_cast<TCollHolder*>(dynamic_cast<const TCollHolder*>(o))->Columns();
         return o->objectName() == "Grid" && c->Count() == 2 && c->ItemAs<TColumn>(0)->Caption == "Symbol" &&
                c->ItemAs<TColumn>(0)->Width == 80 && c->ItemAs<TColumn>(0)->Visible &&
                c->ItemAs<TColumn>(1)->Caption == "Last" && c->ItemAs<TColumn>(1)->Width == 300 &&
                !c->ItemAs<TColumn>(1)->Visible;
     }},
    {"references.bin", MakeReferences,
     [](auto o) {
         // The word template is needed because the type of o depends on the generic lambda.
         // findChildren returns the children in order of creation, so kids[0] is First.
         auto kids = o->template findChildren<TLinkComp*>();
         return kids.size() == 3 && kids[0]->Buddy == kids[1] && kids[1]->Buddy == kids[0] && !kids[2]->Buddy &&
                kids[2]->Level == 3;
     }},
    {"children.bin", MakeChildren,
     [](auto o) {
         auto kids = o->template findChildren<TChildComp*>();
         return o->objectName() == "Root" && dynamic_cast<const TParentComp*>(o)->Count == 2 && kids.size() == 2 &&
                kids[0]->objectName() == "First" && kids[0]->Caption == "one" && kids[0]->Level == 1 &&
                kids[1]->objectName() == "Second" && kids[1]->Caption == "two" && kids[1]->Level == 200 &&
                kids[0]->LoadedCalls == 1 && kids[1]->LoadedCalls == 1;
     }},
};

// gtest finds this function through the type's namespace and prints the fixture name in failures;
// otherwise it would dump the raw bytes of the struct.
void PrintTo(const TValueCase& c, std::ostream* os)
{
    *os << c.Fixture;
}

class ComponentStreamValue : public testing::TestWithParam<TValueCase> {};

} // namespace

// The object is read from the reference bytes and not from our own output, so an error in the
// writer cannot hide the same error in the reader.
TEST_P(ComponentStreamValue, WritesReferenceBytesAndReadsThemBack)
{
    const TValueCase& c = GetParam();
    const auto reference = Fixture(c.Fixture);
    auto object = c.Make();
    EXPECT_EQ(Write(object.get()), reference);
    auto read = Read(reference);
    ASSERT_TRUE(read);
    // The very class must come back: a TDoubleHolder read as a plain TExtHolder would still
    // satisfy its matcher.
    EXPECT_EQ(read->metaObject(), object->metaObject());
    EXPECT_TRUE(c.Matches(read.get()));
}

INSTANTIATE_TEST_SUITE_P(ValueKinds, ComponentStreamValue, testing::ValuesIn(ValueCases), [](const auto& info) {
    // Names of parameterized tests take letters, digits and underscores, so the extension goes:
    // int8.bin becomes int8.
    std::string name = info.param.Fixture;
    return name.substr(0, name.find('.'));
});

TEST(ComponentStream, ReadsKindsItDoesNotWrite)
{
    // An extended holding more precision than a double rounds to the nearest double.
    EXPECT_EQ(ValueOf<TExtHolder>(Read(Fixture("extended_third.bin")).get()), -1.0 / 3.0);
    // A UTF-16 string (vaUString) into a QString property.
    EXPECT_EQ(ValueOf<TStrHolder>(Read(Fixture("string_wide.bin")).get()), Wide);
    // Our writer keeps text Windows-1252 cannot hold as a wide string.
    auto wide = Holder<TWideHolder>(Wide);
    EXPECT_EQ(ValueOf<TStrHolder>(Read(Write(wide.get())).get()), Wide);
}

TEST(ComponentStream, APropertyIsLeftOutOnlyWhenItEqualsItsOwnDeclaredDefault)
{
    // Looks for the property names as plain text in the bytes. This works because neither the
    // class name TDefaultsHolder nor the values used here contain one of them. The result is in
    // the order of this list, not of the stream.
    auto names = [](const std::vector<uint8_t>& bytes) {
        const std::string text(bytes.begin(), bytes.end());
        QStringList found;
        for (const char* name : {"Name", "Box", "Caption", "Scale", "Big"})
            if (text.find(name) != std::string::npos)
                found << name;
        return found;
    };
    TDefaultsHolder start;
    EXPECT_EQ(names(Write(&start)), (QStringList{"Name", "Box"})) << "declared defaults are left out";

    // None of these values is a declared default, so each of the five is written. Were an empty
    // text or a 0 left out regardless, Name would come back as Tahoma and Box as 1.
    TDefaultsHolder zero;
    zero.Name.clear();
    zero.Box = 0;
    zero.Caption.clear();
    zero.Scale = 0;
    zero.Big = 0;
    const auto bytes = Write(&zero);
    EXPECT_EQ(names(bytes), (QStringList{"Name", "Box", "Caption", "Scale", "Big"}));
    auto read = Read(bytes);
    auto* r = dynamic_cast<TDefaultsHolder*>(read.get());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Name, "") << "an empty font name does not come back as the first one";
    EXPECT_EQ(r->Box, 0.0) << "nor a box of 0 as 1";
    EXPECT_EQ(r->Caption, "");
    EXPECT_EQ(r->Scale, 0.0);
    EXPECT_EQ(r->Big, 0);
}

TEST(ComponentStream, RoundTripOfCollectionsNestedObjectsAndDefinedProperties)
{
    TRichRoot root;
    root.setObjectName(QString("R") + QChar(0xE9)); // a Windows-1252 name
    // Item 0 has no points and an empty style set; item 2 has fsItalic (the value 2), a price of 2
    // * 12345 = 24690 and two points. 1 << 40 needs a 64-bit integer.
    for (int i = 0; i < 3; ++i) {
        auto* item = static_cast<TRichItem*>(root.Items()->Add());
        item->Font()->Name = QString("Font%1").arg(i);
        item->Font()->Style = TFontLike::TFontStyles(i);
        item->Price = TCurrency{i * 12345};
        item->Points.assign(static_cast<size_t>(i), int64_t(1) << 40);
    }
    auto* child = new TChildComp(&root);
    child->setObjectName("Kid");
    child->Level = -70000;
    const auto bytes = Write(&root);

    auto read = Read(bytes);
    auto* r = dynamic_cast<TRichRoot*>(read.get());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->objectName(), root.objectName());
    ASSERT_EQ(r->Items()->Count(), 3);
    auto* last = r->Items()->ItemAs<TRichItem>(2);
    EXPECT_EQ(last->Font()->Name, "Font2");
    EXPECT_EQ(last->Font()->Style, TFontLike::fsItalic);
    EXPECT_EQ(last->Price, TCurrency{24690});
    EXPECT_EQ(last->Points, (std::vector<int64_t>{int64_t(1) << 40, int64_t(1) << 40}));
    ASSERT_EQ(r->findChildren<TChildComp*>().size(), 1);
    EXPECT_EQ(r->findChild<TChildComp*>("Kid")->Level, -70000);
    // Writing the tree that was read compares what the checks above do not look at, such as items
    // 0 and 1.
    EXPECT_EQ(Write(read.get()), bytes);
}

// The reader is given a root that already has a child. First is matched by name and filled in
// place, keeping its address; Second is not there yet and is made under the root.
TEST(ComponentStream, ReadsIntoExistingRootAndFindsItsChildrenByName)
{
    auto root = std::make_unique<TParentComp>();
    auto* first = new TChildComp(root.get());
    first->setObjectName("First");
    TMemoryStream s(Fixture("children.bin"));
    TReader reader(s);
    reader.ReadRootComponent(root.get());
    auto kids = root->findChildren<TChildComp*>();
    ASSERT_EQ(kids.size(), 2);
    EXPECT_EQ(kids[0], first);
    EXPECT_EQ(first->Caption, "one");
    EXPECT_EQ(kids[1]->objectName(), "Second");
}

TEST(ComponentStream, TypedValuesMatchReferenceAndReaderStopsBehindLastValue)
{
    TMemoryStream out;
    {
        // Values are written one after another with no component around them, so the reader below
        // has to ask for them in the same order and by a matching type.
        TWriter w(out);
        w.WriteString("TQuotesFrame");
        w.WriteInteger(2);
        w.WriteInteger(-10);
        w.WriteInteger(200);
        w.WriteInteger(70000);
        w.WriteInteger(int64_t(5000000000));
        w.WriteString("");
        w.WriteString(std::string(300, 'x'));
        w.WriteBoolean(true);
        w.WriteFloat(2.5);
        w.WriteSingle(0.25f);
        w.WriteCurrency(TCurrency{-15000});
        w.WriteDate(45000.5);
        w.WriteIdent("akTop");
        w.WriteListBegin();
        w.WriteInteger(1);
        w.WriteListEnd();
    }
    EXPECT_EQ(out.Bytes(), Fixture("typed_values.bin"));

    // Two bytes that are not the reader's stand behind the last value. It has to leave the stream
    // position in front of them, whatever it read ahead, and this is checked after its scope has
    // ended.
    const uint8_t trailer[] = {0xAB, 0xCD};
    out.WriteBuffer(trailer, 2);
    out.SetPosition(0);
    {
        TReader r(out);
        EXPECT_EQ(r.ReadString(), "TQuotesFrame");
        EXPECT_EQ(r.ReadInteger(), 2);
        EXPECT_EQ(r.ReadInteger(), -10);
        EXPECT_EQ(r.ReadInteger(), 200);
        EXPECT_EQ(r.ReadInteger(), 70000);
        EXPECT_THROW(r.ReadInteger(), EReadError); // a 64-bit value is not a 32-bit integer
    }
    // A new reader starts from the beginning, as the first one stopped on a value of the wrong
    // type. Five skips pass the string and the four smaller integers.
    out.SetPosition(0);
    {
        TReader r(out);
        for (int i = 0; i < 5; ++i)
            r.SkipValue();
        EXPECT_EQ(r.ReadInt64(), 5000000000);
        EXPECT_EQ(r.ReadString(), "");
        EXPECT_EQ(r.ReadString(), std::string(300, 'x'));
        EXPECT_TRUE(r.ReadBoolean());
        EXPECT_EQ(r.ReadFloat(), 2.5);
        EXPECT_EQ(r.ReadSingle(), 0.25f);
        EXPECT_EQ(r.ReadCurrency().Value, -15000);
        EXPECT_EQ(r.ReadDate(), 45000.5);
        EXPECT_EQ(r.ReadIdent(), "akTop");
        r.ReadListBegin();
        EXPECT_EQ(r.ReadInteger(), 1);
        EXPECT_TRUE(r.EndOfList());
        r.ReadListEnd();
    }
    EXPECT_EQ(out.GetPosition(), out.GetSize() - 2);

    TMemoryStream wide;
    {
        TWriter w(wide);
        w.WriteWideString(Wide);
    }
    const auto reference = Fixture("typed_wide.bin");
    // The first value takes 11 bytes: the type, a four-byte count and three characters of two
    // bytes each. The rest of the fixture is a vaUString, which is just read here.
    EXPECT_EQ(wide.Bytes(), std::vector<uint8_t>(reference.begin(), reference.begin() + 11));
    TMemoryStream in(reference);
    TReader r(in);
    EXPECT_EQ(r.ReadWideString(), Wide);                         // vaWString
    EXPECT_EQ(r.ReadWideString(), QString("B") + QChar(0x0E01)); // vaUString
}

TEST(ComponentStream, EveryTruncationOfEveryFixtureIsAReadError)
{
    for (const auto& c : ValueCases) {
        const auto bytes = Fixture(c.Fixture);
        // n runs from the empty stream to one byte short of the whole. That last length must fail
        // as well, since the final byte is the end marker of the root's children.
        for (size_t n = 0; n < bytes.size(); ++n) {
            TMemoryStream s(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
            TReader reader(s);
            // The reader's own bounds check answers, before the stream is asked for bytes it lacks.
            try {
                reader.ReadRootComponent(TComponent::staticMetaObject);
                // Records the failure and goes on, so one run shows each length that was wrongly
                // accepted. An exception of another type is not caught here and fails the test.
                ADD_FAILURE() << c.Fixture << " cut at " << n << " was read";
            } catch (const EReadError& e) {
                EXPECT_NE(e.Message().find("the component stream ends early"), std::string::npos)
                    << c.Fixture << " cut at " << n << ": " << e.Message();
            }
        }
    }
}

namespace {

// "TPF0", class, name, then the given property bytes and the end markers.
std::vector<uint8_t> Stream(const std::string& className, std::vector<uint8_t> body, bool ends = true)
{
    // The length takes one byte, so a class name may have 255 characters at most. The 0 pushed
    // after the name is the length of an empty object name.
    std::vector<uint8_t> s = {'T', 'P', 'F', '0', static_cast<uint8_t>(className.size())};
    s.insert(s.end(), className.begin(), className.end());
    s.push_back(0);
    s.insert(s.end(), body.begin(), body.end());
    // Of the two zeros the first ends the properties and the second the children. Without them a
    // case can go on with a child: a 0 for the root's properties, the child's class with its
    // length, an empty name, two zeros for the child and one for the root.
    if (ends)
        s.insert(s.end(), {0, 0});
    return s;
}

std::vector<uint8_t> Prop(const std::string& name, std::vector<uint8_t> value)
{
    std::vector<uint8_t> s = {static_cast<uint8_t>(name.size())};
    s.insert(s.end(), name.begin(), name.end());
    s.insert(s.end(), value.begin(), value.end());
    return s;
}

struct THostileCase {
    const char* Why;
    std::vector<uint8_t> Bytes;
    const char* Message; // part of the error's text
};

std::vector<uint8_t> Nested(int depth)
{
    // Nested(2) is vaList, vaList, vaNull, vaNull: each vaNull closes one list, so the value is
    // well formed and only its depth is out of bounds.
    std::vector<uint8_t> v(static_cast<size_t>(depth), vaList);
    v.insert(v.end(), static_cast<size_t>(depth), vaNull);
    return v;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Lengths are stored low byte first: FF FF FF 7F is 2147483647, four times FF is -1, and a wide
// count of 0x40000000 is 2147483648 bytes, one more than a signed 32-bit integer holds. Each has
// to be compared with what the stream still has without overflowing.
const THostileCase HostileCases[] = {
    {"not a component stream", {'T', 'P', 'F', '1', 0, 0, 0, 0}, "Invalid stream format"},
    {"long string longer than the stream",
     Stream("TStrHolder", Prop("Value", {vaLString, 0xFF, 0xFF, 0xFF, 0x7F, 'a'})), "ends early"},
    {"negative long string length", Stream("TStrHolder", Prop("Value", {vaLString, 0xFF, 0xFF, 0xFF, 0xFF, 'a'})),
     "ends early"},
    {"wide string count beyond the stream", Stream("TStrHolder", Prop("Value", {vaWString, 0, 0, 0, 0x40, 'a', 0})),
     "ends early"},
    {"binary count beyond the stream", Stream("TBinHolder", Prop("Bounds", {vaBinary, 0xF0, 0xFF, 0xFF, 0x7F, 1, 2})),
     "ends early"},
    {"unknown root class", Stream("TNoSuchClass", {}), "Class TNoSuchClass not found"},
    {"root of the wrong kind", Stream("TColumn", {}), "not found"},
    {"unknown child class",
     Concat(Stream("TParentComp", {}, false),
            {0, 12, 'T', 'N', 'o', 'S', 'u', 'c', 'h', 'C', 'l', 'a', 's', 's', 0, 0, 0, 0}),
     "Class TNoSuchClass not found"},
    {"child of the wrong kind",
     Concat(Stream("TParentComp", {}, false), {0, 10, 'T', 'I', 'n', 't', 'H', 'o', 'l', 'd', 'e', 'r', 0, 0, 0, 0}),
     "Class TIntHolder is not a TChildComp"},
    {"child under a class that takes none",
     Concat(Stream("TIntHolder", {}, false), {0, 10, 'T', 'C', 'h', 'i', 'l', 'd', 'C', 'o', 'm', 'p', 0, 0, 0, 0}),
     "takes no child components"},
    {"unknown property", Stream("TIntHolder", Prop("Width", {vaInt8, 1})), "Property Width does not exist"},
    {"unknown enumeration identifier", Stream("TEnumHolder", Prop("Value", {vaIdent, 2, 'a', 'x'})),
     "Invalid property value"},
    {"unknown set element", Stream("TSetHolder", Prop("Value", {vaSet, 2, 'f', 's', 0})), "Invalid property value"},
    {"unknown colour identifier", Stream("TColorHolder", Prop("Value", {vaIdent, 2, 'c', 'l'})),
     "Invalid property value"},
    {"string for an integer", Stream("TIntHolder", Prop("Value", {vaString, 1, '1'})),
     "Error reading TIntHolder.Value"},
    {"unknown value type", Stream("TIntHolder", Prop("Value", {0x77})), "Invalid value type"},
    {"collection item without its list marker", Stream("TCollHolder", Prop("Columns", {vaCollection, vaInt8, 0, 5, 0})),
     "Invalid property value"},
    {"lists nested without bound", Stream("TBinHolder", Prop("Junk", Nested(100000))), "nested too deep"},
};

void PrintTo(const THostileCase& c, std::ostream* os)
{
    *os << c.Why;
}

class ComponentStreamHostile : public testing::TestWithParam<THostileCase> {};

} // namespace

TEST_P(ComponentStreamHostile, ClearErrorNoCrash)
{
    const THostileCase& c = GetParam();
    TMemoryStream s(c.Bytes);
    TReader reader(s);
    // A handler that returns true lets the reader skip the property. Here that is so for Junk
    // alone, an unknown property whose value must be walked through to meet the depth limit; the
    // other errors are thrown.
    reader.OnError = [](const std::string& message) { return message.find("Junk") != std::string::npos; };
    try {
        reader.ReadRootComponent(TComponent::staticMetaObject);
        FAIL() << c.Why << ": no error";
    } catch (const EReadError& e) {
        EXPECT_NE(e.Message().find(c.Message), std::string::npos) << c.Why << ": " << e.Message();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ComponentStreamHostile, testing::ValuesIn(HostileCases), [](const auto& info) {
    std::string name;
    // The texts become test names, with an underscore for each space or other sign. The cast
    // matters because isalnum() is undefined for negative char values.
    for (char ch : std::string(info.param.Why))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

TEST(ComponentStream, UnknownPropertySkippedWhenTheHandlerSaysSo)
{
    // Old holds a collection of one item: the list marker, a property X with the value 1, a zero
    // that ends the item and one that ends the collection. A skip that stopped at the first zero
    // would look for Value in the wrong place.
    auto bytes = Stream(
        "TIntHolder", Concat(Prop("Old", {vaCollection, vaList, 1, 'X', vaInt8, 1, 0, 0}), Prop("Value", {vaInt8, 9})));
    TMemoryStream s(bytes);
    TReader reader(s);
    std::string seen;
    reader.OnError = [&](const std::string& m) {
        seen = m;
        return true;
    };
    auto read = reader.ReadRootComponent(TComponent::staticMetaObject);
    EXPECT_EQ(ValueOf<TIntHolder>(read.get()), 9);
    EXPECT_EQ(seen, "Error reading TIntHolder.Old: Property Old does not exist");
}

TEST(Colors, IdentifiersAndText)
{
    EXPECT_EQ(ColorToIdent(clBtnFace), "clBtnFace");
    // clLtGray and clSilver have the same value, so a name may come back as another one: clSilver
    // is the one found.
    EXPECT_EQ(ColorToIdent(clLtGray), "clSilver");
    EXPECT_EQ(ColorToIdent(MakeColor(0x123456)), std::nullopt);
    EXPECT_EQ(IdentToColor("CLWINDOW"), clWindow);
    EXPECT_EQ(IdentToColor("clNoSuch"), std::nullopt);
    EXPECT_EQ(ColorToString(MakeColor(0x123456)), "$00123456");
    EXPECT_EQ(StringToColor("$00123456"), MakeColor(0x123456));
    // Digits without a $ are decimal. Red is the lowest byte of a colour, so 255 is clRed.
    EXPECT_EQ(StringToColor("255"), clRed);
    EXPECT_EQ(StringToColor("clDefault"), clDefault);
    EXPECT_THROW(StringToColor("$12G"), EConvertError);
    EXPECT_THROW(StringToColor(""), EConvertError);
}

#include "ComponentStreamTest.moc"

TEST(ComponentStream, ComponentReferencesResolveAfterLoadingOrFailClearly)
{
    // The reference of First to Second, renamed in the bytes.
    const auto withBuddy = [](const std::string& name) {
        const auto bytes = Fixture("references.bin");
        // A length byte, the property name, the type byte of an identifier, then the length and
        // text of the name referred to. The literal is split after \x05 because B is a hexadecimal
        // digit and would be taken into the escape.
        const std::string from = std::string("\x05" "Buddy\x07\x06" "Second");
        std::string text(bytes.begin(), bytes.end());
        const size_t at = text.find(from);
        // The length byte is replaced together with the name. If the sequence is not in the
        // fixture, replace() throws on npos, so the cases cannot pass on unchanged bytes.
        text.replace(at, from.size(), std::string("\x05" "Buddy\x07") + char(name.size()) + name);
        return std::vector<uint8_t>(text.begin(), text.end());
    };
    struct TCase {
        std::string Name;
        const char* Error; // nullptr: resolves to Second
    };
    // Root is in the stream, but a TParentComp is no TChildComp; hence its message differs from
    // the one for Fourth.
    const TCase cases[] = {
        {"second", nullptr},      // names compare ignoring case
        {"Root.Second", nullptr}, // through the root's own name
        {"Fourth", "Component \"Fourth\" is not in the stream"},
        {"Root", "Component \"Root\" is not in the stream or is of another class"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!c.Error) {
            auto root = Read(withBuddy(c.Name));
            ASSERT_TRUE(root);
            auto kids = root->findChildren<TLinkComp*>();
            EXPECT_EQ(kids[0]->Buddy, kids[1]);
            continue;
        }
        try {
            Read(withBuddy(c.Name));
            ADD_FAILURE() << "read";
        } catch (const EReadError& e) {
            EXPECT_NE(e.Message().find("TLinkComp.Buddy"), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find(c.Error), std::string::npos) << e.Message();
        }
    }
    // A component the instance owns is written inline, not named.
    TParentComp owner;
    auto* link = new TLinkComp(&owner);
    link->setObjectName("L");
    // The parent given here makes link the owner of the buddy; a sibling would have owner as its
    // parent and be written by name.
    link->Buddy = new TChildComp(link);
    link->Buddy->Level = 7;
    const auto bytes = Write(&owner);
    const std::string text(bytes.begin(), bytes.end());
    // The property appears under the path Buddy.Level, 11 characters (0x0b), followed by the type
    // byte of an 8-bit integer and the value 7.
    EXPECT_NE(text.find("\x0b" "Buddy.Level\x02\x07"), std::string::npos);
}

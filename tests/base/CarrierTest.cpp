// The carrier writes an object's properties as "Obj." properties of a
// TCarrier component stream; reference bytes from another implementation.
#include "base/Carrier.h"
#include "platform/ComponentStream.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>
#include <fstream>
#include <iterator>

namespace {

// A file that can't be opened records a failure but doesn't end the test. The result is then
// empty, so comparing written bytes with it fails as well.
std::vector<uint8_t> Fixture(const std::string& name)
{
    std::ifstream in(std::string(HV_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

// Shaped like a workspace window's parameters: one 16-byte binary property.
class TBoundsParams : public TPersistent {
    Q_OBJECT
public:
    int32_t Bounds[4] = {};
    void DefineProperties(TFiler& filer) override
    {
        // Both callbacks move the four 32-bit values as one block of 4 * 4 = 16 bytes, so the size
        // in each must follow the array if that changes.
        filer.DefineBinaryProperty(
            "Bounds", [this](TStream& s) { s.ReadBuffer(Bounds, 16); },
            [this](TStream& s) { s.WriteBuffer(Bounds, 16); }, true);
    }
};

// MEMBER lets Qt's property system read and write these fields by name without accessor methods.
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

TEST(Carrier, BinaryPropertyMatchesReferenceAndReadStopsBehindTheStream)
{
    TBoundsParams params;
    const int32_t bounds[4] = {10, 20, 410, 320};
    std::copy(bounds, bounds + 4, params.Bounds);
    TMemoryStream s;
    WritePersistent(s, &params);
    EXPECT_EQ(s.Bytes(), Fixture("carrier.bin"));

    s.WriteValue<uint32_t>(0xDEADBEEF); // what a window appends after its parameters
    s.SetPosition(0);
    // A fresh object starts with four zeros, so a match can only come from what the stream
    // delivered.
    TBoundsParams read;
    ReadPersistent(s, &read);
    EXPECT_TRUE(std::equal(bounds, bounds + 4, read.Bounds));
    EXPECT_EQ(s.ReadValue<uint32_t>(), 0xDEADBEEF);
}

TEST(Carrier, CollectionIsEmptiedAndRefilledWithNewItems)
{
    auto columns = TCollection::Of<TColumn>();
    auto* a = static_cast<TColumn*>(columns->Add());
    a->Caption = "Symbol", a->Width = 80, a->Visible = true;
    auto* b = static_cast<TColumn*>(columns->Add());
    // Visible keeps its default of false here, so the pair covers both values of the flag.
    b->Caption = "Last", b->Width = 300;
    TMemoryStream s;
    WritePersistent(s, columns.get());
    EXPECT_EQ(s.Bytes(), Fixture("carrier_collection.bin"));

    auto read = TCollection::Of<TColumn>();
    // Three blank items stand against two in the stream: a read that appended would end with 5,
    // and one that refilled without trimming would end with 3.
    read->Add();
    read->Add();
    read->Add();
    s.SetPosition(0);
    ReadPersistent(s, read.get());
    ASSERT_EQ(read->Count(), 2);
    EXPECT_EQ(read->ItemAs<TColumn>(0)->Caption, "Symbol");
    EXPECT_EQ(read->ItemAs<TColumn>(0)->Width, 80);
    EXPECT_TRUE(read->ItemAs<TColumn>(0)->Visible);
    EXPECT_EQ(read->ItemAs<TColumn>(1)->Caption, "Last");
    EXPECT_EQ(read->ItemAs<TColumn>(1)->Width, 300);
    EXPECT_FALSE(read->ItemAs<TColumn>(1)->Visible);
}

TEST(Carrier, DamagedStreamIsAReadError)
{
    auto bytes = Fixture("carrier.bin");
    // Dropping 3 bytes leaves the beginning intact, so this covers a stream that ends too early,
    // unlike the five bytes below, which form no stream at all.
    bytes.resize(bytes.size() - 3);
    TMemoryStream s(bytes);
    TBoundsParams read;
    EXPECT_THROW(ReadPersistent(s, &read), EReadError);

    TMemoryStream notAStream(std::vector<uint8_t>{1, 2, 3, 4, 5});
    EXPECT_THROW(ReadPersistent(notAStream, &read), EReadError);
}

#include "CarrierTest.moc"

/*
 * Checks how the image list stores its pictures and reads them back. Three layouts are covered:
 * the zlib-packed one (Z), the plain image-list stream (N) and the older one with a size and a
 * count in front (L). Most tests use the same two small pictures, made by FillFixtureImages or
 * read from fixture files, and pass the result to ExpectFixtureImages. Others feed damaged data,
 * decode bitmaps with unusual colour masks, and send the list through the component stream.
 */
#include "base/controls/QvImageList.h"
#include "../WidgetApp.h"
#include "platform/ComponentStream.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

#include <QFile>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened is reported by EXPECT and gives empty bytes, because ASSERT cannot
// be used in a function that returns a value.
QByteArray Fixture(const char* name)
{
    QFile f(QStringLiteral(HV_TEST_DATA_DIR "/imagelist/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

TMemoryStream StreamOf(const QByteArray& bytes)
{
    return TMemoryStream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

QByteArray BytesOf(TMemoryStream& s)
{
    return QByteArray(reinterpret_cast<const char*>(s.Bytes().data()), s.GetSize());
}

// Two 4 x 3 images: red with its left column transparent, blue with its
// bottom row transparent (the fixtures hold the same).
void ExpectFixtureImages(const TQvImageList& list, const char* why)
{
    ASSERT_EQ(list.Count(), 2) << why;
    EXPECT_EQ(list.ImageSize(), QSize(4, 3)) << why;
    for (int i = 0; i < 2; ++i)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                // In the mask, index 1 stands for transparent and 0 for opaque. Colour is compared
                // only where the picture is opaque, and without its alpha byte.
                const bool transparent = i == 0 ? x == 0 : y == 2;
                EXPECT_EQ(list.MaskImage(i).pixelIndex(x, y), transparent ? 1 : 0) << why << i << x << y;
                if (!transparent) {
                    EXPECT_EQ(list.ColorImage(i).pixel(x, y) & 0xFFFFFF, i == 0 ? 0xFF0000u : 0x0000FFu) << why;
                }
            }
    // The combined picture must carry the mask as alpha: in the red one, column 0 is transparent
    // and column 1 opaque.
    EXPECT_EQ(qAlpha(list.Image(0).toImage().pixel(0, 1)), 0) << why;
    EXPECT_EQ(qAlpha(list.Image(0).toImage().pixel(1, 1)), 255) << why;
}

// The cell size is set before the pictures are added, so that each 4 x 3 picture makes one cell.
// Transparency comes from pixels of value 0, which have no alpha in ARGB32.
TQvImageList& FillFixtureImages(TQvImageList& list)
{
    list.SetWidth(4);
    list.SetHeight(3);
    QImage red(4, 3, QImage::Format_ARGB32), blue(4, 3, QImage::Format_ARGB32);
    red.fill(qRgb(255, 0, 0));
    blue.fill(qRgb(0, 0, 255));
    for (int y = 0; y < 3; ++y)
        red.setPixel(0, y, 0);
    for (int x = 0; x < 4; ++x)
        blue.setPixel(x, 2, 0);
    list.Add(red);
    list.Add(blue);
    return list;
}

} // namespace

TEST(QvImageList, ReadsEveryLayoutOfTheFixtures)
{
    WidgetTestApp();
    for (const char* name : {"native.bin", "zlib.bin", "legacy.bin"}) {
        TQvImageList list;
        // Layout L holds no cell size, so without these two calls its strip could not be cut into
        // 4 x 3 cells. The other layouts bring the size in their header.
        list.SetWidth(4);
        list.SetHeight(3);
        TMemoryStream s = StreamOf(Fixture(name));
        list.ReadData(s);
        ExpectFixtureImages(list, name);
    }
}

TEST(QvImageList, WritesLayoutZAndReadsItBack)
{
    WidgetTestApp();
    TQvImageList list;
    FillFixtureImages(list);
    TMemoryStream out;
    list.WriteData(out);
    const QByteArray bytes = BytesOf(out);
    // The ZLIB tag comes first, and the packed data follows directly with its own two-byte zlib
    // header.
    EXPECT_EQ(bytes.left(6), QByteArray::fromHex("5A4C4942789C"));

    // No size is set here: it must come from the stream.
    TQvImageList back;
    TMemoryStream in = StreamOf(bytes);
    back.ReadData(in);
    ExpectFixtureImages(back, "round trip");

    // The inflated stream is the image-list stream: header, colour and mask.
    const QByteArray il = list.WriteImageListStream();
    TImageListHeader head;
    std::memcpy(&head, il.constData(), sizeof head);
    EXPECT_EQ(il.left(4), QByteArray::fromHex("494C0101"));
    // Copies of the packed fields (a reference to one may be misaligned).
    const int count = head.Count, capacity = head.Capacity, width = head.Width, height = head.Height;
    const uint32_t bk = head.BkColor;
    const int flags = head.Flags;
    EXPECT_EQ(count, 2);
    EXPECT_EQ(capacity, 4);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 3);
    EXPECT_EQ(bk, ClrNone);
    EXPECT_EQ(flags, ilcMask | ilcColor32);
    // The header takes 28 bytes, and the colour bitmap begins right behind it as a complete BMP
    // file.
    EXPECT_EQ(il.mid(28, 2), QByteArray("BM"));

    // Layout N of the same stream.
    TQvImageList native;
    TMemoryStream n = StreamOf(il);
    native.ReadData(n);
    ExpectFixtureImages(native, "layout N");
}

TEST(QvImageList, LegacyLayoutRoundTrip)
{
    WidgetTestApp();
    TQvImageList list;
    FillFixtureImages(list);
    // Layout L as the test writes it: the two images side by side in one
    // bitmap, their masks in another.
    QImage colour(8, 3, QImage::Format_RGB32), mask(8, 3, QImage::Format_Mono);
    // The order of the two colours matters: index 1, transparent, has to be white in the stored
    // mask.
    mask.setColor(0, qRgb(0, 0, 0));
    mask.setColor(1, qRgb(255, 255, 255));
    for (int i = 0; i < 2; ++i)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                // Image i starts at column 4 * i, so column 2 of the second image goes to column 6
                // of the strip.
                colour.setPixel(4 * i + x, y, list.ColorImage(i).pixel(x, y));
                mask.setPixel(4 * i + x, y, list.MaskImage(i).pixelIndex(x, y));
            }
    const QByteArray image = EncodeBmp(colour);
    QByteArray legacy;
    // Layout L starts with the size of the colour bitmap in bytes and the number of images. The
    // size is what lets the reader find the mask behind the colour bitmap.
    const int32_t header[2] = {static_cast<int32_t>(image.size()), 2};
    legacy.append(reinterpret_cast<const char*>(header), sizeof header);
    legacy.append(image);
    legacy.append(EncodeBmp(mask));
    TQvImageList back;
    back.SetWidth(4);
    back.SetHeight(3);
    TMemoryStream s = StreamOf(legacy);
    back.ReadData(s);
    ExpectFixtureImages(back, "layout L");
}

TEST(QvImageList, LayoutChoiceAndBadData)
{
    WidgetTestApp();
    // Each entry breaks off at a different point. The IL one has 15 + 13 = 28 bytes, a complete
    // header with no bitmap after it; the last one claims a colour bitmap of 0x7FFFFFFF bytes that
    // the data does not hold.
    struct Case {
        const char* why;
        QByteArray bytes;
    } bad[] = {
        {"too short", QByteArray::fromHex("5A4C49")},
        {"damaged zlib", QByteArray::fromHex("5A4C4942789C0000FFFF")},
        {"IL with a truncated bitmap", QByteArray::fromHex("494C01010200040004000400030000") + QByteArray(13, '\0')},
        // Equal first int32s are read as layout L even with the tag.
        {"equal int32s with the tag", QByteArray::fromHex("5A4C49425A4C4942") + QByteArray(8, '\0')},
        {"legacy with a huge size", QByteArray::fromHex("FFFFFF7F02000000")},
    };
    for (const Case& c : bad) {
        TQvImageList list;
        // A picture is already in the list, so a count of 0 afterwards shows that a failed read
        // drops the old contents too.
        list.Add(QImage(16, 16, QImage::Format_RGB32));
        TMemoryStream s = StreamOf(c.bytes);
        EXPECT_THROW(list.ReadData(s), Exception) << c.why;
        EXPECT_EQ(list.Count(), 0) << c.why << ": the list stays empty";
    }
    // Legacy with fewer cells than N adds as many as there are cells.
    QByteArray legacy = Fixture("legacy.bin");
    // Byte 4 is the low byte of the image count. The strip has two cells, so a count of 9 must
    // give two images, and a count of 1 only the first.
    legacy[4] = 9;
    TQvImageList list;
    list.SetWidth(4);
    list.SetHeight(3);
    TMemoryStream s = StreamOf(legacy);
    list.ReadData(s);
    EXPECT_EQ(list.Count(), 2) << "two whole cells";
    legacy[4] = 1;
    TMemoryStream one = StreamOf(legacy);
    // Reads into the list that already holds two images: the count of 1 shows that reading
    // replaces them and does not append.
    list.ReadData(one);
    EXPECT_EQ(list.Count(), 1) << "stops after N";
}

// 32-bit pixels under colour masks of any width, up to all 32 bits.
TEST(QvImageList, BitFieldMasksOfEveryWidth)
{
    // The channel is the masked value scaled to 0..255. Half of a 32-bit mask gives 0x7FFFFFFF *
    // 255 / 0xFFFFFFFF, just under 127.5, so 127; the product does not fit in 32 bits. A one-bit
    // mask gives 0 or 255, and an empty mask gives 0 without a division by zero.
    const struct {
        uint32_t Mask, Pixel;
        int Channel;
    } cases[] = {
        {0xFFFFFFFFu, 0xFFFFFFFFu, 255},
        {0xFFFFFFFFu, 0x7FFFFFFFu, 127},
        {0x000000FFu, 0x80u, 128},
        {0x00000001u, 1, 255},
        {0u, 0xFFu, 0},
    };
    for (const auto& c : cases) {
        QByteArray bmp = QByteArray::fromHex("424D") + QByteArray(12, '\0');
        // The pixels follow the 14-byte file header, the 40-byte info header and three 4-byte
        // masks, at offset 66. The offset is stored at byte 10 of the file header.
        const uint32_t offBits = 14 + 40 + 12;
        std::memcpy(bmp.data() + 10, &offBits, 4);
        const int32_t info[] = {40, 1, 1, 0x00200001 /* one plane, 32 bits */, 3 /* bit fields */, 4, 0, 0, 0, 0};
        bmp.append(reinterpret_cast<const char*>(info), sizeof info);
        // The same mask serves red, green and blue, so looking at red alone is enough.
        const uint32_t masks[] = {c.Mask, c.Mask, c.Mask};
        bmp.append(reinterpret_cast<const char*>(masks), sizeof masks);
        bmp.append(reinterpret_cast<const char*>(&c.Pixel), 4);
        const QImage image = DecodeBmp(bmp, 0);
        ASSERT_EQ(image.size(), QSize(1, 1)) << std::hex << c.Mask;
        EXPECT_EQ(qRed(image.pixel(0, 0)), c.Channel) << std::hex << c.Mask << " " << c.Pixel;
    }
}

TEST(QvImageList, ComponentStreamCarriesTheBitmapProperty)
{
    WidgetTestApp();
    TQvImageList list;
    list.setObjectName("ilsTools");
    list.SetDesignPosition(24, 8);
    TMemoryStream empty;
    TWriter(empty).WriteRootComponent(&list);
    EXPECT_FALSE(BytesOf(empty).contains("Bitmap")) << "an empty list writes no bitmap";

    FillFixtureImages(list);
    TMemoryStream stream;
    TWriter(stream).WriteRootComponent(&list);
    const QByteArray bytes = BytesOf(stream);
    const int at = bytes.indexOf("Bitmap");
    ASSERT_GT(at, 0);
    // Name, vaBinary, 32-bit count, then the ZLIB tag.
    EXPECT_EQ(bytes.at(at + 6), char(10));
    EXPECT_EQ(bytes.mid(at + 11, 6), QByteArray::fromHex("5A4C4942789C"));

    TQvImageList back;
    // Writing left the position at the end, so it has to go back to the start before reading.
    stream.SetPosition(0);
    TReader(stream).ReadRootComponent(&back);
    ExpectFixtureImages(back, "component stream");
    EXPECT_EQ(back.DesignLeft(), 24);
    EXPECT_EQ(back.DesignTop(), 8);
}

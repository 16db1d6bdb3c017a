/*
 * Keeps a list of equally sized images, each a colour bitmap with a one-bit transparency mask, and
 * converts it to and from a binary stream. Writing tiles the images into one colour and one mask
 * bitmap behind a header and compresses the result; reading picks one of three layouts from the
 * first bytes. Both directions pass through the BMP routines here, and data that fails a check
 * raises EReadError. The image size decides how the bitmaps are cut: ReadImageListStream takes it
 * from the header, while ReadLegacy relies on the size already set.
 */
#include "base/controls/QvImageList.h"

#include "base/XvCompress.h"
#include "platform/ComponentStream.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cstring>

namespace {

constexpr char ReadFailed[] = "Failed to read ImageList data from stream";
constexpr char WriteFailed[] = "Failed to write ImageList data to stream";
constexpr uint32_t ZlibTag = 0x42494C5A; // "ZLIB" read as a little-endian int32
constexpr int TileCount = 4;             // images across the stored bitmap
// Bounds of what a stored list may hold, so damaged data cannot make the
// reader allocate without limit.
constexpr int MaxSide = 16384;
// The side limit alone would not bound the allocation: 16384 by 16384 is 268435456 pixels, four
// times this limit.
constexpr int64_t MaxPixels = 64LL * 1024 * 1024;
constexpr int64_t MaxInflated = 256LL * 1024 * 1024;

[[noreturn]] void Damaged()
{
    throw EReadError(ReadFailed);
}

// A little-endian value at a checked offset of the data.
template <typename T> T Get(const QByteArray& d, int64_t at)
{
    // Offsets are 64-bit so that adding a 32-bit field from the data to a base cannot wrap round
    // before this test.
    if (at < 0 || at + static_cast<int64_t>(sizeof(T)) > d.size())
        Damaged();
    T v;
    // Copying the bytes avoids an unaligned read, since the offset may be odd. They are taken in
    // the machine's own order, so this relies on a little-endian host, as does Put.
    std::memcpy(&v, d.constData() + at, sizeof v);
    return v;
}
uint16_t U16(const QByteArray& d, int64_t at)
{
    return Get<uint16_t>(d, at);
}
uint32_t U32(const QByteArray& d, int64_t at)
{
    return Get<uint32_t>(d, at);
}

// An empty mask of the size: black (0) opaque, white (1) transparent.
QImage NewMask(QSize size)
{
    QImage m(size, QImage::Format_Mono);
    m.setColor(0, qRgb(0, 0, 0));
    m.setColor(1, qRgb(255, 255, 255));
    m.fill(0);
    return m;
}

template <typename T> void Put(QByteArray& out, T value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The count of set bits and the shift of a bit-field mask.
void MaskShape(uint32_t mask, int& shift, int& bits)
{
    shift = 0;
    bits = 0;
    if (mask == 0)
        return;
    // Needs a set bit to stop at, hence the return for zero above. For 0x03E0 it shifts five
    // times, and the next loop then counts five bits.
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++bits;
    }
}

int Channel(uint32_t pixel, uint32_t mask)
{
    int shift, bits;
    MaskShape(mask, shift, bits);
    // A mask of zero means the channel is not stored; going on would divide by zero, as max would
    // be 0.
    if (bits == 0)
        return 0;
    // In 64 bits: a mask may have all 32 bits set. A mask with gaps counts
    // its lowest run of bits; values above it are taken as full.
    const uint64_t max = (uint64_t(1) << bits) - 1;
    const uint64_t v = std::min<uint64_t>((pixel & mask) >> shift, max);
    // Stretches the channel to 0..255, rounding down: in five bits 31 becomes 255 and 16 becomes
    // 16 * 255 / 31 = 131.
    return static_cast<int>(v * 255 / max);
}

} // namespace

// Builds a complete BMP file in memory: file header, 40-byte info header, a two-entry palette for
// one-bit images, then the rows. One-bit input stays one-bit; any other format is written with 32
// bits a pixel and without its alpha.
QByteArray EncodeBmp(const QImage& source)
{
    const bool mono = source.format() == QImage::Format_Mono || source.format() == QImage::Format_MonoLSB;
    const QImage image =
        mono ? source.convertToFormat(QImage::Format_Mono) : source.convertToFormat(QImage::Format_RGB32);
    const int w = image.width();
    const int h = image.height();
    const int bpp = mono ? 1 : 32;
    // Rows are padded to a multiple of four bytes: 33 one-bit pixels give (33 + 31) / 32 = 2
    // words, so 8 bytes.
    const int stride = ((w * bpp + 31) / 32) * 4;
    const int paletteSize = mono ? 8 : 0;
    const uint32_t offBits = 14 + 40 + paletteSize;
    QByteArray out;
    out.append("BM", 2);
    Put<uint32_t>(out, offBits + static_cast<uint32_t>(stride * h));
    Put<uint16_t>(out, 0);
    Put<uint16_t>(out, 0);
    Put<uint32_t>(out, offBits);
    Put<uint32_t>(out, 40);
    Put<int32_t>(out, w);
    Put<int32_t>(out, h); // bottom-up
    Put<uint16_t>(out, 1);
    Put<uint16_t>(out, static_cast<uint16_t>(bpp));
    Put<uint32_t>(out, 0); // BI_RGB
    Put<uint32_t>(out, static_cast<uint32_t>(stride * h));
    Put<int32_t>(out, 0);
    Put<int32_t>(out, 0);
    Put<uint32_t>(out, mono ? 2 : 0);
    Put<uint32_t>(out, 0);
    if (mono) {
        // Entry 0 black, entry 1 white, as the image's own colour table says.
        const QRgb c0 = image.colorCount() > 0 ? image.color(0) : qRgb(0, 0, 0);
        const QRgb c1 = image.colorCount() > 1 ? image.color(1) : qRgb(255, 255, 255);
        // The palette written is fixed as black, then white, so an image whose entry 0 is the
        // lighter one gets its bits inverted. With white as entry 0, a pixel of index 0 is written
        // as 1 and keeps its look.
        const bool swap = qGray(c0) > qGray(c1);
        Put<uint32_t>(out, 0x00000000);
        Put<uint32_t>(out, 0x00FFFFFF);
        for (int y = h - 1; y >= 0; --y) {
            QByteArray row(stride, '\0');
            for (int x = 0; x < w; ++x) {
                const bool white = (image.pixelIndex(x, y) == 1) != swap;
                // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
                if (white)
                    row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
            }
            out.append(row);
        }
        return out;
    }
    for (int y = h - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // The top byte of an RGB32 pixel holds 0xFF in Qt and is cleared for the file. Rows of
        // 32-bit pixels need no padding.
        for (int x = 0; x < w; ++x)
            Put<uint32_t>(out, line[x] & 0x00FFFFFF);
    }
    return out;
}

// Reads a BMP that starts at offset inside d; the pixel position in its header counts from there,
// not from the start of d. end, if given, receives the position just after the pixels, which is
// how a caller finds a second bitmap stored behind the first. The result is RGB32 whatever the
// stored depth.
QImage DecodeBmp(const QByteArray& d, int offset, int* end)
{
    const int64_t base = offset;
    if (U16(d, base) != 0x4D42) // "BM"
        Damaged();
    const uint32_t offBits = U32(d, base + 10);
    const int64_t info = base + 14;
    const uint32_t infoSize = U32(d, info);
    if (infoSize < 40)
        Damaged();
    const int32_t w = static_cast<int32_t>(U32(d, info + 4));
    const int32_t rawH = static_cast<int32_t>(U32(d, info + 8));
    const int bpp = U16(d, info + 14);
    const uint32_t compression = U32(d, info + 16);
    uint32_t clrUsed = U32(d, info + 32);
    const bool topDown = rawH < 0;
    // A negative height marks rows stored from the top down. It is negated in 64 bits because the
    // lowest 32-bit value has no positive counterpart.
    const int64_t h = topDown ? -static_cast<int64_t>(rawH) : rawH;
    if (w <= 0 || h <= 0 || w > MaxSide || h > MaxSide || static_cast<int64_t>(w) * h > MaxPixels)
        Damaged();
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        Damaged();
    uint32_t masks[3] = {0, 0, 0};
    if (compression == 3 && (bpp == 16 || bpp == 32)) { // bit fields follow the 40-byte header
        for (int i = 0; i < 3; ++i)
            masks[i] = U32(d, info + 40 + 4 * i);
    } else if (compression != 0) {
        Damaged();
    } else if (bpp == 16) {
        // Without bit fields a 16-bit pixel has five bits for each channel and leaves the top bit
        // unused.
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else if (bpp == 32) {
        masks[0] = 0x00FF0000, masks[1] = 0x0000FF00, masks[2] = 0x000000FF;
    }
    std::vector<QRgb> palette;
    if (bpp <= 8) {
        // Zero stands for a full palette, and a larger count than the depth can address is cut
        // down to it, 16 entries at 4 bits, which also bounds the loop.
        if (clrUsed == 0 || clrUsed > (1u << bpp))
            clrUsed = 1u << bpp;
        const int64_t at = info + infoSize;
        for (uint32_t i = 0; i < clrUsed; ++i) {
            // An entry is stored as blue, green, red and a spare byte, so red ends up in bits 16
            // to 23 of the value.
            const uint32_t c = U32(d, at + 4 * i);
            palette.push_back(qRgb((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
        }
    }
    const int64_t stride = ((static_cast<int64_t>(w) * bpp + 31) / 32) * 4;
    const int64_t bits = base + offBits;
    // Covers the whole pixel block at once; the loops below read the rows without further checks.
    if (bits < base || bits + stride * h > d.size())
        Damaged();
    QImage image(w, static_cast<int>(h), QImage::Format_RGB32);
    for (int64_t row = 0; row < h; ++row) {
        const int y = static_cast<int>(topDown ? row : h - 1 - row);
        const auto* src = reinterpret_cast<const uint8_t*>(d.constData() + bits + row * stride);
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            switch (bpp) {
            case 1:
            case 4:
            case 8: {
                const int perByte = 8 / bpp;
                // Pixels are packed from the high bits down: at 4 bits, x = 0 gives a shift of 4
                // and x = 1 a shift of 0.
                const int shift = 8 - bpp * (1 + x % perByte);
                const uint32_t index = (src[x / perByte] >> shift) & ((1u << bpp) - 1);
                // The palette may be shorter than the depth allows, so an index past its end is
                // drawn black.
                dst[x] = index < palette.size() ? palette[index] : qRgb(0, 0, 0);
                break;
            }
            case 16: {
                const uint32_t p = src[2 * x] | (src[2 * x + 1] << 8);
                dst[x] = qRgb(Channel(p, masks[0]), Channel(p, masks[1]), Channel(p, masks[2]));
                break;
            }
            case 24: dst[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]); break;
            default: {
                uint32_t p;
                std::memcpy(&p, src + 4 * x, 4);
                dst[x] = qRgb(Channel(p, masks[0]), Channel(p, masks[1]), Channel(p, masks[2]));
                break;
            }
            }
        }
    }
    if (end)
        *end = static_cast<int>(bits + stride * h);
    return image;
}

// ---------------------------------------------------------------------------
// TQvImageList

TQvImageList::TQvImageList(QObject* owner) : TComponent(owner)
{
}

void TQvImageList::SetWidth(int value)
{
    if (value == FWidth || value <= 0 || value > MaxSide)
        return;
    FWidth = value;
    // The stored images have the old size and would no longer fit the cells. Setting the same or
    // an out-of-range value returns earlier and keeps them; SetHeight works the same way.
    Clear();
}

void TQvImageList::SetHeight(int value)
{
    if (value == FHeight || value <= 0 || value > MaxSide)
        return;
    FHeight = value;
    Clear();
}

void TQvImageList::Clear()
{
    FImages.clear();
}

void TQvImageList::SetDesignPosition(int left, int top)
{
    FDesignLeft = left;
    FDesignTop = top;
}

void TQvImageList::AddEntry(const QImage& color, const QImage& mask)
{
    // Fixes both formats for the whole list; Image and WriteImageListStream depend on it when they
    // read the mask as a pixel index of 0 or 1.
    FImages.push_back({color.convertToFormat(QImage::Format_RGB32), mask.convertToFormat(QImage::Format_Mono)});
}

int TQvImageList::Add(const QImage& image, const QImage& mask)
{
    // An image of another size is cropped or padded at the right and bottom, not scaled.
    const QImage sized = image.size() == ImageSize() ? image : image.copy(0, 0, FWidth, FHeight);
    QImage m;
    if (!mask.isNull()) {
        m = mask.copy(0, 0, FWidth, FHeight).convertToFormat(QImage::Format_Mono);
    } else {
        // Without a mask, one is derived from the alpha channel. It can only be on or off, so
        // alpha 127 becomes transparent and 128 opaque; an image without alpha comes out fully
        // opaque.
        m = NewMask(ImageSize());
        const QImage argb = sized.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < FHeight; ++y)
            for (int x = 0; x < FWidth; ++x)
                m.setPixel(x, y, qAlpha(argb.pixel(x, y)) < 128 ? 1 : 0);
    }
    AddEntry(sized, m);
    return Count() - 1;
}

int TQvImageList::AddMasked(const QImage& image, QRgb transparent)
{
    QImage m = NewMask(ImageSize());
    // Only the colour bits are compared, so transparent matches whether or not its alpha byte is
    // set.
    for (int y = 0; y < FHeight; ++y)
        for (int x = 0; x < FWidth; ++x)
            m.setPixel(x, y, (image.pixel(x, y) & 0xFFFFFF) == (transparent & 0xFFFFFF) ? 1 : 0);
    return Add(image, m);
}

QImage TQvImageList::ColorImage(int index) const
{
    // An index out of range gives a null image rather than an error, as in MaskImage; Image
    // returns a null pixmap.
    return index >= 0 && index < Count() ? FImages[static_cast<size_t>(index)].Color : QImage();
}

QImage TQvImageList::MaskImage(int index) const
{
    return index >= 0 && index < Count() ? FImages[static_cast<size_t>(index)].Mask : QImage();
}

QPixmap TQvImageList::Image(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    const TEntry& e = FImages[static_cast<size_t>(index)];
    // The stored colour has no alpha, so the conversion makes each pixel opaque, and the loop then
    // clears those whose mask bit is set.
    QImage argb = e.Color.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (e.Mask.pixelIndex(x, y) == 1)
                argb.setPixel(x, y, 0);
    return QPixmap::fromImage(argb);
}

QByteArray TQvImageList::WriteImageListStream() const
{
    const int count = Count();
    // The header holds the count in 16 bits.
    if (count > 0xFFFF)
        throw EWriteError(WriteFailed);
    // Rounds the count up to full rows of four: 5 images give (5 + 3) / 4 * 4 = 8, hence two rows.
    // An empty list still gets one row, so the bitmaps never have zero height, which DecodeBmp
    // would refuse.
    const int capacity = std::max(TileCount, (count + TileCount - 1) / TileCount * TileCount);
    TImageListHeader head{};
    head.Magic = 0x4C49;
    head.Version = 0x0101;
    head.Count = static_cast<uint16_t>(count);
    head.Capacity = static_cast<uint16_t>(capacity);
    head.Grow = TileCount;
    head.Width = static_cast<uint16_t>(FWidth);
    head.Height = static_cast<uint16_t>(FHeight);
    head.BkColor = ClrNone;
    head.Flags = ilcMask | ilcColor32;
    for (int16_t& o : head.Overlays)
        o = -1;
    QImage color(FWidth * TileCount, FHeight * (capacity / TileCount), QImage::Format_RGB32);
    color.fill(Qt::black);
    QImage mask = NewMask(color.size());
    QPainter painter(&color);
    for (int i = 0; i < count; ++i) {
        // Images fill the grid row by row: number 5 lands in column 1 of row 1.
        // ReadImageListStream cuts them out in the same order.
        const int x = (i % TileCount) * FWidth;
        const int y = (i / TileCount) * FHeight;
        painter.drawImage(x, y, FImages[static_cast<size_t>(i)].Color);
        const QImage& m = FImages[static_cast<size_t>(i)].Mask;
        for (int my = 0; my < FHeight; ++my)
            for (int mx = 0; mx < FWidth; ++mx)
                mask.setPixel(x + mx, y + my, m.pixelIndex(mx, my));
    }
    // Painting must be finished before EncodeBmp reads the bitmap.
    painter.end();
    QByteArray out(reinterpret_cast<const char*>(&head), sizeof head);
    // No length is stored between the two bitmaps; the reader takes the end of the colour bitmap
    // as the start of the mask.
    out.append(EncodeBmp(color));
    out.append(EncodeBmp(mask));
    return out;
}

void TQvImageList::ReadImageListStream(const QByteArray& d)
{
    // Clearing comes before the checks, so damaged data leaves the list empty. The image size is
    // taken over only once they have passed.
    Clear();
    if (d.size() < static_cast<qsizetype>(sizeof(TImageListHeader)))
        Damaged();
    TImageListHeader head;
    std::memcpy(&head, d.constData(), sizeof head);
    if (head.Magic != 0x4C49 || head.Width == 0 || head.Height == 0 || head.Width > MaxSide || head.Height > MaxSide)
        Damaged();
    int end = 0;
    const QImage color = DecodeBmp(d, sizeof head, &end);
    QImage mask;
    if (head.Flags & ilcMask) {
        // A set mask bit (white) is transparent.
        mask = DecodeBmp(d, end, &end);
    }
    // The column count comes from the bitmap, not from TileCount, so lists tiled with another
    // width can be read: a bitmap 160 wide with images of 16 has ten columns.
    const int perRow = color.width() / head.Width;
    const int rows = color.height() / head.Height;
    // A bitmap narrower than one image would lead to a division by zero below, and too high a
    // count to cells outside the bitmap.
    if (perRow == 0 || head.Count > perRow * rows)
        Damaged();
    // Equal sizes let the loop below read the mask at the colour bitmap's coordinates without a
    // bounds check.
    if (!mask.isNull() && mask.size() != color.size())
        Damaged();
    FWidth = head.Width;
    FHeight = head.Height;
    for (int i = 0; i < head.Count; ++i) {
        const QRect cell((i % perRow) * FWidth, (i / perRow) * FHeight, FWidth, FHeight);
        // Starts fully opaque and stays so when the data has no mask bitmap.
        QImage m = NewMask(ImageSize());
        if (!mask.isNull())
            for (int y = 0; y < FHeight; ++y)
                for (int x = 0; x < FWidth; ++x)
                    m.setPixel(x, y, qGray(mask.pixel(cell.left() + x, cell.top() + y)) > 127 ? 1 : 0);
        AddEntry(color.copy(cell), m);
    }
}

void TQvImageList::ReadLegacy(const QByteArray& d)
{
    Clear();
    // This layout starts with the byte size of the colour bitmap and the image count. The colour
    // bitmap follows at byte 8 and the mask at 8 + s. No image size is stored, so Width and Height
    // must be set before reading.
    const int32_t s = static_cast<int32_t>(U32(d, 0));
    const int32_t n = static_cast<int32_t>(U32(d, 4));
    if (s < 0 || n < 0 || 8 + static_cast<int64_t>(s) > d.size())
        Damaged();
    const QImage color = DecodeBmp(d, 8);
    const QImage mask = DecodeBmp(d, 8 + s);
    const int columns = color.width() / FWidth;
    const int rows = color.height() / FHeight;
    int added = 0;
    // Stops at the stored count or at the end of the grid, whichever comes first; a count larger
    // than the grid yields fewer images and no error.
    for (int row = 0; row < rows && added < n; ++row)
        for (int col = 0; col < columns && added < n; ++col, ++added) {
            const QRect cell(col * FWidth, row * FHeight, FWidth, FHeight);
            QImage m = NewMask(ImageSize());
            for (int y = 0; y < FHeight; ++y)
                for (int x = 0; x < FWidth; ++x) {
                    const QPoint p(cell.left() + x, cell.top() + y);
                    // The mask may be smaller than the colour bitmap here; pixels it does not
                    // cover stay opaque.
                    if (mask.rect().contains(p))
                        m.setPixel(x, y, qGray(mask.pixel(p)) > 127 ? 1 : 0);
                }
            AddEntry(color.copy(cell), m);
        }
}

void TQvImageList::WriteData(TStream& stream) const
{
    const uint8_t tag[4] = {0x5A, 0x4C, 0x49, 0x42};
    // The tag goes out uncompressed ahead of the packed data; ReadData recognises the layout by
    // it.
    stream.WriteBuffer(tag, 4);
    const QByteArray data = WriteImageListStream();
    TCompressionStream z(stream);
    z.WriteBuffer(data.constData(), data.size());
    z.Finish();
}

void TQvImageList::ReadData(TStream& stream)
{
    Clear();
    const int64_t start = stream.GetPosition();
    // The list is taken to reach to the end of the stream, as no total length is stored.
    const int64_t available = stream.GetSize() - start;
    if (available < 8) {
        // Too short for any layout's header.
        Damaged();
    }
    // Two words are read to tell the layouts apart, then the position is set back so that each
    // branch starts from the beginning. If both words are equal, the data is read as the legacy
    // layout whatever their value.
    const uint32_t a = stream.ReadValue<uint32_t>();
    const uint32_t b = stream.ReadValue<uint32_t>();
    stream.SetPosition(start);
    auto readRest = [&](int64_t skip) {
        stream.SetPosition(start + skip);
        QByteArray bytes(static_cast<qsizetype>(available - skip), '\0');
        stream.ReadBuffer(bytes.data(), bytes.size());
        return bytes;
    };
    if (a != b && a == ZlibTag) {
        stream.SetPosition(start + 4);
        TDecompressionStream z(stream);
        QByteArray data;
        char buffer[65536];
        for (;;) {
            const int64_t n = z.Read(buffer, sizeof buffer);
            if (n <= 0)
                break;
            // Tested before each block is added, so a small stream that unpacks to a huge size is
            // stopped at the limit.
            if (data.size() + n > MaxInflated)
                Damaged();
            data.append(buffer, static_cast<qsizetype>(n));
        }
        ReadImageListStream(data);
    } else if (a != b && (a & 0xFF) == 0x49 && ((a >> 8) & 0xFF) == 0x4C) {
        // The low two bytes match the header's Magic, 0x4C49, so this is the same layout without
        // compression.
        ReadImageListStream(readRest(0));
    } else {
        ReadLegacy(readRest(0));
    }
}

void TQvImageList::DefineProperties(TFiler& filer)
{
    // The last argument tells the filer whether there is something to store: a position of 0 and
    // an empty list are left out.
    filer.DefineProperty(
        "Left", [this](TReader& r) { FDesignLeft = r.ReadInteger(); },
        [this](TWriter& w) { w.WriteInteger(static_cast<int32_t>(FDesignLeft)); }, FDesignLeft != 0);
    filer.DefineProperty(
        "Top", [this](TReader& r) { FDesignTop = r.ReadInteger(); },
        [this](TWriter& w) { w.WriteInteger(static_cast<int32_t>(FDesignTop)); }, FDesignTop != 0);
    filer.DefineBinaryProperty(
        "Bitmap", [this](TStream& s) { ReadData(s); }, [this](TStream& s) { WriteData(s); }, Count() > 0);
}

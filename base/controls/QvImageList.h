#pragma once
// The image list of the forms: images of one size with their masks, stored
// in the form data as one binary property "Bitmap" in one of three layouts:
//
//   Z (written)  "ZLIB" (5A 4C 49 42), then one zlib stream (default level)
//                of the image-list stream below
//   N (read)     the image-list stream itself, beginning with "IL"
//   L (read)     int32 S, int32 N, an image bitmap of S bytes in BMP file
//                form (a grid of cells), then the mask bitmap in BMP form
//
// The image-list stream: a 28-byte header (magic "IL", version 0x0101,
// image count, capacity, grow step, width, height, background colour,
// flags, four overlay indices; all little-endian), the colour bitmap in BMP
// file form, and with the mask flag the monochrome mask bitmap (a set bit
// is transparent). Images lie in a grid four cells wide.
#include "base/controls/QvImages.h"
#include "platform/Colors.h"
#include "platform/Persistent.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <vector>

class TStream;

#pragma pack(push, 1)
struct TImageListHeader {
    uint16_t Magic;   // 0x4C49, the bytes "IL"
    uint16_t Version; // 0x0101
    uint16_t Count;
    uint16_t Capacity;
    uint16_t Grow;
    uint16_t Width;
    uint16_t Height;
    uint32_t BkColor;
    uint16_t Flags;
    int16_t Overlays[4];
};
#pragma pack(pop)
static_assert(sizeof(TImageListHeader) == 28, "image-list stream header");

constexpr uint16_t ilcMask = 0x0001;
constexpr uint16_t ilcColor32 = 0x0020;
constexpr uint32_t ClrNone = 0xFFFFFFFF;

class TQvImageList : public TComponent, public IQvImageList {
    Q_OBJECT
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)

public:
    explicit TQvImageList(QObject* owner = nullptr);

    int Width() const { return FWidth; }
    // Changing the size clears the list.
    void SetWidth(int value);
    int Height() const { return FHeight; }
    void SetHeight(int value);
    int Count() const { return static_cast<int>(FImages.size()); }
    void Clear();
    // Adds an image of the list's size; the mask (white = transparent) is
    // taken from the image's alpha channel when none is given. Answers its index.
    int Add(const QImage& image, const QImage& mask = QImage());
    // Adds with the pixels of the colour transparent.
    int AddMasked(const QImage& image, QRgb transparent);
    // The colour image (RGB32) and its mask (Format_Mono, 1 = transparent).
    QImage ColorImage(int index) const;
    QImage MaskImage(int index) const;

    // IQvImageList
    QSize ImageSize() const override { return {FWidth, FHeight}; }
    int ImageCount() const override { return Count(); }
    QPixmap Image(int index) const override;

    // The design position of a non-visual component on its form.
    int DesignLeft() const { return FDesignLeft; }
    int DesignTop() const { return FDesignTop; }
    void SetDesignPosition(int left, int top);

    void DefineProperties(TFiler& filer) override;
    // Writes layout Z.
    void WriteData(TStream& stream) const;
    // Reads any of the three layouts; EReadError when the data is damaged.
    void ReadData(TStream& stream);

    // The image-list stream of the list and its reader (public for tests).
    QByteArray WriteImageListStream() const;
    void ReadImageListStream(const QByteArray& data);
    void ReadLegacy(const QByteArray& data);

private:
    struct TEntry {
        QImage Color; // RGB32
        QImage Mask;  // Mono, 1 = transparent
    };
    void AddEntry(const QImage& color, const QImage& mask);

    int FWidth = 16;
    int FHeight = 16;
    int FDesignLeft = 0;
    int FDesignTop = 0;
    std::vector<TEntry> FImages;
};

// BMP file form (file header, info header, palette, bits) of an image:
// 32 bits per pixel, or 1 bit (black, white) for a Format_Mono image.
QByteArray EncodeBmp(const QImage& image);
// Decodes BMP file form at data[offset..]: 1, 4, 8, 16, 24 and 32 bits per
// pixel, bottom-up or top-down, uncompressed (or bit fields for 16 and 32
// bits); answers an RGB32 image and the offset just past its bits. Raises
// EReadError on damaged or oversized data.
QImage DecodeBmp(const QByteArray& data, int offset, int* end = nullptr);

// Picture encoders of chart exports: bitmaps through Qt, JPEG through
// libjpeg, GIF through giflib. libjpeg reports errors through a callback
// that must not return; it jumps back to the encoder, which raises.
#include "chart/ChartPictures.h"

#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

#include <QBuffer>
#include <QDate>
#include <QGuiApplication>
#include <QHash>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>

namespace {

using TPictureWriter = void (*)(TStream&, const QImage&);

// The bitmap is encoded in memory first, so a failed save raises before anything reaches Stream.
// The conversion to RGB888 is what makes the file 24-bit, whatever format Image has.
void WriteBitmap(TStream& Stream, const QImage& Image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!Image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP"))
        throw EPictureError("The bitmap could not be written");
    Stream.WriteBuffer(bytes.constData(), bytes.size());
}

struct TJpegError {
    // Must stay the first member: libjpeg only knows the address of Manager, and JpegErrorExit
    // casts that address back to the whole TJpegError.
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
    // The encoded bytes; kept here so that they outlive a jump.
    unsigned char* Output = nullptr;
    unsigned long Size = 0;
};

// Runs inside libjpeg when it meets a fatal error. The message is formatted before the jump, while
// the library's error state is at hand, and WriteJpeg puts it into the exception.
void JpegErrorExit(j_common_ptr Info)
{
    auto* error = reinterpret_cast<TJpegError*>(Info->err);
    (*Info->err->format_message)(Info, error->Message);
    std::longjmp(error->Jump, 1);
}

// Colour JPEG at quality 100 with the accurate transform.
void WriteJpeg(TStream& Stream, const QImage& Image)
{
    const QImage rgb = Image.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info{};
    TJpegError error{};
    info.err = jpeg_std_error(&error.Manager);
    // Set after jpeg_std_error, which fills in the default handlers; the default error_exit would
    // end the whole process.
    error.Manager.error_exit = JpegErrorExit;
    // Nothing with a destructor lives between here and the jump target.
    if (setjmp(error.Jump)) {
        jpeg_destroy_compress(&info);
        std::free(error.Output);
        throw EPictureError(std::string("The JPEG picture could not be written: ") + error.Message);
    }
    jpeg_create_compress(&info);
    // libjpeg allocates the output with malloc, enlarges it as needed and stores its address and
    // length through these two pointers. The caller has to release it with std::free, on success
    // as well as after a jump.
    jpeg_mem_dest(&info, &error.Output, &error.Size);
    info.image_width = static_cast<JDIMENSION>(rgb.width());
    info.image_height = static_cast<JDIMENSION>(rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set before; quality and dct_method come
    // after, because this call would overwrite them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    info.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, which is what ends the loop. The const_cast
    // only satisfies the signature, as the library reads the row without changing it.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The bytes move into a vector and the malloc block is freed before the stream is written, so
    // an exception from WriteBuffer cannot leak the block.
    const std::vector<uint8_t> bytes(error.Output, error.Output + error.Size);
    std::free(error.Output);
    Stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// The colours of an image in at most 256 entries: the image's own when it
// has that few (charts mostly do), else a 6x6x6 cube.
struct TPalette {
    std::vector<QRgb> Colors;
    // Maps a colour without its alpha byte to its position in Colors; consulted only while Cube is
    // false.
    QHash<QRgb, uint8_t> Exact;
    bool Cube = false;

    explicit TPalette(const QImage& Image)
    {
        for (int y = 0; y < Image.height() && !Cube; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(Image.constScanLine(y));
            for (int x = 0; x < Image.width(); ++x) {
                const QRgb c = line[x] & 0xFFFFFF;
                if (Exact.contains(c))
                    continue;
                // Reached by the 257th distinct colour, since known ones were skipped above. The
                // break leaves the row and the loop condition on Cube stops the remaining rows.
                if (Colors.size() == 256) {
                    Cube = true;
                    break;
                }
                Exact.insert(c, static_cast<uint8_t>(Colors.size()));
                Colors.push_back(c);
            }
        }
        // Six levels per channel, 0, 51, 102 and so on to 255, make 216 colours. Blue runs
        // fastest, then green, then red, and IndexOf relies on this order.
        if (Cube) {
            Colors.clear();
            for (int r = 0; r < 6; ++r)
                for (int g = 0; g < 6; ++g)
                    for (int b = 0; b < 6; ++b)
                        Colors.push_back(qRgb(r * 51, g * 51, b * 51));
        }
        // giflib takes colour maps of a power of two entries.
        size_t size = 2;
        // Rounds the count up, 5 colours to 8 and the 216 of the cube to 256. The added entries
        // are black and no pixel refers to them.
        while (size < Colors.size())
            size *= 2;
        Colors.resize(size, 0);
    }

    uint8_t IndexOf(QRgb Color) const
    {
        if (!Cube)
            return Exact.value(Color & 0xFFFFFF);
        // Adding 25 rounds to the nearest level: 25 gives 0 and 26 gives 1. The colour (255, 128,
        // 0) has levels 5, 3 and 0, so its index is 5 * 36 + 3 * 6 + 0 = 198.
        const auto level = [](int v) { return (v + 25) / 51; };
        return static_cast<uint8_t>(level(qRed(Color)) * 36 + level(qGreen(Color)) * 6 + level(qBlue(Color)));
    }
};

// giflib's write callback: UserData is the string given to EGifOpen, and returning Length reports
// that everything was taken.
int GifOutput(GifFileType* File, const GifByteType* Data, int Length)
{
    static_cast<std::string*>(File->UserData)->append(reinterpret_cast<const char*>(Data), static_cast<size_t>(Length));
    return Length;
}

void CheckGif(int Result, GifFileType* File, const char* Step)
{
    if (Result != GIF_OK) {
        // The code is read before the close, because EGifCloseFile frees File. After a failed
        // check the handle is gone, and the exception keeps the caller from using it again.
        const int code = File->Error;
        int closeError = 0;
        EGifCloseFile(File, &closeError);
        const char* text = GifErrorString(code);
        throw EPictureError(std::string("The GIF picture could not be written (") + Step + "): " + (text ? text : "?"));
    }
}

// One frame, a global colour map and a comment extension with the service line.
void WriteGif(TStream& Stream, const QImage& Image)
{
    // TPalette and the row loop below read scan lines as QRgb values, which needs a format of 32
    // bits per pixel.
    const QImage rgb = Image.convertToFormat(QImage::Format_RGB32);
    const TPalette palette(rgb);
    std::vector<GifColorType> colors(palette.Colors.size());
    for (size_t i = 0; i < colors.size(); ++i)
        colors[i] = {static_cast<GifByteType>(qRed(palette.Colors[i])),
                     static_cast<GifByteType>(qGreen(palette.Colors[i])),
                     static_cast<GifByteType>(qBlue(palette.Colors[i]))};
    std::string bytes;
    int error = 0;
    GifFileType* file = EGifOpen(&bytes, GifOutput, &error);
    if (!file)
        throw EPictureError("The GIF picture could not be written");
    // Selects GIF89a, the version that defines comment extensions.
    EGifSetGifVersion(file, true);
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colors.size()), colors.data());
    const int put = EGifPutScreenDesc(file, rgb.width(), rgb.height(), 8, 0, map);
    // giflib keeps its own copy of the map, so this one is released at once, before CheckGif can
    // raise.
    GifFreeMapObject(map);
    CheckGif(put, file, "screen");
    const std::string comment = QStringToCodePage(ServiceLine(QGuiApplication::applicationDisplayName()));
    // A comment is written in blocks of at most 255 bytes.
    CheckGif(EGifPutExtensionLeader(file, COMMENT_EXT_FUNC_CODE), file, "comment");
    // A comment of 300 bytes goes out as blocks of 255 and 45; an empty one writes no block.
    for (size_t at = 0; at < comment.size(); at += 255) {
        const size_t n = std::min<size_t>(255, comment.size() - at);
        CheckGif(EGifPutExtensionBlock(file, static_cast<int>(n), comment.data() + at), file, "comment");
    }
    CheckGif(EGifPutExtensionTrailer(file), file, "comment");
    // No local colour map is passed, so the frame uses the global one written with the screen
    // descriptor.
    CheckGif(EGifPutImageDesc(file, 0, 0, rgb.width(), rgb.height(), false, nullptr), file, "frame");
    std::vector<GifPixelType> line(static_cast<size_t>(rgb.width()));
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            line[static_cast<size_t>(x)] = palette.IndexOf(pixels[x]);
        CheckGif(EGifPutLine(file, line.data(), rgb.width()), file, "frame");
    }
    // Closing writes the GIF trailer, so the string is complete only after this call.
    if (EGifCloseFile(file, &error) != GIF_OK)
        throw EPictureError(std::string("The GIF picture could not be written: ") + GifErrorString(error));
    Stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

struct TPictureFormat {
    const char* Extension;
    TPictureWriter Write;
};

// Sorted by extension.
const TPictureFormat PictureFormats[] = {
    {".bmp", WriteBitmap}, {".dib", WriteBitmap}, {".gif", WriteGif},
    {".jpeg", WriteJpeg},  {".jpg", WriteJpeg},   {".rle", WriteBitmap},
};

const TPictureFormat* FindFormat(const QString& Extension)
{
    for (const TPictureFormat& f : PictureFormats)
        if (Extension.compare(QLatin1String(f.Extension), Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

} // namespace

// Pairs of description and pattern separated by bars. The extensions .dib and .rle are accepted by
// WritePicture but not offered here.
QString GetImageSaveFilter()
{
    return QStringLiteral("GIF Image (*.gif)|*.gif|Bitmaps (*.bmp)|*.bmp|JPEG Image File (*.jpg;*.jpeg)|*.jpg;*.jpeg");
}

bool IsPictureExtension(const QString& Extension)
{
    return FindFormat(Extension) != nullptr;
}

// The writers build the whole picture in memory before they touch Stream, so an encoding error
// leaves no partial picture in it.
bool WritePicture(TStream& Stream, const QImage& Image, const QString& Extension)
{
    const TPictureFormat* format = FindFormat(Extension);
    if (!format)
        return false;
    format->Write(Stream, Image);
    return true;
}

QString ServiceLine(const QString& Name)
{
    return QStringLiteral("A service of %1, ").arg(Name) + QDate::currentDate().toString(QStringLiteral("yyyy"));
}

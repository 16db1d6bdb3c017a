// Fuzz target over the image list's stream reader (its bitmaps in every
// layout) and the bitmap reader alone: any input ends in an image list or
// an Exception, never a crash or a sanitizer report.
#include "base/controls/QvImageList.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

#include <QGuiApplication>

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_image_list";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    try {
        DecodeBmp(bytes, 0);
    } catch (const Exception&) {
    }
    try {
        TQvImageList list;
        TMemoryStream s(std::vector<uint8_t>(data, data + size));
        list.ReadData(s);
    } catch (const Exception&) {
    }
    return 0;
}

/*
 * Converts between single-byte code page text and UTF-16, and copies text into and out of
 * fixed-size character fields. Decode holds the mapping of a byte; Encode has no table of its own
 * but searches Decode's results, so a change to Decode changes both directions. Decode's 0 for an
 * undefined byte is a marker that CodePageDecode turns into U+FFFD.
 */
#include "platform/CodePage.h"

#include <QList>

#include <cstring>

namespace {

// Windows-1252 bytes 0x80..0x9F; 0 marks an undefined byte.
constexpr char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t Decode(unsigned char b, TCodePage cp)
{
    if (b < 0x80)
        return b;
    // Thai bytes from 0x80 up are settled entirely in this block and never reach the Windows-1252
    // table; 0xA1, for example, gives 0x0E00 + 1 = U+0E01.
    if (cp == TCodePage::Thai874) {
        switch (b) {
        case 0x80: return 0x20AC;
        case 0x85: return 0x2026;
        case 0x91: return 0x2018;
        case 0x92: return 0x2019;
        case 0x93: return 0x201C;
        case 0x94: return 0x201D;
        case 0x95: return 0x2022;
        case 0x96: return 0x2013;
        case 0x97: return 0x2014;
        case 0xA0: return 0x00A0;
        default: break;
        }
        // Thai letters, except the bytes the code page leaves undefined.
        if (b >= 0xA1 && b <= 0xFB && !(b >= 0xDB && b <= 0xDE))
            return char16_t(0x0E00 + (b - 0xA0));
        return 0;
    }
    if (b < 0xA0)
        return kCp1252High[b - 0x80];
    return b;
}

} // namespace

void CodePageDecode(std::string_view bytes, char16_t* out, TCodePage cp)
{
    for (unsigned char b : bytes) {
        // Only a nonzero byte that decodes to 0 is undefined; a real zero byte stays U+0000.
        const char16_t c = Decode(b, cp);
        *out++ = c == 0 && b != 0 ? char16_t(0xFFFD) : c;
    }
}

QString CodePageToQString(const std::string& bytes, TCodePage cp)
{
    // Each byte yields exactly one UTF-16 unit, so the decode overwrites the whole uninitialised
    // buffer.
    QString out(qsizetype(bytes.size()), Qt::Uninitialized);
    CodePageDecode(bytes, reinterpret_cast<char16_t*>(out.data()), cp);
    return out;
}

namespace {

// The byte of c in the code page; false when it has none.
bool Encode(char32_t c, TCodePage cp, char& byte)
{
    if (c < 0x80) {
        byte = char(c);
        return true;
    }
    for (int b = 0x80; b <= 0xFF; ++b)
        if (Decode(static_cast<unsigned char>(b), cp) == c) {
            byte = char(b);
            return true;
        }
    return false;
}

} // namespace

std::string QStringToCodePage(const QString& text, TCodePage cp)
{
    std::string out;
    out.reserve(size_t(text.size()));
    for (QChar qc : text) {
        char byte = '?';
        Encode(qc.unicode(), cp, byte);
        out.push_back(byte);
    }
    return out;
}

QString CodePageMissing(const QString& text, TCodePage cp)
{
    QString missing;
    // Whole code points here, so a surrogate pair is reported as one missing character.
    for (const char32_t c : text.toUcs4()) {
        char byte;
        if (Encode(c, cp, byte))
            continue;
        // Made from UTF-16 units: QString::fromUcs4 takes a lone U+FEFF for
        // a byte-order mark and drops it.
        const QChar pair[2] = {QChar(QChar::highSurrogate(c)), QChar(QChar::lowSurrogate(c))};
        const QString one = QChar::requiresSurrogates(c) ? QString(pair, 2) : QString(QChar(char16_t(c)));
        if (!missing.contains(one))
            missing += one;
    }
    return missing;
}

std::string FixedFieldToString(const char* field, size_t fieldSize)
{
    const void* z = std::memchr(field, 0, fieldSize);
    const size_t n = z ? size_t(static_cast<const char*>(z) - field) : fieldSize;
    return std::string(field, n);
}

void StringToFixedField(const std::string& text, char* field, size_t fieldSize)
{
    if (fieldSize == 0)
        return;
    // Keeps one byte for the terminator: "ABCDE" into a field of 4 copies 3 bytes and adds one
    // zero. Shorter text has the rest of the field zeroed, so no old bytes remain.
    const size_t n = text.size() < fieldSize - 1 ? text.size() : fieldSize - 1;
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, fieldSize - n);
}

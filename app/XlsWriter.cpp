#include "app/XlsWriter.h"

#include "platform/Exception.h"

#include <QSaveFile>
#include <QString>
#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Record types of the workbook stream.
constexpr uint16_t rtBOF = 0x0809, rtEOF = 0x000A, rtCodePage = 0x0042, rtWindow1 = 0x003D, rtFont = 0x0031,
                   rtXF = 0x00E0, rtStyle = 0x0293, rtBoundSheet = 0x0085, rtSST = 0x00FC, rtContinue = 0x003C,
                   rtDimensions = 0x0200, rtWindow2 = 0x023E, rtLabelSST = 0x00FD, rtNumber = 0x0203;
// The most data bytes of one record; longer data goes on in CONTINUE records.
constexpr size_t MaxRecordData = 8224;
// The cell format of every cell: the default cell XF that follows the 15 style XFs.
constexpr uint16_t CellXF = 15;

// Compound file constants.
constexpr uint32_t SectorSize = 512;
constexpr uint32_t FreeSect = 0xFFFFFFFF, EndOfChain = 0xFFFFFFFE, FatSect = 0xFFFFFFFD, DifSect = 0xFFFFFFFC,
                   NoStream = 0xFFFFFFFF;
constexpr uint32_t HeaderDifatEntries = 109;
constexpr uint32_t EntriesPerSector = SectorSize / 4;
// Streams below this size would go to the mini stream; the workbook is
// padded to it so that it always lives in ordinary sectors.
constexpr uint32_t MiniStreamCutoff = 4096;

void Put16(std::string& out, uint16_t v)
{
    const char b[2] = {char(v & 0xFF), char(v >> 8)};
    out.append(b, 2);
}

void Put32(std::string& out, uint32_t v)
{
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    out.append(b, 4);
}

void Record(std::string& out, uint16_t type, const std::string& data)
{
    Put16(out, type);
    Put16(out, uint16_t(data.size()));
    out += data;
}

// Latin-1 texts are stored one byte a character, others in UTF-16LE.
bool Compressible(std::u16string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x100; });
}

void PutChars(std::string& out, std::u16string_view s, bool compressed)
{
    const size_t at = out.size();
    out.resize(at + s.size() * (compressed ? 1 : 2));
    char* p = out.data() + at;
    for (char16_t c : s) {
        *p++ = char(c & 0xFF);
        if (!compressed)
            *p++ = char(c >> 8);
    }
}

// A text with a 16-bit length (cells, the shared string table) or an 8-bit
// one (sheet names).
std::string UnicodeString(std::u16string_view s, bool shortLength)
{
    std::string out;
    const bool compressed = Compressible(s);
    if (shortLength)
        out += char(s.size());
    else
        Put16(out, uint16_t(s.size()));
    out += char(compressed ? 0 : 1);
    PutChars(out, s, compressed);
    return out;
}

// The shared string table: SST and as many CONTINUE records as it needs. A
// string's length and flags never split; its characters may, and then the
// CONTINUE record starts with the flags byte again.
void WriteSST(std::string& out, const std::vector<std::u16string_view>& strings, uint32_t refs)
{
    std::string data;
    Put32(data, refs);
    Put32(data, uint32_t(strings.size()));
    uint16_t type = rtSST;
    auto flush = [&] {
        Record(out, type, data);
        data.clear();
        type = rtContinue;
    };
    for (std::u16string_view s : strings) {
        if (data.size() + 3 > MaxRecordData)
            flush();
        const bool compressed = Compressible(s);
        const size_t width = compressed ? 1 : 2;
        Put16(data, uint16_t(s.size()));
        data += char(compressed ? 0 : 1);
        size_t done = 0;
        while (done < s.size()) {
            const size_t room = (MaxRecordData - data.size()) / width;
            if (room == 0) {
                flush();
                data += char(compressed ? 0 : 1);
                continue;
            }
            const size_t n = std::min(room, s.size() - done);
            PutChars(data, s.substr(done, n), compressed);
            done += n;
        }
    }
    flush();
}

std::string Font()
{
    std::string f;
    Put16(f, 200);    // height in twips: 10 points
    Put16(f, 0);      // attributes
    Put16(f, 0x7FFF); // colour: the window text
    Put16(f, 400);    // weight: normal
    Put16(f, 0);      // escapement
    f += '\0';        // underline
    f += '\0';        // family
    f += '\0';        // character set
    f += '\0';
    f += UnicodeString(u"Arial", true);
    return f;
}

std::string XF(bool style)
{
    std::string x;
    Put16(x, 0);                       // font
    Put16(x, 0);                       // number format: General
    Put16(x, style ? 0xFFF5 : 0x0001); // style XF of parent 0xFFF, or a cell XF of the Normal style
    Put16(x, 0x0020);                  // alignment: bottom, no rotation
    Put16(x, 0);                       // indent, attributes used
    Put32(x, 0);                       // borders
    Put32(x, 0);                       // border colours
    Put16(x, 0x20C0);                  // pattern colours: the defaults
    return x;
}

// The compound file around one stream named "Workbook" of streamSize
// bytes (at least the mini-stream cutoff): the header sector before the
// stream, and after its sectors the directory, FAT and DIFAT sectors.
void CompoundFrame(uint32_t streamSize, std::string& header, std::string& trailer)
{
    const uint32_t streamSectors = (streamSize + SectorSize - 1) / SectorSize;
    const uint32_t dirSectors = 1;
    uint32_t fatSectors = 0, difatSectors = 0;
    for (;;) {
        const uint32_t total = streamSectors + dirSectors + fatSectors + difatSectors;
        const uint32_t fat = (total + EntriesPerSector - 1) / EntriesPerSector;
        const uint32_t difat =
            fat > HeaderDifatEntries ? (fat - HeaderDifatEntries + EntriesPerSector - 2) / (EntriesPerSector - 1) : 0;
        if (fat == fatSectors && difat == difatSectors)
            break;
        fatSectors = fat;
        difatSectors = difat;
    }
    // Sectors: the stream, the directory, the FAT, the DIFAT.
    const uint32_t dirStart = streamSectors;
    const uint32_t fatStart = dirStart + dirSectors;
    const uint32_t difatStart = fatStart + fatSectors;

    std::string& out = header;
    out.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    out.append(16, '\0'); // class id
    Put16(out, 0x003E);   // minor version
    Put16(out, 0x0003);   // major version: 512-byte sectors
    Put16(out, 0xFFFE);   // little-endian
    Put16(out, 9);        // sector shift
    Put16(out, 6);        // mini sector shift
    out.append(6, '\0');
    Put32(out, 0); // directory sectors (version 3: 0)
    Put32(out, fatSectors);
    Put32(out, dirStart);
    Put32(out, 0); // transaction signature
    Put32(out, MiniStreamCutoff);
    Put32(out, EndOfChain); // no mini FAT
    Put32(out, 0);
    Put32(out, difatSectors ? difatStart : EndOfChain);
    Put32(out, difatSectors);
    for (uint32_t i = 0; i < HeaderDifatEntries; ++i)
        Put32(out, i < fatSectors ? fatStart + i : FreeSect);

    // The stream's last sector is filled up with zeros.
    trailer.assign(size_t(streamSectors) * SectorSize - streamSize, '\0');
    // The directory: the root, then the workbook stream as its only child.
    auto entry = [&trailer](std::u16string_view name, uint8_t type, uint32_t child, uint32_t start, uint32_t size) {
        std::string& out = trailer;
        const size_t at = out.size();
        PutChars(out, name, false);
        out.resize(at + 64, '\0');
        Put16(out, name.empty() ? 0 : uint16_t((name.size() + 1) * 2));
        out += char(type);
        out += char(type ? 1 : 0); // black
        Put32(out, NoStream);      // left sibling
        Put32(out, NoStream);      // right sibling
        Put32(out, child);
        out.append(16 + 4 + 16, '\0'); // class id, state bits, times
        Put32(out, start);
        Put32(out, size);
        Put32(out, 0);
    };
    entry(u"Root Entry", 5, 1, EndOfChain, 0);
    entry(u"Workbook", 2, NoStream, 0, streamSize);
    entry(u"", 0, NoStream, 0, 0);
    entry(u"", 0, NoStream, 0, 0);

    // The FAT: the stream's chain, the directory, then the FAT and DIFAT sectors.
    const uint32_t fatEntries = fatSectors * EntriesPerSector;
    for (uint32_t i = 0; i < fatEntries; ++i) {
        uint32_t v = FreeSect;
        if (i < streamSectors)
            v = i + 1 < streamSectors ? i + 1 : EndOfChain;
        else if (i < fatStart)
            v = EndOfChain;
        else if (i < difatStart)
            v = FatSect;
        else if (i < difatStart + difatSectors)
            v = DifSect;
        Put32(trailer, v);
    }
    // The DIFAT sectors: the FAT sectors past the header's 109, 127 a sector
    // and the next DIFAT sector last.
    for (uint32_t d = 0; d < difatSectors; ++d) {
        for (uint32_t k = 0; k < EntriesPerSector - 1; ++k) {
            const uint32_t n = HeaderDifatEntries + d * (EntriesPerSector - 1) + k;
            Put32(trailer, n < fatSectors ? fatStart + n : FreeSect);
        }
        Put32(trailer, d + 1 < difatSectors ? difatStart + d + 1 : EndOfChain);
    }
}

} // namespace

TXlsWriter::TXlsWriter(std::u16string_view sheetName) : FSheetName(sheetName.substr(0, 31))
{
    if (FSheetName.empty())
        FSheetName = u"Sheet1";
}

static_assert(std::endian::native == std::endian::little, "cell values are copied as they lie in memory");

// A cell record: type, size, row, column, format, then value bytes, written
// with one append (cells are most of a sheet).
void TXlsWriter::Cell(uint16_t type, int row, int column, const void* value, size_t size)
{
    if (row < 0 || row >= MaxRows || column < 0 || column >= MaxColumns)
        throw Exception("The cell at row " + std::to_string(row + 1) + ", column " + std::to_string(column + 1) +
                        " lies beyond the 65536 rows and 256 columns an Excel 97 sheet holds");
    FLastRow = std::max(FLastRow, row);
    FLastColumn = std::max(FLastColumn, column);
    unsigned char record[18];
    const uint16_t fields[] = {type, uint16_t(6 + size), uint16_t(row), uint16_t(column), CellXF};
    for (size_t i = 0; i < 5; ++i) {
        record[2 * i] = uint8_t(fields[i] & 0xFF);
        record[2 * i + 1] = uint8_t(fields[i] >> 8);
    }
    std::memcpy(record + 10, value, size); // little-endian host
    FCells.append(reinterpret_cast<const char*>(record), 10 + size);
}

void TXlsWriter::Reserve(size_t cells)
{
    FCells.reserve(FCells.size() + cells * 14);
    FStrings.reserve(FStrings.size() + cells);
    FStringIndex.reserve(FStringIndex.size() + cells);
}

void TXlsWriter::AddText(int row, int column, std::u16string_view text)
{
    // The shared string table holds at most 65535 characters a string.
    text = text.substr(0, 0xFFFF);
    auto it = FStringIndex.find(text);
    if (it == FStringIndex.end()) {
        it = FStringIndex.emplace(std::u16string(text), uint32_t(FStrings.size())).first;
        FStrings.push_back(it->first);
    }
    const uint32_t index = it->second;
    Cell(rtLabelSST, row, column, &index, 4);
    ++FStringRefs;
}

void TXlsWriter::AddNumber(int row, int column, double value)
{
    Cell(rtNumber, row, column, &value, 8);
}

void TXlsWriter::WritePieces(const std::function<void(std::string_view)>& write) const
{
    auto bof = [](uint16_t kind) {
        std::string b;
        Put16(b, 0x0600); // BIFF8
        Put16(b, kind);
        Put16(b, 0x0DBB); // build
        Put16(b, 0x07CC); // year
        Put32(b, 0);      // file history
        Put32(b, 0x0006); // lowest version that can read it
        return b;
    };
    std::string out;
    Record(out, rtBOF, bof(0x0005));
    std::string codePage;
    Put16(codePage, 0x04B0); // UTF-16
    Record(out, rtCodePage, codePage);
    std::string window1;
    for (uint16_t v : {0, 0, 0x3A5C, 0x23BE, 0x0038, 0, 0, 1, 0x0258})
        Put16(window1, v);
    Record(out, rtWindow1, window1);
    for (int i = 0; i < 5; ++i) // font 4 does not exist in the format; five keep the indexes right
        Record(out, rtFont, Font());
    for (int i = 0; i < 15; ++i)
        Record(out, rtXF, XF(true));
    Record(out, rtXF, XF(false));
    std::string style;
    Put16(style, 0x8000); // built-in style of XF 0
    style += '\0';        // Normal
    style += char(0xFF);
    Record(out, rtStyle, style);
    // The sheet's offset is patched once the globals are complete.
    const size_t boundSheet = out.size() + 4;
    std::string sheet;
    Put32(sheet, 0);
    Put16(sheet, 0); // visible worksheet
    sheet += UnicodeString(FSheetName, true);
    Record(out, rtBoundSheet, sheet);
    WriteSST(out, FStrings, FStringRefs);
    Record(out, rtEOF, {});

    const uint32_t sheetOffset = uint32_t(out.size());
    for (int i = 0; i < 4; ++i)
        out[boundSheet + size_t(i)] = char((sheetOffset >> (8 * i)) & 0xFF);
    Record(out, rtBOF, bof(0x0010));
    std::string dimensions;
    Put32(dimensions, 0);
    Put32(dimensions, uint32_t(FLastRow + 1));
    Put16(dimensions, 0);
    Put16(dimensions, uint16_t(FLastColumn + 1));
    Put16(dimensions, 0);
    Record(out, rtDimensions, dimensions);
    // The cells stay where they are: the pieces go out in turn.
    std::string tail;
    std::string window2;
    Put16(window2, 0x06B6); // gridlines, headers, zeros, the first sheet selected
    Put16(window2, 0);
    Put16(window2, 0);
    Put32(window2, 64); // gridline colour: automatic
    Put16(window2, 0);
    Put16(window2, 0);
    Put32(window2, 0);
    Record(tail, rtWindow2, window2);
    Record(tail, rtEOF, {});
    // A stream below the cutoff would belong in the mini stream: zeros
    // after the last record make it long enough.
    const size_t size = out.size() + FCells.size() + tail.size();
    if (size < MiniStreamCutoff)
        tail.resize(tail.size() + (MiniStreamCutoff - size), '\0');
    std::string header, trailer;
    CompoundFrame(uint32_t(out.size() + FCells.size() + tail.size()), header, trailer);
    for (std::string_view piece : {std::string_view(header), std::string_view(out), std::string_view(FCells),
                                   std::string_view(tail), std::string_view(trailer)})
        write(piece);
}

std::string TXlsWriter::Bytes() const
{
    std::string bytes;
    WritePieces([&bytes](std::string_view piece) { bytes += piece; });
    return bytes;
}

void TXlsWriter::SaveToFile(const std::string& fileName) const
{
    QSaveFile file(QString::fromStdString(fileName));
    bool written = file.open(QIODevice::WriteOnly);
    WritePieces([&](std::string_view piece) {
        written = written && file.write(piece.data(), qint64(piece.size())) == qint64(piece.size());
    });
    if (!written || !file.commit())
        throw EFCreateError("Cannot create file \"" + fileName + "\". " + file.errorString().toStdString());
}

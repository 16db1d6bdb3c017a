/*
 * Lays out a CSI folder in memory and saves it with the byte offsets and 16-bit order that
 * TCSISymbol and TCSIRecord read. WriteCSIFolder fills one 64-byte index entry per series and, in
 * the same pass, builds and saves that series' data file. Series and file are tied by position
 * alone, so the order of the input fixes the file numbers. The index is saved last, after every
 * data file it refers to.
 */
#include "localfeed/storage/CSIWriter.h"

#include "localfeed/storage/CSIDatabase.h"
#include "localfeed/storage/MetaStockCodec.h"

#include "platform/Paths.h"
#include "platform/Stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace localfeed {

namespace {

// Low byte first, as TCSIRecord::Get16 reads it: 0x1234 is stored as 34 12.
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Blank-padded, as CSI index fields are.
void PutPadded(uint8_t* p, size_t width, const std::string& text)
{
    // Blanks go in first, so a short text keeps them behind it; a longer one is cut at width.
    std::memset(p, ' ', width);
    std::memcpy(p, text.data(), std::min(width, text.size()));
}

} // namespace

void WriteCSIFolder(const std::string& folder, const std::vector<TCSISeries>& series)
{
    ForceDirectories(folder);
    const std::string dir = IncludeTrailingPathDelimiter(folder);
    std::vector<uint8_t> index(series.size() * kQMasterEntrySize, 0);
    for (size_t i = 0; i < series.size(); ++i) {
        const TCSISeries& s = series[i];
        uint8_t* e = index.data() + i * kQMasterEntrySize;
        // The rest of the field stays zero, which ends a name shorter than 20 bytes for GetName.
        std::memcpy(e + 4, s.Name.data(), std::min<size_t>(20, s.Name.size()));
        PutPadded(e + 25, 2, s.Code2);
        PutPadded(e + 27, 2, s.Code3);
        PutPadded(e + 45, 6, s.Code1);

        std::vector<uint8_t> data((s.Bars.size() + 1) * kCSIRecordSize, 0);
        // The stored number counts the 32-byte header as a record: three bars give 4 and a file of
        // 128 bytes. With no bars it is 1, and both header dates stay zero.
        DoubleToMbf(double(s.Bars.size() + 1), data.data());
        if (!s.Bars.empty()) {
            DoubleToMbf(DateTimeToMetaStockDate(s.Bars.front().Date), data.data() + 16);
            DoubleToMbf(DateTimeToMetaStockDate(s.Bars.back().Date), data.data() + 20);
        }
        for (size_t b = 0; b < s.Bars.size(); ++b) {
            const TCSIBar& bar = s.Bars[b];
            uint8_t* r = data.data() + (b + 1) * kCSIRecordSize;
            DoubleToMbf(DateTimeToMetaStockDate(bar.Date), r);
            Put16(r + 5, bar.Open);
            Put16(r + 7, bar.High);
            Put16(r + 9, bar.Low);
            Put16(r + 11, bar.Close);
            Put16(r + 17, bar.Volume);
            Put16(r + 20, bar.OpenInt);
        }
        char name[32];
        // Numbered from 1 and at least three digits wide: series 0 gives F001.DTA, series 999
        // gives F1000.DTA.
        std::snprintf(name, sizeof name, "F%03zu.DTA", i + 1);
        SaveFileAtomically(dir + name, data.data(), data.size());
    }
    SaveFileAtomically(dir + "QMASTER", index.data(), index.size());
}

} // namespace localfeed

/*
 * Converts stream positions, names and headers to and from the storage's on-disk form, in buffers
 * supplied by the caller and without any I/O. Values are copied in the machine's own byte order.
 * The two page-formatting functions clear the whole page first, so no old memory reaches the file.
 * A journal header carries the checksum of its page images and one of its own fields, and the
 * check recomputes the latter.
 */
#include "base/storage/StorageFormat.h"

#include <cstdio>
#include <cstring>

// Splits a position into index page, entry in it and byte offset in the data page. With round
// figures of 4000 data bytes and 1000 entries a page, position 4100010 is data page 1025, so index
// page 1, entry 25, 10 bytes behind the header.
TPagePosition PositionToPage(uint32_t position, uint32_t pageSize)
{
    const uint32_t dataBytes = DataBytesPerPage(pageSize);
    const uint32_t entries = IndexEntriesPerPage(pageSize);
    const uint32_t page = position / dataBytes;
    return {page / entries, page % entries, PageHeaderSize + position % dataBytes};
}

uint32_t ChoosePageSize(uint32_t sectorSize, uint32_t memoryPageSize)
{
    const uint32_t s = sectorSize ? sectorSize : 512;
    const uint32_t m = memoryPageSize ? memoryPageSize : 4096;
    if (s % m == 0)
        return s;
    if (m % s == 0)
        return m;
    // Reached when neither size divides the other, which cannot happen with powers of two. The
    // product is a common multiple, not always the smallest.
    return s * m;
}

uint16_t PageSizeLog2(uint32_t pageSize)
{
    uint16_t n = 0;
    // Rounds up: 4096 gives 12, but 5000 gives 13, so the exponent restores the page size exactly
    // only for powers of two. The 64-bit shift allows n to reach 32.
    while ((uint64_t(1) << n) < pageSize)
        ++n;
    return n;
}

void FormatHeaderPage(uint8_t* page, uint32_t pageSize, const TGUID& identity)
{
    std::memset(page, 0, pageSize);
    TStorageHeader h{};
    h.PageType = 0xFFFF;
    h.Version = StorageFormatVersion;
    std::memcpy(h.Magic, StorageMagic, sizeof h.Magic);
    h.PageSizeLog2 = PageSizeLog2(pageSize);
    h.Identity = identity;
    std::memcpy(page, &h, sizeof h);
}

uint32_t GetIndexEntry(const uint8_t* indexPage, uint32_t entry)
{
    uint32_t v;
    // Entry is not checked, as the page size is unknown here; callers must keep it below the
    // page's entry count. The copy needs no alignment.
    std::memcpy(&v, indexPage + IndexEntriesOffset + 4 * entry, 4);
    return v;
}

void SetIndexEntry(uint8_t* indexPage, uint32_t entry, uint32_t pageNo)
{
    std::memcpy(indexPage + IndexEntriesOffset + 4 * entry, &pageNo, 4);
}

std::string GetDirectoryName(const uint8_t* page)
{
    const uint8_t* field = page + offsetof(TDirectoryPage, Name);
    size_t len = field[0];
    // A damaged length byte must not carry the read past the name field.
    if (len > MaxStreamNameLength)
        len = MaxStreamNameLength;
    return std::string(reinterpret_cast<const char*>(field + 1), len);
}

std::string StoredStreamName(const std::string& name)
{
    // Cuts by bytes, so long names that differ only past the limit are stored alike. Cut a name
    // this way before comparing it with a stored one.
    return name.size() > MaxStreamNameLength ? name.substr(0, MaxStreamNameLength) : name;
}

void SetDirectoryName(uint8_t* page, const std::string& name)
{
    uint8_t* field = page + offsetof(TDirectoryPage, Name);
    const std::string stored = StoredStreamName(name);
    // Clears the length byte and all name bytes, so nothing of a longer earlier name remains.
    std::memset(field, 0, MaxStreamNameLength + 1);
    field[0] = static_cast<uint8_t>(stored.size());
    std::memcpy(field + 1, stored.data(), stored.size());
}

std::string ChangeFileExt(const std::string& fileName, const std::string& ext)
{
    const size_t slash = fileName.rfind('/');
    const size_t dot = fileName.rfind('.');
    // A dot before the last slash belongs to a folder: "/data.d/store" with ".map" becomes
    // "/data.d/store.map".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return fileName + ext;
    return fileName.substr(0, dot) + ext;
}

std::string PageMapFileName(const std::string& storageFile)
{
    return ChangeFileExt(storageFile, ".map");
}

std::string PageMapTempFileName(const std::string& storageFile)
{
    return ChangeFileExt(storageFile, ".~~~");
}

std::string JournalFileName(const std::string& storageFile, uint32_t transaction)
{
    char ext[32];
    // No dot precedes the number: transaction 7 of "store.db" gives "store00000007.jrnl".
    std::snprintf(ext, sizeof ext, "%.8u.jrnl", transaction);
    return ChangeFileExt(storageFile, ext);
}

bool IsJournalFileName(const std::string& storageFile, const std::string& fileName)
{
    // The storage name without its extension, any 8 characters, ".jrnl".
    const std::string stem = ChangeFileExt(storageFile, "");
    static const std::string tail = ".jrnl";
    // The length test comes first so that the subtraction cannot wrap. The stem includes the
    // folder, so both names must spell the path alike.
    return fileName.size() == stem.size() + 8 + tail.size() && fileName.compare(0, stem.size(), stem) == 0 &&
           fileName.compare(fileName.size() - tail.size(), tail.size(), tail) == 0;
}

namespace {

// Two 64-bit lanes, one register of the baseline instruction set.
using TLanePair = uint64_t __attribute__((vector_size(16)));

// A sums the words and B sums the running A, which makes order count: from zero, words 1, 2 give A
// 3 and B 4, while 2, 1 give A 3 and B 5.
struct TLaneSums {
    TLanePair A0, A1, A2, A3, B0, B1, B2, B3;
    void Add(const uint8_t* block)
    {
        TLanePair w0, w1, w2, w3;
        std::memcpy(&w0, block, 16);
        std::memcpy(&w1, block + 16, 16);
        std::memcpy(&w2, block + 32, 16);
        std::memcpy(&w3, block + 48, 16);
        A0 += w0;
        A1 += w1;
        A2 += w2;
        A3 += w3;
        B0 += A0;
        B1 += A1;
        B2 += A2;
        B3 += A3;
    }
};

} // namespace

uint64_t JournalChecksum(const void* data, size_t size, uint64_t seed)
{
    // Eight independent lanes of 64-bit words, held in four vector
    // registers, so that the loop runs as vector additions; a tail shorter
    // than the 64-byte block is zero-padded.
    constexpr size_t Block = 64;
    const auto* p = static_cast<const uint8_t*>(data);
    const uint64_t k = 0x9E3779B97F4A7C15ull;
    // Starting B from the size tells a short tail from the same bytes followed by real zeros.
    const TLanePair b{size, size};
    TLaneSums s{TLanePair{seed ^ k, seed ^ (2 * k)},
                TLanePair{seed ^ (3 * k), seed ^ (4 * k)},
                TLanePair{seed ^ (5 * k), seed ^ (6 * k)},
                TLanePair{seed ^ (7 * k), seed ^ (8 * k)},
                b,
                b,
                b,
                b};
    size_t i = 0;
    for (; i + Block <= size; i += Block)
        s.Add(p + i);
    // For 100 bytes, one full block is followed by 36 bytes and 28 zeros.
    if (i < size) {
        uint8_t tail[Block] = {};
        std::memcpy(tail, p + i, size - i);
        s.Add(tail);
    }
    const TLanePair lanes[8] = {s.A0, s.A1, s.A2, s.A3, s.B0, s.B1, s.B2, s.B3};
    uint64_t h = seed;
    for (size_t n = 0; n < 4; ++n)
        for (size_t l = 0; l < 2; ++l) {
            h = (h ^ lanes[n][l]) * 0xFF51AFD7ED558CCDull;
            h = (h ^ lanes[n + 4][l]) * 0xC4CEB9FE1A85EC53ull;
            // Multiplication carries changes only towards higher bits; the shift brings them back
            // down. Changing any step here makes journals already on disk fail their checks.
            h ^= h >> 29;
        }
    return h;
}

void FormatJournalHeader(uint8_t* page, uint32_t pageSize, uint32_t pageCount, uint64_t imageSum)
{
    TJournalHeader h{ptJournalHeader, 0, pageCount, imageSum, 0};
    // Covers the fields before HeaderSum, so they must be final by now, the image checksum
    // included.
    h.HeaderSum = JournalChecksum(&h, offsetof(TJournalHeader, HeaderSum), 0);
    std::memset(page, 0, pageSize);
    std::memcpy(page, &h, sizeof h);
}

bool JournalHeaderIntact(const TJournalHeader& header)
{
    // Vouches for the header alone; the page images must still be checked against its image
    // checksum.
    return header.PageType == ptJournalHeader &&
           header.HeaderSum == JournalChecksum(&header, offsetof(TJournalHeader, HeaderSum), 0);
}

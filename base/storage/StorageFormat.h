#pragma once
// On-disk format of the paged storage file: the page kinds, the page map
// sidecar and the journal files, with the arithmetic that places stream bytes
// in pages. All records are little-endian and packed; offsets are fixed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Guid.h"

// Page types written in the first 16 bits of every page.
enum : int16_t {
    ptHeader = -1,        // page 0 of the storage file
    ptJournalHeader = -2, // page 0 of a journal file
    ptFree = 0,
    ptDirectory = 4,
    ptIndex = 5,
    ptData = 6,
};

// Kind word at offset 2 of a page header.
enum : uint16_t { pkChain = 1, pkDirectory = 2 };

constexpr uint16_t StorageFormatVersion = 2;
constexpr char StorageMagic[4] = {'X', 'v', 'D', 's'};
// Page sizes a file may declare (log2); anything else is not a storage file.
constexpr int MinPageSizeLog2 = 9;
constexpr int MaxPageSizeLog2 = 16;

#pragma pack(push, 1)

// Header of every page other than page 0.
struct TPageHeader {
    int16_t PageType;
    uint16_t Kind;
    uint32_t PageNo;
    uint32_t Owner; // previous page of the same chain, 0 for the first
    uint32_t Next;  // next page of the same chain, 0 for none
};
static_assert(sizeof(TPageHeader) == 16);
static_assert(offsetof(TPageHeader, Kind) == 2 && offsetof(TPageHeader, PageNo) == 4);
static_assert(offsetof(TPageHeader, Owner) == 8 && offsetof(TPageHeader, Next) == 12);

// The first 40 bytes of page 0; the rest of the page is zero.
struct TStorageHeader {
    uint16_t PageType; // $FFFF
    uint16_t Version;  // 2
    uint8_t Reserved1[12];
    char Magic[4]; // "XvDs"
    uint16_t Reserved2;
    uint16_t PageSizeLog2;
    TGUID Identity; // renewed at every clean close
};
static_assert(sizeof(TStorageHeader) == 40);
static_assert(offsetof(TStorageHeader, Magic) == 16 && offsetof(TStorageHeader, PageSizeLog2) == 22);
static_assert(offsetof(TStorageHeader, Identity) == 24);

constexpr int MaxStreamNameLength = 231;

// Directory page: one per named stream; an empty name belongs to no stream.
struct TDirectoryPage {
    TPageHeader Header;
    uint8_t Name[MaxStreamNameLength + 1]; // length byte, then the characters
    uint32_t Size;
    uint8_t Reserved[8];
    double Changed;          // TDateTime of the last change
    uint32_t FirstIndexPage; // 0 = none
};
static_assert(offsetof(TDirectoryPage, Name) == 16 && offsetof(TDirectoryPage, Size) == 248);
static_assert(offsetof(TDirectoryPage, Changed) == 260);
static_assert(offsetof(TDirectoryPage, FirstIndexPage) == 268);
static_assert(sizeof(TDirectoryPage) == 272);

// Head of an index page; 32-bit data page numbers follow from offset 18.
struct TIndexPageHead {
    TPageHeader Header;
    uint16_t Count;
};
static_assert(sizeof(TIndexPageHead) == 18);

// Page 0 of a journal file. The journal is the engine's own transient file:
// its checksums let recovery tell a damaged committed journal from a good one.
struct TJournalHeader {
    int16_t PageType; // -2
    uint16_t Reserved;
    uint32_t PageCount; // pages in the journal file, this one included
    uint64_t ImageSum;  // the images' checksums folded in position order
    uint64_t HeaderSum; // JournalChecksum of the 16 bytes above
};
static_assert(sizeof(TJournalHeader) == 24 && offsetof(TJournalHeader, PageCount) == 4);
static_assert(offsetof(TJournalHeader, ImageSum) == 8 && offsetof(TJournalHeader, HeaderSum) == 16);

// Head of the page map sidecar; the page table (32-bit types) follows.
struct TPageMapHeader {
    uint64_t TableBytes; // = map file size - 24
    TGUID Identity;
};
static_assert(sizeof(TPageMapHeader) == 24);

#pragma pack(pop)

constexpr uint32_t PageHeaderSize = sizeof(TPageHeader);
constexpr uint32_t IndexEntriesOffset = sizeof(TIndexPageHead);

// Stream bytes one data page holds.
constexpr uint32_t DataBytesPerPage(uint32_t pageSize)
{
    return pageSize - PageHeaderSize;
}
// Data page numbers one index page holds.
constexpr uint32_t IndexEntriesPerPage(uint32_t pageSize)
{
    return (pageSize - IndexEntriesOffset) / 4;
}
// Data pages needed for a stream of the given size.
constexpr uint32_t DataPagesFor(uint64_t size, uint32_t pageSize)
{
    return static_cast<uint32_t>((size + DataBytesPerPage(pageSize) - 1) / DataBytesPerPage(pageSize));
}
// Index pages needed for a stream of the given size.
constexpr uint32_t IndexPagesFor(uint64_t size, uint32_t pageSize)
{
    return (DataPagesFor(size, pageSize) + IndexEntriesPerPage(pageSize) - 1) / IndexEntriesPerPage(pageSize);
}

// Where a stream position lies: the index page (counted along the chain),
// the entry in it, and the offset of the byte inside the data page.
struct TPagePosition {
    uint32_t IndexPage;
    uint32_t Entry;
    uint32_t ByteOffset; // from the start of the page, so at least 16
};
TPagePosition PositionToPage(uint32_t position, uint32_t pageSize);

// Page size for a volume: from its sector size and the memory page size.
uint32_t ChoosePageSize(uint32_t sectorSize, uint32_t memoryPageSize);
// log2 rounded up.
uint16_t PageSizeLog2(uint32_t pageSize);

// Page 0 of a new storage file (pageSize bytes at page).
void FormatHeaderPage(uint8_t* page, uint32_t pageSize, const TGUID& identity);

// Unaligned field access inside page buffers.
uint32_t GetIndexEntry(const uint8_t* indexPage, uint32_t entry);
void SetIndexEntry(uint8_t* indexPage, uint32_t entry, uint32_t pageNo);

// Stream name of a directory page, bounded by the field.
std::string GetDirectoryName(const uint8_t* page);
// Stores the name cut to 231 characters.
void SetDirectoryName(uint8_t* page, const std::string& name);
// The name as it will be stored.
std::string StoredStreamName(const std::string& name);

// A Fletcher-style sum over eight lanes of 64-bit words (a tail shorter than
// 64 bytes is zero-padded); the seed binds an image to its journal position.
uint64_t JournalChecksum(const void* data, size_t size, uint64_t seed);
// Folds one image's checksum into the running sum of a journal.
constexpr uint64_t FoldImageChecksum(uint64_t sum, uint64_t image)
{
    return sum * 0x100000001B3ull + image;
}
// Page 0 of a journal of pageCount pages (pageSize bytes at page).
void FormatJournalHeader(uint8_t* page, uint32_t pageSize, uint32_t pageCount, uint64_t imageSum);
// True when the header is a journal header and its own checksum holds.
bool JournalHeaderIntact(const TJournalHeader& header);

// File names beside the storage file.
std::string ChangeFileExt(const std::string& fileName, const std::string& ext);
std::string PageMapFileName(const std::string& storageFile);     // ".map"
std::string PageMapTempFileName(const std::string& storageFile); // ".~~~"
std::string JournalFileName(const std::string& storageFile, uint32_t transaction);
// True for a name that JournalFileName could give for this storage file.
bool IsJournalFileName(const std::string& storageFile, const std::string& fileName);

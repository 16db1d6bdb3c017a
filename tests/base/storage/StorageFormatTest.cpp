/*
 * Pins the arithmetic, page bytes and file names of the storage format to fixed values. The tests
 * call free functions on plain buffers and strings, so they open no file and share no state.
 * Layout cases use 4096-byte pages, where data starts at byte 16 and leaves room for 4080 bytes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/storage/StorageFormat.h"

TEST(StorageFormat, PageSizeFromSectorAndMemoryPage)
{
    // In the last case the expected size is the plain product, 6291456, not the least common
    // multiple 12288.
    struct Case {
        uint32_t sector, memory, page;
        const char* why;
    } cases[] = {
        {512, 4096, 4096, "small sectors take the memory page"},
        {4096, 4096, 4096, "equal sizes"},
        {8192, 4096, 8192, "sector a multiple of the memory page"},
        {1536, 4096, 1536 * 4096, "neither divides the other"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChoosePageSize(c.sector, c.memory), c.page) << c.why;
    EXPECT_EQ(PageSizeLog2(4096), 12);
    // 2^12 is one byte too small for 4097, so the next power, 8192, is taken.
    EXPECT_EQ(PageSizeLog2(4097), 13) << "rounded up";
}

TEST(StorageFormat, PageArithmeticAtTheBoundaries)
{
    const uint32_t p = 4096;
    EXPECT_EQ(DataBytesPerPage(p), 4080u);
    EXPECT_EQ(IndexEntriesPerPage(p), 1019u);
    EXPECT_EQ(DataPagesFor(0, p), 0u);
    EXPECT_EQ(DataPagesFor(4080, p), 1u) << "one data page holds page size - 16 bytes";
    EXPECT_EQ(DataPagesFor(4081, p), 2u);
    EXPECT_EQ(IndexPagesFor(1019ull * 4080, p), 1u) << "1019 data pages fill one index page";
    EXPECT_EQ(IndexPagesFor(1019ull * 4080 + 1, p), 2u) << "the 1020th needs a second";

    // Position 4079 is the last byte of the first data page and lands on page byte 4095; position
    // 4080 starts the next entry at byte 16.
    TPagePosition a = PositionToPage(4079, p);
    EXPECT_EQ(a.IndexPage, 0u);
    EXPECT_EQ(a.Entry, 0u);
    EXPECT_EQ(a.ByteOffset, 16u + 4079);
    TPagePosition b = PositionToPage(4080, p);
    EXPECT_EQ(b.Entry, 1u);
    EXPECT_EQ(b.ByteOffset, 16u);
    // 1019 * 4080 = 4157520 is the first position past a full index page, so the entry restarts at
    // 0.
    TPagePosition c = PositionToPage(1019u * 4080, p);
    EXPECT_EQ(c.IndexPage, 1u);
    EXPECT_EQ(c.Entry, 0u);
}

TEST(StorageFormat, HeaderPageGoldenBytes)
{
    // The 0xAA fill makes a byte the formatter leaves unset show up, both in the golden part and
    // in the zero rest.
    std::vector<uint8_t> page(4096, 0xAA);
    FormatHeaderPage(page.data(), 4096, TGUID{});
    const uint8_t golden[40] = {
        0xFF, 0xFF, 0x02, 0x00,                                     // type -1, version 2
        0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0,             // zero
        'X',  'v',  'D',  's',                                      // magic
        0x00, 0x00, 0x0C, 0x00,                                     // zero, log2(4096)
        0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // identity
    };
    EXPECT_EQ(std::memcmp(page.data(), golden, sizeof golden), 0);
    for (size_t i = 40; i < page.size(); ++i)
        ASSERT_EQ(page[i], 0) << "offset " << i;
}

TEST(StorageFormat, DirectoryNameIsBoundedAndCut)
{
    std::vector<uint8_t> page(4096, 0);
    SetDirectoryName(page.data(), std::string(300, 'n'));
    // The length byte and 231 characters fill bytes 16 to 247; byte 248 must stay untouched.
    EXPECT_EQ(page[16], 231) << "length byte";
    EXPECT_EQ(page[16 + 231], 'n');
    EXPECT_EQ(page[16 + 232], 0) << "nothing beyond the 232 reserved bytes";
    EXPECT_EQ(GetDirectoryName(page.data()), std::string(231, 'n'));

    page[16] = 255; // damaged length byte: read stays inside the field
    EXPECT_EQ(GetDirectoryName(page.data()).size(), 231u);
}

TEST(StorageFormat, SidecarAndJournalNames)
{
    // The number is padded with zeros to 8 digits and replaces the extension.
    EXPECT_EQ(JournalFileName("cache.dat", 1), "cache00000001.jrnl");
    EXPECT_EQ(JournalFileName("/d/console.cds", 12345678), "/d/console12345678.jrnl");
    EXPECT_EQ(PageMapFileName("/d/console.cds"), "/d/console.map");
    EXPECT_EQ(PageMapTempFileName("/d/console.cds"), "/d/console.~~~");
    EXPECT_EQ(PageMapFileName("/d.x/store"), "/d.x/store.map") << "a dot in a folder is no extension";
    EXPECT_TRUE(IsJournalFileName("/d/cache.dat", "/d/cache00000007.jrnl"));
    EXPECT_TRUE(IsJournalFileName("/d/cache.dat", "/d/cacheABCDEFGH.jrnl")) << "any 8 characters";
    EXPECT_FALSE(IsJournalFileName("/d/cache.dat", "/d/cache0000007.jrnl"));
    EXPECT_FALSE(IsJournalFileName("/d/cache.dat", "/d/other00000007.jrnl"));
}

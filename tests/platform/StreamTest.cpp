/*
 * Covers the smaller platform helpers: memory and file streams, GUID text and the folder paths. A
 * stream keeps one position that reads and writes move along, so the order of calls decides what
 * each one sees. The file and path tests work in temporary folders of their own.
 */
#include "platform/Exception.h"
#include "../TempFolder.h"
#include "platform/Guid.h"
#include "platform/Paths.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <unistd.h>

TEST(MemoryStream, WriteSeekReadAndShortReadRaises)
{
    TMemoryStream s;
    s.WriteValue<uint32_t>(0x04030201);
    // The lowest byte is written first, so 0x04030201 is stored as 1, 2, 3, 4.
    EXPECT_EQ(s.Bytes(), (std::vector<uint8_t>{1, 2, 3, 4}));
    s.Seek(2, soBeginning);
    uint8_t b[4];
    // Read may return less than asked: from position 2 of 4 there are 2 bytes left. ReadBuffer
    // below raises instead.
    EXPECT_EQ(s.Read(b, 4), 2);
    s.SetPosition(3);
    EXPECT_THROW(s.ReadBuffer(b, 2), EReadError);
    EXPECT_THROW(s.Seek(-1, soBeginning), EStreamError);
    s.Seek(8, soBeginning);
    s.WriteValue<uint8_t>(9); // writing past the end fills the gap with zeros
    EXPECT_EQ(s.GetSize(), 9);
}

TEST(FileStream, CreateWriteReopenAndMissingFile)
{
    TTempFolder temp("hvtest");
    const std::string dir = temp.Path();
    const std::string name = std::string(dir) + "/f.bin";
    {
        TFileStream f(name, fmCreate);
        f.WriteValue<uint64_t>(42);
    }
    TFileStream r(name, fmOpenRead);
    EXPECT_EQ(r.GetSize(), 8);
    EXPECT_EQ(r.ReadValue<uint64_t>(), 42u);
    EXPECT_THROW(TFileStream(std::string(dir) + "/missing", fmOpenRead), EFOpenError);

    TMemoryStream m;
    m.WriteValue<uint16_t>(7);
    m.SaveToFile(name); // replaces the file atomically
    TMemoryStream back;
    back.LoadFromFile(name);
    EXPECT_EQ(back.Bytes(), m.Bytes());
}

TEST(Guid, TextRoundTripAndLayout)
{
    const std::string text = "{7B108C52-1D8F-4CDB-9CDF-57E071193D3F}";
    const TGUID g = StringToGUID(text);
    EXPECT_EQ(GUIDToString(g), text);
    EXPECT_EQ(StringToGUID("{7b108c52-1d8f-4cdb-9cdf-57e071193d3f}"), g);
    // First three fields little-endian in memory.
    const auto* b = reinterpret_cast<const uint8_t*>(&g);
    // The first field, 7B108C52, begins with its lowest byte 52, and the field 1D8F at offset 4
    // with 8F; from offset 8 the bytes keep the order of the text, hence 9C.
    EXPECT_EQ(b[0], 0x52);
    EXPECT_EQ(b[4], 0x8F);
    EXPECT_EQ(b[8], 0x9C);
    // No text, no braces, and a G that is not a hex digit.
    for (const char* bad : {"", "7B108C52-1D8F-4CDB-9CDF-57E071193D3F", "{7B108C52-1D8F-4CDB-9CDF-57E071193D3G}"})
        EXPECT_THROW(StringToGUID(bad), EConvertError) << bad;
    EXPECT_NE(CreateGUID(), CreateGUID());
}

TEST(Paths, HomeVariableMovesUserFolders)
{
    TTempHome home("hvhome");
    const std::string dir = home.Path();
    EXPECT_EQ(DataDir(), std::string(dir) + "/data/");
    EXPECT_EQ(UserConfigDir(), std::string(dir) + "/config/");
    EXPECT_TRUE(DirectoryExists(RuntimeDir()));
    EXPECT_EQ(ExtractFileName("/a/b.c"), "b.c");
    EXPECT_EQ(ExtractFileDir("/a/b.c"), "/a");
}

/*
 * Checks conversions between values and their text, byte or date forms, mostly through tables of
 * inputs and expected results. Stream-based helpers are run against memory streams, where both the
 * bytes and the position left behind matter. Failure shows in different ways: the float parser
 * returns the caller's default, a chunked string that ends early returns what it has, and bad hex
 * throws. The float parser is also run from several threads under a changed C locale, which is
 * process-wide and so has to be put back afterwards.
 */
#include "base/Conversions.h"
#include "tests/TempFolder.h"

#include "platform/Exception.h"
#include "platform/Numeric.h"

#include <gtest/gtest.h>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Returns the raw encoding, so that a test can look at the length bytes between the chunks.
std::vector<uint8_t> ChunkedBytes(const std::string& text)
{
    TMemoryStream s;
    WriteChunkedString(s, text);
    return s.Bytes();
}

} // namespace

// A length byte of 255 means that another chunk follows, and a smaller one ends the text. A text
// whose length is a multiple of 255 therefore needs a closing 0 byte.
TEST(ChunkedString, LayoutOfTheLengthsAroundAChunk)
{
    struct Case {
        size_t length;
        std::vector<size_t> lengthBytesAt; // offsets of the length bytes
        size_t total;
    };
    const Case cases[] = {
        {0, {0}, 1},              // "" is the single byte 0
        {254, {0}, 255},          // one short chunk ends the text
        {255, {0, 256}, 257},     // a full chunk, then a 0 byte
        {256, {0, 256}, 258},     // a full chunk, then a chunk of 1
        {510, {0, 256, 512}, 513} // two full chunks and a 0 byte
    };
    for (const Case& c : cases) {
        std::string text(c.length, '\0');
        for (size_t i = 0; i < c.length; ++i)
            text[i] = static_cast<char>('a' + i % 26);
        const auto bytes = ChunkedBytes(text);
        ASSERT_EQ(bytes.size(), c.total) << c.length;
        // Follows the bytes still to be encoded. For 256 the length byte at 0 must be 255, which
        // leaves 1, and the one at offset 256 must be 1.
        size_t left = c.length;
        for (size_t at : c.lengthBytesAt) {
            EXPECT_EQ(bytes[at], std::min<size_t>(left, 255)) << c.length << " at " << at;
            left -= std::min<size_t>(left, 255);
        }
        TMemoryStream s(bytes);
        // The position has to move to the end first, or the marker would overwrite the first
        // length byte.
        s.Seek(0, soEnd);
        s.WriteValue<uint8_t>(0x77); // a following value stays unread
        s.SetPosition(0);
        EXPECT_EQ(ReadChunkedString(s), text) << c.length;
        EXPECT_EQ(s.GetPosition(), static_cast<int64_t>(c.total));
    }
}

TEST(ChunkedString, ShortStreamsGiveWhatWasRead)
{
    TMemoryStream empty;
    EXPECT_EQ(ReadChunkedString(empty), "");
    // The length byte promises 5 characters but only 2 follow; the read returns those 2 instead of
    // throwing.
    TMemoryStream cut(std::vector<uint8_t>{5, 'a', 'b'});
    EXPECT_EQ(ReadChunkedString(cut), "ab");
    // Ten full chunks make 2550 characters with no shorter chunk to end them, so the limit of 1000
    // passed below has to stop the read.
    std::vector<uint8_t> endless;
    for (int i = 0; i < 10; ++i) {
        endless.push_back(255);
        endless.insert(endless.end(), 255, 'x');
    }
    TMemoryStream big(endless);
    EXPECT_THROW(ReadChunkedString(big, 1000), EReadError);
}

TEST(TextToFloatDef, Separators)
{
    struct Case {
        const char* text;
        char separator;
        double expected;
    };
    // A separator of '\0' leaves the choice to the parser. The expected value -1 is the default
    // passed in the loop and stands for text that was refused.
    const Case cases[] = {
        {"1,5", '\0', 1.5},                          // comma found, used as the separator
        {"1.5", '\0', 1.5},   {"1.234,5", '\0', -1}, // the full stop wins, the comma is junk
        {"42", '\0', 42},     {" -2.5e3 ", '.', -2500},
        {"+7,25", ',', 7.25}, {"7.25", ',', -1}, // not the separator asked for
        {"abc", '.', -1},     {"", '.', -1},
        {"1.5.", '.', -1},    {"inf", '.', -1},
        {"nan", '.', -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextToFloatDef(c.text, c.separator, -1), c.expected) << c.text;
}

TEST(TextToFloatDef, ManyThreadsWithBothSeparatorsAtOnce)
{
    // A comma locale for the C library, in case anything still read it.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // The counter is atomic because the workers share it; they only count mismatches, and the one
    // check happens after they have ended.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Even threads use a comma and odd ones a full stop, so a separator kept in shared
            // state would make some of the parses fail.
            const bool comma = t % 2 == 0;
            for (int i = 0; i < 20000; ++i) {
                const std::string text = std::to_string(i) + (comma ? ",25" : ".25");
                // The exact comparison is sound because 0.25 and these small integers have exact
                // binary forms.
                if (TextToFloatDef(text, comma ? ',' : '.', -1) != i + 0.25)
                    ++wrong;
                if (TextToFloatDef(text, '\0', -1) != i + 0.25)
                    ++wrong;
            }
        });
    for (auto& t : threads)
        t.join();
    // The locale is reset only after the joins, since changing it while other threads may read it
    // is a data race.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(wrong.load(), 0);
}

TEST(SplitDelimited, QuotesEmptiesAndControls)
{
    struct Case {
        std::string text;
        char delimiter;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"a,,b", ',', {"a", "", "b"}},
        {"a,b,", ',', {"a", "b"}}, // a trailing delimiter adds nothing
        {"\"x, y\";z", ';', {"x, y", "z"}},
        {"'it''s';x", ';', {"it's", "x"}},        // a doubled quote stands for one
        {"\"q\"tail;z", ';', {"q", "tail", "z"}}, // text after a closing quote is an item
        {"\t\na;\r\nb", ';', {"a", "b"}},         // control characters are skipped
        {"", ',', {}},
        {"\"open", ',', {"open"}},
    };
    for (const Case& c : cases) {
        // The stale entry shows that the call replaces the list's content, even for the empty
        // text, which must leave no items.
        std::vector<std::string> list{"stale"};
        SplitDelimited(c.text, list, c.delimiter);
        EXPECT_EQ(list, c.items) << c.text;
    }
}

TEST(DateHelpers, WholeSecondsAndDays)
{
    // Day 0 is 1899-12-30, so noon on the 31st is 1.5 days, or 1.5 * 86400 = 129600 seconds.
    const TDateTime noon31 = EncodeDateTime(1899, 12, 31, 12, 0, 0, 0);
    EXPECT_EQ(DateTimeToSeconds(noon31), 129600);
    EXPECT_DOUBLE_EQ(SecondsToDateTime(129600), 1.5);
    // The 999 milliseconds are dropped, not rounded up: 23:59:59.999 is second 86399 of its day,
    // not the start of the next.
    EXPECT_EQ(DateTimeToSeconds(EncodeDateTime(2024, 3, 1, 23, 59, 59, 999)),
              DateTimeToSeconds(EncodeDate(2024, 3, 1)) + 86399);
    EXPECT_EQ(DateTimeToDays(0), 0);
    EXPECT_EQ(DateTimeToDays(noon31), 1);
    EXPECT_EQ(TimeOfDayMSecs(noon31), 43200000);
    EXPECT_DOUBLE_EQ(DatePart(noon31), 1.0);
    int h, m, s, ms;
    DecodeTime(DayLastSecond(noon31), h, m, s, ms);
    EXPECT_EQ(h * 3600 + m * 60 + s, 86399);
    // The last second still belongs to day 1, so the fraction must not carry into day 2.
    EXPECT_EQ(DateTimeToDays(DayLastSecond(noon31)), 1);
}

TEST(NumberHelpers, TruncAndRoundDecimals)
{
    // Truncation goes towards zero for both signs, so -1.239 becomes -1.23 and not -1.24.
    EXPECT_DOUBLE_EQ(TruncDecimals(2, 1.239), 1.23);
    EXPECT_DOUBLE_EQ(TruncDecimals(2, -1.239), -1.23);
    EXPECT_EQ(TruncDecimals(2, NaN), 0);
    // 2.25 has an exact binary form, which makes it a true tie between 2.2 and 2.3.
    EXPECT_FLOAT_EQ(RoundDecimals(1, 2.25f), 2.2f); // half to even
    EXPECT_FLOAT_EQ(RoundDecimals(0, 3.5f), 4.0f);
}

TEST(HexStream, RoundTripFromThePositionAndBadPairs)
{
    TMemoryStream s(std::vector<uint8_t>{0x00, 0xAB, 0x7F, 0x10});
    // Starting at position 1 leaves the leading 00 out of the text.
    s.SetPosition(1);
    EXPECT_EQ(StreamToHex(s), "AB7F10");
    TMemoryStream out;
    HexToStream("ab7f1", out); // the lone last digit is ignored
    EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{0xAB, 0x7F}));
    EXPECT_THROW(HexToStream("0g", out), EConvertError);
}

TEST(GuidHelpers, WriteAndCompare)
{
    const TGUID g = CreateGUID();
    TMemoryStream s;
    WriteGUID(s, g);
    ASSERT_EQ(s.GetSize(), 16);
    TGUID back;
    std::memcpy(&back, s.Memory(), 16);
    EXPECT_TRUE(SameGUID(g, back));
    // Flipping one bit of the last byte shows that the comparison reaches the end of the 16 bytes.
    back.D4[7] ^= 1;
    EXPECT_FALSE(SameGUID(g, back));
}

TEST(CodePageToWide, ConvertsAndKeepsEmpty)
{
    EXPECT_TRUE(CodePageToWide("", TCodePage::Windows1252).isEmpty());
    // In Windows-1252 the byte E9 is é and 80 is the euro sign; Latin-1 would turn 80 into a
    // control character instead.
    EXPECT_EQ(CodePageToWide("caf\xE9 \x80", TCodePage::Windows1252), QString::fromUtf8("café €"));
}

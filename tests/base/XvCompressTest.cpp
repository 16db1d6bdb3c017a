/*
 * Checks the zlib compression and decompression streams over memory streams. Data goes through
 * Compress into a byte vector and comes back through ReadAll in pieces of a chosen size, so that
 * buffer edges fall in different places. Further tests damage or cut the packed bytes, embed them
 * between other data, and move the source while it is being read. Two rules run through them: a
 * decompression stream ends with its source just behind the compressed data, and bad data raises
 * an exception instead of passing for a normal end.
 */
#include "base/XvCompress.h"

#include <gtest/gtest.h>
#include <random>

namespace {

// Half random, half repeating bytes, so that deflate has work of both kinds.
std::vector<uint8_t> Sample(size_t size)
{
    std::vector<uint8_t> v(size);
    // A fixed seed makes the sample the same on every run, so sizes and damaged positions are
    // repeatable.
    std::mt19937 rng(42);
    for (size_t i = 0; i < size; ++i)
        v[i] = i % 2048 < 1024 ? uint8_t(rng()) : uint8_t(i / 7);
    return v;
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& data)
{
    TMemoryStream out;
    TCompressionStream z(out);
    z.WriteBuffer(data.data(), int64_t(data.size()));
    // Writes out what zlib still holds; without it the bytes taken below would lack the end of the
    // stream.
    z.Finish();
    return out.Bytes();
}

std::vector<uint8_t> ReadAll(TStream& s, size_t chunk)
{
    std::vector<uint8_t> out, buf(chunk);
    for (;;) {
        const int64_t n = s.Read(buf.data(), int64_t(buf.size()));
        // Zero is the only normal way out. Damaged data leaves the loop by exception.
        if (n <= 0)
            return out;
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
}

} // namespace

TEST(XvCompress, RoundTripsAtBufferEdges)
{
    // The sizes lie on and around the 65536-byte buffer, with the empty input as a case of its
    // own.
    for (size_t size : {size_t(0), size_t(1), size_t(65535), size_t(65536), size_t(65537), size_t(1) << 20}) {
        const std::vector<uint8_t> data = Sample(size);
        const std::vector<uint8_t> packed = Compress(data);
        // Even empty input gives a header. Its two bytes, read as one number, must be a multiple
        // of 31: 0x789C is 30876 = 31 * 996.
        ASSERT_GE(packed.size(), 2u);
        EXPECT_EQ(packed[0], 0x78) << size;
        EXPECT_EQ(packed[1], 0x9C) << size;
        for (size_t chunk : {size_t(1000), size_t(1) << 17}) {
            TMemoryStream src(packed);
            TDecompressionStream z(src);
            EXPECT_EQ(ReadAll(z, chunk), data) << size << " in pieces of " << chunk;
            EXPECT_EQ(src.GetPosition(), int64_t(packed.size()));
        }
    }
}

TEST(XvCompress, CorruptOrTruncatedData)
{
    std::vector<uint8_t> packed = Compress(Sample(100000));
    std::vector<uint8_t> bad = packed;
    bad[1] ^= 0xFF; // header check fails
    TMemoryStream s1(bad);
    TDecompressionStream z1(s1);
    uint8_t buf[4096];
    EXPECT_THROW(z1.Read(buf, sizeof buf), EDecompressionError);

    bad = packed;
    // The header stays intact here, so the error may come only after some good reads; ReadAll goes
    // on until it does.
    for (size_t i = 10; i < 60; ++i)
        bad[i] ^= 0x5A;
    TMemoryStream s2(bad);
    TDecompressionStream z2(s2);
    EXPECT_THROW(ReadAll(z2, 4096), EDecompressionError);

    // A source that ends early gives what could be inflated, then raises.
    std::vector<uint8_t> half(packed.begin(), packed.begin() + packed.size() / 2);
    TMemoryStream s3(half);
    TDecompressionStream z3(s3);
    std::vector<uint8_t> got(100000);
    // The short count comes first and the exception with the next call, so the caller does not
    // lose the bytes already inflated.
    const int64_t n = z3.Read(got.data(), int64_t(got.size()));
    EXPECT_GT(n, 0);
    EXPECT_LT(n, 100000);
    EXPECT_THROW(z3.Read(got.data(), int64_t(got.size())), EDecompressionError);
}

// Reproducers: zlib's pending output and its error are not lost when the
// source has ended before a read.
TEST(XvCompress, PendingOutputAndErrorsSurviveTheEndOfTheSource)
{
    const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd'};
    const std::vector<uint8_t> packed = Compress(text);
    {
        TMemoryStream src(packed);
        TDecompressionStream z(src);
        uint8_t buf[100];
        // Takes 2 of the 12 bytes, leaving 10 inside zlib while the small source is already used
        // up.
        ASSERT_EQ(z.Read(buf, 2), 2);
        ASSERT_EQ(z.Read(buf + 2, 100), int64_t(text.size() - 2)) << "the pending bytes come after the source ended";
        EXPECT_EQ(std::vector<uint8_t>(buf, buf + text.size()), text);
        EXPECT_EQ(z.Read(buf, 100), 0) << "a complete stream ends cleanly";
    }
    const std::vector<uint8_t> data = Sample(20000);
    std::vector<uint8_t> damaged = Compress(data);
    damaged[damaged.size() / 2] ^= 0x10;
    // The last four bytes hold a checksum of the data, so the damage is noticed even if the
    // altered middle still inflates.
    damaged[damaged.size() - 2] ^= 0x10; // the checksum too
    for (size_t piece : {size_t(1), size_t(7), size_t(4096)}) {
        TMemoryStream src(damaged);
        TDecompressionStream z(src);
        EXPECT_THROW(ReadAll(z, piece), EDecompressionError) << "pieces of " << piece;
    }
}

TEST(XvCompress, ReadingPastTheEndLeavesTheSourceBehindTheData)
{
    const std::vector<uint8_t> data = Sample(5000);
    TMemoryStream src;
    src.WriteValue<uint32_t>(0x42494C5A); // a mark before the data, as an image list writes
    {
        TCompressionStream z(src);
        // No Finish here: the end of the scope completes the stream, and only then is the end
        // position taken.
        z.WriteBuffer(data.data(), int64_t(data.size()));
    }
    const int64_t end = src.GetPosition();
    src.WriteValue<uint32_t>(0xDEADBEEF); // what follows the compressed data
    src.SetPosition(4);
    TDecompressionStream z(src);
    // More room than data, so the read runs into the end. Bytes buffered beyond it must be given
    // back to the source, or the mark behind could not be read.
    std::vector<uint8_t> out(8000);
    EXPECT_EQ(z.Read(out.data(), 8000), 5000);
    EXPECT_EQ(src.GetPosition(), end);
    EXPECT_EQ(src.ReadValue<uint32_t>(), 0xDEADBEEFu);
}

TEST(XvCompress, SeeksAndSourceMovedBetweenReads)
{
    const std::vector<uint8_t> data = Sample(200000);
    const std::vector<uint8_t> packed = Compress(data);
    TMemoryStream src;
    src.WriteValue<uint32_t>(7); // the compressed data starts at 4
    src.WriteBuffer(packed.data(), int64_t(packed.size()));
    src.SetPosition(4);
    TDecompressionStream z(src);

    EXPECT_EQ(z.Seek(100000, soBeginning), 100000); // forward: read and dropped
    uint8_t b = 0;
    src.SetPosition(0); // someone else moved the source
    // The stream must go by the source position it remembers, not by where the source now stands.
    z.ReadBuffer(&b, 1);
    EXPECT_EQ(b, data[100000]);
    // One byte was read at 100000, so the position is 100001, and 99 more make 100100.
    EXPECT_EQ(z.Seek(99, soCurrent), 100100);
    z.ReadBuffer(&b, 1);
    EXPECT_EQ(b, data[100100]);
    EXPECT_EQ(z.GetPosition(), 100101);
    // The size is not known beforehand; reaching the end means inflating everything up to it.
    EXPECT_EQ(z.Seek(0, soEnd), 200000);

    // Inflating only runs forwards, so each backward seek except the one to 0 is refused.
    EXPECT_THROW(z.Seek(10, soBeginning), EDecompressionError);
    EXPECT_THROW(z.Seek(-1, soCurrent), EDecompressionError);
    EXPECT_THROW(z.Seek(-5, soEnd), EDecompressionError);
    EXPECT_THROW(z.Write(&b, 1), EDecompressionError);

    // Back to the start means the position the source had at creation.
    EXPECT_EQ(z.Seek(0, soBeginning), 0);
    // The source had stood at 4 at creation; restarting from 0 would take the leading mark for a
    // header.
    EXPECT_EQ(ReadAll(z, 7000), data);
}

TEST(XvCompress, ProgressIsReportedPerBuffer)
{
    const std::vector<uint8_t> packed = Compress(Sample(1 << 20));
    TMemoryStream src(packed);
    TDecompressionStream z(src);
    int calls = 0;
    z.OnProgress = [&](TCustomZStream&) { ++calls; };
    ReadAll(z, 1 << 16);
    // One call for each buffer filled from the source, rounded up: 65537 packed bytes would make
    // 2. The number of reads has no influence.
    EXPECT_EQ(calls, int((packed.size() + 65535) / 65536));
}

TEST(XvCompress, CompressionStreamRefusesReadsSeeksAndLateWrites)
{
    TMemoryStream out;
    TCompressionStream z(out);
    uint8_t b = 1;
    z.WriteBuffer(&b, 1);
    // The position counts bytes handed in, not the compressed bytes written out.
    EXPECT_EQ(z.GetPosition(), 1);
    EXPECT_THROW(z.Read(&b, 1), ECompressionError);
    EXPECT_THROW(z.Seek(0, soBeginning), ECompressionError);
    z.Finish();
    // The stream's end has been written, so further data could no longer belong to it.
    EXPECT_THROW(z.Write(&b, 1), ECompressionError);
}

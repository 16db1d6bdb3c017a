/*
 * Feeds byte streams to the frame assembler and checks which frames reach the dispatch callback. A
 * frame is an 8-byte header, the id and then the payload length, followed by the payload. Stream
 * builds well-formed input, PutFrame can also write a length that does not match, and TCollector
 * keeps what is dispatched. Pending and Allocated show the bytes left over and the buffer held
 * between calls of Feed.
 */
#include "base/networking/FrameAssembler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct TFrame {
    uint32_t Id;
    std::string Payload;
    bool operator==(const TFrame& o) const { return Id == o.Id && Payload == o.Payload; }
};

// The length is passed apart from the payload so that a test can announce -1 or 1001 bytes and
// append 64.
void PutFrame(std::string& s, uint32_t id, int32_t length, const std::string& payload)
{
    char h[8];
    std::memcpy(h, &id, 4);
    std::memcpy(h + 4, &length, 4);
    s.append(h, 8);
    s += payload;
}

std::string Stream(const std::vector<TFrame>& frames)
{
    std::string s;
    for (const TFrame& f : frames)
        PutFrame(s, f.Id, int32_t(f.Payload.size()), f.Payload);
    return s;
}

struct TCollector {
    std::vector<TFrame> Got;
    TFrameAssembler::TDispatch Fn()
    {
        // The lambda keeps a pointer to this collector, so the collector must outlive it. The
        // payload is copied, so the stored frame does not depend on the memory behind d.
        return [this](uint32_t id, const uint8_t* d, int32_t n) {
            Got.push_back({id, std::string(reinterpret_cast<const char*>(d), size_t(n))});
        };
    }
};

const std::vector<TFrame> Sample = {
    {1, "hello"}, {0x80000002u, ""}, {3, std::string(300, 'x')}, {4, "z"}, {5, ""},
};

} // namespace

TEST(FrameAssembler, HeaderBytesAreLittleEndianIdThenLength)
{
    std::string s;
    PutFrame(s, 0x04030201u, 0x08070605, "");
    TFrameHeader h;
    std::memcpy(&h, s.data(), 8);
    EXPECT_EQ(h.Id, 0x04030201u);
    EXPECT_EQ(h.Length, 0x08070605);
    EXPECT_EQ(s, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
}

TEST(FrameAssembler, StreamSplitAtEveryOffsetDeliversEachFrameOnceWhole)
{
    const std::string s = Stream(Sample);
    // Both ends are included, so one of the two calls gets no bytes at cut 0 and at the full 346.
    // The last frame is empty, so it must be delivered as soon as its header is complete.
    for (size_t cut = 0; cut <= s.size(); ++cut) {
        TFrameAssembler a;
        TCollector c;
        a.Feed(s.data(), cut, c.Fn());
        a.Feed(s.data() + cut, s.size() - cut, c.Fn());
        ASSERT_EQ(c.Got, Sample) << "cut at " << cut;
        ASSERT_EQ(a.Pending(), 0u);
    }
}

TEST(FrameAssembler, OneByteAtATimeAndAllInOneReadGiveTheSameFramesInOrder)
{
    const std::string s = Stream(Sample);
    TFrameAssembler a;
    TCollector bytewise, whole;
    for (char ch : s)
        a.Feed(&ch, 1, bytewise.Fn());
    EXPECT_EQ(bytewise.Got, Sample);

    // The same assembler is used again, so the byte-wise pass must have left it ready for a new
    // stream.
    int calls = 0;
    a.Feed(s.data(), s.size(), [&](uint32_t id, const uint8_t* d, int32_t n) {
        ++calls;
        whole.Got.push_back({id, std::string(reinterpret_cast<const char*>(d), size_t(n))});
    });
    EXPECT_EQ(whole.Got, Sample);
    EXPECT_EQ(calls, 5);
}

TEST(FrameAssembler, NegativeOrOversizedLengthRaisesBeforeBuffering)
{
    struct TCase {
        const char* Why;
        int32_t Length;
        size_t Cut; // where the stream is split
    };
    const TCase cases[] = {
        {"negative length in one read", -1, 0}, {"negative length split inside the header", -100, 6},
        {"length above the limit", 1001, 0},    {"length above the limit after a good frame", 1001, 13},
        {"most negative length", INT32_MIN, 3},
    };
    // The good frame takes 13 bytes, so cut 13 ends just after it, while 3 and 6 fall inside its
    // header; cut 0 starts with an empty read.
    for (const TCase& k : cases) {
        std::string s = Stream({{9, "abcde"}});
        PutFrame(s, 7, k.Length, std::string(64, 'p'));
        TFrameAssembler a;
        a.MaxFrameLength = 1000;
        TCollector c;
        EXPECT_THROW(
            {
                a.Feed(s.data(), k.Cut, c.Fn());
                a.Feed(s.data() + k.Cut, s.size() - k.Cut, c.Fn());
            },
            EFrameError)
            << k.Why;
        EXPECT_EQ(a.Pending(), 0u) << k.Why;
        EXPECT_EQ(a.Allocated(), 0u) << k.Why;
        for (const TFrame& f : c.Got)
            EXPECT_EQ(f.Id, 9u) << k.Why;
    }
}

TEST(FrameAssembler, LengthAtTheLimitIsAccepted)
{
    TFrameAssembler a;
    a.MaxFrameLength = 1000;
    TCollector c;
    const std::string s = Stream({{1, std::string(1000, 'q')}});
    a.Feed(s.data(), s.size(), c.Fn());
    ASSERT_EQ(c.Got.size(), 1u);
}

TEST(FrameAssembler, BufferGrowsGeometricallyAndShrinksAfterLargeFrame)
{
    const std::string big(5 * 1024 * 1024, 'b');
    std::string s = Stream({{1, big}});
    PutFrame(s, 2, 10, "tail"); // the next frame's first bytes stay pending

    TFrameAssembler a;
    TCollector c;
    size_t reallocations = 0, lastCap = 0;
    // The stream is 5,242,900 bytes, so the last read brings 20: the final 8 of the big payload
    // and 12 of the next frame. Doubling from 1 KiB passes 5 MiB after 13 steps, against some
    // 5,000 for growth at each read.
    for (size_t i = 0; i < s.size(); i += 1024) {
        a.Feed(s.data() + i, std::min<size_t>(1024, s.size() - i), c.Fn());
        if (a.Allocated() != lastCap) {
            ++reallocations;
            lastCap = a.Allocated();
        }
    }
    ASSERT_EQ(c.Got.size(), 1u);
    EXPECT_EQ(c.Got[0].Payload.size(), big.size());
    EXPECT_LT(reallocations, 20u); // doubling, not one reallocation per read
    EXPECT_EQ(a.Pending(), 12u);
    EXPECT_EQ(a.Allocated(), 12u);
}

TEST(FrameAssembler, RaisingDispatchEmptiesTheAssembler)
{
    const std::string s = Stream(Sample);
    TFrameAssembler a;
    // The callback throws on the first frame, and the bytes behind that frame are dropped along
    // with it.
    EXPECT_THROW(a.Feed(s.data(), s.size() - 1, [](uint32_t, const uint8_t*, int32_t) { throw EFrameError("x"); }),
                 EFrameError);
    EXPECT_EQ(a.Pending(), 0u);
}

#pragma once
// The tick pool's short identifiers and their look-up, inline for the kit's
// own units (the pool and the feed's dispatch); plug-ins never include it.
#include "feedkit/DataFeedTasks.h"

#include <algorithm>
#include <bit>
#include <cstring>

// An identifier of up to InlineKey bytes upper-cased into three zero-padded
// eight-byte words, kept in registers, with its hash. The words are
// multiplied side by side rather than one after another, so the hash is
// ready a few cycles after the bytes.
class TTickDataPool::TShortKey {
public:
    // ident.size() <= InlineKey.
    explicit TShortKey(std::string_view ident) : FSize(ident.size())
    {
        static_assert(InlineKey == 24);
        const char* p = ident.data();
        const size_t n = FSize;
        // From eight bytes on, the last word is read ending at the last byte
        // and shifted down over the bytes it shares with the word before.
        if (n < 8) {
            W0 = Upper8(LoadUpTo8(p, n));
            W1 = W2 = 0;
        } else if (n <= 16) {
            W0 = Upper8(Load8(p));
            W1 = n > 8 ? Upper8(Load8(p + n - 8) >> ((16 - n) * 8)) : 0;
            W2 = 0;
        } else {
            W0 = Upper8(Load8(p));
            W1 = Upper8(Load8(p + 8));
            W2 = Upper8(Load8(p + n - 8) >> ((24 - n) * 8));
        }
        FHash = FinishHash(((W0 ^ n) * 0x9E3779B97F4A7C15ull) ^ std::rotl(W1 * 0xBF58476D1CE4E5B9ull, 21) ^
                           std::rotl(W2 * 0xD6E8FEB86659FD93ull, 42));
    }
    uint32_t Hash() const { return FHash; }
    bool SameAs(const TSlot& slot) const
    {
        return slot.KeyLength == FSize &&
               ((Load8(slot.Key) ^ W0) | (Load8(slot.Key + 8) ^ W1) | (Load8(slot.Key + 16) ^ W2)) == 0;
    }
    void StoreIn(TSlot& slot) const
    {
        const uint64_t words[3] = {W0, W1, W2};
        std::memcpy(slot.Key, words, sizeof words);
        slot.KeyLength = static_cast<uint16_t>(FSize);
        slot.Hash = FHash;
    }

    static uint64_t Load8(const char* p)
    {
        uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    }
    // The n (0 to 8) bytes at p, zero-extended, without reading past them.
    static uint64_t LoadUpTo8(const char* p, size_t n)
    {
        if (n >= 8)
            return Load8(p);
        if (n >= 4) {
            uint32_t lo, hi;
            std::memcpy(&lo, p, 4);
            std::memcpy(&hi, p + n - 4, 4);
            return lo | (static_cast<uint64_t>(hi) << ((n - 4) * 8));
        }
        if (n == 0)
            return 0;
        const auto b = [p](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(p[i])); };
        return b(0) | (b(n / 2) << (n / 2 * 8)) | (b(n - 1) << ((n - 1) * 8));
    }
    // 'a'..'z' of eight bytes at once to 'A'..'Z'; other bytes as they are.
    static uint64_t Upper8(uint64_t w)
    {
        constexpr uint64_t Ones = 0x0101010101010101ull;
        const uint64_t low7 = w & (0x7F * Ones);
        const uint64_t atLeastA = low7 + (0x80 - 'a') * Ones;   // high bit: low7 >= 'a'
        const uint64_t aboveZ = low7 + (0x80 - 'z' - 1) * Ones; // high bit: low7 > 'z'
        const uint64_t letter = atLeastA & ~aboveZ & ~w & (0x80 * Ones);
        return w ^ (letter >> 2);
    }
    static uint32_t FinishHash(uint64_t h)
    {
        h = (h ^ (h >> 32)) * 0x94D049BB133111EBull;
        return static_cast<uint32_t>(h ^ (h >> 31));
    }

private:
    uint64_t W0, W1, W2;
    size_t FSize;
    uint32_t FHash;
};

template <class TSame> TTickDataPool::TSlot* TTickDataPool::Probe(uint32_t hash, const TSame& same) const
{
    if (FIndex.empty()) [[unlikely]]
        return nullptr;
    const size_t mask = FIndex.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const TEntry e = FIndex[i];
        if (e == 0)
            return nullptr;
        if (EntryMayBe(e, hash) && same(*EntrySlot(e)))
            return EntrySlot(e);
    }
}

inline TTickDataPool::TSlot* TTickDataPool::FindShort(const TShortKey& key) const
{
    return Probe(key.Hash(), [&key](const TSlot& slot) { return key.SameAs(slot); });
}

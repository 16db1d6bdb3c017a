/*
 * Converts 16-byte GUIDs to and from braced hexadecimal text, compares them and makes random ones.
 * StringToGUID only wraps TryStringToGUID and raises on failure, so both accept the same text.
 * CreateGUID keeps one generator per thread and therefore needs no lock.
 */
#include "platform/Guid.h"

#include "platform/Exception.h"

#include <cstdio>
#include <cstring>
#include <random>

bool TGUID::operator==(const TGUID& o) const
{
    // A bytewise compare is exact because the fields, 4 + 2 + 2 + 8 bytes, fill the struct without
    // padding.
    return std::memcmp(this, &o, sizeof(TGUID)) == 0;
}

bool TGUID::IsNull() const
{
    static const TGUID null{};
    return *this == null;
}

std::string GUIDToString(const TGUID& g)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.D1, g.D2, g.D3, g.D4[0],
                  g.D4[1], g.D4[2], g.D4[3], g.D4[4], g.D4[5], g.D4[6], g.D4[7]);
    return buf;
}

bool TryStringToGUID(const std::string& s, TGUID& result)
{
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}: 38 characters.
    if (s.size() != 38 || s[0] != '{' || s[37] != '}' || s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-')
        return false;
    // Reads a run of digits from pos, highest first: "1F" gives 1 * 16 + 15 = 31. The length check
    // above keeps every index inside the string.
    auto hex = [&](size_t pos, int digits, uint64_t& out) {
        out = 0;
        for (int i = 0; i < digits; ++i) {
            const char c = s[pos + i];
            int v;
            if (c >= '0' && c <= '9')
                v = c - '0';
            else if (c >= 'A' && c <= 'F')
                v = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f')
                v = c - 'a' + 10;
            else
                return false;
            out = out * 16 + uint64_t(v);
        }
        return true;
    };
    uint64_t v;
    // Fields are collected in a local, so result stays untouched when a later digit is bad.
    TGUID g;
    if (!hex(1, 8, v))
        return false;
    g.D1 = uint32_t(v);
    if (!hex(10, 4, v))
        return false;
    g.D2 = uint16_t(v);
    if (!hex(15, 4, v))
        return false;
    g.D3 = uint16_t(v);
    // Start of each byte's two digits; the step from 22 to 25 jumps the dash at 24.
    const size_t pos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!hex(pos[i], 2, v))
            return false;
        g.D4[i] = uint8_t(v);
    }
    result = g;
    return true;
}

TGUID StringToGUID(const std::string& text)
{
    TGUID g;
    if (!TryStringToGUID(text, g))
        throw EConvertError("'" + text + "' is not a valid GUID value");
    return g;
}

TGUID CreateGUID()
{
    thread_local std::mt19937_64 rng{std::random_device{}()};
    TGUID g;
    const uint64_t a = rng(), b = rng();
    g.D1 = uint32_t(a);
    g.D2 = uint16_t(a >> 32);
    g.D3 = uint16_t(a >> 48);
    for (int i = 0; i < 8; ++i)
        g.D4[i] = uint8_t(b >> (8 * i));
    // The version and variant bits go in last, over random ones: a D3 of 0xABCD becomes 0x4BCD,
    // and a first D4 byte of 0xFF becomes 0xBF.
    g.D3 = uint16_t((g.D3 & 0x0FFF) | 0x4000);
    g.D4[0] = uint8_t((g.D4[0] & 0x3F) | 0x80);
    return g;
}

#pragma once
// TGUID in the Windows memory layout (first three fields little-endian);
// its text is upper case in braces.
#include <cstdint>
#include <string>

struct TGUID {
    uint32_t D1 = 0;
    uint16_t D2 = 0;
    uint16_t D3 = 0;
    uint8_t D4[8] = {};

    bool operator==(const TGUID& o) const;
    bool operator!=(const TGUID& o) const { return !(*this == o); }
    bool IsNull() const;
};
static_assert(sizeof(TGUID) == 16, "TGUID is 16 bytes");

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
std::string GUIDToString(const TGUID& g);
// Accepts the braced form, either case; raises EConvertError otherwise.
TGUID StringToGUID(const std::string& text);
bool TryStringToGUID(const std::string& text, TGUID& result);
// A random (version 4) GUID.
TGUID CreateGUID();

// Compile-time GUID from its fields, for interface identifiers.
constexpr TGUID MakeGUID(uint32_t d1, uint16_t d2, uint16_t d3, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e,
                         uint8_t f, uint8_t g, uint8_t h)
{
    return TGUID{d1, d2, d3, {a, b, c, d, e, f, g, h}};
}

#pragma once
// Texts of the fixed character fields of index files: read bounded (see
// FixedFieldToString) and trimmed of blanks and control characters.
#include "platform/CodePage.h"

#include <cstdint>
#include <string>

namespace localfeed {

inline std::string TrimText(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && uint8_t(s[b]) <= ' ')
        ++b;
    while (e > b && uint8_t(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

inline std::string FieldText(const uint8_t* field, size_t width)
{
    return FixedFieldToString(reinterpret_cast<const char*>(field), width);
}

} // namespace localfeed

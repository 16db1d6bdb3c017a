/*
 * Checks a GUID for null and parses text into one.
 */
#include "base/XvUtils.h"

bool IsNullGUID(const TGUID& guid)
{
    return guid.IsNull();
}

TGUID StrToGUIDDef(const std::string& text)
{
    TGUID g;
    if (!TryStringToGUID(text, g))
        return TGUID{};
    return g;
}

#pragma once
// Small helpers of the base library that need no windowing.
#include "platform/Guid.h"

#include <string>

// All 16 bytes zero.
bool IsNullGUID(const TGUID& guid);
// The GUID of the text, the null GUID when the text is not a GUID.
TGUID StrToGUIDDef(const std::string& text);

#pragma once
// The display names of the time zones in the current language: the table's
// English names, translated in the language files' context "TimeZones".
#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* TimeZoneNamesContext = "TimeZones";

// Empty for an id that is not in the table.
std::string TranslatedTimeZoneName(int32_t id);
// Every zone's (id, display name), in the table's order.
std::vector<std::pair<int32_t, std::string>> TranslatedTimeZoneNames();

/*
 * Fetches zone names from the table and translates them on each call, so later language changes
 * reach only later calls; an empty name is returned without asking the translator.
 */
#include "core/TimeZoneNames.h"

#include "base/XvTimeZone.h"
#include "platform/Translator.h"

std::string TranslatedTimeZoneName(int32_t id)
{
    const std::string name = GetTimeZoneName(id);
    return name.empty() ? name : Translate(TimeZoneNamesContext, name);
}

std::vector<std::pair<int32_t, std::string>> TranslatedTimeZoneNames()
{
    std::vector<std::pair<int32_t, std::string>> names;
    for (int i = 0; i < TimeZoneCount; ++i) {
        const TQvTimeZone& zone = TimeZoneEntry(i);
        names.emplace_back(zone.Id, Translate(TimeZoneNamesContext, zone.DisplayName));
    }
    return names;
}

/*
 * Fills a list of news items from fixed phrases and a seeded generator, and takes further items
 * through the same Add. The groups are made first, because Add needs one to fall back on, and
 * identifiers for groups and items come from one shared state, so the order of calls decides them.
 */
#include "tools/dataserver/SyntheticNews.h"

#include "tools/dataserver/SyntheticMarket.h"

#include <cmath>
#include <cstring>

namespace dsrv {

namespace {

const char* const GroupNames[3] = {"Market news", "Company news", "Economy"};
const char* const Subjects[6] = {"ALPH", "BRVO", "CHRL", "DLTA", "ECHO", "FXTR"};
const char* const Phrases[5] = {"raises its outlook", "reports quarterly results", "announces a buyback",
                                "opens a new plant", "names a new chief executive"};

} // namespace

TSyntheticNews::TSyntheticNews(uint64_t seed, double now) : FState(seed ^ 0x4E455753ull)
{
    for (int g = 0; g < 3; ++g)
        FGroups.push_back({NextGuid(), GroupNames[g], std::string(GroupNames[g]) + " of the synthetic markets", 0});
    // Eight items a day for the last seven days, oldest first.
    const double today = std::floor(now);
    for (int day = 6; day >= 0; --day)
        for (int i = 0; i < 8; ++i) {
            const double at = today - day + (8 + i) / 24.0;
            // Items still to come today are left out, and n stays consecutive: at 10:30 there are
            // 48 older items and 3 of today.
            if (at > now)
                continue;
            const int n = int(FItems.size());
            std::string header, body;
            Story(n, header, body);
            Add(FGroups[size_t(n % 3)].Ident, at, header, body);
        }
}

void TSyntheticNews::Story(int n, std::string& header, std::string& body)
{
    // The pairs repeat after 30 stories; n = 7 gives "BRVO announces a buyback".
    header = std::string(Subjects[n % 6]) + " " + Phrases[n % 5];
    body = header + ".\r\n\r\nItem " + std::to_string(n + 1) + " of the synthetic news wire.";
}

TGUID TSyntheticNews::NextGuid()
{
    TGUID g;
    const uint64_t a = SplitMix(FState), b = SplitMix(FState);
    std::memcpy(static_cast<void*>(&g), &a, 8);
    std::memcpy(reinterpret_cast<uint8_t*>(&g) + 8, &b, 8);
    return g;
}

// The pointer refers into FItems, so a later Add may invalidate it; an unknown identifier gives
// nullptr.
const TNewsItem* TSyntheticNews::Find(const TGUID& ident) const
{
    for (const TNewsItem& item : FItems)
        if (item.Ident == ident)
            return &item;
    return nullptr;
}

const TNewsItem& TSyntheticNews::Add(const TGUID& group, double dateTime, const std::string& header,
                                     const std::string& body)
{
    TNewsItem item;
    item.Ident = NextGuid();
    // Stays in place unless the loop finds the requested group.
    item.Group = FGroups.front().Ident;
    for (const auto& g : FGroups)
        if (g.Ident == group)
            item.Group = group;
    item.DateTime = dateTime;
    item.Header = header;
    item.Body = body;
    FItems.push_back(std::move(item));
    return FItems.back();
}

} // namespace dsrv

#pragma once
// Synthetic news for the data server: three newsgroups and a week of items
// made from the seed, and the items posted or pushed since the start.
#include "platform/Guid.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dsrv {

struct TNewsItem {
    TGUID Ident;
    TGUID Group;
    double DateTime = 0;
    std::string Header;
    std::string Body;
};

struct TNewsgroupInfo {
    TGUID Ident;
    std::string Name;
    std::string Description;
    int32_t CharSet = 0;
};

class TSyntheticNews {
public:
    // now: the current date-time (days since 1899-12-30).
    TSyntheticNews(uint64_t seed, double now);

    const std::vector<TNewsgroupInfo>& Groups() const { return FGroups; }
    const std::vector<TNewsItem>& Items() const { return FItems; }
    const TNewsItem* Find(const TGUID& ident) const;
    // A new item of the group (the first group when unknown) now.
    const TNewsItem& Add(const TGUID& group, double dateTime, const std::string& header, const std::string& body);
    TGUID NextGuid();
    // The n-th story of the synthetic wire: its headline and its text.
    static void Story(int n, std::string& header, std::string& body);

private:
    uint64_t FState;
    std::vector<TNewsgroupInfo> FGroups;
    std::vector<TNewsItem> FItems;
};

} // namespace dsrv

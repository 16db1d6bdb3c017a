#pragma once
// What the lookup pages and dialogs of the local feed need of the feed: the
// stored folder lists and the collection file. The feed module provides it;
// tests give a small double.
#include "localfeed/storage/LocalCollections.h"

#include <string>
#include <vector>

namespace localfeed {

class ILocalFeedServices {
public:
    virtual ~ILocalFeedServices() = default;
    // The user's folders of a format, one per entry.
    virtual std::vector<std::string> LoadFolders(TLocalSymbolFormat format) const = 0;
    virtual void SaveFolders(TLocalSymbolFormat format, const std::vector<std::string>& folders) = 0;
    // The path of "collect.dat".
    virtual std::string CollectionFile() const = 0;
};

// The folder check of a format: a MetaStock folder holds MASTER, a CSI folder
// QMASTER.
bool IsDataFolder(TLocalSymbolFormat format, const std::string& folder);

} // namespace localfeed

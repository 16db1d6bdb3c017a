#pragma once
// The process-wide list of loaded data feeds, keyed by the text of each
// feed's GUID (compared ignoring case). The main data module fills and empties
// it on the GUI thread; any thread may look feeds up.
#include "core/contract/DataFeedIntf.h"

#include <cstdint>
#include <string>
#include <vector>

// Every key, in registry order (sorted).
void ListDataFeeds(std::vector<std::string>& names);
bool DataFeedExists(const std::string& name);
// The feed registered under name, nullptr when none.
IDataFeed* FindDataFeed(const std::string& name);
// Adds the feed under the text of its GetIdent; a second key for the same
// text is ignored.
void RegisterDataFeed(IDataFeed* feed);
// Removes the first entry whose feed is this one.
void UnregisterDataFeed(IDataFeed* feed);
// Changes whenever a feed is registered or unregistered, so that a feed
// looked up earlier is known to be the current one while it stays the same.
uint64_t DataFeedRegistryVersion();

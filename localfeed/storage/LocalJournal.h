#pragma once
// Notes of the local feed for the user's journal: damage that reading worked
// around (a data file that ends inside a record), which is no error of the
// request. The plug-in sends them to its hosts' journals; until a journal is
// set they go to standard error.
#include <functional>
#include <string>

namespace localfeed {

using TLocalJournalProc = std::function<void(const std::string& text)>;

// Installs the journal (an empty one restores standard error) and returns the
// one it replaces, once no call into that one is running (except from this
// thread). Notes may come from any thread.
TLocalJournalProc SetLocalJournal(TLocalJournalProc journal);
void LocalJournal(const std::string& text);

} // namespace localfeed

/*
 * Passes note texts to one replaceable procedure, or to standard error while none is set.
 */
#include "localfeed/core/LocalJournal.h"

#include <cstdio>
#include <mutex>

namespace localfeed {

namespace {

std::mutex JournalLock;
TLocalJournalProc Journal; // guarded by JournalLock

} // namespace

TLocalJournalProc SetLocalJournal(TLocalJournalProc journal)
{
    std::lock_guard lock(JournalLock);
    std::swap(Journal, journal);
    return journal;
}

void LocalJournal(const std::string& text)
{
    TLocalJournalProc journal;
    {
        // Copied under the lock but called after its release, so the procedure may itself write a
        // note or replace the procedure without deadlock.
        std::lock_guard lock(JournalLock);
        journal = Journal;
    }
    if (journal)
        journal(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

} // namespace localfeed

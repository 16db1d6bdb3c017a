#include "localfeed/storage/LocalJournal.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace localfeed {

namespace {

std::mutex JournalLock;
std::condition_variable JournalIdle;
TLocalJournalProc Journal; // guarded by JournalLock
int Running = 0;           // journal calls under way, guarded by JournalLock
thread_local bool tInsideJournal = false;

} // namespace

TLocalJournalProc SetLocalJournal(TLocalJournalProc journal)
{
    std::unique_lock lock(JournalLock);
    std::swap(Journal, journal);
    // The replaced journal may belong to an object on its way out: wait until
    // no call into it runs (unless this thread is inside one).
    if (!tInsideJournal)
        JournalIdle.wait(lock, [] { return Running == 0; });
    return journal;
}

void LocalJournal(const std::string& text)
{
    TLocalJournalProc journal;
    {
        std::lock_guard lock(JournalLock);
        journal = Journal;
        if (journal)
            ++Running;
    }
    if (!journal) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    const bool outer = !tInsideJournal;
    tInsideJournal = true;
    struct TLeave {
        bool Outer;
        ~TLeave()
        {
            if (Outer)
                tInsideJournal = false;
            std::lock_guard lock(JournalLock);
            if (--Running == 0)
                JournalIdle.notify_all();
        }
    } leave{outer};
    journal(text);
}

} // namespace localfeed

#pragma once
// Runs a storage change in a child process that is killed with SIGKILL at one
// step of a commit or recovery, for crash tests of the storage and its users.
#include "base/storage/PagedStorage.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace storage_kill {
inline TStorageStep GKillAt;

inline void KillHook(TStorageStep step)
{
    if (step == GKillAt)
        ::raise(SIGKILL);
}
} // namespace storage_kill

// Runs fn in a child process killed at step; true when it died so.
template <class F> bool KilledAt(TStorageStep step, F fn)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        storage_kill::GKillAt = step;
        SetStorageFaultHook(storage_kill::KillHook);
        try {
            fn();
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

#pragma once
// One running copy of the program per user: a lock file in the user's
// runtime folder, held with flock for the life of the process. A failed try
// holds nothing; Acquire retries with short pauses until its time is up.
#include <string>

class TSingleInstanceLock {
public:
    explicit TSingleInstanceLock(std::string fileName);
    ~TSingleInstanceLock();
    TSingleInstanceLock(const TSingleInstanceLock&) = delete;
    TSingleInstanceLock& operator=(const TSingleInstanceLock&) = delete;

    // True once the lock is held; false when another process kept it for
    // longer than timeoutMs.
    bool Acquire(int timeoutMs);
    bool Held() const { return FHandle >= 0; }

    // The program's lock file: "console.lock" in the runtime folder.
    static std::string DefaultFileName();

private:
    std::string FFileName;
    int FHandle = -1;
};

/*
 * Holds an exclusive flock on one file by polling for it, and treats the open descriptor as the
 * proof of ownership until the object is destroyed.
 */
#include "app/SingleInstance.h"

#include "platform/Paths.h"

#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

TSingleInstanceLock::TSingleInstanceLock(std::string fileName) : FFileName(std::move(fileName)) {}

TSingleInstanceLock::~TSingleInstanceLock()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

std::string TSingleInstanceLock::DefaultFileName() { return RuntimeDir() + "console.lock"; }

bool TSingleInstanceLock::Acquire(int timeoutMs)
{
    if (FHandle >= 0)
        return true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // O_CLOEXEC keeps a program started from here from inheriting the descriptor, which would
        // hold the lock on after this process ends.
        const int fd = ::open(FFileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                FHandle = fd;
                return true;
            }
            ::close(fd); // a failed try holds nothing
        }
        // The deadline is tested after a try, so a timeout of 0 still makes one attempt.
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

/*
 * Reads registry files into shared, immutable key maps and carries out every change as one locked
 * cycle of read, change and replace. A read compares the file's stamp with the cached one and
 * parses only when they differ. A change first takes the file lock, then works on a copy of the
 * current keys, saves it and puts it into the cache with the new stamp. The mutex covers only the
 * shared members, so it is released before file work, parsing and calls of the handler.
 */
#include "platform/RegistryCache.h"

#include "platform/Paths.h"
#include "platform/RegistryParser.h"
#include "platform/RegistryWriter.h"
#include "platform/Stream.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A registry file larger than this is refused rather than read.
constexpr off_t MaxFileSize = 64 * 1024 * 1024;

// Identifies one state of a file. An atomic replacement normally brings a new inode, so a change
// is noticed even when size and time stay equal. The initial size of -1 matches no regular file.
struct TFileStamp {
    dev_t Dev = 0;
    ino_t Ino = 0;
    off_t Size = -1;
    int64_t MTimeNs = 0;
    bool operator==(const TFileStamp&) const = default;
};

bool Stamp(const std::string& fileName, TFileStamp& s)
{
    struct stat st;
    if (::stat(fileName.c_str(), &st) != 0)
        return false;
    s.Dev = st.st_dev;
    s.Ino = st.st_ino;
    s.Size = st.st_size;
    s.MTimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

class TFileCache {
public:
    TRegistryKeysPtr Read(const std::string& fileName)
    {
        // The stamp is taken before the text is read. If the file is replaced in between, the
        // newer keys are stored under the older stamp, and the next read finds a difference and
        // parses again; the other order could keep old keys under a new stamp.
        TFileStamp stamp;
        if (!Stamp(fileName, stamp))
            return std::make_shared<RegistryKeys::TKeys>();
        {
            std::lock_guard<std::mutex> lock(FLock);
            auto it = FFiles.find(fileName);
            if (it != FFiles.end() && it->second.first == stamp)
                return it->second.second;
        }
        if (stamp.Size > MaxFileSize)
            throw ERegistryException("Registry file \"" + fileName + "\" is too large");
        std::string text;
        {
            TFileStream f(fileName, fmOpenRead);
            text.resize(static_cast<size_t>(f.GetSize()));
            if (!text.empty())
                f.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
        }
        // A UTF-8 byte order mark is dropped, so that the parser meets the header at the very
        // start.
        if (text.rfind("\xEF\xBB\xBF", 0) == 0)
            text.erase(0, 3);
        auto keys = std::make_shared<const RegistryKeys::TKeys>(ParseRegistry(text, fileName));
        std::lock_guard<std::mutex> lock(FLock);
        FFiles[fileName] = {stamp, keys};
        return keys;
    }

    void Modify(const std::string& fileName, TRegistryFileKind kind,
                const std::function<bool(RegistryKeys::TKeys&)>& change, int lockWaitMs)
    {
        ForceDirectories(ExtractFileDir(fileName));
        const std::string lockName = fileName + ".lock";
        // Each call opens the lock file itself, and flock treats separate opens as rivals, so the
        // lock also keeps threads of this process apart. For the same reason the change function
        // must not modify the same file: it would wait for the lock its own caller holds.
        const int fd = ::open(lockName.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0)
            RaiseLastOSError("Cannot open lock file \"" + lockName + "\"");
        struct TUnlock {
            int Fd;
            ~TUnlock() { ::close(Fd); } // closing releases the lock
        } unlock{fd};
        std::function<void(const std::string&)> handler;
        bool held = false;
        {
            std::lock_guard<std::mutex> lock(FLock);
            // The handler is copied so that it can be called without FLock; it may then read the
            // registry or set another handler without a deadlock.
            handler = FHandler;
            held = FHeld.count(lockName) > 0;
            // The handler's wait can only shorten the caller's: 10000 and 2000 give 2000. Once the
            // lock file is in FHeld the wait is 0, which still makes one try.
            if (handler)
                lockWaitMs = held ? 0 : std::min(lockWaitMs, FHandlerWaitMs);
        }
        if (!LockExclusive(fd, lockName, lockWaitMs)) {
            const std::string why =
                "The settings file \"" + lockName + "\" stays locked by another process; the change was not written";
            if (!handler)
                throw ERegistryException(why);
            {
                std::lock_guard<std::mutex> lock(FLock);
                FHeld.insert(lockName);
            }
            handler(why);
            return;
        }
        // Getting the lock ends the single-try mode, so the next change of this file waits its
        // full time again.
        if (held) {
            std::lock_guard<std::mutex> lock(FLock);
            FHeld.erase(lockName);
        }
        // Works on a copy, because readers may still hold the cached map. If the change returns
        // false or throws, the file and the cache stay as they were.
        RegistryKeys::TKeys keys = *Read(fileName);
        if (!change(keys))
            return;
        const std::string text = SerializeRegistry(keys, kind);
        SaveFileAtomically(fileName, text.data(), text.size());
        TFileStamp stamp;
        if (Stamp(fileName, stamp)) {
            std::lock_guard<std::mutex> lock(FLock);
            // Caches the keys from memory without parsing the saved file, so they must equal what
            // a later parse would give; the check of texts in WriteValue serves this. The file
            // lock is still held, so no other change made through it can come between saving and
            // stamping.
            FFiles[fileName] = {stamp, std::make_shared<const RegistryKeys::TKeys>(std::move(keys))};
        }
    }

    void SetHandler(int waitMs, std::function<void(const std::string&)> handler)
    {
        std::lock_guard<std::mutex> lock(FLock);
        FHandlerWaitMs = waitMs;
        FHandler = std::move(handler);
        // Forgets the files found locked, so that under the new handler each gets a full wait
        // first.
        FHeld.clear();
    }

private:
    // Takes the lock, trying again until lockWaitMs have passed: a lock that
    // another process keeps is no reason to wait for good. False when the
    // time passed.
    static bool LockExclusive(int fd, const std::string& lockName, int lockWaitMs)
    {
        using namespace std::chrono;
        const auto giveUp = steady_clock::now() + milliseconds(lockWaitMs);
        auto pause = milliseconds(1);
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK)
                RaiseLastOSError("Cannot lock \"" + lockName + "\"");
            if (steady_clock::now() >= giveUp)
                return false;
            std::this_thread::sleep_for(pause);
            // The pauses grow 1, 2, 4, 8, 16, 32 and then stay at 50 ms. The time is checked
            // before each pause, so a wait can run over by about one pause.
            pause = std::min(pause * 2, milliseconds(50));
        }
        return true;
    }

    std::mutex FLock;
    std::map<std::string, std::pair<TFileStamp, TRegistryKeysPtr>> FFiles; // guarded by FLock
    std::function<void(const std::string&)> FHandler;                      // guarded by FLock
    int FHandlerWaitMs = RegistryLockWaitMs;                               // guarded by FLock
    // Lock files found held past the wait since the handler was set; guarded by FLock.
    std::set<std::string> FHeld;
};

// Never destroyed: a thread that still writes while the process ends (the
// last words of a forced end) finds it whole.
TFileCache& Cache()
{
    static TFileCache& cache = *new TFileCache;
    return cache;
}

} // namespace

TRegistryKeysPtr ReadRegistryFile(const std::string& fileName)
{
    return Cache().Read(fileName);
}

void ModifyRegistryFile(const std::string& fileName, TRegistryFileKind kind,
                        const std::function<bool(RegistryKeys::TKeys&)>& change, int lockWaitMs)
{
    Cache().Modify(fileName, kind, change, lockWaitMs);
}

void SetLockedSettingsHandler(int waitMs, std::function<void(const std::string& why)> handler)
{
    Cache().SetHandler(waitMs, std::move(handler));
}

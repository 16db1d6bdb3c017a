#pragma once
// The process's file layer: the calls through which the storage engine and
// the atomic file saves reach the system. Tests put a layer of their own
// under it (a simulated power loss), which then sees every write, flush,
// size change, rename and delete in the order made.
#include <atomic>
#include <sys/types.h>
#include <sys/uio.h>

class TFileSystem {
public:
    virtual ~TFileSystem() = default;
    // The system's calls, with their results and errno.
    virtual int Open(const char* path, int flags, mode_t mode);
    virtual int Close(int fd);
    virtual ssize_t PRead(int fd, void* buf, size_t count, off_t offset);
    virtual ssize_t PReadV(int fd, const iovec* iov, int count, off_t offset);
    virtual ssize_t PWrite(int fd, const void* buf, size_t count, off_t offset);
    virtual ssize_t PWriteV(int fd, const iovec* iov, int count, off_t offset);
    // Starts writing the range to the disk without waiting; makes nothing
    // lasting (a flush still must), so a power-loss layer may ignore it.
    virtual int StartWriteback(int fd, off_t offset, off_t count);
    // fdatasync for a file, fsync for a folder.
    virtual int DataSync(int fd);
    virtual int SyncFolder(int fd);
    virtual int Truncate(int fd, off_t size);
    virtual int Unlink(const char* path);
    virtual int Rename(const char* from, const char* to);
};

// The layer in use (the system's unless replaced).
TFileSystem& FileSystem();
// The layer a test put in place, null while the system's is in use: the
// hottest reads call the system directly then, sparing a call into this
// library and a virtual one on every read.
extern std::atomic<TFileSystem*> GReplacedFileSystem;
inline TFileSystem* ReplacedFileSystem()
{
    return GReplacedFileSystem.load(std::memory_order_acquire);
}
// For tests: puts a layer under every file operation made afterwards (null
// restores the system's); returns the previous one (null: the system's).
TFileSystem* SetFileSystem(TFileSystem* layer);

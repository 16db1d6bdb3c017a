#pragma once
// The storage engine's OS layer: every file operation of the paged storage
// goes through one TStorageFileSystem, and every descriptor it holds lives in
// one TFileHandle.
//
// Invariants:
// - A TFileHandle owns its descriptor and closes it exactly once.
// - The engine never calls the system directly for a file of a storage (its
//   storage file, folder, journals and page map), so a replaced layer sees
//   every write, flush, size change, rename and delete in the order made.
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <sys/uio.h>
#include <vector>

#include "platform/Exception.h"

HV_DECLARE_EXCEPTION(EStorageError, Exception);

class TStorageFileSystem {
public:
    virtual ~TStorageFileSystem() = default;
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
TStorageFileSystem& StorageFileSystem();
// For tests: puts a layer under every storage opened afterwards (null
// restores the system's); returns the previous one.
TStorageFileSystem* SetStorageFileSystem(TStorageFileSystem* layer);

class TFileHandle {
public:
    TFileHandle() = default;
    ~TFileHandle() { Close(); }
    TFileHandle(TFileHandle&& other) noexcept : FFd(other.FFd) { other.FFd = -1; }
    TFileHandle& operator=(TFileHandle&& other) noexcept;
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;

    // Not open on failure, errno set.
    static TFileHandle Open(const std::string& path, int flags, mode_t mode = 0600);

    bool IsOpen() const { return FFd >= 0; }
    int Fd() const { return FFd; }
    void Close() noexcept;

    // Reads exactly count bytes; false on a short read (end of file).
    bool ReadFully(void* buf, size_t count, uint64_t offset) const;
    // Raises EStorageError "Error on read operation" on a short read.
    void ReadOrFail(void* buf, size_t count, uint64_t offset) const;
    void WriteFully(const void* buf, size_t count, uint64_t offset) const;
    // Moves the buffers one after the other from offset: a write, or a read
    // that must fill them all. The buffers are consumed.
    void Transfer(iovec* iov, size_t count, uint64_t offset, bool write) const;
    void Transfer(std::vector<iovec>& iov, uint64_t offset, bool write) const
    {
        Transfer(iov.data(), iov.size(), offset, write);
    }
    // A hint: the disk may start on the range now, so that a later Sync
    // waits less. Failures are ignored.
    void StartWriteback(uint64_t offset, uint64_t count) const;
    void Sync(const std::string& what) const;
    void SyncFolder(const std::string& what) const;
    void SetSize(uint64_t size, const std::string& what) const;
    uint64_t Size() const;
    // Takes the exclusive lock of the file without waiting; raises
    // EFOpenError when another process holds it.
    void LockExclusive(const std::string& path) const;

private:
    int FFd = -1;
};

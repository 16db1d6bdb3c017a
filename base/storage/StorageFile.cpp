/*
 * Carries the storage's file operations to a replaceable layer and turns short, interrupted and
 * failed system calls into complete transfers or exceptions. The reads, writes, flushes and size
 * changes look up the layer at each call, so a change of layer also reaches handles already open.
 * Transfers carry their own offset and keep their progress in locals, so calls share no file
 * position. Size and LockExclusive go straight to the system, so a replaced layer must hand out
 * real descriptors.
 */
#include "base/storage/StorageFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TStorageFileSystem GSystem;
// Never null: SetStorageFileSystem stores GSystem in place of null, so StorageFileSystem can
// dereference it unchecked.
std::atomic<TStorageFileSystem*> GLayer{&GSystem};

} // namespace

int TStorageFileSystem::Open(const char* path, int flags, mode_t mode)
{
    return ::open(path, flags, mode);
}
int TStorageFileSystem::Close(int fd)
{
    return ::close(fd);
}
ssize_t TStorageFileSystem::PRead(int fd, void* buf, size_t count, off_t offset)
{
    return ::pread(fd, buf, count, offset);
}
ssize_t TStorageFileSystem::PReadV(int fd, const iovec* iov, int count, off_t offset)
{
    return ::preadv(fd, iov, count, offset);
}
ssize_t TStorageFileSystem::PWrite(int fd, const void* buf, size_t count, off_t offset)
{
    return ::pwrite(fd, buf, count, offset);
}
ssize_t TStorageFileSystem::PWriteV(int fd, const iovec* iov, int count, off_t offset)
{
    return ::pwritev(fd, iov, count, offset);
}
int TStorageFileSystem::StartWriteback(int fd, off_t offset, off_t count)
{
    return ::sync_file_range(fd, offset, count, SYNC_FILE_RANGE_WRITE);
}
int TStorageFileSystem::DataSync(int fd)
{
    // Flushes the data and the metadata needed to read it back, such as a changed size, but not
    // the timestamps.
    return ::fdatasync(fd);
}
int TStorageFileSystem::SyncFolder(int fd)
{
    // Makes the creation, renaming and deletion of the folder's entries lasting, which a flush of
    // the file alone does not promise.
    return ::fsync(fd);
}
int TStorageFileSystem::Truncate(int fd, off_t size)
{
    return ::ftruncate(fd, size);
}
int TStorageFileSystem::Unlink(const char* path)
{
    return ::unlink(path);
}
int TStorageFileSystem::Rename(const char* from, const char* to)
{
    return ::rename(from, to);
}

TStorageFileSystem& StorageFileSystem()
{
    return *GLayer.load();
}

TStorageFileSystem* SetStorageFileSystem(TStorageFileSystem* layer)
{
    // The system's layer is reported as null, so a caller can hand the result back to restore what
    // was there. The layer is not owned here and must outlive its use.
    TStorageFileSystem* previous = GLayer.exchange(layer ? layer : &GSystem);
    return previous == &GSystem ? nullptr : previous;
}

TFileHandle& TFileHandle::operator=(TFileHandle&& other) noexcept
{
    // Without this test a self-assignment would close the descriptor and lose it.
    if (this != &other) {
        Close();
        FFd = other.FFd;
        other.FFd = -1;
    }
    return *this;
}

TFileHandle TFileHandle::Open(const std::string& path, int flags, mode_t mode)
{
    // The engine never uses its files' access times; not updating them
    // spares every read a clock reading and a check of the inode. Only the
    // owner may ask for that, so anyone else opens the file as it is.
    TFileHandle h;
    // O_CLOEXEC keeps the descriptor out of programs started by this process; an inherited copy
    // would also keep the file's lock held.
    h.FFd = StorageFileSystem().Open(path.c_str(), flags | O_CLOEXEC | O_NOATIME, mode);
    if (h.FFd < 0 && errno == EPERM)
        h.FFd = StorageFileSystem().Open(path.c_str(), flags | O_CLOEXEC, mode);
    return h;
}

void TFileHandle::Close() noexcept
{
    if (FFd >= 0) {
        // Handles may be destroyed between a failed call and the reading of its errno, so closing
        // must not change it. The close is not retried: Linux has released the number by then, and
        // another thread may already have it.
        const int err = errno;
        StorageFileSystem().Close(FFd);
        errno = err;
    }
    FFd = -1;
}

bool TFileHandle::ReadFully(void* buf, size_t count, uint64_t offset) const
{
    auto* p = static_cast<uint8_t*>(buf);
    while (count > 0) {
        // May return less than asked. For 8192 bytes at 4096, a first read of 5000 leaves 3192 to
        // read at 9096.
        ssize_t n = StorageFileSystem().PRead(FFd, p, count, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            RaiseLastOSError("Error on read operation");
        }
        if (n == 0)
            return false;
        p += n;
        count -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

void TFileHandle::ReadOrFail(void* buf, size_t count, uint64_t offset) const
{
    if (!ReadFully(buf, count, offset))
        throw EStorageError("Error on read operation");
}

void TFileHandle::WriteFully(const void* buf, size_t count, uint64_t offset) const
{
    auto* p = static_cast<const uint8_t*>(buf);
    while (count > 0) {
        ssize_t n = StorageFileSystem().PWrite(FFd, p, count, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            RaiseLastOSError("Error on write operation");
        }
        // Nothing written and no error: raised, because retrying could loop forever.
        if (n == 0)
            throw EStorageError("Error on write operation");
        p += n;
        count -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
}

void TFileHandle::Transfer(iovec* iov, size_t count, uint64_t offset, bool write) const
{
    size_t first = 0;
    while (first < count) {
        // The system refuses more than IOV_MAX buffers in one call, so longer lists go out in
        // several calls, which are not atomic together.
        const int cnt = static_cast<int>(std::min<size_t>(count - first, IOV_MAX));
        ssize_t n = write ? StorageFileSystem().PWriteV(FFd, iov + first, cnt, static_cast<off_t>(offset))
                          : StorageFileSystem().PReadV(FFd, iov + first, cnt, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            RaiseLastOSError(write ? "Error on write operation" : "Error on read operation");
        }
        if (n == 0)
            throw EStorageError(write ? "Error on write operation" : "Error on read operation");
        offset += static_cast<uint64_t>(n);
        // Step over what was moved, finishing a partly moved buffer.
        size_t done = static_cast<size_t>(n);
        // With buffers of 100, 200 and 300 bytes and 250 moved, the first is passed, and the
        // second is advanced by 150 with 50 left for the next call.
        while (done > 0 && first < count) {
            if (done >= iov[first].iov_len) {
                done -= iov[first].iov_len;
                ++first;
            } else {
                iov[first].iov_base = static_cast<uint8_t*>(iov[first].iov_base) + done;
                iov[first].iov_len -= done;
                done = 0;
            }
        }
    }
}

void TFileHandle::StartWriteback(uint64_t offset, uint64_t count) const
{
    StorageFileSystem().StartWriteback(FFd, static_cast<off_t>(offset), static_cast<off_t>(count));
}

void TFileHandle::Sync(const std::string& what) const
{
    // Only an interruption is retried. After a real failure Linux may treat the unwritten pages as
    // clean, so a second flush could succeed without the data being on the disk.
    while (StorageFileSystem().DataSync(FFd) != 0) {
        if (errno != EINTR)
            RaiseLastOSError("Cannot flush " + what);
    }
}

void TFileHandle::SyncFolder(const std::string& what) const
{
    while (StorageFileSystem().SyncFolder(FFd) != 0) {
        if (errno != EINTR)
            RaiseLastOSError("Cannot flush the folder of " + what);
    }
}

void TFileHandle::SetSize(uint64_t size, const std::string& what) const
{
    // Growing adds a range that reads as zeros, and shrinking drops the bytes past the size;
    // either needs a Sync to be lasting.
    while (StorageFileSystem().Truncate(FFd, static_cast<off_t>(size)) != 0) {
        if (errno != EINTR)
            RaiseLastOSError("Cannot set the size of " + what);
    }
}

uint64_t TFileHandle::Size() const
{
    struct stat st;
    if (::fstat(FFd, &st) != 0)
        RaiseLastOSError("Cannot read the size of a file");
    return static_cast<uint64_t>(st.st_size);
}

void TFileHandle::LockExclusive(const std::string& path) const
{
    // The lock belongs to this opening of the file, so a second open in the same process is
    // refused too. It goes when the descriptor is closed.
    if (::flock(FFd, LOCK_EX | LOCK_NB) != 0) {
        // Copied first because building the message may change errno.
        const int err = errno;
        if (err == EWOULDBLOCK)
            throw EFOpenError("Cannot open file " + path + ": it is in use by another process");
        throw EOSError(err, "Cannot open file " + path);
    }
}

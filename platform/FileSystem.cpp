/*
 * Forwards each file operation straight to the matching system call, so results and errno reach
 * the caller unchanged. Callers get their layer through one atomic pointer, where null selects the
 * built-in object.
 */
#include "platform/FileSystem.h"

#include <atomic>
#include <fcntl.h>
#include <unistd.h>

namespace {

TFileSystem GSystem;

} // namespace

// Outside the unnamed namespace because the inline reader in the header links to it.
std::atomic<TFileSystem*> GReplacedFileSystem{nullptr};

int TFileSystem::Open(const char* path, int flags, mode_t mode)
{
    return ::open(path, flags, mode);
}
int TFileSystem::Close(int fd)
{
    return ::close(fd);
}
ssize_t TFileSystem::PRead(int fd, void* buf, size_t count, off_t offset)
{
    return ::pread(fd, buf, count, offset);
}
ssize_t TFileSystem::PReadV(int fd, const iovec* iov, int count, off_t offset)
{
    return ::preadv(fd, iov, count, offset);
}
ssize_t TFileSystem::PWrite(int fd, const void* buf, size_t count, off_t offset)
{
    return ::pwrite(fd, buf, count, offset);
}
ssize_t TFileSystem::PWriteV(int fd, const iovec* iov, int count, off_t offset)
{
    return ::pwritev(fd, iov, count, offset);
}
int TFileSystem::StartWriteback(int fd, off_t offset, off_t count)
{
    return ::sync_file_range(fd, offset, count, SYNC_FILE_RANGE_WRITE);
}
int TFileSystem::DataSync(int fd)
{
    return ::fdatasync(fd);
}
int TFileSystem::SyncFolder(int fd)
{
    return ::fsync(fd);
}
int TFileSystem::Truncate(int fd, off_t size)
{
    return ::ftruncate(fd, size);
}
int TFileSystem::Unlink(const char* path)
{
    return ::unlink(path);
}
int TFileSystem::Rename(const char* from, const char* to)
{
    return ::rename(from, to);
}

TFileSystem& FileSystem()
{
    TFileSystem* layer = ReplacedFileSystem();
    return layer ? *layer : GSystem;
}

TFileSystem* SetFileSystem(TFileSystem* layer)
{
    // Ownership stays with the caller, who must keep a layer alive while it is in use. The
    // built-in object is stored as null, so the header's test for a replacement stays false for
    // it.
    return GReplacedFileSystem.exchange(layer == &GSystem ? nullptr : layer, std::memory_order_acq_rel);
}

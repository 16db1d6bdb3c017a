/*
 * Does file input and output through system handles. A TFileStreamEx decodes its mode word, opens
 * the file, locks it and notes its size; from then on reads and writes work at the stream's own
 * FPosition, not at the handle's offset. The temporary stream creates its file first and then
 * opens it again by path. The progress stream calls its handler, then passes the transfer on.
 */
#include "base/FileStreams.h"

#include "platform/Exception.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void RaiseOpenError(const std::string& fileName, const std::string& why)
{
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + why);
}

// The open flags of a mode word; false for a mode the system does not have.
bool OpenFlags(uint16_t mode, int& flags, bool& canRead, bool& canWrite, bool& exclusive)
{
    flags = O_CLOEXEC;
    // Tested before the fields are taken apart, because 0xFFFF would otherwise read as sharing 15
    // and be refused.
    if (mode == fmExCreateExclusive) {
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        canRead = canWrite = exclusive = true;
        return true;
    }
    // canRead and canWrite are only ever set to true here, so the caller must pass them in as
    // false.
    switch (mode & 0x3) {
    case fmExAccessRead:
        flags |= O_RDONLY;
        canRead = true;
        break;
    case fmExAccessWrite:
        flags |= O_WRONLY;
        canWrite = true;
        break;
    case fmExAccessReadWrite:
        flags |= O_RDWR;
        canRead = canWrite = true;
        break;
    default: flags |= O_RDONLY; break; // no access: the file is only opened
    }
    const int share = (mode >> 4) & 0xF;
    if (share > 8)
        return false;
    // Sharing 0 and 1 hold the file alone, 2 to 8 share it; fmExShareRead, 0x0020, gives 2.
    exclusive = share <= 1;
    switch ((mode >> 8) & 0xF) {
    case 0:
    case 3: break;
    case 1: flags |= O_CREAT | O_EXCL; break;
    case 2: flags |= O_CREAT | O_TRUNC; break;
    case 4: flags |= O_CREAT; break;
    case 5: flags |= O_TRUNC; break;
    default: return false;
    }
    // Emptying a file takes write access, as on the system the modes come from.
    return !(flags & O_TRUNC) || canWrite;
}

} // namespace

// ---- TFileStreamEx

TFileStreamEx::TFileStreamEx(const std::string& fileName, uint16_t mode, uint32_t attributes) : FFileName(fileName)
{
    int flags = 0;
    bool exclusive = false;
    if (!OpenFlags(mode, flags, FCanRead, FCanWrite, exclusive))
        RaiseOpenError(fileName, "Invalid open mode");
    FHandle = ::open(fileName.c_str(), flags, 0644);
    if (FHandle < 0)
        RaiseOpenError(fileName, std::strerror(errno));
    // Sharing is kept between the streams of this system: a stream that
    // shares nothing holds the file alone, the others hold it together.
    if (::flock(FHandle, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        // close may overwrite errno, so it is kept first. The destructor does not run when this
        // constructor throws, so the handle must be closed here.
        const int err = errno;
        ::close(FHandle);
        FHandle = -1;
        RaiseOpenError(fileName, err == EWOULDBLOCK ? "The file is in use" : std::strerror(err));
    }
    // FSize is a snapshot: growth through another handle does not show in it, and a failed fstat
    // leaves it 0.
    struct stat st;
    if (::fstat(FHandle, &st) == 0)
        FSize = st.st_size;
    if (attributes & faExSequentialScan)
        ::posix_fadvise(FHandle, 0, 0, POSIX_FADV_SEQUENTIAL);
    else if (attributes & faExRandomAccess)
        ::posix_fadvise(FHandle, 0, 0, POSIX_FADV_RANDOM);
}

TFileStreamEx::~TFileStreamEx()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

int64_t TFileStreamEx::Read(void* buffer, int64_t count)
{
    if (count <= 0 || !FCanRead)
        return 0;
    auto* p = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < count) {
        // One call may return less than asked. With 20 bytes wanted at position 90 of a 100-byte
        // file, the first call gives 10, the next 0, and Read returns 10.
        const ssize_t n = ::pread(FHandle, p + done, size_t(count - done), off_t(FPosition + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    FPosition += done;
    return done;
}

int64_t TFileStreamEx::Write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    if (!FCanWrite)
        throw EOSError(EBADF, "Write to \"" + FFileName + "\"");
    const auto* p = static_cast<const uint8_t*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(FHandle, p + done, size_t(count - done), off_t(FPosition + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            RaiseLastOSError("Write to \"" + FFileName + "\"");
        // No progress and no error could repeat forever, so it is reported as a full disk.
        if (n == 0)
            throw EOSError(ENOSPC, "Write to \"" + FFileName + "\"");
        done += n;
    }
    // Reached only when every byte is out; an exception leaves position and size as they were.
    // Writing 20 bytes at 90 of 100 raises FSize to 110.
    FPosition += done;
    if (FPosition > FSize)
        FSize = FPosition;
    return done;
}

int64_t TFileStreamEx::Seek(int64_t offset, TSeekOrigin origin)
{
    // Reads and writes go to FPosition; only a move from the end asks the system.
    if (origin == soEnd) {
        const off_t pos = ::lseek(FHandle, off_t(offset), SEEK_END);
        if (pos < 0)
            RaiseLastOSError("Seek in \"" + FFileName + "\"");
        FPosition = pos;
        return FPosition;
    }
    int64_t pos = 0;
    // The sum is checked for overflow before use; a position past the end is accepted and leaves
    // FSize alone.
    if (__builtin_add_overflow(origin == soCurrent ? FPosition : 0, offset, &pos) || pos < 0)
        throw EOSError(EINVAL, "Seek in \"" + FFileName + "\"");
    FPosition = pos;
    return FPosition;
}

void TFileStreamEx::SetSize(int64_t newSize)
{
    if (newSize < 0)
        throw EOSError(EINVAL, "Resize \"" + FFileName + "\"");
    if (::ftruncate(FHandle, off_t(newSize)) != 0)
        RaiseLastOSError("Resize \"" + FFileName + "\"");
    FPosition = newSize;
    FSize = newSize;
}

// ---- TTemporaryFileStream

namespace {

// Creates the temporary file exclusively, mode 0600, and returns its path.
std::string CreateTemporaryFile(const std::string& name)
{
    const std::string dir = TempDir();
    if (name.empty()) {
        std::string path = dir + "XXXXXX";
        const int fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0)
            throw EFCreateError("Cannot create file \"" + path + "\". " + std::strerror(errno));
        ::close(fd);
        return path;
    }
    // A NUL would cut the path short at c_str, and "." names the folder itself.
    if (name.find('/') != std::string::npos || name.find("..") != std::string::npos ||
        name.find('\0') != std::string::npos || name == ".")
        throw EFCreateError("Cannot create file \"" + name + "\". Invalid temporary file name");
    // Joined without a separator, so TempDir must end in one.
    const std::string path = dir + name;
    // A file of that name is replaced, not opened: nothing already there is followed.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw EFCreateError("Cannot create file \"" + path + "\". " + std::strerror(errno));
    // O_EXCL makes this fail if the name has been taken again since the unlink.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw EFCreateError("Cannot create file \"" + path + "\". " + std::strerror(errno));
    ::close(fd);
    return path;
}

} // namespace

// The file is reopened by name in a folder that only this user may change.
TTemporaryFileStream::TTemporaryFileStream(const std::string& name)
    : TFileStream(CreateTemporaryFile(name), fmOpenReadWrite)
{
}

// ---- TProgressFileStream

void TProgressFileStream::Progress()
{
    if (OnProgress)
        OnProgress(*this, GetPosition(), GetSize());
}

int64_t TProgressFileStream::Read(void* buffer, int64_t count)
{
    // Reported first, so reading 100 bytes in two halves reports 0 and 50; 100 appears only with a
    // further call.
    Progress();
    return TFileStream::Read(buffer, count);
}

int64_t TProgressFileStream::Write(const void* buffer, int64_t count)
{
    // A handler that raises stops the write before a byte goes out.
    Progress();
    return TFileStream::Write(buffer, count);
}

/*
 * Moves bytes between memory, files and other streams. TStream builds size, exact transfers and
 * copying on the virtual Read, Write and Seek, so a new stream needs only those three.
 * TMemoryStream loads files through a TFileStream but saves them through SaveFileAtomically, which
 * bypasses the streams and works on the calls of FileSystem(). TFileStream writes straight into
 * its file, without that protection.
 */
#include "platform/Stream.h"

#include "platform/Exception.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Finds the size by seeking to the end, then goes back, so the position is unchanged for the
// caller.
int64_t TStream::GetSize()
{
    const int64_t pos = Seek(0, soCurrent);
    const int64_t size = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return size;
}

void TStream::SetSize(int64_t)
{
    throw EStreamError("Stream size cannot be changed");
}

// Read may return fewer bytes than asked, so it is called until count is reached. When it throws,
// the buffer may already be partly filled and the position has moved.
void TStream::ReadBuffer(void* buffer, int64_t count)
{
    auto* p = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        const int64_t n = Read(p, count);
        if (n <= 0)
            throw EReadError("Stream read error");
        p += n;
        count -= n;
    }
}

void TStream::WriteBuffer(const void* buffer, int64_t count)
{
    const auto* p = static_cast<const uint8_t*>(buffer);
    while (count > 0) {
        const int64_t n = Write(p, count);
        // A write that moves nothing counts as failure, or the loop would never end. Bytes
        // accepted before it stay written.
        if (n <= 0)
            throw EWriteError("Stream write error");
        p += n;
        count -= n;
    }
}

int64_t TStream::CopyFrom(TStream& source, int64_t count)
{
    if (count == 0) {
        source.SetPosition(0);
        count = source.GetSize();
    }
    const int64_t total = count;
    // Copies in pieces of at most 65536 bytes: 150000 bytes go as 65536, 65536 and 18928. An empty
    // source gives an empty buffer and the loop does not run.
    std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(count, 1 << 16)));
    while (count > 0) {
        const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(buf.size()));
        // A source shorter than count raises EReadError here, after the earlier pieces have been
        // written.
        source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        count -= n;
    }
    return total;
}

// ---- TMemoryStream

int64_t TMemoryStream::Read(void* buffer, int64_t count)
{
    const int64_t avail = static_cast<int64_t>(FData.size()) - FPosition;
    // Seek may leave the position past the end, which makes avail negative; the clamp turns that
    // into 0 bytes. With 10 bytes held, position 8 and count 5 give 2, position 15 gives 0.
    const int64_t n = std::max<int64_t>(0, std::min(count, avail));
    if (n > 0)
        std::memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    const int64_t end = FPosition + count;
    // Grows only when the write passes the end. With 10 bytes held, writing 4 at position 15 makes
    // 19, and resize fills bytes 10 to 14 with zeros. It must come before the copy, as it may move
    // the memory.
    if (end > static_cast<int64_t>(FData.size()))
        FData.resize(static_cast<size_t>(end));
    std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
    FPosition = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t base = 0;
    if (origin == soCurrent)
        base = FPosition;
    else if (origin == soEnd)
        base = static_cast<int64_t>(FData.size());
    const int64_t pos = base + offset;
    // Only positions before the start are refused; one past the end is kept for a later Write to
    // fill. The old position survives the throw.
    if (pos < 0)
        throw EStreamError("Invalid stream position");
    FPosition = pos;
    return FPosition;
}

void TMemoryStream::SetSize(int64_t newSize)
{
    if (newSize < 0)
        throw EStreamError("Invalid stream size");
    FData.resize(static_cast<size_t>(newSize));
    // Shrinking pulls the position back to the new end; growing leaves it alone.
    FPosition = std::min<int64_t>(FPosition, newSize);
}

void TMemoryStream::Clear()
{
    FData.clear();
    FPosition = 0;
}

// Takes the whole source, wherever it stood, and leaves it at its end, while this stream is at its
// start. The old contents are dropped before the read, so a failed read does not bring them back.
void TMemoryStream::LoadFromStream(TStream& source)
{
    source.SetPosition(0);
    const int64_t size = source.GetSize();
    FData.assign(static_cast<size_t>(size), 0);
    if (size > 0)
        source.ReadBuffer(FData.data(), size);
    FPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName)
{
    TFileStream f(fileName, fmOpenRead);
    LoadFromStream(f);
}

// Writes everything from the first byte regardless of this stream's position, to wherever dest
// stands.
void TMemoryStream::SaveToStream(TStream& dest)
{
    if (!FData.empty())
        dest.WriteBuffer(FData.data(), static_cast<int64_t>(FData.size()));
}

void TMemoryStream::SaveToFile(const std::string& fileName)
{
    SaveFileAtomically(fileName, FData.data(), FData.size());
}

// ---- TFileStream

TFileStream::TFileStream(const std::string& fileName, uint16_t mode) : FFileName(fileName)
{
    // Keeps the handle from passing to programs this process starts.
    int flags = O_CLOEXEC;
    // fmCreate is compared whole, because its low two bits are 0 and would otherwise read as
    // fmOpenRead.
    if (mode == fmCreate) {
        flags |= O_RDWR | O_CREAT | O_TRUNC;
    } else {
        switch (mode & 3) {
        case fmOpenWrite: flags |= O_WRONLY; break;
        case fmOpenReadWrite: flags |= O_RDWR; break;
        default: flags |= O_RDONLY; break;
        }
    }
    FHandle = ::open(fileName.c_str(), flags, 0644);
    if (FHandle < 0) {
        // Taken at once, since building the message may change errno.
        const std::string why = std::strerror(errno);
        if (mode == fmCreate)
            throw EFCreateError("Cannot create file \"" + fileName + "\". " + why);
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + why);
    }
}

TFileStream::~TFileStream()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

int64_t TFileStream::Read(void* buffer, int64_t count)
{
    for (;;) {
        const ssize_t n = ::read(FHandle, buffer, static_cast<size_t>(count));
        if (n >= 0)
            return n;
        // A signal only interrupts the call, so it is repeated. Other errors return 0, the same as
        // the end of the file, and ReadBuffer raises EReadError for both.
        if (errno != EINTR)
            return 0;
    }
}

int64_t TFileStream::Write(const void* buffer, int64_t count)
{
    for (;;) {
        const ssize_t n = ::write(FHandle, buffer, static_cast<size_t>(count));
        // May be fewer bytes than asked; WriteBuffer sends the rest.
        if (n >= 0)
            return n;
        if (errno != EINTR)
            return 0;
    }
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    const off_t pos = ::lseek(FHandle, static_cast<off_t>(offset), whence);
    if (pos < 0)
        RaiseLastOSError("Seek in \"" + FFileName + "\"");
    return pos;
}

void TFileStream::SetSize(int64_t newSize)
{
    if (::ftruncate(FHandle, static_cast<off_t>(newSize)) != 0)
        RaiseLastOSError("Resize \"" + FFileName + "\"");
    // ftruncate does not move the file position. Left past the new end, the next write would leave
    // a gap of zeros before it.
    if (GetPosition() > newSize)
        Seek(newSize, soBeginning);
}

namespace {

// Writes all bytes at the start of fd; false with errno set on failure.
bool WriteAll(TFileSystem& fs, int fd, const uint8_t* p, size_t size)
{
    for (size_t done = 0; done < size;) {
        // Gives the offset with each call, so a short or interrupted write resumes at done without
        // relying on the handle's position.
        const ssize_t n = fs.PWrite(fd, p + done, size - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Flushes the folder that holds path, so a rename in it lasts.
bool SyncFolderOf(TFileSystem& fs, const std::string& path)
{
    const size_t slash = path.rfind('/');
    // "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = fs.Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = fs.SyncFolder(fd) == 0;
    // Closing may change errno, and the caller reports the reason of the failed flush.
    const int err = errno;
    fs.Close(fd);
    errno = err;
    return ok;
}

} // namespace

// The order matters: the data is flushed before the rename, or a power loss could leave the new
// name on incomplete contents. A failure up to the rename removes the temporary and keeps the old
// file. A failed folder flush also throws, but by then the new file is already in place.
void SaveFileAtomically(const std::string& fileName, const void* data, size_t size)
{
    TFileSystem& fs = FileSystem();
    // A name of this process and save: two saves never share a temporary.
    static std::atomic<uint64_t> serial{0};
    // The temporary lies beside the target because a rename cannot cross file systems.
    const std::string tmp = fileName + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(serial.fetch_add(1));
    // O_EXCL makes the open fail on an existing file of that name instead of writing into it.
    const int fd = fs.Open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw EFCreateError("Cannot create file \"" + tmp + "\". " + std::strerror(errno));
    bool ok = WriteAll(fs, fd, static_cast<const uint8_t*>(data), size) && fs.DataSync(fd) == 0;
    int err = errno;
    fs.Close(fd);
    if (!ok || fs.Rename(tmp.c_str(), fileName.c_str()) != 0) {
        // When the writing failed, the rename was not tried and the error saved before Close
        // counts; otherwise it is the rename's own. It must be read before Unlink can change it.
        err = ok ? errno : err;
        fs.Unlink(tmp.c_str());
        throw EWriteError("Cannot save file \"" + fileName + "\". " + std::strerror(err));
    }
    // Until the folder is flushed, a power loss may bring the old file back
    // after the caller was told the new one is saved.
    if (!SyncFolderOf(fs, fileName))
        throw EWriteError("Cannot save file \"" + fileName + "\". " + std::strerror(errno));
}

#include "tests/base/storage/CrashFileSystem.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/base/storage/StorageTestUtil.h"

namespace {

constexpr uint64_t Sector = 512;

bool Exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// 0 or 1 for a sector, scattered so that a page's sectors and the sectors
// of different pages fall on both sides.
uint64_t Scatter(uint64_t sector)
{
    return ((sector * 0x9E3779B97F4A7C15ull) >> 61) & 1;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::vector<uint8_t> ReadAll(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return {};
    std::vector<uint8_t> bytes(size_t(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n <= 0)
            break;
        done += size_t(n);
    }
    bytes.resize(done);
    return bytes;
}

} // namespace

TCrashFileSystem::TCrashFileSystem(uint64_t crashAt) : FCrashAt(crashAt), FPrevious(SetStorageFileSystem(this))
{
}

TCrashFileSystem::~TCrashFileSystem()
{
    SetStorageFileSystem(FPrevious);
}

bool TCrashFileSystem::Step()
{
    if (!FCrashed && FCrashAt != 0 && ++FOperations >= FCrashAt)
        FCrashed = true;
    else if (!FCrashed && FCrashAt == 0)
        ++FOperations;
    if (FCrashed)
        errno = EIO;
    return !FCrashed;
}

TCrashFileSystem::TName& TCrashFileSystem::Touch(const std::string& path)
{
    auto it = FNames.find(path);
    if (it != FNames.end())
        return it->second;
    // A file met for the first time is as lasting as it is now.
    TName& name = FNames[path];
    if (Exists(path)) {
        auto inode = std::make_shared<TInode>();
        inode->Synced = ReadFileBytes(path);
        name.Durable = name.Current = inode;
    }
    return name;
}

int TCrashFileSystem::Open(const char* path, int flags, mode_t mode)
{
    if (flags & O_DIRECTORY) {
        const int fd = TStorageFileSystem::Open(path, flags, mode);
        if (fd >= 0)
            FFolders[fd] = path;
        return fd;
    }
    TName& name = Touch(path);
    const bool creates = (flags & O_CREAT) && !name.Current;
    if ((creates || (flags & O_TRUNC)) && !Step())
        return -1;
    const int fd = TStorageFileSystem::Open(path, flags, mode);
    if (fd < 0)
        return fd;
    if (creates)
        name.Current = std::make_shared<TInode>();
    if (flags & O_TRUNC)
        name.Current->Pending.push_back({0, {}, true});
    FFiles[fd] = name.Current;
    return fd;
}

int TCrashFileSystem::Close(int fd)
{
    FFiles.erase(fd);
    FFolders.erase(fd);
    return TStorageFileSystem::Close(fd);
}

ssize_t TCrashFileSystem::PWrite(int fd, const void* buf, size_t count, off_t offset)
{
    if (!Step())
        return -1;
    const ssize_t n = TStorageFileSystem::PWrite(fd, buf, count, offset);
    if (n > 0) {
        const auto* p = static_cast<const uint8_t*>(buf);
        FFiles.at(fd)->Pending.push_back({uint64_t(offset), std::vector<uint8_t>(p, p + n), false});
    }
    return n;
}

ssize_t TCrashFileSystem::PWriteV(int fd, const iovec* iov, int count, off_t offset)
{
    if (!Step())
        return -1;
    const ssize_t n = TStorageFileSystem::PWriteV(fd, iov, count, offset);
    if (n > 0) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < count && bytes.size() < size_t(n); ++i) {
            const auto* p = static_cast<const uint8_t*>(iov[i].iov_base);
            bytes.insert(bytes.end(), p, p + std::min(iov[i].iov_len, size_t(n) - bytes.size()));
        }
        FFiles.at(fd)->Pending.push_back({uint64_t(offset), std::move(bytes), false});
    }
    return n;
}

int TCrashFileSystem::DataSync(int fd)
{
    if (!Step())
        return -1;
    const int r = TStorageFileSystem::DataSync(fd);
    if (r == 0) {
        TInode& inode = *FFiles.at(fd);
        inode.Synced = ReadAll(fd);
        inode.Pending.clear();
    }
    return r;
}

int TCrashFileSystem::SyncFolder(int fd)
{
    if (!Step())
        return -1;
    const int r = TStorageFileSystem::SyncFolder(fd);
    if (r == 0) {
        const std::string folder = FFolders.at(fd);
        for (auto& [path, name] : FNames)
            if (FolderOf(path) == folder)
                name.Durable = name.Current;
    }
    return r;
}

int TCrashFileSystem::Truncate(int fd, off_t size)
{
    if (!Step())
        return -1;
    const int r = TStorageFileSystem::Truncate(fd, size);
    if (r == 0)
        FFiles.at(fd)->Pending.push_back({uint64_t(size), {}, true});
    return r;
}

int TCrashFileSystem::Unlink(const char* path)
{
    TName& name = Touch(path);
    if (!Step())
        return -1;
    const int r = TStorageFileSystem::Unlink(path);
    if (r == 0)
        name.Current.reset();
    return r;
}

int TCrashFileSystem::Rename(const char* from, const char* to)
{
    TName& source = Touch(from);
    TName& target = Touch(to);
    if (!Step())
        return -1;
    const int r = TStorageFileSystem::Rename(from, to);
    if (r == 0) {
        target.Current = source.Current;
        source.Current.reset();
    }
    return r;
}

std::vector<uint8_t> TCrashFileSystem::Content(const TInode& inode, TLoss loss) const
{
    std::vector<uint8_t> bytes = inode.Synced;
    if (loss.Writes == lwDropped)
        return bytes;
    const uint64_t keep = loss.Writes == lwSomeSectors ? 0 : 1;
    for (const TPending& w : inode.Pending) {
        if (w.Truncate) {
            bytes.resize(w.Offset, 0);
            continue;
        }
        // Only every other sector of the write reaches the disk.
        for (size_t i = 0; i < w.Bytes.size(); ++i) {
            const uint64_t at = w.Offset + i;
            if (Scatter(at / Sector) != keep)
                continue;
            if (bytes.size() <= at)
                bytes.resize(at + 1, 0);
            bytes[at] = w.Bytes[i];
        }
    }
    return bytes;
}

void TCrashFileSystem::Materialize(TLoss loss)
{
    for (const auto& [path, name] : FNames) {
        const std::shared_ptr<TInode>& inode = loss.KeepNames ? name.Current : name.Durable;
        if (!inode) {
            ::unlink(path.c_str());
            continue;
        }
        WriteFileBytes(path, Content(*inode, loss));
    }
}

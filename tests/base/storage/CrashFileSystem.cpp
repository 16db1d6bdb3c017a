/*
 * Runs each file call on the real system and mirrors it in a model that knows which bytes and
 * names would outlive a power cut. A path leads through FNames to a shared inode, and an open
 * descriptor leads through FFiles to the same inode, so writes made by descriptor show up under
 * the name. Step gates the changing calls; those that succeed add to Pending or move Current, and
 * only DataSync and SyncFolder carry these over into Synced and Durable. Materialize then picks
 * one side of each pair and writes it back to the real files.
 */
#include "tests/base/storage/CrashFileSystem.h"

#include <algorithm>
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
    // Takes bit 61 of the wrapped product. Sectors 0, 1 and 3 give 0, sectors 2 and 4 give 1, so
    // neighbours do not simply alternate. The result depends on the sector number alone, so a
    // rerun tears a write in the same places.
    return ((sector * 0x9E3779B97F4A7C15ull) >> 61) & 1;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // The result is compared as text with the path a folder was opened by, so both must be spelled
    // the same way.
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

constexpr int AllSectors = -1;

// Lays a change over a file's bytes: a size change, or those sectors of a
// write that Scatter gives keep for (every sector for AllSectors). A write
// past the end leaves zeros before it, as the system does.
void Apply(std::vector<uint8_t>& bytes, const TCrashFileSystem::TPending& w, int keep)
{
    if (w.Truncate) {
        bytes.resize(w.Offset, 0);
        return;
    }
    const uint64_t end = w.Offset + w.Bytes.size();
    if (keep == AllSectors) {
        if (bytes.size() < end)
            bytes.resize(end, 0);
        std::memcpy(bytes.data() + w.Offset, w.Bytes.data(), w.Bytes.size());
        return;
    }
    for (uint64_t at = w.Offset; at < end;) {
        // Cuts at sector boundaries of the file, not of the write. A write of 600 bytes at 700
        // ends at 1300 and splits into 700-1024 (sector 1, Scatter 0) and 1024-1300 (sector 2,
        // Scatter 1); keep 0 takes the first piece, keep 1 the second.
        const uint64_t sectorEnd = std::min(end, (at / Sector + 1) * Sector);
        if (Scatter(at / Sector) == uint64_t(keep)) {
            // Growth happens only for a piece that is kept, so a lost tail also leaves the file
            // shorter.
            if (bytes.size() < sectorEnd)
                bytes.resize(sectorEnd, 0);
            std::memcpy(bytes.data() + at, w.Bytes.data() + (at - w.Offset), sectorEnd - at);
        }
        at = sectorEnd;
    }
}

} // namespace

// FPrevious is the last member declared, so the maps and counters exist before the layer is
// installed.
TCrashFileSystem::TCrashFileSystem(uint64_t crashAt) : FCrashAt(crashAt), FPrevious(SetStorageFileSystem(this))
{
}

TCrashFileSystem::~TCrashFileSystem()
{
    SetStorageFileSystem(FPrevious);
}

bool TCrashFileSystem::Step()
{
    // The count rises before the comparison: with crashAt 3, two operations pass and the third
    // fails. Once power is lost the count stands still. The second branch keeps counting when no
    // crash is planned, which lets a trial run learn how many operations there are.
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
    // Callers hold the returned reference across further calls, and Rename holds two at once; this
    // works because a std::map does not move its entries on insertion.
    auto it = FNames.find(path);
    if (it != FNames.end())
        return it->second;
    // A file met for the first time is as lasting as it is now.
    TName& name = FNames[path];
    // The snapshot is read from the disk, so Touch has to run before the operation that changes
    // the file. A path that does not exist keeps both pointers null.
    if (Exists(path)) {
        auto inode = std::make_shared<TInode>();
        inode->Synced = ReadFileBytes(path);
        name.Durable = name.Current = inode;
    }
    return name;
}

int TCrashFileSystem::Open(const char* path, int flags, mode_t mode)
{
    // Opening a folder changes nothing and is not counted; only its path is kept, for SyncFolder.
    if (flags & O_DIRECTORY) {
        const int fd = TStorageFileSystem::Open(path, flags, mode);
        if (fd >= 0)
            FFolders[fd] = path;
        return fd;
    }
    TName& name = Touch(path);
    const bool creates = (flags & O_CREAT) && !name.Current;
    // An open that neither creates nor truncates skips Step, so it is not counted and still goes
    // through after the loss.
    if ((creates || (flags & O_TRUNC)) && !Step())
        return -1;
    const int fd = TStorageFileSystem::Open(path, flags, mode);
    if (fd < 0)
        return fd;
    // Only Current gets the new inode. Until the folder is synced Durable stays as it was, and a
    // loss without KeepNames takes the new file away again.
    if (creates)
        name.Current = std::make_shared<TInode>();
    // Truncation is queued like a write, so the old bytes stay in Synced until the next DataSync.
    if (flags & O_TRUNC)
        name.Current->Pending.push_back({0, {}, true});
    // The descriptor shares ownership of the inode, so writes through it still land in the right
    // content after the name is unlinked or renamed.
    FFiles[fd] = name.Current;
    return fd;
}

int TCrashFileSystem::Close(int fd)
{
    // Descriptor numbers are reused by the system, so a stale entry would tie a later file to this
    // inode. Close does not go through Step and works after the loss too.
    FFiles.erase(fd);
    FFolders.erase(fd);
    return TStorageFileSystem::Close(fd);
}

ssize_t TCrashFileSystem::PWrite(int fd, const void* buf, size_t count, off_t offset)
{
    if (!Step())
        return -1;
    const ssize_t n = TStorageFileSystem::PWrite(fd, buf, count, offset);
    // A short write is recorded with the n bytes the system took, not the count asked for.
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
        bytes.reserve(size_t(n));
        // Gathers just the first n bytes over the buffers. With lengths 100 and 200 and n = 150,
        // it takes 100 from the first and 50 from the second.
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
        // Every change to the file went through this layer, so the lasting
        // content is the last one with every pending change laid over it.
        TInode& inode = *FFiles.at(fd);
        // Order matters, as a later write or size change may cover an earlier one.
        for (const TPending& w : inode.Pending)
            Apply(inode.Synced, w, AllSectors);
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
        // Matches the files directly in this folder, not those in subfolders. A null Current is
        // copied as well, which makes a deletion last. Pending bytes are untouched: a lasting name
        // can still have unflushed content.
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
    // Durable keeps the inode alive, so a loss before the folder sync brings the file back.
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
        // The replaced file survives in target.Durable until the folder sync. A loss before it
        // yields the old file without KeepNames and the renamed one with it.
        target.Current = source.Current;
        source.Current.reset();
    }
    return r;
}

std::vector<uint8_t> TCrashFileSystem::Content(const TInode& inode, TLoss loss) const
{
    std::vector<uint8_t> bytes = inode.Synced;
    // Has to return before keep is chosen, since any value but lwSomeSectors selects the sectors
    // with Scatter 1.
    if (loss.Writes == lwDropped)
        return bytes;
    // Only every other sector of a write reaches the disk.
    const int keep = loss.Writes == lwSomeSectors ? 0 : 1;
    // Size changes are laid over whole whichever half is kept; only writes are split by sector.
    for (const TPending& w : inode.Pending)
        Apply(bytes, w, keep);
    return bytes;
}

void TCrashFileSystem::Materialize(TLoss loss)
{
    for (const auto& [path, name] : FNames) {
        // A null inode means the name does not exist on that side, so whatever file is there now
        // is removed, with a direct system call that Step cannot refuse.
        const std::shared_ptr<TInode>& inode = loss.KeepNames ? name.Current : name.Durable;
        if (!inode) {
            ::unlink(path.c_str());
            continue;
        }
        if (loss.Writes == lwDropped || inode->Pending.empty())
            WriteFileBytes(path, inode->Synced);
        else
            WriteFileBytes(path, Content(*inode, loss));
    }
}

#pragma once
// A file layer for the storage engine that simulates a power loss: it passes
// every operation to the system and remembers, per file, what the last flush
// made lasting. At the chosen operation it "loses power": that operation and
// every later one fails, and Materialize then rewrites the files as a disk
// could hold them after the loss.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/storage/StorageFile.h"

class TCrashFileSystem : public TStorageFileSystem {
public:
    // What reaches the disk of the changes made since the last flush.
    enum TWrites {
        lwDropped,      // no unflushed write
        lwSomeSectors,  // every unflushed write in part: a scattered half of its 512-byte sectors
        lwOtherSectors, // the other half
    };
    struct TLoss {
        TWrites Writes;
        bool KeepNames; // unflushed creates, deletes and renames reach the disk
    };
    // A change to a file since its last flush.
    struct TPending {
        uint64_t Offset;
        std::vector<uint8_t> Bytes;
        bool Truncate; // a size change to Offset
    };

    // Power is lost before the crashAt-th changing operation (1 = the first);
    // 0 never.
    explicit TCrashFileSystem(uint64_t crashAt);
    // Installs itself under the storage engine; the destructor restores the system's.
    ~TCrashFileSystem() override;

    bool Crashed() const { return FCrashed; }
    // Loses power now: every later changing operation fails.
    void LosePower() { FCrashed = true; }
    uint64_t Operations() const { return FOperations; }
    // Rewrites every file the layer saw as the disk holds it after the loss.
    // The storage must be closed first.
    void Materialize(TLoss loss);

    int Open(const char* path, int flags, mode_t mode) override;
    int Close(int fd) override;
    ssize_t PWrite(int fd, const void* buf, size_t count, off_t offset) override;
    ssize_t PWriteV(int fd, const iovec* iov, int count, off_t offset) override;
    int DataSync(int fd) override;
    int SyncFolder(int fd) override;
    int Truncate(int fd, off_t size) override;
    int Unlink(const char* path) override;
    int Rename(const char* from, const char* to) override;

private:
    // A file's content: what the last flush made lasting, and the changes since.
    struct TInode {
        std::vector<uint8_t> Synced;
        std::vector<TPending> Pending;
    };
    // A name in a folder: the file it lastingly names (null: none), and the
    // file it names now.
    struct TName {
        std::shared_ptr<TInode> Durable;
        std::shared_ptr<TInode> Current;
    };

    bool Step(); // false once the power is lost
    TName& Touch(const std::string& path);
    std::vector<uint8_t> Content(const TInode& inode, TLoss loss) const;

    uint64_t FCrashAt;
    uint64_t FOperations = 0;
    bool FCrashed = false;
    std::map<std::string, TName> FNames;
    std::map<int, std::shared_ptr<TInode>> FFiles; // open descriptors
    std::map<int, std::string> FFolders;           // open folder descriptors
    TStorageFileSystem* FPrevious;
};

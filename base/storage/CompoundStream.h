#pragma once
// A stream over one named stream of a compound storage. Without a given
// transaction a writable stream makes its own and commits it when closed.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/storage/CompoundStorage.h"
#include "platform/Stream.h"

class TCompoundStream : public TStream {
public:
    // Opens the named stream, creating it empty when absent. Raises
    // EStorageError when its pages are damaged.
    TCompoundStream(TCompoundStorage& storage, TStorageTransaction* transaction, bool readOnly,
                    const std::string& name);
    // Closes; a failure to commit is reported, not thrown.
    ~TCompoundStream() override;
    TCompoundStream(const TCompoundStream&) = delete;
    TCompoundStream& operator=(const TCompoundStream&) = delete;

    // Flattened: each call level between the system call and the caller
    // adds to a read's time. Hot, as is Seek: the two lie side by side.
    [[gnu::flatten, gnu::hot]] int64_t Read(void* buffer, int64_t count) override;
    // Raises EStreamError "Stream write error" on a read-only stream.
    int64_t Write(const void* buffer, int64_t count) override;
    [[gnu::hot]] int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t GetSize() override;
    void SetSize(int64_t newSize) override;

    // Makes every write so far durable and goes on: releases the pages,
    // commits the own transaction, begins a new one and reloads the index
    // pages. A stream on a given transaction leaves it to its owner. Raises
    // the commit's error, after which the stream is closed.
    void Commit();
    // Empties the stream, clears its name and closes it.
    void Delete();
    // Releases the pages and commits the own transaction (rolls it back
    // when a change failed half-way). The stream cannot be used afterwards.
    void Close();

    const std::string& Name() const { return FName; }
    bool ReadOnly() const { return FReadOnly; }

private:
    void CheckOpen() const;
    void CheckWritable() const;
    void LoadIndexPages();
    uint32_t DataPage(uint32_t pageIndex) const;
    uint32_t Size() const;
    void Resize(uint32_t newSize);
    void ZeroTail(uint32_t size);
    void StampDirectory();
    [[noreturn]] void Damaged(const std::string& why) const;

    TCompoundStorage& FStorage;
    TStorageTransaction* FTransaction;
    bool FOwnTransaction = false;
    TPageRef FDirectory;
    std::mutex FIndexLock;
    std::vector<TPageRef> FIndexPages; // in chain order; guarded by FIndexLock
    // The data pages of the stream in order, with the runs of them that lie
    // next to each other in the file: a read finds its pages in the short
    // list of runs, not in the long list of pages.
    class TDataPages {
    public:
        const std::vector<uint32_t>& All() const { return FPages; }
        uint32_t operator[](uint32_t index) const { return FPages[index]; }
        void Reserve(size_t count) { FPages.reserve(count); }
        void Clear();
        void Add(uint32_t page);
        void RemoveLast();
        // The page of the index-th entry; length: how many pages from it on
        // (at most limit) follow each other in the file.
        uint32_t Run(uint32_t index, uint32_t limit, uint32_t& length) const;

    private:
        struct TRun {
            uint32_t FirstIndex, FirstPage;
        };
        std::vector<uint32_t> FPages;
        std::vector<TRun> FRuns; // in order of FirstIndex
    };
    TDataPages FDataPages; // the entries of the index pages; guarded by FIndexLock
    uint32_t FPosition = 0;
    std::string FName;
    bool FReadOnly;
    // A read-only stream's size, fixed while it is open (its directory page
    // is its own copy): a read need not look into that page.
    uint32_t FReadOnlySize = 0;
    bool FFailed = false;
    bool FClosed = false;
};

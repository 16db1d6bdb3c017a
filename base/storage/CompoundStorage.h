#pragma once
// Named streams inside one paged storage file. Each stream has a directory
// page holding its name, size and first index page; index pages list its
// data pages. The name index follows the committed directory pages: a new,
// renamed or deleted name becomes visible to other lookups at its commit.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/HashList.h"
#include "base/storage/PagedStorage.h"
#include "base/threads/XvMultiReader.h"

class TCompoundStorage : public TPagedStorage {
public:
    // flag: -1 while the file is loaded, 0 after a commit.
    using TChangeEvent = std::function<void(TCompoundStorage& sender, uint32_t page, int flag)>;

    TCompoundStorage(const std::string& fileName, uint32_t growthPages = 4096, uint32_t cacheSize = 409600,
                     bool synchronous = true);
    ~TCompoundStorage() override;

    // The directory page of the name, created when absent (the name cut to
    // 231 characters). Without a transaction an own one is made and
    // committed. Raises EHashListError when the name is being created or
    // renamed to in another open transaction.
    uint32_t OpenEntry(const std::string& name, TStorageTransaction* transaction = nullptr);
    bool StreamExists(const std::string& name);
    void DeleteStream(const std::string& name);
    // Nothing when oldName is absent. Raises EHashListError, before anything
    // is written, when newName exists or is pending in an open transaction.
    void RenameStream(const std::string& oldName, const std::string& newName,
                      TStorageTransaction* transaction = nullptr);
    // The names matching the mask, in the order they entered the index.
    // An empty mask means "*"; a mask ending in "/" or "\" gets "*" appended.
    void ListStreams(const std::string& mask, std::vector<std::string>& names);

    uint32_t DataBytesPerPage() const { return FDataBytesPerPage; }
    uint32_t IndexEntriesPerPage() const { return FIndexEntriesPerPage; }

    TChangeEvent OnBeginChange;
    TChangeEvent OnEndChange;

protected:
    virtual void DoBeginChange(uint32_t page, int flag);
    virtual void DoEndChange(uint32_t page, int flag);

    void CreateFile() override;
    void Initialize() override;
    void OpenFile() override;
    void FreePage(uint32_t pageNo, int16_t pageType) override;
    void PageChanged(uint32_t pageNo, int16_t pageType) override;
    void PageLoaded(const uint8_t* page, uint8_t* scratch, uint32_t pageNo, int16_t pageType) override;
    void TransactionEnded(TStorageTransaction* transaction, bool committed) override;

private:
    struct TPending {
        TStorageTransaction* Transaction;
        uint32_t Page;
    };
    // Under the write lock: refuses a name that exists or is pending, else
    // reserves it for the given transaction (or a new own one, returned).
    TStorageTransaction* ReserveName(const std::string& name, TStorageTransaction* given, uint32_t page);
    // Writes the directory change of a reserved name; commits an own
    // transaction, or on failure drops it (or the reservation).
    void WriteReserved(const std::string& name, TStorageTransaction* given, TStorageTransaction* t,
                       const std::function<void()>& write);
    void ComputeSizes();
    void ClearDuplicateNames();

    TXvMultiReadExclusiveWriteSynchronizer FLock;         // guards everything below
    THashList FNames;                                     // name -> directory page, in entry order
    std::unordered_map<uint32_t, std::string> FPageNames; // directory page -> its indexed name
    std::vector<uint32_t> FNameless;                      // directory pages without a name
    std::map<std::string, TPending> FPending;             // names written by open transactions
    std::vector<uint32_t> FDuplicates;                    // pages met with a name already held
    std::vector<uint32_t> FListedPages;                   // while loading: data pages the indexes list
    uint32_t FDataBytesPerPage = 0;
    uint32_t FIndexEntriesPerPage = 0;
};

// Case-insensitive for the letters a to z only: "*" matches any run of
// characters ("/" included), "?" exactly one; the whole name must match.
bool MatchesStreamMask(const std::string& name, const std::string& mask);

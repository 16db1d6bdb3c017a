// The page-written call of the storage engine: every WritePage and
// DeletePage reaches it with the page as written, inside its transaction.
#include "tests/base/storage/StorageTestUtil.h"

#include "base/storage/PagedStorage.h"
#include "base/storage/StorageTransaction.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr int16_t ptTest = 10;

class TWatchingStorage : public TPagedStorage {
public:
    // The base is told to defer opening, so Open runs when Seen is already built and calls to
    // PageWritten reach this class.
    explicit TWatchingStorage(const std::string& name) : TPagedStorage(TDeferOpen{}, name, 16, 409600, true) { Open(); }
    struct TSeen {
        TStorageTransaction* Transaction;
        uint32_t PageNo;
        int16_t Type;
        uint8_t Byte;
    };
    // Holds copies taken during the call, because the test changes and rewrites the same page
    // buffer: entries 0 and 1 must keep 7 and 8.
    std::vector<TSeen> Seen;

protected:
    void PageWritten(TStorageTransaction* t, const TPageHolder& page) override
    {
        TPagedStorage::PageWritten(t, page);
        int16_t type;
        // The type is the first two bytes of the page; memcpy reads them without assuming
        // alignment.
        std::memcpy(&type, page.Data(), 2);
        Seen.push_back({t, page.PageNo(), type, page.Data()[PageHeaderSize]});
    }
};

} // namespace

TEST(PageWritten, EveryWriteAndDeleteIsReportedWithItsContent)
{
    TTempFolder dir;
    TWatchingStorage s(dir.File("watch.cds"));
    TStorageTransaction* t = s.BeginTransaction();
    uint32_t no;
    TPageRef p;
    s.AllocPage(t, ptTest, no, p, 0, 0);
    EXPECT_TRUE(s.Seen.empty()) << "allocating writes nothing";
    p->Data()[PageHeaderSize] = 7;
    s.WritePage(t, *p);
    p->Data()[PageHeaderSize] = 8;
    s.WritePage(t, *p);
    s.DeletePage(t, *p);
    ASSERT_EQ(s.Seen.size(), 3u);
    EXPECT_EQ(s.Seen[0].Transaction, t);
    EXPECT_EQ(s.Seen[0].PageNo, no);
    EXPECT_EQ(s.Seen[0].Byte, 7);
    EXPECT_EQ(s.Seen[1].Byte, 8);
    // The page was allocated as ptTest (10), so a 0 here shows that the header was already changed
    // when the delete was reported.
    EXPECT_EQ(s.Seen[2].Type, 0) << "a deleted page is reported as free";
    s.CommitTransaction(t, true);
    EXPECT_EQ(s.Seen.size(), 3u) << "the commit reports nothing more";
}

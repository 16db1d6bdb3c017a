/*
 * Checks that the list keeps its own copies of fixed-size records, shifts later ones on insertion
 * and rejects bad indexes.
 */
#include "base/RecordList.h"

#include "platform/Exception.h"

#include <gtest/gtest.h>
#include <cstring>

TEST(RecordList, CopiesRecordsAtTheirIndex)
{
    struct TRec {
        int32_t A;
        double B;
    };
    TRecordList list(sizeof(TRec));
    TRec r{1, 1.5};
    list.Insert(0, &r);
    r = {2, 2.5};
    // Inserting at 0 again moves the first record to index 1.
    list.Insert(0, &r);
    r.A = 99; // the list holds copies
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(static_cast<TRec*>(list.GetItem(0))->A, 2);
    EXPECT_EQ(static_cast<TRec*>(list.GetItem(1))->B, 1.5);
    EXPECT_THROW(list.GetItem(2), EListError);
    EXPECT_THROW(list.Insert(5, &r), EListError);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

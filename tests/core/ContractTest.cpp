/*
 * Pins the parts of the feed and plug-in contract that separately built modules depend on: the
 * position of each listed interface method, the identifier texts, the layout and merging of the
 * tick and history records, and the message names. The expected numbers and texts are written out
 * literally, so a change to the contract headers fails here instead of in a loaded module. The
 * tests share no state and can run in any order. A failure normally means the header has to go
 * back, not that the number here should be adjusted.
 */
#include "core/contract/DataFeedIntf.h"
#include "core/contract/FeedMessages.h"

#include "tests/SlotOf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// A binary module calls a method by its position, so inserting, removing or reordering one virtual
// method moves all that follow it. IInterface takes 0 to 2, which is why interfaces built directly
// on it begin their own methods at 3.
TEST(ContractTest, EveryMethodTakesItsSlot)
{
    SLOT(IInterface, QueryInterface, 0);
    SLOT(IInterface, AddRef, 1);
    SLOT(IInterface, Release, 2);
    SLOT(IDataFeed, AddHost, 3);
    SLOT(IDataFeed, GetIdent, 4);
    SLOT(IDataFeed, BrowseProperties, 5);
    SLOT(IDataFeed, CreateLookupHandle, 6);
    SLOT(IDataFeed, DestroyLookup, 7);
    SLOT(IDataFeed, GetActive, 8);
    SLOT(IDataFeed, EnumExchanges, 9);
    SLOT(IDataFeed, GetLookupCount, 10);
    SLOT(IDataFeed, GetLookupParams, 11);
    SLOT(IDataFeed, EnumLookupSymbols, 12);
    SLOT(IDataFeed, GetMarketInfo, 13);
    SLOT(IDataFeed, GetCaption, 14);
    SLOT(IDataFeed, GetDescription, 15);
    SLOT(IDataFeed, GetStatus, 16);
    SLOT(IDataFeed, GetSymbolInfo, 17);
    SLOT(IDataFeed, Activate, 18);
    SLOT(IDataFeed, ActivateLookup, 19);
    SLOT(IDataFeed, BeginUpdates, 20);
    SLOT(IDataFeed, Deactivate, 21);
    SLOT(IDataFeed, EndUpdates, 22);
    SLOT(IDataFeed, SetParamBlock, 23);
    SLOT(IDataFeed, GetRegisterInfo, 24);
    SLOT(IDataFeed, UnregisterListener, 25);
    SLOT(IDataFeed, CancelHistories, 26);
    // Reserved methods hold their positions open. Dropping this one and the next would move
    // CancelRates from 29 to 27, along with everything after it.
    SLOT(IDataFeed, Reserved27, 27);
    SLOT(IDataFeed, Reserved28, 28);
    SLOT(IDataFeed, CancelRates, 29);
    SLOT(IDataFeed, CancelTick, 30);
    SLOT(IDataFeed, CancelTicks, 31);
    SLOT(IDataFeed, CancelBidAsk, 32);
    SLOT(IDataFeed, CancelBidAsks, 33);
    SLOT(IDataFeed, RequestSymbolNews, 34);
    SLOT(IDataFeed, RequestHistory, 35);
    SLOT(IDataFeed, RequestRate, 36);
    SLOT(IDataFeed, RequestTick, 37);
    SLOT(IDataFeed, RequestBidAsk, 38);
    SLOT(IDataFeed, RequestNews, 39);
    SLOT(IDataFeed, CancelNews, 40);
    SLOT(IDataFeed, RequestNewsgroups, 41);
    SLOT(IDataFeed, RequestNewsBody, 42);
    SLOT(IDataFeed, RequestSymbolInfo, 43);
    SLOT(IDataFeed, RequestNewsHistory, 44);
    SLOT(IDataFeed, GetParamCount, 45);
    SLOT(IDataFeed, GetParam, 46);
    SLOT(IDataFeed, GetVerbCount, 47);
    SLOT(IDataFeed, GetVerb, 48);
    SLOT(IDataFeed, ExecuteVerb, 49);
    SLOT(IDataFeed, GetLeadersCategoriesCount, 50);
    SLOT(IDataFeed, GetLeadersCategoryDescription, 51);
    SLOT(IDataFeed, CancelLeaders, 52);
    SLOT(IDataFeed, CancelAllLeaders, 53);
    SLOT(IDataFeed, GetLeaders, 54);
    SLOT(IDataFeed, RequestLeaders, 55);
    SLOT(IDataFeed, RequestSymbolList, 56);
    SLOT(IDataFeed, CreateFuture, 57);
    SLOT(IDataFeed, RequestSnapshot, 58);
    SLOT(IDataFeed, Reserved59, 59);
    SLOT(IDataFeed, CreateOption, 60);
    SLOT(IDataFeed, GetMarketCount, 61);
    SLOT(IDataFeed, GetMarket, 62);
    SLOT(IDataFeed, RequestOptionChain, 63);
    SLOT(IDataFeed, RequestFutureChain, 64);
    SLOT(IDataFeed, RequestSymbolChain, 65);
    SLOT(IDataFeed, RequestMarkets, 66);
    SLOT(IDataFeed, RequestLeadersCategories, 67);
    SLOT(IDataFeed, RemoveHost, 68);
    SLOT(IDataFeed, RequestUserInfo, 69);
    SLOT(IDataFeed, RequestLookupSymbols, 70);
    SLOT(IDataFeed, Reserved71, 71);
    SLOT(IDataFeed, ShowAbout, 72);
    // IDataFeed ends at 72, and IDataFeed2 carries on from there, so a method appended to
    // IDataFeed would collide with this number.
    SLOT(IDataFeed2, RequestFundamental, 73);
    SLOT(IDataFeed2, RequestNewsgroupObjects, 74);
    SLOT(IDataFeed2, RequestNewsgroupContent, 75);
    SLOT(IDataFeed2, RequestHistoryPartially, 76);
    // The count restarts at 3 because the listener extends IInterface and not the feed. Its own
    // extensions run on in the same way, from 31 and from 35.
    SLOT(IDataFeedListener, ReceiveSymbolInfo, 3);
    SLOT(IDataFeedListener, ReceiveTick, 4);
    SLOT(IDataFeedListener, ReceiveRate, 5);
    SLOT(IDataFeedListener, ReceiveHistory, 6);
    SLOT(IDataFeedListener, Reserved7, 7);
    SLOT(IDataFeedListener, Reserved8, 8);
    SLOT(IDataFeedListener, ReceiveBidAsk, 9);
    SLOT(IDataFeedListener, ReceiveNews, 10);
    SLOT(IDataFeedListener, ReceiveNewsBody, 11);
    SLOT(IDataFeedListener, BeginHistory, 12);
    SLOT(IDataFeedListener, EndHistory, 13);
    SLOT(IDataFeedListener, HistoryCompleted, 14);
    SLOT(IDataFeedListener, ReceiveNewsgroups, 15);
    SLOT(IDataFeedListener, BeginNewsHistory, 16);
    SLOT(IDataFeedListener, EndNewsHistory, 17);
    SLOT(IDataFeedListener, ReceiveNewsHistory, 18);
    SLOT(IDataFeedListener, ReceiveSymbolList, 19);
    SLOT(IDataFeedListener, ReceiveTickSnapshot, 20);
    SLOT(IDataFeedListener, ReceiveOptionChain, 21);
    SLOT(IDataFeedListener, ReceiveFutureChain, 22);
    SLOT(IDataFeedListener, ReceiveSymbolChain, 23);
    SLOT(IDataFeedListener, ReceiveMarkets, 24);
    SLOT(IDataFeedListener, ReceiveLeadersCategories, 25);
    SLOT(IDataFeedListener, GetListenerName, 26);
    SLOT(IDataFeedListener, ReceiveLeaders, 27);
    SLOT(IDataFeedListener, ReceiveUserInfo, 28);
    SLOT(IDataFeedListener, ReceiveLookupSymbols, 29);
    SLOT(IDataFeedListener, Reserved30, 30);
    SLOT(IDataFeedListener2, ReceiveFundamental, 31);
    SLOT(IDataFeedListener2, ReceiveNewsgroupObjects, 32);
    SLOT(IDataFeedListener2, ReceiveNewsgroupContent, 33);
    SLOT(IDataFeedListener2, ReceiveHistoryBlock, 34);
    SLOT(IDataFeedListener3, ReceiveBidAskReset, 35);
    SLOT(IDataFeedHost, AddJournalMessage, 3);
    SLOT(IDataFeedHost, RequestTerminate, 4);
    SLOT(IDataFeedHost, GetApplicationHandle, 5);
    SLOT(IDataFeedHost, EnsureConnection, 6);
    SLOT(IDataFeedHost, EnableTimeSync, 7);
    SLOT(IDataFeedHost, Reserved8, 8);
    SLOT(IDataFeedHost, TickNotify, 9);
    SLOT(IDataFeedHost, Reserved10, 10);
    SLOT(IDataFeedHost, Reserved11, 11);
    SLOT(IHalvernApplication, SetConnected, 3);
    SLOT(IHalvernApplication, GetOnlineDataFeed, 4);
    SLOT(IHalvernApplication, GetApplicationHandle, 5);
    SLOT(IHalvernApplication, GetMainWindowHandle, 6);
    SLOT(IHalvernApplication, LoadSymbolList, 7);
    SLOT(IHalvernApplication, GetSymbolIdent, 8);
    SLOT(IHalvernApplication, FreeSymbolList, 9);
    SLOT(IHalvernApplication, SetHint, 10);
    SLOT(IHalvernApplication, SetStatusText, 11);
    SLOT(IHalvernPlugin, Initialize, 3);
    SLOT(IHalvernPlugin, Finalize, 4);
    // The verb methods share their names with those of IDataFeed but not their slots: GetVerbCount
    // is 5 here and 47 there. The two interfaces can't stand in for each other.
    SLOT(IHalvernPlugin, GetVerbCount, 5);
    SLOT(IHalvernPlugin, GetVerb, 6);
    SLOT(IHalvernPlugin, ExecuteVerb, 7);
    SLOT(IHalvernPlugin, GetInfo, 8);
    SLOT(ILookupListener, ConfirmSelection, 3);
}

TEST(ContractTest, InterfaceIdentifiersHaveTheirText)
{
    // The feed and its listener differ only in the last digit, C against B, so a copied identifier
    // is easy to miss by eye. The expected form is upper-case hex in braces.
    EXPECT_EQ(GUIDToString(IDataFeed::IID), "{D5118B01-B0F9-440C-9F73-6058A26FCBFC}");
    EXPECT_EQ(GUIDToString(IDataFeed2::IID), "{3D729246-B557-4355-96DF-A6A415A6C7CB}");
    EXPECT_EQ(GUIDToString(IDataFeedListener::IID), "{D5118B01-B0F9-440C-9F73-6058A26FCBFB}");
    EXPECT_EQ(GUIDToString(IDataFeedListener2::IID), "{1307ADE3-8F79-4324-9F73-2DB86654007B}");
    EXPECT_EQ(GUIDToString(IDataFeedListener3::IID), "{31AFCCD3-7156-4979-A2D5-224958C7D6CB}");
    EXPECT_EQ(GUIDToString(IDataFeedHost::IID), "{BC74F401-CBE6-40D4-84F8-D50FC57C2821}");
    EXPECT_EQ(GUIDToString(IHalvernApplication::IID), "{24159B30-0F6B-4F77-B267-805AAF170084}");
    EXPECT_EQ(GUIDToString(IHalvernPlugin::IID), "{F55F8998-2714-4949-B886-E75CB8F7B634}");
    EXPECT_EQ(GUIDToString(ILookupListener::IID), "{AF771651-15C0-443F-8F8F-71C43821C75F}");
}

TEST(ContractTest, ClearedTickHasNoFlagsAndAllValuesMissing)
{
    TTickData t;
    // Junk goes in first so that a field ClearTickData skips is noticed: eight bytes of 0x55 make
    // an ordinary finite number, not a NaN, and the flags would not be zero.
    std::memset(&t, 0x55, sizeof t);
    ClearTickData(t);
    EXPECT_EQ(t.Flags, 0);
    const double* values = &t.DateTime;
    // Thirteen doubles follow the flags from offset 2, so the last one (i = 12) is read at byte
    // 98. They are copied out with memcpy because the packed record leaves them unaligned for a
    // double.
    for (int i = 0; i < 13; ++i) {
        double v;
        std::memcpy(&v, reinterpret_cast<const char*>(&t) + 2 + 8 * i, 8);
        EXPECT_TRUE(std::isnan(v)) << i;
    }
    (void)values;
}

// The merge goes field by field. A NaN in the later tick leaves the earlier value, a nonzero
// number replaces it, and a zero is taken only where the earlier value is missing. The flags of
// both ticks are united.
TEST(ContractTest, MergedTickTakesTheLaterValuesButNoZeroOverAValue)
{
    // Fields of the packed record are read by value (EXPECT_EQ binds references).
    TTickData into, later;
    // Both records start with every value missing, so a field that neither side sets, such as
    // High, must still be NaN after the merge.
    ClearTickData(into);
    ClearTickData(later);
    into.Flags = tfLast;
    into.Last = 10;
    into.Bid = 9.5;
    into.OpenInt = 7;
    later.Flags = tfBid;
    later.Bid = 0; // no price: the earlier bid stays
    later.Ask = 0; // nothing before: the zero is taken
    later.TradeVolume = 3;
    later.OpenInt = 8; // the last field of the record
    MergeTickData(into, later);
    EXPECT_EQ(int(into.Flags), int(tfLast | tfBid));
    EXPECT_EQ(double(into.Last), 10) << "a NaN is no news";
    EXPECT_EQ(double(into.Bid), 9.5);
    EXPECT_EQ(double(into.Ask), 0);
    EXPECT_EQ(double(into.TradeVolume), 3);
    EXPECT_EQ(double(into.OpenInt), 8);
    EXPECT_TRUE(std::isnan(double(into.High)));
}

TEST(ContractTest, HistoryParamsOverlayCountAndDateRange)
{
    // The braces zero the whole record, so the nonzero bytes checked below can come only from the
    // three assignments.
    THistoryParams p{};
    p.Periodicity = hpDaily;
    p.RangeKind = rkLastCount;
    p.Count = 100;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&p);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[6], 1);
    // Count begins at the odd offset 7, which holds only while the record is packed. 100 fits in
    // one byte, so on a little-endian machine the first byte carries the whole value.
    EXPECT_EQ(bytes[7], 100);
    // Zero stands for a session that ends with the day, 24 * 60 = 1440 minutes. Another value
    // passes through unchanged, as 1339 (22:19) does.
    EXPECT_EQ(SessionEndMinutes(0), 1440);
    EXPECT_EQ(SessionEndMinutes(1339), 1339);
}

TEST(ContractTest, MessageNamesAreTheRegisteredOnes)
{
    // The two names follow different patterns, one with the CM_ prefix and one without. The exact
    // text is what counts, so they must not be made uniform.
    EXPECT_STREQ(FeedMessages::HandleHistoryCompleted, "CM_HANDLEHISTORYCOMPLETED");
    EXPECT_STREQ(FeedMessages::HandleSymbolInfo, "HANDLESYMBOLINFO");
}

} // namespace

// The local API server over the online feed plug-in against the data
// server, spoken to by plain sockets: what an outside program gets for a
// symbol the server does not have.
#include "OnlineFeedHost.h"
#include "tests/core/api/ApiTestClient.h"

#include "core/api/ApiIntf.h"
#include "core/api/ApiServer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class OnlineApi : public TOnlineFeedTest {
protected:
    void SetUp() override
    {
        TOnlineFeedTest::SetUp();
        Api = std::make_unique<TClientApiListener>(Plugin->Feed, 0);
    }
    void TearDown() override
    {
        Api.reset();
        TOnlineFeedTest::TearDown();
    }

    std::unique_ptr<TClientApiListener> Api;
};

// A query for a symbol the server does not have gets symbol information not
// found, whichever the query (the server refuses its ticks or its book); a
// later query for it while an earlier one still holds it (of the same key for
// a book) is asked of the server again and answered the same, and each query
// is answered once. A symbol the server has gets its snapshot.
TEST_F(OnlineApi, AnUnknownSymbolIsNotFoundWhateverTheQuery)
{
    struct TCase {
        const char* Why;
        std::shared_ptr<TBaseCommand> Query;
    };
    const TCase cases[] = {
        {"snapshot", std::make_shared<TSnapshotQueryCommand>("NOSUCH1", 1)},
        {"real-time", std::make_shared<TRealtimeQueryCommand>("NOSUCH1", 2)},
        {"real-time while the last one holds it", std::make_shared<TRealtimeQueryCommand>("NOSUCH1", 3)},
        {"real-time of another", std::make_shared<TRealtimeQueryCommand>("NOSUCH2", 4)},
        {"level 2", std::make_shared<TLevel2QueryCommand>("NOSUCH3", 5)},
        {"level 2 again while the first holds it", std::make_shared<TLevel2QueryCommand>("NOSUCH3", 6)},
    };
    TApiTestClient c(Api->Port());
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Why);
        c.Send(*k.Query);
        auto f = c.Read();
        ASSERT_TRUE(f) << "no answer";
        EXPECT_EQ(f->RequestId(), k.Query->RequestId);
        ASSERT_EQ(f->Id, ciSymbolInfoResult);
        EXPECT_EQ(f->As<TSymbolInfoResultCommand>().Found, 0);
    }
    c.Send(TSnapshotQueryCommand("ALPH", 7));
    auto known = c.Read();
    ASSERT_TRUE(known);
    EXPECT_EQ(known->RequestId(), 7);
    EXPECT_EQ(known->Id, ciSnapshotResult);
    // The server answers in order: this answer comes after anything the
    // queries above could still bring.
    c.Send(TSymbolInfoQueryCommand("ALPH", 8));
    auto info = c.Read();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->RequestId(), 8) << "a query answered twice";
    EXPECT_EQ(info->As<TSymbolInfoResultCommand>().Found, 1);
}

} // namespace

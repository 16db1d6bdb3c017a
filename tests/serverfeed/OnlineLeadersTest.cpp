// Leaders, user information and fundamentals through the online feed
// plug-in against the data server.
#include "../feedkit/NullListener.h"
#include "OnlineFeedHost.h"

#include "serverfeed/client/KvtProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace {

using OnlineLeaders = TOnlineFeedTest;

class TLeadersRecorder : public TNullListener {
public:
    void ReceiveLeaders(IDataFeed*, const char* market, uint16_t category, const char* idents) override
    {
        Note(std::string(market) + " " + std::to_string(category) + " " + (idents[0] ? "list" : "empty"));
    }
    void ReceiveLeadersCategories(IDataFeed*, const char* categories) override
    {
        Note(std::string("categories ") + (categories[0] ? "list" : "empty"));
    }
    void ReceiveUserInfo(IDataFeed*, const char* info) override
    {
        Note(std::string("user ") + (info[0] ? "info" : ""));
    }
    void ReceiveFundamental(IDataFeed2*, const char* text) override
    {
        Note(std::string("fundamental ") + (text[0] ? "text" : ""));
    }
    void Note(const std::string& text)
    {
        std::lock_guard lock(Lock);
        Events.push_back(text);
    }
    int Count(const std::string& text)
    {
        std::lock_guard lock(Lock);
        return int(std::count(Events.begin(), Events.end(), text));
    }
    std::mutex Lock;
    std::vector<std::string> Events;
};

// A one-time listener joins a running continuous request and keeps its
// updates; one-time requests of their own are never shared; cancelling
// everything of a listener ends its continuous request at the server.
TEST_F(OnlineLeaders, ContinuousAndOneTimeRequests)
{
    IDataFeed* feed = Plugin->Feed;
    TLeadersRecorder steady, once, other;
    EXPECT_EQ(feed->GetLeadersCategoriesCount(&steady), 2);
    char description[256];
    feed->GetLeadersCategoryDescription(&steady, 1, description);
    EXPECT_STREQ(description, "% Loss");

    ASSERT_TRUE(feed->RequestLeaders(&steady, "NAM", 0));
    ASSERT_TRUE(WaitFor([&] { return steady.Count("NAM 0 list") == 1; }));
    feed->GetLeaders(&once, "NAM", 0); // joins the continuous request
    Server.PushLeaders("NAM", 0);
    ASSERT_TRUE(WaitFor([&] { return steady.Count("NAM 0 list") == 2 && once.Count("NAM 0 list") == 1; }));
    EXPECT_EQ(Server.CountReceived(kvt::cmdGetMarketSnapshot), 0);

    feed->GetLeaders(&other, "EUR", 1);
    feed->GetLeaders(&other, "EUR", 1);
    ASSERT_TRUE(WaitFor([&] { return other.Count("EUR 1 list") == 2; }));
    EXPECT_EQ(Server.CountReceived(kvt::cmdGetMarketSnapshot), 2) << "one-time requests are not shared";

    EXPECT_EQ(Server.LeaderSubscriptions(), 1);
    ASSERT_TRUE(feed->CancelAllLeaders(&steady));
    ASSERT_TRUE(feed->CancelAllLeaders(&once));
    ASSERT_TRUE(WaitFor([&] { return Server.LeaderSubscriptions() == 0; }));

    // The category list: from the server once, then at once.
    ASSERT_TRUE(feed->RequestLeadersCategories(&steady));
    ASSERT_TRUE(WaitFor([&] { return steady.Count("categories list") == 1; }));
    ASSERT_TRUE(feed->RequestLeadersCategories(&other));
    EXPECT_EQ(other.Count("categories list"), 1);
    EXPECT_EQ(Server.CountReceived(kvt::cmdGetMarketSnapshotCategory), 1);

    // User information and fundamentals.
    feed->RequestUserInfo(&other);
    IDataFeed2* feed2 = Supports<IDataFeed2>(feed);
    ASSERT_NE(feed2, nullptr);
    feed2->RequestFundamental(&other, "ALPH");
    ASSERT_TRUE(WaitFor([&] { return other.Count("user info") == 1 && other.Count("fundamental text") == 1; }));
    for (TLeadersRecorder* r : {&steady, &once, &other})
        feed->UnregisterListener(r);
}

} // namespace

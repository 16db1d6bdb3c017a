// News through the online feed plug-in against the data server: the
// newsgroups fetched at login, live headlines (a late listener gets the last
// one at once), the headline history, story bodies and newsgroup content.
#include "../feedkit/NullListener.h"
#include "OnlineFeedHost.h"

#include "core/FeedRegistry.h"
#include "serverfeed/client/KvtProtocol.h"
#include "tools/dataserver/DataServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace {

class TNewsRecorder : public TNullListener {
public:
    void ReceiveNewsgroups(IDataFeed*, TNewsgroupItems items) override
    {
        std::lock_guard lock(Lock);
        Groups.clear();
        for (int i = 0; i < items.Count; ++i)
            Groups.push_back(items.Items[i]);
        ++GroupLists;
    }
    void ReceiveNews(IDataFeed*, const TGUID& ident, const TGUID&, TDateTime, const char* header) override
    {
        std::lock_guard lock(Lock);
        Headlines.push_back(header);
        LastStory = ident;
    }
    void BeginNewsHistory(IDataFeed*) override { Note("begin"); }
    void EndNewsHistory(IDataFeed*) override { Note("end"); }
    void ReceiveNewsHistory(IDataFeed*, const TGUID&, const TGUID&, TDateTime, const char*) override
    {
        std::lock_guard lock(Lock);
        ++HistoryItems;
    }
    void ReceiveNewsBody(IDataFeed*, const TGUID&, const char* body) override { Note(std::string("body ") + body); }
    void ReceiveNewsgroupContent(IDataFeed2*, const TGUID&, const TGUID*, int32_t count) override
    {
        Note("content " + std::to_string(count));
    }
    void Note(const std::string& text)
    {
        std::lock_guard lock(Lock);
        Events.push_back(text);
    }
    template <class F> bool Holds(F test)
    {
        std::lock_guard lock(Lock);
        return test();
    }
    std::mutex Lock;
    std::vector<TNewsgroupItem> Groups;
    int GroupLists = 0, HistoryItems = 0;
    std::vector<std::string> Headlines, Events;
    TGUID LastStory{};
};

using OnlineNews = TOnlineFeedTest;

TEST_F(OnlineNews, NewsgroupsHeadlinesHistoryAndBodies)
{
    IDataFeed* feed = Plugin->Feed;
    TNewsRecorder a, b;
    // The newsgroups come with the login; each request hands them out again.
    ASSERT_TRUE(feed->RequestNewsgroups(&a));
    ASSERT_TRUE(WaitFor([&] { return a.Holds([&] { return a.GroupLists >= 1; }); }));
    ASSERT_TRUE(feed->RequestNewsgroups(&b));
    ASSERT_TRUE(WaitFor([&] { return b.Holds([&] { return b.GroupLists == 1; }); }));
    EXPECT_TRUE(a.Holds([&] { return a.GroupLists == 2 && !a.Groups.empty() && a.Groups[0].Name[0] != 0; }));

    // Live headlines; a listener that comes later gets the last one at once.
    ASSERT_TRUE(feed->RequestNews(&a, TNewsParams{}));
    ASSERT_TRUE(WaitFor([&] { return Server.CountReceived(kvt::cmdSubscribeNews) >= 1; }));
    Server.PushNews(0, "Alpha beats estimates", "The whole story.");
    ASSERT_TRUE(WaitFor([&] { return a.Holds([&] { return a.Headlines.size() == 1; }); }));
    ASSERT_TRUE(feed->RequestNews(&b, TNewsParams{}));
    EXPECT_TRUE(b.Holds([&] { return b.Headlines == std::vector<std::string>{"Alpha beats estimates"}; }));

    // The body of the story, and the history since a month ago.
    TGUID story;
    a.Holds([&] {
        story = a.LastStory;
        return true;
    });
    ASSERT_TRUE(feed->RequestNewsBody(&b, story));
    ASSERT_TRUE(feed->RequestNewsHistory(&a, std::floor(NowUTC()) - 30));
    // Joins a's request while it waits, or makes its own once it is answered.
    ASSERT_TRUE(feed->RequestNewsHistory(&b, std::floor(NowUTC()) - 1));
    ASSERT_TRUE(WaitFor([&] {
        return a.Holds([&] { return !a.Events.empty() && a.Events.back() == "end"; }) &&
               b.Holds([&] { return b.Events.size() >= 3; });
    }));
    EXPECT_LE(Server.CountReceived(kvt::cmdGetNewsHistory), 2);
    EXPECT_TRUE(a.Holds([&] { return a.HistoryItems > 0; }));
    EXPECT_TRUE(b.Holds([&] {
        return std::count(b.Events.begin(), b.Events.end(), "body The whole story.") == 1 &&
               std::count(b.Events.begin(), b.Events.end(), "end") == 1;
    }));

    // The content of a newsgroup, through IDataFeed2.
    IDataFeed2* feed2 = Supports<IDataFeed2>(feed);
    ASSERT_NE(feed2, nullptr);
    TGUID group;
    a.Holds([&] {
        group = a.Groups[0].Ident;
        return true;
    });
    feed2->RequestNewsgroupContent(&a, group);
    ASSERT_TRUE(WaitFor(
        [&] { return a.Holds([&] { return !a.Events.empty() && a.Events.back().rfind("content ", 0) == 0; }); }));
    feed->UnregisterListener(&a);
    feed->UnregisterListener(&b);
}

} // namespace

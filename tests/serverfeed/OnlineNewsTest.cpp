// News through the online feed plug-in against the data server: the
// newsgroups fetched at login, live headlines (a late listener gets the last
// one at once), the headline history, story bodies, newsgroup content and
// the newsgroups as objects.
#include "../feedkit/NullListener.h"
#include "OnlineFeedHost.h"

#include "core/host/FeedRegistry.h"
#include "serverfeed/client/KvtProtocol.h"
#include "tools/dataserver/DataServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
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
    void ReceiveNewsgroupObjects(IDataFeed2*, const TNewsgroupObject* items, int32_t count) override
    {
        // Records back to back, not aligned for their fields: kept as bytes.
        std::lock_guard lock(Lock);
        const auto* bytes = reinterpret_cast<const uint8_t*>(items);
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* o = bytes + size_t(i) * sizeof(TNewsgroupObject);
            TGUID ident;
            std::memcpy(&ident, o, sizeof ident);
            const auto text = [o](size_t at) { return std::string(reinterpret_cast<const char*>(o + at + 1), o[at]); };
            Objects.push_back({ident, text(offsetof(TNewsgroupObject, Name)),
                               text(offsetof(TNewsgroupObject, Description))});
        }
        ++ObjectLists;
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
    struct TObject {
        TGUID Ident;
        std::string Name, Description;
    };
    std::vector<TObject> Objects;
    int GroupLists = 0, HistoryItems = 0, ObjectLists = 0;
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

// The newsgroups as objects: each with its GUID, name and description, in
// the order of the newsgroup list.
TEST_F(OnlineNews, NewsgroupObjectsCarryNamesAndDescriptions)
{
    IDataFeed* feed = Plugin->Feed;
    IDataFeed2* feed2 = Supports<IDataFeed2>(feed);
    ASSERT_NE(feed2, nullptr);
    TNewsRecorder a;
    ASSERT_TRUE(feed->RequestNewsgroups(&a));
    ASSERT_TRUE(WaitFor([&] { return a.Holds([&] { return a.GroupLists >= 1; }); }));
    feed2->RequestNewsgroupObjects(&a);
    ASSERT_TRUE(WaitFor([&] { return a.Holds([&] { return a.ObjectLists == 1; }); }));
    EXPECT_EQ(Server.CountReceived(kvt::cmdGetObjects), 1);
    std::lock_guard lock(a.Lock);
    ASSERT_EQ(a.Objects.size(), a.Groups.size());
    ASSERT_FALSE(a.Objects.empty());
    for (size_t i = 0; i < a.Objects.size(); ++i) {
        const auto& o = a.Objects[i];
        EXPECT_TRUE(o.Ident == a.Groups[i].Ident) << i;
        EXPECT_EQ(o.Name, a.Groups[i].Name);
        EXPECT_EQ(o.Description, o.Name + " of the synthetic markets");
    }
    feed->UnregisterListener(&a);
}

} // namespace

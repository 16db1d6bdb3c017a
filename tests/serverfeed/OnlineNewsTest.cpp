// News through the online feed plug-in against the data server: the
// newsgroups fetched at login, live headlines (a late listener gets the last
// one at once), the headline history, story bodies, newsgroup content and
// the newsgroups as objects.
#include "../feedkit/NullListener.h"
#include "OnlineFeedHost.h"

#include "core/host/FeedRegistry.h"
#include "serverfeed/client/KvtProtocol.h"
#include "tools/dataserver/DataServer.h"
#include "tools/dataserver/ServerEncoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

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

// A listener waits for one body at a time: its newer request takes it off
// the older one, whose late answer it never gets. A body whose reply cannot
// be read is waited for no more, so asking again sends a new request. At
// most 64 bodies wait; past that the oldest go unanswered.
TEST_F(OnlineNews, BodiesWaitOneAListenerBoundedAndUnreadableOnesGo)
{
    IDataFeed* feed = Plugin->Feed;
    const auto story = [](uint32_t n) { return MakeGUID(n, 0x22, 0x4000, 0x80, 0, 0, 0, 0, 0, 0x22, 0x01); };
    const auto answer = [](dsrv::TSession& s, int32_t id, const std::string& text) {
        dsrv::TBytes r;
        dsrv::PutI32(r, int32_t(text.size()));
        const dsrv::TBytes z = dsrv::Deflate(dsrv::TBytes(text.begin(), text.end()));
        r.insert(r.end(), z.begin(), z.end());
        s.Send(id, r);
    };
    // Stories from 1000 wait until story 3 is asked for; story 2's reply
    // claims more than it holds.
    std::vector<int32_t> held;
    Server.SetHandler(kvt::cmdGetNewsBody, [&](dsrv::TSession& s, int32_t, const uint8_t* body, int32_t size) {
        if (size < 20)
            return;
        int32_t id;
        TGUID asked;
        std::memcpy(&id, body, 4);
        std::memcpy(static_cast<void*>(&asked), body + 4, 16);
        if (asked.D1 >= 1000) {
            held.push_back(id);
        } else if (asked.D1 == 2) {
            dsrv::TBytes r;
            dsrv::PutI32(r, 20);
            const dsrv::TBytes z = dsrv::Deflate({'s', 'h', 'o', 'r', 't'});
            r.insert(r.end(), z.begin(), z.end());
            s.Send(id, r);
        } else if (asked.D1 == 3) {
            for (int32_t h : std::exchange(held, {}))
                answer(s, h, "late");
            answer(s, id, "three");
        } else {
            answer(s, id, "one");
        }
    });
    const auto bodies = [](TNewsRecorder& r, const std::string& text) {
        std::lock_guard lock(r.Lock);
        return int(std::count(r.Events.begin(), r.Events.end(), "body " + text));
    };
    TNewsRecorder a, b;
    ASSERT_TRUE(feed->RequestNewsBody(&a, story(1000)));
    ASSERT_TRUE(feed->RequestNewsBody(&a, story(3)));
    ASSERT_TRUE(WaitFor([&] { return bodies(a, "three") == 1; }));
    EXPECT_EQ(bodies(a, "late"), 0) << "the answer of the request a newer one replaced";

    ASSERT_TRUE(feed->RequestNewsBody(&a, story(2)));
    ASSERT_TRUE(feed->RequestNewsBody(&b, story(1)));
    ASSERT_TRUE(WaitFor([&] { return bodies(b, "one") == 1; })) << "answered after the unreadable one";
    const int before = Server.CountReceived(kvt::cmdGetNewsBody);
    ASSERT_TRUE(feed->RequestNewsBody(&a, story(2)));
    EXPECT_TRUE(WaitFor([&] { return Server.CountReceived(kvt::cmdGetNewsBody) == before + 1; }))
        << "the unreadable body still waited, so no new request went";
    ASSERT_TRUE(feed->RequestNewsBody(&b, story(4)));
    ASSERT_TRUE(WaitFor([&] { return bodies(b, "one") == 2; })) << "answered after the second unreadable one";

    std::vector<std::unique_ptr<TNewsRecorder>> many;
    for (uint32_t i = 0; i < 70; ++i) {
        many.push_back(std::make_unique<TNewsRecorder>());
        ASSERT_TRUE(feed->RequestNewsBody(many.back().get(), story(1001 + i)));
    }
    ASSERT_TRUE(feed->RequestNewsBody(&b, story(3)));
    ASSERT_TRUE(WaitFor([&] { return bodies(b, "three") == 1; }));
    // Of the 70 and b's, 64 waited; the 7 oldest went unanswered.
    int answered = 0;
    for (size_t i = 0; i < many.size(); ++i) {
        answered += bodies(*many[i], "late");
        if (i < 7) {
            EXPECT_EQ(bodies(*many[i], "late"), 0) << i;
        }
    }
    EXPECT_EQ(answered, 63);
    for (auto* l : {&a, &b})
        feed->UnregisterListener(l);
    for (auto& l : many)
        feed->UnregisterListener(l.get());
    Server.SetHandler(kvt::cmdGetNewsBody, {});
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

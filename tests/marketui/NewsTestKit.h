/*
 * Stands in for the online news feed and the main window so that tests decide when each answer
 * arrives. A window's request reaches a handler of the feed, which logs it and keeps the listener;
 * the test then calls Groups, News, History or Body to answer the listeners kept so far.
 * DeliverNews runs the message loop until the windows' containers have no queued headlines, so it
 * belongs between an answer and the checks on a window. The fixture installs the feed and the
 * window services globally and takes both back when it ends.
 */
#pragma once
// The news windows' fixture: a scripted feed that plays the online feed
// (newsgroups, live headlines, history and bodies sent when the test says,
// every request logged), the news windows' online feed pointed at it, and a
// main window's services that keep the windows made in two workspaces.
#include "core/host/DataFeedContainer.h"
#include "core/host/FeedRegistry.h"
#include "feedkit/HalvernDataFeed.h"
#include "marketui/NewsKit.h"
#include "platform/CodePage.h"
#include "tests/TempFolder.h"
#include "tests/WidgetApp.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

inline const TGUID NewsFeedId = MakeGUID(0x5C417ED0, 0x0050, 0x4000, 0x80, 0, 0, 0, 0, 0, 0x50, 0x01);

inline TGUID NewsGuid(uint32_t n)
{
    return MakeGUID(0xA0000000u + n, 0x1111, 0x2222, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA);
}

// Group identifiers start at 0x100, so group 1 is NewsGuid(0x101) and numbers below 0x100 stay
// free for news items.
inline TNewsgroupItem GroupOf(uint32_t n, const std::string& name, int32_t charSet = 1)
{
    TNewsgroupItem item{};
    item.Ident = NewsGuid(0x100 + n);
    StringToFixedField(name, item.Name, sizeof item.Name);
    item.CharSet = charSet;
    return item;
}

// FLock guards the log and the listener lists. It is not recursive, so no method may call Log,
// Keep or Take, or call a listener that may come back with a request, while holding it.
class TNewsFeed : public THalvernDataFeed {
public:
    TNewsFeed() : THalvernDataFeed(nullptr, NewsFeedId)
    {
        SetCaption("News Feed");
        Options = dfNews;
        OnRequestNewsgroups = [this](THalvernDataFeed*, IDataFeedListener* l) { Keep("newsgroups", FGroupAsks, l); };
        OnRequestNews = [this](THalvernDataFeed*, IDataFeedListener* l, TNewsParams) { Keep("news", FNews, l); };
        // Log takes the lock itself and so has to return before the lock is taken here.
        OnCancelNews = [this](THalvernDataFeed*, IDataFeedListener* l) {
            Log("cancel news");
            std::lock_guard<std::mutex> lock(FLock);
            std::erase(FNews, l);
        };
        OnRequestNewsHistory = [this](THalvernDataFeed*, IDataFeedListener* l, TDateTime) {
            Keep("history", FHistory, l);
        };
        OnRequestNewsBody = [this](THalvernDataFeed*, IDataFeedListener* l, const TGUID& ident) {
            Log("body " + GUIDToString(ident));
            std::lock_guard<std::mutex> lock(FLock);
            FBodies.push_back({l, ident});
        };
        // The listener leaves all four lists, so a later answer does not call one that has gone.
        OnUnregisterListener = [this](THalvernDataFeed*, IDataFeedListener* l) {
            std::lock_guard<std::mutex> lock(FLock);
            for (auto* list : {&FGroupAsks, &FNews, &FHistory})
                std::erase(*list, l);
            std::erase_if(FBodies, [&](const auto& b) { return b.first == l; });
        };
        // Registration comes last, when the caption, options and handlers are all in place.
        RegisterDataFeed(this);
    }
    ~TNewsFeed() override { UnregisterDataFeed(this); }

    std::string Name() { return GUIDToString(GetIdent()); }

    void Groups(std::vector<TNewsgroupItem> items)
    {
        // The array only points into items, so it is valid no longer than this call.
        TNewsgroupItems array;
        array.Items = items.data();
        array.Count = int32_t(items.size());
        // Each request is answered once. The list is emptied before the first callback, so a
        // request made from within a callback waits for the next Groups call.
        for (IDataFeedListener* l : Take(FGroupAsks)) {
            TCallbackScope scope(*this);
            l->ReceiveNewsgroups(this, array);
        }
    }
    void News(const TGUID& ident, const TGUID& category, TDateTime at, const std::string& header)
    {
        // The listeners are copied, not taken, because a news subscription lasts until it is
        // cancelled. The callbacks run without the lock, since a listener may cancel from inside
        // one.
        std::vector<IDataFeedListener*> targets;
        {
            std::lock_guard<std::mutex> lock(FLock);
            targets = FNews;
        }
        for (IDataFeedListener* l : targets) {
            TCallbackScope scope(*this);
            l->ReceiveNews(this, ident, category, at, header.c_str());
        }
    }
    struct TItem {
        TGUID Ident, Category;
        TDateTime At;
        std::string Header;
    };
    // Each waiting listener gets one complete history; with no items it still gets the begin and
    // the end.
    void History(const std::vector<TItem>& items)
    {
        for (IDataFeedListener* l : Take(FHistory)) {
            TCallbackScope scope(*this);
            l->BeginNewsHistory(this);
            for (const TItem& i : items)
                l->ReceiveNewsHistory(this, i.Ident, i.Category, i.At, i.Header.c_str());
            l->EndNewsHistory(this);
        }
    }
    // Answers every waiting request of the body.
    void Body(const TGUID& ident, const std::string& text)
    {
        std::vector<IDataFeedListener*> targets;
        {
            std::lock_guard<std::mutex> lock(FLock);
            // Only requests for this body are removed, and those for other bodies go on waiting. A
            // listener that asked twice is listed twice and gets two answers.
            for (auto it = FBodies.begin(); it != FBodies.end();)
                if (it->second == ident) {
                    targets.push_back(it->first);
                    it = FBodies.erase(it);
                } else
                    ++it;
        }
        for (IDataFeedListener* l : targets) {
            TCallbackScope scope(*this);
            l->ReceiveNewsBody(this, ident, text.c_str());
        }
    }
    // Reading empties the log, so a test sees just the requests made since the last call.
    std::vector<std::string> TakeLog()
    {
        std::lock_guard<std::mutex> lock(FLock);
        return std::exchange(FLog, {});
    }

private:
    void Log(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(FLock);
        FLog.push_back(line);
    }
    void Keep(const std::string& line, std::vector<IDataFeedListener*>& list, IDataFeedListener* l)
    {
        Log(line);
        std::lock_guard<std::mutex> lock(FLock);
        list.push_back(l);
    }
    std::vector<IDataFeedListener*> Take(std::vector<IDataFeedListener*>& list)
    {
        std::lock_guard<std::mutex> lock(FLock);
        return std::exchange(list, {});
    }
    std::mutex FLock;
    std::vector<std::string> FLog;
    std::vector<IDataFeedListener*> FGroupAsks, FNews, FHistory;
    std::vector<std::pair<IDataFeedListener*, TGUID>> FBodies;
};

// What the GUI thread's message loop would deliver now, headlines that wait
// for later turns of the loop included.
inline void DeliverNews()
{
    const auto waiting = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            for (const TDataFeedContainer* c : w->findChildren<TDataFeedContainer*>())
                if (c->QueuedNews() > 0)
                    return true;
        return false;
    };
    // At least three turns are made, as handling one event can post another. After that it goes on
    // only while headlines are queued, and the limit of 100000 turns ends a queue that never
    // empties.
    for (int i = 0; i < 3 || (i < 100000 && waiting()); ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

class NewsWindowTest : public ::testing::Test {
protected:
    NewsWindowTest()
    {
        WidgetTestApp();
        SetNewsOnlineFeed([this] { return static_cast<IDataFeed*>(&Feed); });
        TNewsWindowHost& host = NewsWindowHost();
        // Lists the windows of both workspaces; a window already deleted has left a null pointer
        // and is skipped.
        host.Windows = [this] {
            std::vector<QWidget*> all;
            for (auto& w : Workspaces)
                for (auto& p : w)
                    if (p)
                        all.push_back(p);
            return all;
        };
        host.InActiveWorkspace = [this](QWidget* form) {
            for (auto& p : Workspaces[Active])
                if (p == form)
                    return true;
            return false;
        };
        // The window is only recorded, not put on screen, so a test can check what was asked to
        // show.
        host.Show = [this](QWidget* form) { Shown.push_back(form); };
        host.Create = [this](const std::string&, std::function<QWidget*(QWidget*)> create) -> QWidget* {
            QWidget* w = create(nullptr);
            // Closing must not delete the window, because the fixture deletes it at the end.
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            Workspaces[Active].push_back(w);
            return w;
        };
    }
    // The global hooks capture this fixture, so they are reset first. The windows are deleted here
    // in the body, while the Feed member still exists for them to unregister from.
    ~NewsWindowTest() override
    {
        SetNewsOnlineFeed({});
        NewsWindowHost() = TNewsWindowHost{};
        for (auto& w : Workspaces)
            for (auto& p : w)
                delete p.data();
    }
    const TNewsgroupItem Market = GroupOf(1, "Market news"), Company = GroupOf(2, "Company news"),
                         Thai = GroupOf(3, "Thai wire", 222);

    TTempHome Home{"hv-news"};
    TNewsFeed Feed;
    std::vector<QPointer<QWidget>> Workspaces[2];
    // A test sets this to 0 or 1 to switch workspace; new windows go into the active one.
    int Active = 0;
    std::vector<QWidget*> Shown;
};

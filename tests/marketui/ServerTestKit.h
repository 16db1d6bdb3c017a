#pragma once
// The fixture of the market windows on the online feed plug-in logged in
// to the data server of tools/: the feed is the windows' online feed, and
// windows made with Make go before the feed does.
#include "marketui/NewsKit.h"
#include "tests/WidgetApp.h"
#include "tests/serverfeed/OnlineFeedHost.h"

#include <QWidget>
#include <memory>
#include <vector>

class WindowsOnServer : public TOnlineFeedTest {
protected:
    // As the online feed's own fixture does, on the widget application the
    // other window tests of this program share.
    void SetUp() override
    {
        WidgetTestApp();
        Server.SetTickInterval(0);
        Prepare();
        Server.Start();
        TScratchHome::SaveLogin("127.0.0.1", Server.Port(), "trader7", "secret");
        Plugin = std::make_unique<TOnlinePlugin>();
        RegisterDataFeed(Plugin->Feed);
        Name = GUIDToString(Plugin->Feed->GetIdent());
        Plugin->Feed->Activate(&App);
        ASSERT_TRUE(ProcessUntil([&] { return App.LastConnected() && Server.Logins() >= 1; }));
        SetNewsOnlineFeed([this] { return Plugin ? Plugin->Feed : nullptr; });
    }
    void TearDown() override
    {
        Windows.clear(); // unregistered before the feed goes
        SetNewsOnlineFeed({});
        NewsWindowHost() = TNewsWindowHost{};
        TOnlineFeedTest::TearDown();
    }
    template <class T> T* Make()
    {
        auto* w = new T();
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        Windows.emplace_back(w);
        return w;
    }
    std::vector<std::unique_ptr<QWidget>> Windows;
};

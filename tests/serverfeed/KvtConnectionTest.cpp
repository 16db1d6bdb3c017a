// The connection of the data-server client as a connector keeps it: no
// request connects while the connector is off, keep-alives go out from the
// moment of connection, and a symbol-information request waiting at a
// disconnection is answered.
#include "ServerSession.h"

#include "serverfeed/client/KvtConnector.h"
#include "serverfeed/client/KvtInfoRequests.h"

#include <map>

namespace {

class KvtConnection : public ServerSessionTest {
protected:
    std::unique_ptr<TKvtConnector> Connector;

    void TearDown() override
    {
        Connector.reset();
        ServerSessionTest::TearDown();
    }
    TKvtConnector& MakeConnector()
    {
        Connector = std::make_unique<TKvtConnector>(Client);
        Connector->Addresses.Template = "127.0.0.1";
        Connector->Port = Server.Port();
        return *Connector;
    }
};

// Stopped (the login dialog's "Stop", "Work Offline") or not started yet,
// the connector lets no request open the connection.
TEST_F(KvtConnection, NoRequestConnectsWhileTheConnectorIsOff)
{
    TKvtConnector& connector = MakeConnector();
    Client.GetMarkets();
    connector.Activate();
    ASSERT_TRUE(Eventually([&] { return Client.LoggedIn(); }));
    connector.Deactivate();
    ASSERT_TRUE(Eventually([&] { return Client.State() == csIdle && Server.Connections() == 0; }));
    const int accepted = Server.Accepted();
    Client.GetMarkets();
    Client.RequestTicks("ALPH");
    Eventually([] { return false; }, 300);
    EXPECT_EQ(Server.Accepted(), accepted);
    EXPECT_EQ(Client.State(), csIdle);
    EXPECT_EQ(accepted, 1) << "nor before the connector was started";
}

// A server that has not answered the session start yet: the keep-alives go
// out all the same, so that it does not take the connection for a dead one.
TEST_F(KvtConnection, KeepAlivesGoOutBeforeTheLogin)
{
    Server.SetStall(true);
    TKvtConnector& connector = MakeConnector();
    connector.KeepAliveMs = 50;
    connector.Activate();
    ASSERT_TRUE(Eventually([&] { return Client.State() == csConnected; }));
    EXPECT_TRUE(Eventually([&] { return Server.KeepAlivesReceived() >= 3; }, 5000));
    EXPECT_FALSE(Client.LoggedIn());
}

// Symbol information still waiting when the connection ends: this side's
// close answers it as not found; a drop the server makes keeps it, and it is
// asked again after the next login and answered by the server alone.
TEST_F(KvtConnection, SymbolInformationIsNotFoundOnlyWhenThisSideCloses)
{
    std::map<int32_t, std::vector<int32_t>> answers; // Lock: id -> the symbol numbers answered
    Client.OnGetSymbolInfo = [&](TKvtClient*, int32_t id, const TClientSymbolInfo& info) {
        const int32_t number = info.Symbol.SymbolNumber; // the record is packed
        With([&] { answers[id].push_back(number); });
    };
    struct TCase {
        const char* Name;
        std::function<void()> End;
        bool NotFound;
    };
    const TCase cases[] = {
        {"this side closes", [&] { Client.Disconnect(); }, true},
        {"the server drops it", [&] { Server.DropConnections(); }, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Server.SetStall(false);
        Connect();
        Server.SetStall(true);
        const int asked = Server.CountReceived(kvt::cmdGetSymbolInfo);
        const TSymbolInfoParams p = MakeSymbolInfoParams("ALPH");
        const int32_t id = Client.SendRequest(kvt::cmdGetSymbolInfo, &p);
        ASSERT_TRUE(Eventually([&] { return Server.CountReceived(kvt::cmdGetSymbolInfo) > asked; }));
        c.End();
        ASSERT_TRUE(Eventually([&] { return Client.State() == csIdle; }));
        if (c.NotFound) {
            ASSERT_TRUE(Eventually([&] { return With([&] { return answers.count(id) == 1; }); }));
            EXPECT_EQ(With([&] { return answers[id]; }), std::vector<int32_t>{-1});
            continue;
        }
        Server.SetStall(false);
        Connect();
        ASSERT_TRUE(Eventually([&] { return With([&] { return answers.count(id) == 1; }); }))
            << "asked again after the login";
        const std::vector<int32_t> got = With([&] { return answers[id]; });
        ASSERT_EQ(got.size(), 1u);
        EXPECT_GE(got[0], 0) << "the server knows the symbol";
        EXPECT_EQ(Server.CountReceived(kvt::cmdGetSymbolInfo), asked + 2);
    }
}

} // namespace

#pragma once
// A client logged in to a data server on loopback, for the tests of the
// requests beyond the session start. Events are recorded by each test.
#include "../Eventually.h"

#include "serverfeed/client/KvtClient.h"
#include "tools/dataserver/DataServer.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

class ServerSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Server.Start();
        Client.Host = "127.0.0.1";
        Client.Port = Server.Port();
        Client.AutoReconnect = false;
        Client.OnLoginNeeded = [](TKvtClient*, TKvtLogin& login) {
            login.Login = "tester";
            login.Password = "secret";
        };
        Client.OnFrameError = [this](TKvtClient*, const std::string& m) {
            std::lock_guard lock(Lock);
            FrameErrors.push_back(m);
        };
    }
    void TearDown() override
    {
        Client.Shutdown();
        Server.Stop();
    }
    // Opens the connection once the test has set its events.
    void Connect()
    {
        Client.Open();
        ASSERT_TRUE(Eventually([&] { return Client.LoggedIn(); }));
    }
    template <class F> auto With(F f)
    {
        std::lock_guard lock(Lock);
        return f();
    }

    dsrv::TDataServer Server{11};
    TKvtClient Client;
    std::mutex Lock;
    std::vector<std::string> FrameErrors; // Lock
};

#pragma once
// The online feed plug-in as the host loads it (dlopen, GetDataFeed,
// Activate; Deactivate, Finalize, dlclose), in a scratch home whose key store
// holds the saved login and the data server's address, with a host
// application that records what the feed tells it.
#include "../TempFolder.h"
#include "../feedkit/TestFeedPlugin.h"

#include "core/contract/DataFeedIntf.h"
#include "platform/SettingsStore.h"
#include "core/host/FeedRegistry.h"
#include "serverfeed/dialogs/StoredPassword.h"
#include "tools/dataserver/DataServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

class TRecordingApplication : public IHalvernApplication {
public:
    HRESULT QueryInterface(const TGUID&, void** obj) override
    {
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }
    void SetConnected(bool connected) override
    {
        std::lock_guard lock(Lock);
        Connected.push_back(connected);
    }
    IDataFeed* GetOnlineDataFeed() override { return nullptr; }
    HWND GetApplicationHandle() override { return 0; }
    HWND GetMainWindowHandle() override { return 0; }
    int32_t LoadSymbolList() override { return 0; }
    const char* GetSymbolIdent(int32_t) override { return ""; }
    void FreeSymbolList() override {}
    void SetHint(HICON, const char*) override {}
    void SetStatusText(const char* text) override
    {
        std::lock_guard lock(Lock);
        Status.push_back(text ? text : "");
    }

    bool LastConnected()
    {
        std::lock_guard lock(Lock);
        return !Connected.empty() && Connected.back();
    }
    bool EverConnected()
    {
        std::lock_guard lock(Lock);
        return std::find(Connected.begin(), Connected.end(), true) != Connected.end();
    }
    std::vector<std::string> StatusTexts()
    {
        std::lock_guard lock(Lock);
        return Status;
    }
    void Clear()
    {
        std::lock_guard lock(Lock);
        Connected.clear();
        Status.clear();
    }

    std::mutex Lock;
    std::vector<bool> Connected;
    std::vector<std::string> Status;
};

// A scratch HALVERN_HOME for one test; the old value comes back afterwards.
class TScratchHome : public TTempHome {
public:
    TScratchHome() : TTempHome("onlinefeed") {}

    // The saved login of the feed and the data server's address; with
    // saveLogin the feed logs in without its dialog.
    static void SaveLogin(const std::string& host, uint16_t port, const std::string& login, const std::string& password,
                          bool saveLogin = true)
    {
        TSettingsStore store(HKEY_CURRENT_USER, "Software\\Vendor Data Feeds\\Dorsalin");
        store.WriteString("Host", host);
        store.WriteInteger("Port", port);
        store.WriteString("User Name", login);
        store.WriteString("Password", EncodeStoredPassword(password));
        store.WriteBool("Save Login", saveLogin);
        store.WriteBool("UseStorage", false);
    }
};

// A host of the feed that writes down its journal lines.
class TJournalHost : public IDataFeedHost {
public:
    HRESULT QueryInterface(const TGUID&, void** obj) override
    {
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }
    void AddJournalMessage(IDataFeed*, const char* text, uint16_t) override
    {
        std::lock_guard lock(Lock);
        Lines.push_back(text);
    }
    uint8_t RequestTerminate(const char*) override { return 0; }
    HWND GetApplicationHandle() override { return 0; }
    uint16_t EnsureConnection() override { return hrConnected; }
    uint16_t EnableTimeSync() override { return 0; }
    uint16_t Reserved8(int32_t, int32_t) override { return 0; }
    void TickNotify(const char*, const TTickData&) override {}
    void Reserved10(int32_t, int32_t) override {}
    int32_t Reserved11(int32_t, int32_t, int32_t) override { return 0; }

    std::vector<std::string> Journal()
    {
        std::lock_guard lock(Lock);
        return Lines;
    }

private:
    std::mutex Lock;
    std::vector<std::string> Lines;
};

class TOnlinePlugin {
public:
    TOnlinePlugin()
    {
        FModule = ::dlopen(HV_WYDFEED_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!FModule)
            throw std::runtime_error(::dlerror());
        auto get = reinterpret_cast<TGetDataFeedProc>(::dlsym(FModule, GetDataFeedExport));
        FFinalize = reinterpret_cast<TFinalizeProc>(::dlsym(FModule, FinalizeExport));
        if (!get || !FFinalize)
            throw std::runtime_error("wydfeed exports missing");
        get(&Feed);
        if (!Feed)
            throw std::runtime_error("wydfeed made no feed");
    }
    ~TOnlinePlugin() { Unload(); }

    int Unload()
    {
        if (!FModule)
            return 0;
        Feed->Deactivate();
        FFinalize();
        Feed = nullptr;
        const int rc = ::dlclose(FModule);
        FModule = nullptr;
        return rc;
    }

    template <class T> T* Export(const char* name) { return reinterpret_cast<T*>(::dlsym(FModule, name)); }

    IDataFeed* Feed = nullptr;

private:
    void* FModule = nullptr;
    TFinalizeProc FFinalize = nullptr;
};

// The plug-in loaded and logged in to a data server on loopback (no tick
// timer) through its saved login; before the login the test may adjust the
// server in Prepare.
class TOnlineFeedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication();
        Server.SetTickInterval(0);
        Prepare();
        Server.Start();
        TScratchHome::SaveLogin("127.0.0.1", Server.Port(), "trader7", "secret");
        Plugin = std::make_unique<TOnlinePlugin>();
        RegisterDataFeed(Plugin->Feed);
        Name = GUIDToString(Plugin->Feed->GetIdent());
        Plugin->Feed->Activate(&App);
        ASSERT_TRUE(WaitFor([&] { return App.LastConnected() && Server.Logins() >= 1; }));
    }
    void TearDown() override
    {
        UnregisterDataFeed(Plugin->Feed);
        EXPECT_EQ(Plugin->Unload(), 0);
        Server.Stop();
    }
    virtual void Prepare() {}

    TScratchHome Home;
    dsrv::TDataServer Server{5};
    TRecordingApplication App;
    std::unique_ptr<TOnlinePlugin> Plugin;
    std::string Name;
};

#pragma once
// The host side of the plug-in contract: IDataFeedHost, given to every feed
// through AddHost, and IHalvernApplication, given to the online feed through
// Activate and to the other plug-ins through Initialize. Plug-ins call both
// from any thread. Calls that touch windows or the journal run on the GUI
// thread: a call from another thread is posted there (LoadSymbolList, which
// answers a count, waits for it). Nothing here blocks a feed's thread on the
// GUI thread otherwise, so the GUI thread may wait for a feed's thread while
// unloading it.
#include "core/contract/DataFeedIntf.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class TMainDataModule;
class TSymbols;

class TMainHost final : public IDataFeedHost, public IHalvernApplication {
public:
    explicit TMainHost(TMainDataModule& module);
    ~TMainHost();

    // Runs fn on the GUI thread: at once there, else posted to the module.
    void RunOnGui(std::function<void()> fn);

    // ---- IInterface: no reference counting
    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }

    // ---- IDataFeedHost
    void AddJournalMessage(IDataFeed* feed, const char* text, uint16_t kind) override;
    uint8_t RequestTerminate(const char* reason) override;
    HWND GetApplicationHandle() override;
    // Always connected: there is no dial-up on this system.
    uint16_t EnsureConnection() override { return hrConnected; }
    uint16_t EnableTimeSync() override;
    uint16_t Reserved8(int32_t, int32_t) override { return 0; }
    void TickNotify(const char*, const TTickData&) override {}
    void Reserved10(int32_t, int32_t) override {}
    int32_t Reserved11(int32_t, int32_t, int32_t) override { return 0; }

    // ---- IHalvernApplication
    void SetConnected(bool connected) override;
    IDataFeed* GetOnlineDataFeed() override;
    HWND GetMainWindowHandle() override;
    int32_t LoadSymbolList() override;
    // Valid until the list changes; nullptr without a list or out of range.
    const char* GetSymbolIdent(int32_t index) override;
    void FreeSymbolList() override;
    void SetHint(HICON icon, const char* text) override;
    void SetStatusText(const char* text) override;

    // The main window's handle, kept for calls from other threads.
    void SetMainWindowHandle(HWND handle);

private:
    TMainDataModule& FModule;
    std::mutex FSymbolsLock; // guards FChosenSymbols
    std::unique_ptr<TSymbols> FChosenSymbols;
    std::atomic<HWND> FMainWindowHandle{0};
};

// The exports of the plug-in wydfeed. The feed module is made when the host
// first asks for it and freed by Finalize before the host unloads the file.
// The feed needs no registration: DllRegisterServer and DllUnregisterServer
// change nothing.
#include "serverfeed/feed/MainOnlineDataFeed.h"

#include "platform/ExceptionHandler.h"

#include <memory>
#include <mutex>

namespace {

std::mutex FeedLock;
std::unique_ptr<TMainOnlineDataFeed> OnlineDataFeed; // FeedLock

TMainOnlineDataFeed* Feed()
{
    std::lock_guard lock(FeedLock);
    if (!OnlineDataFeed) {
        try {
            OnlineDataFeed = std::make_unique<TMainOnlineDataFeed>();
        } catch (...) {
            HandleException(std::current_exception());
        }
    }
    return OnlineDataFeed.get();
}

} // namespace

HV_EXPORT void GetDataFeed(IDataFeed** feed)
{
    if (feed)
        *feed = Feed();
}

HV_EXPORT void Finalize()
{
    std::unique_ptr<TMainOnlineDataFeed> feed;
    {
        std::lock_guard lock(FeedLock);
        feed = std::move(OnlineDataFeed);
    }
    feed.reset();
}

HV_EXPORT HRESULT DllRegisterServer() { return S_OK; }

HV_EXPORT HRESULT DllUnregisterServer() { return S_OK; }

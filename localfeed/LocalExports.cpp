// The exports of the plug-in local. The first GetDataFeed creates the feed;
// Finalize frees it before the host unloads the module. DllRegisterServer
// and DllUnregisterServer enter the feed in, and remove it from, the
// machine-wide feed list.
#include "localfeed/MainDataFeed.h"

#include "platform/ExceptionHandler.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <mutex>

namespace {

// SELFREG_E_CLASS: the feed could not be registered or unregistered.
constexpr HRESULT kRegistrationFailed = static_cast<HRESULT>(0x80040201u);

std::mutex FeedLock;
std::unique_ptr<TMainDataFeed> MainDataFeed; // guarded by FeedLock

// Full path of this module file.
std::string ModulePath()
{
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&ModulePath), &info) || !info.dli_fname)
        return std::string();
    char resolved[PATH_MAX];
    return ::realpath(info.dli_fname, resolved) ? std::string(resolved) : std::string(info.dli_fname);
}

// The feed, built on first use rather than while the library loads, so that
// a failure reaches the exception display instead of vanishing in a static
// initialiser; without a feed GetDataFeed answers none and the host skips
// the module.
TMainDataFeed* Feed()
{
    std::lock_guard lock(FeedLock);
    if (!MainDataFeed) {
        try {
            MainDataFeed = std::make_unique<TMainDataFeed>();
        } catch (...) {
            HandleException(std::current_exception());
        }
    }
    return MainDataFeed.get();
}

} // namespace

HV_EXPORT void GetDataFeed(IDataFeed** feed)
{
    if (feed)
        *feed = Feed();
}

HV_EXPORT void Finalize()
{
    std::lock_guard lock(FeedLock);
    MainDataFeed.reset();
}

HV_EXPORT HRESULT DllRegisterServer()
{
    try {
        TMainDataFeed* feed = Feed();
        if (!feed)
            return kRegistrationFailed;
        feed->Install(ModulePath());
        return S_OK;
    } catch (...) {
        return kRegistrationFailed;
    }
}

HV_EXPORT HRESULT DllUnregisterServer()
{
    try {
        TMainDataFeed* feed = Feed();
        if (!feed)
            return kRegistrationFailed;
        feed->UnInstall();
        return S_OK;
    } catch (...) {
        return kRegistrationFailed;
    }
}

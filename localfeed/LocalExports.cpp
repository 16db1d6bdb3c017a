// The exports of the plug-in local. Loading the module creates the feed;
// the host takes it with GetDataFeed and frees it with Finalize before
// unloading. DllRegisterServer and DllUnregisterServer enter the feed in,
// and remove it from, the machine-wide feed list.
#include "localfeed/MainDataFeed.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>

namespace {

// SELFREG_E_CLASS: the feed could not be registered or unregistered.
constexpr HRESULT kRegistrationFailed = static_cast<HRESULT>(0x80040201u);

std::unique_ptr<TMainDataFeed> MainDataFeed;

// Full path of this module file.
std::string ModulePath()
{
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&ModulePath), &info) || !info.dli_fname)
        return std::string();
    char resolved[PATH_MAX];
    return ::realpath(info.dli_fname, resolved) ? std::string(resolved) : std::string(info.dli_fname);
}

struct TModuleLoader {
    TModuleLoader()
    {
        try {
            MainDataFeed = std::make_unique<TMainDataFeed>();
        } catch (...) {
            // GetDataFeed answers no feed; the host skips the module.
        }
    }
} ModuleLoader;

} // namespace

HV_EXPORT void GetDataFeed(IDataFeed** feed)
{
    if (feed)
        *feed = MainDataFeed.get();
}

HV_EXPORT void Finalize()
{
    MainDataFeed.reset();
}

HV_EXPORT HRESULT DllRegisterServer()
{
    try {
        if (!MainDataFeed)
            return kRegistrationFailed;
        MainDataFeed->Install(ModulePath());
        return S_OK;
    } catch (...) {
        return kRegistrationFailed;
    }
}

HV_EXPORT HRESULT DllUnregisterServer()
{
    try {
        if (!MainDataFeed)
            return kRegistrationFailed;
        MainDataFeed->UnInstall();
        return S_OK;
    } catch (...) {
        return kRegistrationFailed;
    }
}

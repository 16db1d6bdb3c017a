/*
 * Ties a dlopen handle to the life of one object and reports a failed load as text instead of
 * raising.
 */
#include "core/host/PluginModule.h"

#include <dlfcn.h>

std::unique_ptr<TPluginModule> TPluginModule::Load(const std::string& path, std::string& error)
{
    if (path.empty() || path[0] != '/') {
        error = "the path \"" + path + "\" is not absolute";
        return nullptr;
    }
    ::dlerror();
    // RTLD_NOW makes an unresolved function fail here rather than at its first call; RTLD_LOCAL
    // keeps the module's symbols out of later modules' lookups.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        error = why ? why : "cannot load \"" + path + "\"";
        return nullptr;
    }
    return std::unique_ptr<TPluginModule>(new TPluginModule(path, handle));
}

TPluginModule::~TPluginModule()
{
    ::dlclose(FHandle);
}

void* TPluginModule::Export(const char* name) const
{
    return ::dlsym(FHandle, name);
}

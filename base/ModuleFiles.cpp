/*
 * Finds the path of a loaded module or of the running program, and lists matching directory
 * entries. ModuleDirectory builds on ModuleFileName, which falls back to the executable's path
 * when the module lookup yields no name. ListFiles is independent of both.
 */
#include "base/ModuleFiles.h"

#include "platform/Exception.h"

#include <algorithm>
#include <cstdint>
#include <dirent.h>
#include <dlfcn.h>
#include <fnmatch.h>
#include <link.h>
#include <unistd.h>

void* const ThisModule = reinterpret_cast<void*>(intptr_t(-1));

std::string ModuleFileName(void* handle)
{
    if (handle == ThisModule) {
        Dl_info info{};
        // This function's own address lies in the module that contains this code, so dladdr names
        // that module's file.
        if (dladdr(reinterpret_cast<void*>(&ModuleFileName), &info) && info.dli_fname && *info.dli_fname) {
            char resolved[PATH_MAX];
            if (realpath(info.dli_fname, resolved))
                return resolved;
            return info.dli_fname;
        }
        handle = nullptr;
    }
    if (handle) {
        link_map* map = nullptr;
        if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name)
            return map->l_name;
    }
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        RaiseLastOSError("Cannot find the program's path");
    // readlink writes no terminating zero, so the string is built from the returned length.
    return std::string(path, static_cast<size_t>(n));
}

std::string ModuleDirectory(void* handle)
{
    const std::string path = ModuleFileName(handle);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

void ListFiles(const std::string& folder, const std::string& mask, std::vector<std::string>& list)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    // fnmatch would demand a dot for *.* and leave out names such as README.
    const std::string pattern = mask == "*.*" ? std::string("*") : mask;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        if (fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
            names.push_back(name);
    }
    closedir(dir);
    // readdir promises no order; only the names found here are sorted, not what the list already
    // held.
    std::sort(names.begin(), names.end());
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + '/';
    for (const auto& name : names)
        list.push_back(prefix + name);
}

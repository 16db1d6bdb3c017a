#pragma once
// Where a control-file path is installed. The path begins with "[N]"; the
// folder that "[N]" stands for comes from the caller (the product's path
// prefixes); the rest is a relative path that must stay inside that folder,
// also after symbolic links on the way are followed. Anything else is
// refused with EUpdateError saying why, before a byte is downloaded.
#include "updater/ControlFile.h"

#include <filesystem>
#include <functional>
#include <string>

namespace LiveUpdate {

struct TTarget {
    std::string Prefix;         // "N", as written in the path
    std::string Relative;       // the rest, parts joined by '/'
    std::filesystem::path File; // the installed file's full name
};

// folderOf receives "[N]" and returns the folder it stands for; an empty
// answer, or "[N]" itself back, means the product knows no such folder.
using TFolderOf = std::function<std::string(const std::string& prefix)>;

TTarget ResolveTarget(const std::string& path, const TFolderOf& folderOf);

} // namespace LiveUpdate

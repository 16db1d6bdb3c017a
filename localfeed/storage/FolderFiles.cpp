/*
 * Resolves a file name in a folder without regard to case, trying the spelling given before it
 * searches the directory.
 */
#include "localfeed/storage/FolderFiles.h"

#include "platform/Paths.h"

#include <dirent.h>
#include <strings.h>

namespace localfeed {

std::string FindFileNoCase(const std::string& folder, const std::string& name)
{
    const std::string dir = IncludeTrailingPathDelimiter(folder);
    if (FileExists(dir + name))
        return dir + name;
    DIR* d = ::opendir(dir.c_str());
    // A folder that cannot be opened gives the same empty result as a missing file.
    if (!d)
        return std::string();
    std::string found;
    while (const dirent* e = ::readdir(d)) {
        // A matching entry that FileExists rejects is passed over and the search goes on.
        if (::strcasecmp(e->d_name, name.c_str()) == 0 && FileExists(dir + e->d_name)) {
            found = dir + e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

std::string FolderFilePath(const std::string& folder, const std::string& name)
{
    std::string path = FindFileNoCase(folder, name);
    return path.empty() ? IncludeTrailingPathDelimiter(folder) + name : path;
}

} // namespace localfeed

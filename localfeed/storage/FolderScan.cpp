/*
 * Walks a folder tree from an explicit stack and reports through the callbacks, each of which may
 * be left unset. A popped folder is filtered (system path, not a real directory, already seen),
 * then announced, checked and finally read for its children. Whatever the callbacks do, the stop
 * request is polled again before the directory is read.
 */
#include "localfeed/storage/FolderScan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace localfeed {

bool IsSystemFolder(const std::string& folder)
{
    for (const char* system : {"/proc", "/sys", "/dev"}) {
        const size_t n = std::strlen(system);
        // The next character must end the name or be a slash: /proc and /proc/1 match, /process
        // does not.
        if (folder.compare(0, n, system) == 0 && (folder.size() == n || folder[n] == '/'))
            return true;
    }
    return false;
}

void TFolderScan::Run(const std::string& root)
{
    std::set<std::pair<dev_t, ino_t>> visited;
    // A trailing slash is dropped, because lstat would follow a link spelled with one; "/" itself
    // stays.
    std::vector<std::string> stack{root.size() > 1 && root.back() == '/' ? root.substr(0, root.size() - 1) : root};
    while (!stack.empty()) {
        if (StopRequested && StopRequested())
            return;
        const std::string folder = std::move(stack.back());
        stack.pop_back();
        if (IsSystemFolder(folder))
            continue;
        struct stat st;
        if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue; // gone meanwhile, or a link
        // Device and inode identify a folder whatever its path, so one reachable twice, as through
        // a bind mount, is reported once.
        if (!visited.insert({st.st_dev, st.st_ino}).second)
            continue;
        if (OnScanning)
            OnScanning(folder);
        if (CheckFolder && CheckFolder(folder) && OnFound)
            OnFound(folder);
        if (StopRequested && StopRequested())
            return;

        DIR* dir = ::opendir(folder.c_str());
        if (!dir) {
            if (OnUnreadable)
                OnUnreadable(folder, std::strerror(errno));
            continue;
        }
        std::vector<std::string> children;
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            // Only real folders; DT_UNKNOWN is settled by lstat when popped.
            if (e->d_type == DT_DIR || e->d_type == DT_UNKNOWN)
                children.push_back(folder == "/" ? "/" + name : folder + "/" + name);
        }
        ::closedir(dir);
        // Pushed in reverse, so that the first name is walked first.
        std::sort(children.begin(), children.end(), std::greater<>());
        // The stack pops from the end: a and b are pushed as b, a, and a's whole subtree is walked
        // before b.
        for (auto& c : children)
            stack.push_back(std::move(c));
    }
}

} // namespace localfeed

#pragma once
// Walks a folder tree looking for data folders (MetaStock or CSI). The walk
// keeps its own stack instead of recursing, follows no symbolic link, visits
// every folder once (by device and inode), skips /proc, /sys and /dev, and
// stops when asked. A folder that passes the check is still descended into,
// since data folders may nest. Folders are visited depth first, the entries
// of one folder in name order.
#include <functional>
#include <string>

namespace localfeed {

class TFolderScan {
public:
    // True for a data folder of the wanted kind.
    std::function<bool(const std::string& folder)> CheckFolder;
    // Each folder as the walk enters it; the place to show progress and to
    // let the user ask for a stop.
    std::function<void(const std::string& folder)> OnScanning;
    std::function<void(const std::string& folder)> OnFound;
    // A folder whose entries cannot be read, with the system's reason.
    std::function<void(const std::string& folder, const std::string& reason)> OnUnreadable;
    // Polled before every folder; true ends the walk.
    std::function<bool()> StopRequested;

    // Walks root and every folder below it.
    void Run(const std::string& root);
};

// True for the system's virtual file systems the scan never enters.
bool IsSystemFolder(const std::string& folder);

} // namespace localfeed

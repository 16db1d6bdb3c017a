#pragma once
// File names inside a market-data folder. Folders written on other systems
// hold their files in any case (MASTER, Master, f1.dat), so names are matched
// without regard to case.
#include <string>

namespace localfeed {

// The path of the file named name (any case) in folder: the exact name when
// it exists, else the first directory entry whose name matches ignoring case.
// Empty when there is none.
std::string FindFileNoCase(const std::string& folder, const std::string& name);

// As FindFileNoCase, but a missing file gives the path of name as spelled,
// for creating it or for reporting it.
std::string FolderFilePath(const std::string& folder, const std::string& name);

} // namespace localfeed

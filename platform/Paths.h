#pragma once
// The folders the system uses. The program's folder plays the role of the
// installation folder and is only read. HALVERN_HOME, when set, moves the
// user's configuration and data folders below it, so tests run isolated.
#include <string>

// Folders are returned with a trailing '/'.
std::string ProgramDir();    // folder of the running executable
std::string UserConfigDir(); // key store of the user, protected-secret key
// The same folder, not created: for readers, which find a missing folder
// as they find a missing file.
std::string UserConfigPath();
std::string DataDir();    // storage file, journals, caches, collections
std::string RuntimeDir(); // per-user sockets; created with mode 0700
std::string TempDir();    // per-user temporary files; created with mode 0700

// Creates the folder and its parents when missing (mode 0700 for new ones).
void ForceDirectories(const std::string& dir);

std::string IncludeTrailingPathDelimiter(const std::string& path);
std::string ExtractFileDir(const std::string& path); // without trailing '/'
std::string ExtractFileName(const std::string& path);
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

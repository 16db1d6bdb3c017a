#pragma once
// The module that holds a piece of code and its folder, and listings of a
// folder's entries by mask.
#include <string>
#include <vector>

// The module handle that names the module holding this code.
extern void* const ThisModule;
// Full path of a module: a dlopen handle, nullptr for the program, or ThisModule.
std::string ModuleFileName(void* handle);
// Its folder, with a trailing '/'.
std::string ModuleDirectory(void* handle);
// Appends the full path of each entry of the folder (files and folders,
// hidden ones too) whose name matches the mask, case-insensitively, in name
// order; "." and ".." are skipped. "*.*" matches every name.
void ListFiles(const std::string& folder, const std::string& mask, std::vector<std::string>& list);

#pragma once
// Helpers shared by the storage tests: raw file access (the folders are TTempFolder's).
#include "tests/TempFolder.h"

#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
void PatchFile(const std::string& path, uint64_t offset, const void* data, size_t size);
uint64_t FileSize(const std::string& path);

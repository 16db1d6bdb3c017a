#pragma once
// Helpers shared by the storage tests: a fresh folder per test and raw file access.
#include <cstdint>
#include <string>
#include <vector>

// A new empty folder below the system's temporary folder (or below the
// given folder when it exists), removed with its files when the object goes.
class TTempFolder {
public:
    explicit TTempFolder(const char* base = nullptr);
    ~TTempFolder();
    const std::string& Path() const { return FPath; }
    std::string File(const std::string& name) const { return FPath + "/" + name; }
    std::vector<std::string> Names() const; // sorted

private:
    std::string FPath;
};

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
void PatchFile(const std::string& path, uint64_t offset, const void* data, size_t size);
uint64_t FileSize(const std::string& path);

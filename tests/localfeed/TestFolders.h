#pragma once
// Scratch folders for the local feed tests: a fresh temporary folder per
// test, copies of the committed fixture folders, and a snapshot of a folder
// (names, modes and bytes) to show that reading left it unchanged.
#include "../TempFolder.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace localfeed::test {

namespace fs = std::filesystem;

using ::TTempFolder;

inline std::string Fixture(const std::string& name)
{
    return std::string(HV_TEST_DATA_DIR) + "/" + name;
}

// Copies a fixture folder into dest (created) and returns dest.
inline std::string CopyFixture(const std::string& name, const std::string& dest)
{
    fs::create_directories(dest);
    for (const auto& e : fs::directory_iterator(Fixture(name)))
        fs::copy_file(e.path(), fs::path(dest) / e.path().filename(), fs::copy_options::overwrite_existing);
    return dest;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct TFileState {
    unsigned Mode;
    std::vector<uint8_t> Bytes;
    bool operator==(const TFileState&) const = default;
};

inline std::map<std::string, TFileState> Snapshot(const std::string& folder)
{
    std::map<std::string, TFileState> s;
    for (const auto& e : fs::directory_iterator(folder)) {
        struct stat st;
        ::stat(e.path().c_str(), &st);
        s[e.path().filename().string()] = {unsigned(st.st_mode), ReadBytes(e.path().string())};
    }
    return s;
}

} // namespace localfeed::test

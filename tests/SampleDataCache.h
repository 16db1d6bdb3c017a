#pragma once
// The sample data of the sample-data maker (tools/sampledata), made once per
// build beside the build's programs (again when the maker was built anew)
// and copied where a test wants it. The maker writes the same data on every
// run, so the copy is what it would write; making it costs a test program
// seconds of the machine, copying it milliseconds.
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <unistd.h>

// Puts the maker's sample data into folder (absent or empty); when no copy
// can be made, the maker writes it there itself. False when neither worked.
inline bool MakeSampleData(const std::string& maker, const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path cache = fs::path(maker).parent_path().parent_path() / "sample-data-cache";
    const std::string stamp = std::to_string(fs::last_write_time(maker, error).time_since_epoch().count()) + " " +
                              std::to_string(fs::file_size(maker, error));
    const auto make = [&](const fs::path& into) {
        const std::string command = "'" + maker + "' '" + into.string() + "' > /dev/null";
        return std::system(command.c_str()) == 0;
    };
    // Programs side by side make it once: the first makes it, the others wait.
    const int lock = error ? -1 : ::open((cache.string() + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (lock < 0)
        return make(folder);
    ::flock(lock, LOCK_EX);
    const std::string stampFile = cache.string() + ".stamp";
    std::string made;
    std::getline(std::ifstream(stampFile), made);
    if (made != stamp) {
        fs::remove(stampFile, error);
        fs::remove_all(cache, error);
        if (make(cache))
            std::ofstream(stampFile) << stamp << '\n';
        else
            fs::remove_all(cache, error);
    }
    // Copied beside the folder and renamed into place, so that no reader
    // ever sees half of it.
    const fs::path part = folder + ".part";
    fs::remove_all(part, error);
    bool copied = false;
    if (fs::exists(cache, error)) {
        fs::copy(cache, part, fs::copy_options::recursive, error);
        if (!error) {
            std::error_code absent;
            if (fs::is_empty(folder, absent))
                fs::remove(folder, absent);
            fs::rename(part, folder, error);
        }
        copied = !error;
        if (!copied)
            fs::remove_all(part, error);
    }
    ::flock(lock, LOCK_UN);
    ::close(lock);
    return copied || make(folder);
}

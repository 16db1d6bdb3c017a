#pragma once
// The temporary folders of the tests. TTempFolder: a fresh folder under the
// system's temporary folder (or under a given one, e.g. /dev/shm), removed
// with everything in it when the object goes. TTempHome: the same, with
// HALVERN_HOME pointing at it while the object lives, so the key store, the
// data folder and the runtime folder are the test's own. A folder whose
// object lives until the program ends (a suite's sample data, say) is
// removed when the program exits.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

class TTempFolder {
public:
    // base: the folder to make it in when that exists; else TMPDIR or /tmp.
    explicit TTempFolder(const std::string& prefix = "hv-test", const char* base = nullptr)
    {
        struct stat st;
        const char* tmp = std::getenv("TMPDIR");
        if (!base || ::stat(base, &st) != 0 || !S_ISDIR(st.st_mode))
            base = tmp && *tmp ? tmp : "/tmp";
        std::string pattern = std::string(base) + "/" + prefix + "-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        FPath = pattern;
        TLeftOver& left = LeftOver();
        std::lock_guard lock(left.Lock);
        left.Paths.push_back(FPath);
    }
    ~TTempFolder()
    {
        Remove(FPath);
        TLeftOver& left = LeftOver();
        std::lock_guard lock(left.Lock);
        std::erase(left.Paths, FPath);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::string& Path() const { return FPath; }
    std::string File(const std::string& name) const { return FPath + "/" + name; }
    std::string operator/(const std::string& name) const { return File(name); }
    // The names in the folder, sorted.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(FPath, ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    static void Remove(const std::string& path)
    {
        // A test may have taken rights away; give them back to remove it all.
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path, ec);
    }

    // The folders not removed yet, removed at exit by the process that made
    // them (not by a forked child that exits).
    struct TLeftOver {
        pid_t Owner = ::getpid();
        std::mutex Lock;
        std::vector<std::string> Paths;
    };
    static TLeftOver& LeftOver()
    {
        static TLeftOver* left = [] {
            auto* l = new TLeftOver;
            std::atexit([] {
                TLeftOver& l = LeftOver();
                std::vector<std::string> paths;
                {
                    std::lock_guard lock(l.Lock);
                    paths.swap(l.Paths);
                }
                if (::getpid() == l.Owner)
                    for (const std::string& p : paths)
                        Remove(p);
            });
            return l;
        }();
        return *left;
    }

    std::string FPath;
};

class TTempHome : public TTempFolder {
public:
    explicit TTempHome(const std::string& prefix = "hv-test") : TTempFolder(prefix)
    {
        const char* old = std::getenv("HALVERN_HOME");
        FHadHome = old != nullptr;
        FOldHome = old ? old : "";
        ::setenv("HALVERN_HOME", Path().c_str(), 1);
    }
    ~TTempHome()
    {
        if (FHadHome)
            ::setenv("HALVERN_HOME", FOldHome.c_str(), 1);
        else
            ::unsetenv("HALVERN_HOME");
    }

private:
    bool FHadHome = false;
    std::string FOldHome;
};

#pragma once
// A fresh folder for one test's settings and data: HALVERN_HOME points at it
// while the object lives (so the key store, the data folder and the runtime
// folder are the test's own), and the folder is removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

class TTempHome {
public:
    explicit TTempHome(const std::string& prefix = "hv-test")
    {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        FPath = pattern;
        ::setenv("HALVERN_HOME", FPath.c_str(), 1);
    }
    ~TTempHome()
    {
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    TTempHome(const TTempHome&) = delete;
    TTempHome& operator=(const TTempHome&) = delete;

    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

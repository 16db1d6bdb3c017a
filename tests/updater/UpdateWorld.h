#pragma once
// One test's world of live updates: a home folder for the settings, the
// publisher's key, release folders, the server's folder and the installed
// products' folders, with the certificate the server uses.
#include "tests/TempFolder.h"
#include "tests/updater/UpdateServer.h"

#include "platform/Registry.h"
#include "tools/publisher/Publisher.h"
#include "updater/UpdateSettings.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

inline void WriteText(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

inline std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every entry below a folder (hidden and temporary files too) with its
// contents, so a test sees any change at all.
inline std::map<std::string, std::string> Tree(const fs::path& root)
{
    std::map<std::string, std::string> tree;
    for (const auto& e : fs::recursive_directory_iterator(root))
        tree[fs::relative(e.path(), root).generic_string()] = fs::is_symlink(e.symlink_status())
                                                                  ? "->" + fs::read_symlink(e.path()).string()
                                                              : e.is_directory() ? "/"
                                                                                 : ReadText(e.path());
    return tree;
}

class TUpdateWorld {
public:
    TUpdateWorld() : Home("hv-update"), Keys(Publisher::GenerateKeys())
    {
        if (!MakeCertificate(Cert(), CertKey(), "IP:127.0.0.1"))
            throw std::runtime_error("openssl cannot make a certificate");
    }

    std::string Cert() const { return Home / "cert.pem"; }
    std::string CertKey() const { return Home / "cert-key.pem"; }
    fs::path ServerRoot() const { return Home / "server"; }
    fs::path Installed() const { return Home / "installed"; }
    fs::path Release(const std::string& product, const std::string& prefix) const
    {
        return fs::path(Home.Path()) / "release" / product / prefix;
    }
    fs::path Served(const std::string& product, const std::string& file) const
    {
        return ServerRoot() / "liveupdate" / product / file;
    }

    // The machine settings of the updater (written as an installer would).
    void WriteSettings(const std::string& server, const std::string& caFile, const std::string& publicKey = {})
    {
        TRegistry reg(HKEY_LOCAL_MACHINE, raInstall);
        reg.OpenKey(std::string("\\") + LiveUpdate::LiveUpdateKey, true);
        reg.WriteString("Server", server);
        reg.WriteString("CA File", caFile);
        reg.WriteString("Public Key", publicKey.empty() ? Keys.PublicHex : publicKey);
    }

    // An installed product whose folder [prefix] is Installed()/product/prefix.
    fs::path Install(const std::string& product, const std::string& prefix)
    {
        const fs::path folder = Installed() / product / prefix;
        fs::create_directories(folder);
        TRegistry reg(HKEY_LOCAL_MACHINE, raInstall);
        reg.OpenKey(std::string("\\") + LiveUpdate::ProductsKey + "\\" + product + "\\Pathes", true);
        reg.WriteString(prefix, folder.string());
        return folder;
    }

    // Publishes the release folders of the product for the given prefixes.
    int Publish(const std::string& product, const std::vector<std::string>& prefixes)
    {
        std::vector<Publisher::TFolder> folders;
        for (const std::string& p : prefixes)
            folders.push_back({p, Release(product, p).string()});
        return Publisher::Publish(product, folders, Keys.SecretHex, ServerRoot().string());
    }

    // Replaces the product's control file by header + lines, signed.
    void ServeControl(const std::string& product, const std::string& lines)
    {
        const std::string control = Publisher::ControlHeader(product) + lines;
        WriteText(Served(product, product + ".INF"), control);
        WriteText(Served(product, product + ".INF.sig"), Publisher::SignHex(control, Keys.SecretHex));
    }

    TTempHome Home;
    Publisher::TKeyPair Keys;
};

// first_run: prepares a clean installation folder for a first start.
//
//   first_run machine-key [HOST]
//     Writes the machine key file beside this program: the local feed
//     local.so and, when it is built, the online feed wydfeed.so pointing at
//     the data server on HOST (default 127.0.0.1).
//   first_run workspace SAMPLE-FOLDER
//     Points the local feed at SAMPLE-FOLDER's MetaStock and CSI folders when
//     it has no folders yet and, when the user has no workspace yet, writes a
//     first workspace and prints its file name.
#include "core/Workspace.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

const char* const CommonKey = "Software\\Orvel\\Halvern\\2.0\\Common";
const char* const OnlineFeedKey = "Software\\Orvel\\Vendor Data Feeds\\Dorsalin";
const char* const LocalFeedKey = "Software\\Vendor Data Feeds\\Local";
const char* const FirstWorkspaceName = "Sample.hvw";

int WriteMachineKey(const std::string& host)
{
    const std::string bin = ProgramDir();
    TSettingsStore common(HKEY_LOCAL_MACHINE, CommonKey, raInstall);
    common.WriteString("Local Data Feed", bin + "local.so");
    std::printf("Machine key file %s: local feed %slocal.so\n", RegistryFileName(rfMachine).c_str(), bin.c_str());
    if (FileExists(bin + "wydfeed.so")) {
        common.WriteString("OnLine Data Feed", bin + "wydfeed.so");
        TSettingsStore(HKEY_LOCAL_MACHINE, OnlineFeedKey, raInstall).WriteString("Host", host);
        std::printf("  online feed %swydfeed.so, data server %s\n", bin.c_str(), host.c_str());
    } else {
        common.WriteString("OnLine Data Feed", "");
        std::printf("  no online feed: wydfeed.so is not part of this build\n");
    }
    return 0;
}

bool HasWorkspace(const std::string& folder)
{
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().extension() == ".hvw")
            return true;
    return false;
}

int WriteFirstWorkspace(const std::string& sample)
{
    const std::string root = IncludeTrailingPathDelimiter(std::filesystem::absolute(sample).string());
    TSettingsStore local(HKEY_CURRENT_USER, LocalFeedKey);
    if (local.ReadString("MetaStock").empty() && local.ReadString("CSI").empty()) {
        local.WriteString("MetaStock", root + "MetaStock\r\n");
        local.WriteString("CSI", root + "CSI\r\n");
        std::fprintf(stderr, "The local feed reads %sMetaStock and %sCSI\n", root.c_str(), root.c_str());
    }
    const std::string folder = DataDir() + "Workspaces/";
    if (HasWorkspace(folder))
        return 0;
    ForceDirectories(folder);
    // The chart window is not part of this build yet, so the first workspace
    // holds no window; it is not given a chart it cannot show.
    std::fprintf(stderr, "The chart window is not built yet: the first workspace holds no chart.\n");
    TWorkspace workspace;
    const std::string file = folder + FirstWorkspaceName;
    workspace.SaveToFile(file);
    std::printf("%s\n", file.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "machine-key" && argc <= 3)
            return WriteMachineKey(argc == 3 ? argv[2] : "127.0.0.1");
        if (command == "workspace" && argc == 3) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            QApplication app(argc, argv);
            return WriteFirstWorkspace(argv[2]);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "first_run: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: first_run machine-key [HOST]\n       first_run workspace SAMPLE-FOLDER\n");
    return 2;
}

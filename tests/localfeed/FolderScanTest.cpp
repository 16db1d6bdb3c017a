// The folder scan over trees that would trap a naive walk.
#include "TestFolders.h"

#include "localfeed/storage/FolderScan.h"
#include "localfeed/storage/MetaStockStorage.h"
#include "localfeed/storage/ScanDrives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>

namespace localfeed::test {

namespace {

struct TScanOutcome {
    std::vector<std::string> Found;
    std::vector<std::string> Unreadable;
    int Scanned = 0;
};

// Runs the scan in a child process without the right to read what the tree
// forbids (as the unprivileged user when the tests run as root), and reads
// its findings back through a pipe, one "F path" or "U path" per line.
TScanOutcome ScanAsUser(const std::string& root)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        std::string out;
        int scanned = 0;
        TFolderScan scan;
        scan.CheckFolder = [](const std::string& f) { return TMetaStockStorage::IsMetaStockFolder(f); };
        scan.OnScanning = [&](const std::string&) { ++scanned; };
        scan.OnFound = [&](const std::string& f) { out += "F " + f + "\n"; };
        scan.OnUnreadable = [&](const std::string& f, const std::string&) { out += "U " + f + "\n"; };
        scan.Run(root);
        out += "N " + std::to_string(scanned) + "\n";
        const bool written = ::write(fds[1], out.data(), out.size()) == ssize_t(out.size());
        ::_exit(written ? 0 : 4);
    }
    ::close(fds[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        text.append(buf, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    TScanOutcome outcome;
    for (size_t pos = 0; pos < text.size();) {
        const size_t end = text.find('\n', pos);
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line[0] == 'F')
            outcome.Found.push_back(line.substr(2));
        else if (line[0] == 'U')
            outcome.Unreadable.push_back(line.substr(2));
        else
            outcome.Scanned = std::stoi(line.substr(2));
    }
    return outcome;
}

TEST(FolderScan, EndsOnLoopsAndDepthAndReportsWhatItCannotRead)
{
    TTempFolder tmp;
    const std::string root = tmp / "tree";
    // Data folders: two side by side, one nested inside another, one at the
    // bottom of a deep chain.
    TMetaStockStorage::CreateFolder(root + "/a/ms1");
    TMetaStockStorage::CreateFolder(root + "/a/ms1/inner");
    TMetaStockStorage::CreateFolder(root + "/b/ms2");
    std::string deep = root + "/deep";
    for (int i = 0; i < 600; ++i)
        deep += "/d";
    TMetaStockStorage::CreateFolder(deep);
    // A loop of links and a link to a data folder: neither is followed.
    fs::create_directory_symlink(root, root + "/a/loop");
    fs::create_directory_symlink(root + "/b/ms2", root + "/b/again");
    // A folder nobody but its owner (root) may read.
    fs::create_directories(root + "/locked/ms3");
    TMetaStockStorage::CreateFolder(root + "/locked/ms3");
    // Everything else readable by all, whatever the umask.
    const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                      fs::perms::others_exec;
    fs::permissions(tmp.Path(), open);
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_symlink())
            fs::permissions(e.path(), open);
    fs::permissions(root, open);
    fs::permissions(root + "/locked", fs::perms::none);

    const TScanOutcome outcome = ScanAsUser(root);
    std::vector<std::string> found = outcome.Found;
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{root + "/a/ms1", root + "/a/ms1/inner", root + "/b/ms2", deep}));
    EXPECT_EQ(outcome.Unreadable, std::vector<std::string>{root + "/locked"});
    EXPECT_EQ(outcome.Scanned, 608); // every folder once
    fs::permissions(root + "/locked", fs::perms::owner_all);
}

TEST(FolderScan, StopsWhenAskedAndSkipsTheSystemFolders)
{
    TTempFolder tmp;
    for (const char* f : {"x/ms", "y/ms", "z/ms"})
        TMetaStockStorage::CreateFolder(tmp / f);
    std::vector<std::string> found;
    TFolderScan scan;
    scan.CheckFolder = [](const std::string& f) { return TMetaStockStorage::IsMetaStockFolder(f); };
    scan.OnFound = [&](const std::string& f) { found.push_back(f); };
    scan.StopRequested = [&] { return !found.empty(); };
    scan.Run(tmp.Path());
    EXPECT_EQ(found, std::vector<std::string>{tmp / "x/ms"}); // walked in name order, stopped after the first

    struct {
        const char* Folder;
        bool System;
    } cases[] = {{"/proc", true},     {"/proc/1", true},     {"/sys/kernel", true}, {"/dev", true},
                 {"/devices", false}, {"/home/proc", false}, {"/", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsSystemFolder(c.Folder), c.System) << c.Folder;
    std::vector<std::string> scanned;
    scan.StopRequested = nullptr;
    scan.OnScanning = [&](const std::string& f) { scanned.push_back(f); };
    scan.Run("/proc");
    EXPECT_TRUE(scanned.empty());
}

TEST(ScanDrives, KindsFromTheMountTable)
{
    struct {
        const char* Type;
        const char* Mount;
        TDriveKind Kind;
        const char* Text;
    } cases[] = {
        {"ext4", "/", dkFixed, "Local Disk (/)"},
        {"iso9660", "/media/cdrom", dkOptical, "Compact Disc (/media/cdrom)"},
        {"nfs4", "/mnt/share", dkRemote, "Mapped Network Disk (/mnt/share)"},
        {"tmpfs", "/tmp", dkMemory, "Memory Disk (/tmp)"},
        {"vfat", "/media/user/STICK", dkRemovable, "Removable (/media/user/STICK)"},
        {"exfat", "/run/media/user/CARD", dkRemovable, "Removable (/run/media/user/CARD)"},
        {"overlay", "/", dkFixed, "Local Disk (/)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Type);
        EXPECT_EQ(DriveKindOf(c.Type, c.Mount), c.Kind);
        EXPECT_EQ(TScanDrive({c.Mount, c.Kind}).Text(), c.Text);
    }
    for (const TScanDrive& d : ScanDrives())
        EXPECT_FALSE(IsSystemFolder(d.Root)) << d.Root;
}

} // namespace

} // namespace localfeed::test

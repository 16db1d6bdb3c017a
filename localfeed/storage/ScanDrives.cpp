/*
 * Turns the system's mount table into a sorted list of volumes, each with its mount point and
 * kind. ScanDrives takes the volumes Qt reports, drops those that are not ready, are virtual or
 * lie in a system folder, and gets the kind of the rest from DriveKindOf. Nothing is kept between
 * calls, so a new mount shows up on the next one.
 */
#include "localfeed/storage/ScanDrives.h"

#include "localfeed/storage/FolderScan.h"

#include <QStorageInfo>

#include <algorithm>

namespace localfeed {

namespace {

// Compares whole strings and minds case, so "fuse.sshfs" needs its own entry beside "sshfs".
bool OneOf(const std::string& value, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return value == n; });
}

// File systems that hold no user files.
bool IsVirtual(const std::string& type)
{
    return OneOf(type, {"proc",   "sysfs",       "devtmpfs", "devpts",   "cgroup",    "cgroup2",    "securityfs",
                        "pstore", "debugfs",     "tracefs",  "mqueue",   "hugetlbfs", "fusectl",    "configfs",
                        "bpf",    "binfmt_misc", "autofs",   "efivarfs", "nsfs",      "rpc_pipefs", "selinuxfs"});
}

} // namespace

const char* DriveKindText(TDriveKind kind)
{
    switch (kind) {
    case dkRemovable: return "Removable";
    case dkRemote: return "Mapped Network Disk";
    case dkOptical: return "Compact Disc";
    case dkMemory: return "Memory Disk";
    case dkFixed: break;
    }
    return "Local Disk";
}

TDriveKind DriveKindOf(const std::string& type, const std::string& mountPoint)
{
    // The type is tested before the mount point: a udf disc at /media/disc is optical, while a
    // vfat stick at /media/stick falls through to removable.
    if (OneOf(type, {"iso9660", "udf"}))
        return dkOptical;
    if (OneOf(type, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs", "ncpfs", "afs", "9p", "davfs",
                     "fuse.davfs2", "glusterfs", "ceph"}))
        return dkRemote;
    if (OneOf(type, {"tmpfs", "ramfs"}))
        return dkMemory;
    if (mountPoint.rfind("/media/", 0) == 0 || mountPoint.rfind("/run/media/", 0) == 0)
        return dkRemovable;
    return dkFixed;
}

std::string TScanDrive::Text() const
{
    return std::string(DriveKindText(Kind)) + " (" + Root + ")";
}

std::vector<TScanDrive> ScanDrives()
{
    std::vector<TScanDrive> drives;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid() || !v.isReady())
            continue;
        const std::string type = v.fileSystemType().toStdString();
        const std::string root = v.rootPath().toStdString();
        if (IsVirtual(type) || IsSystemFolder(root))
            continue;
        drives.push_back({root, DriveKindOf(type, root)});
    }
    // std::unique drops only neighbouring repeats, so the sort by root has to come first.
    std::sort(drives.begin(), drives.end(), [](const auto& a, const auto& b) { return a.Root < b.Root; });
    drives.erase(
        std::unique(drives.begin(), drives.end(), [](const auto& a, const auto& b) { return a.Root == b.Root; }),
        drives.end());
    return drives;
}

} // namespace localfeed

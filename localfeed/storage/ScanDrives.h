#pragma once
// The mounted volumes the folder scan offers, by kind, from the mount table.
#include <string>
#include <vector>

namespace localfeed {

enum TDriveKind {
    dkRemovable,
    dkFixed,
    dkRemote,
    dkOptical,
    dkMemory,
};

// "Removable", "Local Disk", "Mapped Network Disk", "Compact Disc",
// "Memory Disk".
const char* DriveKindText(TDriveKind kind);

// The kind of a volume by its file-system type and mount point: optical
// (iso9660, udf), network (nfs, cifs, smb, sshfs...), memory (tmpfs, ramfs),
// removable (mounted under /media or /run/media), else local.
TDriveKind DriveKindOf(const std::string& fileSystemType, const std::string& mountPoint);

struct TScanDrive {
    std::string Root; // the mount point
    TDriveKind Kind;
    // The entry of the drive list: the kind's text, " (", the mount point, ")".
    std::string Text() const;
};

// Every mounted, ready volume except the system's virtual file systems, in
// the order of their mount points.
std::vector<TScanDrive> ScanDrives();

} // namespace localfeed

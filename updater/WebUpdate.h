#pragma once
// The web-update component: fetches one product's signed control file over
// HTTPS, checks every signature against the public key, downloads the files
// it names into temporary files beside their targets and, only when every
// file arrived whole and verified, renames them into place. A failure or a
// cancel at any point leaves every installed file as it was.
//
// The update runs on a thread of its own; the events are called on that
// thread, in this order: progress texts and file progress while it works,
// one status, then done. Nothing is installed unless the status has code 0.
#include "updater/ControlFile.h"
#include "updater/TargetPath.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace LiveUpdate {

struct TWebUpdateEvents {
    std::function<void(const std::string& action)> OnProgress;
    std::function<void(const std::string& fileName, uint64_t size, uint64_t pos)> OnFileProgress;
    std::function<void(const std::string& fileName)> OnFileDownloaded;
    // Turns "[N]" into the folder it stands for (TFolderOf).
    std::function<void(std::string& path)> OnPathPrefixConversion;
    // errCode 0: updated (or already current); 1: refused or failed, with
    // the reason in status; 2: cancelled. statusCode: the last HTTP status.
    std::function<void(const std::string& status, int errCode, int statusCode)> OnStatus;
    // Asked while downloading; true stops the run.
    std::function<bool()> OnProgressCancel;
    std::function<void()> OnThreadUpdateDone;
};

enum TUpdateResult { urUpdated = 0, urFailed = 1, urCancelled = 2 };

// How long a server may take: the control file and its signature, which are
// small, each arrive whole within a deadline; a file arrives at no less than
// a floor speed, measured over a window, so a server that trickles bytes
// fails the run instead of holding it for ever.
struct TTransferLimits {
    long ControlDeadlineMs = 60000;
    long FloorBytesPerSecond = 1024;
    long FloorWindowSeconds = 30;
};

class TWebUpdate {
public:
    TWebUpdate() = default;
    ~TWebUpdate(); // stops a running update and waits for it
    TWebUpdate(const TWebUpdate&) = delete;
    TWebUpdate& operator=(const TWebUpdate&) = delete;

    // The control file's address; it must be an https address.
    std::string URL;
    // The key under HKEY_LOCAL_MACHINE that keeps the last update's entry
    // (section "Updated"); empty keeps none.
    std::string LastUrlKey;
    std::string PublicKeyHex;
    // Certificates to trust (PEM file); empty trusts the system's.
    std::string CaFile;
    std::string UserAgent = "TWebUpdate";
    TTransferLimits Limits;
    TWebUpdateEvents Events;

    // Runs the update on the calling thread; returns what the status said.
    TUpdateResult DoUpdate();
    // Runs DoUpdate on the component's thread (after the last run ended).
    void DoThreadedUpdate();
    void WaitFor();

private:
    std::thread FThread;
    std::atomic<bool> FStop{false};
};

// Escapes a text for one part of a URL path.
std::string EscapeUrlPart(const std::string& text);

} // namespace LiveUpdate

/*
 * Runs one product's update: fetches the control file and its signature, verifies both the whole
 * and each line, downloads the files that differ into temporary files beside their targets, and
 * renames them into place once all have arrived. DoThreadedUpdate calls DoUpdate on a thread,
 * DoUpdate runs a TRun, and TRun stages its files in a TStaging whose destructor cleans up when
 * the run ends early. Errors travel as exceptions up to DoUpdate, which turns them into a result
 * and a status text. Event handlers are called on the thread of the run.
 */
#include "updater/WebUpdate.h"

#include "platform/SettingsStore.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

namespace LiveUpdate {

namespace fs = std::filesystem;

namespace {

// Thrown by Perform and caught in DoUpdate. It is not a std::exception, so it cannot be mistaken
// for a failure on the way.
struct TCancelled {};

// "60 s", "1.5 s".
// How long a connection (with its TLS handshake) may take to come about.
constexpr long ConnectTimeoutMs = 30000;

// Tenths are cut off, not rounded: 60000 gives "60 s", 1500 gives "1.5 s" and 1990 gives "1.9 s".
std::string Seconds(long ms)
{
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0)
        text += "." + std::to_string(ms % 1000 / 100);
    return text + " s";
}

void EnsureCurl()
{
    // A static local is initialised once, even with several threads calling. The outcome is kept,
    // so after a failure every later call throws too.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!ready)
        throw EUpdateError("the download library could not be initialised");
}

// Takes any number of Update calls and then one Final. It owns the OpenSSL context, and a copy
// would free it twice, hence no copying.
class TSha256Context {
public:
    TSha256Context() : FCtx(EVP_MD_CTX_new())
    {
        if (!FCtx || EVP_DigestInit_ex(FCtx, EVP_sha256(), nullptr) != 1)
            throw EUpdateError("SHA-256 is not available");
    }
    ~TSha256Context() { EVP_MD_CTX_free(FCtx); }
    TSha256Context(const TSha256Context&) = delete;
    TSha256Context& operator=(const TSha256Context&) = delete;
    void Update(const void* data, size_t size) { EVP_DigestUpdate(FCtx, data, size); }
    TSha256 Final()
    {
        TSha256 digest{};
        unsigned int len = 0;
        EVP_DigestFinal_ex(FCtx, digest.data(), &len);
        return digest;
    }

private:
    EVP_MD_CTX* FCtx;
};

// One file descriptor, closed when the handle goes.
class TFd {
public:
    explicit TFd(int fd = -1) : FFd(fd) {}
    ~TFd() { Close(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }
    // Returns close's result, so that a caller can see a late write error; the destructor ignores
    // it. Setting -1 makes a second call do nothing and return 0.
    int Close()
    {
        const int r = FFd >= 0 ? ::close(FFd) : 0;
        FFd = -1;
        return r;
    }

private:
    int FFd;
};

// The SHA-256 of an installed file, or nothing when it cannot be read.
std::optional<TSha256> FileSha256(const fs::path& file)
{
    TFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        return std::nullopt;
    TSha256Context sha;
    std::vector<char> buf(1 << 20);
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buf.data(), buf.size());
        // A read error counts as no hash. That never equals the expected one, so the file is
        // downloaded again instead of the run failing here.
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return sha.Final();
        sha.Update(buf.data(), static_cast<size_t>(n));
    }
}

// One transfer's sink: memory or a file, bounded, hashed on the way.
struct TTransfer {
    // The most bytes the sink accepts. Got never exceeds it, which WriteToSink's subtraction
    // relies on.
    uint64_t Limit = 0;
    uint64_t Got = 0;
    // When set, the data goes here and Fd is not used. It also tells Handle and Perform that this
    // is a control or signature file.
    std::string* Memory = nullptr;
    int Fd = -1;
    TSha256Context* Sha = nullptr;
    // This, WriteErrno and Cancelled record why a callback stopped the transfer; curl itself would
    // report only that a callback did.
    bool TooLarge = false;
    int WriteErrno = 0;
    bool Cancelled = false;
    // Points to the owner's handler, which may be an empty function. Handle sets this and Stop;
    // both must be set before the transfer, as TransferProgress does not test the pointers.
    const std::function<bool()>* Cancel = nullptr;
    const std::atomic<bool>* Stop = nullptr;
    std::function<void(uint64_t)> OnBytes;
};

// Curl's write callback. Any return value other than size makes curl end the transfer with an
// error.
size_t WriteToSink(char* data, size_t, size_t size, void* user)
{
    auto* t = static_cast<TTransfer*>(user);
    // Written as a subtraction so that no sum can overflow. With a limit of 1024 and 1000 bytes
    // received, a chunk of 30 exceeds the remaining 24 and is refused before any of it is written.
    if (size > t->Limit - t->Got) {
        t->TooLarge = true;
        return 0;
    }
    if (t->Memory) {
        t->Memory->append(data, size);
    } else {
        // write may take only part of the data, so the loop goes on from where it stopped. An
        // interrupted call is simply repeated.
        for (size_t done = 0; done < size;) {
            const ssize_t n = ::write(t->Fd, data + done, size - done);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                t->WriteErrno = errno;
                return 0;
            }
            done += static_cast<size_t>(n);
        }
    }
    if (t->Sha)
        t->Sha->Update(data, size);
    t->Got += size;
    return size;
}

// Curl calls this regularly, also while no data arrives, so a stalled transfer can be cancelled
// too. A result other than 0 aborts the transfer.
int TransferProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* t = static_cast<TTransfer*>(user);
    if (t->Stop->load() || (*t->Cancel && (*t->Cancel)())) {
        t->Cancelled = true;
        return 1;
    }
    if (t->OnBytes)
        t->OnBytes(t->Got);
    return 0;
}

// A staged file: downloaded to Temp beside Target, renamed over it on commit.
struct TStaged {
    fs::path Target;
    // In the target's own folder, so that the rename stays within one file system and needs no
    // copying.
    fs::path Temp;
    fs::path Backup; // the old file while the new ones go in
    // True once Temp has been renamed to Target: the file at Target is then the new one, which a
    // rollback must remove.
    bool Replaced = false;
};

// The files of one run that are not installed yet. Unless committed, its
// destructor removes the temporary files and the folders it made.
class TStaging {
public:
    ~TStaging()
    {
        if (FCommitted)
            return;
        // Errors are collected and ignored, as a destructor must not throw.
        std::error_code ec;
        for (const TStaged& s : FFiles)
            fs::remove(s.Temp, ec);
        // MakeDirs records a parent before its child, so going backwards empties the inner folders
        // first.
        for (auto it = FMadeDirs.rbegin(); it != FMadeDirs.rend(); ++it)
            fs::remove(*it, ec); // only removes an empty folder
    }

    // Makes the target's folder (inside the product folder, as checked) and
    // an exclusive temporary file in it.
    int Add(const fs::path& target, uint32_t mode)
    {
        MakeDirs(target.parent_path());
        // mkstemp replaces the six X's and creates the file exclusively, readable and writable by
        // its owner alone. For "app.bin" the name begins with ".app.bin.update-".
        std::string temp = (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
        const int fd = ::mkstemp(temp.data());
        if (fd < 0)
            throw EUpdateError("cannot write in \"" + target.parent_path().string() + "\": " + std::strerror(errno));
        // Recorded at once, so that the destructor removes the file if a later step fails. The
        // mode set next is masked: 0777 becomes 0755, 0664 becomes 0644, and a set-user-ID bit is
        // dropped.
        FFiles.push_back({target, temp, {}, false});
        ::fchmod(fd, mode & 0755);
        // The caller owns the descriptor and closes it before Commit.
        return fd;
    }

    // Renames every staged file over its target; on any failure puts every
    // old file back and raises.
    void Commit()
    {
        std::error_code ec;
        size_t i = 0;
        try {
            for (; i < FFiles.size(); ++i) {
                TStaged& s = FFiles[i];
                // symlink_status looks at the name itself, so a link that leads nowhere is moved
                // aside as well.
                if (fs::exists(fs::symlink_status(s.Target))) {
                    // Derived from the unique temporary name, so backups of different files cannot
                    // collide.
                    s.Backup = s.Temp;
                    s.Backup += ".old";
                    fs::rename(s.Target, s.Backup);
                }
                fs::rename(s.Temp, s.Target);
                s.Replaced = true;
            }
        } catch (const fs::filesystem_error& e) {
            // Starts at the entry that failed and goes back to the first: a failure at i = 2
            // handles 2, 1, 0. The failing entry may already have its old file moved aside without
            // being replaced. The reverse order also unwinds two entries with the same target
            // correctly.
            for (size_t j = i + 1; j-- > 0;) {
                TStaged& s = FFiles[j];
                // A file that had no predecessor has no backup to overwrite it, so the new one
                // must be removed explicitly.
                if (s.Replaced)
                    fs::remove(s.Target, ec);
                if (!s.Backup.empty())
                    fs::rename(s.Backup, s.Target, ec);
            }
            throw EUpdateError(std::string("installing failed, the old files were kept: ") + e.what());
        }
        // From here the new files stay. Failing to delete a backup is not an error of the update.
        FCommitted = true;
        for (const TStaged& s : FFiles)
            if (!s.Backup.empty())
                fs::remove(s.Backup, ec);
    }

private:
    void MakeDirs(const fs::path& dir)
    {
        std::error_code ec;
        if (fs::is_directory(dir, ec))
            return;
        // The recursion ends at the latest at the product folder, which ResolveTarget has found to
        // exist.
        MakeDirs(dir.parent_path());
        if (!fs::create_directory(dir, ec) && !fs::is_directory(dir))
            throw EUpdateError("cannot make the folder \"" + dir.string() + "\": " + ec.message());
        FMadeDirs.push_back(dir);
    }

    std::vector<TStaged> FFiles;
    std::vector<fs::path> FMadeDirs;
    bool FCommitted = false;
};

std::string Basename(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One run of the component: everything DoUpdate needs, on one thread.
class TRun {
public:
    // Keeps references only: owner and stop must outlive the run, and the owner's fields must not
    // change during it.
    TRun(const TWebUpdate& owner, const std::atomic<bool>& stop) : FOwner(owner), FStop(stop) {}

    int HttpStatus() const { return FHttpStatus; }

    void Execute()
    {
        EnsureCurl();
        const TWebUpdateEvents& ev = FOwner.Events;
        // rfind with position 0 tests only the beginning of the address. The comparison is
        // case-sensitive.
        if (FOwner.URL.rfind("https://", 0) != 0)
            throw EUpdateError("the update address \"" + FOwner.URL + "\" is not an https address");
        // Parsed before the first request, so a bad key in the settings fails without any network
        // traffic.
        const TPublicKey key = PublicKeyFromHex(FOwner.PublicKeyHex);

        Progress("Reading " + FOwner.URL);
        std::string text, sigText;
        Fetch(FOwner.URL, text, MaxControlFileSize, "the control file");
        Fetch(FOwner.URL + ".sig", sigText, MaxSignatureFileSize, "the control file's signature");
        // The signature covers the bytes as received, so it is verified before the text is parsed.
        if (!VerifySignature(text, SignatureFromHex(sigText, "the control file's signature file"), key))
            throw EUpdateError("the signature of the control file does not verify");
        const TControlFile control = ParseControlFile(text);
        // A signed control file of one product is no update of another.
        const std::string expected = FOwner.URL.substr(FOwner.URL.rfind('/') + 1);
        // For the product "My App" the address must end in "My%20App.INF".
        if (EscapeUrlPart(control.Product) + ".INF" != expected)
            throw EUpdateError("the control file is for \"" + control.Product + "\", not \"" +
                               expected.substr(0, expected.size() - 4) + "\"");

        // Every line is checked before anything is downloaded.
        struct TPlanned {
            // Points into control.Entries, which is const and outlives the plan.
            const TControlEntry* Entry;
            TTarget Target;
        };
        std::vector<TPlanned> plan;
        // Without a handler the prefix comes back unchanged, which ResolveTarget takes as an
        // unknown folder.
        const TFolderOf folderOf = [&ev](const std::string& prefix) {
            std::string path = prefix;
            if (ev.OnPathPrefixConversion)
                ev.OnPathPrefixConversion(path);
            return path;
        };
        for (const TControlEntry& e : control.Entries) {
            if (!VerifySignature(FileStatement(e), e.Signature, key))
                throw EUpdateError("the signature of \"" + e.Path + "\" does not verify");
            plan.push_back({&e, ResolveTarget(e.Path, folderOf)});
        }

        const std::string base = FOwner.URL.substr(0, FOwner.URL.rfind('/') + 1);
        // Declared outside the loop: an error or a cancel in any download removes all the files
        // staged so far, and no installed file has been touched yet.
        TStaging staging;
        int count = 0;
        for (const TPlanned& p : plan) {
            const TControlEntry& e = *p.Entry;
            std::error_code ec;
            // The cheap size test comes first, so a file of another size is not hashed. The mode
            // is not compared: a file with the right content keeps the mode it has.
            if (fs::is_regular_file(p.Target.File, ec) && fs::file_size(p.Target.File, ec) == e.Size &&
                FileSha256(p.Target.File) == e.Sha256)
                continue; // already current
            ++count;
            const std::string name = p.Target.File.string();
            std::string url = base + EscapeUrlPart(p.Target.Prefix);
            // Each part is escaped by itself so that the slashes stay separators: the prefix "Bin"
            // with "data/a b.txt" gives "Bin/data/a%20b.txt" after the base. At the last part
            // slash equals the size, start becomes size + 1 and the loop ends.
            for (size_t start = 0; start <= p.Target.Relative.size();) {
                const size_t slash = std::min(p.Target.Relative.find('/', start), p.Target.Relative.size());
                url += "/" + EscapeUrlPart(p.Target.Relative.substr(start, slash - start));
                start = slash + 1;
            }
            Progress("Loading " + name);
            TFd fd(staging.Add(p.Target.File, e.Mode));
            TSha256Context sha;
            DownloadFile(url, fd.Get(), sha, e.Size, name);
            // Closed explicitly, since some write errors show only at close, and before Commit
            // renames the file.
            if (fd.Close() != 0)
                throw EUpdateError("writing \"" + name + "\" failed: " + std::strerror(errno));
            // The downloaded bytes are tied to the signed line here: e.Sha256 is covered by the
            // signature verified above.
            if (sha.Final() != e.Sha256)
                throw EUpdateError("the signature of \"" + e.Path + "\" does not verify: the file served differs");
            if (ev.OnFileDownloaded)
                ev.OnFileDownloaded(name);
        }
        if (count > 0) {
            Progress("Installing " + std::to_string(count) + " files");
            staging.Commit();
        }
        // Reached also when every file was current, so the date is that of the last run that
        // succeeded. An empty key records nothing.
        if (!FOwner.LastUrlKey.empty()) {
            TSettingsStore updated(HKEY_LOCAL_MACHINE, FOwner.LastUrlKey);
            const std::time_t now = std::time(nullptr);
            char stamp[32];
            std::strftime(stamp, sizeof stamp, "%d/%m/%Y %H:%M", std::localtime(&now));
            updated.WriteString("Updated\\URL", FOwner.URL);
            updated.WriteString("Updated\\Date", stamp);
        }
        FStatus = count > 0 ? std::to_string(count) + " files updated" : "Up to date";
    }

    const std::string& Status() const { return FStatus; }

private:
    void Progress(const std::string& text)
    {
        if (FOwner.Events.OnProgress)
            FOwner.Events.OnProgress(text);
    }

    // Sets up a handle with the checks every request needs.
    std::unique_ptr<CURL, void (*)(CURL*)> Handle(const std::string& url, TTransfer& t, char* errors)
    {
        std::unique_ptr<CURL, void (*)(CURL*)> h(curl_easy_init(), curl_easy_cleanup);
        if (!h)
            throw EUpdateError("the download library could not start a transfer");
        CURL* c = h.get();
        // Curl copies the address and other option strings, but keeps plain pointers to t and
        // errors. Those two must live as long as the handle.
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
        // A redirect is not followed; a body sent along with it still has to pass the signature or
        // hash check.
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        // The value 2 demands that the certificate names the host asked for.
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!FOwner.CaFile.empty())
            curl_easy_setopt(c, CURLOPT_CAINFO, FOwner.CaFile.c_str());
        curl_easy_setopt(c, CURLOPT_USERAGENT, FOwner.UserAgent.c_str());
        // Makes an answer of 400 or above an error; otherwise the server's error page would be
        // taken for the file.
        curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
        // Keeps curl from using signals for its timeouts, which does not go together with threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, ConnectTimeoutMs);
        const TTransferLimits& limits = FOwner.Limits;
        // Small control files get a deadline for the whole transfer. Product files may be large,
        // so they get a minimum speed instead and can take as long as they need above it.
        if (t.Memory) {
            curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, limits.ControlDeadlineMs);
        } else {
            curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, limits.FloorBytesPerSecond);
            curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, limits.FloorWindowSeconds);
        }
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errors);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteToSink);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
        // Needed for TransferProgress to be called at all; without it neither cancelling nor
        // stopping would work.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, TransferProgress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
        t.Cancel = &FOwner.Events.OnProgressCancel;
        t.Stop = &FStop;
        return h;
    }

    void Perform(CURL* c, TTransfer& t, const char* errors, const std::string& what)
    {
        const CURLcode rc = curl_easy_perform(c);
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        // Kept on failure too, as DoUpdate passes it to OnStatus. It is 0 when no answer came.
        FHttpStatus = static_cast<int>(status);
        // Cancelling is tested first, because curl reports it as a failed transfer. TooLarge and
        // WriteErrno likewise come before the switch, where they would give only a general
        // message.
        if (t.Cancelled)
            throw TCancelled{};
        if (rc == CURLE_OK)
            return;
        const std::string detail = errors[0] ? errors : curl_easy_strerror(rc);
        if (t.TooLarge)
            throw EUpdateError(what + " is larger than the " + std::to_string(t.Limit) + " bytes expected");
        if (t.WriteErrno)
            throw EUpdateError("writing " + what + " failed: " + std::strerror(t.WriteErrno));
        switch (rc) {
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CONNECT_ERROR:
            throw EUpdateError("the update server's certificate was not accepted (" + detail + ")");
        case CURLE_PARTIAL_FILE: throw EUpdateError("the download of " + what + " was cut short (" + detail + ")");
        case CURLE_HTTP_RETURNED_ERROR:
            throw EUpdateError("the update server answered " + std::to_string(status) + " for " + what);
        // The control deadline includes connecting, so for those files the smaller limit is named:
        // a deadline of 10000 ms gives "10 s", one of 60000 gives "30 s".
        case CURLE_OPERATION_TIMEDOUT:
            // No connection came about (the TLS handshake included): the
            // server was not reached, rather than slow.
            if (curl_off_t connected = 0;
                curl_easy_getinfo(c, CURLINFO_APPCONNECT_TIME_T, &connected) == CURLE_OK && connected == 0)
                throw EUpdateError(
                    "the update server could not be reached within " +
                    Seconds(t.Memory ? std::min(ConnectTimeoutMs, FOwner.Limits.ControlDeadlineMs) : ConnectTimeoutMs));
            if (t.Memory)
                throw EUpdateError("the update server did not send " + what + " within " +
                                   Seconds(FOwner.Limits.ControlDeadlineMs));
            throw EUpdateError("the update server sent " + what + " slower than " +
                               std::to_string(FOwner.Limits.FloorBytesPerSecond) + " bytes a second for " +
                               std::to_string(FOwner.Limits.FloorWindowSeconds) + " s");
        default: throw EUpdateError("downloading " + what + " failed (" + detail + ")");
        }
    }

    // Appends to the string passed in, which should therefore be empty. The handle is declared
    // last and so is released before the buffer and the transfer it points to.
    void Fetch(const std::string& url, std::string& into, size_t limit, const std::string& what)
    {
        TTransfer t;
        t.Limit = limit;
        t.Memory = &into;
        char errors[CURL_ERROR_SIZE] = "";
        auto h = Handle(url, t, errors);
        Perform(h.get(), t, errors, what);
    }

    void DownloadFile(const std::string& url, int fd, TSha256Context& sha, uint64_t size, const std::string& name)
    {
        TTransfer t;
        t.Limit = size;
        t.Fd = fd;
        t.Sha = &sha;
        // File progress in steps of a hundredth (at least 64 KiB), and at the end.
        const uint64_t step = std::max<uint64_t>(size / 100, 64 << 10);
        uint64_t reported = 0;
        const TWebUpdateEvents& ev = FOwner.Events;
        if (ev.OnFileProgress) {
            ev.OnFileProgress(name, size, 0);
            t.OnBytes = [&](uint64_t got) {
                // A file of 70000 bytes has a step of 65536, so its last 4464 bytes never fill a
                // step; the second condition reports the end. Comparing with reported keeps the
                // end from being reported twice.
                if (got >= reported + step || (got == size && reported != size)) {
                    reported = got;
                    ev.OnFileProgress(name, size, got);
                }
            };
        }
        char errors[CURL_ERROR_SIZE] = "";
        auto h = Handle(url, t, errors);
        const std::string what = "\"" + Basename(name) + "\"";
        Perform(h.get(), t, errors, what);
        // Catches a body that ended early without curl noticing. One that is too long was already
        // stopped in WriteToSink.
        if (t.Got != size)
            throw EUpdateError("the download of " + what + " was cut short (" + std::to_string(t.Got) + " of " +
                               std::to_string(size) + " bytes)");
        // The last progress call may come before the last bytes, so the end is reported here if it
        // has not been yet.
        if (t.OnBytes)
            t.OnBytes(t.Got);
    }

    const TWebUpdate& FOwner;
    const std::atomic<bool>& FStop;
    int FHttpStatus = 0;
    std::string FStatus;
};

} // namespace

TWebUpdate::~TWebUpdate()
{
    // Stop first, then wait; the other way round the whole update would have to finish. A handler
    // that waits for the destroying thread would deadlock here.
    FStop = true;
    WaitFor();
}

TUpdateResult TWebUpdate::DoUpdate()
{
    // Outside the try block, so that the HTTP status can still be read after a failure.
    TRun run(*this, FStop);
    TUpdateResult result = urUpdated;
    std::string status;
    try {
        run.Execute();
        status = run.Status();
    } catch (const TCancelled&) {
        result = urCancelled;
        status = "The update was cancelled";
    } catch (const std::exception& e) {
        result = urFailed;
        status = e.what();
    }
    if (Events.OnStatus)
        Events.OnStatus(status, result, run.HttpStatus());
    return result;
}

void TWebUpdate::DoThreadedUpdate()
{
    // Assigning to a std::thread that is still joinable ends the program, so the previous run is
    // joined first. Only then is the flag cleared, or that run could miss its stop.
    WaitFor();
    FStop = false;
    FThread = std::thread([this] {
        // OnStatus is raised inside this call, so it always comes before OnThreadUpdateDone.
        DoUpdate();
        if (Events.OnThreadUpdateDone)
            Events.OnThreadUpdateDone();
    });
}

// Does nothing when no thread was started or it is already joined. It must not be called from the
// component's own thread, which cannot join itself.
void TWebUpdate::WaitFor()
{
    if (FThread.joinable())
        FThread.join();
}

// Escapes one path part, not a whole address: "/" becomes "%2F". Text is taken byte by byte, so a
// UTF-8 letter of two bytes gives two escapes.
std::string EscapeUrlPart(const std::string& text)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned: a negative char is not a valid argument for isalnum and would
    // give a negative index into hex.
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high four bits come first: a space, 0x20, gives "%20".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace LiveUpdate

// The web-update component against a loopback HTTPS server: what the
// publisher's tool publishes installs; every way a release can be spoiled
// installs nothing and says why.
#include "tests/updater/UpdateServer.h"
#include "tests/updater/UpdateWorld.h"

#include "platform/SettingsStore.h"
#include "updater/MainForm.h"
#include "updater/WebUpdate.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <sys/stat.h>

namespace {

// The outcome of one run as the tests check it. Status ends as the last line reported, since
// OnStatus overwrites it, and Downloaded holds bare file names without their folders.
struct TRunResult {
    LiveUpdate::TUpdateResult Result = LiveUpdate::urFailed;
    std::string Status;
    std::vector<std::string> Downloaded;
};

// With limits, a run still going after GiveUpMs is cancelled (and so fails
// a test that expects it to fail of itself).
constexpr int GiveUpMs = 20000;

// Sets up a fresh TWebUpdate whose event handlers write into r, runs DoUpdate and returns what
// they gathered. The handlers capture locals by reference, so none of them may be called once this
// function has returned.
TRunResult RunUpdate(const std::string& base, const std::string& product, const std::string& caFile,
                     const std::string& publicKey, const std::function<bool(uint64_t pos)>& cancelAt = {},
                     const std::optional<LiveUpdate::TTransferLimits>& limits = {})
{
    TRunResult r;
    LiveUpdate::TWebUpdate update;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(GiveUpMs);
    // Without limits the component keeps those it was built with, and the give-up time does not
    // apply either.
    if (limits)
        update.Limits = *limits;
    // For Alpha this is base + "liveupdate/Alpha/Alpha.INF", the file that Served("Alpha",
    // "Alpha.INF") names on disk. No slash is added after base, so base must end in one.
    update.URL =
        base + "liveupdate/" + LiveUpdate::EscapeUrlPart(product) + "/" + LiveUpdate::EscapeUrlPart(product) + ".INF";
    // The first test reads "Updated\URL" below this same key to see that the run was remembered.
    update.LastUrlKey = std::string(LiveUpdate::ProductsKey) + "\\" + product;
    update.CaFile = caFile;
    update.PublicKeyHex = publicKey;
    std::atomic<bool> cancel{false};
    // The folder names in a path are looked up for this product, so [Bin] means Alpha's folder in
    // one run and Beta's in another, as Install() registered them.
    update.Events.OnPathPrefixConversion = [&](std::string& path) {
        LiveUpdate::ConvertPathPrefix(
            path, [&](const std::string& n) { return LiveUpdate::TMainForm::GetProductPath(product, n); });
    };
    update.Events.OnFileDownloaded = [&](const std::string& f) { r.Downloaded.push_back(fs::path(f).filename()); };
    // Asking for a cancel only sets the flag; the run learns of it when it next calls
    // OnProgressCancel. The flag is never cleared, so one true from cancelAt is enough.
    update.Events.OnFileProgress = [&](const std::string&, uint64_t, uint64_t pos) {
        if (cancelAt && cancelAt(pos))
            cancel = true;
    };
    // The clock counts only for runs with limits. A run that should end through its own limits but
    // does not is then reported as cancelled instead of hanging the test.
    update.Events.OnProgressCancel = [&] {
        return cancel.load() || (limits && std::chrono::steady_clock::now() > giveUp);
    };
    update.Events.OnStatus = [&](const std::string& s, int, int) { r.Status = s; };
    r.Result = update.DoUpdate();
    return r;
}

// Alpha's installed Bin folder holds an old app and library; the release has
// new ones.
struct TAlpha : TUpdateWorld {
    // The release folder is written once here, while Reset() rebuilds the installed and served
    // folders from it as often as a test needs.
    TAlpha()
    {
        // Reset() later deletes and recreates this folder under the same path, so the registry
        // entry made here stays valid.
        Bin = Install("Alpha", "Bin");
        WriteText(Release("Alpha", "Bin") / "app", "new app");
        WriteText(Release("Alpha", "Bin") / "lib/core.so", "new core, longer");
        Reset();
    }
    // Back to the old installed files and the release as published.
    void Reset()
    {
        // Removing whole folders also takes away what a spoiled case added, such as a link inside
        // Bin or a forged control file. remove_all deletes a link itself, not what it points to,
        // and accepts a path that does not exist.
        for (const fs::path& p : {Bin, ServerRoot() / "liveupdate/Alpha", fs::path(Home / "outside")})
            fs::remove_all(p);
        fs::create_directories(Bin);
        WriteText(Bin / "app", "old app");
        WriteText(Bin / "lib/core.so", "old core");
        // Two files are published, app and lib/core.so. Publishing again writes a control file
        // that matches the release, whatever the case before had served.
        EXPECT_EQ(Publish("Alpha", {"Bin"}), 2);
    }
    // A control line signed with the world's own key but with an invented size and hash. As the
    // signature is genuine, a case built on it has to be refused for its path.
    std::string Line(const std::string& path) const
    {
        return Publisher::FileLine(0644, 3, std::string(64, 'a'), path, Keys.SecretHex);
    }
    fs::path Bin;
};

// Two products share one server and one key, so the test also shows that a run for Alpha and a run
// for Beta each find their own folders.
TEST(WebUpdate, TwoProductsPublishedByTheToolInstallAndASecondRunFindsThemCurrent)
{
    TAlpha w;
    const fs::path betaBin = w.Install("Beta", "Bin");
    const fs::path betaData = w.Install("Beta", "Data");
    WriteText(w.Release("Beta", "Bin") / "tool", "#!/bin/sh\necho beta\n");
    // The release file gets just the owner's execute bit, yet 0755 is expected once it is
    // installed: the published mode is not a plain copy of the file's bits.
    fs::permissions(w.Release("Beta", "Bin") / "tool", fs::perms::owner_exec, fs::perm_options::add);
    // The nested folders must be created by the run, and the space in the name has to survive the
    // way through the URL.
    WriteText(w.Release("Beta", "Data") / "deep/er/table with space.dat", std::string(300000, 'x'));
    // One file in each of the two folders makes two.
    EXPECT_EQ(w.Publish("Beta", {"Bin", "Data"}), 2);
    const TUpdateServer server(w.ServerRoot(), w.Cert(), w.CertKey());

    TRunResult alpha = RunUpdate(server.BaseUrl(), "Alpha", w.Cert(), w.Keys.PublicHex);
    EXPECT_EQ(alpha.Result, LiveUpdate::urUpdated) << alpha.Status;
    EXPECT_EQ(ReadText(w.Bin / "app"), "new app");
    EXPECT_EQ(ReadText(w.Bin / "lib/core.so"), "new core, longer");
    TRunResult beta = RunUpdate(server.BaseUrl(), "Beta", w.Cert(), w.Keys.PublicHex);
    EXPECT_EQ(beta.Result, LiveUpdate::urUpdated) << beta.Status;
    EXPECT_EQ(ReadText(betaBin / "tool"), "#!/bin/sh\necho beta\n");
    EXPECT_EQ(ReadText(betaData / "deep/er/table with space.dat"), std::string(300000, 'x'));
    struct stat st {};
    ASSERT_EQ(::stat((betaBin / "tool").c_str(), &st), 0);
    // The mask leaves the permission bits and drops the file type that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    ASSERT_EQ(::stat((w.Bin / "app").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // Tree() lists hidden files too, so a leftover in either product's folder would show up here.
    for (const auto& [name, data] : Tree(w.Installed()))
        EXPECT_EQ(name.find(".update-"), std::string::npos) << "a temporary or backup file stays: " << name;

    // The last update is kept for the product.
    const TSettingsStore updated(HKEY_LOCAL_MACHINE, std::string(LiveUpdate::ProductsKey) + "\\Alpha");
    EXPECT_EQ(updated.ReadString("Updated\\URL"), server.BaseUrl() + "liveupdate/Alpha/Alpha.INF");

    // Files already current are not downloaded again.
    alpha = RunUpdate(server.BaseUrl(), "Alpha", w.Cert(), w.Keys.PublicHex);
    // A run with nothing to fetch returns urUpdated as well; the status and the empty Downloaded
    // list are what tell it from a real update.
    EXPECT_EQ(alpha.Result, LiveUpdate::urUpdated);
    EXPECT_EQ(alpha.Status, "Up to date");
    EXPECT_TRUE(alpha.Downloaded.empty());
}

// Each case starts from a good release, spoils one thing and runs the update. The run must fail
// with the case's reason, leave the installed tree exactly as it was and write nothing outside it.
TEST(WebUpdate, ASpoiledReleaseInstallsNothingAndSaysWhy)
{
    // The defaults describe a server that behaves, so a case names only what differs. Cut lists
    // served paths that break off, ServerAltName is the name put in the server's certificate, and
    // OtherCa makes the client trust an unrelated certificate.
    struct TCase {
        const char* Name;
        std::function<void(TAlpha&)> Spoil;
        const char* Why;
        QStringList Cut = {};
        const char* ServerAltName = "IP:127.0.0.1";
        bool OtherCa = false;
    };
    const std::vector<TCase> cases = {
        {"a served file differs from the signed one",
         [](TAlpha& w) { WriteText(w.Served("Alpha", "Bin/app"), "bad app"); },
         "the signature of \"[Bin]app\" does not verify"},
        {"a served file longer than the signed size",
         [](TAlpha& w) { WriteText(w.Served("Alpha", "Bin/app"), "new app and then some"); },
         "\"app\" is larger than the 7 bytes expected"},
        {"a file line signed by another key",
         [](TAlpha& w) {
             // ServeControl() signs the whole file with the right key, so the control file passes
             // and the wrong key shows only at the line. 7 is the true size of "new app".
             w.ServeControl("Alpha", Publisher::FileLine(0644, 7, std::string(64, 'b'), "[Bin]app",
                                                         Publisher::GenerateKeys().SecretHex));
         },
         "the signature of \"[Bin]app\" does not verify"},
        {"the control file changed after signing",
         [](TAlpha& w) {
             // One added newline is enough, because the signature file still belongs to the text
             // before it.
             const fs::path inf = w.Served("Alpha", "Alpha.INF");
             WriteText(inf, ReadText(inf) + "\n");
         },
         "the signature of the control file does not verify"},
        {"the control file's signature file is not a signature",
         [](TAlpha& w) { WriteText(w.Served("Alpha", "Alpha.INF.sig"), "not hex"); },
         "the control file's signature file is not a signature"},
        {"a path that climbs out with ..",
         [](TAlpha& w) { w.ServeControl("Alpha", w.Line("[Bin]app") + w.Line("[Bin]lib/../../escaped")); },
         "leaves its product folder"},
        {"a path that climbs out with ..\\", [](TAlpha& w) { w.ServeControl("Alpha", w.Line("[Bin]..\\escaped")); },
         "leaves its product folder"},
        {"an absolute path", [](TAlpha& w) { w.ServeControl("Alpha", w.Line("/tmp/escaped")); },
         "does not begin with a product folder"},
        {"an absolute path after the prefix", [](TAlpha& w) { w.ServeControl("Alpha", w.Line("[Bin]//tmp/escaped")); },
         "leaves its product folder"},
        {"an unknown [N]", [](TAlpha& w) { w.ServeControl("Alpha", w.Line("[Nope]app")); },
         "names the folder [Nope], which the product does not know"},
        {"a link in the product folder that points outside",
         [](TAlpha& w) {
             // The path has no ".." in it, so it can be refused only by following the link out to
             // the folder outside.
             fs::create_directories(w.Home / "outside");
             fs::create_directory_symlink(w.Home / "outside", w.Bin / "out");
             w.ServeControl("Alpha", w.Line("[Bin]out/escaped"));
         },
         "leaves its product folder"},
        {"a control file of another product",
         [](TAlpha& w) {
             // The control file is correctly signed with the publisher's key, which leaves the
             // product name in it as the one thing to object to.
             const std::string control = Publisher::ControlHeader("Beta");
             WriteText(w.Served("Alpha", "Alpha.INF"), control);
             WriteText(w.Served("Alpha", "Alpha.INF.sig"), Publisher::SignHex(control, w.Keys.SecretHex));
         },
         "is for \"Beta\", not \"Alpha\""},
        {"a certificate that the settings do not trust",
         [](TAlpha&) {},
         "certificate was not accepted",
         {},
         "IP:127.0.0.1",
         true},
        {"a certificate for another host name",
         [](TAlpha&) {},
         "certificate was not accepted",
         {},
         "DNS:update.invalid"},
        {"a download cut short",
         [](TAlpha&) {},
         "the download of \"core.so\" was cut short",
         {"liveupdate/Alpha/Bin/lib/core.so"}},
    };
    TAlpha w;
    const TUpdateServer plain(w.ServerRoot(), w.Cert(), w.CertKey());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        w.Reset();
        c.Spoil(w);
        // The server's certificate also serves as the client's CA file, so by default the two fit
        // together.
        std::string cert = w.Cert(), key = w.CertKey(), ca = w.Cert();
        if (std::string(c.ServerAltName) != "IP:127.0.0.1") {
            // The client is given this very certificate as its CA, so the host name alone is
            // wrong.
            cert = w.Home / "host-cert.pem", key = w.Home / "host-key.pem", ca = cert;
            ASSERT_TRUE(MakeCertificate(cert, key, c.ServerAltName));
        }
        // The server keeps its usual certificate and only the client's CA file changes, which is
        // why this case can use the plain server.
        if (c.OtherCa) {
            ca = w.Home / "other-cert.pem";
            ASSERT_TRUE(MakeCertificate(ca, w.Home / "other-key.pem", "IP:127.0.0.1"));
        }
        // Taken after Spoil, so a link that the case put into the product folder counts as part of
        // the expected state.
        const auto before = Tree(w.Installed());
        // Only a case that needs a server of its own starts one.
        std::optional<TUpdateServer> own;
        if (cert != w.Cert() || !c.Cut.isEmpty())
            own.emplace(w.ServerRoot(), cert, key, c.Cut);
        const std::string base = own ? own->BaseUrl() : plain.BaseUrl();
        const TRunResult r = RunUpdate(base, "Alpha", ca, w.Keys.PublicHex);
        EXPECT_EQ(r.Result, LiveUpdate::urFailed);
        EXPECT_NE(r.Status.find(c.Why), std::string::npos) << r.Status;
        EXPECT_EQ(Tree(w.Installed()), before);
        // The tree comparison covers what lands inside the installed folder, such as Alpha/escaped
        // from "[Bin]lib/../../escaped". These checks cover places beyond it: the home folder, the
        // link's target and /tmp.
        EXPECT_FALSE(fs::exists(w.Home / "escaped") || fs::exists(w.Home / "outside/escaped") ||
                     fs::exists("/tmp/escaped"));
    }
}

// The release and the server are good here; the address or the key handed to the run is what must
// stop it.
TEST(WebUpdate, SettingsThatCannotBeTrustedRefuseTheRun)
{
    TAlpha w;
    const TUpdateServer server(w.ServerRoot(), w.Cert(), w.CertKey());
    const auto before = Tree(w.Installed());
    struct TCase {
        const char* Name;
        std::string Base;
        std::string Key;
        const char* Why;
    } cases[] = {
        {"a plain http address", "http://127.0.0.1:1/", w.Keys.PublicHex, "is not an https address"},
        {"no public key", server.BaseUrl(), "", "the public key in the settings is missing"},
        {"the key of another publisher", server.BaseUrl(), Publisher::GenerateKeys().PublicHex,
         "the signature of the control file does not verify"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRunResult r = RunUpdate(c.Base, "Alpha", w.Cert(), c.Key);
        EXPECT_EQ(r.Result, LiveUpdate::urFailed);
        EXPECT_NE(r.Status.find(c.Why), std::string::npos) << r.Status;
    }
    EXPECT_EQ(Tree(w.Installed()), before);
}

TEST(WebUpdate, ACancelMidDownloadKeepsTheOldFiles)
{
    TAlpha w;
    // 4 MiB, large enough that progress is reported before the file is complete.
    WriteText(w.Release("Alpha", "Bin") / "big.dat", std::string(4 << 20, 'b'));
    // The constructor published before big.dat existed, so the release has to be published again.
    w.Publish("Alpha", {"Bin"});
    const TUpdateServer server(w.ServerRoot(), w.Cert(), w.CertKey());
    const auto before = Tree(w.Installed());
    bool sawPartial = false;
    const TRunResult r = RunUpdate(server.BaseUrl(), "Alpha", w.Cert(), w.Keys.PublicHex, [&](uint64_t pos) {
        // Cancels at the first report above zero bytes and remembers that this report was still
        // below 4 MiB.
        sawPartial = sawPartial || (pos > 0 && pos < (4u << 20));
        return pos > 0;
    });
    EXPECT_TRUE(sawPartial);
    EXPECT_EQ(r.Result, LiveUpdate::urCancelled) << r.Status;
    EXPECT_EQ(Tree(w.Installed()), before);
}

// A server that trickles two bytes a second fails the run with a message: the
// control file and its signature within their deadline, a file once it stays
// under the floor speed for the window.
TEST(WebUpdate, ATricklingServerFailsTheRunInsteadOfHoldingIt)
{
    TAlpha w;
    // At two bytes a second 64 KiB would take about nine hours, so the run can end in time only
    // through its limits.
    WriteText(w.Release("Alpha", "Bin") / "big.dat", std::string(64 << 10, 'b'));
    w.Publish("Alpha", {"Bin"});
    // 1500 ms for the control file and for its signature, then a floor of 1024 bytes a second over
    // a window of 2 s. The expected messages repeat these numbers.
    const LiveUpdate::TTransferLimits limits{1500, 1024, 2};
    struct TCase {
        const char* Path;
        const char* Says;
    };
    const TCase cases[] = {
        {"liveupdate/Alpha/Alpha.INF", "the update server did not send the control file within 1.5 s"},
        {"liveupdate/Alpha/Alpha.INF.sig", "the update server did not send the control file's signature within 1.5 s"},
        {"liveupdate/Alpha/Bin/big.dat", "the update server sent \"big.dat\" slower than 1024 bytes a second for 2 s"},
    };
    const auto before = Tree(w.Installed());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path);
        // Just the case's path trickles. The others come at full speed, so the run gets as far as
        // the file that the message names.
        const TUpdateServer server(w.ServerRoot(), w.Cert(), w.CertKey(), {}, {}, {c.Path});
        const TRunResult r = RunUpdate(server.BaseUrl(), "Alpha", w.Cert(), w.Keys.PublicHex, {}, limits);
        EXPECT_EQ(r.Result, LiveUpdate::urFailed) << "still reading after " << GiveUpMs << " ms";
        EXPECT_EQ(r.Status, c.Says);
        EXPECT_EQ(Tree(w.Installed()), before);
    }
}

// A server that takes the connection and never answers its handshake was
// not reached: the run says so, where a server that answers slowly is said
// to be slow.
TEST(WebUpdate, AServerNeverReachedIsToldFromASlowOne)
{
    TAlpha w;
    w.Publish("Alpha", {"Bin"});
    const TUnreachedServer server;
    // The 1500 ms deadline is the one that shows in the message as 1.5 s.
    const LiveUpdate::TTransferLimits limits{1500, 1024, 2};
    const TRunResult r = RunUpdate(server.BaseUrl(), "Alpha", w.Cert(), w.Keys.PublicHex, {}, limits);
    EXPECT_EQ(r.Result, LiveUpdate::urFailed);
    EXPECT_EQ(r.Status, "the update server could not be reached within 1.5 s");
}

TEST(WebUpdate, TargetPathsStayInsideTheirProductFolder)
{
    TTempFolder dir("hv-target");
    fs::create_directories(dir / "bin");
    // The prefix arrives with its brackets, and an empty string means that the folder is unknown.
    const LiveUpdate::TFolderOf folderOf = [&](const std::string& p) {
        return p == "[Bin]" ? dir / "bin" : std::string();
    };
    // The expected paths are built on the canonical folder, because the temporary folder may
    // itself be reached through a link.
    const fs::path bin = fs::canonical(dir / "bin");
    EXPECT_EQ(LiveUpdate::ResolveTarget("[Bin]console", folderOf).File, bin / "console");
    // One slash after the prefix is accepted and dropped, while a second one would make an empty
    // part and is refused.
    EXPECT_EQ(LiveUpdate::ResolveTarget("[Bin]/sub/x.so", folderOf).File, bin / "sub/x.so");
    EXPECT_EQ(LiveUpdate::ResolveTarget("[Bin]sub\\x.so", folderOf).Relative, "sub/x.so");
    // Refused in turn: nothing at all, no prefix, an empty folder name, the folder itself (twice),
    // an empty part, a "." part, a ".." part and a slash within the folder name.
    for (const char* bad : {"", "console", "[]x", "[Bin]", "[Bin]/", "[Bin]a//b", "[Bin]./x", "[Bin]a/..", "[B/in]x"})
        EXPECT_THROW(LiveUpdate::ResolveTarget(bad, folderOf), LiveUpdate::EUpdateError) << bad;
}

TEST(WebUpdate, ControlFilesThatDoNotParseAreRefusedByLine)
{
    const std::string head = "HALVERN-UPDATE\t1\nPRODUCT\tAlpha\n";
    const std::string sha(64, 'a'), sig(128, 'b');
    // The mode is read as octal, the path may hold a space, and the carriage return before the
    // newline does not become part of it.
    const LiveUpdate::TControlFile ok =
        LiveUpdate::ParseControlFile(head + "FILE\t755\t12\t" + sha + "\t" + sig + "\t[Bin]a b\r\n");
    ASSERT_EQ(ok.Entries.size(), 1u);
    EXPECT_EQ(ok.Entries[0].Mode, 0755u);
    EXPECT_EQ(ok.Entries[0].Size, 12u);
    EXPECT_EQ(ok.Entries[0].Path, "[Bin]a b");
    // The bad fields miss by little: 999 has no octal digits, the hash is 62 digits long instead
    // of 64, the signature has 130 characters instead of 128, and the line without a path has five
    // fields.
    const struct {
        std::string Text;
        const char* Why;
    } cases[] = {
        {"", "is empty"},
        {"HALVERN-UPDATE\t2\n", "line 1 of the control file is not the header"},
        {"HALVERN-UPDATE\t1\n", "names no product"},
        {head + "FILE\t999\t1\t" + sha + "\t" + sig + "\tx\n", "line 3 of the control file has a bad file mode"},
        {head + "FILE\t644\t-1\t" + sha + "\t" + sig + "\tx\n", "has a bad size"},
        {head + "FILE\t644\t1\t" + sha.substr(2) + "\t" + sig + "\tx\n", "has a bad SHA-256"},
        {head + "FILE\t644\t1\t" + sha + "\t" + sig + "zz\tx\n", "has a bad signature field"},
        {head + "FILE\t644\t1\t" + sha + "\t" + sig + "\n", "six fields"},
        {head + "DELETE\tx\n", "is not a known record"},
    };
    for (const auto& c : cases)
        try {
            LiveUpdate::ParseControlFile(c.Text);
            // Reached only if the parser accepted the text. It records the failure without
            // throwing, so the remaining cases still run.
            ADD_FAILURE() << c.Why;
        } catch (const LiveUpdate::EUpdateError& e) {
            EXPECT_NE(e.Message().find(c.Why), std::string::npos) << e.Message();
        }
}

} // namespace

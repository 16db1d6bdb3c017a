// The publisher's tool as a program: a key pair, then a release laid out for
// the server, whose control file the updater reads and verifies.
#include "tests/updater/UpdateWorld.h"

#include "updater/ControlFile.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct TRun {
    int Code;
    std::string Out;
};

TRun RunTool(const QStringList& args)
{
    QProcess p;
    p.start(HV_PUBLISH_TOOL, args);
    p.waitForFinished(60000);
    // A crash gives -1, which cannot be mistaken for the tool's own exit codes 0, 1 and 2 tested
    // below.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput().toStdString()};
}

TEST(PublishTool, MakesAKeyOnceAndPublishesAReleaseTheUpdaterVerifies)
{
    TTempFolder dir("hv-publish");
    const QString key = QString::fromStdString(dir / "publisher.key");
    const TRun keygen = RunTool({"keygen", key});
    ASSERT_EQ(keygen.Code, 0);
    EXPECT_EQ(RunTool({"keygen", key}).Code, 1) << "an existing key is never overwritten";
    // The mask keeps the nine permission bits, which must be 0600: nobody but the owner may read
    // the private key.
    EXPECT_EQ(fs::status(key.toStdString()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The key file begins with 128 characters of secret and the tool's output with 64 of public
    // key. Deriving one from the other shows that they are a pair.
    const std::string secret = ReadText(key.toStdString()).substr(0, 128);
    const std::string publicHex = keygen.Out.substr(0, 64);
    EXPECT_EQ(Publisher::PublicKeyOf(secret), publicHex);

    WriteText(fs::path(dir.Path()) / "rel/bin/console", "program");
    WriteText(fs::path(dir.Path()) / "rel/help/a.html", "help");
    const QString root = QString::fromStdString(dir / "www");
    EXPECT_EQ(RunTool({"publish", key, "Corvane", root, "Bin=" + QString::fromStdString(dir / "rel/bin"),
                       "Help=" + QString::fromStdString(dir / "rel/help")})
                  .Code,
              0);
    // An argument without an equals sign names no folder and gives code 2. The checks below run
    // after this failed call, so they also show that it left the release in place.
    EXPECT_EQ(RunTool({"publish", key, "Corvane", root, "NoEquals"}).Code, 2);

    const fs::path served = fs::path(root.toStdString()) / "liveupdate/Corvane";
    EXPECT_EQ(ReadText(served / "Bin/console"), "program");
    EXPECT_EQ(ReadText(served / "Help/a.html"), "help");
    const std::string control = ReadText(served / "Corvane.INF");
    const LiveUpdate::TPublicKey pk = LiveUpdate::PublicKeyFromHex(publicHex);
    // The signature covers the control text exactly as it was read, so it is checked on the raw
    // string, before parsing.
    EXPECT_TRUE(LiveUpdate::VerifySignature(
        control, LiveUpdate::SignatureFromHex(ReadText(served / "Corvane.INF.sig"), "signature"), pk));
    const LiveUpdate::TControlFile file = LiveUpdate::ParseControlFile(control);
    EXPECT_EQ(file.Product, "Corvane");
    ASSERT_EQ(file.Entries.size(), 2u);
    EXPECT_EQ(file.Entries[0].Path, "[Bin]console");
    EXPECT_EQ(file.Entries[0].Size, 7u);
    // Besides the signature over the whole control file, each entry carries one over the statement
    // built from that entry.
    for (const LiveUpdate::TControlEntry& e : file.Entries)
        EXPECT_TRUE(LiveUpdate::VerifySignature(LiveUpdate::FileStatement(e), e.Signature, pk)) << e.Path;
}

} // namespace

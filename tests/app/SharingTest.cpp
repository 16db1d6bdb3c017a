// Workspace sharing: the store's text operations, the envelope, and the
// dialog against the sharing server of tools/ (a Python program with its own
// encoders), including a server that misbehaves.
#include "app/ObjectHolderClient.h"
#include "app/SharingCommands.h"
#include "app/WorkspaceEnvelope.h"
#include "app/WorkspaceSharingForm.h"
#include "tests/base/networking/StalledResolver.h"
#include "core/UserPrompts.h"
#include "core/Workspace.h"
#include "platform/SettingsStore.h"
#include "platform/Stream.h"
#include "tests/TempFolder.h"
#include "tests/Watchdog.h"
#include "tests/app/RecordedPrompts.h"
#include "tests/core/GuiTestApp.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QProcess>
#include <QTreeWidget>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <gtest/gtest.h>

namespace {

class TSharingServer {
public:
    // On a free port, or with freePort false where it listens by default.
    explicit TSharingServer(const QStringList& args = {}, bool freePort = true)
    {
        FProcess.start("/usr/bin/python3",
                       QStringList{HV_SHARING_SERVER} + (freePort ? QStringList{"--port", "0"} : QStringList()) + args);
        if (FProcess.waitForStarted(10000) && FProcess.waitForReadyRead(20000))
            Port = uint16_t(FProcess.readLine().trimmed().toInt());
    }
    ~TSharingServer()
    {
        FProcess.closeWriteChannel();
        if (!FProcess.waitForFinished(10000))
            FProcess.kill();
    }
    uint16_t Port = 0;

private:
    QProcess FProcess;
};

std::vector<uint8_t> EmptyWorkspaceFile()
{
    TWorkspace w;
    TMemoryStream s;
    w.SaveToStream(s);
    return s.Bytes();
}

TEST(ObjectHolderTextTest, FieldsClassPathsAndGuids)
{
    EXPECT_EQ(GetDelimitedPart("a/b/c", 2, "/"), "b");
    EXPECT_EQ(GetDelimitedPart("a/b", 3, "/"), "");
    EXPECT_EQ(GetDelimitedPart("a.b/c", 2, "./"), "b");
    struct TCase {
        const char* Text;
        const char* Name;
        int32_t Int;
    };
    for (const TCase& c :
         {TCase{"CLASS/com.x/1", "com.x", 1}, TCase{"class/com.x/7", "com.x", 7}, TCase{"com.x/3", "com.x", 3},
          TCase{"com.x/abc", "com.x", -1}, TCase{"com.x", "com.x", -1}}) {
        const TOhClassInfo info = ParseClassPath(c.Text);
        EXPECT_EQ(info.Name, c.Name) << c.Text;
        EXPECT_EQ(info.Int, c.Int) << c.Text;
    }
    EXPECT_TRUE(StrToGUIDDef("not a guid").IsNull());
    EXPECT_FALSE(StrToGUIDDef("{01234567-89AB-CDEF-0123-456789ABCDEF}").IsNull());
    const std::string lines = "CLASS/a/1\r\nb/2\rc/3\n";
    EXPECT_EQ(ParseClassList(reinterpret_cast<const uint8_t*>(lines.data()), lines.size()).size(), 3u);
}

TEST(ObjectHolderTextTest, AnObjectListThatCannotHoldItsCountIsRefused)
{
    std::vector<uint8_t> data(4 + ObjectRecordSize, 0);
    data[0] = 2; // two records announced, one present
    EXPECT_THROW(ParseObjectList(data.data(), data.size()), EObjectHolderError);
    data[0] = 1;
    EXPECT_EQ(ParseObjectList(data.data(), data.size()).size(), 1u);
}

TEST(ObjectHolderTextTest, RequestIdsWrapBeforeTheReservedRange)
{
    GuiTestApp();
    TObjectHolderClient client;
    client.SetRequestCounter(0xFFFFFFF2u);
    EXPECT_EQ(client.NewRequestId(), 0xFFFFFFF3u);
    EXPECT_EQ(client.NewRequestId(), 0xFFFFFFF4u);
    EXPECT_EQ(client.NewRequestId(), 0u);
}

TEST(WorkspaceEnvelopeTest, RoundTripAndTheValidatingParserAcceptsIt)
{
    const std::vector<uint8_t> file = EmptyWorkspaceFile();
    const std::string envelope = BuildWorkspaceEnvelope(file);
    EXPECT_NE(envelope.find("<data>" + HexEncode(file.data(), file.size()) + "</data>\r\n"), std::string::npos);
    EXPECT_EQ(envelope.substr(0, 23), "<?xml version=\"1.0\"?>\r\n");
    EXPECT_EQ(ReadWorkspaceEnvelope(envelope), std::vector<std::vector<uint8_t>>{file});

    TTempFolder dir("hv-envelope");
    const std::string path = dir.Path() + "/w.xml";
    std::ofstream(path, std::ios::binary) << envelope;
    EXPECT_EQ(QProcess::execute("xmllint", {"--valid", "--noout", QString::fromStdString(path)}), 0);

    // Envelopes laid out otherwise by another writer read the same.
    const std::string hex = HexEncode(file.data(), file.size());
    std::string spaced = envelope, lower = envelope, attributes = envelope;
    spaced.replace(spaced.find(hex), hex.size(), "\r\n  " + hex + "\r\n");
    lower.replace(lower.find(hex), hex.size(), QString::fromStdString(hex).toLower().toStdString());
    attributes.replace(attributes.find("type = "), 7, "type=");
    for (const std::string& other : {spaced, lower, attributes})
        EXPECT_EQ(ReadWorkspaceEnvelope(other), std::vector<std::vector<uint8_t>>{file});
}

TEST(WorkspaceEnvelopeTest, DamagedEnvelopesAndData)
{
    const std::string good = BuildWorkspaceEnvelope({0x48, 0x56, 0x57});
    // Odd length or a non-hex digit: an empty file, which the workspace reader refuses.
    for (const char* data : {"485", "48G657"}) {
        std::string bad = good;
        bad.replace(bad.find("485657"), 6, data);
        const auto files = ReadWorkspaceEnvelope(bad);
        ASSERT_EQ(files.size(), 1u) << data;
        EXPECT_TRUE(files[0].empty()) << data;
        TWorkspace w;
        TMemoryStream s(files[0]);
        EXPECT_THROW(w.LoadFromStream(s), EWorkspaceError) << data;
    }
    EXPECT_THROW(ReadWorkspaceEnvelope(good.substr(0, good.size() / 2 + 20)), EEnvelopeError);
    // An external entity is never fetched: the document is refused or its text stays unexpanded.
    const std::string external = "<?xml version=\"1.0\"?><!DOCTYPE W [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                                 "<W><Object type=\"Workspace\">&x;</Object></W>";
    try {
        for (const auto& f : ReadWorkspaceEnvelope(external))
            EXPECT_TRUE(f.empty());
    } catch (const EEnvelopeError&) {
    }
}

// The test server listens where the program looks for the sharing server:
// both take the port HALVERN_SHARING_PORT names, else 11200; first_run
// names the server in the common setting the program reads.
TEST(SharingSetUpTest, TheTestServerListensWhereTheProgramLooksAndFirstRunNamesIt)
{
    GuiTestApp();
    const TTempHome home("hv-sharing-setup");
    const char* set = std::getenv("HALVERN_SHARING_PORT");
    const std::string old = set ? set : "";
    ::unsetenv("HALVERN_SHARING_PORT");
    EXPECT_EQ(SharingPort(), 11200);
    uint16_t port = 0;
    {
        TSharingServer some;
        port = some.Port;
    }
    ASSERT_GT(port, 0);
    ::setenv("HALVERN_SHARING_PORT", std::to_string(port).c_str(), 1);
    {
        TSharingServer byDefault({}, false);
        EXPECT_EQ(byDefault.Port, port);
        EXPECT_EQ(SharingPort(), port);
    }
    if (set)
        ::setenv("HALVERN_SHARING_PORT", old.c_str(), 1);
    else
        ::unsetenv("HALVERN_SHARING_PORT");
#ifdef HV_BIN_DIR
    ASSERT_EQ(QProcess::execute(QString(HV_BIN_DIR) + "/first_run", {"sharing-server", "127.0.0.1"}), 0);
    EXPECT_EQ(TSettingsStore(HKEY_LOCAL_MACHINE, "Software\\Orvel\\Halvern\\2.0\\Common")
                  .ReadString("Workspace Sharing Server"),
              "127.0.0.1");
#endif
}

TEST(SharingNamesTest, NamesThatWouldChangeAClassPathAreRefused)
{
    EXPECT_EQ(PaddedSharedName("abc"), "abc" + std::string(89, ' '));
    EXPECT_EQ(PaddedSharedName(std::string(100, 'x')), std::string(92, 'x'));
    for (const char* bad : {"a.b", "a/b", "a\rb", "a\nb"})
        EXPECT_FALSE(IsValidSharingName(bad)) << bad;
    EXPECT_TRUE(IsValidSharingName("alice"));
    EXPECT_TRUE(IsValidNickName("Alice"));
    for (const char* bad : {"", "al1ce", "al ice", "al.ice"})
        EXPECT_FALSE(IsValidNickName(bad)) << bad;
}

// ---- the dialog against the server

class SharingDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GuiTestApp();
        ForgetLastSharingChoice();
    }

    // Shown, and (with wait) its first listing done.
    std::unique_ptr<TfrmWorkspace> Dialog(uint16_t port, TfrmWorkspace::TMode mode, unsigned spaces,
                                          const std::string& nick = {}, bool wait = true,
                                          int replyTimeoutMs = DefaultReplyTimeoutMs,
                                          const std::string& host = "127.0.0.1")
    {
        TWorkspaceSharingHost h;
        h.Prompts = &Prompts;
        h.SaveActive = [] { return EmptyWorkspaceFile(); };
        h.OpenNew = [this](const std::vector<uint8_t>& file, const std::string& name) {
            TWorkspace w;
            TMemoryStream s(file);
            w.LoadFromStream(s); // raises as the main window's tab would
            Opened.push_back(file);
            OpenedNames.push_back(name);
        };
        h.ActiveName = [this] { return ActiveName; };
        h.AskNickName = [this](std::string& n) {
            NickShown.push_back(n);
            if (NickAnswers.empty())
                return false;
            n = NickAnswers.front();
            NickAnswers.erase(NickAnswers.begin());
            return true;
        };
        auto d = std::make_unique<TfrmWorkspace>(nullptr, std::move(h));
        d->Setup(mode, host, port, "alice", nick, spaces);
        d->SetReplyTimeout(replyTimeoutMs);
        d->show();
        if (wait) {
            EXPECT_TRUE(WaitUntilTrue([&] { return !d->Busy(); }));
        }
        return d;
    }
    // Workspaces stored as the dialog stores them, in one class.
    static void Seed(uint16_t port, const std::string& cls,
                     const std::vector<std::pair<std::string, std::string>>& named)
    {
        TObjectHolderClient seed;
        seed.Host = "127.0.0.1";
        seed.Port = port;
        seed.Open();
        ASSERT_TRUE(WaitUntilTrue([&] { return seed.Connected(); }));
        seed.ClassCreate(cls, 1);
        for (const auto& [name, envelope] : named)
            seed.ObjectCreate(cls, 1, PaddedSharedName(name) + envelope);
        ASSERT_TRUE(WaitUntilTrue([&] { return seed.PendingCount() == 0; }));
    }
    bool Publish(uint16_t port, const std::string& name, unsigned spaces = SpaceSet(ssPrivate),
                 const std::string& nick = {})
    {
        auto d = Dialog(port, TfrmWorkspace::wmSave, spaces, nick);
        d->findChild<QLineEdit*>("edtName")->setText(QString::fromStdString(name));
        d->SelectWorkspace();
        return WaitUntilTrue([&] { return d->result() == QDialog::Accepted || !d->Busy(); }) &&
               d->result() == QDialog::Accepted;
    }
    QStringList Names(TfrmWorkspace& d)
    {
        QStringList names;
        for (int i = 0; i < d.List()->topLevelItemCount(); ++i)
            names << d.List()->topLevelItem(i)->text(0) + "|" + d.List()->topLevelItem(i)->text(1);
        names.sort();
        return names;
    }

    // The classes the store holds, asked by a client of its own.
    static int StoredClasses(uint16_t port)
    {
        TObjectHolderClient probe;
        probe.Host = "127.0.0.1";
        probe.Port = port;
        int count = -1;
        probe.OnClassesEnumerate = [&](auto&, TRequestInfo&, const TOhClassesInfo& c) { count = int(c.size()); };
        probe.Open();
        EXPECT_TRUE(WaitUntilTrue([&] { return probe.Connected(); }));
        probe.ClassesEnumerate(WorkspaceClassPrefix);
        EXPECT_TRUE(WaitUntilTrue([&] { return count >= 0; }));
        return count;
    }

    TRecordedPrompts Prompts;
    QString ActiveName; // the active workspace's tab
    std::vector<std::vector<uint8_t>> Opened;
    std::vector<std::string> OpenedNames;
    std::vector<std::string> NickAnswers;
    std::vector<std::string> NickShown; // what the nick box held when it was shown
};

TEST_F(SharingDialogTest, PublishListOpenAndDelete)
{
    TSharingServer server;
    ASSERT_GT(server.Port, 0);
    ASSERT_TRUE(Publish(server.Port, "Morning"));
    EXPECT_EQ(Prompts.Shown, std::vector<std::string>{"Workspace 'Morning' was published."});
    ASSERT_TRUE(Publish(server.Port, "Evening"));
    // Over one's own private workspace: asked, then updated in place.
    ASSERT_TRUE(Publish(server.Port, "morning"));
    ASSERT_GE(Prompts.Shown.size(), 2u);
    EXPECT_EQ(Prompts.Shown.end()[-2], "Workspace 'morning' already exists.\rOverwrite existent workspace?");
    EXPECT_EQ(Prompts.Shown.back(), "Workspace 'morning' was published.");

    // Opened on the space published to, not on an empty one.
    auto d = Dialog(server.Port, TfrmWorkspace::wmOpen, OpenSpaces);
    EXPECT_EQ(d->Space(), ssPrivate);
    EXPECT_EQ(Names(*d), (QStringList{"Evening|", "Morning|"}));

    d->findChild<QLineEdit*>("edtName")->setText("Nowhere");
    d->SelectWorkspace();
    EXPECT_EQ(Prompts.Shown.back(), "Workspace 'Nowhere' doesn't exist");

    d->findChild<QLineEdit*>("edtName")->setText("evening");
    d->SelectWorkspace();
    ASSERT_TRUE(WaitUntilTrue([&] { return d->result() == QDialog::Accepted; }));
    EXPECT_EQ(Opened, std::vector<std::vector<uint8_t>>{EmptyWorkspaceFile()});
    EXPECT_EQ(OpenedNames, std::vector<std::string>{"Evening"}) << "the name it was published under";

    auto del = Dialog(server.Port, TfrmWorkspace::wmOpen, SpaceSet(ssPrivate));
    del->List()->setCurrentItem(del->List()->topLevelItem(0));
    ASSERT_TRUE(del->CanDeleteSelected());
    del->DeleteWorkspace();
    ASSERT_TRUE(WaitUntilTrue([&] { return !del->Busy(); }));
    EXPECT_EQ(del->List()->topLevelItemCount(), 1);
    del->RefreshList();
    ASSERT_TRUE(WaitUntilTrue([&] { return !del->Busy(); }));
    EXPECT_EQ(del->List()->topLevelItemCount(), 1);
}

// Publish On Web... proposes the active workspace's name, whatever was
// published before; the name proposed again (by Load from Web...) is only
// one whose publish succeeded.
TEST_F(SharingDialogTest, PublishProposesTheActiveWorkspaceAndOnlyANamePublishedIsRemembered)
{
    TSharingServer server;
    ASSERT_GT(server.Port, 0);
    const auto proposed = [&](uint16_t port, TfrmWorkspace::TMode mode) {
        return Dialog(port, mode, SpaceSet(ssPrivate), {}, false)->findChild<QLineEdit*>("edtName")->text();
    };
    ActiveName = "Europe";
    EXPECT_EQ(proposed(server.Port, TfrmWorkspace::wmSave), "Europe");
    ASSERT_TRUE(Publish(server.Port, "Europe"));
    ActiveName = "Asia";
    EXPECT_EQ(proposed(server.Port, TfrmWorkspace::wmSave), "Asia") << "the active workspace, not the last published";
    EXPECT_EQ(proposed(server.Port, TfrmWorkspace::wmOpen), "Europe");
    {
        // The list lists "Europe"; the current item it takes as it gets the
        // focus leaves the name, an item the user selects names it.
        auto d = Dialog(server.Port, TfrmWorkspace::wmSave, SpaceSet(ssPrivate));
        ASSERT_EQ(d->List()->topLevelItemCount(), 1);
        auto* edit = d->findChild<QLineEdit*>("edtName");
        d->List()->setCurrentItem(d->List()->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
        EXPECT_EQ(edit->text(), "Asia");
        d->List()->setCurrentItem(d->List()->topLevelItem(0));
        EXPECT_EQ(edit->text(), "Europe");
    }

    TSharingServer refusing({"--fail", "50=7"});
    ASSERT_GT(refusing.Port, 0);
    EXPECT_FALSE(Publish(refusing.Port, "Zurich 1"));
    EXPECT_NE(Prompts.Shown.back().find("server error = 7"), std::string::npos) << Prompts.Shown.back();
    EXPECT_EQ(proposed(server.Port, TfrmWorkspace::wmOpen), "Europe") << "a publish that failed is not remembered";
    EXPECT_EQ(proposed(server.Port, TfrmWorkspace::wmSave), "Asia");
}

// The server keeps names in Windows-1252: a name it cannot carry would be
// stored with "?" for each character it lacks (two such names of one length
// the same name). Such a name is refused with its characters named, whether
// typed or proposed from the active tab, and nothing reaches the store; a
// name of the code page's own letters is published as written.
TEST_F(SharingDialogTest, ANameTheServerCannotCarryIsRefusedBeforeAnythingIsSent)
{
    TSharingServer server;
    ASSERT_GT(server.Port, 0);
    struct TCase {
        const char* Why;
        TfrmWorkspace::TMode Mode;
        const char* Typed; // UTF-8; null: the active tab's name as proposed
        const char* Named; // the characters the message names
    };
    ActiveName = QString::fromUtf8("\u041C\u043E\u0441\u043A\u0432\u0430");
    for (const TCase& c :
         {TCase{"proposed from the active tab", TfrmWorkspace::wmSave, nullptr,
                "\u041C \u043E \u0441 \u043A \u0432 \u0430"},
          TCase{"another of the same length typed", TfrmWorkspace::wmSave, "\u041B\u043E\u043D\u0434\u043E\u043D",
                "\u041B \u043E \u043D \u0434"},
          TCase{"Latin letters beside Greek ones", TfrmWorkspace::wmSave, "Caf\u00E9 \u03B1\u03B2", "\u03B1 \u03B2"},
          TCase{"asked for by Load from Web", TfrmWorkspace::wmOpen, "\u6771\u4EAC", "\u6771 \u4EAC"}}) {
        Prompts.Shown.clear();
        auto d = Dialog(server.Port, c.Mode, SpaceSet(ssPrivate));
        auto* edit = d->findChild<QLineEdit*>("edtName");
        if (c.Typed)
            edit->setText(QString::fromUtf8(c.Typed));
        else
            EXPECT_EQ(edit->text(), ActiveName) << c.Why << ": the name proposed as the tab shows it";
        const QString name = edit->text();
        d->SelectWorkspace();
        EXPECT_FALSE(d->Busy()) << c.Why;
        EXPECT_NE(d->result(), QDialog::Accepted) << c.Why;
        ASSERT_EQ(Prompts.Shown.size(), 1u) << c.Why;
        const QString told = QString::fromStdString(Prompts.Shown.back());
        EXPECT_TRUE(told.contains("'" + name + "'")) << c.Why << ": " << Prompts.Shown.back();
        EXPECT_TRUE(told.contains("cannot carry: " + QString::fromUtf8(c.Named) + "."))
            << c.Why << ": " << Prompts.Shown.back();
        EXPECT_FALSE(told.contains('?')) << c.Why << ": " << Prompts.Shown.back();
        EXPECT_EQ(d->StatusText(), told) << c.Why;
    }
    EXPECT_EQ(StoredClasses(server.Port), 0) << "the store was asked to keep something";

    ASSERT_TRUE(Publish(server.Port, "Caf\xC3\xA9"));
    auto d = Dialog(server.Port, TfrmWorkspace::wmOpen, SpaceSet(ssPrivate));
    EXPECT_EQ(Names(*d), QStringList{QString::fromUtf8("Caf\u00E9|")});
}

TEST_F(SharingDialogTest, SharedSpaceAsksForANickAndGuardsOthersWorkspaces)
{
    TSharingServer server;
    ASSERT_GT(server.Port, 0);
    NickAnswers = {"bad nick", "Bob"};
    ASSERT_TRUE(Publish(server.Port, "Plan", SpaceSet(ssShared)));
    EXPECT_NE(std::find(Prompts.Shown.begin(), Prompts.Shown.end(), "Nick name must only contain symbols: A..Z, a..z"),
              Prompts.Shown.end());
    // The rule is told with the question, and a refused answer comes back to be mended.
    EXPECT_EQ(NickShown, (std::vector<std::string>{"", "bad nick"}));
    EXPECT_NE(std::string(NickNamePrompt).find("A..Z"), std::string::npos);

    auto d = Dialog(server.Port, TfrmWorkspace::wmSave, SpaceSet(ssShared), "Carol");
    EXPECT_EQ(Names(*d), QStringList{"Plan|Bob"});
    EXPECT_EQ(d->ClassPath(true), "com.mervan.halvern.workspace.shared.Carol");
    EXPECT_EQ(d->ClassPath(false), "com.mervan.halvern.workspace.shared.");
    d->List()->setCurrentItem(d->List()->topLevelItem(0));
    EXPECT_FALSE(d->CanDeleteSelected());
    d->SelectWorkspace();
    EXPECT_EQ(Prompts.Shown.back(), "Cannot overwrite existent shared workspace");
    EXPECT_FALSE(d->Busy());

    NickAnswers.clear();
    EXPECT_FALSE(Publish(server.Port, "Other", SpaceSet(ssShared)));
    EXPECT_EQ(Prompts.Shown.back(), "Cannot upload workspace as shared without nickname");
}

TEST_F(SharingDialogTest, HostileRepliesGiveAnErrorAndLeaveTheDialogUsable)
{
    struct TCase {
        const char* Why;
        QStringList Args;
        const char* Expected;
    };
    for (const TCase& c : {TCase{"a listing with a bad status", {"--fail", "35=7"}, "server error = 7"},
                           TCase{"an object list with a bad status", {"--fail", "65=9"}, "server error = 9"},
                           TCase{"a huge declared size", {"--huge", "65"}, "connection"},
                           TCase{"a reply cut inside its status", {"--cut", "65"}, "cannot be read"}}) {
        TSharingServer server(c.Args);
        ASSERT_GT(server.Port, 0);
        // The hostile server needs a class to list objects of.
        TObjectHolderClient seed;
        seed.Host = "127.0.0.1";
        seed.Port = server.Port;
        seed.Open();
        ASSERT_TRUE(WaitUntilTrue([&] { return seed.Connected(); }));
        seed.ClassCreate("com.mervan.halvern.workspace.private.alice", 1);
        ASSERT_TRUE(WaitUntilTrue([&] { return seed.PendingCount() == 0; }));
        Prompts.Shown.clear();
        auto d = Dialog(server.Port, TfrmWorkspace::wmOpen, SpaceSet(ssPrivate));
        EXPECT_FALSE(d->Busy()) << c.Why;
        ASSERT_FALSE(Prompts.Shown.empty()) << c.Why;
        EXPECT_NE(Prompts.Shown.back().find(c.Expected), std::string::npos) << c.Why << ": " << Prompts.Shown.back();
        EXPECT_TRUE(d->List()->isEnabled()) << c.Why;
    }
}

TEST_F(SharingDialogTest, DamagedStoredWorkspacesAreRefusedOnOpen)
{
    TSharingServer server;
    ASSERT_GT(server.Port, 0);
    const std::string good = BuildWorkspaceEnvelope(EmptyWorkspaceFile());
    std::string nonHex = good;
    nonHex[nonHex.find("<data>") + 6] = 'Z';
    TObjectHolderClient seed;
    seed.Host = "127.0.0.1";
    seed.Port = server.Port;
    seed.Open();
    ASSERT_TRUE(WaitUntilTrue([&] { return seed.Connected(); }));
    const std::string cls = "com.mervan.halvern.workspace.private.alice";
    seed.ClassCreate(cls, 1);
    seed.ObjectCreate(cls, 1, PaddedSharedName("Cut") + good.substr(0, good.size() / 2));
    seed.ObjectCreate(cls, 1, PaddedSharedName("NonHex") + nonHex);
    ASSERT_TRUE(WaitUntilTrue([&] { return seed.PendingCount() == 0; }));

    for (const char* name : {"Cut", "NonHex"}) {
        Prompts.Shown.clear();
        auto d = Dialog(server.Port, TfrmWorkspace::wmOpen, SpaceSet(ssPrivate));
        d->findChild<QLineEdit*>("edtName")->setText(name);
        d->SelectWorkspace();
        ASSERT_TRUE(WaitUntilTrue([&] { return !d->Busy(); })) << name;
        EXPECT_NE(d->result(), QDialog::Accepted) << name;
        ASSERT_FALSE(Prompts.Shown.empty()) << name;
        EXPECT_TRUE(Prompts.Shown.back().find("damaged") != std::string::npos ||
                    Prompts.Shown.back().find("not recognized") != std::string::npos)
            << name << ": " << Prompts.Shown.back();
        EXPECT_TRUE(Opened.empty());
    }
}

TEST_F(SharingDialogTest, OpensOnTheFirstSpaceThatListsWorkspaces)
{
    TSharingServer server;
    ASSERT_GT(server.Port, 0);
    // A server that holds nothing: each space is tried, the last stays.
    EXPECT_EQ(Dialog(server.Port, TfrmWorkspace::wmOpen, OpenSpaces)->Space(), ssPrivate);
    // A publish stays on the space it starts on, listed empty or not.
    EXPECT_EQ(Dialog(server.Port, TfrmWorkspace::wmSave, PublishSpaces)->Space(), ssShared);
    Seed(server.Port, "com.mervan.halvern.workspace.shared.Bob",
         {{"Plan", BuildWorkspaceEnvelope(EmptyWorkspaceFile())}});
    auto d = Dialog(server.Port, TfrmWorkspace::wmOpen, OpenSpaces);
    EXPECT_EQ(d->Space(), ssShared);
    EXPECT_EQ(Names(*d), QStringList{"Plan|Bob"});
    // Chosen by the user, an empty space stays chosen.
    d->findChild<QListWidget*>("sbSpaces")->setCurrentRow(2);
    ASSERT_TRUE(WaitUntilTrue([&] { return !d->Busy(); }));
    EXPECT_EQ(d->Space(), ssPrivate);
    EXPECT_EQ(d->List()->topLevelItemCount(), 0);
}

// ---- hostile servers: the dialog never waits for the server, and tells

// Closed while a server sends replies nobody asked for without end: after
// an open (OK), by Cancel and by Escape, the dialog ends at once.
TEST_F(SharingDialogTest, ClosingWhileRepliesKeepArrivingEndsAtOnce)
{
    TSharingServer server({"--chatty"});
    ASSERT_GT(server.Port, 0);
    Seed(server.Port, "com.mervan.halvern.workspace.private.alice",
         {{"Morning", BuildWorkspaceEnvelope(EmptyWorkspaceFile())}});
    for (const char* how : {"OK after an open", "Cancel", "Escape"}) {
        auto d = Dialog(server.Port, TfrmWorkspace::wmOpen, SpaceSet(ssPrivate));
        ASSERT_EQ(d->List()->topLevelItemCount(), 1) << how;
        if (how[0] == 'O') {
            d->findChild<QLineEdit*>("edtName")->setText("Morning");
            d->SelectWorkspace();
            ASSERT_TRUE(WaitUntilTrue([&] { return d->result() == QDialog::Accepted; })) << how;
        } else if (how[0] == 'C') {
            d->findChild<QPushButton*>("btnCancel")->click();
        } else {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(d.get(), &escape);
        }
        EXPECT_FALSE(d->isVisible()) << how;
        // The client's thread is handing over a read right now.
        QThread::msleep(200);
        TWatchdog watchdog(10000, std::string("closing the sharing dialog (") + how + ")");
        d.reset();
    }
    EXPECT_EQ(Opened.size(), 1u);
}

// A delete the server never answers: the dialog goes on at once, gives up
// after its wait with a word, and keeps the row.
TEST_F(SharingDialogTest, ADeleteNeverAnsweredIsGivenUpWithAMessage)
{
    TSharingServer server({"--silent", "57"});
    ASSERT_GT(server.Port, 0);
    Seed(server.Port, "com.mervan.halvern.workspace.private.alice",
         {{"Morning", BuildWorkspaceEnvelope(EmptyWorkspaceFile())}});
    auto d = Dialog(server.Port, TfrmWorkspace::wmOpen, SpaceSet(ssPrivate), {}, true, 1500);
    d->List()->setCurrentItem(d->List()->topLevelItem(0));
    ASSERT_TRUE(d->CanDeleteSelected());
    {
        TWatchdog watchdog(10000, "a delete the server never answers");
        d->DeleteWorkspace();
    }
    EXPECT_TRUE(d->Busy());
    ASSERT_TRUE(WaitUntilTrue([&] { return !d->Busy(); }));
    ASSERT_FALSE(Prompts.Shown.empty());
    EXPECT_NE(Prompts.Shown.back().find("did not answer"), std::string::npos) << Prompts.Shown.back();
    EXPECT_NE(Prompts.Shown.back().find("deleting"), std::string::npos) << Prompts.Shown.back();
    EXPECT_EQ(d->List()->topLevelItemCount(), 1);
}

// A server that answers nothing at all: the listing is given up with a word.
TEST_F(SharingDialogTest, ASilentServerIsGivenUpWithAMessage)
{
    TSharingServer server({"--silent", "0"});
    ASSERT_GT(server.Port, 0);
    auto d = Dialog(server.Port, TfrmWorkspace::wmOpen, SpaceSet(ssPrivate), {}, true, 1500);
    EXPECT_FALSE(d->Busy());
    ASSERT_FALSE(Prompts.Shown.empty());
    EXPECT_NE(Prompts.Shown.back().find("did not answer"), std::string::npos) << Prompts.Shown.back();
    EXPECT_TRUE(d->List()->isEnabled());
}

// Listings far beyond what anyone reads: a bounded number of rows, a line
// saying the rest were left out, and a bounded number of requests under way.
TEST_F(SharingDialogTest, LargeListingsAreBoundedAndSaySo)
{
    struct TCase {
        const char* Why;
        QStringList Args;
        TSharingSpace Space;
        int Rows;
        bool OwnersLeftOut; // else workspaces
    };
    // Owners past their cap hold workspaces that are not listed: the line
    // says so of the owners, not of the listed workspaces' count.
    const QString workspacesLeftOut = QString("Only the first %1 workspaces").arg(MaxListedWorkspaces);
    const QString ownersLeftOut = QString("first %1 owners").arg(MaxListedClasses);
    for (const TCase& c :
         {TCase{"100,000 classes", {"--classes", "100000"}, ssShared, MaxListedWorkspaces, true},
          TCase{"200,000 objects in one class", {"--objects", "200000"}, ssCommon, MaxListedWorkspaces, false},
          TCase{"2,500 owners without a workspace before 3 with one",
                {"--empty-classes", "2500", "--classes", "3"},
                ssShared,
                0,
                true}}) {
        TSharingServer server(c.Args);
        ASSERT_GT(server.Port, 0) << c.Why;
        auto d = Dialog(server.Port, TfrmWorkspace::wmOpen, SpaceSet(c.Space), {}, false);
        int mostPending = 0;
        // The test server makes the whole listing first: on a loaded machine
        // that alone can take half a minute.
        QDeadlineTimer listed(120000);
        while (d->Busy() && !listed.hasExpired()) {
            mostPending = std::max(mostPending, d->Client().PendingCount());
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        ASSERT_FALSE(d->Busy()) << c.Why;
        EXPECT_LE(mostPending, int(ListingWindow)) << c.Why;
        EXPECT_EQ(d->List()->topLevelItemCount(), c.Rows) << c.Why;
        const QString status = d->StatusText();
        EXPECT_EQ(status.contains(workspacesLeftOut), !c.OwnersLeftOut) << c.Why << ": " << status.toStdString();
        EXPECT_EQ(status.contains(ownersLeftOut), c.OwnersLeftOut) << c.Why << ": " << status.toStdString();
        if (c.Rows > 0) {
            EXPECT_NE(d->List()->topLevelItem(c.Rows - 1)->text(0), "Loading...") << c.Why;
        }
        EXPECT_TRUE(Prompts.Shown.empty()) << c.Why << ": " << Prompts.Shown.back();
    }
}

// One shared workspace whose envelope holds 300: the first opens, and the
// user is told the rest were ignored.
TEST_F(SharingDialogTest, AnEnvelopeOfManyWorkspacesOpensTheFirst)
{
    TSharingServer server;
    ASSERT_GT(server.Port, 0);
    const std::string one = BuildWorkspaceEnvelope(EmptyWorkspaceFile());
    const size_t from = one.find("<Object"), to = one.find("</Object>\r\n") + 11;
    std::string many = one.substr(0, from);
    for (int i = 0; i < 300; ++i)
        many += one.substr(from, to - from);
    many += one.substr(to);
    Seed(server.Port, "com.mervan.halvern.workspace.private.alice", {{"Crowd", many}});
    auto d = Dialog(server.Port, TfrmWorkspace::wmOpen, SpaceSet(ssPrivate));
    d->findChild<QLineEdit*>("edtName")->setText("Crowd");
    d->SelectWorkspace();
    ASSERT_TRUE(WaitUntilTrue([&] { return d->result() == QDialog::Accepted; }));
    EXPECT_EQ(Opened.size(), 1u);
    ASSERT_FALSE(Prompts.Shown.empty());
    EXPECT_NE(Prompts.Shown.back().find("holds 300 workspaces"), std::string::npos) << Prompts.Shown.back();
    EXPECT_NE(Prompts.Shown.back().find("299 were ignored"), std::string::npos) << Prompts.Shown.back();
}

// The sharing server's name with a resolver that never answers: the dialog
// lists on (the GUI's clock never stands still a second), Cancel closes it at
// once, and it goes within a second.
TEST_F(SharingDialogTest, AResolverThatNeverAnswersHoldsNeitherTheDialogNorItsClose)
{
    // Let go after 30 s: a GUI thread that waits for it fails the case.
    const TStalledResolver resolver;
    qint64 longest = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer clock;
    clock.setInterval(20);
    QObject::connect(&clock, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
    clock.start();
    auto d = Dialog(11200, TfrmWorkspace::wmOpen, OpenSpaces, {}, false, DefaultReplyTimeoutMs, "sharing.example.test");
    // The lookup is under way, and the dialog goes on while it waits.
    const auto runEventsUntil = [](const std::function<bool()>& done, int withinMs) {
        for (QDeadlineTimer deadline(withinMs); !done() && !deadline.hasExpired();)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    };
    ASSERT_TRUE(runEventsUntil([&] { return resolver.Asked() >= 1; }, 20000));
    runEventsUntil([] { return false; }, 1500);
    EXPECT_TRUE(d->Busy()) << "still listing";
    EXPECT_LT(longest, 1000) << "the GUI's clock stood still";
    QElapsedTimer closing;
    closing.start();
    d->findChild<QPushButton*>("btnCancel")->click();
    EXPECT_FALSE(d->isVisible());
    d.reset();
    EXPECT_LT(closing.elapsed(), 1000) << "closing waited for the lookup";
}

// A server not reached is told as it is, on the line under the list while
// the dialog tries again and in the message when it gives up: a name no
// address is known for, an address where nothing listens, and only where a
// connection was made, a connection lost.
TEST_F(SharingDialogTest, AServerNotReachedIsToldAsItIs)
{
    struct TUnknownNames {
        TNameLookup Previous = SetNameLookup([](const std::string&, in_addr&) { return false; });
        ~TUnknownNames() { SetNameLookup(Previous); }
    } unknownNames;
    uint16_t nobody = 0;
    {
        TSharingServer gone;
        nobody = gone.Port;
    }
    ASSERT_GT(nobody, 0);
    TSharingServer dropping({"--huge", "10"});
    ASSERT_GT(dropping.Port, 0);
    struct TCase {
        const char* Why;
        std::string Host;
        uint16_t Port;
        std::string Told;
    };
    for (const TCase& c : {TCase{"a name not found", "sharing.example.test", 11200,
                                 "The workspace sharing server \"sharing.example.test\" was not found"},
                           TCase{"nothing listens", "127.0.0.1", nobody,
                                 "Cannot reach the workspace sharing server 127.0.0.1:" + std::to_string(nobody)},
                           TCase{"a connection dropped by the server", "127.0.0.1", dropping.Port,
                                 "The connection to the workspace sharing server was lost"}}) {
        Prompts.Shown.clear();
        auto d = Dialog(c.Port, TfrmWorkspace::wmOpen, SpaceSet(ssPrivate), {}, false, 4000, c.Host);
        const QString told = QString::fromStdString(c.Told);
        ASSERT_TRUE(WaitUntilTrue([&] { return d->StatusText().contains("trying again in"); }))
            << c.Why << ": " << d->StatusText().toStdString();
        EXPECT_TRUE(d->StatusText().startsWith(told)) << c.Why << ": " << d->StatusText().toStdString();
        ASSERT_TRUE(WaitUntilTrue([&] { return !d->Busy() && !Prompts.Shown.empty(); })) << c.Why;
        EXPECT_TRUE(QString::fromStdString(Prompts.Shown.front()).startsWith(told))
            << c.Why << ": " << Prompts.Shown.front();
    }
}

// A frame of 2 GB announced right after the greeting: refused with a word,
// and the server is asked again only after a wait that the line names.
TEST_F(SharingDialogTest, AHugeFrameAfterTheGreetingIsNotMetWithAStormOfReconnections)
{
    TSharingServer server({"--huge", "10"});
    ASSERT_GT(server.Port, 0);
    auto d = Dialog(server.Port, TfrmWorkspace::wmOpen, SpaceSet(ssPrivate));
    ASSERT_FALSE(Prompts.Shown.empty());
    EXPECT_NE(Prompts.Shown.back().find("connection"), std::string::npos) << Prompts.Shown.back();
    for (QDeadlineTimer awhile(3000); !awhile.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_LE(d->Client().ConnectAttempts(), 2);
    EXPECT_NE(d->StatusText().indexOf("trying again in"), -1) << d->StatusText().toStdString();
}

} // namespace

/*
 * Runs the key store against real files in a temporary home: one for the user, one for the machine
 * and an overlay for the user's changes to machine keys. Tests write through TRegistry or
 * TSettingsStore, then look at the file text or read back, and two of them fork so that another
 * process does the reading or writing. Changes are made under a lock on the .lock file beside the
 * settings file, which the lock tests hold themselves through flock. The last test stands apart
 * and checks the handle table, which maps numbers to live objects and values.
 */
#include "platform/HandleTable.h"
#include "../TempFolder.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/RegistryCache.h"
#include "platform/SettingsStore.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>

#include <QObject>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Each test gets a home of its own, so the three files start absent.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FTemp = std::make_unique<TTempHome>("hv-registry");
        FHome = FTemp->Path();
    }
    void TearDown() override { FTemp.reset(); }
    std::unique_ptr<TTempHome> FTemp;

    // Gives an empty string for a file that does not exist, which the machine scope test uses to
    // show that nothing was written.
    static std::string ReadText(const std::string& file)
    {
        std::ifstream f(file);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Replaces the whole file; the temporary stream closes at the end of the statement, so the
    // text is in the file before the next line runs.
    static void WriteText(const std::string& file, const std::string& text) { std::ofstream(file) << text; }

    std::string FHome;
};

TEST_F(RegistryTest, TypedValuesSurviveTheFileAndUseTheExportForm)
{
    const std::string binary(100, '\x5A');
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\Orvel\\Halvern\\2.0\\Environment", true));
        reg.WriteString("Plain", "say \"hi\" C:\\dir é");
        reg.WriteString("Lines", "one\ntwo");
        reg.WriteInteger("Count", 42);
        reg.WriteInteger("Negative", -5);
        reg.WriteBool("Flag", true);
        reg.WriteFloat("Ratio", 0.1);
        reg.WriteBinaryData("Blob", binary.data(), binary.size());
        reg.WriteExpandString("Path", "%HOME%/x");
        reg.WriteMultiString("List", {"a", "", "c"});
        reg.WriteString("", "default value");
    }
    const std::string text = ReadText(RegistryFileName(rfUser));
    // With a start position of 0, rfind can match only at the very beginning, so this checks that
    // the header comes first.
    EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n", 0), 0u);
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Orvel\\Halvern\\2.0\\Environment]\n"), std::string::npos);
    // Quotes and backslashes inside a text are each written with a backslash before them, so
    // C:\dir stands in the file as C:\\dir.
    EXPECT_NE(text.find("\"Plain\"=\"say \\\"hi\\\" C:\\\\dir é\"\n"), std::string::npos);
    EXPECT_NE(text.find("\"Count\"=dword:0000002a\n"), std::string::npos);
    EXPECT_NE(text.find("\"Lines\"=hex(1):"), std::string::npos); // a line feed cannot be quoted
    EXPECT_NE(text.find("@=\"default value\"\n"), std::string::npos);

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\software\\ORVEL\\halvern\\2.0\\environment"));
    EXPECT_EQ(reg.ReadString("PLAIN"), "say \"hi\" C:\\dir é");
    EXPECT_EQ(reg.ReadString("Lines"), "one\ntwo");
    EXPECT_EQ(reg.ReadInteger("Count"), 42);
    EXPECT_EQ(reg.ReadInteger("Negative"), -5);
    EXPECT_TRUE(reg.ReadBool("Flag"));
    // 0.1 has no exact binary form, so plain equality holds only if the file keeps enough digits
    // to give back the same double.
    EXPECT_EQ(reg.ReadFloat("Ratio"), 0.1);
    EXPECT_EQ(reg.ReadBinaryData("Blob"), binary);
    EXPECT_EQ(reg.GetDataType("Path"), rdExpandString);
    EXPECT_EQ(reg.ReadString("Path"), "%HOME%/x");
    EXPECT_EQ(reg.ReadMultiString("List"), (std::vector<std::string>{"a", "", "c"}));
    EXPECT_EQ(reg.ReadString(""), "default value");
    // Nine named values and the default value, whose name is empty, make ten.
    EXPECT_EQ(reg.GetValueNames().size(), 10u);
}

TEST_F(RegistryTest, MissingAndMistypedValuesAndReadOnlyKeys)
{
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("Software\\Nothing", false));
    ASSERT_TRUE(reg.OpenKey("Software\\Some", true));
    reg.WriteString("Text", "x");
    // An absent string reads as empty, while an absent or mistyped number raises, so a caller
    // cannot treat the two kinds of read alike.
    EXPECT_EQ(reg.ReadString("Absent"), "");
    EXPECT_THROW(reg.ReadInteger("Absent"), ERegistryException);
    EXPECT_THROW(reg.ReadInteger("Text"), ERegistryException);
    EXPECT_THROW(reg.ReadFloat("Text"), ERegistryException);
    EXPECT_EQ(reg.GetDataSize("Absent"), -1);
    // Opening read-only takes write access away from the same object, even though it created the
    // key.
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Some"));
    EXPECT_THROW(reg.WriteString("Text", "y"), ERegistryException);
    EXPECT_EQ(reg.ReadString("Text"), "x");
}

// Reproducers: texts the file holds as UTF-16 once changed on their way
// through it. Each comes back byte for byte in the next process, or its
// write is refused and the old value stays.
TEST_F(RegistryTest, TextValuesComeBackExactlyInTheNextProcessOrAreRefused)
{
    struct Case {
        const char* name;
        bool expand;
        std::string text;
        bool stored;
    } cases[] = {
        {"control character", false, "a\tb", true},
        {"control character and accent", false, "tab\t\xc3\xa9", true},
        {"plain 8-bit text", false, "a\xff", true},
        {"control character and invalid UTF-8", false, "a\t\xff", false},
        {"zero inside", false, std::string("a\0b", 3), false},
        {"expandable invalid UTF-8", true, "%X%\xff", false},
        {"expandable UTF-8", true, "%X%\xc3\xa9", true},
    };
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Texts", true));
    for (const Case& c : cases) {
        // Gives a refused write an old value to keep; the child checks for it below.
        reg.WriteString(c.name, "old");
        try {
            if (c.expand)
                reg.WriteExpandString(c.name, c.text);
            else
                reg.WriteString(c.name, c.text);
            EXPECT_TRUE(c.stored) << c.name << ": accepted";
        } catch (const ERegistryException&) {
            EXPECT_FALSE(c.stored) << c.name << ": refused";
        }
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        // New files under the same names, so that the key store parses them afresh.
        for (const auto& e : std::filesystem::recursive_directory_iterator(FHome))
            if (e.is_regular_file()) {
                const std::string path = e.path().string();
                WriteText(path + ".new", ReadText(path));
                std::filesystem::rename(path + ".new", path);
            }
        // A failed expectation in the child would not reach the parent's test result, so the child
        // counts mismatches and passes the count as its exit status: 0 to 7, with 100 for a key
        // that did not open. Leaving through _exit also skips the destructors, which would
        // otherwise remove the home the parent still uses.
        int wrong = 0;
        TRegistry next;
        if (!next.OpenKeyReadOnly("Software\\Texts"))
            ::_exit(100);
        for (const Case& c : cases)
            wrong += next.ReadString(c.name) != (c.stored ? c.text : std::string("old"));
        ::_exit(wrong);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "values read back differently in the next process";
}

TEST_F(RegistryTest, KeysNestIgnoreCaseAndDeleteWithTheirSubkeys)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Vendor Data Feeds\\{A}", true));
    reg.WriteString("Name", "a");
    ASSERT_TRUE(reg.OpenKey("\\Software\\Vendor Data Feeds\\{B}\\Deep", true));
    // Shares the text of the deleted key as a prefix without lying under it, so it must outlive
    // DeleteKey.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Vendor Data Feeds Other", true));

    ASSERT_TRUE(reg.OpenKeyReadOnly("\\SOFTWARE\\vendor data feeds"));
    // Lists direct subkeys only: {B} appears although just {B}\Deep was opened, and Deep itself
    // does not.
    EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"{A}", "{B}"}));
    EXPECT_TRUE(reg.KeyExists("{b}")); // relative to the open key, implied by its subkey
    EXPECT_TRUE(reg.OpenKey("{B}", false));
    EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\vendor data feeds\\{B}"); // as the caller named it

    EXPECT_TRUE(reg.DeleteKey("\\software\\vendor data feeds"));
    EXPECT_FALSE(reg.KeyExists("\\Software\\Vendor Data Feeds\\{A}"));
    EXPECT_FALSE(reg.KeyExists("\\Software\\Vendor Data Feeds\\{B}\\Deep"));
    EXPECT_TRUE(reg.KeyExists("\\Software\\Vendor Data Feeds Other"));
    EXPECT_FALSE(reg.DeleteKey("\\Software\\Vendor Data Feeds"));
}

TEST_F(RegistryTest, MachineScopeIsReadOnlyAndWritesGoToTheUserOverlay)
{
    WriteText(RegistryFileName(rfMachine), "Windows Registry Editor Version 5.00\r\n\r\n"
                                           "[HKEY_LOCAL_MACHINE\\Software\\Orvel\\Halvern\\2.0\\Common]\r\n"
                                           "\"Local Data Feed\"=\"/opt/local.so\"\r\n"
                                           "\"Banner\"=dword:00000001\r\n");
    const std::string machineBefore = ReadText(RegistryFileName(rfMachine));

    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Orvel\\Halvern\\2.0\\Common", true));
    // Banner is 1 in the machine file; the write lands in the overlay, and later reads through
    // this object find 7 there first.
    reg.WriteInteger("Banner", 7);
    reg.WriteString("Color Scheme", "mine");
    EXPECT_EQ(reg.ReadInteger("Banner"), 7); // the overlay is read over the machine file
    EXPECT_EQ(reg.ReadString("Local Data Feed"), "/opt/local.so");
    EXPECT_EQ(ReadText(RegistryFileName(rfMachine)), machineBefore);
    EXPECT_NE(ReadText(RegistryFileName(rfMachineOverlay)).find("\"Banner\"=dword:00000007"), std::string::npos);

    // This access mode ignores the overlay, so Banner is 1 again and Color Scheme is unknown; it
    // also refuses to create keys.
    TRegistry machineOnly(HKEY_LOCAL_MACHINE, raMachineOnly);
    ASSERT_TRUE(machineOnly.OpenKeyReadOnly("\\Software\\Orvel\\Halvern\\2.0\\Common"));
    EXPECT_EQ(machineOnly.ReadInteger("Banner"), 1);
    EXPECT_FALSE(machineOnly.ValueExists("Color Scheme"));
    EXPECT_FALSE(machineOnly.OpenKey("\\Software\\New", true));

    // Unlike the two above, this mode changes the machine file itself.
    TRegistry install(HKEY_LOCAL_MACHINE, raInstall);
    ASSERT_TRUE(install.OpenKey("\\SOFTWARE\\Vendor Data Feeds\\{X}", true));
    install.WriteString("Abbr", "LOC");
    EXPECT_NE(ReadText(RegistryFileName(rfMachine)).find("\"Abbr\"=\"LOC\""), std::string::npos);
    EXPECT_EQ(ReadText(RegistryFileName(rfUser)), ""); // the user scope was never touched
}

TEST_F(RegistryTest, ReadsWrappedByteListsAndRefusesMalformedFiles)
{
    const std::string file = RegistryFileName(rfUser);
    ForceDirectories(ExtractFileDir(file));
    // Covers the less common forms in one file: a byte order mark, a comment, a byte list wrapped
    // after a backslash, a value deleted by a minus sign and a deleted key. Bin joins its two
    // lines into the four bytes 01 02 03 ff, and Gone is first set and then removed, so it must be
    // absent.
    WriteText(file, "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n"
                    "; a comment\n"
                    "[HKEY_CURRENT_USER\\A]\n"
                    "\"Bin\"=hex:01,02,\\\n  03,ff\n"
                    "\"Gone\"=\"x\"\n"
                    "\"Gone\"=-\n"
                    "[-HKEY_CURRENT_USER\\B]\n");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\A"));
    EXPECT_EQ(reg.ReadBinaryData("Bin"), std::string("\x01\x02\x03\xff", 4));
    EXPECT_FALSE(reg.ValueExists("Gone"));

    // Each text breaks one rule and is otherwise well formed, so a missed check shows up under its
    // own name.
    const struct {
        const char* why;
        const char* text;
    } bad[] = {
        {"no header", "[HKEY_CURRENT_USER\\A]\n"},
        {"value outside a key", "REGEDIT4\n\"x\"=\"y\"\n"},
        {"bad byte", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=hex:0g\n"},
        {"unterminated text", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"y\n"},
        {"unknown root", "REGEDIT4\n[HKEY_USERS\\A]\n"},
        {"dangling continuation", "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=hex:01,\\"},
    };
    for (const auto& c : bad) {
        WriteText(file, c.text);
        // The whole file is refused rather than read in part, and the message names it so that the
        // user can find it.
        try {
            TRegistry r;
            r.OpenKeyReadOnly("\\A");
            ADD_FAILURE() << c.why;
        } catch (const ERegistryException& e) {
            EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << c.why;
        }
    }
}

TEST_F(RegistryTest, ConcurrentWritersOfTwoProcessesLoseNothing)
{
    constexpr int PerProcess = 40;
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int rc = 0;
            // An exception must not leave the child's branch, or the child would go on as a second
            // copy of the test run.
            try {
                TRegistry reg;
                reg.OpenKey("\\Shared", true);
                for (int i = 0; i < PerProcess; ++i)
                    reg.WriteInteger("P" + std::to_string(p) + "_" + std::to_string(i), i);
            } catch (...) {
                rc = 1;
            }
            ::_exit(rc);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Shared"));
    // The names P0_0 to P1_39 are all different, so 80 values remain only if each write starts
    // from the newest file; writing back a stale copy would drop what the other process had added.
    EXPECT_EQ(reg.GetValueNames().size(), 2u * PerProcess);
}

// A change waits for a lock that another holder keeps only for its time,
// then fails with the file left as it was; once the lock is free it goes
// through.
TEST_F(RegistryTest, AChangeGivesUpOnALockKeptByAnotherHolder)
{
    TSettingsStore store(HKEY_CURRENT_USER, "Software\\Orvel\\Halvern\\2.0\\Environment");
    // This write also creates the lock file, which the open below needs because it does not pass
    // O_CREAT.
    store.WriteString("Kept", "before");
    const std::string file = RegistryFileName(rfUser);
    const std::string before = ReadText(file);
    // Another open file description of the lock file holds it, as another
    // process would.
    const int holder = ::open((file + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // flock ties the lock to the open file description, so this one shuts out the store even
    // though both are in one process.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const auto change = [](RegistryKeys::TKeys&) {
        ADD_FAILURE() << "changed without the lock";
        return true;
    };
    try {
        // Waits about 200 ms for the lock and then raises; change must not be called, because it
        // would work on keys that another holder may be altering.
        ModifyRegistryFile(file, rfUser, change, 200);
        ADD_FAILURE() << "the change went through a held lock";
    } catch (const ERegistryException& e) {
        EXPECT_NE(std::string(e.what()).find(".lock"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadText(file), before);
    ::close(holder);
    store.WriteString("Kept", "after");
    EXPECT_EQ(store.ReadString("Kept"), "after");
}

// A program that goes on without the settings it cannot write: with a
// handler set, a change that another holder's lock keeps out is dropped and
// told, the file left as it was; the changes after it do not wait while the
// lock stays held, and go through once it is free.
TEST_F(RegistryTest, WithAHandlerALockedOutChangeIsDroppedAndToldAndTheNextDoNotWait)
{
    TSettingsStore store(HKEY_CURRENT_USER, "Software\\Orvel\\Halvern\\2.0\\Environment");
    store.WriteString("Kept", "before");
    const std::string file = RegistryFileName(rfUser);
    const std::string before = ReadText(file);
    std::vector<std::string> told;
    constexpr int WaitMs = 300;
    SetLockedSettingsHandler(WaitMs, [&told](const std::string& why) { told.push_back(why); });
    // Puts the default back even when an ASSERT leaves the test early; otherwise the handler would
    // refer to the destroyed told in later tests. Declared after told, it is destroyed before it.
    struct TReset {
        ~TReset() { SetLockedSettingsHandler(RegistryLockWaitMs, nullptr); }
    } reset;
    const int holder = ::open((file + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const auto timed = [&](const char* value) {
        const auto start = std::chrono::steady_clock::now();
        store.WriteString("Kept", value);
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    };
    EXPECT_GE(timed("first"), WaitMs) << "the first change waits for the lock";
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(file + ".lock"), std::string::npos) << told[0];
    // After one time-out the lock is no longer waited for while it stays held, so a run of changes
    // does not cost 300 ms each; a dropped change is still told, hence two entries.
    EXPECT_LT(timed("second"), WaitMs) << "the next one does not wait again";
    EXPECT_EQ(told.size(), 2u);
    EXPECT_EQ(ReadText(file), before);
    // The dropped values are not kept in memory either: a read gives what the file holds.
    EXPECT_EQ(store.ReadString("Kept"), "before");
    ::close(holder);
    store.WriteString("Kept", "after");
    EXPECT_EQ(store.ReadString("Kept"), "after");
    EXPECT_EQ(told.size(), 2u);
}

TEST_F(RegistryTest, SettingsStoreReadsDefaultsAndKeepsSections)
{
    TSettingsStore store(HKEY_CURRENT_USER, "Software\\Orvel\\Halvern\\2.0\\Environment");
    EXPECT_TRUE(store.ReadBool("Show alerts dialog", true));
    EXPECT_EQ(store.ReadInteger("Load HeadLines", 1), 1);
    store.WriteString("Name", "x");
    EXPECT_EQ(store.ReadInteger("Name", 9), 9); // another type reads as the default
    // The last part of the path is the value and the rest the section, so EraseSection on Forms
    // below takes Left with it.
    store.WriteInteger("Forms\\Main\\Left", 12);
    store.WriteFloat("Ratio", 2.5);
    store.WriteBinary("Blob", std::string("\0\1", 2));

    TSettingsStore again(HKEY_CURRENT_USER, "Software\\Orvel\\Halvern\\2.0\\Environment");
    EXPECT_EQ(again.ReadString("name"), "x");
    EXPECT_EQ(again.ReadInteger("Forms\\Main\\Left"), 12);
    EXPECT_EQ(again.ReadFloat("Ratio"), 2.5);
    EXPECT_EQ(again.ReadBinary("Blob"), std::string("\0\1", 2));
    again.EraseSection("Forms");
    EXPECT_FALSE(again.ValueExists("Forms\\Main\\Left"));
    again.DeleteValue("Name");
    EXPECT_EQ(again.ReadString("Name", "gone"), "gone");
}

TEST_F(RegistryTest, ReadsCreateNoFoldersAndTheFirstWriteMakesThem)
{
    const std::string config = FHome + "/config";
    TSettingsStore store(HKEY_CURRENT_USER, "Software\\Orvel\\Halvern\\2.0\\Environment");
    EXPECT_EQ(store.ReadInteger("Count", 3), 3);
    EXPECT_EQ(store.ReadString("Forms\\Main\\Caption", "none"), "none");
    EXPECT_FALSE(store.ValueExists("Count"));
    TRegistry machine(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(machine.OpenKeyReadOnly("Software\\Orvel"));
    EXPECT_FALSE(std::filesystem::exists(config)) << "a read made the key store's folder";

    store.WriteInteger("Count", 4);
    EXPECT_TRUE(std::filesystem::is_directory(config));
    EXPECT_EQ(store.ReadInteger("Count", 3), 4);
}

TEST(HandleTableTest, WindowIdsAreStableAndDieWithTheirObject)
{
    auto* window = new QObject;
    const THandle h = HandleOfObject(window);
    EXPECT_NE(h, 0u);
    EXPECT_EQ(HandleOfObject(window), h);
    EXPECT_EQ(ObjectOfHandle(h), window);
    EXPECT_EQ(HandleOfObject(nullptr), 0u);
    delete window;
    // The handle outlives its object as a number, and looking it up gives null rather than a
    // dangling pointer.
    EXPECT_EQ(ObjectOfHandle(h), nullptr);

    const THandle v = AllocValueHandle(QVariant(QStringLiteral("icon")));
    EXPECT_EQ(ValueOfHandle(v).toString(), QStringLiteral("icon"));
    // A value handle finds nothing when it is looked up as an object.
    EXPECT_EQ(ObjectOfHandle(v), nullptr);
    ReleaseHandle(v);
    EXPECT_FALSE(ValueOfHandle(v).isValid());
}

} // namespace

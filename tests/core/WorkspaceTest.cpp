/*
 * Saves workspaces of test windows to streams and files, loads them back and compares bytes,
 * geometry and stacking order. Two formats are covered: version 7, with a tagged count, the
 * windows and then the params, and version 8, with the params first and length-prefixed window
 * blocks. A window made by the owner joins the workspace that owner.Active points to, so Active is
 * set before windows are created or loaded. The later tests feed damaged, cut and oversized input
 * and expect an exception with no window left open, and the last two check that a failed or killed
 * save leaves a readable file behind.
 */
#include "core/Workspace.h"
#include "tests/TempFolder.h"

#include "base/Conversions.h"
#include "core/WindowHelpers.h"
#include "platform/ClassRegistry.h"
#include "tests/core/TestWorkspaceWindows.h"

#include "tests/core/GuiTestApp.h"
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void App() { GuiTestApp(); }

std::vector<uint8_t> Bytes(TMemoryStream& s) { return s.Bytes(); }

// The owner stands in for the main window: it creates the windows, and its Forms list holds them
// with the front one at index 0. It is a fixture member, so it outlives the workspaces that the
// tests create as locals.
struct WorkspaceFixture : ::testing::Test {
    void SetUp() override
    {
        App();
        RegisterTestWorkspaceWindows();
    }
    // Three windows of three kinds; the chart window is in front, the sheet
    // behind it.
    void MakeThree(TWorkspace& ws)
    {
        // Has to come before the first New(), which puts the window into the active workspace
        // without a call to AddWindow().
        owner.Active = &ws;
        auto* empty = owner.New<TTestEmptyWindow>("empty");
        empty->setGeometry(1, 2, 30, 40);
        auto* sheet = owner.New<TTestSheetWindow>("sheet");
        sheet->setGeometry(5, 6, 70, 80);
        auto* chart = owner.New<TTestChartWindow>("chart");
        chart->setGeometry(9, 10, 110, 120);
        chart->State = 2;
        chart->Chart.Symbol = "MRVT";
        chart->Chart.Bars = 3130;
        // The last window raised ends in front, so the order from the front is chart, sheet,
        // empty.
        owner.BringToFront(empty);
        owner.BringToFront(sheet);
        owner.BringToFront(chart);
    }
    // Returns the bytes of a saved workspace and leaves the owner empty, so that a test can load
    // them into a fresh workspace without leftovers.
    std::vector<uint8_t> SaveThree(bool captionHidden = false)
    {
        TWorkspace ws(&owner);
        MakeThree(ws);
        ws.Params().CaptionHiden = captionHidden;
        TMemoryStream out;
        ws.SaveToStream(out);
        // Loops over a copy, because deleting a window takes it out of owner.Forms and would upset
        // an iteration over the list itself.
        for (QWidget* w : std::vector<QWidget*>(owner.Forms))
            delete w;
        // The workspace is a local that dies on return; Active must not go on pointing at it.
        owner.Active = nullptr;
        return out.Bytes();
    }
    TTestWorkspaceOwner owner;
};

TEST_F(WorkspaceFixture, EmptyWorkspaceIsMagicVersionZeroCountAndParams)
{
    TWorkspace ws(&owner);
    TMemoryStream out;
    ws.SaveToStream(out);
    // After the magic and version 7 come the count, as the tag vaInt8 (2) and the value 0, then
    // the "TPF0" signature of the params and 8, the length of "TCarrier".
    std::vector<uint8_t> expected = {'H', 'V', 'W', 7, 2, 0, 'T', 'P', 'F', '0', 8};
    for (char c : std::string("TCarrier"))
        expected.push_back(static_cast<uint8_t>(c));
    expected.push_back(0); // object name
    // Length of the property name that follows: 4 for "Obj." and 12 for "CaptionHiden".
    expected.push_back(16);
    for (char c : std::string("Obj.CaptionHiden"))
        expected.push_back(static_cast<uint8_t>(c));
    expected.insert(expected.end(), {8, 0, 0}); // vaFalse, end of properties, end of children
    EXPECT_EQ(Bytes(out), expected);
}

TEST_F(WorkspaceFixture, WindowsOfThreeKindsReopenEqualInStackingOrder)
{
    // Saved with the caption hidden, so that the checks below can tell loaded params from default
    // ones.
    const std::vector<uint8_t> file = SaveThree(true);
    ASSERT_TRUE(owner.Forms.empty());

    TWorkspace ws(&owner);
    owner.Active = &ws;
    TMemoryStream in(file);
    ws.LoadFromStream(in);
    ASSERT_EQ(ws.GetWindowCount(), 3);
    EXPECT_EQ(ws.Version(), 7);
    EXPECT_TRUE(ws.Params().CaptionHiden);
    // Created back to front: the last created is in front.
    ASSERT_EQ(owner.Forms.size(), 3u);
    auto* chart = dynamic_cast<TTestChartWindow*>(owner.Forms[0]);
    auto* sheet = dynamic_cast<TTestSheetWindow*>(owner.Forms[1]);
    auto* empty = dynamic_cast<TTestEmptyWindow*>(owner.Forms[2]);
    ASSERT_TRUE(chart && sheet && empty);
    EXPECT_EQ(chart->geometry(), QRect(9, 10, 110, 120));
    EXPECT_EQ(chart->State, 2);
    EXPECT_EQ(chart->Chart.Symbol, "MRVT");
    EXPECT_EQ(chart->Chart.Bars, 3130);
    EXPECT_EQ(sheet->geometry(), QRect(5, 6, 70, 80));
    EXPECT_EQ(sheet->windowTitle(), "sheet");
    for (auto* w : {static_cast<TTestWindowBase*>(chart), static_cast<TTestWindowBase*>(sheet),
                    static_cast<TTestWindowBase*>(empty)}) {
        // In version 7 the params follow the windows, so the hidden caption can be applied only
        // once the windows already exist.
        EXPECT_EQ(w->AfterLoadCalls, 1);
        EXPECT_FALSE(IsCaptionVisible(w));
    }
    // Saving again gives the same bytes.
    TMemoryStream again;
    ws.SaveToStream(again);
    // Equal bytes also prove the stacking order: had loading reversed the windows, they would be
    // written in another order.
    EXPECT_EQ(again.Bytes(), file);
}

TEST_F(WorkspaceFixture, CountWrittenEqualsWindowsWrittenAlsoForUnlistedWindows)
{
    TWorkspace ws(&owner);
    MakeThree(ws);
    // A window the owner does not list is still saved, behind the others.
    auto* extra = new TTestEmptyWindow(nullptr);
    // Added to the workspace alone; owner.Forms still holds three windows, so a count taken from
    // that list would be one short.
    ws.AddWindow(extra);
    TMemoryStream out;
    ws.SaveToStream(out);
    delete extra;
    EXPECT_EQ(out.Bytes()[4], vaInt8);
    // Byte 4 is the tag after the four header bytes and byte 5 the count: three listed windows and
    // the extra one.
    EXPECT_EQ(out.Bytes()[5], 4);
    for (QWidget* w : std::vector<QWidget*>(owner.Forms))
        delete w;
    TWorkspace back(&owner);
    owner.Active = &back;
    TMemoryStream in(out.Bytes());
    back.LoadFromStream(in);
    EXPECT_EQ(back.GetWindowCount(), 4);
}

TEST_F(WorkspaceFixture, ModifiedNameAndWindowsFreedWhileInactive)
{
    TWorkspace a(&owner), b(&owner);
    EXPECT_TRUE(a.IsModified()) << "no file name";
    a.SetFileName("/home/u/Workspaces/Trading.day.hvw");
    // The name loses the folder and everything from the first dot on, so "Trading.day.hvw" gives
    // "Trading", not "Trading.day".
    EXPECT_EQ(a.GetName(), "Trading");
    a.ClearModified();
    EXPECT_FALSE(a.IsModified());

    owner.Active = &a;
    auto* w = owner.New<TTestEmptyWindow>("w");
    w->Modified = false;
    EXPECT_TRUE(a.HasWindow(w));
    // Gaining a window does not mark the workspace as modified, while losing one does, as the end
    // of this test shows.
    EXPECT_FALSE(a.IsModified());
    w->Modified = true;
    EXPECT_TRUE(a.IsModified());
    a.ClearModified();
    EXPECT_FALSE(w->Modified);

    // b is active now; a window of a goes away and leaves a.
    owner.Active = &b;
    // The window must leave the workspace that holds it, not the active one; a's list would
    // otherwise keep a dangling pointer.
    delete w;
    EXPECT_EQ(a.GetWindowCount(), 0);
    EXPECT_TRUE(a.IsModified());
    EXPECT_EQ(b.GetWindowCount(), 0);
}

TEST_F(WorkspaceFixture, Version7WithoutParamsLoadsDefaults)
{
    // The saved value is true, so the false expected at the end can only be the default.
    std::vector<uint8_t> file = SaveThree(true);
    // Cut the params: they are the last component stream, starting at "TPF0".
    const std::string tail = "TPF0\x08TCarrier";
    // Searches from the back for the last match. The reverse iterator stands on the match's last
    // byte, so rend() - it is the offset just past the match. For a 13-byte tail starting at 100
    // that is 113, and taking off 13 gives 100 as the new size.
    auto it = std::search(file.rbegin(), file.rend(), tail.rbegin(), tail.rend());
    file.resize(static_cast<size_t>(file.rend() - it) - tail.size());
    TWorkspace ws(&owner);
    owner.Active = &ws;
    TMemoryStream in(file);
    ws.LoadFromStream(in);
    EXPECT_EQ(ws.GetWindowCount(), 3);
    EXPECT_FALSE(ws.Params().CaptionHiden);
}

TEST_F(WorkspaceFixture, ClassNameIsCutToSixtyCharacters)
{
    const std::string name60(60, 'W');
    RegisterWorkspaceWindowClass(name60, [](QWidget* o) -> QWidget* { return new TTestEmptyWindow(o); });
    TMemoryStream s;
    s.WriteBuffer("HVW\x07", 4);
    {
        TWriter w(s);
        w.WriteInteger(1);
        // Seventy characters are written but only the first sixty are registered, so the lookup
        // succeeds only if the name is cut before it.
        w.WriteString(name60 + "0123456789");
    }
    s.SetPosition(0);
    TWorkspace ws(&owner);
    owner.Active = &ws;
    ws.LoadFromStream(s);
    EXPECT_EQ(ws.GetWindowCount(), 1);
    // The registration belongs to the process, not to the fixture, and would stay for later tests.
    UnRegisterWorkspaceWindowClass(name60);
}

// Version 8: params first, a 32-bit count, then one length-prefixed block per
// window.
std::vector<uint8_t> Version8(const std::vector<std::vector<uint8_t>>& blocks)
{
    TMemoryStream s;
    s.WriteBuffer("HVW\x08", 4);
    TWorkspaceParams params;
    params.CaptionHiden = false;
    WritePersistent(s, &params);
    s.WriteValue<int32_t>(static_cast<int32_t>(blocks.size()));
    for (const auto& b : blocks) {
        // The length lets a reader go on at the next block whatever happened inside this one.
        s.WriteValue<int32_t>(static_cast<int32_t>(b.size()));
        s.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
    }
    return s.Bytes();
}

// Makes one window's block: the class name, then the window's params. The caption comes back as
// the window title, by which a test tells which blocks were loaded.
std::vector<uint8_t> SheetBlock(const QString& caption)
{
    TMemoryStream s;
    WriteChunkedString(s, "TTestSheetWindow");
    TTestWindowParams p;
    p.Caption = caption;
    p.Bounds[2] = 100, p.Bounds[3] = 50;
    WritePersistent(s, &p);
    return s.Bytes();
}

TEST_F(WorkspaceFixture, Version8SkipsADamagedBlock)
{
    std::vector<uint8_t> damaged = SheetBlock("second");
    // Cut before Version8() measures the block, so the length prefix agrees with the shorter data.
    // Only the contents are damaged, and the next block still starts where the reader expects it.
    damaged.resize(damaged.size() - 6);
    TMemoryStream unknown;
    WriteChunkedString(unknown, "TNoSuchWindow");
    const auto file = Version8({SheetBlock("first"), damaged, unknown.Bytes(), SheetBlock("third")});
    TWorkspace ws(&owner);
    owner.Active = &ws;
    TMemoryStream in(file);
    ws.LoadFromStream(in);
    EXPECT_EQ(ws.Version(), 8);
    // Four blocks go in; the cut one and the one of an unknown class are dropped, and the other
    // two keep their order.
    ASSERT_EQ(ws.GetWindowCount(), 2);
    EXPECT_EQ(ws.GetWindow(0)->windowTitle(), "first");
    EXPECT_EQ(ws.GetWindow(1)->windowTitle(), "third");
    EXPECT_EQ(owner.Forms.size(), 2u) << "the damaged window is closed";
}

// One bad input: why labels a failure in the test output, bytes is the whole file, and message is
// a fragment to be found in the error text, not the full text.
struct HostileCase {
    const char* why;
    std::vector<uint8_t> bytes;
    const char* message;
};

std::vector<uint8_t> V7(std::initializer_list<uint8_t> body)
{
    std::vector<uint8_t> v = {'H', 'V', 'W', 7};
    v.insert(v.end(), body);
    return v;
}

// Claims one window of the given class and ends right after the name, so the class check is
// reached but there is no window data.
std::vector<uint8_t> V7Named(const std::string& className)
{
    TMemoryStream s;
    s.WriteBuffer("HVW\x07", 4);
    TWriter w(s);
    w.WriteInteger(1);
    w.WriteString(className);
    return s.Bytes();
}

TEST_F(WorkspaceFixture, HostileFilesRaiseAndLeaveNothingOpen)
{
    RegisterClass<TTestChart>(); // streamable, but no window
    std::vector<uint8_t> hugeBlock = Version8({SheetBlock("a")});
    // The block is last in the file with its 32-bit length just before it, so this index is the
    // length's highest byte. 0x7F there makes the length more than two billion, yet still
    // positive.
    hugeBlock[hugeBlock.size() - SheetBlock("a").size() - 1] = 0x7F; // block length's top byte
    // The counts are 0x7FFFFFFF, -1 (0xFF as a signed byte) and 3 with two bytes left. They must
    // be weighed against the bytes that remain, not trusted as a loop limit or a size to reserve.
    const std::vector<HostileCase> cases = {
        {"empty file", {}, "not recognized as workspace"},
        {"wrong magic", {'H', 'V', 'X', 7, 2, 0}, "not recognized as workspace"},
        {"old version", {'H', 'V', 'W', 6, 2, 0}, "not recognized as workspace"},
        {"newer version", {'H', 'V', 'W', 9, 2, 0}, "more new version"},
        {"huge count", V7({vaInt32, 0xFF, 0xFF, 0xFF, 0x7F}), "cannot fit"},
        {"negative count", V7({vaInt8, 0xFF}), "cannot fit"},
        {"count above windows present", V7({vaInt8, 3, vaString, 0}), "cannot fit"},
        {"count of wrong type", V7({vaString, 1, 'x'}), ""},
        {"unregistered class", V7Named("TNoSuchWindow"), "not a workspace window class"},
        {"streamable class that is no window", V7Named("TTestChart"), "not a workspace window class"},
        {"huge class name length", V7({vaInt8, 1, vaLString, 0xFF, 0xFF, 0xFF, 0x7F, 'T'}), ""},
        {"v8 huge count",
         {'H', 'V', 'W', 8,   'T', 'P', 'F', '0', 8,    'T',  'C',  'a',
          'r', 'r', 'i', 'e', 'r', 0,   0,   0,   0xFF, 0xFF, 0xFF, 0x7F},
         "cannot fit"},
        {"v8 block past the end", hugeBlock, "passes the end"},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.why);
        TWorkspace ws(&owner);
        owner.Active = &ws;
        TMemoryStream in(c.bytes);
        try {
            ws.LoadFromStream(in);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(ws.GetWindowCount(), 0);
        EXPECT_TRUE(owner.Forms.empty());
    }
    UnRegisterClass(TTestChart::staticMetaObject);
}

// A stream that claims a size far beyond the cap and holds nothing.
class THugeStream : public TStream {
public:
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override
    {
        // Moves without limits; seeking to the end gives the same claimed size as GetSize(),
        // whichever way a loader measures the stream.
        FPos = origin == soBeginning ? offset : origin == soCurrent ? FPos + offset : GetSize() + offset;
        return FPos;
    }
    // One byte above the cap, the smallest size that must be refused.
    int64_t GetSize() override { return TWorkspace::MaxFileSize + 1; }

private:
    int64_t FPos = 0;
};

TEST_F(WorkspaceFixture, OversizedFilesAreRefusedBeforeTheyAreRead)
{
    TWorkspace ws(&owner);
    THugeStream huge;
    EXPECT_THROW(ws.LoadFromStream(huge), EWorkspaceError);
    EXPECT_EQ(ws.GetWindowCount(), 0);
}

TEST_F(WorkspaceFixture, EveryTruncationFailsCleanlyOrLoadsWhole)
{
    const std::vector<uint8_t> file = SaveThree(true);
    const std::string tail = "TPF0\x08TCarrier";
    const auto it = std::search(file.rbegin(), file.rend(), tail.rbegin(), tail.rend());
    // Offset at which the params start, found as in the test that cuts them off; everything before
    // it belongs to the header and the windows.
    const size_t windowsEnd = static_cast<size_t>(file.rend() - it) - tail.size();
    for (size_t cut = 0; cut <= file.size(); ++cut) {
        SCOPED_TRACE(cut);
        TWorkspace ws(&owner);
        owner.Active = &ws;
        TMemoryStream in(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(cut)));
        bool loaded = false;
        try {
            ws.LoadFromStream(in);
            loaded = true;
        } catch (const Exception&) {
        }
        // Two lengths are valid: the full file, and the one that ends exactly where the params
        // begin, since version 7 may lack them. A cut elsewhere must throw and close the windows
        // that were already created.
        if (cut == file.size() || cut == windowsEnd) {
            EXPECT_TRUE(loaded);
            EXPECT_EQ(ws.GetWindowCount(), 3);
        } else {
            EXPECT_FALSE(loaded);
            EXPECT_EQ(ws.GetWindowCount(), 0);
            EXPECT_TRUE(owner.Forms.empty());
        }
        for (QWidget* w : std::vector<QWidget*>(owner.Forms))
            delete w;
    }
}

TEST_F(WorkspaceFixture, FailedSaveKeepsTheOldFile)
{
    TTempFolder temp("hv_ws");
    const std::string path = temp / "failed.hvw";
    TWorkspace ws(&owner);
    MakeThree(ws);
    ws.SaveToFile(path);
    TMemoryStream before;
    before.LoadFromFile(path);

    struct TBrokenWindow : TTestEmptyWindow {
        using TTestEmptyWindow::TTestEmptyWindow;
        // Fails in the middle of the workspace's save, which is when a writer working directly on
        // the target would already have destroyed it.
        void SaveToStream(TStream&) override { throw EWriteError("disk full"); }
    };
    auto* broken = new TBrokenWindow(nullptr);
    // Made with plain new, so it has to be given to both the owner and the workspace by hand.
    owner.Add(broken);
    ws.AddWindow(broken);
    EXPECT_THROW(ws.SaveToFile(path), EWriteError);
    TMemoryStream after;
    after.LoadFromFile(path);
    EXPECT_EQ(after.Bytes(), before.Bytes());
}

// A writer killed at any moment of a save leaves a file that reads whole.
TEST_F(WorkspaceFixture, SaveKilledBySigkillLeavesThePreviousFileReadable)
{
    TTempFolder temp("hv_ws");
    const std::string path = temp / "killed.hvw";
    TWorkspace ws(&owner);
    owner.Active = &ws;
    for (int i = 0; i < 50; ++i) {
        auto* w = owner.New<TTestSheetWindow>(QString("window %1").arg(i));
        w->Params.Color = i;
    }
    ws.SaveToFile(path);
    for (int round = 1; round <= 5; ++round) {
        // The inode number tells one file from the next: a save that puts a new file in place of
        // the old one changes it, while writing in place would not.
        struct stat st0 {};
        ASSERT_EQ(::stat(path.c_str(), &st0), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child saves until it is killed and never leaves this loop, so it cannot run on into
        // the parent's part of the test.
        if (pid == 0) {
            for (;;)
                ws.SaveToFile(path);
        }
        // Kill it after it has replaced the file a few times, mid-save or not.
        int replaced = 0;
        ino_t last = st0.st_ino;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Waits for 3 replacements in the first round and 15 in the fifth, so the kill falls at
        // different moments. Polling counts the changes it happens to see; the deadline ends the
        // wait if the child stops saving.
        while (replaced < round * 3 && std::chrono::steady_clock::now() < deadline) {
            struct stat st {};
            if (::stat(path.c_str(), &st) == 0 && st.st_ino != last) {
                last = st.st_ino;
                ++replaced;
            }
        }
        // Does not abort on a timeout, because the child must still be killed and waited for
        // below.
        EXPECT_EQ(replaced, round * 3) << "the writer did not save in time";
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Shows that the child was still saving when the signal came, and had not ended by itself.
        ASSERT_TRUE(WIFSIGNALED(status));

        // A second owner keeps the windows read here apart from the fifty that the next round's
        // child saves again.
        TTestWorkspaceOwner other;
        TWorkspace read(&other);
        other.Active = &read;
        TFileStream in(path, fmOpenRead);
        ASSERT_NO_THROW(read.LoadFromStream(in));
        EXPECT_EQ(read.GetWindowCount(), 50);
    }
}

} // namespace

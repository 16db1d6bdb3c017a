/*
 * Exercises file streams on real files inside a temporary folder that is made anew for each test.
 * The tests create files through a plain stream or a system call, open them through the stream
 * class under test, and then compare the stream's answers with what stat or lstat reports. Scopes
 * matter throughout: a stream holds its file and its sharing claim until it is destroyed, so inner
 * blocks end streams before the next open or check.
 */
#include "base/FileStreams.h"
#include "tests/TempFolder.h"

#include "platform/Exception.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FileStreams : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder has to exist before FDir is taken from it, and the helpers below build their
        // paths on FDir.
        FTemp = std::make_unique<TTempHome>("hvfs");
        FDir = FTemp->Path();
    }
    void TearDown() override
    {
        FTemp.reset();
    }
    std::string Path(const char* name) const { return FDir + "/" + name; }
    // The stream is closed when the helper returns, so it holds no claim on the file when a test
    // opens it next.
    void MakeFile(const std::string& path, const std::string& bytes)
    {
        TFileStream f(path, fmCreate);
        f.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    }
    // Asks the file system and not a stream, and gives -1 when stat fails, which the open-mode
    // table uses for a missing file.
    static int64_t SizeOf(const std::string& path)
    {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
    }

    std::unique_ptr<TTempHome> FTemp;
    std::string FDir;
};

} // namespace

// Each row starts from a file of 5 bytes or from none, so the size afterwards tells the outcomes
// apart: 5 is kept, 0 is emptied or new, and -1 is not created.
TEST_F(FileStreams, OpenModes)
{
    struct Case {
        const char* why;
        uint16_t mode;
        bool exists;
        bool opens;
        int64_t sizeAfter; // of a file that held 5 bytes; -1: no file
    } cases[] = {
        {"exclusive create empties an existing file", fmExCreateExclusive, true, true, 0},
        {"exclusive create makes a missing file", fmExCreateExclusive, false, true, 0},
        {"mode 0 opens an existing file to read", 0, true, true, 5},
        {"mode 0 refuses a missing file", 0, false, false, -1},
        {"create new refuses an existing file", fmExAccessReadWrite | fmExCreateNew, true, false, 5},
        {"create new makes a missing file", fmExAccessReadWrite | fmExCreateNew, false, true, 0},
        {"always create empties", fmExAccessWrite | fmExCreateAlways, true, true, 0},
        {"open always keeps the bytes", fmExAccessReadWrite | fmExOpenAlways, true, true, 5},
        {"open always makes a missing file", fmExAccessReadWrite | fmExOpenAlways, false, true, 0},
        {"truncate existing empties", fmExAccessWrite | fmExTruncateExisting, true, true, 0},
        {"truncate existing refuses a missing file", fmExAccessWrite | fmExTruncateExisting, false, false, -1},
        {"truncating takes write access", fmExAccessRead | fmExTruncateExisting, true, false, 5},
        {"creation value 6 does not exist", fmExAccessRead | 0x0600, true, false, 5},
        {"sharing value 9 does not exist", fmExAccessRead | 0x0090, true, false, 5},
    };
    for (const Case& c : cases) {
        const std::string path = Path("m.bin");
        ::unlink(path.c_str());
        if (c.exists)
            MakeFile(path, "12345");
        try {
            // The stream lives only inside the try block, so it is closed before the size on disk
            // is checked. An open that should have failed is caught by the check right after it.
            TFileStreamEx f(path, c.mode);
            EXPECT_TRUE(c.opens) << c.why;
            EXPECT_EQ(f.GetSize(), c.sizeAfter) << c.why;
        } catch (const EFOpenError& e) {
            EXPECT_FALSE(c.opens) << c.why;
            EXPECT_NE(std::string(e.what()).find("Cannot open file \"" + path + "\""), std::string::npos);
        }
        // This runs after failed opens too: a refused mode must neither empty an existing file nor
        // leave a new one behind.
        EXPECT_EQ(SizeOf(path), c.sizeAfter) << c.why;
    }
}

TEST_F(FileStreams, AccessAndSharing)
{
    const std::string path = Path("a.bin");
    MakeFile(path, "abc");
    {
        TFileStreamEx reader(path, fmExAccessRead | fmExShareReadWrite);
        char buf[3];
        EXPECT_EQ(reader.Read(buf, 3), 3);
        EXPECT_THROW(reader.Write(buf, 1), EOSError);
        // The second open succeeds because the first stream shares reading and writing, and this
        // one tolerates the first one's read access.
        TFileStreamEx other(path, fmExAccessReadWrite | fmExShareRead); // both share
        // A request for sole use has to fail while the two streams above are open.
        EXPECT_THROW(TFileStreamEx(path, fmExAccessRead | fmExShareNone), EFOpenError);
    }
    // Sole use is granted now because the block has closed both earlier streams.
    TFileStreamEx alone(path, fmExAccessWrite | fmExShareNone);
    char c = 0;
    // Reading without the right to do so returns 0 bytes, while writing without it, as tested
    // above, throws.
    EXPECT_EQ(alone.Read(&c, 1), 0); // no read access
    EXPECT_THROW(TFileStreamEx(path, fmExAccessRead | fmExShareReadWrite), EFOpenError);
}

TEST_F(FileStreams, SizeFollowsWritesNotSeeks)
{
    const std::string path = Path("s.bin");
    TFileStreamEx f(path, fmExCreateExclusive, faExSequentialScan);
    f.WriteBuffer("0123456789", 10);
    EXPECT_EQ(f.GetSize(), 10);
    // Seeking past the end is allowed and moves only the position; the size stays 10 until
    // something is written there.
    EXPECT_EQ(f.Seek(100, soBeginning), 100);
    EXPECT_EQ(f.GetSize(), 10);
    EXPECT_EQ(f.Seek(-4, soCurrent), 96);
    // One byte written at position 96 makes the file 97 bytes long, with a gap behind the first
    // 10.
    f.WriteBuffer("x", 1);
    EXPECT_EQ(f.GetSize(), 97);
    EXPECT_EQ(f.Seek(-2, soEnd), 95);
    // A 64-bit offset: past 4 GiB in a sparse file.
    const int64_t far = (int64_t(1) << 32) + 3;
    // The offset is 2^32 + 3, so arithmetic cut to 32 bits would land on position 3 instead.
    EXPECT_EQ(f.Seek(far, soBeginning), far);
    f.WriteBuffer("y", 1);
    EXPECT_EQ(f.GetSize(), far + 1);
    f.SetPosition(far);
    char c = 0;
    f.ReadBuffer(&c, 1);
    EXPECT_EQ(c, 'y');
    EXPECT_THROW(f.Seek(-1, soBeginning), EOSError);
    // Shrinking the file also pulls the position back to the new end, from far + 1 to 4.
    f.SetSize(4);
    EXPECT_EQ(f.GetSize(), 4);
    EXPECT_EQ(f.GetPosition(), 4);
    EXPECT_EQ(SizeOf(path), 4);
    f.SetPosition(0);
    char buf[8];
    // Asking for 8 bytes returns the 4 that exist; Read reports a short count without throwing.
    EXPECT_EQ(f.Read(buf, 8), 4);
}

TEST_F(FileStreams, TemporaryFileIsPrivateAndNeverFollowsALink)
{
    const std::string dir = TempDir();
    EXPECT_EQ(dir, FDir + "/tmp/");
    {
        TTemporaryFileStream t("work.tmp");
        t.WriteBuffer("abc", 3);
        EXPECT_EQ(t.FileName(), dir + "work.tmp");
    }
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link would show up as a link and not as its
    // target.
    ASSERT_EQ(::lstat((dir + "work.tmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 3); // kept after the stream ends

    // A link planted under the name is replaced, its target left alone.
    const std::string target = Path("victim");
    MakeFile(target, "keep");
    ASSERT_EQ(::symlink(target.c_str(), (dir + "planted").c_str()), 0);
    {
        TTemporaryFileStream t("planted");
        t.WriteBuffer("new", 3);
    }
    ASSERT_EQ(::lstat((dir + "planted").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The target still has its 4 bytes; writing through the link would have left the 3 bytes of
    // "new".
    EXPECT_EQ(SizeOf(target), 4);
    // An existing file of the name comes back empty.
    EXPECT_EQ(TTemporaryFileStream("work.tmp").GetSize(), 0);

    // Names that contain a path or stand for a folder are refused, which keeps the file directly
    // inside the temporary folder.
    for (const char* bad : {"../x", "a/b", "..", "/etc/passwd", "."})
        EXPECT_THROW(TTemporaryFileStream{bad}, EFCreateError) << bad;

    // Without a name each stream picks its own, and the two must differ while both are open.
    TTemporaryFileStream a, b;
    EXPECT_NE(a.FileName(), b.FileName());
    EXPECT_EQ(ExtractFileDir(a.FileName()) + "/", dir);
    ASSERT_EQ(::lstat(a.FileName().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FileStreams, ProgressComesBeforeEachTransfer)
{
    TProgressFileStream f(Path("p.bin"), fmCreate);
    std::vector<std::pair<int64_t, int64_t>> seen;
    // The handler captures the local vector by reference, so the vector must stay alive while the
    // stream can still report.
    f.OnProgress = [&](TProgressFileStream&, int64_t pos, int64_t size) { seen.emplace_back(pos, size); };
    f.WriteBuffer("abcd", 4);
    f.WriteBuffer("ef", 2);
    f.SetPosition(1);
    char buf[2];
    f.ReadBuffer(buf, 2);
    // Each pair is the position and size before the transfer: the second write starts at 4 of 4,
    // and the read starts at 1 of 6.
    EXPECT_EQ(seen, (std::vector<std::pair<int64_t, int64_t>>{{0, 0}, {4, 4}, {1, 6}}));
}

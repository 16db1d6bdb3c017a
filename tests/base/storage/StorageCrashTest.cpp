// Crash tests of the storage engine. A writer process is killed at each step
// of a commit (and of recovery): its writes survive in the system's cache.
// Then power is lost before each changing file operation of a commit and of
// the recovery after it, with unflushed writes dropped or torn and unflushed
// names lost or kept. Reopening must show the last committed state.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/base/storage/CrashFileSystem.h"
#include "tests/base/storage/StorageTestUtil.h"
#include "tests/StorageKill.h"
#include "base/storage/CompoundStream.h"

namespace {

std::string Pattern(size_t size, uint8_t seed)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = char(seed + i * 31 + i / 4080);
    return s;
}

const std::string StateA = Pattern(3 * 4080 + 100, 1);
const std::string StateB = Pattern(40 * 4080 + 7, 2);

void WriteStream(TCompoundStorage& s, TStorageTransaction* t, const std::string& name, const std::string& text)
{
    TCompoundStream st(s, t, false, name);
    st.SetSize(0);
    st.WriteBuffer(text.data(), int64_t(text.size()));
    st.Close();
}

std::string ReadStream(TCompoundStorage& s, const std::string& name)
{
    TCompoundStream st(s, nullptr, true, name);
    std::string text(size_t(st.GetSize()), '\0');
    st.ReadBuffer(text.data(), int64_t(text.size()));
    return text;
}

// State B in one transaction: "s" rewritten and grown, "t" created; then,
// when given, "s" rewritten in a second commit. Returns how many commits
// returned before the power went.
size_t CommitStateB(const std::string& file, const std::string* then = nullptr)
{
    size_t returned = 0;
    try {
        TCompoundStorage s(file, 16, 16 * 4096);
        TStorageTransactionGuard t(s);
        WriteStream(s, t.Get(), "s", StateB);
        WriteStream(s, t.Get(), "t", "new stream");
        t.Commit();
        returned = 1;
        if (then) {
            WriteStream(s, nullptr, "s", *then);
            returned = 2;
        }
    } catch (const std::exception&) {
    }
    return returned;
}

// Opens the file without the layer and checks it holds one of the states
// (the text of "s"; "t" exists from the second on), at least the one of the
// last commit that returned; a failed open or mixed state fails.
void ExpectOneOf(const std::string& file, const std::vector<std::string>& states, size_t atLeast,
                 const std::string& why)
{
    try {
        TCompoundStorage s(file, 16);
        const std::string text = ReadStream(s, "s");
        size_t state = 0;
        while (state < states.size() && !(text == states[state] && s.StreamExists("t") == (state > 0)))
            ++state;
        EXPECT_LT(state, states.size()) << why << ": none of the states";
        EXPECT_TRUE(state >= atLeast || state == states.size()) << why << ": a returned commit was lost";
        // The file stays usable: the next commit and reopen hold.
        WriteStream(s, nullptr, "u", "after");
    } catch (const std::exception& e) {
        ADD_FAILURE() << why << ": " << e.what();
        return;
    }
    TCompoundStorage s(file, 16);
    EXPECT_EQ(ReadStream(s, "u"), "after") << why;
}

void ExpectAOrB(const std::string& file, bool committed, const std::string& why)
{
    ExpectOneOf(file, {StateA, StateB}, committed ? 1 : 0, why);
}

using TLoss = TCrashFileSystem::TLoss;
const TLoss Losses[] = {
    {TCrashFileSystem::lwDropped, false},      {TCrashFileSystem::lwSomeSectors, false},
    {TCrashFileSystem::lwOtherSectors, false}, {TCrashFileSystem::lwDropped, true},
    {TCrashFileSystem::lwSomeSectors, true},   {TCrashFileSystem::lwOtherSectors, true},
};

std::string Describe(const TLoss& loss, uint64_t at)
{
    static const char* writes[] = {"dropped", "some sectors", "the other sectors"};
    return std::string("writes ") + writes[loss.Writes] + (loss.KeepNames ? ", names kept" : ", names lost") +
           ", power lost before operation " + std::to_string(at);
}

// A new storage file in the folder holding state A.
std::string MakeStateA(const TTempFolder& dir)
{
    const std::string file = dir.File("app.cds");
    TCompoundStorage s(file, 16);
    WriteStream(s, nullptr, "s", StateA);
    return file;
}

// The files of a folder by name, to lay the same start into a fresh folder
// for each step of a table.
using TFiles = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

TFiles FilesOf(const TTempFolder& dir)
{
    TFiles files;
    for (const std::string& name : dir.Names())
        files.emplace_back(name, ReadFileBytes(dir.File(name)));
    return files;
}

// A fresh folder holding files; returns its storage file.
std::string LayDown(const TTempFolder& dir, const TFiles& files)
{
    for (const auto& [name, bytes] : files)
        WriteFileBytes(dir.File(name), bytes);
    return dir.File("app.cds");
}

// The files of a storage in state A, made once.
const TFiles& StateAFiles()
{
    static const TFiles files = [] {
        TTempFolder dir{"hv-crash", "/dev/shm"};
        MakeStateA(dir);
        return FilesOf(dir);
    }();
    return files;
}

} // namespace

TEST(StorageCrash, KillAtEachStepOfACommitLeavesTheLastCommittedState)
{
    struct Case {
        TStorageStep step;
        bool committed;
        const char* why;
    } cases[] = {
        {ssJournalFlushed, false, "journal without header"},
        {ssJournalHeaderWritten, true, "the header write is the commit point"},
        {ssJournalHeaderFlushed, true, "journal complete, storage untouched"},
        {ssFirstPageCopied, true, "storage half written"},
        {ssPagesCopied, true, "storage written, not flushed"},
        {ssStorageFlushed, true, "journal not cleared yet"},
        {ssJournalCleared, true, "commit finished"},
    };
    for (const Case& c : cases) {
        TTempFolder dir{"hv-crash", "/dev/shm"};
        const std::string file = MakeStateA(dir);
        ASSERT_TRUE(KilledAt(c.step, [&] { CommitStateB(file); })) << c.why;
        TCompoundStorage s(file, 16);
        EXPECT_EQ(ReadStream(s, "s") == StateB, c.committed) << c.why;
        EXPECT_EQ(ReadStream(s, "s") == StateA, !c.committed) << c.why;
        EXPECT_EQ(s.StreamExists("t"), c.committed) << c.why;
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"app.cds"}) << c.why << ": journals deleted";
    }
}

TEST(StorageCrash, KillDuringRecoveryReplaysAgainAtTheNextOpen)
{
    for (TStorageStep step : {ssRecoveryReplayed, ssRecoveryFlushed}) {
        TTempFolder dir{"hv-crash", "/dev/shm"};
        const std::string file = MakeStateA(dir);
        ASSERT_TRUE(KilledAt(ssFirstPageCopied, [&] { CommitStateB(file); }));
        ASSERT_TRUE(KilledAt(step, [&] { TCompoundStorage s(file, 16); })) << step;
        TCompoundStorage s(file, 16);
        EXPECT_EQ(ReadStream(s, "s"), StateB) << step;
        EXPECT_TRUE(s.StreamExists("t")) << step;
    }
}

TEST(StorageCrash, CommittedJournalOnePageShortIsKeptAndTheOpenFails)
{
    TTempFolder dir{"hv-crash", "/dev/shm"};
    const std::string file = MakeStateA(dir);
    ASSERT_TRUE(KilledAt(ssJournalHeaderFlushed, [&] { CommitStateB(file); }));
    std::vector<std::string> names = dir.Names();
    ASSERT_EQ(names.size(), 2u);
    const std::string journal = dir.File(names[1]);
    std::vector<uint8_t> bytes = ReadFileBytes(journal);
    bytes.resize(bytes.size() - 4096); // one page short of its header's count
    WriteFileBytes(journal, bytes);

    EXPECT_THROW(TCompoundStorage(file, 16), EStorageError);
    EXPECT_EQ(dir.Names(), names) << "the journal is kept for repair";
}

// The layer itself: what a flush made lasting survives the loss and what
// came after it does not, also through a descriptor opened for writing only
// (as the page map's is).
TEST(StoragePowerLoss, TheLayerKeepsWhatAFlushMadeLastingThroughAWriteOnlyDescriptor)
{
    TTempFolder dir{"hv-crash", "/dev/shm"};
    const std::string file = dir.File("f");
    const std::string flushed = Pattern(3 * 512 + 20, 4), later = Pattern(600, 5);
    {
        TCrashFileSystem layer(0);
        TStorageFileSystem& fs = StorageFileSystem();
        const int fd = fs.Open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(fs.PWrite(fd, flushed.data(), flushed.size(), 0), ssize_t(flushed.size()));
        ASSERT_EQ(fs.DataSync(fd), 0);
        ASSERT_EQ(fs.PWrite(fd, later.data(), later.size(), 1000), ssize_t(later.size()));
        fs.Close(fd);
        layer.Materialize({TCrashFileSystem::lwDropped, true});
    }
    const std::vector<uint8_t> bytes = ReadFileBytes(file);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), flushed);
}

TEST(StoragePowerLoss, CommitHoldsTheLastCommittedStateAtEveryStep)
{
    for (const TLoss& loss : Losses) {
        for (uint64_t at = 1;; ++at) {
            TTempFolder dir{"hv-crash", "/dev/shm"};
            const std::string file = LayDown(dir, StateAFiles());
            bool committed, crashed;
            {
                TCrashFileSystem layer(at);
                committed = CommitStateB(file) > 0;
                crashed = layer.Crashed();
                layer.Materialize(loss);
            }
            ExpectAOrB(file, committed, Describe(loss, at));
            if (!crashed)
                break;
        }
    }
}

// The second commit overwrites the journal the first one left in place.
TEST(StoragePowerLoss, SuccessiveCommitsHoldAtEveryStep)
{
    const std::string stateC = Pattern(20 * 4080 + 3, 3);
    for (const TLoss& loss : Losses) {
        for (uint64_t at = 1;; ++at) {
            TTempFolder dir{"hv-crash", "/dev/shm"};
            const std::string file = LayDown(dir, StateAFiles());
            size_t returned;
            bool crashed;
            {
                TCrashFileSystem layer(at);
                returned = CommitStateB(file, &stateC);
                crashed = layer.Crashed();
                layer.Materialize(loss);
            }
            ExpectOneOf(file, {StateA, StateB, stateC}, returned, Describe(loss, at));
            if (!crashed)
                break;
        }
    }
}

namespace {

TCrashFileSystem* GLayer = nullptr;

void LoseAtCommitPoint(TStorageStep step)
{
    if (step == ssJournalHeaderFlushed && GLayer)
        GLayer->LosePower();
}

} // namespace

TEST(StoragePowerLoss, RecoveryHoldsTheCommitAtEveryStep)
{
    // A journal past its commit point, the storage file untouched: made once
    // and laid into a fresh folder for each step.
    TFiles journalled;
    {
        TTempFolder dir{"hv-crash", "/dev/shm"};
        const std::string file = LayDown(dir, StateAFiles());
        {
            TCrashFileSystem layer(0);
            GLayer = &layer;
            SetStorageFaultHook(LoseAtCommitPoint);
            EXPECT_FALSE(CommitStateB(file));
            SetStorageFaultHook(nullptr);
            GLayer = nullptr;
            layer.Materialize({TCrashFileSystem::lwDropped, false});
        }
        ASSERT_EQ(dir.Names().size(), 2u) << "the journal is on the disk";
        journalled = FilesOf(dir);
    }
    for (const TLoss& loss : Losses) {
        for (uint64_t at = 1;; ++at) {
            TTempFolder dir{"hv-crash", "/dev/shm"};
            const std::string file = LayDown(dir, journalled);
            bool crashed;
            {
                TCrashFileSystem layer(at);
                try {
                    TCompoundStorage s(file, 16);
                } catch (const std::exception&) {
                }
                crashed = layer.Crashed();
                layer.Materialize(loss);
            }
            ExpectAOrB(file, true, "recovery, " + Describe(loss, at));
            if (!crashed)
                break;
        }
    }
}

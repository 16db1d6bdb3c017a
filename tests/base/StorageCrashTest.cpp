// A writer process is killed at each step of a commit (and of recovery);
// reopening the file must show exactly the last committed state.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "StorageTestUtil.h"
#include "base/CompoundStream.h"

namespace {

// Set only in the forked child, so the parent's copy never changes and its own opens run without
// the hook.
TStorageStep GKillAt;

// SIGKILL cannot be caught: no destructor or handler gets to tidy the files before the parent
// looks at them.
void KillHook(TStorageStep step)
{
    if (step == GKillAt)
        ::raise(SIGKILL);
}

std::string Pattern(size_t size, uint8_t seed)
{
    std::string s(size, '\0');
    // One page of 4080 bytes further on, the value moves by 17 modulo 256: 16 from i * 31 and 1
    // from i / 4080. All 40 pages of state B therefore differ, and a misplaced page shows up in
    // the comparison.
    for (size_t i = 0; i < size; ++i)
        s[i] = char(seed + i * 31 + i / 4080);
    return s;
}

// State A: "s" holds 3 pages of one pattern. State B (one transaction):
// "s" rewritten and grown to 40 pages, "t" created.
const std::string StateA = Pattern(3 * 4080 + 100, 1);
const std::string StateB = Pattern(40 * 4080 + 7, 2);

void WriteStream(TCompoundStorage& s, TStorageTransaction* t, const std::string& name, const std::string& text)
{
    TCompoundStream st(s, t, false, name);
    // Drops the old content first, so nothing of a longer earlier text can remain behind the new
    // one.
    st.SetSize(0);
    st.WriteBuffer(text.data(), int64_t(text.size()));
}

std::string ReadStream(TCompoundStorage& s, const std::string& name)
{
    TCompoundStream st(s, nullptr, true, name);
    std::string text(size_t(st.GetSize()), '\0');
    st.ReadBuffer(text.data(), int64_t(text.size()));
    return text;
}

// Runs fn in a child process that the hook kills at step; true when it died so.
template <typename F> bool KilledAt(TStorageStep step, F fn)
{
    // The child leaves through _exit, so it never runs the test program's own exit handlers. If
    // the step is never reached it exits with 0, and after an exception with 2; both make the
    // result false, so a hook that did not fire cannot pass for a crash.
    const pid_t pid = ::fork();
    if (pid == 0) {
        GKillAt = step;
        SetStorageFaultHook(KillHook);
        try {
            fn();
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

void CommitStateB(const std::string& file)
{
    TCompoundStorage s(file, 16, 16 * 4096);
    TStorageTransaction* t = s.BeginTransaction();
    WriteStream(s, t, "s", StateB);
    WriteStream(s, t, "t", "new stream");
    s.CommitTransaction(t, true);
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
        {ssStorageFlushed, true, "journal not deleted yet"},
        {ssJournalDeleted, true, "commit finished"},
    };
    for (const Case& c : cases) {
        TTempFolder dir;
        const std::string file = dir.File("app.cds");
        {
            // The inner scope closes the storage before the fork, so state A is complete in the
            // file and the child opens it afresh.
            TCompoundStorage s(file, 16);
            WriteStream(s, nullptr, "s", StateA);
        }
        ASSERT_TRUE(KilledAt(c.step, [&] { CommitStateB(file); })) << c.why;
        // This open in the parent does the recovery that the checks below depend on.
        TCompoundStorage s(file, 16);
        // Both comparisons are needed: a mixture of old and new pages equals neither state and
        // fails one of the two.
        EXPECT_EQ(ReadStream(s, "s") == StateB, c.committed) << c.why;
        EXPECT_EQ(ReadStream(s, "s") == StateA, !c.committed) << c.why;
        EXPECT_EQ(s.StreamExists("t"), c.committed) << c.why;
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"app.cds"}) << c.why << ": journals deleted";
    }
}

TEST(StorageCrash, KillDuringRecoveryReplaysAgainAtTheNextOpen)
{
    for (TStorageStep step : {ssRecoveryReplayed, ssRecoveryFlushed}) {
        TTempFolder dir;
        const std::string file = dir.File("app.cds");
        {
            TCompoundStorage s(file, 16);
            WriteStream(s, nullptr, "s", StateA);
        }
        // The first child leaves a committed journal and a half-written storage. The second is
        // killed while its open recovers from that, so the third open must reach state B whatever
        // the second had already done.
        ASSERT_TRUE(KilledAt(ssFirstPageCopied, [&] { CommitStateB(file); }));
        ASSERT_TRUE(KilledAt(step, [&] { TCompoundStorage s(file, 16); })) << step;
        TCompoundStorage s(file, 16);
        EXPECT_EQ(ReadStream(s, "s"), StateB) << step;
        EXPECT_TRUE(s.StreamExists("t")) << step;
    }
}

TEST(StorageCrash, CommittedJournalOnePageShortIsKeptAndTheOpenFails)
{
    TTempFolder dir;
    const std::string file = dir.File("app.cds");
    {
        TCompoundStorage s(file, 16);
        WriteStream(s, nullptr, "s", StateA);
    }
    ASSERT_TRUE(KilledAt(ssJournalHeaderFlushed, [&] { CommitStateB(file); }));
    std::vector<std::string> names = dir.Names();
    // Names come sorted, which puts app.cds first and the journal at index 1.
    ASSERT_EQ(names.size(), 2u);
    const std::string journal = dir.File(names[1]);
    std::vector<uint8_t> bytes = ReadFileBytes(journal);
    bytes.resize(bytes.size() - 4096);  // one page short of its header's count
    WriteFileBytes(journal, bytes);

    // The header was written, so the transaction counts as committed. Opening with the old state
    // would silently lose it, hence the exception.
    EXPECT_THROW(TCompoundStorage(file, 16), EStorageError);
    EXPECT_EQ(dir.Names(), names) << "the journal is kept for repair";
}

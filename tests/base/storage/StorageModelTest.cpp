// Thousands of random operations on named streams, checked against an
// in-memory model, with commits and reopens in between. Seeded, so a
// failure repeats.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>

#include "tests/base/storage/StorageTestUtil.h"
#include "base/storage/CompoundStream.h"

namespace {

// Applies each operation to the storage and to plain byte vectors, then compares the two. At most
// one stream is open through FStream; its expected bytes live in FWorking and reach FCommitted
// only when it closes. Renames, deletes and listings happen only while no stream is open, so
// FCommitted is then the full expected content.
class TModelRun {
public:
    explicit TModelRun(uint32_t seed) : FRandom(seed) {}

    void Run(int operations)
    {
        // FStorage is null until this first call creates it.
        Reopen(false);
        for (int i = 0; i < operations; ++i) {
            SCOPED_TRACE("operation " + std::to_string(i));
            Step();
            // A failed ASSERT only leaves the function it stands in, so the loop has to stop here
            // before storage and model drift further apart.
            if (::testing::Test::HasFatalFailure())
                return;
        }
        CloseStream();
        // The last comparison runs on a storage opened without its page map file.
        Reopen(true);
        CheckAll();
    }

private:
    // Gives 0 to n - 1. n must not be 0, as n - 1 would wrap to the largest value.
    uint32_t Pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(FRandom); }

    std::string RandomName()
    {
        // Four prefixes with twelve numbers give just 48 names, so reopened streams and renames
        // onto a taken name come up often.
        static const char* prefixes[] = {"Strategy/", "Chart Template/", "!Strategy/", ""};
        return std::string(prefixes[Pick(4)]) + "n" + std::to_string(Pick(12));
    }

    std::string ExistingName()
    {
        // FCommitted must not be empty. The map is ordered, so the same seed finds the same name
        // again.
        auto it = FCommitted.begin();
        std::advance(it, Pick(uint32_t(FCommitted.size())));
        return it->first;
    }

    uint32_t RandomLength()
    {
        switch (Pick(20)) {
        // Gives 0, 1 or 2 bytes past 0, 4080 or 8160, so empty reads and writes occur too.
        case 0: return 4080 * Pick(3) + Pick(3) - 1 + 1; // near page boundaries
        case 1: return 20000 + Pick(60000);
        default: return Pick(3000);
        }
    }

    void Step()
    {
        // One draw picks the operation by ranges. While FCommitted is empty, draws 40 to 55 fall
        // through to Reopen, and after two big writes draw 62 falls through to CheckList.
        const uint32_t op = Pick(100);
        if (!FStream) {
            if (op < 40)
                OpenStream();
            else if (op < 50 && !FCommitted.empty())
                Rename();
            else if (op < 56 && !FCommitted.empty())
                Delete();
            else if (op < 62)
                Reopen(Pick(2) == 0);
            else if (op < 63 && FBigWrites < 2)
                BigWrite();
            else
                CheckList();
            return;
        }
        // Draws 75 to 99 close the stream, so on average three other operations run between
        // opening and closing.
        if (op < 30)
            Write();
        else if (op < 45)
            Seek();
        else if (op < 65)
            Read();
        else if (op < 75)
            Resize();
        else
            CloseStream();
    }

    void OpenStream()
    {
        // Two times in three an existing stream is taken, if there is one.
        FName = Pick(3) && !FCommitted.empty() ? ExistingName() : RandomName();
        FStream = std::make_unique<TCompoundStream>(*FStorage, nullptr, false, FName);
        // Indexing adds an empty entry for a new name, so a stream counts as existing once opened,
        // even if nothing is written to it.
        FWorking = FCommitted[FName];
        FPosition = 0;
        ASSERT_EQ(FStream->GetSize(), int64_t(FWorking.size()));
    }

    void CloseStream()
    {
        // Run and Reopen call this whether or not a stream is open.
        if (!FStream)
            return;
        FStream.reset();
        FCommitted[FName] = FWorking;
    }

    void Write()
    {
        std::vector<uint8_t> data(RandomLength());
        for (uint8_t& b : data)
            b = uint8_t(FRandom());
        FStream->WriteBuffer(data.data(), int64_t(data.size()));
        // A write beyond the end must fill the gap with zeros: with size 100 and position 150, 10
        // bytes give size 160 and zeros at 100 to 149. The model grows to the position even when
        // the data is empty.
        if (FPosition + data.size() > FWorking.size())
            FWorking.resize(FPosition + data.size(), 0);
        std::copy(data.begin(), data.end(), FWorking.begin() + FPosition);
        FPosition += data.size();
        ASSERT_EQ(FStream->GetPosition(), int64_t(FPosition));
    }

    void Seek()
    {
        const int64_t size = int64_t(FWorking.size());
        // One time in four the target is up to 4999 bytes past the end; otherwise it is between 0
        // and the size, both included. Seeking alone does not change the size in the model.
        const int64_t target = Pick(4) == 0 ? size + Pick(5000) : (size ? Pick(uint32_t(size) + 1) : 0);
        switch (Pick(3)) {
        case 0: EXPECT_EQ(FStream->Seek(target, soBeginning), target); break;
        case 1: EXPECT_EQ(FStream->Seek(target - int64_t(FPosition), soCurrent), target); break;
        default: EXPECT_EQ(FStream->Seek(target - size, soEnd), target);
        }
        FPosition = size_t(target);
    }

    void Read()
    {
        std::vector<uint8_t> got(RandomLength());
        const int64_t n = FStream->Read(got.data(), int64_t(got.size()));
        // Reads stop at the end: with size 100 and position 90, asking for 50 expects 10. The
        // first test keeps the unsigned subtraction from wrapping when the position is past the
        // end.
        const size_t expected = FPosition >= FWorking.size() ? 0 : std::min(got.size(), FWorking.size() - FPosition);
        ASSERT_EQ(n, int64_t(expected));
        ASSERT_TRUE(std::equal(got.begin(), got.begin() + n, FWorking.begin() + FPosition));
        FPosition += size_t(n);
    }

    void Resize()
    {
        const size_t size = Pick(3) == 0 ? 0 : Pick(uint32_t(FWorking.size()) * 2 + 9000);
        FStream->SetSize(int64_t(size));
        if (size != FWorking.size()) // an unchanged size leaves the position alone
            FPosition = std::min(FPosition, size);
        FWorking.resize(size, 0);
        ASSERT_EQ(FStream->GetSize(), int64_t(size));
        ASSERT_EQ(FStream->GetPosition(), int64_t(FPosition));
    }

    // Crosses the index-page rollover of 4096-byte pages.
    void BigWrite()
    {
        const std::string name = "big" + std::to_string(Pick(2));
        // 1019 * 4080 bytes fill one index page; the extra 0 to 12239 bytes reach up to three data
        // pages into the second.
        std::vector<uint8_t> data(1019 * 4080 + Pick(3 * 4080));
        // The value depends on the offset, so neighbouring data pages differ by about 48 at the
        // same place and a swap would show.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 13 + FRandom() % 2);
        TCompoundStream st(*FStorage, nullptr, false, name);
        // The name may exist from an earlier big write, whose bytes must not remain.
        st.SetSize(0);
        st.WriteBuffer(data.data(), int64_t(data.size()));
        FCommitted[name] = std::move(data);
        ++FBigWrites;
    }

    void Rename()
    {
        const std::string from = ExistingName();
        const std::string to = RandomName();
        if (from == to)
            return;
        // Renaming onto a taken name must throw and leave both streams as they were, so the model
        // is not changed.
        if (FCommitted.count(to)) {
            EXPECT_THROW(FStorage->RenameStream(from, to), EHashListError);
            return;
        }
        FStorage->RenameStream(from, to);
        FCommitted[to] = std::move(FCommitted[from]);
        FCommitted.erase(from);
    }

    void Delete()
    {
        const std::string name = ExistingName();
        FStorage->DeleteStream(name);
        FCommitted.erase(name);
        EXPECT_FALSE(FStorage->StreamExists(name));
    }

    void Reopen(bool dropMap)
    {
        CloseStream();
        // The old storage must be gone before its map file is removed and before a second one
        // opens the same file.
        FStorage.reset();
        if (dropMap)
            ::unlink(PageMapFileName(FFolder.File("model.cds")).c_str());
        FStorage = std::make_unique<TCompoundStorage>(FFolder.File("model.cds"), 64, 409600);
        CheckList();
    }

    void CheckList()
    {
        std::vector<std::string> names;
        FStorage->ListStreams("*", names);
        // Sorted, so the listing order does not matter; FCommitted already yields its names in
        // this order.
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected;
        for (auto& [name, bytes] : FCommitted)
            expected.push_back(name);
        ASSERT_EQ(names, expected);
    }

    void CheckAll()
    {
        CheckList();
        for (auto& [name, bytes] : FCommitted) {
            TCompoundStream st(*FStorage, nullptr, true, name);
            ASSERT_EQ(st.GetSize(), int64_t(bytes.size())) << name;
            std::vector<uint8_t> got(bytes.size());
            st.ReadBuffer(got.data(), int64_t(got.size()));
            ASSERT_TRUE(got == bytes) << name;
        }
    }

    // The single source of randomness, so the seed fixes the run.
    std::mt19937 FRandom;
    // Memory-backed when the system has it: this test checks behaviour, not
    // durability, and thousands of commits would wait on the disk.
    TTempFolder FFolder{"hvstorage", "/dev/shm"};
    // Members are destroyed in reverse order: the stream before the storage, and the storage
    // before its folder. This matters when a failed run ends with a stream still open.
    std::unique_ptr<TCompoundStorage> FStorage;
    std::map<std::string, std::vector<uint8_t>> FCommitted;
    std::unique_ptr<TCompoundStream> FStream;
    std::string FName;
    std::vector<uint8_t> FWorking;
    size_t FPosition = 0;
    int FBigWrites = 0;
};

} // namespace

TEST(StorageModel, RandomOperationsMatchTheModel)
{
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Each seed gets a new object, and with it a new folder and an empty model.
        TModelRun(seed).Run(1000);
        if (HasFatalFailure())
            return;
    }
}

// Symbol collections and their file collect.dat.
#include "SampleData.h"

#include "localfeed/storage/LocalCollections.h"
#include "localfeed/storage/LocalRequests.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace localfeed::test {

namespace {

// collect.dat bytes built by hand from the format's description.
struct TBytes {
    std::vector<uint8_t> B;
    TBytes& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            B.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    TBytes& Raw(const std::string& s)
    {
        B.insert(B.end(), s.begin(), s.end());
        return *this;
    }
    TBytes& Str(const std::string& s)
    {
        B.push_back(6);
        B.push_back(uint8_t(s.size()));
        return Raw(s);
    }
    TBytes& Int8(int8_t v)
    {
        B.push_back(2);
        B.push_back(uint8_t(v));
        return *this;
    }
    TBytes& Entry(const std::string& desc, const std::string& name, int8_t format, const std::string& source)
    {
        return Str(desc).Str(name).Int8(format).Str(source);
    }
};

TEST(Collections, FileBytes)
{
    TLocalCollections c;
    c.Add("B");
    c.Add("A");
    c.AddSymbol(c.IndexOf("B"), {"ORVA", "Orvala", lsfMetaStock, "/ms"});
    c.AddSymbol(c.IndexOf("A"), {"CLZ24", "Crude", lsfCSI, "/csi"});
    const std::string longText(300, 'x');
    c.AddSymbol(c.IndexOf("A"), {"KSTR", longText, lsfMetaStock, "/ms"});

    // Two collections named B and A are written as A then B.
    TBytes expected;
    expected.U32(6).Raw("A\r\nB\r\n");
    expected.U32(2).Entry("Crude", "CLZ24", 1,
                          "/csi"); // lsfCSI: the bytes 2 and 1
    expected.B.push_back(12);      // a 300-character description: the long string form
    expected.U32(300).Raw(longText).Str("KSTR").Int8(0).Str("/ms");
    expected.U32(1).Entry("Orvala", "ORVA", 0, "/ms");
    EXPECT_EQ(c.Save(), expected.B);

    const TLocalCollections back = TLocalCollections::Load(expected.B);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Items(0).Name, "A");
    EXPECT_EQ(back.Items(0).Symbols, c.Items(0).Symbols);
    EXPECT_EQ(back.Items(1).Symbols, c.Items(1).Symbols);
    EXPECT_EQ(TLocalCollections::Load(TBytes().U32(0).B).Count(), 0);
}

TEST(Collections, DamagedFilesRaiseStreamErrors)
{
    const auto good = TBytes().U32(3).Raw("A\r\n").U32(1).Entry("d", "n", 0, "s").B;
    struct {
        const char* Why;
        std::vector<uint8_t> Bytes;
    } cases[] = {
        {"shorter than the length of the names", TBytes().U32(10).Raw("A\r\n").B},
        {"a count beyond the bytes", TBytes().U32(3).Raw("A\r\n").U32(0x40000000).B},
        {"ends inside an entry", std::vector<uint8_t>(good.begin(), good.end() - 2)},
        {"an integer where a string belongs", TBytes().U32(3).Raw("A\r\n").U32(1).Int8(1).B},
        {"a string where the format belongs", TBytes().U32(3).Raw("A\r\n").U32(1).Str("d").Str("n").Str("0").B},
        {"a long string longer than the file",
         [] {
             auto b = TBytes().U32(3).Raw("A\r\n").U32(1).B;
             b.push_back(12);
             return TBytes{b}.U32(0xFFFFFFF0).B;
         }()},
        {"an unknown format", TBytes().U32(3).Raw("A\r\n").U32(1).Entry("d", "n", 7, "s").B},
        {"no count", TBytes().U32(3).Raw("A\r\n").B},
    };
    EXPECT_NO_THROW(TLocalCollections::Load(good));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_THROW(TLocalCollections::Load(c.Bytes), EReadError);
    }
}

TEST(Collections, AddRemoveRenameAndReorder)
{
    TLocalCollections c;
    EXPECT_EQ(c.Add("Metals"), 0);
    EXPECT_EQ(c.Add("energy"), 0); // sorted ignoring case
    EXPECT_THROW(c.Add("ENERGY"), ECollectionError);
    const int metals = c.IndexOf("metals");
    ASSERT_EQ(metals, 1);
    c.AddSymbol(metals, {"GC", "Gold", lsfCSI, "/csi"});
    c.AddSymbol(metals, {"SI", "Silver", lsfCSI, "/csi"});
    c.AddSymbol(metals, {"HG", "Copper", lsfCSI, "/csi"});
    c.MoveSymbol(metals, 2, 0);
    const auto names = [&](int i) {
        std::string s;
        for (const auto& e : c.Items(i).Symbols)
            s += e.Name + " ";
        return s;
    };
    EXPECT_EQ(names(metals), "HG GC SI ");
    c.DeleteSymbol(metals, 1);
    EXPECT_EQ(names(metals), "HG SI ");
    EXPECT_EQ(c.Rename(metals, "Base metals"),
              0); // moves to its sorted place with its symbols
    EXPECT_EQ(names(0), "HG SI ");
    EXPECT_THROW(c.Rename(0, "Energy"), ECollectionError);
    EXPECT_EQ(c.Rename(0, "BASE METALS"), 0); // its own name in another case
    c.Delete(1);
    EXPECT_EQ(c.Count(), 1);
    EXPECT_THROW(c.MoveSymbol(0, 0, 5), EListError);
    EXPECT_THROW(c.Delete(3), EListError);
}

// A collect.dat written the old way, whose entries gave "|1|0" identifiers:
// the identifiers now carry the entry's own periodicity and open its history,
// while an old identifier still reads as it is.
TEST(Collections, OldFilesResolveToTheRealEntries)
{
    TTempFolder tmp;
    const std::string ms = SampleMetaStock();
    WriteBytes(tmp / "collect.dat", TBytes()
                                        .U32(8)
                                        .Raw("Stocks\r\n")
                                        .U32(4)
                                        .Entry("Kestrel Mining Corporation", "KSTR", 0, ms)
                                        .Entry("Orvala Industries", "ORVA", 0, ms)
                                        .Entry("Crude Oil Dec 24", "CLZ24", 1, SampleCSI())
                                        .Entry("Gone", "GONE", 0, ms)
                                        .B);
    const TLocalCollections c = TLocalCollections::LoadFromFile(tmp / "collect.dat");
    ASSERT_EQ(c.Count(), 1);
    const auto& s = c.Items(0).Symbols;
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(CollectionSymbolIdent(s[0]), "MetaStock|" + ms + "|KSTR|2|0");
    // ORVA has daily, 5-minute and tick entries of one description: the first.
    EXPECT_EQ(CollectionSymbolIdent(s[1]), "MetaStock|" + ms + "|ORVA|2|0");
    EXPECT_EQ(CollectionSymbolIdent(s[2]), "CSI|" + SampleCSI() + "|CLZ24|1|0");
    EXPECT_EQ(CollectionSymbolIdent(s[3]),
              "MetaStock|" + ms + "|GONE|1|0"); // not found: the old form

    struct TCount : ILocalHistorySink {
        int Bars = 0;
        void Begin() override {}
        void Bar(const TLocalBar&) override { ++Bars; }
        void Finish() override {}
    };
    TCount daily, ticks, csi;
    SendLocalHistory(ParseLocalIdent(CollectionSymbolIdent(s[1])), {true, 10, 0}, daily);
    EXPECT_EQ(daily.Bars, 10);
    SendLocalHistory(ParseLocalIdent("MetaStock|" + ms + "|ORVA|1|0"), {true, 10, 0}, ticks); // the tick entry
    EXPECT_EQ(ticks.Bars, 10);
    SendLocalHistory(ParseLocalIdent(CollectionSymbolIdent(s[2])), {true, 10, 0}, csi);
    EXPECT_GT(csi.Bars, 1000);

    // Saved again, the file keeps its bytes.
    c.SaveToFile(tmp / "again.dat");
    EXPECT_EQ(ReadBytes(tmp / "again.dat"), ReadBytes(tmp / "collect.dat"));
}

// A save killed while it writes (here by the file-size limit, whose signal
// ends the process) leaves the old file as it was.
TEST(Collections, ASaveKilledHalfWayLeavesTheOldFile)
{
    TTempFolder tmp;
    const std::string file = tmp / "collect.dat";
    TLocalCollections old;
    old.Add("Old");
    old.AddSymbol(0, {"ORVA", "Orvala Industries", lsfMetaStock, "/ms"});
    old.SaveToFile(file);
    const auto before = ReadBytes(file);

    TLocalCollections big;
    big.Add("Big");
    for (int i = 0; i < 20000; ++i)
        big.AddSymbol(0, {"S" + std::to_string(i), std::string(100, 'd'), lsfCSI, "/csi"});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        big.SaveToFile(file);
        ::_exit(0); // not reached: the write beyond the limit ends the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not cut";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_EQ(TLocalCollections::LoadFromFile(file).Items(0).Symbols, old.Items(0).Symbols);
}

} // namespace

} // namespace localfeed::test

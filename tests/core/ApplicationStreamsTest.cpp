// The application data and the strategy and template streams in the storage
// file: saved, renamed, deleted and read back after the file is reopened, and
// a save cut off by SIGKILL at each step of its commit.
#include "tests/StorageKill.h"
#include "tests/TempFolder.h"

#include "base/storage/CompoundStorage.h"
#include "base/storage/CompoundStream.h"
#include "core/ApplicationData.h"
#include "core/ApplicationStreams.h"
#include "core/StoredStrategy.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Writes Body as bare bytes, with no length or header in front, so a stream read back must equal
// Body exactly. The members are public so that a test can change Body between two saves of the
// same strategy.
class TFakeStrategy : public IStoredStrategy {
public:
    TFakeStrategy(std::string name, std::string body, uint8_t flag)
        : Name(std::move(name)), Body(std::move(body)), Flag(flag)
    {
    }
    std::string StrategyName() const override { return Name; }
    void WriteToStream(TStream& s) override { s.WriteBuffer(Body.data(), int64_t(Body.size())); }
    uint8_t GetRulesEventTypes() const override { return Flag; }
    std::string Name, Body;
    uint8_t Flag;
};

// Returns the whole content of a stream wherever its position stands, by taking the size first and
// rewinding before the read. The position is left at the end.
std::string Text(TStream& s)
{
    std::string out(size_t(s.GetSize()), '\0');
    s.SetPosition(0);
    // An empty stream skips the read and gives "", which is what the check on a missing strategy
    // relies on.
    if (!out.empty())
        s.ReadBuffer(out.data(), int64_t(out.size()));
    return out;
}

class StreamsTest : public ::testing::Test {
protected:
    void SetUp() override { Open(); }
    void TearDown() override { Close(); }
    // The storage has to exist before the streams object that is built on it.
    void Open()
    {
        Storage = std::make_unique<TCompoundStorage>(File(), 4096, 409600);
        Streams = std::make_unique<TApplicationStreams>(*Storage);
    }
    void Close()
    {
        // Reverse order of Open: the streams object works on *Storage and must go first.
        Streams.reset();
        Storage.reset();
    }
    // Drops both objects and builds new ones, so that what is read next comes from the file and
    // not from state kept in memory.
    void Reopen()
    {
        Close();
        Open();
    }
    std::string File() const { return Dir + "/console.cds"; }
    std::vector<std::string> Strategies()
    {
        std::vector<std::string> names;
        Streams->GetStrategyNames(names);
        std::sort(names.begin(), names.end()); // the storage's order is its own
        return names;
    }
    std::string Strategy(const std::string& name)
    {
        TMemoryStream m;
        Streams->ReadStrategy(m, name);
        return Text(m);
    }

    // Home must stay declared before Dir, since members are initialised in declaration order and
    // Dir takes its value from Home. The two pointers come last and so are destroyed before the
    // folder object.
    TTempHome Home{"hv-streams"};
    const std::string Dir = Home.Path();
    std::unique_ptr<TCompoundStorage> Storage;
    std::unique_ptr<TApplicationStreams> Streams;
};

void FillData(TApplicationData& data)
{
    TAlert* a = data.Alerts()->Add();
    a->SymbolIdent = "MRVT";
    a->DataFeed = "{7E57FEED-0001-4000-8000-000000000001}";
    a->Field = TAlert::atBid;
    a->Operation = TAlert::aoLestEq;
    // 101.25 and the .5 in the journal times have exact binary forms, so the tests can compare
    // them with EXPECT_EQ and need no tolerance.
    a->Value = 101.25;
    a->Detecting = true;
    a->Address = "me@example.org";
    TSymbolGroup* g = data.SymbolList()->Add();
    g->Caption = "Tech";
    TSymbolGroupItem* item = g->Items()->Add();
    item->Ident = "IVR";
    item->Description = QString::fromUtf8("Büro");
    data.Journal()->AddNewest("first", 46000.5, 2);
    data.Journal()->AddNewest("second", 46001.5, 1);
    data.FavoriteWorkspaces() = {"/home/u/a.hvw", "/home/u/b.hvw"};
}

TEST_F(StreamsTest, ApplicationDataReadsBackAfterReopening)
{
    TApplicationData empty;
    EXPECT_FALSE(Streams->ReadApplicationData(empty)); // a first start reads nothing and does not fail

    TApplicationData data;
    FillData(data);
    // FillData sets no Ident on the group, so this one was made when the group was added. 38
    // characters is the length of a GUID in braces, like the feed string in FillData. Finding the
    // same ident after the reopen shows that it is stored and not made anew on reading.
    const std::string ident = data.SymbolList()->GetItem(0)->Ident;
    ASSERT_EQ(ident.size(), 38u);
    Streams->SaveApplicationData(data);
    Reopen();

    TApplicationData back;
    ASSERT_TRUE(Streams->ReadApplicationData(back));
    ASSERT_EQ(back.Alerts()->Count(), 1);
    const TAlert* a = back.Alerts()->GetItem(0);
    EXPECT_EQ(a->SymbolIdent, "MRVT");
    EXPECT_EQ(a->Field, TAlert::atBid);
    EXPECT_EQ(a->Operation, TAlert::aoLestEq);
    EXPECT_EQ(a->Value, 101.25);
    EXPECT_TRUE(a->Detecting);
    EXPECT_EQ(a->Address, "me@example.org");
    EXPECT_TRUE(back.Alerts()->Exists("{7E57FEED-0001-4000-8000-000000000001}", "MRVT"));
    // The symbol is matched with regard to case.
    EXPECT_FALSE(back.Alerts()->Exists("{7E57FEED-0001-4000-8000-000000000001}", "mrvt"));
    ASSERT_EQ(back.SymbolList()->Count(), 1);
    EXPECT_EQ(back.SymbolList()->GetItem(0)->Caption, "Tech");
    EXPECT_EQ(back.SymbolList()->IndexOfIdent(ident), 0);
    EXPECT_EQ(back.SymbolList()->GetItem(0)->Items()->IndexOf("IVR", ""), 0);
    EXPECT_EQ(back.SymbolList()->GetItem(0)->Items()->GetItem(0)->Description, QString::fromUtf8("Büro"));
    ASSERT_EQ(back.Journal()->Count(), 2);
    EXPECT_EQ(back.Journal()->GetItem(0)->Text, "second"); // newest first
    EXPECT_EQ(back.Journal()->GetItem(1)->Created, 46000.5);
    EXPECT_EQ(back.Journal()->GetItem(1)->Kind, 2);
    EXPECT_EQ(back.FavoriteWorkspaces(), data.FavoriteWorkspaces());
}

TEST_F(StreamsTest, JournalKeepsTheNewest39AndTellsListenersOncePerMessage)
{
    struct TCounter : IUpdateListener {
        void UpdateNotify() override { ++Count; }
        int Count = 0;
    };
    TApplicationData data;
    auto counter = std::make_shared<TCounter>();
    data.Journal()->Notifier().AddListener(counter);
    for (int i = 0; i < 45; ++i)
        data.Journal()->AddNewest(QString::number(i), 46000 + i, 0);
    // The last six adds each push an old message out as well, yet that causes no extra
    // notification: 45 adds, 45 calls.
    EXPECT_EQ(counter->Count, 45);
    ASSERT_EQ(data.Journal()->Count(), 39);
    EXPECT_EQ(data.Journal()->GetItem(0)->Text, "44");
    // Of the messages 0 to 44, the oldest six (0 to 5) are gone. Index 0 holds "44" and index 38
    // holds 44 - 38 = "6".
    EXPECT_EQ(data.Journal()->GetItem(38)->Text, "6");
}

TEST_F(StreamsTest, StrategiesAndTheirFlagsAreSavedRenamedAndDeleted)
{
    TFakeStrategy a("Alpha", "alpha body", 0x05), b("Beta", "beta body", 0x02);
    Streams->WriteStrategy(a);
    Streams->WriteStrategy(b);
    // The new body has 8 bytes and the old one 10. If only the front were overwritten, the stream
    // would read "alpha v2dy".
    a.Body = "alpha v2"; // a rewrite replaces the whole stream
    Streams->WriteStrategy(a);
    Reopen();
    EXPECT_EQ(Strategies(), (std::vector<std::string>{"Alpha", "Beta"})); // no "!Strategy/" names
    EXPECT_EQ(Strategy("Alpha"), "alpha v2");
    EXPECT_EQ(Streams->GetStrategyFlag("Alpha"), 0x05);
    EXPECT_TRUE(Streams->StrategyExists("Beta"));

    Streams->RenameStrategy("Alpha", "Gamma");
    EXPECT_THROW(Streams->RenameStrategy("Gamma", "Beta"), Exception); // the name is taken
    Reopen();
    EXPECT_EQ(Strategies(), (std::vector<std::string>{"Beta", "Gamma"}));
    EXPECT_EQ(Strategy("Gamma"), "alpha v2");
    EXPECT_EQ(Streams->GetStrategyFlag("Gamma"), 0x05); // the flag followed the rename
    // A strategy without a flag reads as 0, so this alone can't tell a removed flag from a stored
    // zero. The StreamExists check on the "!Strategy/" name, where the flag is kept, settles it.
    EXPECT_EQ(Streams->GetStrategyFlag("Alpha"), 0);
    EXPECT_FALSE(Storage->StreamExists("!Strategy/Alpha"));
    EXPECT_EQ(Strategy("Beta"), "beta body"); // the refused rename changed nothing

    Streams->DeleteStrategy("Gamma");
    Reopen();
    EXPECT_EQ(Strategies(), (std::vector<std::string>{"Beta"}));
    EXPECT_FALSE(Storage->StreamExists("!Strategy/Gamma")); // the flag went with it
    EXPECT_EQ(Streams->GetStrategyFlag("Gamma"), 0);
    EXPECT_EQ(Strategy("Gamma"), ""); // reading a missing strategy gives nothing
    EXPECT_FALSE(Storage->StreamExists("Strategy/Gamma")); // and does not create it
}

TEST_F(StreamsTest, ChartTemplatesAreReplacedWhole)
{
    TMemoryStream longer, shorter;
    longer.WriteBuffer("0123456789", 10);
    shorter.WriteBuffer("abc", 3);
    Streams->WriteChartTemplate(longer, "Daily");
    // The 3 bytes replace 10 under the same name; leftovers would show as "abc3456789". Both
    // source streams still stand at their end after WriteBuffer, so the save must not depend on
    // the caller rewinding them.
    Streams->WriteChartTemplate(shorter, "Daily");
    Streams->WriteChartTemplate(longer, "Weekly");
    Reopen();
    TMemoryStream m;
    Streams->ReadChartTemplate(m, "Daily");
    EXPECT_EQ(Text(m), "abc"); // exactly the new length
    std::vector<std::string> names;
    Streams->GetChartTemplateNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Daily", "Weekly"}));
    Streams->DeleteChartTemplate("Daily");
    // The vector still holds both names from the call above. The result with "Weekly" alone shows
    // that the call replaces the content and does not append to it.
    Streams->GetChartTemplateNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Weekly"}));
    EXPECT_THROW(Streams->WriteChartTemplate(longer, std::string(240, 'x')), EStorageError);
}

// ---- a save cut off by SIGKILL


TEST_F(StreamsTest, SaveKilledMidwayReopensWithTheLastSavedState)
{
    struct TCase {
        TStorageStep Step;
        bool NewState; // the kill came after the commit point
    };
    // The commit point is the write of the journal header. Before it the old state must come back,
    // and from it on the new one, even if no page has been copied yet. The header counts once
    // written, before its flush, because SIGKILL ends the process but not the kernel, which keeps
    // the data already written.
    const TCase cases[] = {
        {ssJournalFlushed, false},     {ssJournalHeaderWritten, true}, {ssJournalHeaderFlushed, true},
        {ssFirstPageCopied, true},     {ssPagesCopied, true},          {ssStorageFlushed, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.Step));
        // The file must be closed before it is removed, so that each case starts from a new
        // storage and not from what the previous case left.
        Close();
        std::system(("rm -f '" + Dir + "'/*").c_str());
        Open();
        TApplicationData old;
        old.Journal()->AddNewest("old", 46000, 0);
        Streams->SaveApplicationData(old);
        TFakeStrategy s("S", std::string(20000, 'o'), 1);
        Streams->WriteStrategy(s);
        // The killed code opens the storage itself, so this process must not hold it open
        // meanwhile.
        Close();

        // SIGKILL can't be caught, so the lambda has to run in another process for the test to go
        // on. The Storage and Streams it creates are not seen here, and both pointers stay null
        // until the Open below.
        ASSERT_TRUE(KilledAt(c.Step, [&] {
            Open();
            TFakeStrategy n("S", std::string(30000, 'n'), 2);
            Streams->WriteStrategy(n); // killed in here
        }));
        // The second save starts on the file as the first kill left it. Its Open therefore already
        // has to cope with an interrupted commit before a new one is begun and cut off at the same
        // step.
        ASSERT_TRUE(KilledAt(c.Step, [&] {
            Open();
            TApplicationData data;
            // 39 messages fill the journal to its limit without pushing any out. This journal
            // never read the stored one, so "old" is not in it, and the count alone tells the
            // states apart: 39 or 1.
            for (int i = 0; i < 39; ++i)
                data.Journal()->AddNewest(QString(200, QChar('n')), 46000 + i, 0);
            Streams->SaveApplicationData(data);
        }));
        Open();
        TApplicationData back;
        ASSERT_TRUE(Streams->ReadApplicationData(back));
        if (c.NewState) {
            EXPECT_EQ(back.Journal()->Count(), 39);
            // Body and flag lie in separate streams but belong to one save, so they must agree:
            // 30000 times 'n' with flag 2, or 20000 times 'o' with flag 1. A mixture would mean
            // that the commit was split.
            EXPECT_EQ(Strategy("S"), std::string(30000, 'n'));
            EXPECT_EQ(Streams->GetStrategyFlag("S"), 2);
        } else {
            ASSERT_EQ(back.Journal()->Count(), 1);
            EXPECT_EQ(back.Journal()->GetItem(0)->Text, "old");
            EXPECT_EQ(Strategy("S"), std::string(20000, 'o'));
            EXPECT_EQ(Streams->GetStrategyFlag("S"), 1);
        }
    }
}

} // namespace

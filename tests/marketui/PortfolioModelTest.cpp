// The paper portfolio's replay: journals of partial sells, oversells,
// fractional quantities, shorts and covers, and impossible stored sequences,
// each replayed by the model and by an independent Python replay that must
// agree on positions, tranches, cash and skipped entries; the checks of new
// transactions; and the journal through the workspace stream.
#include "marketui/PortfolioModel.h"
#include "base/Carrier.h"
#include "platform/Stream.h"
#include "tests/WidgetApp.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

// One row of a test journal. The case tables fill it by position, so the order of the members
// matters. Feed comes last with a default, which lets rows omit it unless a case needs a second
// feed. A cash entry carries its amount in Quantity and leaves Price and Commission at 0.
struct TEntry {
    TTransactionKind Kind;
    const char* Ident;
    double Quantity, Price, Commission;
    const char* Feed = "F1";
};

constexpr auto Buy = TTransaction::tkBuy, Sell = TTransaction::tkSell, Short = TTransaction::tkShort,
               Cover = TTransaction::tkCover, AddCash = TTransaction::tkAddCash, TakeCash = TTransaction::tkTakeCash;

// The journal as stored: entries appended without checks, then replayed.
void Store(TPortfolio& p, const std::vector<TEntry>& entries)
{
    // The journal is built apart and handed over whole, because AddTransaction throws on entries
    // it refuses. Only this way can an oversell or a cover without a short reach the replay.
    TTransactions journal;
    for (const TEntry& e : entries) {
        TTransaction* t = journal.Add();
        t->Kind = e.Kind;
        t->Quantity = e.Quantity;
        t->Price = e.Price;
        t->Commission = e.Commission;
        // Cash entries keep an empty ident and feed, and Reference sends empty fields for them
        // too, so both replays read the same journal.
        if (!IsCashKind(e.Kind)) {
            t->Ident = e.Ident;
            t->DataFeed = e.Feed;
        }
    }
    p.SetTransactions(journal);
}

// Twelve significant digits hide binary rounding noise: 0.1 + 0.2 prints as 0.3. A residue near
// zero is not hidden, since 'g' would print 5.55e-17 in full, so a position that failed to close
// still shows up in the text.
QString Num(double v)
{
    return QString::number(v, 'g', 12);
}

// The replay's result in the reference's text form.
QString Outcome(const TPortfolio& p)
{
    // Each position gives a line of ident, feed, S or L, and the quantities of its open tranches
    // in their stored order. The cash and skipped lines follow even when there are no positions,
    // so the text is never empty.
    QStringList lines;
    for (const TPosition& pos : p.Positions()) {
        QStringList q;
        for (const TPositionItem& item : pos.Items)
            q << Num(item.Quantity);
        lines << pos.Ident + ";" + pos.DataFeed + ";" + (pos.Short ? "S" : "L") + ";" + q.join(",");
    }
    lines << "cash;" + Num(p.Cash());
    // The first member of a skipped entry is its zero-based place in the journal: the oversell
    // case expects 2 for its third entry.
    QStringList skipped;
    for (const auto& s : p.Skipped())
        skipped << QString::number(s.first);
    lines << "skipped;" + skipped.join(",");
    return lines.join("\n");
}

// Feeds the journal to the Python script on standard input, one line per entry, and returns what
// it prints. The kind travels as its enum number, so the script depends on the numbering of
// TTransactionKind. Seventeen significant digits carry a double over without loss, so both replays
// start from equal values.
QString Reference(const std::vector<TEntry>& entries)
{
    QString input;
    for (const TEntry& e : entries)
        input += QString("%1;%2;%3;%4;%5;%6\n")
                     .arg(int(e.Kind))
                     .arg(IsCashKind(e.Kind) ? "" : e.Ident)
                     .arg(IsCashKind(e.Kind) ? "" : e.Feed)
                     .arg(e.Quantity, 0, 'g', 17)
                     .arg(e.Price, 0, 'g', 17)
                     .arg(e.Commission, 0, 'g', 17);
    QProcess python;
    python.start("/usr/bin/python3", {HV_TEST_DATA_DIR "/portfolio_replay.py"});
    python.waitForStarted();
    python.write(input.toUtf8());
    // Closing the channel gives the script its end of input; a script reading to the end would
    // otherwise wait for more until the time limit.
    python.closeWriteChannel();
    // If Python does not start or prints nothing, the result is empty and the comparison with
    // Outcome fails, because that always holds a cash line. Trimming drops the final newline,
    // which Outcome does not write.
    python.waitForFinished(20000);
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

TEST(PortfolioModel, ReplayAgreesWithTheReferenceReplay)
{
    WidgetTestApp();
    // Expected totals can be worked by hand. In the first case cash goes 10000 - 1001 - 551 + 1439
    // = 9887, and the sell of 120 takes the tranche of 100 and 20 of the 50, leaving 30. In the
    // oversell case the sale still brings in 15 * 6 = 90 although 10 units were open: -50 - 1 + 90
    // = 39.
    const struct {
        const char* Why;
        std::vector<TEntry> Journal;
        const char* Expected; // the positions and cash, as a check on both replays
    } cases[] = {
        {"a partial sell deletes the oldest tranche and cuts the next",
         {{AddCash, "", 10000, 0, 0}, {Buy, "A", 100, 10, 1}, {Buy, "A", 50, 11, 1}, {Sell, "A", 120, 12, 1}},
         "A;F1;L;30\ncash;9887\nskipped;"},
        {"selling exactly the open quantity removes the position; a short then opens a short one",
         {{Buy, "A", 10, 5, 0}, {Sell, "A", 10, 6, 0}, {Short, "A", 4, 7, 1}},
         "A;F1;S;4\ncash;37\nskipped;"},
        {"shorts and covers consume short tranches first in, first out",
         {{Short, "B", 30, 20, 2}, {Short, "B", 20, 18, 2}, {Cover, "B", 35, 15, 3}, {Buy, "C", 5, 100, 0}},
         "B;F1;S;15\nC;F1;L;5\ncash;-72\nskipped;"},
        {"fractional quantities that add up close the position exactly",
         {{Buy, "A", 0.1, 10, 0}, {Buy, "A", 0.2, 10, 0}, {Sell, "A", 0.3, 10, 0}},
         "cash;0\nskipped;"},
        {"an oversell closes what is open, keeps its total, and is listed",
         {{Buy, "A", 10, 5, 0}, {Buy, "B", 1, 1, 0}, {Sell, "A", 15, 6, 0}},
         "B;F1;L;1\ncash;39\nskipped;2"},
        {"a sell without a position and a buy while short are skipped whole",
         {{Sell, "A", 10, 5, 0}, {Short, "B", 5, 10, 0}, {Buy, "B", 5, 9, 0}, {Cover, "A", 1, 1, 0}},
         "B;F1;S;5\ncash;50\nskipped;0,2,3"},
        {"every commission is paid: on a buy, a sell, a short sale and a cover",
         {{AddCash, "", 100000, 0, 0},
          {Buy, "X", 100, 180, 10},
          {Sell, "X", 50, 185, 10},
          {Short, "Y", 100, 140, 10},
          {Cover, "Y", 100, 138, 10}},
         "X;F1;L;50\ncash;91410\nskipped;"},
        {"cash deposits and withdrawals change only the cash",
         {{AddCash, "", 1000, 0, 0}, {TakeCash, "", 250.5, 0, 0}, {TakeCash, "", 2000, 0, 0}},
         "cash;-1250.5\nskipped;"},
        {"one ident in two feeds and idents differing in case are separate positions",
         {{Buy, "A", 1, 1, 0, "F1"}, {Buy, "A", 2, 1, 0, "F2"}, {Short, "a", 3, 1, 0, "F1"}},
         "A;F1;L;1\nA;F2;L;2\na;F1;S;3\ncash;-0\nskipped;"},
    };
    for (const auto& c : cases) {
        TPortfolio p;
        Store(p, c.Journal);
        const QString reference = Reference(c.Journal);
        // The two replays must agree to the character, even on the sign of a zero cash balance.
        // The comparison with the table below drops that sign on both sides, so a row may write
        // either form.
        EXPECT_EQ(Outcome(p).toStdString(), reference.toStdString()) << c.Why;
        EXPECT_EQ(Outcome(p).replace("cash;-0", "cash;0").toStdString(),
                  QString(c.Expected).replace("cash;-0", "cash;0").toStdString())
            << c.Why;
    }
}

TEST(PortfolioModel, NewTransactionsAreCheckedAndRefusedOnesChangeNothing)
{
    TPortfolio p;
    p.AddTransaction("", "", AddCash, 5, 5, 100, 0);
    EXPECT_EQ(p.Transactions().GetItem(0)->Commission, 0) << "cash takes no commission or price";
    // The arguments after the kind are commission, price and quantity, so this buy costs 5 * 10 +
    // 1 = 51 and leaves 49 of the 100 in cash. The refusals below are measured against these 5
    // units and 49 in cash.
    p.AddTransaction("A", "F", Buy, 1, 10, 5, 0);
    const struct {
        const char* Why;
        const char* Ident;
        TTransactionKind Kind;
        double Quantity;
    } refused[] = {
        {"a short while long", "A", Short, 1},
        {"a cover while long", "A", Cover, 1},
        {"a sell without a position", "B", Sell, 1},
        {"a sell of more than is open", "A", Sell, 6},
        {"a withdrawal of more than the cash", "", TakeCash, 49.5},
        {"a buy of no units", "A", Buy, 0},
        {"a short sale of no units", "C", Short, 0},
    };
    for (const auto& r : refused) {
        try {
            p.AddTransaction(r.Ident, "F", r.Kind, 0, 1, r.Quantity, 0);
            ADD_FAILURE() << r.Why << " is taken";
        } catch (const EPortfolioError& e) {
            // A quantity of zero has its own message, while the other refusals in the table share
            // one.
            EXPECT_EQ(e.Message(), r.Quantity == 0 ? SNoUnits : "!!") << r.Why;
        }
        // Two entries and 49 in cash must remain after each refusal, so the rows don't depend on
        // their order.
        EXPECT_EQ(p.Transactions().Count(), 2) << r.Why;
        EXPECT_EQ(p.Cash(), 49) << r.Why;
    }
    double amount = 0;
    EXPECT_TRUE(p.CanTransact("A", "F", amount, Sell));
    EXPECT_EQ(amount, 5) << "a sell may close the open quantity";
    // The boundary of the check: 49 is accepted where 49.5 was refused above.
    p.AddTransaction("", "", TakeCash, 0, 0, 49, 0);
    EXPECT_EQ(p.Cash(), 0) << "withdrawing exactly the cash";
    p.AddTransaction("A", "F", Sell, 0, 12, 2, 0);
    EXPECT_EQ(p.Positions().begin()->Items.front().Quantity, 3);
    p.DeleteLastTransaction();
    EXPECT_EQ(p.Positions().begin()->Items.front().Quantity, 5) << "deleting the sell restores the tranche";
    EXPECT_EQ(p.Positions().IndexOf("A", "F"), 0);
    EXPECT_EQ(p.Positions().IndexOf("a", "F"), -1);
}

TEST(PortfolioModel, TheJournalTravelsThroughTheComponentStreamAndIsReplayed)
{
    TPortfolioData data;
    TPortfolio& p = data.Portfolio;
    p.AddTransaction("", "", AddCash, 0, 0, 1000, 46000.5);
    p.AddTransaction("MRVT", "{FEED}", Short, 2.5, 12.25, 10, 46001);
    TMemoryStream stream;
    WritePersistent(stream, &data);
    // Writing leaves the stream at its end, so it must be rewound before reading.
    stream.SetPosition(0);
    TPortfolioData read;
    ReadPersistent(stream, &read);
    // Positions and cash are derived from the journal, so the journal just read is replayed before
    // they are checked.
    read.Portfolio.Recalculate();
    ASSERT_EQ(read.Portfolio.Transactions().Count(), 2);
    const TTransaction* t = read.Portfolio.Transactions().GetItem(1);
    EXPECT_EQ(t->Kind, Short);
    EXPECT_EQ(t->Ident, "MRVT");
    EXPECT_EQ(t->DataFeed, "{FEED}");
    EXPECT_EQ(t->Executed, 46001);
    // 10 * 12.25 - 2.5 = 120, which on top of the 1000 deposited gives the cash of 1120.
    EXPECT_EQ(t->GetTotal(), 120) << "the short sale's proceeds less its commission";
    EXPECT_EQ(read.Portfolio.Cash(), 1120) << "the short sale's proceeds less its commission";
    EXPECT_TRUE(read.Portfolio.Positions().Find("MRVT", "{FEED}")->Short);
}

} // namespace

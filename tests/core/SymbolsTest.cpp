/*
 * Checks the symbol list from four sides: lookup and assignment, the fixed-size record encoding,
 * the clipboard round trip, and deletion. The encoding and clipboard tests rely on the same layout
 * of 402 bytes per symbol, so a changed field width shows up in both. The clipboard test calls
 * TestApplication() first because Qt offers the clipboard only through a QGuiApplication.
 */
#include "tests/feedkit/TestFeedPlugin.h"

#include "core/Symbols.h"

#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

const std::string Feed = "{D5118B01-B0F9-440C-9F73-6058A26FCBFC}";

TEST(SymbolsTest, IndexOfIgnoresCaseOfIdentAndFeed)
{
    TSymbols s;
    s.Add() = TSymbol{"MRVT", Feed};
    s.Add() = TSymbol{"ivr", "{A}"};
    EXPECT_EQ(s.IndexOf("mrvt", "{d5118b01-b0f9-440c-9f73-6058a26fcbfc}"), 0);
    EXPECT_EQ(s.IndexOf("IVR", "{a}"), 1);
    EXPECT_EQ(s.IndexOf("IVR", Feed), -1);

    TSymbols copy;
    copy.Add() = TSymbol{"old", ""};
    s.Name = "Watch";
    // Assign replaces instead of appending: the entry "old" is gone, Count is 2 and not 3, and
    // Name comes along.
    copy.Assign(s);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy[1].Ident, "ivr");
    EXPECT_EQ(copy.Name, "Watch");
}

TEST(SymbolsTest, RecordsCutLongTextsAndClampBadLengths)
{
    TSymbols s;
    s.Add() = TSymbol{std::string(250, 'x'), Feed};
    std::string data = EncodeSymbolRecords(s);
    // Each of the two fields is a length byte plus 200 text bytes, so a record takes 2 * 201 = 402
    // bytes and the second length sits at offset 201.
    ASSERT_EQ(data.size(), 402u);
    EXPECT_EQ(static_cast<uint8_t>(data[0]), 200);
    EXPECT_EQ(static_cast<uint8_t>(data[201]), Feed.size());

    data[201] = static_cast<char>(255); // a length byte larger than its field
    data += std::string(401, 'y');      // and a trailing partial record
    TSymbols back;
    DecodeSymbolRecords(data, back);
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back[0].Ident, std::string(200, 'x'));
    EXPECT_EQ(back[0].DataFeed.size(), 200u);
    EXPECT_EQ(back[0].DataFeed.substr(0, Feed.size()), Feed);
}

TEST(SymbolsTest, ClipboardCarriesListsUnderTheSymbolFormat)
{
    TestApplication();
    TSymbols s;
    s.Add() = TSymbol{"MRVT", Feed};
    s.Add() = TSymbol{"IVR", Feed};
    s.CopyToClipboard();
    ASSERT_TRUE(SymbolsOnClipboard());
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("Halvern Symbol").size(), 2 * 402);

    TSymbols pasted;
    pasted.Add() = TSymbol{"kept", ""};
    pasted.PasteFromClipboard();
    ASSERT_EQ(pasted.Count(), 3);
    EXPECT_EQ(pasted[2].Ident, "IVR");

    // An empty list still puts the format on the clipboard, but a paste then appends nothing and
    // Count stays at 3.
    TSymbols empty;
    empty.CopyToClipboard();
    EXPECT_TRUE(SymbolsOnClipboard());
    pasted.PasteFromClipboard();
    EXPECT_EQ(pasted.Count(), 3);

    QGuiApplication::clipboard()->setText("plain");
    EXPECT_FALSE(SymbolsOnClipboard());
    pasted.PasteFromClipboard();
    EXPECT_EQ(pasted.Count(), 3);
}

} // namespace

TEST(SymbolsTest, DeleteRemovesAndFreesTheEntryLeavingTheOthersInPlace)
{
    TSymbols list;
    for (const char* ident : {"A", "B", "C"})
        list.Add().Ident = ident;
    // The addresses show that entries stay put in memory: "C" goes from index 2 to 1 but remains
    // the same object.
    const TSymbol* first = &list[0];
    const TSymbol* last = &list[2];
    list.Delete(1);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(&list[0], first);
    EXPECT_EQ(&list[1], last);
    EXPECT_EQ(list[1].Ident, "C");
    EXPECT_THROW(list.Delete(2), EListError);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

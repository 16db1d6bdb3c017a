/*
 * Checks the conversions between code page bytes and QString in both directions, the list of
 * characters that a code page cannot hold, and the copying of text in and out of fixed-size char
 * arrays, each against a value written out here. Windows-1252 applies where a call names no code
 * page; the Thai cases pass theirs.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

TEST(CodePage, Windows1252RoundTripAndUndefinedBytes)
{
    const std::string bytes = "A\x80\xE9\x9F";
    const QString text = CodePageToQString(bytes);
    EXPECT_EQ(text, QString::fromUtf8("A\u20AC\u00E9\u0178"));
    EXPECT_EQ(QStringToCodePage(text), bytes);
    // 0x81 has no character in Windows-1252 and becomes U+FFFD. The other way, a character the
    // code page lacks becomes a question mark, so such text does not survive a round trip.
    EXPECT_EQ(CodePageToQString("\x81").at(0).unicode(), 0xFFFD);
    EXPECT_EQ(QStringToCodePage(QString::fromUtf8("\u4E2D")), "?");
}

// What a text holds that the code page lacks: each character once, in
// order, a character beyond 16 bits whole.
TEST(CodePage, MissingCharactersAreNamedOnce)
{
    struct TCase {
        const char* Why;
        const char* Text; // UTF-8
        TCodePage Cp;
        const char* Missing;
    };
    for (const TCase& c : {
             TCase{"plain Latin", "Morning 1", TCodePage::Windows1252, ""},
             TCase{"the high half of the code page", "Caf\u00E9 \u20AC\u0178", TCodePage::Windows1252, ""},
             TCase{"Cyrillic, a letter twice", "\u041C\u043E\u0441\u043A\u0432\u0430 \u041C", TCodePage::Windows1252,
                   "\u041C\u043E\u0441\u043A\u0432\u0430"},
             TCase{"a character beyond 16 bits", "a\U0001F600b", TCodePage::Windows1252, "\U0001F600"},
             TCase{"Thai in the Thai code page", "\u0E01x", TCodePage::Thai874, ""},
             TCase{"Thai in Windows-1252", "x\u0E01", TCodePage::Windows1252, "\u0E01"},
             TCase{"a zero-width no-break space, which reads like a byte-order mark", "\u0E01a\uFEFFb\uFEFF",
                   TCodePage::Windows1252, "\u0E01\uFEFF"},
         })
        EXPECT_EQ(CodePageMissing(QString::fromUtf8(c.Text), c.Cp), QString::fromUtf8(c.Missing)) << c.Why;
}

TEST(CodePage, ThaiLetters)
{
    EXPECT_EQ(CodePageToQString("\xA1", TCodePage::Thai874).at(0).unicode(), 0x0E01);
    EXPECT_EQ(QStringToCodePage(QString(QChar(0x0E01)), TCodePage::Thai874), "\xA1");
}

TEST(CodePage, FixedFieldsAreBoundedAndTerminated)
{
    const char field[4] = {'a', 'b', 'c', 'd'}; // no terminator
    EXPECT_EQ(FixedFieldToString(field, sizeof field), "abcd");
    const char shorter[4] = {'a', 0, 'x', 'y'};
    EXPECT_EQ(FixedFieldToString(shorter, sizeof shorter), "a");
    char out[4];
    // Four bytes hold three characters and the terminator, so "toolong" is cut to "too".
    StringToFixedField("toolong", out, sizeof out);
    EXPECT_EQ(std::string(out), "too");
}

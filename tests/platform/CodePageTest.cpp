#include "platform/CodePage.h"

#include <gtest/gtest.h>

TEST(CodePage, Windows1252RoundTripAndUndefinedBytes)
{
    const std::string bytes = "A\x80\xE9\x9F";
    const QString text = CodePageToQString(bytes);
    EXPECT_EQ(text, QString::fromUtf8("A\u20AC\u00E9\u0178"));
    EXPECT_EQ(QStringToCodePage(text), bytes);
    EXPECT_EQ(CodePageToQString("\x81").at(0).unicode(), 0xFFFD);
    EXPECT_EQ(QStringToCodePage(QString::fromUtf8("\u4E2D")), "?");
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
    StringToFixedField("toolong", out, sizeof out);
    EXPECT_EQ(std::string(out), "too");
}

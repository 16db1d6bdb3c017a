// The language files of the run-time translation and the process-wide
// dispatcher that windows and feeds bind to.
#include "tests/TempFolder.h"

#include "core/TimeZoneNames.h"
#include "platform/Translator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

TEST(TranslatorTest, PairsAreFoundPerContextWithTheirEscapes)
{
    TTranslator t;
    // Mixes a byte order mark, CRLF and LF line ends, a comment and a blank line. After C++
    // unescaping the fourth line reads a\=b=c\nd\\, so the first equals sign belongs to the text
    // and the second separates the translation.
    t.LoadFromText("\xEF\xBB\xBF# comment\r\n"
                   "[TMainDataModule]\r\n"
                   "Connected=Verbunden\r\n"
                   "a\\=b=c\\nd\\\\\n"
                   "\n"
                   "[TimeZones]\n"
                   "(GMT) Casablanca=(GMT) Casablanca, Marokko\n"
                   "Connected=Zone\n",
                   "de.sib");
    // Counts pairs over both contexts; "Connected" counts twice because each context has its own.
    EXPECT_EQ(t.Count(), 4);
    struct TCase {
        const char* Context;
        const char* Text;
        const char* Expected;
    } cases[] = {
        {"TMainDataModule", "Connected", "Verbunden"},
        {"TimeZones", "Connected", "Zone"},                    // the same text in another context
        {"TMainDataModule", "a=b", "c\nd\\"},                  // escaped equals sign, line feed and backslash
        {"TimeZones", "(GMT) Casablanca", "(GMT) Casablanca, Marokko"},
        {"TMainDataModule", "Diconnected", "Diconnected"},     // no pair: the text itself
        {"Other", "Connected", "Connected"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(t.Translate(c.Context, c.Text), c.Expected) << c.Context << " " << c.Text;
}

TEST(TranslatorTest, DamagedFilesAreRefusedWithTheirLineAndKeepTheOldTexts)
{
    const struct {
        const char* Text;
        const char* Message;
    } cases[] = {
        {"[A]\nno pair here\n", "de.sib\", line 2: expected text=translation"},
        {"[A]\n=empty original\n", "line 2: expected text=translation"},
        {"[A\nx=y\n", "line 1: a context is written [Name]"},
        {"[A]\nx=\x01y\n", "line 2: control character"},
    };
    TTranslator t;
    // The good text that must survive each failed load. The last case redefines the same key, so a
    // loader that replaced texts before finding the damage would no longer return "y".
    t.LoadFromText("[A]\nx=y\n");
    for (const auto& c : cases) {
        try {
            t.LoadFromText(c.Text, "de.sib");
            ADD_FAILURE() << c.Text;
        } catch (const ELanguageError& e) {
            EXPECT_NE(e.Message().find(c.Message), std::string::npos) << e.Message();
        }
        EXPECT_EQ(t.Translate("A", "x"), "y");
    }
    EXPECT_THROW(t.LoadFromFile("/nonexistent/de.sib"), ELanguageError);
}

TEST(TranslatorTest, DispatcherSwitchesLoadsAndTellsItsListeners)
{
    TTempHome home("hv-lang");
    const std::string folder = home.Path();
    std::ofstream(folder + "/Deutsch.sib") << "[T]\nYes=Ja\n[TimeZones]\n(GMT-10:00) Hawaii=(GMT-10:00) Hawaii-Zeit\n";
    std::ofstream(folder + "/Broken.sib") << "[T]\nYes\n";
    std::ofstream(folder + "/notes.txt") << "";
    TLanguageDispatcher& d = TLanguageDispatcher::Instance();
    d.SetLanguageFolder(folder);
    // Listing goes by the extension and does not parse: Broken appears although loading it fails,
    // and notes.txt is left out.
    EXPECT_EQ(d.GetLanguages(), (std::vector<std::string>{"Broken", "Deutsch"}));

    std::vector<std::string> heard;
    // The listener translates inside the callback, so "Deutsch:Ja" shows that the new texts are in
    // place before listeners are told.
    const int id = d.Bind([&](const std::string& name) { heard.push_back(name + ":" + Translate("T", "Yes")); });
    d.SetLanguage("Deutsch");
    EXPECT_EQ(TranslateText("T", "Yes"), "Ja");
    EXPECT_EQ(TranslatedTimeZoneName(2), "(GMT-10:00) Hawaii-Zeit");
    EXPECT_EQ(TranslatedTimeZoneNames()[2].second, "(GMT-10:00) Hawaii-Zeit");
    EXPECT_EQ(TranslatedTimeZoneName(1), "(GMT-11:00) Midway Island, Samoa"); // no pair: English
    EXPECT_EQ(TranslatedTimeZoneName(9999), "");
    // A failed switch leaves the current language in force. It is not announced either, as heard
    // ends up with just the two successful switches.
    for (const char* bad : {"Broken", "Missing", "../Deutsch", ".."}) {
        EXPECT_THROW(d.SetLanguage(bad), ELanguageError) << bad;
        EXPECT_EQ(d.LanguageName(), "Deutsch") << bad;
    }
    d.SetLanguage("");
    EXPECT_EQ(d.LanguageName(), "English");
    // The callback refers to the local heard, so it must be unbound before the test returns. The
    // two switches that follow go unheard.
    d.Unbind(id);
    d.SetLanguage("Deutsch");
    // The dispatcher is process-wide, so the test leaves neither Deutsch nor its temporary folder
    // selected for later tests.
    d.SetLanguage(BuiltInLanguage);
    EXPECT_EQ(heard, (std::vector<std::string>{"Deutsch:Ja", "English:Yes"}));
    d.SetLanguageFolder("");
}

} // namespace

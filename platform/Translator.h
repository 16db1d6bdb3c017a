#pragma once
// Run-time translation of the program's own texts. The built-in texts are
// the English ones; another language comes from a language file named after
// the language with the extension ".sib" in the "Languages" folder beside the
// program. A language file is UTF-8 text of our own simple format:
//
//   # a comment line
//   [Context]
//   English text=Translated text
//
// A line "[...]" starts a context (the unit or window whose texts follow);
// each other non-empty line is one pair. In both parts "\n", "\r", "\t",
// "\=" and "\\" stand for a line feed, a carriage return, a tab, an equals
// sign and a backslash. A text with no pair stays as it is.
//
// The language dispatcher is one per process (the platform library is shared
// by the program and its plug-ins): windows, feeds and other units ask it
// for their texts and bind to it to hear of a language switch.
#include "platform/Exception.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

HV_DECLARE_EXCEPTION(ELanguageError, Exception);

// The language of the built-in texts.
inline constexpr const char* BuiltInLanguage = "English";
// Extension of a language file.
inline constexpr const char* LanguageFileExt = ".sib";

// One language's texts.
class TTranslator {
public:
    TTranslator();
    ~TTranslator();
    TTranslator(TTranslator&&) noexcept;
    TTranslator& operator=(TTranslator&&) noexcept;

    // Replaces the texts by those of the file. Raises ELanguageError, naming
    // the file and line, for a file that cannot be read, is larger than
    // MaxFileSize, or holds a line that is neither a context nor a pair; the
    // texts are then unchanged.
    void LoadFromFile(const std::string& fileName);
    // The same for text already in memory; source names it in errors.
    void LoadFromText(const std::string& text, const std::string& source = std::string());
    void Clear();

    int Count() const;
    // The translation of text in context; text itself when there is none.
    std::string Translate(const std::string& context, const std::string& text) const;

    static constexpr size_t MaxFileSize = 16 * 1024 * 1024;

private:
    struct TData;
    std::unique_ptr<TData> d;
};

class TLanguageDispatcher {
public:
    using TLanguageEvent = std::function<void(const std::string& languageName)>;

    static TLanguageDispatcher& Instance();

    // The folder of the language files, with a trailing '/'; "Languages/"
    // in the program's folder unless set otherwise.
    std::string LanguageFolder() const;
    void SetLanguageFolder(const std::string& folder);

    // Names (without extension) of the language files of the folder, sorted.
    std::vector<std::string> GetLanguages() const;

    // The current language; BuiltInLanguage when no file is loaded.
    std::string LanguageName() const;
    // Switches to a language: BuiltInLanguage (or an empty name) goes back to
    // the built-in texts, any other name loads its file. A name that is not a
    // plain file name, or a file that is missing or damaged, raises
    // ELanguageError and keeps the current language. Every bound listener is
    // then told, outside the dispatcher's lock, in the order bound.
    void SetLanguage(const std::string& name);

    // Any thread.
    std::string Translate(const std::string& context, const std::string& text) const;

    // Binds a listener to language switches; Unbind with the returned id.
    int Bind(TLanguageEvent onChange);
    void Unbind(int id);

private:
    TLanguageDispatcher();
    ~TLanguageDispatcher();
    struct TData;
    std::unique_ptr<TData> d;
};

// Shorthands for the process-wide dispatcher.
std::string Translate(const std::string& context, const std::string& text);
QString TranslateText(const char* context, const char* text);

// True for a name that can stand for a language file: not empty, no path
// separator, no leading '.', no control characters, at most 100 bytes.
bool ValidLanguageName(const std::string& name);

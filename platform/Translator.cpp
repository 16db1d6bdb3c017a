/*
 * Looks up translated texts and switches between languages while the program runs. TTranslator
 * parses a language file into a hash map keyed by context and text; TLanguageDispatcher keeps the
 * current one behind a shared lock and tells its listeners of a change. The free functions at the
 * end go through its single instance. A text without a translation comes back as it was given, so
 * the built-in language is simply an empty table.
 */
#include "platform/Translator.h"

#include "platform/Paths.h"

#include <QDir>

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <sstream>
#include <unordered_map>

namespace {

// Key of one pair: the context and the text joined by a unit separator,
// which neither part can hold (control characters are refused in files).
std::string Key(const std::string& context, const std::string& text)
{
    std::string key;
    key.reserve(context.size() + 1 + text.size());
    key += context;
    // Without a separator "ab" with "c" and "a" with "bc" would share one key.
    key += '\x1f';
    key += text;
    return key;
}

// Works in one pass, so an escaped backslash followed by n stays a backslash and an n, not a line
// break. A lone backslash at the end is kept.
std::string Unescape(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        switch (s[++i]) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        default: out += s[i]; break; // "\=", "\\" and any other escaped character
        }
    }
    return out;
}

// Position of the first '=' that is not escaped; npos when none.
size_t SplitPoint(const std::string& line)
{
    // Runs on the raw line, before Unescape would remove the marks it needs. In a\=b=c the '=' at
    // 2 is skipped and 4 is returned, which gives the text a=b and the translation c.
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\')
            ++i;
        else if (line[i] == '=')
            return i;
    }
    return std::string::npos;
}

} // namespace

struct TTranslator::TData {
    std::unordered_map<std::string, std::string> Texts;
};

TTranslator::TTranslator() : d(std::make_unique<TData>()) {}
// The destructor and the moves are defined here because unique_ptr needs the complete TData to
// delete it. A translator that was moved from holds no data and may only be assigned or destroyed.
TTranslator::~TTranslator() = default;
TTranslator::TTranslator(TTranslator&&) noexcept = default;
TTranslator& TTranslator::operator=(TTranslator&&) noexcept = default;

void TTranslator::LoadFromFile(const std::string& fileName)
{
    // Binary mode makes the position at the end equal to the number of bytes to read.
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        throw ELanguageError("Cannot open language file \"" + fileName + "\"");
    in.seekg(0, std::ios::end);
    const auto size = static_cast<long long>(in.tellg());
    // Checked before the buffer is made, so a huge file costs no memory. A negative size means the
    // position could not be found.
    if (size < 0 || static_cast<unsigned long long>(size) > MaxFileSize)
        throw ELanguageError("Language file \"" + fileName + "\" is too large");
    in.seekg(0);
    std::string text(static_cast<size_t>(size), '\0');
    if (size > 0 && !in.read(text.data(), size))
        throw ELanguageError("Cannot read language file \"" + fileName + "\"");
    LoadFromText(text, fileName);
}

void TTranslator::LoadFromText(const std::string& text, const std::string& source)
{
    if (text.size() > MaxFileSize)
        throw ELanguageError("Language file \"" + source + "\" is too large");
    // Filled apart from the current table and moved in at the end, so a bad line leaves the old
    // translations untouched.
    std::unordered_map<std::string, std::string> texts;
    // Pairs before the first [Name] line belong to the empty context.
    std::string context;
    size_t pos = 0;
    int lineNo = 0;
    // A UTF-8 byte order mark is allowed at the start.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        pos = 3;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        auto fail = [&](const char* why) {
            throw ELanguageError("Language file \"" + source + "\", line " + std::to_string(lineNo) + ": " + why);
        };
        // Looks at the raw line, so a line break inside a text has to be written as \n. This also
        // keeps the separator of Key out, as Unescape can only produce a line feed, a carriage
        // return or a tab.
        if (std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; }))
            fail("control character");
        // A text that itself begins with '[' or '#' needs a backslash: \[Ok]=Yes is not taken for
        // a context, and Unescape gives [Ok].
        if (line[0] == '[') {
            if (line.back() != ']' || line.size() < 3)
                fail("a context is written [Name]");
            context = line.substr(1, line.size() - 2);
            continue;
        }
        const size_t eq = SplitPoint(line);
        // An empty text is refused, but an empty translation is accepted and is then shown as
        // empty.
        if (eq == std::string::npos || eq == 0)
            fail("expected text=translation");
        // Blanks around '=' belong to the texts, since nothing is trimmed. A later line for the
        // same pair replaces the earlier one.
        texts[Key(context, Unescape(line.substr(0, eq)))] = Unescape(line.substr(eq + 1));
    }
    d->Texts = std::move(texts);
}

void TTranslator::Clear()
{
    d->Texts.clear();
}

int TTranslator::Count() const
{
    return static_cast<int>(d->Texts.size());
}

std::string TTranslator::Translate(const std::string& context, const std::string& text) const
{
    // Saves building a key for each lookup when nothing is loaded.
    if (d->Texts.empty())
        return text;
    auto it = d->Texts.find(Key(context, text));
    return it == d->Texts.end() ? text : it->second;
}

// ---- dispatcher

bool ValidLanguageName(const std::string& name)
{
    // The name becomes part of a file path, so separators and a leading dot, and with it "..", are
    // refused to keep it inside the language folder.
    if (name.empty() || name.size() > 100 || name[0] == '.')
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
    });
}

struct TLanguageDispatcher::TData {
    mutable std::shared_mutex Lock; // guards everything below
    std::string Folder;
    std::string Name = BuiltInLanguage;
    TTranslator Texts;
    // Ordered by id, so listeners are called in the order they were bound.
    std::map<int, TLanguageEvent> Listeners;
    int NextId = 1;
};

TLanguageDispatcher::TLanguageDispatcher() : d(std::make_unique<TData>()) {}
TLanguageDispatcher::~TLanguageDispatcher() = default;

TLanguageDispatcher& TLanguageDispatcher::Instance()
{
    // Never deleted, so objects destroyed at exit can still translate. The language makes this
    // first construction happen once even with several threads.
    static TLanguageDispatcher* instance = new TLanguageDispatcher; // lives as long as the process
    return *instance;
}

std::string TLanguageDispatcher::LanguageFolder() const
{
    std::shared_lock lock(d->Lock);
    // Either form ends in a slash, so a file name can be appended directly.
    return d->Folder.empty() ? ProgramDir() + "Languages/" : d->Folder;
}

void TLanguageDispatcher::SetLanguageFolder(const std::string& folder)
{
    std::unique_lock lock(d->Lock);
    // An empty folder brings back the default. The language already loaded stays as it is until
    // the next SetLanguage.
    d->Folder = folder.empty() ? std::string() : IncludeTrailingPathDelimiter(folder);
}

std::vector<std::string> TLanguageDispatcher::GetLanguages() const
{
    std::vector<std::string> names;
    const QDir dir(QString::fromStdString(LanguageFolder()));
    const QString ext = QString::fromLatin1(LanguageFileExt);
    for (const QString& file : dir.entryList({"*" + ext}, QDir::Files, QDir::Name)) {
        const std::string name = file.left(file.size() - ext.size()).toStdString();
        // Leaves out names that SetLanguage would refuse.
        if (ValidLanguageName(name))
            names.push_back(name);
    }
    // The final order is by bytes, so "Z" comes before "a".
    std::sort(names.begin(), names.end());
    return names;
}

std::string TLanguageDispatcher::LanguageName() const
{
    std::shared_lock lock(d->Lock);
    return d->Name;
}

// Loads into a local translator first: a bad name or file throws before anything changes, and
// other threads keep translating meanwhile. LanguageFolder takes the lock itself, so it must be
// called before the lock is taken here.
void TLanguageDispatcher::SetLanguage(const std::string& name)
{
    TTranslator texts;
    std::string newName = BuiltInLanguage;
    if (!name.empty() && name != BuiltInLanguage) {
        if (!ValidLanguageName(name))
            throw ELanguageError("Invalid language name \"" + name + "\"");
        texts.LoadFromFile(LanguageFolder() + name + LanguageFileExt);
        newName = name;
    }
    // Listeners are copied and called after the lock is released, because one that calls
    // Translate, Bind or Unbind would otherwise wait for a lock its own thread holds. A listener
    // unbound during this round may therefore still be called once.
    std::vector<TLanguageEvent> listeners;
    {
        std::unique_lock lock(d->Lock);
        d->Texts = std::move(texts);
        d->Name = newName;
        for (const auto& l : d->Listeners)
            listeners.push_back(l.second);
    }
    for (const auto& l : listeners)
        l(newName);
}

std::string TLanguageDispatcher::Translate(const std::string& context, const std::string& text) const
{
    // Shared, so threads can translate at the same time and wait only for a change.
    std::shared_lock lock(d->Lock);
    return d->Texts.Translate(context, text);
}

int TLanguageDispatcher::Bind(TLanguageEvent onChange)
{
    std::unique_lock lock(d->Lock);
    // Ids start at 1 and are not used again after Unbind, so an old id cannot remove a newer
    // listener.
    const int id = d->NextId++;
    d->Listeners.emplace(id, std::move(onChange));
    return id;
}

void TLanguageDispatcher::Unbind(int id)
{
    std::unique_lock lock(d->Lock);
    // An unknown id is ignored.
    d->Listeners.erase(id);
}

std::string Translate(const std::string& context, const std::string& text)
{
    return TLanguageDispatcher::Instance().Translate(context, text);
}

QString TranslateText(const char* context, const char* text)
{
    // Both pointers must not be null, as they are turned into std::string. The result is read as
    // UTF-8.
    return QString::fromStdString(TLanguageDispatcher::Instance().Translate(context, text));
}

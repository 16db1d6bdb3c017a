/*
 * Holds an INI file in memory as a list of sections, each with a list of key and value pairs. The
 * constructor parses the file, the typed readers go through Find, and the typed writers go through
 * WriteString, the one place that changes the lists and sets FChanged. Save writes everything back
 * if that flag is set.
 */
#include "serverfeed/feed/CacheState.h"

#include "platform/Stream.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

bool SameName(const std::string& a, const std::string& b)
{
    // The bytes are taken as unsigned because tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Names and texts from the server never break or start a line of the file:
// line breaks become spaces, in a key also "=" and "[" (which would end the
// key early or make the line a section), in a section name also "]".
std::string Flattened(const std::string& text, const char* also)
{
    std::string out = text;
    // strchr also finds the closing zero of its list, so without the test for 0 a zero byte in the
    // text would become a space.
    std::replace_if(
        out.begin(), out.end(), [also](char c) { return c == '\r' || c == '\n' || (c != 0 && std::strchr(also, c)); },
        ' ');
    return out;
}

std::string Trimmed(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Names as the file holds them; lookups go through the same, so a name
// reads back as it was written.
std::string SectionOf(const std::string& name)
{
    return Trimmed(Flattened(name, "[]"));
}

std::string KeyOf(const std::string& name)
{
    // "A=B" becomes "A B", so these two names share one entry.
    return Trimmed(Flattened(name, "=["));
}

} // namespace

TCacheState::TCacheState(std::string fileName) : FFileName(std::move(fileName))
{
    std::ifstream in(FFileName, std::ios::binary);
    std::string line;
    TSection* current = nullptr;
    while (std::getline(in, line)) {
        line = Trimmed(line);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            FSections.push_back({line.substr(1, line.size() - 2), {}});
            // Taken anew after each push_back, which may move the sections in memory.
            current = &FSections.back();
            continue;
        }
        const size_t eq = line.find('=');
        // Drops keys that come before the first section, lines without "=" and lines with nothing
        // before it.
        if (!current || eq == std::string::npos || eq == 0)
            continue;
        // The value starts right after the first "=" and keeps its leading blanks: "a= b=c" gives
        // the key "a" and the value " b=c".
        current->Values.emplace_back(Trimmed(line.substr(0, eq)), line.substr(eq + 1));
    }
}

const std::string* TCacheState::Find(const std::string& sectionName, const std::string& keyName) const
{
    const std::string section = SectionOf(sectionName), key = KeyOf(keyName);
    // Sections repeated in the file are not merged, so the search goes on through each one of that
    // name; the first match wins. The pointer returned holds only until the lists change.
    for (const TSection& s : FSections)
        if (SameName(s.Name, section))
            for (const auto& [k, v] : s.Values)
                if (SameName(k, key))
                    return &v;
    return nullptr;
}

std::string TCacheState::ReadString(const std::string& section, const std::string& key, const std::string& def) const
{
    const std::string* v = Find(section, key);
    return v ? *v : def;
}

int64_t TCacheState::ReadInteger(const std::string& section, const std::string& key, int64_t def) const
{
    const std::string* v = Find(section, key);
    if (!v)
        return def;
    int64_t out = 0;
    const auto r = std::from_chars(v->data(), v->data() + v->size(), out);
    // The whole text has to be the number: "12" gives 12, while "12x", "+12", " 12", an empty text
    // or a number too large for 64 bits gives the default.
    return r.ec == std::errc() && r.ptr == v->data() + v->size() && !v->empty() ? out : def;
}

double TCacheState::ReadFloat(const std::string& section, const std::string& key, double def) const
{
    const std::string* v = Find(section, key);
    if (!v || v->empty())
        return def;
    double out = 0;
    const auto r = std::from_chars(v->data(), v->data() + v->size(), out);
    return r.ec == std::errc() && r.ptr == v->data() + v->size() ? out : def;
}

void TCacheState::WriteString(const std::string& sectionName, const std::string& keyName, const std::string& text)
{
    const std::string value = Flattened(text, "");
    const std::string section = SectionOf(sectionName), key = KeyOf(keyName);
    // Tested before the section is looked up, so an empty key does not leave an empty section
    // behind.
    if (key.empty())
        return;
    auto s =
        std::find_if(FSections.begin(), FSections.end(), [&](const TSection& x) { return SameName(x.Name, section); });
    if (s == FSections.end()) {
        FSections.push_back({section, {}});
        s = FSections.end() - 1;
    }
    for (auto& [k, v] : s->Values)
        if (SameName(k, key)) {
            // Writing the value already held does not set the flag, so Save then leaves the file
            // alone. The key keeps its first spelling.
            FChanged = FChanged || v != value;
            v = value;
            return;
        }
    s->Values.emplace_back(key, value);
    FChanged = true;
}

void TCacheState::WriteInteger(const std::string& section, const std::string& key, int64_t value)
{
    WriteString(section, key, std::to_string(value));
}

void TCacheState::WriteFloat(const std::string& section, const std::string& key, double value)
{
    char text[32];
    // Gives the shortest text that reads back as the same double, with a point in any locale. That
    // takes at most 24 characters, so 32 are enough.
    const auto r = std::to_chars(text, text + sizeof text, value);
    WriteString(section, key, std::string(text, r.ptr));
}

std::vector<std::string> TCacheState::Sections() const
{
    std::vector<std::string> out;
    for (const TSection& s : FSections)
        out.push_back(s.Name);
    return out;
}

void TCacheState::Save()
{
    if (!FChanged)
        return;
    std::string text;
    for (const TSection& s : FSections) {
        text += "[" + s.Name + "]\r\n";
        for (const auto& [k, v] : s.Values)
            text += k + "=" + v + "\r\n";
        text += "\r\n";
    }
    SaveFileAtomically(FFileName, text.data(), text.size());
    // Reached only when the file was written; after an exception the flag stays set and a later
    // Save tries again.
    FChanged = false;
}

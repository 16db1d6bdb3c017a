/*
 * Provides the operations on the in-memory keys that the API and the cache build on: comparing
 * names, finding, adding and removing keys, and coding texts as UTF-16. Lookups go by lower-case
 * path, while each key keeps its spelling for display and for the file. Paths must already be
 * normalized, since the lookups only change case.
 */
#include "platform/RegistryKeys.h"

#include <QString>

namespace RegistryKeys {

const char* const Header = "Windows Registry Editor Version 5.00";

// Changes ASCII letters only, so names differing in the case of other letters stay distinct. The
// length never changes, which GetKeyNames relies on.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool SameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && Lower(a) == Lower(b);
}

std::string NormalizePath(const std::string& path)
{
    std::string out;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('\\', i);
        if (j == std::string::npos)
            j = path.size();
        if (j > i) {
            if (!out.empty())
                out += '\\';
            out.append(path, i, j - i);
        }
        i = j + 1;
    }
    return out;
}

bool IsTextType(uint32_t type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

bool Printable(const std::string& s)
{
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

namespace {

// Writes each unit low byte first: "A" gives 41 00. Qt replaces bytes that are not UTF-8, and
// WriteValue notices this by decoding again and comparing.
std::string Utf16Bytes(const std::string& utf8)
{
    const QString s = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    std::string out;
    for (QChar c : s) {
        out += static_cast<char>(c.unicode() & 0xFF);
        out += static_cast<char>(c.unicode() >> 8);
    }
    return out;
}

std::string Utf16ToUtf8(const std::string& bytes)
{
    QString s;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        s += QChar(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    return s.toStdString();
}

} // namespace

std::string DecodeTextValue(uint32_t type, const std::string& bytes)
{
    std::string text = Utf16ToUtf8(bytes);
    // Strips the terminators, however many there are. Only a multi-text keeps inner zeros; another
    // text ends at its first.
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    if (type != REG_MULTI_SZ) {
        const auto z = text.find('\0');
        if (z != std::string::npos)
            text.resize(z);
    }
    return text;
}

std::string EncodeTextValue(uint32_t type, const std::string& text)
{
    std::string out = Utf16Bytes(text);
    out.append(2, '\0');
    if (type == REG_MULTI_SZ)
        out.append(2, '\0');
    return out;
}

TValue* FindValue(TKey& key, const std::string& name)
{
    for (TValue& v : key.Values)
        if (SameText(v.Name, name))
            return &v;
    return nullptr;
}

const TKey* FindKey(const TKeys& keys, const std::string& path)
{
    auto it = keys.find(Lower(path));
    return it == keys.end() ? nullptr : &it->second;
}

TKey& EnsureKey(TKeys& keys, const std::string& path)
{
    // Makes an entry for this key only; its parents exist through KeyPresent. An existing key
    // keeps its first spelling.
    TKey& key = keys[Lower(path)];
    if (key.Path.empty())
        key.Path = path;
    return key;
}

bool KeyPresent(const TKeys& keys, const std::string& lowerPath)
{
    if (lowerPath.empty())
        return true;
    if (keys.count(lowerPath))
        return true;
    const std::string prefix = lowerPath + "\\";
    // The first key not below the prefix decides: with only "a\b\c" stored, "a\b" is present, but
    // "a\bc" is not.
    auto it = keys.lower_bound(prefix);
    return it != keys.end() && it->first.rfind(prefix, 0) == 0;
}

bool RemoveKeyTree(TKeys& keys, const std::string& lowerPath)
{
    bool found = false;
    // Scans all keys because a tree need not be contiguous: "a b" sorts between "a" and "a\b".
    for (auto it = keys.begin(); it != keys.end();) {
        if (it->first == lowerPath || it->first.rfind(lowerPath + "\\", 0) == 0) {
            it = keys.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    return found;
}

} // namespace RegistryKeys

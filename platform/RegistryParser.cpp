/*
 * Turns the text of one registry file into a key map in a single forward pass. Parse takes lines
 * from NextLine, keeps a pointer to the key named last, and hands the other lines to ParseValue,
 * which edits that key in place. A hex list can run over several lines, so HexBytes moves the same
 * cursor, FPos and FLine, that Parse reads from. Errors leave through Fail as an exception, so the
 * caller gets a complete map or none.
 */
#include "platform/RegistryParser.h"

namespace {

class TParser {
public:
    TParser(const std::string& text, const std::string& fileName) : FText(text), FFile(fileName) {}

    RegistryKeys::TKeys Parse()
    {
        RegistryKeys::TKeys keys;
        // Null until the first key line and again after a removal, so a value that follows
        // "[-path]" is refused instead of landing in a removed key. It is set anew at each key
        // line, before a value can use it.
        RegistryKeys::TKey* current = nullptr;
        bool headerSeen = false;
        std::string line;
        while (NextLine(line)) {
            if (line.empty() || line[0] == ';')
                continue;
            if (!headerSeen) {
                // The comparison is exact, so even a trailing blank after the header text makes
                // the file unreadable.
                if (line != RegistryKeys::Header && line != "REGEDIT4")
                    Fail("is not a registry file");
                headerSeen = true;
                continue;
            }
            if (line[0] == '[') {
                if (line.back() != ']')
                    Fail("has an unterminated key name");
                bool remove = line.size() > 1 && line[1] == '-';
                // Cuts the brackets and the optional minus: "[-HKEY_CURRENT_USER\A]" starts at 2
                // and drops three characters, "[HKEY_CURRENT_USER\A]" starts at 1 and drops two.
                // The check for ']' above must come first, as it keeps the length from going below
                // zero.
                std::string path = line.substr(remove ? 2 : 1, line.size() - (remove ? 3 : 2));
                const auto sep = path.find('\\');
                const std::string root = path.substr(0, sep);
                if (root != "HKEY_CURRENT_USER" && root != "HKEY_LOCAL_MACHINE")
                    Fail("names an unknown root key");
                // A root name without a backslash leaves an empty path, which is refused below.
                // That way a file can neither set values on a root nor remove one as a whole.
                path = RegistryKeys::NormalizePath(sep == std::string::npos ? std::string() : path.substr(sep + 1));
                if (path.empty())
                    Fail("names a root key without a path");
                if (remove) {
                    // RemoveKeyTree is given the lower-case path, while EnsureKey gets the path as
                    // written.
                    RegistryKeys::RemoveKeyTree(keys, RegistryKeys::Lower(path));
                    current = nullptr;
                } else {
                    current = &RegistryKeys::EnsureKey(keys, path);
                }
                continue;
            }
            if (!current)
                Fail("has a value outside any key");
            ParseValue(line, *current);
        }
        // A text of only blank lines and comments ends up here and fails; a text of zero length
        // gives an empty map.
        if (!headerSeen && !FText.empty())
            Fail("is not a registry file");
        return keys;
    }

private:
    bool NextLine(std::string& line)
    {
        if (FPos >= FText.size())
            return false;
        size_t end = FText.find('\n', FPos);
        if (end == std::string::npos)
            end = FText.size();
        line = FText.substr(FPos, end - FPos);
        // Steps over the line break. Without a final break FPos becomes size + 1, which the >=
        // test above also takes as the end; with one, no extra empty line is reported.
        FPos = end + 1;
        ++FLine;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return true;
    }

    // FLine is the line read last, so an error in a continued hex list names the last line joined
    // to it. Callers rely on this not returning: Parse uses current right after its null check.
    [[noreturn]] void Fail(const std::string& what) const
    {
        throw ERegistryException("Registry file \"" + FFile + "\" " + what + " (line " + std::to_string(FLine) + ")");
    }

    // Expects pos at the opening quote and leaves it just past the closing one, so the caller can
    // check what follows. A backslash makes the next character literal: the six characters "a\\b"
    // give a\b and pos 6.
    std::string QuotedText(const std::string& line, size_t& pos) const
    {
        // line[pos] is the opening quote
        std::string out;
        ++pos;
        while (pos < line.size() && line[pos] != '"') {
            if (line[pos] == '\\' && pos + 1 < line.size())
                ++pos;
            out += line[pos++];
        }
        if (pos >= line.size())
            Fail("has an unterminated text");
        ++pos;
        return out;
    }

    static int HexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Accepts one or two digits for a byte, so "1,0a" gives 01 and 0a. An empty list gives no
    // bytes, and a comma at the very end is allowed because an empty byte is only refused when a
    // comma follows it.
    std::string HexBytes(std::string data)
    {
        // A trailing backslash continues the list on the next line.
        std::string more;
        while (!data.empty() && data.back() == '\\') {
            // The backslash goes before the next line is joined, so "01,\" and "  02" become "01,
            // 02"; the loop below skips the indent.
            data.pop_back();
            if (!NextLine(more))
                Fail("ends inside a value");
            data += more;
        }
        std::string out;
        int nibbles = 0;
        int cur = 0;
        for (char c : data) {
            if (c == ' ' || c == '\t')
                continue;
            if (c == ',') {
                if (nibbles == 0)
                    Fail("has an empty byte");
                out += static_cast<char>(cur);
                nibbles = cur = 0;
                continue;
            }
            const int d = HexDigit(c);
            if (d < 0 || nibbles == 2)
                Fail("has a bad byte list");
            cur = cur * 16 + d;
            ++nibbles;
        }
        // The last byte has no comma to store it, so it is stored here.
        if (nibbles > 0)
            out += static_cast<char>(cur);
        return out;
    }

    void ParseValue(const std::string& line, RegistryKeys::TKey& key)
    {
        size_t pos = 0;
        std::string name;
        // '@' stands for the unnamed value, which is held with an empty name.
        if (line[0] == '@')
            pos = 1;
        else if (line[0] == '"')
            name = QuotedText(line, pos);
        else
            Fail("has a line that is neither key nor value");
        if (pos >= line.size() || line[pos] != '=')
            Fail("has a value without '='");
        ++pos;
        const std::string data = line.substr(pos);
        RegistryKeys::TValue v;
        v.Name = name;
        if (data == "-") {
            for (auto it = key.Values.begin(); it != key.Values.end(); ++it)
                if (RegistryKeys::SameText(it->Name, name)) {
                    key.Values.erase(it);
                    // The erase makes the iterator invalid, so the loop must stop here. Removing a
                    // name that is not there changes nothing.
                    break;
                }
            return;
        }
        if (!data.empty() && data[0] == '"') {
            size_t p = 0;
            v.Type = RegistryKeys::REG_SZ;
            v.Data = QuotedText(data, p);
            if (p != data.size())
                Fail("has text after a quoted value");
        } else if (data.rfind("dword:", 0) == 0) {
            const std::string digits = data.substr(6);
            // Eight digits fill 32 bits exactly, so the sum below cannot overflow. Fewer are
            // allowed: "dword:10" gives 16.
            if (digits.empty() || digits.size() > 8)
                Fail("has a bad dword");
            uint32_t d = 0;
            for (char c : digits) {
                const int h = HexDigit(c);
                if (h < 0)
                    Fail("has a bad dword");
                d = d * 16 + static_cast<uint32_t>(h);
            }
            v.Type = RegistryKeys::REG_DWORD;
            // Keeps the integer as its four bytes in the machine's own order; SerializeRegistry
            // copies them back the same way.
            v.Data.assign(reinterpret_cast<const char*>(&d), 4);
        } else if (data.rfind("hex:", 0) == 0) {
            v.Type = RegistryKeys::REG_BINARY;
            v.Data = HexBytes(data.substr(4));
        } else if (data.rfind("hex(", 0) == 0) {
            const auto close = data.find("):");
            // The type digits lie between index 4 and close, so close 4 means none and close 12
            // means eight, the most a 32-bit type can hold.
            if (close == std::string::npos || close == 4 || close > 12)
                Fail("has a bad value type");
            uint32_t type = 0;
            for (size_t i = 4; i < close; ++i) {
                const int h = HexDigit(data[i]);
                if (h < 0)
                    Fail("has a bad value type");
                type = type * 16 + static_cast<uint32_t>(h);
            }
            v.Type = type;
            v.Data = HexBytes(data.substr(close + 2));
            // Text types are held decoded, other types as the raw bytes of the list.
            if (RegistryKeys::IsTextType(type))
                v.Data = RegistryKeys::DecodeTextValue(type, v.Data);
        } else {
            Fail("has a value of unknown form");
        }
        // Replacing in place keeps the value's position in the key, and so its place when the key
        // is written again.
        if (RegistryKeys::TValue* old = RegistryKeys::FindValue(key, name))
            *old = std::move(v);
        else
            key.Values.push_back(std::move(v));
    }

    // A reference, so the text must outlive the parser; ParseRegistry uses the parser within one
    // expression.
    const std::string& FText;
    std::string FFile;
    size_t FPos = 0;
    int FLine = 0;
};

} // namespace

RegistryKeys::TKeys ParseRegistry(const std::string& text, const std::string& fileName)
{
    return TParser(text, fileName).Parse();
}

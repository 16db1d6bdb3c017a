/*
 * Builds the whole file in one string, a block for each key with its values below it. The form of
 * a value depends on its type and its content: data that does not fit the short form of its type
 * falls through to hex(type), which can carry any bytes. Quote and AppendHex produce what
 * QuotedText and HexBytes in the parser undo, so a change to one side needs the same change on the
 * other.
 */
#include "platform/RegistryWriter.h"

#include <cstdio>
#include <cstring>

namespace {

const char* RootName(TRegistryFileKind kind)
{
    return kind == rfUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

// Escapes just the backslash and the quote: a\b becomes "a\\b".
std::string Quote(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + '"';
}

void AppendHex(std::string& line, const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    // Counting starts after the name and the type, since they take up room on the first line.
    size_t col = line.size();
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Without the unsigned cast a byte such as ff could be negative and index before the
        // digits.
        const auto b = static_cast<uint8_t>(bytes[i]);
        line += digits[b >> 4];
        line += digits[b & 15];
        col += 2;
        // A break comes only after a comma, so the list never ends in a backslash that would pull
        // in the next value. A continued line starts at column 2 and each byte adds 3, so it
        // breaks after 25 bytes, at 77.
        if (i + 1 < bytes.size()) {
            line += ',';
            ++col;
            if (col > 76) {
                line += "\\\n  ";
                col = 2;
            }
        }
    }
}

} // namespace

std::string SerializeRegistry(const RegistryKeys::TKeys& keys, TRegistryFileKind kind)
{
    std::string out = std::string(RegistryKeys::Header) + "\n\n";
    for (const auto& [lower, key] : keys) {
        out += '[';
        out += RootName(kind);
        out += '\\';
        out += key.Path;
        out += "]\n";
        for (const RegistryKeys::TValue& v : key.Values) {
            std::string line = v.Name.empty() ? std::string("@") : Quote(v.Name);
            line += '=';
            if (v.Type == RegistryKeys::REG_SZ && RegistryKeys::Printable(v.Data)) {
                // A text that Printable refuses goes to the last branch.
                line += Quote(v.Data);
            } else if (v.Type == RegistryKeys::REG_DWORD && v.Data.size() == 4) {
                uint32_t d;
                std::memcpy(&d, v.Data.data(), 4);
                char buf[16];
                std::snprintf(buf, sizeof buf, "dword:%08x", d);
                line += buf;
            } else if (v.Type == RegistryKeys::REG_BINARY) {
                line += "hex:";
                AppendHex(line, v.Data);
            } else {
                char buf[16];
                // The type is written in hex, as the parser reads it. The longest result,
                // "hex(ffffffff):", takes 14 characters and the closing zero, which fits the
                // buffer.
                std::snprintf(buf, sizeof buf, "hex(%x):", v.Type);
                line += buf;
                AppendHex(line,
                          RegistryKeys::IsTextType(v.Type) ? RegistryKeys::EncodeTextValue(v.Type, v.Data) : v.Data);
            }
            out += line;
            out += '\n';
        }
        out += '\n';
    }
    return out;
}

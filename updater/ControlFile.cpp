/*
 * Turns the text of a control file into a product name and a list of entries, and supplies the
 * pieces for checking signatures. ParseControlFile checks form only and throws at the first line
 * that breaks a rule; it verifies no signature. That is left to the caller, who passes
 * VerifySignature either the whole text or the FileStatement of an entry, with the matching
 * signature and key. SignatureFromHex and PublicKeyFromHex decode those two from hex.
 */
#include "updater/ControlFile.h"

#include <sodium.h>

#include <charconv>

namespace LiveUpdate {

namespace {

const char* const Magic = "HALVERN-UPDATE";

// Empty fields are kept, so n tabs give n + 1 fields and the result has at least one, which lets
// the parser read f[0] unchecked. The views point into the caller's text.
std::vector<std::string_view> SplitTabs(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

template <size_t N> bool HexInto(std::string_view text, std::array<uint8_t, N>& out)
{
    if (text.size() != 2 * N)
        return false;
    size_t written = 0;
    return sodium_hex2bin(out.data(), N, text.data(), text.size(), nullptr, &written, nullptr) == 0 && written == N;
}

template <typename T> bool NumberInto(std::string_view text, T& out, int base)
{
    if (text.empty())
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
    // from_chars stops at the first character it cannot use, so the end must be compared too:
    // "12x" would otherwise pass as 12. A value too large for T is reported through ec.
    return ec == std::errc() && end == text.data() + text.size();
}

std::string_view Trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

void EnsureSodium()
{
    // Initialisation runs once, on the first call; a failure is remembered and makes later calls
    // throw as well.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw EUpdateError("the signature library could not be initialised");
}

} // namespace

TControlFile ParseControlFile(std::string_view text)
{
    TControlFile file;
    int lineNo = 0;
    bool headerSeen = false;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // The last line may lack a newline; then the whole rest is consumed, which ends the loop.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Skipped lines have already been counted, so the numbers in error messages match the
        // file.
        if (line.empty())
            continue;
        const auto bad = [lineNo](const char* why) {
            return EUpdateError("line " + std::to_string(lineNo) + " of the control file " + why);
        };
        const std::vector<std::string_view> f = SplitTabs(line);
        if (!headerSeen) {
            if (f.size() != 2 || f[0] != Magic || f[1] != "1")
                throw bad("is not the header of a known control file");
            headerSeen = true;
        } else if (f[0] == "PRODUCT") {
            // A non-empty Product means an earlier PRODUCT line was read, so a second one is
            // refused. Its place among the FILE lines does not matter.
            if (f.size() != 2 || f[1].empty() || !file.Product.empty())
                throw bad("names the product wrongly");
            file.Product = f[1];
        } else if (f[0] == "FILE") {
            if (f.size() != 6)
                throw bad("does not have the six fields of a file");
            TControlEntry e;
            // The digits are read as octal, so "755" gives 0755, while "4755" exceeds 0777 and is
            // refused.
            if (!NumberInto(f[1], e.Mode, 8) || e.Mode > 0777)
                throw bad("has a bad file mode");
            if (!NumberInto(f[2], e.Size, 10))
                throw bad("has a bad size");
            if (!HexInto(f[3], e.Sha256))
                throw bad("has a bad SHA-256");
            if (!HexInto(f[4], e.Signature))
                throw bad("has a bad signature field");
            if (f[5].empty())
                throw bad("has an empty path");
            e.Path = f[5];
            file.Entries.push_back(std::move(e));
        } else {
            throw bad("is not a known record");
        }
    }
    if (!headerSeen)
        throw EUpdateError("the control file is empty");
    if (file.Product.empty())
        throw EUpdateError("the control file names no product");
    return file;
}

std::string FileStatement(const TControlEntry& e)
{
    char mode[8];
    // The statement is rebuilt from parsed values, not copied from the line, so its form is fixed:
    // the mode has no leading zero and the hash is in lower-case hex, as FileLine in the publisher
    // writes them. A mode up to 0777 needs three of the eight characters.
    const auto r = std::to_chars(mode, mode + sizeof mode, e.Mode, 8);
    return std::string("HALVERN-UPDATE-FILE 1\n") + e.Path + "\n" + std::to_string(e.Size) + "\n" +
           std::string(mode, r.ptr) + "\n" + ToHex(e.Sha256.data(), e.Sha256.size()) + "\n";
}

bool VerifySignature(std::string_view message, const TSignature& signature, const TPublicKey& key)
{
    EnsureSodium();
    return crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), key.data()) == 0;
}

TSignature SignatureFromHex(std::string_view text, const char* what)
{
    TSignature s;
    // HexInto demands exactly two digits per byte, so surrounding blanks, such as the newline the
    // publisher appends, must go first.
    if (!HexInto(Trimmed(text), s))
        throw EUpdateError(std::string(what) + " is not a signature");
    return s;
}

TPublicKey PublicKeyFromHex(std::string_view text)
{
    TPublicKey k;
    if (!HexInto(Trimmed(text), k))
        throw EUpdateError("the public key in the settings is missing or not a key");
    return k;
}

std::string ToHex(const uint8_t* data, size_t size)
{
    std::string hex(2 * size + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), data, size);
    hex.pop_back();
    return hex;
}

} // namespace LiveUpdate

/*
 * Walks folders, hashes and signs each regular file found, copies it into the product's directory,
 * and ends with a control text that carries a signature of its own. Publish drives this:
 * FileSha256Hex yields digest and size, FileLine signs a statement built from them and returns the
 * record, and a map holds the records until the walk is over. The functions share no state. The
 * secret key travels as hex and is decoded for each signature, and the functions that work with
 * keys call Init themselves, so callers need no set-up step.
 */
#include "tools/publisher/Publisher.h"

#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

namespace Publisher {

namespace fs = std::filesystem;

namespace {

void Init()
{
    // A repeated call returns 1, not an error, so each entry point can call this again; only a
    // negative result is a failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

std::string Hex(const unsigned char* data, size_t size)
{
    // sodium_bin2hex also writes a closing NUL, so 32 bytes need a buffer of 65, and pop_back then
    // leaves the 64 digits.
    std::string out(2 * size + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), data, size);
    out.pop_back();
    return out;
}

std::vector<unsigned char> Unhex(const std::string& hex, size_t size, const char* what)
{
    std::vector<unsigned char> out(size);
    size_t len = 0;
    // The length is checked first, and with no ignore set a separator or other non-hex character
    // makes the decoding fail.
    if (hex.size() != 2 * size ||
        sodium_hex2bin(out.data(), size, hex.data(), hex.size(), nullptr, &len, nullptr) != 0 || len != size)
        throw std::runtime_error(std::string(what) + " is not valid");
    return out;
}

void WriteFile(const fs::path& file, std::string_view data)
{
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // A failed open or write leaves the stream in a failed state, so this one test after the flush
    // covers those too.
    if (!out.flush())
        throw std::runtime_error("cannot write " + file.string());
}

std::string FileSha256Hex(const fs::path& file, uint64_t& size)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    crypto_hash_sha256_state st;
    crypto_hash_sha256_init(&st);
    std::vector<char> buf(1 << 20);
    size = 0;
    // The last read comes up short and ends the loop, but its gcount bytes are still hashed. Size
    // counts the bytes hashed, so it always belongs to the digest.
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        const auto n = static_cast<size_t>(in.gcount());
        crypto_hash_sha256_update(&st, reinterpret_cast<unsigned char*>(buf.data()), n);
        size += n;
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&st, digest);
    return Hex(digest, sizeof digest);
}

} // namespace

TKeyPair GenerateKeys()
{
    Init();
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    TKeyPair keys{Hex(sk, sizeof sk), Hex(pk, sizeof pk)};
    // Hex has already copied the key, so the raw bytes can be wiped here.
    sodium_memzero(sk, sizeof sk);
    return keys;
}

std::string PublicKeyOf(const std::string& secretHex)
{
    Init();
    const auto sk = Unhex(secretHex, crypto_sign_SECRETKEYBYTES, "the secret key");
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    crypto_sign_ed25519_sk_to_pk(pk, sk.data());
    return Hex(pk, sizeof pk);
}

std::string SignHex(std::string_view message, const std::string& secretHex)
{
    Init();
    const auto sk = Unhex(secretHex, crypto_sign_SECRETKEYBYTES, "the secret key");
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         sk.data());
    return Hex(sig, sizeof sig);
}

std::string FileLine(uint32_t mode, uint64_t size, const std::string& sha256Hex, const std::string& path,
                     const std::string& secretHex)
{
    char octal[16];
    std::snprintf(octal, sizeof octal, "%o", mode);
    // This must match FileStatement in updater/ControlFile.cpp byte for byte, or the line's
    // signature will not verify. The order differs from that of the FILE line, and mode 0755
    // appears as "755" in both.
    const std::string statement =
        "HALVERN-UPDATE-FILE 1\n" + path + "\n" + std::to_string(size) + "\n" + octal + "\n" + sha256Hex + "\n";
    return std::string("FILE\t") + octal + "\t" + std::to_string(size) + "\t" + sha256Hex + "\t" +
           SignHex(statement, secretHex) + "\t" + path + "\n";
}

std::string ControlHeader(const std::string& product)
{
    return "HALVERN-UPDATE\t1\nPRODUCT\t" + product + "\n";
}

int Publish(const std::string& product, const std::vector<TFolder>& folders, const std::string& secretHex,
            const std::string& root)
{
    if (product.empty() || product.find_first_of("/\\\t\n") != std::string::npos)
        throw std::runtime_error("the product name \"" + product + "\" cannot be published");
    const fs::path dir = fs::path(root) / "liveupdate" / product;
    std::map<std::string, std::string> lines; // by path, so the file is the same for the same folders
    for (const TFolder& f : folders) {
        if (f.Prefix.empty() || f.Prefix.find_first_of("[]/\\\t\n") != std::string::npos)
            throw std::runtime_error("the folder name \"" + f.Prefix + "\" cannot be published");
        for (const auto& e : fs::recursive_directory_iterator(f.Path)) {
            if (!fs::is_regular_file(e.symlink_status()))
                continue; // links and special files are not published
            const std::string rel = fs::relative(e.path(), f.Path).generic_string();
            // Tabs and newlines separate fields and records. The path is the last field, and
            // ParseControlFile drops a '\r' at a line's end.
            if (rel.find_first_of("\t\n\r\\") != std::string::npos)
                throw std::runtime_error("the file name \"" + rel + "\" cannot be published");
            uint64_t size = 0;
            const std::string sha = FileSha256Hex(e.path(), size);
            // Any execute bit selects 0755: 0700 becomes 0755, and 0600 becomes 0644.
            const uint32_t mode = (static_cast<uint32_t>(e.status().permissions()) & 0111) ? 0755 : 0644;
            const std::string path = "[" + f.Prefix + "]" + rel;
            // If two folders share a prefix and hold the same relative path, the later one
            // replaces both this line and the copy, and the file counts once.
            lines[path] = FileLine(mode, size, sha, path, secretHex);
            const fs::path copy = dir / f.Prefix / rel;
            fs::create_directories(copy.parent_path());
            fs::copy_file(e.path(), copy, fs::copy_options::overwrite_existing);
        }
    }
    std::string control = ControlHeader(product);
    for (const auto& [path, line] : lines)
        control += line;
    WriteFile(dir / (product + ".INF"), control);
    // The newline is outside the signed text; SignatureFromHex trims it off.
    WriteFile(dir / (product + ".INF.sig"), SignHex(control, secretHex) + "\n");
    return static_cast<int>(lines.size());
}

} // namespace Publisher

#pragma once
// The publisher's side of a live update: a key pair, and for a product the
// control file over folders of files, signed as a whole and line by line,
// laid out as the update server serves it:
//   <root>/liveupdate/<product>/<product>.INF      the control file
//   <root>/liveupdate/<product>/<product>.INF.sig  its signature (hex)
//   <root>/liveupdate/<product>/<N>/<path>         each file of folder [N]
// The encoder here is the publisher's own; the updater reads what it writes.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Publisher {

struct TKeyPair {
    std::string SecretHex; // 64 bytes: seed and public key
    std::string PublicHex; // 32 bytes
};

TKeyPair GenerateKeys();
std::string PublicKeyOf(const std::string& secretHex);

// A detached Ed25519 signature, hex.
std::string SignHex(std::string_view message, const std::string& secretHex);

// The control file's FILE line for one file (with its line end).
std::string FileLine(uint32_t mode, uint64_t size, const std::string& sha256Hex, const std::string& path,
                     const std::string& secretHex);
std::string ControlHeader(const std::string& product);

struct TFolder {
    std::string Prefix; // N of "[N]"
    std::string Path;
};

// Publishes every regular file below the folders; returns the number of files.
int Publish(const std::string& product, const std::vector<TFolder>& folders, const std::string& secretHex,
            const std::string& root);

} // namespace Publisher

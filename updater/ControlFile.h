#pragma once
// The control file of one product's update: the files that make the product,
// where each goes and what each must hash to. UTF-8 text, one record a line,
// fields separated by tabs:
//
//   HALVERN-UPDATE<tab>1
//   PRODUCT<tab><product name>
//   FILE<tab><mode, octal><tab><size><tab><SHA-256, hex><tab><signature, hex><tab><path>
//
// A path is "[N]" followed by a path relative to the folder that "[N]" stands
// for, with '/' between its parts; the file itself is served at
// "<N>/<relative path>" beside the control file. Each FILE line carries an
// Ed25519 signature over its FileStatement, so a file cannot be resized,
// swapped for another or moved to another line's place; the control file as
// a whole carries a detached signature in "<control file>.sig" (hex text).
#include "platform/Exception.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace LiveUpdate {

HV_DECLARE_EXCEPTION(EUpdateError, Exception);

using TSha256 = std::array<uint8_t, 32>;
using TSignature = std::array<uint8_t, 64>;
using TPublicKey = std::array<uint8_t, 32>;

struct TControlEntry {
    uint32_t Mode = 0644;
    uint64_t Size = 0;
    TSha256 Sha256{};
    TSignature Signature{};
    std::string Path;
};

struct TControlFile {
    std::string Product;
    std::vector<TControlEntry> Entries;
};

// Largest control file and signature file read from the server.
inline constexpr size_t MaxControlFileSize = 4 << 20;
inline constexpr size_t MaxSignatureFileSize = 1024;

// Raises EUpdateError naming the line that does not parse.
TControlFile ParseControlFile(std::string_view text);

// The bytes that a FILE line's signature covers.
std::string FileStatement(const TControlEntry& entry);

bool VerifySignature(std::string_view message, const TSignature& signature, const TPublicKey& key);
// Reads a signature file or key: hex text, blanks around it ignored.
// Raises EUpdateError (naming what) when it is not exactly N bytes of hex.
TSignature SignatureFromHex(std::string_view text, const char* what);
TPublicKey PublicKeyFromHex(std::string_view text);
std::string ToHex(const uint8_t* data, size_t size);

} // namespace LiveUpdate

#pragma once
// The key store's contents in memory, shared by its parser, writer, cache and
// API: the keys of one file with their values, and the coding of text values.
//
// Invariants:
// - TKeys is keyed by the lower-case path; each TKey keeps the path as it was
//   first written (root left out, no empty segments), so two paths differing
//   only in case are one key.
// - Value names compare ignoring case; a key holds at most one value of a name.
// - A text value (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) is held as UTF-8 without
//   its terminating zero, the texts of a multi-text joined by zero bytes; every
//   other value is held as its raw bytes.
// - A key exists when it is in TKeys or when a key below it is.
#include "platform/Registry.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace RegistryKeys {

constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_EXPAND_SZ = 2;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;
constexpr uint32_t REG_MULTI_SZ = 7;
constexpr uint32_t REG_QWORD = 11;

// The first line of a file, as written.
extern const char* const Header;

struct TValue {
    std::string Name;
    uint32_t Type = 0;
    std::string Data;
};

struct TKey {
    std::string Path;
    std::vector<TValue> Values;
};

using TKeys = std::map<std::string, TKey>;

std::string Lower(std::string s);
bool SameText(const std::string& a, const std::string& b);
// Drops empty segments, so "\a\\b\" becomes "a\b".
std::string NormalizePath(const std::string& path);

bool IsTextType(uint32_t type);
// A text without control characters, which the file holds as a quoted text.
bool Printable(const std::string& s);
// Zero-terminated UTF-16 bytes of a value to its held form, and back.
std::string DecodeTextValue(uint32_t type, const std::string& bytes);
std::string EncodeTextValue(uint32_t type, const std::string& text);

TValue* FindValue(TKey& key, const std::string& name);
const TKey* FindKey(const TKeys& keys, const std::string& path);
TKey& EnsureKey(TKeys& keys, const std::string& path);
bool KeyPresent(const TKeys& keys, const std::string& lowerPath);
// Removes the key of the lower-case path and every key below it; true when
// one was there.
bool RemoveKeyTree(TKeys& keys, const std::string& lowerPath);

} // namespace RegistryKeys

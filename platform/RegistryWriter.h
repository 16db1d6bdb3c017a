#pragma once
// The key store's writer: the text of one file from its keys.
//
// Invariants:
// - The output is the header line, then each key in the order of its
//   lower-case path, each value in the order held; every line ends in '\n'.
// - A plain text without control characters is written quoted, a 4-byte
//   integer as dword, raw bytes as hex; every other value as hex(type) with
//   texts in zero-terminated UTF-16, so the parser reads back the same keys.
// - Hex lists wrap after column 76 with a trailing backslash.
#include "platform/RegistryKeys.h"

#include <string>

std::string SerializeRegistry(const RegistryKeys::TKeys& keys, TRegistryFileKind kind);

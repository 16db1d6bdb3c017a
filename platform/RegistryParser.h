#pragma once
// The key store's parser: the keys of one file from its text.
//
// Invariants:
// - The first line that is not empty or a ';' comment must be the header
//   (or "REGEDIT4"); an empty text is an empty file.
// - Lines are applied in order: a later value of a name replaces the earlier
//   one, "[-path]" removes the key with everything below it, "name=-"
//   removes the value. Only the two root keys are accepted; which one a file
//   names is not checked against the file.
// - Any line it cannot read raises ERegistryException naming the file and
//   the line; nothing is guessed.
#include "platform/RegistryKeys.h"

#include <string>

// The text without a byte-order mark.
RegistryKeys::TKeys ParseRegistry(const std::string& text, const std::string& fileName);

#pragma once
// The envelope in which a shared workspace travels: a small XML document
// whose "data" element holds the workspace file in upper-case hexadecimal.
#include "platform/Exception.h"

#include <cstdint>
#include <string>
#include <vector>

HV_DECLARE_EXCEPTION(EEnvelopeError, Exception);

// An envelope larger than this is refused before it is parsed.
constexpr size_t MaxEnvelopeSize = size_t(600) << 20;

std::string BuildWorkspaceEnvelope(const std::vector<uint8_t>& workspaceFile);
// The workspace files of every Object of type "Workspace", in order. A data
// text of odd length or with a character that is no hexadecimal digit gives
// an empty file, which the workspace reader then refuses as not a workspace.
// Raises EEnvelopeError when the text is no well-formed envelope or too large.
std::vector<std::vector<uint8_t>> ReadWorkspaceEnvelope(const std::string& text);

std::string HexEncode(const uint8_t* data, size_t size);
// Empty when text has odd length or a character that is no hexadecimal digit.
std::vector<uint8_t> HexDecode(const char* text, size_t size);

#pragma once
// Per-user protection of secrets (the SMTP password): a libsodium secret box
// under a random key kept in a 0600 file of the user's configuration folder.
// The protected text is base64 of the nonce and the box; the clear text is
// never logged, shown or written to the key store.
#include "platform/Exception.h"

#include <string>

HV_DECLARE_EXCEPTION(EProtectedDataError, Exception);

std::string ProtectText(const std::string& clear);
// Raises EProtectedDataError for a text that another key or user protected,
// or that was changed.
std::string UnprotectText(const std::string& protectedText);

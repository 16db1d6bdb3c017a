#pragma once
// The stored form of the login password: protected for the current user on
// this computer and encoded as text for the settings value. The clear text
// lives only in memory.
#include <string>

std::string EncodeStoredPassword(const std::string& password);
// Empty when the stored form cannot be turned back (another user's key, a
// changed or foreign value).
std::string DecodeStoredPassword(const std::string& stored);

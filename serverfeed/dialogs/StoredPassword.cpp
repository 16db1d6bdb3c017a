/*
 * Turns the login password into its stored text and back; an empty text stays empty and never
 * reaches the protection calls.
 */
#include "serverfeed/dialogs/StoredPassword.h"

#include "platform/ProtectedData.h"

std::string EncodeStoredPassword(const std::string& password)
{
    return password.empty() ? std::string() : ProtectText(password);
}

std::string DecodeStoredPassword(const std::string& stored)
{
    if (stored.empty())
        return std::string();
    try {
        return UnprotectText(stored);
    } catch (const Exception&) {
        return std::string();
    }
}

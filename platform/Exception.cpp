/*
 * Turns an errno value into an exception; raise it before another call can overwrite errno.
 */
#include "platform/Exception.h"

#include <cerrno>
#include <cstring>

EOSError::EOSError(int code, const std::string& context)
    : Exception(context.empty() ? std::string(std::strerror(code)) : context + ": " + std::strerror(code)), FCode(code)
{
}

void RaiseLastOSError(const std::string& context)
{
    throw EOSError(errno, context);
}

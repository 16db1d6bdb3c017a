/*
 * Routes an exception that can go no further to an installed handler or, with none, to standard
 * error. The handler sits in one process-wide slot behind a mutex; the text helpers rethrow the
 * pointer to learn the object's type and message.
 */
#include "platform/ExceptionHandler.h"

#include <cstdio>
#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>

namespace {

std::mutex GHandlerLock;
TExceptionHandler GHandler;

std::string Demangle(const char* name)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> s(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && s ? std::string(s.get()) : std::string(name);
}

void WriteToStdErr(std::exception_ptr e)
{
    const std::string text = "Exception " + ExceptionClassName(e) + ": " + ExceptionMessage(e) + "\n";
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

} // namespace

TExceptionHandler SetExceptionHandler(TExceptionHandler handler)
{
    std::lock_guard lock(GHandlerLock);
    std::swap(GHandler, handler);
    return handler;
}

bool HasExceptionHandler()
{
    std::lock_guard lock(GHandlerLock);
    return bool(GHandler);
}

void HandleException(std::exception_ptr e)
{
    // Must stay ahead of the fallback, which rethrows e; rethrowing a null pointer is undefined.
    if (!e)
        return;
    TExceptionHandler handler;
    {
        std::lock_guard lock(GHandlerLock);
        // Copied so that the call runs without the lock; a handler may then replace itself without
        // deadlock.
        handler = GHandler;
    }
    if (!handler) {
        WriteToStdErr(e);
        return;
    }
    try {
        handler(e);
    } catch (...) {
        WriteToStdErr(e);
        WriteToStdErr(std::current_exception());
    }
}

std::string ExceptionClassName(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        // Through a reference typeid gives the dynamic type, so the derived class is named.
        return Demangle(typeid(x).name());
    } catch (...) {
        return "Unknown exception";
    }
}

std::string ExceptionMessage(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "Unknown exception";
    }
}

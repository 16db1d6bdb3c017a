#pragma once
// The process-wide exception display. Worker threads, posted-message handlers
// and every other place where an exception cannot travel further hand it here.
// The application installs its display once; until then (and for programs
// without one) the exception goes to standard error. Handling never ends the
// process.
#include <exception>
#include <functional>
#include <string>

// Called from whatever thread met the exception; a display that must run on
// the GUI thread posts itself there.
using TExceptionHandler = std::function<void(std::exception_ptr)>;

// Installs the display (an empty handler restores standard error) and returns
// the one it replaces.
TExceptionHandler SetExceptionHandler(TExceptionHandler handler);

// Whether a display is installed (else HandleException writes to standard
// error, where no user sees it).
bool HasExceptionHandler();

// Hands the exception to the display. Safe from any thread; an exception that
// the display itself raises is written to standard error.
void HandleException(std::exception_ptr e);

// The class name of the exception (demangled) and its message; "Unknown
// exception" for objects that are not std::exception.
std::string ExceptionClassName(std::exception_ptr e);
std::string ExceptionMessage(std::exception_ptr e);

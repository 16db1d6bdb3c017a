#pragma once
// The Java runtime component of the main data module, through which the Java
// studies make every Java call. The module creates it inactive; it starts a
// virtual machine only when the settings name a runtime library, and a debug
// agent only when they ask for one.
#include <string>

class IJavaRuntime {
public:
    virtual ~IJavaRuntime() = default;
    virtual bool Active() const = 0;
    // Starts or ends the virtual machine. Raises Exception when it cannot start.
    virtual void SetActive(bool active) = 0;
    // Path of the runtime library that starting loads.
    virtual std::string Root() const = 0;
    virtual void SetRoot(const std::string& root) = 0;
    virtual std::string ClassPath() const = 0;
    virtual void SetClassPath(const std::string& classPath) = 0;
    // The debug agent and the name of its client.
    virtual bool Debug() const = 0;
    virtual void SetDebug(bool debug, const std::string& client) = 0;
};

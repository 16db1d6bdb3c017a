#pragma once
// The Java virtual machine of the program, reached through JNI 1.2. The
// runtime library is opened at run time, so the program runs where no Java
// is installed: Open then writes the cause to the journal and the runtime
// stays inactive.
//
// A process can create one virtual machine only. Close is therefore
// logical: the machine stays loaded, the runtime answers inactive and every
// Java study turns inert; opening again fails with a journal line.
//
// Every call runs on the GUI thread, whose JNI environment Open created.
#include "core/host/JavaRuntime.h"
#include "platform/Exception.h"

#include <functional>
#include <string>

struct JNIEnv_;
struct JavaVM_;

// A Java exception: its message is the Java stack trace.
HV_DECLARE_EXCEPTION(EJavaException, Exception);

class TJRE final : public IJavaRuntime {
public:
    TJRE();
    ~TJRE() override;
    TJRE(const TJRE&) = delete;
    TJRE& operator=(const TJRE&) = delete;

    // The runtime of the program: the newest one still alive.
    static TJRE* Current();

    bool Active() const override { return FEnv != nullptr; }
    // True opens, false closes; the same value again does nothing. Never
    // raises: a failure to open goes to the journal.
    void SetActive(bool Value) override;
    // The runtime library; an absolute path (a relative one is refused).
    std::string Root() const override { return FRoot; }
    void SetRoot(const std::string& Value) override { FRoot = Value; }
    std::string ClassPath() const override { return FClassPath; }
    void SetClassPath(const std::string& Value) override { FClassPath = Value; }
    // Debugging is off unless set; the debug agent is loaded only from an
    // absolute path.
    bool Debug() const override { return FDebug; }
    void SetDebug(bool Value, const std::string& Client) override;
    std::string DebugClient() const { return FDebugClient; }

    void Open();
    void Close();
    // Whether Open ran once, whatever its outcome.
    bool OpenAttempted() const { return FOpenAttempted; }
    // Raises EJavaException with the stack trace when a Java exception is
    // pending (and clears it).
    void CheckException();
    // Takes a pending Java exception: false when there is none.
    bool GetJavaException(std::string& Text);

    // The environment while active, else nil.
    JNIEnv_* Env() const { return FEnv; }

    // The class of a Java study's description: its line in the program's
    // list of Java studies; empty when it has none.
    std::function<std::string(const std::string& Description)> LookupClass;
    // Where journal lines go (the main data module's journal in the
    // program); the standard error output when not set.
    std::function<void(const std::string& Text)> OnJournal;
    void Journal(const std::string& Text) const;

    std::function<void(TJRE&)> BeforeOpen, AfterOpen, BeforeClose, AfterClose;

    // The usual runtime library of the machine, when one is installed.
    static std::string DefaultRoot();

private:
    std::string FRoot, FClassPath, FDebugClient = "JDebug";
    bool FDebug = false;
    bool FOpenAttempted = false;
    JavaVM_* FVM = nullptr;
    JNIEnv_* FEnv = nullptr;
};

#pragma once
// Root of every error the system raises: one class with a message, and the
// per-area classes derived from it.
#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    const char* what() const noexcept override { return FMessage.c_str(); }
    const std::string& Message() const noexcept { return FMessage; }

private:
    std::string FMessage;
};

// Declares an exception class that only narrows the area of its base.
#define HV_DECLARE_EXCEPTION(Name, Base)                                                                               \
    class Name : public Base {                                                                                         \
    public:                                                                                                            \
        using Base::Base;                                                                                              \
    }

HV_DECLARE_EXCEPTION(EStreamError, Exception);
HV_DECLARE_EXCEPTION(EReadError, EStreamError);
HV_DECLARE_EXCEPTION(EWriteError, EStreamError);
HV_DECLARE_EXCEPTION(EFOpenError, EStreamError);
HV_DECLARE_EXCEPTION(EFCreateError, EStreamError);
HV_DECLARE_EXCEPTION(EConvertError, Exception);
HV_DECLARE_EXCEPTION(EListError, Exception);

// A failed system call: the message carries the text of errno.
class EOSError : public Exception {
public:
    EOSError(int code, const std::string& context);
    int ErrorCode() const noexcept { return FCode; }

private:
    int FCode;
};

// Raises EOSError for the current errno with the given context.
[[noreturn]] void RaiseLastOSError(const std::string& context);

#pragma once
// The parameters a feed offers to the host's options dialog. The feed owns
// the objects (reference counting does nothing); texts are zero-terminated
// and owned by the parameter object. Methods take their table slots in
// declaration order after QueryInterface, AddRef and Release.
#include "platform/Interface.h"

class IInternalParam : public IInterface {
public:
    static constexpr TGUID IID = MakeGUID(0x9C32856D, 0x4146, 0x44AA, 0xA5, 0x85, 0x87, 0xA8, 0x70, 0xB4, 0x2B, 0xEB);

    virtual const char* GetDescription() = 0; // 3
    virtual const char* GetCategory() = 0;    // 4
    virtual bool IsReadOnly() = 0;            // 5
    virtual const char* GetName() = 0;        // 6
    virtual bool IsVisible() = 0;             // 7

protected:
    ~IInternalParam() = default;
};

// SetValue of every kind fires the parameter's change notification only
// when the value changes (texts compared exactly).
class IInternalIntegerParam : public IInternalParam {
public:
    static constexpr TGUID IID = MakeGUID(0x4A74B715, 0xE44F, 0x45AF, 0x86, 0x19, 0xAC, 0xFF, 0x99, 0x64, 0x69, 0xAE);

    virtual int32_t GetValue() = 0;           // 8
    virtual void SetValue(int32_t value) = 0; // 9

protected:
    ~IInternalIntegerParam() = default;
};

class IInternalBooleanParam : public IInternalParam {
public:
    static constexpr TGUID IID = MakeGUID(0xEFD81876, 0x8398, 0x4822, 0xA3, 0xA6, 0xEA, 0x31, 0x8E, 0xB5, 0xFB, 0xF2);

    virtual bool GetValue() = 0;           // 8
    virtual void SetValue(bool value) = 0; // 9

protected:
    ~IInternalBooleanParam() = default;
};

class IInternalStringParam : public IInternalParam {
public:
    static constexpr TGUID IID = MakeGUID(0x118E23BE, 0xBA0C, 0x4664, 0x93, 0x57, 0x4F, 0x18, 0xA5, 0xD4, 0x5D, 0xB0);

    virtual const char* GetValue() = 0;                 // 8
    virtual void SetValue(const char* value) = 0;       // 9
    virtual bool HasPickList() = 0;                     // 10: the pick list is not empty
    virtual int32_t GetPickListCount() = 0;             // 11
    virtual const char* GetPickListItem(int32_t i) = 0; // 12
    virtual bool IsMasked() = 0;                        // 13: the value is shown masked

protected:
    ~IInternalStringParam() = default;
};

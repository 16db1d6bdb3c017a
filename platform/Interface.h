#pragma once
// The basic interface of every interface that crosses a module boundary: an
// abstract class whose first three virtual methods are QueryInterface, AddRef
// and Release, so that the virtual table of every interface starts with them
// and its own methods take the following slots in declaration order.
// Interfaces have no virtual destructor (it would take table slots); objects
// are freed by their owners.
#include "platform/Guid.h"

#include <cstdint>

using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);

class IInterface {
public:
    virtual HRESULT QueryInterface(const TGUID& iid, void** obj) = 0;
    virtual int32_t AddRef() = 0;
    virtual int32_t Release() = 0;

protected:
    ~IInterface() = default;
};

// Lets an interface name its identifier: GuidOf<IDataFeed>().
template <class I> constexpr TGUID GuidOf()
{
    return I::IID;
}

// Capability query: the interface I of obj, nullptr when obj lacks it.
template <class I> I* Supports(IInterface* obj)
{
    void* p = nullptr;
    if (obj && obj->QueryInterface(I::IID, &p) == S_OK)
        return static_cast<I*>(p);
    return nullptr;
}

/*
 * Finds a feed's parameters by walking its direct children afresh on each call, and answers
 * interface queries on a parameter.
 */
#include "feedkit/InternalParamComponent.h"

#include "feedkit/HalvernDataFeed.h"

TIInternalParam::TIInternalParam(QObject* owner) : QObject(owner)
{
}

// obj must not be null, as it is written on both paths.
HRESULT TIInternalParam::QueryInterface(const TGUID& iid, void** obj)
{
    if (iid == IInternalParam::IID) {
        *obj = static_cast<IInternalParam*>(this);
        return S_OK;
    }
    *obj = nullptr;
    return E_NOINTERFACE;
}

int32_t THalvernDataFeed::GetParamCount()
{
    int32_t count = 0;
    for (QObject* c : children())
        if (qobject_cast<TIInternalParam*>(c))
            ++count;
    return count;
}

// Other children take no index: with a plain QObject, then parameters A and B, index 1 gives B,
// while 2 or -1 gives null.
IInternalParam* THalvernDataFeed::GetParam(int32_t index)
{
    int32_t n = 0;
    for (QObject* c : children())
        if (auto* p = qobject_cast<TIInternalParam*>(c)) {
            if (n == index)
                return p;
            ++n;
        }
    return nullptr;
}

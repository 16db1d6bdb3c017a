#pragma once
// The typed parameters a feed offers to the host's options dialog: integer,
// Boolean and string values with a change notification. The feed's own
// writes (SetValue of the class) fire nothing; the host's writes through the
// interface fire OnChange once when the value differs.
#include "feedkit/InternalParamComponent.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class TIInternalTypedParam : public TIInternalParam {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TIInternalTypedParam* sender)>;
    explicit TIInternalTypedParam(QObject* owner) : TIInternalParam(owner) {}

    // The stored description, or the object name when none is stored.
    std::string ShownDescription() const;

    TNotifyEvent OnChange;

protected:
    void Changed();
    // Guards the Boolean and string values; OnChange of those runs under it.
    mutable std::recursive_mutex FValueLock;
};

// The five base methods and the reference counting for a typed interface;
// the typed classes add the value.
template <class TIntf> class TIInternalParamOf : public TIInternalTypedParam, public TIntf {
public:
    explicit TIInternalParamOf(QObject* owner) : TIInternalTypedParam(owner) {}

    // The typed interface, or the base one for a host that holds only that.
    HRESULT QueryInterface(const TGUID& iid, void** obj) override
    {
        if (iid == TIntf::IID)
            *obj = static_cast<TIntf*>(this);
        else if (iid == IInternalParam::IID)
            *obj = static_cast<IInternalParam*>(static_cast<TIInternalParam*>(this));
        else
            *obj = nullptr;
        return *obj ? S_OK : E_NOINTERFACE;
    }
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }
    const char* GetDescription() override { return Description.c_str(); }
    const char* GetCategory() override { return Category.c_str(); }
    bool IsReadOnly() override { return ReadOnly; }
    const char* GetName() override { return ParamName.c_str(); }
    bool IsVisible() override { return Visible; }
};

class TIInternalIntegerParam : public TIInternalParamOf<IInternalIntegerParam> {
public:
    explicit TIInternalIntegerParam(QObject* owner) : TIInternalParamOf(owner) {}

    int32_t Value() const { return FValue.load(); }
    void SetStoredValue(int32_t value) { FValue.store(value); }

    int32_t GetValue() override { return Value(); }
    void SetValue(int32_t value) override;

private:
    std::atomic<int32_t> FValue{0};
};

class TIInternalBooleanParam : public TIInternalParamOf<IInternalBooleanParam> {
public:
    explicit TIInternalBooleanParam(QObject* owner) : TIInternalParamOf(owner) {}

    bool Value() const;
    void SetStoredValue(bool value);

    bool GetValue() override { return Value(); }
    void SetValue(bool value) override;

private:
    bool FValue = false; // FValueLock
};

class TIInternalStringParam : public TIInternalParamOf<IInternalStringParam> {
public:
    explicit TIInternalStringParam(QObject* owner) : TIInternalParamOf(owner) {}

    std::string Value() const;
    void SetStoredValue(const std::string& value);
    std::vector<std::string> PickList() const;
    void SetPickList(const std::vector<std::string>& list);
    bool Masked = false;

    // The text stays valid until the value changes.
    const char* GetValue() override;
    void SetValue(const char* value) override;
    bool HasPickList() override;
    int32_t GetPickListCount() override;
    // Raises EListError for an index outside the list.
    const char* GetPickListItem(int32_t i) override;
    bool IsMasked() override { return Masked; }

private:
    std::string FValue;                 // FValueLock
    std::vector<std::string> FPickList; // FValueLock
};

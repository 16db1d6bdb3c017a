/*
 * Holds the values behind the feed's option parameters and reports the host's changes to them.
 * SetStoredValue only stores, while SetValue compares first and calls Changed when the value
 * differs. The integer is atomic; the Boolean, and the string with its pick list, are guarded by
 * the recursive FValueLock.
 */
#include "serverfeed/feed/FeedParams.h"

#include "platform/Exception.h"

std::string TIInternalTypedParam::ShownDescription() const
{
    return Description.empty() ? objectName().toStdString() : Description;
}

void TIInternalTypedParam::Changed()
{
    // A parameter need not have a handler, and calling an empty std::function throws.
    if (OnChange)
        OnChange(this);
}

// ---- integer

void TIInternalIntegerParam::SetValue(int32_t value)
{
    // exchange returns the old value in the same step, so two threads writing the same new value
    // notify once.
    if (FValue.exchange(value) != value)
        Changed();
}

// ---- Boolean

bool TIInternalBooleanParam::Value() const
{
    std::lock_guard lock(FValueLock);
    return FValue;
}

void TIInternalBooleanParam::SetStoredValue(bool value)
{
    std::lock_guard lock(FValueLock);
    FValue = value;
}

void TIInternalBooleanParam::SetValue(bool value)
{
    std::lock_guard lock(FValueLock);
    if (FValue == value)
        return;
    FValue = value;
    // The lock is still held here. It is recursive, so a handler can call Value() on this thread.
    Changed();
}

// ---- string

std::string TIInternalStringParam::Value() const
{
    std::lock_guard lock(FValueLock);
    return FValue;
}

void TIInternalStringParam::SetStoredValue(const std::string& value)
{
    std::lock_guard lock(FValueLock);
    FValue = value;
}

std::vector<std::string> TIInternalStringParam::PickList() const
{
    std::lock_guard lock(FValueLock);
    return FPickList;
}

void TIInternalStringParam::SetPickList(const std::vector<std::string>& list)
{
    std::lock_guard lock(FValueLock);
    FPickList = list;
}

const char* TIInternalStringParam::GetValue()
{
    std::lock_guard lock(FValueLock);
    return FValue.c_str();
}

void TIInternalStringParam::SetValue(const char* value)
{
    // A null pointer counts as the empty text.
    const std::string text = value ? value : "";
    std::lock_guard lock(FValueLock);
    if (FValue == text)
        return;
    FValue = text;
    Changed();
}

bool TIInternalStringParam::HasPickList()
{
    std::lock_guard lock(FValueLock);
    return !FPickList.empty();
}

int32_t TIInternalStringParam::GetPickListCount()
{
    std::lock_guard lock(FValueLock);
    return static_cast<int32_t>(FPickList.size());
}

const char* TIInternalStringParam::GetPickListItem(int32_t i)
{
    std::lock_guard lock(FValueLock);
    // With three items, 0 to 2 pass; -1 and 3 raise, as does any index into an empty list.
    if (i < 0 || i >= static_cast<int32_t>(FPickList.size()))
        throw EListError("List index out of bounds (" + std::to_string(i) + ")");
    return FPickList[static_cast<size_t>(i)].c_str();
}

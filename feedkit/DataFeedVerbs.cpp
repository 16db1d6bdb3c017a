/*
 * Copies menu verbs between lists and gives each verb's icon a handle the verb owns, made on first
 * request and released with the verb or its icon.
 */
#include "feedkit/DataFeedVerbs.h"

#include "platform/Exception.h"

TDataFeedVerb::~TDataFeedVerb()
{
    if (FIconHandle)
        ReleaseHandle(FIconHandle);
}

void TDataFeedVerb::SetIcon(const QIcon& icon)
{
    FIcon = icon;
    if (FIconHandle) {
        ReleaseHandle(FIconHandle);
        // Zero makes the next IconHandle() allocate for the new icon.
        FIconHandle = 0;
    }
}

uint32_t TDataFeedVerb::IconHandle()
{
    if (!FIconHandle && !FIcon.isNull())
        FIconHandle = AllocValueHandle(QVariant::fromValue(FIcon));
    return FIconHandle;
}

void TDataFeedVerb::Assign(const TDataFeedVerb& source)
{
    Caption = source.Caption;
    Enabled = source.Enabled;
    BeginGroup = source.BeginGroup;
    OnExecute = source.OnExecute;
    // The source's handle is not copied, since each verb releases its own.
    SetIcon(source.FIcon);
}

TDataFeedVerb& TDataFeedVerbs::Add()
{
    FItems.push_back(std::make_unique<TDataFeedVerb>());
    // Stays valid as the list grows: only the pointers move.
    return *FItems.back();
}

TDataFeedVerb& TDataFeedVerbs::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return *FItems[static_cast<size_t>(index)];
}

void TDataFeedVerbs::Assign(const TDataFeedVerbs& source)
{
    // Clear() would otherwise empty the source before the copy.
    if (&source == this)
        return;
    Clear();
    for (const auto& v : source.FItems)
        Add().Assign(*v);
}

#include "serverfeed/client/KvtMarkets.h"

#include "serverfeed/client/FeedSupport.h"

#include "base/XvTimeZone.h"
#include "platform/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

uint32_t DateTimeToMinuteStamp(TDateTime dt)
{
    if (!(dt > 0))
        return 0;
    // Through whole milliseconds, so a time on the minute is not cut below it.
    const int64_t ms = std::llround(dt * double(MSecsPerDay));
    return uint32_t(std::min<int64_t>(ms / 60000, UINT32_MAX));
}

uint32_t NowMinuteStamp()
{
    // The precise clock costs more than the rest of a record's append, and
    // the stamp changes once a minute: each thread keeps its last stamp with
    // the bounds of that minute and asks the coarse clock, which costs a few
    // nanoseconds and is never ahead of the precise one nor behind it by more
    // than a tick. The precise clock is read again in the last second of the
    // minute (a tick is far shorter), and when the clock was set back.
    constexpr int64_t NsPerMs = 1000000;
    constexpr int64_t Margin = 1000 * NsPerMs;
    struct TMinute {
        int64_t From = 0, To = 0; // nanoseconds since 1970, [From, To)
        uint32_t Stamp = 0;
    };
    thread_local TMinute minute;
    timespec ts;
    if (::clock_gettime(CLOCK_REALTIME_COARSE, &ts) == 0) {
        const int64_t ns = int64_t(ts.tv_sec) * 1000 * NsPerMs + ts.tv_nsec;
        if (ns >= minute.From && ns < minute.To - Margin)
            return minute.Stamp;
    }
    const uint32_t stamp = DateTimeToMinuteStamp(NowUTC());
    minute.Stamp = stamp;
    minute.From = (int64_t(stamp) * 60000 - int64_t(UnixDateDelta) * MSecsPerDay) * NsPerMs;
    minute.To = minute.From + 60000 * NsPerMs;
    return stamp;
}

TDateTime MinuteStampToDateTime(uint32_t stamp)
{
    return double(stamp) / 1440.0;
}

namespace {

// A fixed character field read up to its zero or its end.
std::string FieldText(const char* field, size_t size)
{
    const void* zero = std::memchr(field, 0, size);
    return std::string(field, zero ? static_cast<const char*>(zero) - field : size);
}

// At most size - 1 characters and a terminator; the rest zero.
void SetField(char* field, size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

} // namespace

void TAdminItem::LoadFromBuffer(const uint8_t* buffer)
{
    Stamp = Now();
    TStreamedCollectionItem::LoadFromBuffer(buffer);
}

// ---- markets

TWydMarket::TWydMarket()
{
    FRecord = {};
    FRecord.Sessions[0] = {62, 570, 1050, 255};
    FRecord.Sessions[1] = {62, 1080, 1320, 0};
}

void TWydMarket::InitKey(const TGUID& guid)
{
    std::memcpy(FRecord.Guid, &guid, 16);
    FRecord.InUse = 1;
}

void TWydMarket::SetGuid(const TGUID& guid)
{
    std::memcpy(FRecord.Guid, &guid, 16);
    if (Collection())
        Collection()->Update(*this);
}

void TWydMarket::SaveToBuffer(uint8_t* buffer) const
{
    std::memcpy(buffer, &FRecord, sizeof FRecord);
}

void TWydMarket::LoadFromBuffer(const uint8_t* buffer)
{
    LoadFromBuffer(buffer, int(sizeof FRecord));
}

void TWydMarket::LoadFromBuffer(const uint8_t* buffer, int length)
{
    std::memcpy(&FRecord, buffer, size_t(std::clamp(length, 0, int(sizeof FRecord))));
    Loaded();
    TAdminItem::LoadFromBuffer(buffer);
}

void TWydMarket::Loaded()
{
    const TDateTime utc = NowUTC();
    FZoneOffset = UTCToZoneTime(FRecord.TimeZoneIdent, utc) - utc;
}

void TWydMarket::Assign(const TWydMarket& source)
{
    uint8_t own[16];
    std::memcpy(own, FRecord.Guid, 16);
    FRecord = source.FRecord;
    std::memcpy(FRecord.Guid, own, 16);
    Loaded();
    if (Collection())
        Collection()->Update(*this);
}

std::string TWydMarket::Ident() const
{
    return FieldText(FRecord.Ident, sizeof FRecord.Ident);
}

void TWydMarket::SetIdent(const std::string& ident)
{
    SetField(FRecord.Ident, sizeof FRecord.Ident, ident);
    if (Collection())
        Collection()->Update(*this);
}

std::string TWydMarket::Description() const
{
    return FieldText(FRecord.Description, sizeof FRecord.Description);
}

void TWydMarket::SetDescription(const std::string& text)
{
    SetField(FRecord.Description, sizeof FRecord.Description, text);
}

void TWydMarket::SetTimeZoneIdent(int32_t id)
{
    FRecord.TimeZoneIdent = id;
    Loaded();
}

TWydMarkets::TWydMarkets(TStream* stream)
{
    Open(stream);
}

void TWydMarkets::Update(TStreamedCollectionItem& item)
{
    TStreamedCollection::Update(item);
    auto& market = static_cast<TWydMarket&>(item);
    std::lock_guard lock(FIdentsLock);
    auto it = FIndexed.find(&item);
    if (it != FIndexed.end()) {
        FIdents.RemoveObject(it->second, &item);
        FIndexed.erase(it);
    }
    if (item.Collection() == this) {
        const std::string ident = market.Ident();
        FIdents.AddObject(ident, &item);
        FIndexed[&item] = ident;
    }
}

TWydMarket* TWydMarkets::FindIdent(const std::string& ident)
{
    std::lock_guard lock(FIdentsLock);
    TWydMarket* market = nullptr;
    return FIdents.FindObject(ident, market) ? market : nullptr;
}

// ---- newsgroups

TWydNewsgroup::TWydNewsgroup()
{
    FRecord = {};
}

void TWydNewsgroup::InitKey(const TGUID& guid)
{
    std::memcpy(FRecord.Guid, &guid, 16);
    FRecord.InUse = 1;
}

void TWydNewsgroup::SaveToBuffer(uint8_t* buffer) const
{
    std::memcpy(buffer, &FRecord, sizeof FRecord);
}

void TWydNewsgroup::LoadFromBuffer(const uint8_t* buffer)
{
    std::memcpy(&FRecord, buffer, sizeof FRecord);
    TAdminItem::LoadFromBuffer(buffer);
}

std::string TWydNewsgroup::Name() const
{
    return FieldText(FRecord.Name, sizeof FRecord.Name);
}

void TWydNewsgroup::SetName(const std::string& name)
{
    SetField(FRecord.Name, sizeof FRecord.Name, name);
}

std::string TWydNewsgroup::Description() const
{
    return FieldText(FRecord.Description, sizeof FRecord.Description);
}

void TWydNewsgroup::SetDescription(const std::string& text)
{
    SetField(FRecord.Description, sizeof FRecord.Description, text);
}

TWydNewsgroups::TWydNewsgroups(TStream* stream)
{
    Open(stream);
}

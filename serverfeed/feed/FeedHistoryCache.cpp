/*
 * Keeps cached bar series in a storage file and the stamps of their updates in a state file.
 * UpdateStamp and MarketsStamp say where the next request starts, Apply writes the answer to the
 * storage and the new stamps to FState, and Read returns the bars. The two files have to match, so
 * a storage failure goes through MoveAside, which drops both, and Open. If that fails as well,
 * FStorage stays null and Read and Apply do nothing.
 */
#include "serverfeed/feed/FeedHistoryCache.h"

#include "serverfeed/client/FeedSupport.h"
#include "serverfeed/client/KvtClientData.h"
#include "serverfeed/client/KvtMarkets.h"
#include "serverfeed/feed/CacheState.h"

#include "base/storage/StorageFormat.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Guid.h"
#include "platform/Paths.h"
#include "platform/Stream.h"

#include <QDateTime>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t GrowthPages = 4096;
constexpr uint32_t PageCacheBytes = 204800;
constexpr uint32_t MinutesPerWeek = 10080;
const char* const MarketsSection = "Updateds.Markets";

// One section for each periodicity code, with the symbols as keys: code 5 gives "Updates.5".
std::string UpdatesSection(uint16_t code)
{
    return "Updates." + std::to_string(code);
}

uint32_t NowMinute()
{
    return DateTimeToMinuteStamp(NowUTC());
}

} // namespace

TFeedHistoryCache::TFeedHistoryCache(const std::string& folder) : FFolder(folder)
{
    Open();
}

TFeedHistoryCache::~TFeedHistoryCache()
{
    FStorage.reset();
    // An exception must not leave a destructor.
    try {
        Save();
    } catch (const Exception&) {
        // The stamps are asked again from a week back next time.
    }
}

bool TFeedHistoryCache::Eligible(uint16_t code)
{
    switch (code) {
    case 1:
    case 5:
    case 10:
    case 15:
    case 30:
    case 60:
    case kvt::PeriodDaily: return true;
    default: return false;
    }
}

void TFeedHistoryCache::DeleteFiles(const std::string& folder)
{
    TDataServerStorage::RecreateCacheFiles(folder + "cache.dat");
    std::remove((folder + "cache.ini").c_str());
}

void TFeedHistoryCache::Open()
{
    try {
        ForceDirectories(FFolder);
    } catch (const Exception&) {
        // Opening the file below says what is wrong.
    }
    const std::string fileName = FFolder + "cache.dat";
    // MoveAside clears the old files between the two tries; a second failure is only noted. FState
    // is made before the storage, so stamps and markets still work without a cache file.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            FState = std::make_unique<TCacheState>(FFolder + "cache.ini");
            FStorage = std::make_unique<TDataServerStorage>(fileName, GrowthPages, PageCacheBytes);
            return;
        } catch (const Exception& e) {
            if (attempt == 0)
                MoveAside(e.Message());
            else
                FNotices.push_back("The history cache is not in use: " + e.Message());
        }
    }
}

void TFeedHistoryCache::MoveAside(const std::string& why)
{
    // The state file's stamps describe the old cache's series: it goes too.
    FStorage.reset();
    const std::string fileName = FFolder + "cache.dat";
    const std::string aside =
        fileName + "." + QDateTime::currentDateTimeUtc().toString("yyyyMMdd-hhmmss").toStdString() + ".damaged";
    std::string line = "The history cache file " + fileName + " could not be used (" + why + ")";
    // Done after the storage is released, since Windows normally refuses to rename an open file.
    if (FileExists(fileName) && std::rename(fileName.c_str(), aside.c_str()) == 0)
        line += "; it was moved aside to " + aside + " and a new cache was started.";
    else
        line += "; a new cache was started.";
    FNotices.push_back(line);
    // FState still holds the old stamps here. Each caller goes on to open again, which replaces it
    // unsaved.
    DeleteFiles(FFolder);
}

std::vector<THistoryBar> TFeedHistoryCache::Read(const std::string& ident, uint16_t code)
{
    std::vector<THistoryBar> bars;
    if (!FStorage)
        return bars;
    try {
        TSymbolEntry entry;
        if (!FStorage->Symbols().FindByIdent(ident, entry))
            return bars;
        const int slot = TDataServerStorage::SelectSeries(entry.Bytes, code);
        uint16_t periodicity = 0;
        // Each slot takes 24 bytes, so slot 2 starts 48 bytes after SeriesAt. Without a slot the
        // periodicity stays 0.
        if (slot >= 0)
            std::memcpy(&periodicity, entry.Bytes + cache::SeriesAt + 24 * slot + cache::SlotPeriodicity, 2);
        // The slot selected may belong to another periodicity; its bars must not pass for those of
        // code.
        if (periodicity != code)
            return bars;
        // Up to two days ahead: bars of today stamped in a zone east of UTC.
        FStorage->ReadSeries(nullptr, ident, code, 0, NowUTC() + 2, [&](const uint8_t* record) {
            // Rounded as the server's history answers are.
            THistoryBar bar;
            DecodeHistoryRecord(record, bar);
            if (!IsHistoryBar(bar))
                return;
            bar.Open = RoundTo(6, bar.Open);
            bar.Close = RoundTo(6, bar.Close);
            bar.High = RoundTo(6, bar.High);
            bar.Low = RoundTo(6, bar.Low);
            bars.push_back(bar);
        });
    } catch (const Exception& e) {
        // A series read only in part is not returned; the caller gets none.
        bars.clear();
        MoveAside(e.Message());
        Open();
    }
    return bars;
}

uint32_t TFeedHistoryCache::UpdateStamp(const std::string& ident, uint16_t code) const
{
    const int64_t stamp = FState->ReadInteger(UpdatesSection(code), ident, -1);
    // A missing, zero, negative or too large stamp falls back to a week ago: at minute 30000000
    // that is 29989920.
    if (stamp > 0 && stamp <= int64_t(UINT32_MAX))
        return uint32_t(stamp);
    return NowMinute() - MinutesPerWeek;
}

uint32_t TFeedHistoryCache::MarketsStamp() const
{
    return DateTimeToMinuteStamp(FState->ReadFloat(MarketsSection, "DateTime", 0));
}

void TFeedHistoryCache::Apply(TStream& reply)
{
    if (!FStorage)
        return;
    auto seriesUpdated = [this](const std::string& ident, uint16_t code, int32_t stamp) {
        FState->WriteInteger(UpdatesSection(code), ident, stamp);
    };
    auto marketReceived = [this](const TGUID& guid, TWydMarket& market) {
        const std::string section = GUIDToString(guid);
        FState->WriteString(section, "Ident", market.Ident());
        FState->WriteString(section, "Description", market.Description());
        // Keeps the newest time whatever the order of the markets: 3, 5, 4 leaves 5.
        if (market.Modified() > FState->ReadFloat(MarketsSection, "DateTime", 0))
            FState->WriteFloat(MarketsSection, "DateTime", market.Modified());
    };
    try {
        // The guard lives inside this block so that it is gone before the handler below has
        // MoveAside free the storage.
        TStorageTransactionGuard t(*FStorage);
        try {
            ApplyReplication(*FStorage, t.Get(), reply, seriesUpdated, nullptr, marketReceived);
        } catch (const ECacheDamaged&) {
            // Damage to the file itself is not committed; the outer handler replaces the cache.
            throw;
        } catch (const Exception& e) {
            // A stream the client could not read to its end: what came
            // before the fault is kept.
            t.Commit();
            FNotices.push_back("A history update from the server could not be read: " + e.Message());
            return;
        }
        t.Commit();
    } catch (const Exception& e) {
        MoveAside(e.Message());
        Open();
        return;
    }
    try {
        // Comes after the commit. If the program stops in between, the file holds the older stamps
        // and the update is asked for again, not skipped.
        Save();
    } catch (const Exception& e) {
        FNotices.push_back("The history cache's state file could not be written: " + e.Message());
    }
}

void TFeedHistoryCache::NoteAccess(const std::string& ident)
{
    // Stays in memory until the next Save.
    FState->WriteInteger("Accesses", ident, NowMinute());
}

std::vector<std::string> TFeedHistoryCache::MarketLines() const
{
    std::vector<std::string> lines;
    for (const std::string& section : FState->Sections()) {
        // Market sections are named by their GUID in braces; this passes over the stamp and access
        // sections.
        if (section.empty() || section.front() != '{')
            continue;
        const std::string ident = FState->ReadString(section, "Ident");
        if (!ident.empty())
            lines.push_back(ident + "=" + FState->ReadString(section, "Description"));
    }
    return lines;
}

void TFeedHistoryCache::Save()
{
    FState->Save();
}

std::vector<std::string> TFeedHistoryCache::TakeNotices()
{
    // Leaves the list empty, so each line is handed out once.
    return std::exchange(FNotices, {});
}

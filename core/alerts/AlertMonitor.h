#pragma once
// Alert testing and delivery: the main data module's container brings every
// tick of an alerted symbol to TestTick on the GUI thread; each armed alert
// of that symbol and feed whose condition the tick meets fires once (it is
// disarmed until the user arms it again) and is delivered by mail, pop-up and
// sound as it asks. Alerts are found through an index by feed and symbol,
// rebuilt when the alert collection tells of a change; editors that change an
// alert's symbol in place call TAlerts::Changed.
#include "core/alerts/AlertDelivery.h"
#include "core/alerts/AlertService.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TAlert;
class TAlerts;
class TDataFeedContainer;
class TMainDataModule;

class TAlertIndex;

struct TAlertHooks {
    IAlertPopup* Popup = nullptr;      // none: no pop-up
    IAlertSound* Sound = nullptr;      // none: the Qt sound player
    IAlertMailer* Mailer = nullptr;    // none: the SMTP mailer of the module
    IAlertEditor* Editor = nullptr;    // none: AddAlerts does nothing
    std::function<void()> RepaintList; // the alert list window, when open
};

class TAlertMonitor final : public IAlertService {
public:
    TAlertMonitor(TMainDataModule& module, TAlertHooks hooks);
    ~TAlertMonitor() override;

    void SubscribeAlertTicks() override;
    void AddAlerts(const TSymbols& symbols) override;
    void TestTick(const std::string& dataFeed, const std::string& ident, bool exists, const TTickData& tick) override;

    // Delivers a fired alert as it asks.
    static void Deliver(TAlert& alert, const std::string& ident, const TTickData& tick, const TAlertHooks& hooks);

    TAlertHooks& Hooks() { return FHooks; }

private:
    TMainDataModule& FModule;
    TAlertHooks FHooks;
    std::unique_ptr<IAlertSound> FOwnSound;
    std::unique_ptr<IAlertMailer> FOwnMailer;
    std::unique_ptr<class TAlertIndex> FIndex;
};

// Tests the alerts of one tick's symbol and delivers those that fire; true
// when any fired.
bool TestAlerts(TAlertIndex& index, const std::string& dataFeed, const std::string& ident, const TTickData& tick,
                const TAlertHooks& hooks);

// Alerts by feed and symbol, kept in collection order.
class TAlertIndex {
public:
    explicit TAlertIndex(TAlerts& alerts);
    ~TAlertIndex();
    // The alerts of the symbol at the feed; rebuilt after a change.
    const std::vector<TAlert*>& Find(const std::string& dataFeed, const std::string& ident);

private:
    struct TListener;
    // The alerts of one symbol at one feed.
    struct TFeedAlerts {
        std::string DataFeed;
        std::vector<TAlert*> Alerts;
    };
    // Those of one symbol: the first feed's in the map's own node, since
    // most symbols are alerted at one feed.
    struct TSymbolAlerts {
        TFeedAlerts First;
        std::vector<TFeedAlerts> Others;
    };
    // Symbols are looked up by their identifier alone, without a key made
    // for each tick; the few feeds of one identifier are then compared.
    struct THash {
        using is_transparent = void;
        // Identifiers are short: read as two words and mixed inline, since
        // the table hashes again while it walks a bucket.
        size_t operator()(std::string_view s) const noexcept
        {
            uint64_t a = 0, b = 0;
            const size_t n = s.size();
            if (n >= 8) {
                std::memcpy(&a, s.data(), 8);
                std::memcpy(&b, s.data() + n - 8, 8);
                for (size_t at = 8; at + 8 < n; at += 8) {
                    uint64_t w;
                    std::memcpy(&w, s.data() + at, 8);
                    a = (a ^ w) * 0x9E3779B97F4A7C15ull;
                    a ^= a >> 29;
                }
            } else if (n >= 4) {
                uint32_t lo, hi;
                std::memcpy(&lo, s.data(), 4);
                std::memcpy(&hi, s.data() + n - 4, 4);
                a = lo;
                b = hi;
            } else if (n > 0) {
                a = uint64_t(uint8_t(s[0])) | uint64_t(uint8_t(s[n / 2])) << 8 | uint64_t(uint8_t(s[n - 1])) << 16;
            }
            uint64_t h = (a ^ (b << 32 | b >> 32) ^ n) * 0x9E3779B97F4A7C15ull;
            return size_t(h ^ h >> 32);
        }
    };
    void Rebuild();
    TAlerts& FAlerts;
    std::shared_ptr<TListener> FListener;
    std::unordered_map<std::string, TSymbolAlerts, THash, std::equal_to<>> FMap;
};

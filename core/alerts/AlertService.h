#pragma once
// Alert testing and delivery as the main data module reaches it. The module
// feeds it the ticks of its own container on the GUI thread.
#include "core/contract/DataFeedTypes.h"

#include <string>

class TSymbols;

class IAlertService {
public:
    virtual ~IAlertService() = default;
    // Requests the ticks of every alerted symbol through the module's container.
    virtual void SubscribeAlertTicks() = 0;
    // The alert dialog for each symbol; adds the alerts the user confirms.
    virtual void AddAlerts(const TSymbols& symbols) = 0;
    // Tests the alerts of the tick's symbol and delivers those that fire.
    virtual void TestTick(const std::string& dataFeed, const std::string& ident, bool exists,
                          const TTickData& tick) = 0;
};

#pragma once
// A strategy stored in the storage file of the program's home before the
// program starts, for the cases that open it from the program's dialogs.
#include "base/storage/CompoundStorage.h"
#include "core/ApplicationStreams.h"
#include "indicators/strategy/Rules.h"
#include "indicators/strategy/Strategy.h"
#include "platform/Paths.h"
#include "tests/app/EndToEnd.h"

#include <functional>

// `fill` names the strategy and adds its rules.
inline void StoreStrategyBeforeStart(const fs::path& home, const std::function<void(TStrategy&)>& fill)
{
    const TUseHome use(home);
    RegisterStrategyRules();
    ForceDirectories(ExtractFileDir(DataDir() + "console.cds"));
    TCompoundStorage storage(DataDir() + "console.cds");
    TApplicationStreams store(storage);
    TStrategy strategy(nullptr);
    fill(strategy);
    store.WriteStrategy(strategy);
}

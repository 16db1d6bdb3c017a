#pragma once
// The main data module as the window tests start it: message boxes answered
// silently, no clock check and no local API server.
#include "core/MainDataModule.h"
#include "core/TimeSyncService.h"
#include "core/UserPrompts.h"
#include "core/api/FeedClientService.h"

class TSilentPrompts : public IUserPrompts {
public:
    void ShowError(const std::string&) override {}
    void ShowWarning(const std::string&) override {}
    bool Confirm(const std::string&) override { return true; }
};

inline TMainDataModuleOptions TestModuleOptions(IUserPrompts& prompts)
{
    TMainDataModuleOptions options;
    options.Prompts = &prompts;
    options.BuildNumber = 1;
    options.CreateTimeSync = [](TMainDataModule&) { return std::unique_ptr<ITimeSyncService>(); };
    options.CreateApiServer = [](TMainDataModule&) { return std::unique_ptr<IFeedClientService>(); };
    return options;
}

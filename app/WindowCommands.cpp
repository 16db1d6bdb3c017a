#include "app/WindowCommands.h"

#include <map>
#include <vector>

namespace {

std::map<QString, TWindowCommand>& Commands()
{
    static std::map<QString, TWindowCommand> commands;
    return commands;
}

std::vector<std::function<void(TMainForm&)>>& Timers()
{
    static std::vector<std::function<void(TMainForm&)>> timers;
    return timers;
}

std::map<QString, std::function<void(TMainForm&)>>& Setups()
{
    static std::map<QString, std::function<void(TMainForm&)>> setups;
    return setups;
}

} // namespace

void RegisterWindowCommand(const QString& name, TWindowCommand command)
{
    Commands()[name] = std::move(command);
}

const TWindowCommand* FindWindowCommand(const QString& name)
{
    auto it = Commands().find(name);
    return it == Commands().end() ? nullptr : &it->second;
}

void RegisterMainWindowTimer(std::function<void(TMainForm&)> hook)
{
    Timers().push_back(std::move(hook));
}

void RunMainWindowTimers(TMainForm& mainWindow)
{
    for (const auto& hook : Timers())
        hook(mainWindow);
}

void RegisterMainWindowSetup(const QString& name, std::function<void(TMainForm&)> hook)
{
    Setups()[name] = std::move(hook);
}

void RunMainWindowSetups(TMainForm& mainWindow)
{
    for (const auto& [name, hook] : Setups())
        hook(mainWindow);
}

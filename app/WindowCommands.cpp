/*
 * Keeps the registries that let window units add commands, timer hooks and setup hooks to the main
 * window without it knowing them. Each registry is a static inside a function, created on first
 * use, so units may register in whatever order they start. Registering a command name twice joins
 * the two commands through Chained, unless the later one has no rule.
 */
#include "app/WindowCommands.h"

#include <map>
#include <vector>

namespace {

std::map<QString, TWindowCommand>& Commands()
{
    static std::map<QString, TWindowCommand> commands;
    return commands;
}

QStringList& Lost()
{
    static QStringList lost;
    return lost;
}

// The later command where its rule holds, the earlier one elsewhere.
TWindowCommand Chained(TWindowCommand later, TWindowCommand earlier)
{
    // The later rule must not be empty, as calling an empty std::function throws;
    // RegisterWindowCommand handles that case before coming here.
    auto laterOn = later.Enabled;
    auto on = [laterOn](TMainForm& m) { return laterOn(m); };
    auto earlierOn = [e = earlier.Enabled](TMainForm& m) { return !e || e(m); };
    TWindowCommand c;
    c.Caption = later.Caption.isEmpty() ? earlier.Caption : later.Caption;
    // The rule is asked again on each run. The earlier command runs without a test of its own
    // rule, so Enabled has to be asked first.
    c.Run = [on, run = later.Run, other = earlier.Run](TMainForm& m) {
        if (on(m)) {
            if (run)
                run(m);
        } else if (other)
            other(m);
    };
    c.Enabled = [on, earlierOn](TMainForm& m) { return on(m) || earlierOn(m); };
    if (later.Checked || earlier.Checked)
        c.Checked = [on, mine = later.Checked, other = earlier.Checked](TMainForm& m) {
            const auto& rule = on(m) ? mine : other;
            return rule && rule(m);
        };
    return c;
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
    auto it = Commands().find(name);
    if (it == Commands().end()) {
        Commands().emplace(name, std::move(command));
        return;
    }
    if (!command.Enabled) {
        Lost() << name;
        it->second = std::move(command);
        return;
    }
    // The result can be chained again: with three registrations the newest is asked first, then
    // the second, then the first.
    it->second = Chained(std::move(command), std::move(it->second));
}

QStringList LostWindowCommands()
{
    return Lost();
}

void ClearWindowCommands(const QString& name)
{
    if (!name.isEmpty()) {
        // The list of lost names is kept here; only clearing everything empties it.
        Commands().erase(name);
        return;
    }
    Commands().clear();
    Lost().clear();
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
    // A hook must not register another timer from here, since push_back may move the vector during
    // the loop.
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

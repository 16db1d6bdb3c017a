/*
 * Turns a dropped settings change into one line on standard error and one message to the user. The
 * handler stores the first reason under the lock and queues Tell to the application object's
 * thread, while TellNow reaches the same state through a static weak pointer. Whichever gets there
 * first sets Told, and the other returns silently.
 */
#include "app/SettingsNotice.h"

#include "platform/RegistryCache.h"

#include <QCoreApplication>

#include <cstdio>
#include <mutex>
#include <string>

// Shared with the handler, which may run on another thread (the termination
// watch's last words) while the notice goes.
struct TSettingsNotice::TState {
    std::function<void(const QString&)> Tell;
    std::mutex Lock;   // Why, Told
    std::string Why;   // the first dropped change's reason; empty while none was dropped
    bool Told = false; // the user was told, or is being told
};

namespace {

std::weak_ptr<TSettingsNotice::TState>& Current()
{
    static std::weak_ptr<TSettingsNotice::TState> current;
    return current;
}

void Tell(const std::shared_ptr<TSettingsNotice::TState>& state)
{
    std::string why;
    {
        std::lock_guard lock(state->Lock);
        if (state->Why.empty() || state->Told)
            return;
        // Set under the lock and before the callback: a box running its own loop may let a second
        // call in, which must find this already true.
        state->Told = true;
        why = state->Why;
    }
    state->Tell(QString("The settings are not saved. %1.\n\nThe program goes on; settings changed while the file "
                        "stays locked are lost.")
                    .arg(QString::fromStdString(why)));
}

} // namespace

TSettingsNotice::TSettingsNotice(std::function<void(const QString&)> tell) : FState(std::make_shared<TState>())
{
    FState->Tell = std::move(tell);
    Current() = FState;
    // Held weakly by the handler and the queued call, so neither keeps the state alive and both do
    // nothing once the notice is gone.
    const std::weak_ptr<TState> weak = FState;
    SetLockedSettingsHandler(LockWaitMs, [weak](const std::string& why) {
        const std::shared_ptr<TState> state = weak.lock();
        if (!state)
            return;
        {
            std::lock_guard lock(state->Lock);
            // Later reasons are neither stored nor printed; Why keeps the first.
            if (!state->Why.empty())
                return; // told once
            state->Why = why;
        }
        std::fprintf(stderr, "The settings are not saved. %s.\n", why.c_str());
        std::fflush(stderr);
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [weak] {
                    if (const std::shared_ptr<TState> s = weak.lock())
                        Tell(s);
                },
                Qt::QueuedConnection);
    });
}

TSettingsNotice::~TSettingsNotice()
{
    SetLockedSettingsHandler(RegistryLockWaitMs, nullptr);
    Current().reset();
}

void TSettingsNotice::TellNow()
{
    if (const std::shared_ptr<TState> state = Current().lock())
        Tell(state);
}

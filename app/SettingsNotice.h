#pragma once
// The program goes on when another process keeps the settings file locked:
// while a notice lives, a settings change that cannot have the file's lock
// within LockWaitMs is dropped (later ones while the lock stays held fail at
// once), the reason goes to standard error, and the user is told once that
// the settings are not saved: by a box shown from the GUI thread's loop, or
// at once through TellNow (a close, after which no loop runs).
#include <QString>

#include <functional>
#include <memory>

class TSettingsNotice {
public:
    // How long a change waits for the lock before it is dropped: a close
    // with a few changes still ends in time.
    static constexpr int LockWaitMs = 2000;

    // tell shows the text to the user (a box; a test records it).
    explicit TSettingsNotice(std::function<void(const QString& text)> tell);
    ~TSettingsNotice();
    TSettingsNotice(const TSettingsNotice&) = delete;
    TSettingsNotice& operator=(const TSettingsNotice&) = delete;

    // On the GUI thread: tells the user now when a change was dropped and
    // the user was not told yet; nothing without a notice.
    static void TellNow();

    struct TState; // shared with the key store's handler

private:
    std::shared_ptr<TState> FState;
};

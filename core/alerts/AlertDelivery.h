#pragma once
// How a fired alert reaches the user, behind small interfaces: the alert
// window of the market windows (pop-up), a sound, a mail, and the alert
// properties dialog that the add command shows. Each is called on the GUI
// thread; tests give fakes.
#include "platform/DateTime.h"

#include <string>

class TAlert;

// The alert handed to the alert window (kind 0: price or cross alert,
// 1: strategy signal).
struct TCrossAlertInfo {
    std::string Name; // the symbol's identifier
    TDateTime Date = 0;
    double Price = 0;
    std::string Text;
};

class IAlertPopup {
public:
    virtual ~IAlertPopup() = default;
    virtual void ShowCrossAlert(const TCrossAlertInfo& alert, int kind) = 0;
};

class IAlertSound {
public:
    virtual ~IAlertSound() = default;
    // Plays the file, or the built-in alert sound when file is empty; loops
    // until stopped when loop is set. Silent where there is no audio device.
    virtual void Play(const std::string& file, bool loop) = 0;
    // Stops the sound that plays (a looping one too).
    virtual void Stop() {}
};

class IAlertMailer {
public:
    virtual ~IAlertMailer() = default;
    // Sends the alert text to the recipient in the background; a failure is
    // reported to the user, never to the caller.
    virtual void Send(const std::string& recipient, const std::string& text) = 0;
};

class IAlertEditor {
public:
    virtual ~IAlertEditor() = default;
    // Shows the alert properties dialog of a new alert of the symbol with the
    // caption; on OK writes the user's choices into alert and answers true,
    // on Cancel false.
    virtual bool EditNewAlert(const std::string& caption, const std::string& dataFeed, const std::string& ident,
                              TAlert& alert) = 0;
};

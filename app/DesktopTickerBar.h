#pragma once
// The desktop ticker bar: a bar with quote and news tickers docked to an
// edge of the screen, which the main window shows while the program is
// minimised (when "Global Tickers" is on). The bar's class comes with the
// ticker windows and registers its creator here; until then minimising
// shows nothing.
#include <functional>
#include <memory>

class IDesktopTickerBar {
public:
    virtual ~IDesktopTickerBar() = default;
    // Docks the bar to the desktop and shows it in front.
    virtual void ShowBar() = 0;
    // Closes the bar and takes it off the desktop; the object stays.
    virtual void CloseBar() = 0;
    virtual bool IsBarVisible() const = 0;
};

using TDesktopTickerBarCreator = std::function<std::unique_ptr<IDesktopTickerBar>()>;
// An empty creator withdraws the registered one.
void RegisterDesktopTickerBar(TDesktopTickerBarCreator create);
// nullptr when no bar class is registered.
std::unique_ptr<IDesktopTickerBar> CreateDesktopTickerBar();

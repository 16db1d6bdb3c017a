#pragma once
// What every market window shares beside its grid: the millisecond clock that
// blinks and fades are timed by (replaceable, so tests step time), the texts
// of prices, volumes, dates and feed fields, and the market windows' section
// of the chart defaults store.
#include "base/VdfTypes.h"
#include "platform/DateTime.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TSettingsStore;

// ---- clock
using TTickClock = std::function<uint64_t()>;
// Milliseconds of the market windows' clock (the grid blinker's monotonic
// clock unless a test set another one).
uint64_t MarketTickCount();
// An empty clock restores the monotonic one.
void SetMarketClock(TTickClock clock);

// ---- texts
// The shortest text that reads back as the value (up to 15 significant
// digits); empty for NaN.
QString FloatToStr(double value);
// A volume or size as a whole number (rounded half to even); empty for NaN.
QString VolumeText(double value);
// The date or the time of a date-time in the system's short formats.
QString DateToStr(TDateTime value);
QString TimeToStr(TDateTime value);
// A number read from a cell text ('.' or ','); false when it is none.
bool ParseNumber(const QString& text, double& value);
// A price in its symbol's decimals (the scale's, zeros kept, as FormatPrice
// writes it); "as is" as FloatToStr writes it; empty for NaN.
QString PriceValueText(double value, TPriceScale scale);
// The cell text replaced by the price text when it reads as a number;
// other texts are given back as they are.
QString PriceCellText(const QString& text, TPriceScale scale, bool keepZeros);
// A fixed character field of a feed record as plain text: read up to its
// first zero or its end, never beyond, as Windows-1252.
QString FixedText(const char* field, size_t size);
template <size_t N> QString FixedText(const char (&field)[N])
{
    return FixedText(field, N);
}

// A value counts when it is present (not NaN).
inline bool Present(double v)
{
    return v == v;
}
// Present and not zero: a zero price, previous close or total is no value.
inline bool HasValue(double v)
{
    return Present(v) && v != 0;
}
// Direction of a against b: 1 above, 2 below, 0 equal or unknown.
uint8_t DirectionOf(double a, double b);

// ---- defaults
// The chart defaults store (HKCU ...\Settings\Charts); market windows keep
// their "Use As Default" values in sections of it ("Quotes\TimeZone").
std::unique_ptr<TSettingsStore> MarketDefaults();
// A font kept in a defaults value as its component stream. Reading keeps
// the font as it is when the value is missing or damaged.
class TFont;
void WriteDefaultFont(TSettingsStore& store, const std::string& name, const TFont& font);
void ReadDefaultFont(const TSettingsStore& store, const std::string& name, TFont& font);

// ---- context menus
class QWidget;
// A right click on widget shows the main window's context menu of that name
// (found among the main window's menus by object name) at the mouse; nothing
// while the window is not in a main window that has it.
void UseMainPopup(QWidget* widget, std::function<const char*()> menuName);
class QMenu;
// The main window's context menu of that name: in widget's own window, or
// (for a window of its own, as the desktop bar) in the application's main
// window; nullptr when neither has it.
QMenu* SharedMainMenu(const QWidget& widget, const char* name);

// ---- grids that follow their newest row
class QTreeView;
// Keeps a grid's current row on its last row while the user leaves it there.
// Rows appended in a burst (a round of ticks) move it once, when the event
// loop turns: moving it lays the whole grid out, so a move per row would cost
// a flood of ticks time in the grid's length for every tick.
class TLastRowFollower {
public:
    TLastRowFollower(QTreeView* grid, int column) : FGrid(grid), FColumn(column) {}
    // Whether the grid follows: its current row is the last of at least
    // minRows rows, or a move there is pending.
    bool Follows(int minRows) const;
    // Moves the current row to the last row when the event loop turns.
    void Follow();

private:
    QTreeView* FGrid;
    int FColumn;
    bool FPending = false;
};

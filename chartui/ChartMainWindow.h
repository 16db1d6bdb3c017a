#pragma once
// What the chart windows ask of the main window: the icon of their kind in
// the new-window gallery, the active-chart bookkeeping, the active workspace
// (one linked chart per workspace), the trade bar, the print settings, the
// chart templates and its commands.
// The main window registers itself with SetChartMainWindow and withdraws
// before it is destroyed; without one the chart windows skip these calls.
// Every method is called on the GUI thread.
#include <QIcon>
#include <QString>
#include <string>

class TOrvelChart;
class TfrmChart;
class TWorkspace;

// The main window's page settings for printed windows.
struct TChartPrintSettings {
    bool Border = true;      // a frame around the page
    bool BlackWhite = false; // charts in black on white
    QString Header;          // centred above the chart; empty: none
    QString Footer;          // centred below the chart; empty: none
};

class IChartMainWindow {
public:
    // Icon Index of the new-window gallery; the chart window's kind is 3.
    virtual QIcon GetNewWindowIcon(int index) = 0;
    // Forgets chart as the active chart window when it is that window.
    virtual void ReleaseActiveChartForm(TfrmChart* chart) = 0;
    // The workspace of the selected workspace tab; nullptr when none.
    virtual TWorkspace* GetActiveWorkspace() = 0;
    // The trade bar's fields; each is left as it is while the bar is locked.
    virtual void SetTradeQuantity(int quantity) = 0;
    virtual void SetTradeSymbol(const std::string& ident) = 0;
    virtual void SetTradeLimitPrice(double price) = 0;
    virtual TChartPrintSettings GetPrintSettings() = 0;
    // Loads the stored chart template name into the chart, as the main
    // window's template command does for the active chart.
    virtual void ApplyChartTemplate(TOrvelChart& chart, const std::string& name) = 0;
    // Runs the main window's command name as a click on it does, its state
    // brought up to date first (the click that came just before may have
    // selected what it acts on); false when it cannot run now.
    virtual bool RunCommand(const QString& name) = 0;

protected:
    ~IChartMainWindow() = default;
};

// The chart window's kind in the new-window gallery.
inline constexpr int ChartWindowIconIndex = 3;

void SetChartMainWindow(IChartMainWindow* mainWindow);
// nullptr while no main window is registered.
IChartMainWindow* ChartMainWindow();

#pragma once
// The chart dialogs' entry points for the chart windows and the main
// window: InstallChartDialogs gives the chart defaults module and the chart
// window their dialogs (study properties, chart properties, the analysis
// list); the commands run the dialogs on a chart window.
class QWidget;
class TfrmChart;

void InstallChartDialogs();

// "Insert Analysis Tools...": the insert dialog on the window's chart.
void InsertAnalysisTools(TfrmChart& form);
// "Insert Strategy...": the insert dialog's strategy mode on the window's
// chart.
void InsertStrategies(TfrmChart& form);
// "CandleStick Patterns": the candlestick pattern study on the window's
// price pane, with its dialog.
void InsertCandlestickPatterns(TfrmChart& form);
// "Format Chart Window...".
void FormatChartWindow(TfrmChart& form);
// "Format Symbol...": the symbol list (one series: its properties).
void FormatSymbol(TfrmChart& form);
// "Format Analysis Tool...": the analysis techniques list.
void FormatAnalysisTools(TfrmChart& form);
// "Format Selected Object...": the dialog of the selected drawing tool, or
// else of the selected price series, study or strategy; nothing when none is
// selected.
void FormatSelectedObject(TfrmChart& form);
// Whether the chart has a selected drawing tool with a dialog, price series,
// study or strategy.
bool HasSelectedObject(const TfrmChart& form);

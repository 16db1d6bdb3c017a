#pragma once
// The look of the active window: the View menu's colour-scheme list (grid
// schemes for grid windows, chart schemes for chart windows), saving and
// deleting named schemes, and the chart templates (list, save, delete).

#include <string>

class TMainForm;
class TOrvelChart;

void RegisterColorSchemeCommands();
// Loads the stored chart template name into chart (an hourglass meanwhile);
// a template that cannot be read leaves the chart as it was and raises.
void ApplyChartTemplate(TMainForm& m, TOrvelChart& chart, const std::string& name);

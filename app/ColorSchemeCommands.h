#pragma once
// The look of the active window: the View menu's colour-scheme list (grid
// schemes for grid windows, chart schemes for chart windows), saving and
// deleting named schemes, and the chart templates (list, save, delete).

void RegisterColorSchemeCommands();

#pragma once
// The context menus the main window offers the windows (pmnQuote,
// pmnChartWindow, ...): menus of the main window's own commands, which a
// window finds by name and shows on a right click, so each item is enabled
// and runs exactly as the command of the main menu does.
class TMainForm;

// Makes the menus as hidden children of the main window.
void BuildContextMenus(TMainForm& mainWindow);

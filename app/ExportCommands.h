#pragma once
// "Export..." of the main window: the focused grid of the active window to
// an Excel or HTML file, or the active chart as a picture.
#include "app/GridExport.h"

#include <QString>

class QAbstractItemView;
class QWidget;
class TMainForm;

void RegisterExportCommands();

// The grid control that has the focus in the active window; nullptr when
// the active window's focused control is no grid.
QAbstractItemView* FocusedGrid(TMainForm& mainWindow);
// The file name the export writes for the name chosen in the save dialog:
// a name without extension gets ".xls" when the Excel filter (the first)
// was selected, else ".html".
QString ExportFileName(const QString& chosen, bool excelFilterSelected);
// The format a grid is written in: the one the name's extension says
// (.xls, .html or .htm, .csv), else the one of the filter selected.
TGridExportKind ExportKindOf(const QString& fileName, bool excelFilterSelected);

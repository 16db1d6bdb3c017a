#pragma once
// The pictures of the window kinds and of the main window's commands.
// A window kind is the identifier the new-window gallery dispatches on (3
// the chart, 8 market depth, 14 a blank workspace, ...); its icon is drawn
// in code, made once and shared by the gallery and every window of the kind.
#include <QIcon>
#include <QString>

// Kinds of windows the gallery does not make, with icons of their own.
constexpr int AlertListIconKind = 23;
constexpr int JournalIconKind = 24;
constexpr int ChartReportIconKind = 25;

// The icon of a window kind; a null icon for a kind that has none.
QIcon GetNewWindowIcon(int kind);
// The program's icon, for its windows that have none of their own and for
// the desktop.
QIcon ApplicationIcon();
// How often the kind icons were drawn (once per process).
int NewWindowIconBuilds();

// The picture of a main-window command by its name: the freedesktop icon
// theme's icon where a standard name fits, over a picture drawn in code; a
// null icon for commands without a picture.
QIcon CommandIcon(const QString& command);

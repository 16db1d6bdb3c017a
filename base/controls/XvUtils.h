#pragma once
// Window and control helpers of the base library (the helpers that need no
// windowing are in base/XvUtils.h).
#include <QList>

class QFont;
class QIcon;
class QString;
class QTreeView;
class QWidget;

// Enables or disables the control and gives its background the window
// colour when enabled, the button-face colour when disabled.
void SetControlEnabled(QWidget* control, bool enabled);
void SetControlsEnabled(const QList<QWidget*>& controls, bool enabled);
// Percent above 0 makes the window translucent with the alpha
// percent x 255 div 100 (percents above 100 count as 100); 0 makes it opaque.
// False when there is no window.
bool SetWindowOpacity(QWidget* window, int percent);
// The file's small icon as the desktop shows it.
QIcon GetFileSmallIcon(const QString& fileName);
// The text height of the font on the screen, in pixels.
int GetFontHeight(const QFont& font);
// Keeps a grid at least as wide as its columns need for its stretched first
// column to show its longest text whole, up to cap pixels (a longer text
// elides), beside the other visible columns: their widths, or what their
// contents need when they are sized to them. Called again when the rows change.
void FitNameColumn(QTreeView* grid, int cap);

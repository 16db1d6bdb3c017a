#pragma once
// Small routines that the chart control, plotted objects, studies, tools and
// chart dialogs share: sorting, component naming, periodicity names, date
// arithmetic, the colour of each paint pass, line geometry, owner-drawn
// style samples, translucent windows and the registry of analysis tools.
#include "chart/ChartArrays.h"
#include "chart/ChartTypes.h"
#include "chart/Compare.h"
#include "platform/Colors.h"
#include "platform/DateTime.h"
#include "platform/Guid.h"

#include <QString>

class QObject;
class QPainter;
class QPen;
class QRect;
class QWidget;
class TAnalisysTool;

// Ascending in place over A[L..R] (a quicksort with the middle element as
// pivot).
void QuickSortDates(double* A, int L, int R);
void Swap(int& A, int& B);

// The class name without a leading "T", followed by the first number 1, 2 ...
// for which Owner has no child object of that name.
QString MakeComponentName(const QObject* Owner, const QString& ClassName);

// "Ticks", "Yearly" ... "Intraday".
QString PeriodicityToText(TChartPeriodicity P);

// Whether one-pixel lines and outlines on Canvas are exactly the pixels of
// filled rectangles: an image painted without scaling, smoothing or a
// composition other than drawing over. The raster engine fills rectangles in
// runs where it strokes lines as paths.
bool FillsMatchThinLines(QPainter& Canvas);

// Writes Text with its top-left corner at (X, Y) and adds its width to X.
void TextOutAdvance(QPainter& Canvas, int& X, int& Y, const QString& Text);
// The same in Color, restoring the pen afterwards.
void TextOutColored(QPainter& Canvas, int& X, int& Y, TColor Color, const QString& Text);

void SplitDateTime(TDateTime Date, int& Day, int& Minute);
void DateToYearQuarter(TDateTime Date, int& Year, int& Quarter);
// The Friday of the Sunday-to-Saturday week that holds Date.
TDateTime FridayOfWeek(TDateTime Date);

// Abbreviated month (January first) and day (Sunday first) names of the locale.
const QString& ShortMonthName(int Month);
const QString& ShortDayName(int DayOfWeek);

// Printing a dark chart in colour swaps black and white (the white paper
// stands in for the black background); printing in black makes every
// foreground black and every background white; other passes, printing a
// light chart in colour among them, keep the colour.
TColor ColorForPaintMode(TColor Color, TPaintMode Mode, bool Foreground = true);
// Color, made lighter on a dark Background or darker on a light one until
// text in it reads there (a contrast ratio of at least 3): dark blue level
// values on a black pane, yellow study values on white paper.
TColor ReadableColor(TColor Color, TColor Background);
// Black or white, whichever stands out more from Ground (by contrast
// ratio): white on blue, black on red or yellow.
TColor BlackOrWhiteOn(TColor Ground);
// Color for a text on Ground, or, where the two can hardly be told apart,
// BlackOrWhiteOn(Ground).
TColor TextColorOn(TColor Color, TColor Ground);

// One pixel in Color at (X, Y) and every 4 pixels further along the line
// (downwards when Vertical) while Length, reduced by 4 per stamp, stays
// positive.
void DrawDottedLine(QPainter& Canvas, TColor Color, int X, int Y, int Length, bool Vertical);

int XAtY(int X1, int X2, int Y1, int Y2, int Y);
int YAtX(int X1, int X2, int X, int Y1, int Y2);
// Clamps the segment to Rect (inclusive edges) when Clamp, and extends it to
// the rectangle's edges on the left and/or right.
void ClipSegmentToRect(int& X1, int& Y1, int& X2, int& Y2, const QRect& Rect, bool Clamp, bool ExtendLeft,
                       bool ExtendRight);

// The Qt pen of a class-library pen style, colour and width.
QPen MakePen(TColor Color, TPenStyle Style, int Width = 1);

// Owner-drawn combo box samples (item index = pen style, width - 1, or
// indicator style). Enabled and Selected pick the pen colour.
void DrawPenStyleItem(QPainter& Canvas, int Index, const QRect& Rect, bool Enabled, bool Selected);
void DrawPenWidthItem(QPainter& Canvas, int Index, const QRect& Rect, bool Enabled, bool Selected);
void DrawIndicatorStyleItem(QPainter& Canvas, int Index, const QRect& Rect, bool Enabled, bool Selected);

// Percent 0 makes the window opaque; otherwise its opacity is Percent x 255 div
// 100.
void SetWindowAlpha(QWidget* Window, int Percent);

// The registry of live analysis objects by identifier. An object registers
// when its identifier is set (replacing an earlier entry of that key) and
// unregisters when destroyed.
void RegisterAnalisysTool(const TGUID& ID, TAnalisysTool* Tool);
void UnregisterAnalisysTool(const TGUID& ID, TAnalisysTool* Tool);
TAnalisysTool* FindAnalisysToolByID(const TGUID& ID);

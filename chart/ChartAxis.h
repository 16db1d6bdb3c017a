#pragma once
// The value axis shared by the plotted objects scaled on it: every pane has
// a left and a right one, and every plotted object an own axis for when it
// is scaled by itself. The axis finds its users' value range for the
// displayed dates and hands it to its value scale (the mapping of values to
// rows and the tick steps), paints ticks, labels and the last-value markers
// in an axis zone, and records the rows of the horizontal grid lines.
#include "base/VdfTypes.h"
#include "chart/ChartTypes.h"
#include "chart/ValueScale.h"
#include "platform/Colors.h"
#include "platform/DateTime.h"

#include <QRect>
#include <QString>
#include <utility>
#include <vector>

class QFontMetrics;
class IChartAxisHost;
class QPainter;
class TChartWindow;
class TCustomChartGraphics;

class TChartAxis {
public:
    // Window is the pane, or nil for an object's own axis. Without Host the
    // axis serves the chart of its pane, or else of its first user.
    explicit TChartAxis(TChartWindow* Window, IChartAxisHost* Host = nullptr);
    virtual ~TChartAxis();
    TChartAxis(const TChartAxis&) = delete;
    TChartAxis& operator=(const TChartAxis&) = delete;

    // The pane, or else the pane of the first user; nil without either.
    TChartWindow* GetWindow() const;
    TChartWindow* Window() const { return GetWindow(); }
    bool IsUsed() const { return !FUsers.empty(); }
    bool IsSemiLog() const;

    // Users are the objects drawn against this axis; adding twice adds once.
    void AddUser(TCustomChartGraphics* Obj);
    void RemoveUser(TCustomChartGraphics* Obj);
    int GetUserCount() const { return static_cast<int>(FUsers.size()); }
    TCustomChartGraphics* GetUser(int Index) const { return FUsers[static_cast<size_t>(Index)]; }

    // Fits the scale to Rect (the pane's height) and to the users' values
    // between the dates; the steps are recomputed when anything changed.
    virtual void CalcScale(const QRect& Rect, TDateTime FirstDate, TDateTime LastDate);
    // Fits the scale to Rect and to Min .. Max as CalcScale does with its
    // users' range; ExtraSpace is the users' extra rows at both ends.
    void FitScale(const QRect& Rect, double Min, double Max, int ExtraSpace = 0, bool SemiLog = false);
    virtual int ValueToY(double Value) const;
    virtual double YToValue(int Y) const;
    // The value a reader takes row Y for (TValueScale::RoundValueAt).
    double RoundValueAt(int Y) const;
    // Ticks, labels and the last-value markers in the axis zone Rect.
    virtual void Paint(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, bool IsLeft);
    void PaintTo(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, bool IsLeft)
    {
        Paint(Canvas, Rect, Mode, IsLeft);
    }
    void PaintTicks(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, bool IsLeft);
    void DrawValueMarker(QPainter& Canvas, const QRect& Rect, TColor Color, TPriceScale PriceScale, double Value,
                         bool SinglePrecision = false);
    // Where the marker of Value goes in the axis zone Rect: at the value's
    // row, kept inside Rect.
    QRect MarkerBox(const QRect& Rect, const QFontMetrics& Metrics, double Value) const;
    // The marker boxes of Values moved apart so that none covers another,
    // each as near its row as the others let it, all inside Rect and in the
    // order of their values (the higher above, also where the edge of Rect
    // holds several); while they do not all fit, the earlier ones are left
    // out (a null rectangle).
    static std::vector<QRect> SpreadMarkerBoxes(std::vector<QRect> Boxes, const QRect& Rect,
                                                const std::vector<double>& Values);
    // The boxes of the markers the last paint drew (null: left out), in the
    // order the objects gave them: studies first, then the price series.
    const std::vector<QRect>& MarkerBoxes() const { return FMarkerBoxes; }
    // A label or marker text: the price in Scale with the decimals that Step
    // (the distance of the labels) needs, at most those of the scale, so
    // that a daily stock on a scale of 1/10000 reads "92" or "92.5", not
    // "92.0000".
    static QString PriceText(TPriceScale Scale, double Value, double Step);
    // Rows of the labelled major ticks of the last paint, for the horizontal grid.
    std::vector<int> GridRows() const { return FGridRows; }
    // The labels the last paint drew, with their rows.
    const std::vector<std::pair<int, QString>>& Labels() const { return FLabels; }
    // Labels are shown divided by 10 to this power when the whole part of
    // Max is wider than the axis zone (whole-number scales only).
    int LabelPower(bool IsLeft) const;
    // The price scale of the labels: the first user's (1/10000 without users).
    TPriceScale LabelScale() const;

    // The mapping of the last scale computation.
    const TValueScale& Scale() const { return FScale; }
    double Min() const { return FScale.Min(); }
    double Max() const { return FScale.Max(); }
    double MajorStep() const { return FScale.MajorStep(); }
    double MinorStep() const { return FScale.MinorStep(); }
    double PixelsPerUnit() const { return FScale.PixelsPerUnit(); }
    // The rows of Max (top) and Min (bottom) of the last scale computation.
    int ScaleTop() const { return FScale.Top(); }
    int ScaleBottom() const { return FScale.Bottom(); }

private:
    void PaintMarker(QPainter& Canvas, const QRect& Box, TColor Color, TPriceScale PriceScale, double Value,
                     bool SinglePrecision);
    IChartAxisHost* Host() const;
    QFontMetrics Metrics() const;

    TChartWindow* FWindow;
    IChartAxisHost* FHost;
    std::vector<TCustomChartGraphics*> FUsers;
    std::vector<int> FGridRows;
    std::vector<QRect> FMarkerBoxes; // of the paint under way
    std::vector<std::pair<int, QString>> FLabels;
    TValueScale FScale;
};

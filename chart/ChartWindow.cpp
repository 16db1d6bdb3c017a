/*
 * Manages and paints one pane of a chart: the plotted objects in it, their drawing tools and the
 * left and right value axes. AddGraphics and RemoveGraphics keep the object list, each object's
 * FWindow and the axes' users in step, and a pane that loses its last object takes itself out of
 * the chart. PaintTo first cuts the axis zones off the pane and scales their axes, then paints
 * grid, tools, objects and captions into the plot that is left. Vertical lines and selections are
 * separate passes, which PaintTo does not start.
 */
#include "chart/ChartWindow.h"

#include "base/controls/QvPaintStyle.h"
#include "chart/ChartAxis.h"
#include "chart/ChartGraphics.h"
#include "chart/ChartRoutines.h"
#include "chart/ChartTool.h"
#include "chart/DateAxis.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QRegion>

#include <algorithm>

TChartWindow::TChartWindow(TOrvelChart* Chart) : TComponent(Chart), FChart(Chart)
{
    setObjectName(MakeComponentName(Chart, QStringLiteral("TChartWindow")));
    FLeftAxis = std::make_unique<TChartAxis>(this);
    FRightAxis = std::make_unique<TChartAxis>(this);
}

TChartWindow::~TChartWindow()
{
    // Set first, so that RemoveGraphics neither repaints nor removes and deletes this pane a
    // second time. The objects are detached, not deleted, and must go before the axes, which
    // RemoveGraphics still calls.
    FDestroying = true;
    while (!FObjects.empty())
        RemoveGraphics(FObjects.front());
    FLeftAxis.reset();
    FRightAxis.reset();
    FChart->WindowDestroyed(this);
}

QFont TChartWindow::Font() const { return FChart->font(); }

void TChartWindow::SetSpecialDotDrawing(bool Value)
{
    if (Value != FSpecialDotDrawing) {
        FSpecialDotDrawing = Value;
        Invalidate();
    }
}

void TChartWindow::SetColor(TColor Value)
{
    if (Value != FColor) {
        FColor = Value;
        Invalidate();
    }
}

bool TChartWindow::LeftAxisVisible() const { return FLeftAxis->GetUserCount() > 0; }

bool TChartWindow::RightAxisVisible() const { return FRightAxis->GetUserCount() > 0; }

int TChartWindow::IndexOfGraphics(const TCustomChartGraphics* Obj) const
{
    const auto it = std::find(FObjects.begin(), FObjects.end(), Obj);
    return it == FObjects.end() ? -1 : static_cast<int>(it - FObjects.begin());
}

int TChartWindow::AddGraphics(TCustomChartGraphics* Obj)
{
    if (!Obj || Obj->FWindow == this)
        return -1;
    TChartWindow* previous = Obj->FWindow;
    // An object is in one pane at a time. Leaving the old one clears FWindow and may empty that
    // pane, which then schedules its own deletion.
    if (previous)
        previous->RemoveGraphics(Obj);
    auto* series = qobject_cast<TMainChart*>(Obj);
    int index;
    // The list order is also the paint order within a group, so price series and objects that use
    // their source's window go to the end and the others to the front. The first object also
    // supplies the fallback axis in ZoneAxis.
    if (Obj->IsPriceSeries() || Obj->UseSourceWindow()) {
        FObjects.push_back(Obj);
        index = GetGraphicsCount() - 1;
    } else {
        FObjects.insert(FObjects.begin(), Obj);
        index = 0;
    }
    Obj->FWindow = this;
    if (Obj->FScalePosition != spAsSource)
        Obj->JoinAxes();
    // A move between panes leaves the main chart the same one, so only an object that had no pane
    // is announced.
    if (!previous && FChart->MainChart() == Obj)
        FChart->MainChartChanged();
    // The date axis is rebuilt before the visible range is updated, because the range is looked up
    // in its slots. An empty series passes -1 as its first date.
    if (series && FChart->MainChart() == series)
        FChart->DateAxis()->RebuildDates(series->Data().Count() > 0 ? series->Data().GetFirstDate() : -1);
    FChart->UpdateVisibleRange();
    Invalidate();
    FChart->Changed();
    return index;
}

void TChartWindow::RemoveGraphics(TCustomChartGraphics* Obj)
{
    // The list and both axes are cleaned below even when FWindow points elsewhere; only the
    // object's own state depends on this test.
    if (Obj->FWindow == this) {
        if (Obj->FScalePosition != spAsSource)
            Obj->LeaveAxes();
        Obj->FWindow = nullptr;
        Obj->ForgetHitMap();
    }
    FObjects.erase(std::remove(FObjects.begin(), FObjects.end(), Obj), FObjects.end());
    FLeftAxis->RemoveUser(Obj);
    FRightAxis->RemoveUser(Obj);
    if (!FDestroying && !FChart->Destroying()) {
        Invalidate();
        // The index test keeps a pane that the chart has already dropped from being removed and
        // deleted again.
        if (FObjects.empty() && FChart->IndexOfWindow(this) >= 0) {
            // A pane lives while it holds an object.
            FChart->RemoveWindow(this);
            // Deletion waits for the event loop, since this method and its caller, such as
            // AddGraphics moving an object, are still using the pane.
            deleteLater();
        }
    }
    FChart->Changed();
}

void TChartWindow::Invalidate() { FChart->Invalidate(); }

void TChartWindow::CancelZoom()
{
    if (FZoomState != 0) {
        FZoomState = 0;
        FChart->RedrawSelection();
    }
}

// The axis of the zone's own side when it has users, else the other side's,
// else the scale axis of the first object.
TChartAxis* TChartWindow::ZoneAxis(TChartAxis* Own, TChartAxis* Other) const
{
    if (Own->GetUserCount() > 0)
        return Own;
    if (Other->GetUserCount() > 0)
        return Other;
    // Null when the pane holds no objects, which the callers test for.
    return FObjects.empty() ? nullptr : FObjects.front()->GetScaleAxis();
}

TChartAxis* TChartWindow::LeftZoneAxis() const { return ZoneAxis(FLeftAxis.get(), FRightAxis.get()); }

TChartAxis* TChartWindow::RightZoneAxis() const { return ZoneAxis(FRightAxis.get(), FLeftAxis.get()); }

void TChartWindow::PaintTo(QPainter& Canvas, const QRect& Rect, TPaintMode Mode)
{
    Canvas.save();
    const QFont font = FChart->ScaleFont(Font());
    Canvas.setFont(font);
    Canvas.setBrush(ColorToQColor(ColorForPaintMode(FColor, Mode)));
    const QPen linePen(ColorToQColor(ColorForPaintMode(FChart->AxisLinesColor(), Mode)), 1);
    const int leftZone = FChart->LeftZoneWidth();
    const int rightZone = FChart->RightZoneWidth();
    // For a pane from 0 with width 500 and zones of 50 and 60, the separating lines fall on 50 and
    // 439, the plot covers 51 to 438, and the axes get 0 to 49 and 440 to 499.
    const int right = Rect.left() + Rect.width(); // one past the last column
    QRect plot = Rect;
    QRect leftAxisRect, rightAxisRect;
    if (leftZone > 0) {
        const int x = Rect.left() + leftZone;
        Canvas.setPen(linePen);
        Canvas.drawLine(x, Rect.top(), x, Rect.bottom());
        plot.setLeft(x + 1);
        leftAxisRect = QRect(Rect.left(), Rect.top(), x - Rect.left(), Rect.height());
    }
    if (rightZone > 0) {
        const int x = right - rightZone - 1;
        Canvas.setPen(linePen);
        Canvas.drawLine(x, Rect.top(), x, Rect.bottom());
        plot.setRight(x - 1);
        rightAxisRect = QRect(x + 1, Rect.top(), right - x - 1, Rect.height());
    }
    const TDateTime first = FChart->DisplayedFirst();
    const TDateTime last = FChart->DisplayedLast();
    if (TChartAxis* axis = leftZone > 0 ? LeftZoneAxis() : nullptr) {
        axis->CalcScale(plot, first, last);
        axis->Paint(Canvas, leftAxisRect, Mode, true);
    }
    if (TChartAxis* axis = rightZone > 0 ? RightZoneAxis() : nullptr) {
        axis->CalcScale(plot, first, last);
        axis->Paint(Canvas, rightAxisRect, Mode, false);
    }
    // Stored before the grid is painted, because PaintHorizontalLines takes the ends of its lines
    // from it.
    FPlotRect = plot;

    // A rectangle: the painter fills runs of pixels inside a rectangular clip
    // straight away, where other clips cut them into spans.
    QRect clip = plot;
    if (!IsPrintMode(Mode)) {
        // The caption line at the top of the chart stays free of tools and bars.
        const int band = QFontMetrics(font).height() + 5;
        // The band is measured from the top of the chart, so it cuts only a pane that reaches into
        // it. With a font height of 16 the band is 21: a plot starting at 1 is clipped from 21,
        // one starting at 300 is unchanged.
        clip.setTop(std::max(clip.top(), band));
    }
    Canvas.setClipRect(clip);
    PaintGrid(Canvas, plot, Mode, false);

    TDateAxis* dateAxis = FChart->DateAxis();
    // Tools are painted before the objects and so lie beneath them. Layers order the tools of one
    // object only, from -5 up to 5; a tool with a layer outside that range is not painted here.
    // Lines across all panes are left to PaintAllPaneLines.
    for (TCustomChartGraphics* obj : FObjects) {
        TChartAxis* axis = obj->GetScaleAxis();
        for (int layer = -5; layer <= 5; ++layer)
            for (int t = 0; t < obj->GetToolCount(); ++t) {
                TCustomChartTool* tool = obj->GetTool(t);
                if (tool->GetPaintLayer() == layer && !tool->IsAllPaneLine())
                    tool->Paint(Canvas, plot, Mode, axis, dateAxis);
            }
    }
    auto paintObject = [&](TCustomChartGraphics* obj) {
        TChartAxis* axis = obj->GetScaleAxis();
        // An object may be scaled by an axis other than this pane's two, which has to be fitted to
        // this plot before the object is painted.
        if (axis != FLeftAxis.get() && axis != FRightAxis.get())
            axis->CalcScale(plot, first, last);
        obj->Paint(Canvas, plot, Mode, first, last, axis, dateAxis);
    };
    // Price series go first so that studies and other objects are drawn over them.
    for (TCustomChartGraphics* obj : FObjects)
        if (qobject_cast<TMainChart*>(obj))
            paintObject(obj);
    for (TCustomChartGraphics* obj : FObjects)
        if (!qobject_cast<TMainChart*>(obj))
            paintObject(obj);

    // On screen the captions of the top pane lie in the band the clip left out, so it is lifted
    // before they are drawn.
    Canvas.setClipping(false);
    if (FChart->ViewOptions() & ViewBit(voShowCaptions))
        PaintCaptions(Canvas, QRect(plot.left() + 5, plot.top() + 5, plot.width() - 5, plot.height() - 5), Mode);
    Canvas.restore();
}

namespace {

void GridLine(
    QPainter& Canvas, bool Dotted, TColor Color, TPenStyle Style, TPaintMode Mode, int X1, int Y1, int X2, int Y2)
{
    const TColor color = ColorForPaintMode(Color, Mode);
    if (Dotted) {
        // Lines are strictly horizontal or vertical, so equal X values settle the direction and
        // the length is the difference along the other axis.
        const bool vertical = X1 == X2;
        DrawDottedLine(Canvas, color, X1, Y1, vertical ? Y2 - Y1 : X2 - X1, vertical);
        return;
    }
    Canvas.setPen(MakePen(color, Style, 1));
    Canvas.drawLine(X1, Y1, X2, Y2);
}

} // namespace

void TChartWindow::PaintHorizontalLines(QPainter& Canvas, TChartAxis* Axis, TPaintMode Mode)
{
    if (!Axis)
        return;
    const bool dotted = FChart->HLinesStyle() == psDot && FSpecialDotDrawing;
    for (int y : Axis->GridRows())
        GridLine(Canvas, dotted, FChart->HLinesColor(), FChart->HLinesStyle(), Mode, FPlotRect.left(), y,
            FPlotRect.right(), y);
}

void TChartWindow::PaintAllPaneLines(QPainter& Canvas, const QRect& Rect, TPaintMode Mode)
{
    for (TCustomChartTool* tool : FChart->AllPaneLines())
        tool->Paint(Canvas, Rect, Mode, FRightAxis.get(), FChart->DateAxis());
}

void TChartWindow::PaintGrid(QPainter& Canvas, const QRect& Rect, TPaintMode Mode, bool Vertical)
{
    // This pass sets its own clip, hence the save and restore, while the horizontal one relies on
    // the clip PaintTo has set. Session breaks cover the grid lines, and lines across all panes
    // cover both.
    if (Vertical) {
        Canvas.save();
        Canvas.setClipRect(Rect);
        TDateAxis* dateAxis = FChart->DateAxis();
        if (dateAxis->ShowLines()) {
            const bool dotted = dateAxis->LinesStyle() == psDot && FSpecialDotDrawing;
            for (int x : dateAxis->GridColumns())
                GridLine(Canvas, dotted, dateAxis->LinesColor(), dateAxis->LinesStyle(), Mode, x, Rect.top(), x,
                    Rect.bottom());
        }
        if (FChart->ShowSessionBreaks())
            for (int x : dateAxis->SessionBreakColumns())
                GridLine(Canvas, false, FChart->SessionBreaksColor(), FChart->SessionBreaksStyle(), Mode, x, Rect.top(),
                    x, Rect.bottom());
        PaintAllPaneLines(Canvas, Rect, Mode);
        Canvas.restore();
        return;
    }
    if (!FChart->ShowHLines())
        return;
    if (FChart->LeftZoneWidth() > 0)
        PaintHorizontalLines(Canvas, LeftZoneAxis(), Mode);
    if (FChart->RightZoneWidth() > 0)
        PaintHorizontalLines(Canvas, RightZoneAxis(), Mode);
}

void TChartWindow::PaintCaptions(QPainter& Canvas, const QRect& Rect, TPaintMode Mode)
{
    Canvas.setBrush(Qt::NoBrush);
    // The font colour gives way where the ground would swallow it, as the
    // axis labels do.
    Canvas.setPen(ColorToQColor(
        TextColorOn(ColorForPaintMode(FChart->FontColor(), Mode), ColorForPaintMode(FChart->Color(), Mode, false))));
    // The locale's list separator: a semicolon where the comma is the decimal point.
    const QString separator =
        QLocale().decimalPoint() == QStringLiteral(",") ? QStringLiteral("; ") : QStringLiteral(", ");
    // A long caption ends at the plot's edge, short of the price labels.
    Canvas.save();
    Canvas.setClipRect(Rect);
    int x = Rect.left();
    int y = Rect.top();
    for (size_t i = 0; i < FObjects.size(); ++i) {
        // The separator waits until a caption has moved x off the left edge, so objects without a
        // caption at the start leave no stray separator.
        if (i > 0 && x != Rect.left())
            TextOutAdvance(Canvas, x, y, separator);
        FObjects[i]->DrawCaption(Canvas, x, y, Mode);
    }
    Canvas.restore();
}

void TChartWindow::DrawSelection(QPainter& Canvas)
{
    if (FChart->Painting() || FChart->ChildrenIntoBuffer())
        return;
    const int leftZone = FChart->LeftZoneWidth();
    const int rightZone = FChart->RightZoneWidth();
    // Worked out from the pane's bounds to match the plot's columns in PaintTo: width 500 with
    // zones of 50 and 60 gives 51 to 438. Without zones it still stays one pixel inside the pane.
    const QRect r(FBounds.left() + leftZone + 1, FBounds.top() + 1, FBounds.width() - leftZone - rightZone - 2,
        FBounds.height() - 2);
    TDateAxis* dateAxis = FChart->DateAxis();
    // An active chart rules out a tool selection, so the method returns even when that chart
    // belongs to another pane.
    if (TCustomChartGraphics* active = FChart->ActiveChart()) {
        if (active->Window() == this)
            active->DrawSelection(
                Canvas, r, FChart->DisplayedFirst(), FChart->DisplayedLast(), active->GetScaleAxis(), dateAxis);
        return;
    }
    TCustomChartTool* tool = FChart->SelectedTool();
    if (tool && tool->Source() && tool->Source()->Window() == this) {
        TChartAxis* axis = tool->Source()->GetScaleAxis();
        // The axis is fitted to this rectangle first, so the tool's selection is placed by the
        // same area it is drawn in.
        axis->CalcScale(r, FChart->DisplayedFirst(), FChart->DisplayedLast());
        tool->DrawSelection(Canvas, r, axis, dateAxis);
    }
}

// Movement along the time axis and the read-out of the chart: scrolling,
// the wheel, zooming in and out, the zoom rectangle with its undo history,
// panning, the crosshair and the hint window. The crosshair, the zoom frame
// and the undo flash are overlays painted over the back buffer.
#include "base/VdfUtils.h"
#include "base/controls/QvPaintStyle.h"
#include "chart/ChartAxis.h"
#include "chart/ChartDataSource.h"
#include "chart/ChartPainter.h"
#include "chart/ChartTool.h"
#include "chart/ChartWindow.h"
#include "chart/DateAxis.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chart/PriceText.h"
#include "platform/Numeric.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <optional>

// Shows the slots First to Last, with both limited to the data: with 100 dates, -5 and 120 become
// 0 and 99. A Last below First is raised to First, so the range is never reversed.
void TOrvelChart::ShowSlots(int First, int Last)
{
    const int count = FDateAxis->GetDateCount();
    if (count == 0)
        return;
    First = std::clamp(First, 0, count - 1);
    Last = std::clamp(Last, First, count - 1);
    SetDisplayedDates(FDateAxis->GetDate(First), FDateAxis->GetDate(Last));
}

// Moves the view by a fiftieth of its span per line, keeping the span. Three lines over a span of
// 100 move 6 slots; over a span of 10 the division gives 0, so the line count itself is used and
// the view still moves.
void TOrvelChart::Scroll(int Lines)
{
    const int count = FDateAxis->GetDateCount();
    if (count == 0)
        return;
    const int span = LastIndex() - FirstIndex();
    int step = Lines * span / 50;
    if (step == 0)
        step = Lines;
    int first = FirstIndex() + step;
    if (first < 0) {
        // At either end the step is cut short and the other edge is set to match, so the view
        // stops at the data's edge instead of shrinking.
        step = -FirstIndex();
        first = 0;
    }
    int last = LastIndex() + step;
    if (last >= count) {
        last = count - 1;
        first = last - span;
    }
    ShowSlots(first, last);
}

// Scrolls by the wheel, or zooms with Ctrl. The event is accepted even when nothing is done, so a
// scrolling parent does not move along with the chart.
void TOrvelChart::wheelEvent(QWheelEvent* Event)
{
    HideHint();
    Event->accept();
    // Qt reports 120 per notch; the division drops anything smaller.
    const int notches = Event->angleDelta().y() / 120;
    if (notches == 0 || (Event->modifiers() & Qt::ShiftModifier))
        return;
    for (int i = 0; i < std::abs(notches); ++i) {
        if (Event->modifiers() & Qt::ControlModifier) {
            if (notches > 0)
                ZoomIn();
            else
                ZoomOut();
        } else {
            const int lines = QApplication::wheelScrollLines();
            Scroll(notches > 0 ? lines : -lines);
        }
    }
}

// Narrows the view to two thirds and keeps its last slot in place: a span of 30 becomes 20. It
// stops when the new span would be 2 or less, so a span of 3 stays.
void TOrvelChart::ZoomIn()
{
    const int a = static_cast<int>(Round((LastIndex() - FirstIndex()) / 1.5));
    if (a > 2)
        ShowSlots(std::max(0, LastIndex() - a), LastIndex());
}

// Widens the view by half, to a span of at least 10, keeping the last slot in place. When there
// are too few slots on the left, the view starts at 0 and grows to the right: with last slot 50
// and span 40, the new span is 60 and slots 0 to 60 are shown.
void TOrvelChart::ZoomOut()
{
    const int span = LastIndex() - FirstIndex();
    int a = std::max(static_cast<int>(Round(span * 1.5)), 10);
    if (a == span)
        ++a;
    if (LastIndex() - a < 0)
        ShowSlots(0, std::min(a, FDateAxis->GetDateCount() - 1));
    else
        ShowSlots(LastIndex() - a, LastIndex());
}

void TOrvelChart::ResetZoom()
{
    if (!FMainChart)
        return;
    // The reload comes first because the first and last dates below are read from the axis it
    // fills.
    ReloadData(true, false);
    for (TChartWindow* pane : FPanes)
        for (int i = 0; i < pane->GetGraphicsCount(); ++i)
            if (pane->GetGraphics(i)->ScaleType() == stManual)
                pane->GetGraphics(i)->SetScaleType(stScreen);
    FViewport.SetDisplayedDates(FDateAxis->GetFirstDate(), FDateAxis->GetLastDate());
    // The stored steps lead back to views that this reset has replaced.
    FZoomHistory.clear();
    UpdateVisibleRange();
    FPainter->AllowRepaint();
    Invalidate();
    if (OnDatesChanged)
        OnDatesChanged(this);
    Changed();
}

// Unlike ResetZoom, this changes the dates alone: scales and zoom history stay.
void TOrvelChart::ShowWholeRange()
{
    const int count = FDateAxis->GetDateCount();
    if (count == 0)
        return;
    FViewport.ShowAllSlots();
    if (OnDatesChanged)
        OnDatesChanged(this);
    Invalidate();
}

void TOrvelChart::AddZoom(std::unique_ptr<TZoomOut> Zoom)
{
    FZoomHistory.push_back(std::move(Zoom));
}

// Takes back the latest zoom and flashes its frame. The entry leaves the history first, so each
// zoom is undone once, even if some of its objects are skipped.
void TOrvelChart::UndoZoom()
{
    if (FZoomHistory.empty())
        return;
    const std::unique_ptr<TZoomOut> zoom = std::move(FZoomHistory.back());
    FZoomHistory.pop_back();
    // Zero dates mean the zoom changed only the scales, since FinishZoom fills them in only when
    // the rectangle had a width.
    if (zoom->PrevFirst != 0 && zoom->PrevLast != 0)
        SetDisplayedDates(zoom->PrevFirst, zoom->PrevLast);
    UpdateVisibleRange();
    // With no scale restored the frame runs from just above the chart to just below it, so only
    // its vertical sides are seen.
    int top = -1, bottom = height();
    bool first = true;
    for (int i = 0; i < zoom->ItemCount(); ++i) {
        const TZoomOutItem& item = zoom->Item(i);
        TCustomChartGraphics* obj = item.Obj;
        // An object whose scale was changed since the zoom keeps it.
        if (!obj || !FindGraphics(obj) || obj->ScaleType() != stManual || obj->ScaleMax() != item.ZoomMax ||
            obj->ScaleMin() != item.ZoomMin)
            continue;
        obj->SetScaleMax(item.PrevMax);
        obj->SetScaleMin(item.PrevMin);
        obj->SetScaleType(item.PrevScaleType);
        if (first && obj->GetScaleAxis()) {
            first = false;
            TChartAxis* axis = obj->GetScaleAxis();
            top = axis->ValueToY(item.ZoomMax);
            bottom = axis->ValueToY(item.ZoomMin);
        }
    }
    // Painted before the frame is worked out: the axis answers for the columns it last laid out,
    // which until then are those of the zoomed view.
    ForceRepaint();
    // The rectangle that was zoomed blinks twice over the repainted chart.
    FFlashRect = QRect(QPoint(FDateAxis->DateToX(true, zoom->ZoomFirst), top),
                       QPoint(FDateAxis->DateToX(true, zoom->ZoomLast), bottom))
                     .normalized();
    // A zoom without dates has no left and right of its own, so its frame takes the full width.
    if (zoom->PrevFirst == 0)
        FFlashRect.setLeft(0), FFlashRect.setRight(width() - 1);
    // The frame is drawn while the count is even and above zero: shown at 4, hidden at 3, shown at
    // 2, hidden at 1, and at 0 the timer goes. Each stage lasts 100 ms.
    FFlashesLeft = 4;
    auto* blink = new QTimer(this);
    blink->setInterval(100);
    connect(blink, &QTimer::timeout, this, [this, blink] {
        if (--FFlashesLeft <= 0)
            blink->deleteLater();
        update();
    });
    blink->start();
    update();
}

// Crosshair and overlays ---------------------------------------------------------------

void TOrvelChart::SetCrossHairPos(const QPoint& Pos)
{
    if (Pos == FCrossHairPos)
        return;
    FCrossHairPos = Pos;
    // A plain update is enough, because the crosshair is painted over the back buffer and the
    // chart itself need not be drawn again.
    update();
}

// Draws what changes with the mouse. The painter is saved and restored, so pens and clips set here
// do not reach the caller.
void TOrvelChart::PaintOverlays(QPainter& Canvas)
{
    const QColor contrast = ColorToQColor(ContrastColor(FColor));
    Canvas.save();
    Canvas.setBrush(Qt::NoBrush);
    if (GetMouseMode() == mmCrossHair && FCrossHairPos.x() >= 0) {
        Canvas.setPen(QPen(contrast, 1));
        const int bottom = FDateAxis->BoundsRect().bottom();
        Canvas.drawLine(FCrossHairPos.x(), 0, FCrossHairPos.x(), bottom);
        // The horizontal line is drawn only while the point lies in a pane; over a splitter just
        // the vertical one shows.
        for (TChartWindow* pane : FPanes)
            if (pane->BoundsRect().contains(FCrossHairPos))
                Canvas.drawLine(0, FCrossHairPos.y(), width() - 1, FCrossHairPos.y());
    }
    for (TChartWindow* pane : FPanes)
        if (pane->ZoomState() == 2)
            pane->DrawZoomRect(Canvas);
    // The dragged tool where the handle has taken it, over its old picture.
    if (GetMouseMode() == mmDragHandle && FHotPoint) {
        TCustomChartTool* tool = FHotPoint->Tool();
        TCustomChartGraphics* source = tool->Source();
        if (source && source->Window() && source->GetScaleAxis()) {
            const QRect plot = source->Window()->PlotRect();
            Canvas.save();
            // Without the clip, a preview reaching past the plot would draw over the axes and the
            // neighbouring panes.
            Canvas.setClipRect(plot);
            Canvas.setPen(QPen(ColorToQColor(InvertColor(FColor)), 1, Qt::DotLine));
            tool->Paint(Canvas, plot, pmDragPreview, source->GetScaleAxis(), FDateAxis.get());
            Canvas.restore();
        }
    }
    if (FFlashesLeft > 0 && FFlashesLeft % 2 == 0) {
        Canvas.setPen(QPen(contrast, 1));
        Canvas.drawRect(FFlashRect);
    }
    Canvas.restore();
}

// Hints ------------------------------------------------------------------------------

void TOrvelChart::ShowChartHint(const QString& Text, const QPoint& ScreenPoint, bool Immediate)
{
    if (Text.isEmpty())
        return;
    // Label and timer are made on first use, as children of the chart, which deletes them.
    // HideHint and HintShowing therefore test for null.
    if (!FHintWindow) {
        FHintWindow = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint);
        FHintWindow->setObjectName(QStringLiteral("ChartHint"));
        FHintWindow->setMargin(2);
        FHintWindow->setWindowOpacity(0.8);
        FHintTimer = new QTimer(this);
        FHintTimer->setSingleShot(true);
        connect(FHintTimer, &QTimer::timeout, this, &TOrvelChart::HintTimerFired);
    }
    const QRect old = FHintRect;
    FHintText = Text;
    QString shown = Text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    FHintWindow->setText(shown);
    const QScreen* screen = QGuiApplication::screenAt(ScreenPoint);
    // A point between or beyond the screens belongs to none, so the primary screen is used, and a
    // fixed size if there is no screen at all.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect screenArea = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    // The hint stays inside the chart (as far as the screen shows it), so
    // none of its lines hides behind the chart's edge: below and to the
    // right of the point, else above it and to its left, else against the
    // chart's edges.
    QRect area = QRect(mapToGlobal(QPoint(0, 0)), size()) & screenArea;
    if (area.isEmpty())
        area = screenArea;
    QRect r(QPoint(0, 0), FHintWindow->sizeHint().boundedTo(screenArea.size()));
    // Worked example for a delayed hint 40 high at point y 500: its top goes to 533, clear of the
    // cursor. If the area ends sooner, the top goes to 500 - 40 - 3 = 457, so the hint ends just
    // above the point.
    int x = ScreenPoint.x() + 4, y = ScreenPoint.y() + 33;
    if (y + r.height() > area.bottom() + 1)
        y = Immediate ? ScreenPoint.y() - r.height() + 22 : ScreenPoint.y() - r.height() - 3;
    if (x + r.width() > area.right() + 1)
        x = ScreenPoint.x() - 4 - r.width();
    // min comes before max on purpose: a hint larger than the area is lined up with its left and
    // top edges, where its text begins.
    x = std::max(area.left(), std::min(x, area.right() + 1 - r.width()));
    y = std::max(area.top(), std::min(y, area.bottom() + 1 - r.height()));
    r.moveTopLeft(QPoint(x, y));
    FHintRect = r;
    if (Immediate) {
        FHintTimer->stop();
        // The crosshair calls this on every move, so the window is placed again only when its
        // rectangle changed or it was hidden.
        if (r != old || !FHintWindow->isVisible()) {
            FHintWindow->setGeometry(r);
            FHintWindow->show();
        }
    } else {
        // Each call starts the 500 ms anew, so the hint appears once the pointer has rested that
        // long.
        FHintTimer->start(500);
    }
}

void TOrvelChart::HintTimerFired()
{
    if (FHintTimer)
        FHintTimer->stop();
    if (FHintWindow) {
        FHintWindow->setGeometry(FHintRect);
        FHintWindow->show();
    }
}

void TOrvelChart::HideHint()
{
    if (FHintTimer)
        FHintTimer->stop();
    if (FHintWindow)
        FHintWindow->hide();
}

bool TOrvelChart::HintShowing() const
{
    return FHintWindow && FHintWindow->isVisible();
}

// Gives one hint line, or nothing at all when the value is NaN or zero, both of which stand for no
// value. The line break is part of Prefix, so a missing value leaves no blank line. Negative
// Digits leave the number of decimals to PriceText.
QString TOrvelChart::FormatHintPrice(const QString& Prefix, const QString& Label, TPriceScale Scale, double Value,
                                     int Digits)
{
    if (IsNan(Value) || Value == 0)
        return {};
    return Prefix + Label + QStringLiteral(": ") +
           (Digits < 0 ? PriceText(Scale, Value) : PriceTextFixed(Scale, Value, Digits));
}

QString TOrvelChart::FormatHintVolume(const QString& Prefix, const QString& Label, double Value)
{
    if (IsNan(Value) || Value == 0)
        return {};
    return Prefix + Label + QStringLiteral(": ") + QLocale().toString(Value, 'f', 0);
}

namespace {

// The most decimals the prices of a series' bar show in its scale, each
// price taken as its source stored it (1691.2999 read from a price file's
// float for 1691.30 counts two): its prices and the values that go with them
// are written with as many.
int BarDigits(const TMainChart& Series, int Bar)
{
    const TPriceScale scale = Series.GetPriceScale();
    const bool single = Series.DataSource() && Series.DataSource()->GetSinglePrices();
    int digits = 0;
    for (uint8_t kind : {0, 1, 2, 3}) {
        const double v = Series.GetValue(Bar, kind);
        // Missing values have no say in the decimals; if all four are missing the result is 0.
        if (IsNan(v) || v == 0 || !std::isfinite(v))
            continue;
        digits = std::max(digits, PriceDigits(scale, StoredPrice(v, single)));
    }
    return digits;
}

} // namespace

// Builds the whole hint: date and value under the crosshair, then a block for each series that has
// a bar at that date. Series without one are left out.
void TOrvelChart::GetHintText(QString& Text, double Value, TDateTime Date) const
{
    auto word = [](const char* text) { return QCoreApplication::translate("Chart", text); };
    // The value is read in the main series' scale and decimals; bars of a
    // day or longer carry no time of day.
    const TMainChart* main = MainChart();
    int mainBar = -1;
    const bool mainHasBar = main && main->GetBarCount() > 0 && main->Data().FindDate(Date, mainBar);
    const TPriceScale mainScale = main ? main->GetPriceScale() : ps10000th;
    // With a bar at the date, the value gets that bar's decimals and lines up with the prices
    // below it; otherwise PriceText chooses them.
    Text = word("Date/Time") + QStringLiteral(": ") + BarDateText(Date, Periodicity()) + QStringLiteral("\r\n") +
           word("Value") + QStringLiteral(": ") +
           (mainHasBar ? PriceTextFixed(mainScale, Value, BarDigits(*main, mainBar)) : PriceText(mainScale, Value));
    QString prefix = QStringLiteral("\r\n");
    for (TChartWindow* pane : FPanes)
        for (int i = 0; i < pane->GetGraphicsCount(); ++i) {
            auto* series = qobject_cast<TMainChart*>(pane->GetGraphics(i));
            if (series && series->GetBarCount() > 0) {
                int bar;
                if (series->Data().FindDate(Date, bar)) {
                    const TSymbolDataList& d = series->Data();
                    const size_t k = static_cast<size_t>(bar);
                    const TPriceScale scale = series->GetPriceScale();
                    const int digits = BarDigits(*series, bar);
                    // Each price as its source stored it, as the caption and the tag show it.
                    const bool single = series->DataSource() && series->DataSource()->GetSinglePrices();
                    const auto price = [&](const QString& pricePrefix, const char* label, double v) {
                        return FormatHintPrice(pricePrefix, word(label), scale, StoredPrice(v, single), digits);
                    };
                    if (series->Style() == csPointAndFigure) {
                        // This style replaces the text built so far with its own two values, and
                        // mid(2) drops the line break that would otherwise open the hint. The
                        // prefix is not indented here, so the chop at the end of the loop leaves
                        // it alone.
                        Text = price(prefix, "H", d.High[k]).mid(2) + price(prefix, "L", d.Low[k]);
                    } else {
                        Text += prefix + series->GetName() + QStringLiteral("\r\n");
                        // Indents the lines under the series' name, including those its dependents
                        // add. The prefix goes from 2 characters to 5 and is cut back to 2 before
                        // the next object.
                        prefix += QStringLiteral("   ");
                        Text += word("Bar number: ") + QString::number(bar);
                        // NaN for a missing column makes FormatHintPrice return nothing, so the
                        // line is left out.
                        Text += price(prefix, "O", d.HasOpen() ? d.Open[k] : NaN);
                        Text += price(prefix, "H", d.High[k]);
                        Text += price(prefix, "L", d.Low[k]);
                        Text += price(prefix, "C", d.Close[k]);
                        Text += FormatHintVolume(prefix, word("V"), d.GetVolume(bar));
                        Text += FormatHintVolume(prefix, word("OI"), d.HasOpenInterest() ? d.OpenInterest[k] : NaN);
                    }
                    // The studies and strategies on the series at that bar.
                    for (int j = 0; j < series->GetDependentCount(); ++j)
                        series->GetDependent(j)->AddHintLines(Text, prefix, bar, d.Dates[k], digits);
                }
            }
            if (prefix.size() > 2)
                prefix.chop(3);
        }
}

// Zoom rectangle and panning of a pane -------------------------------------------------

void TChartWindow::BeginZoom(int X, int Y)
{
    TDateAxis* axis = FChart->DateAxis();
    FZoomState = 1;
    // X goes to a date and back, which snaps the edge to a column; UpdateZoom does the same for
    // the other edge, so the frame spans whole columns.
    const int left = axis->DateToX(true, axis->XToDate(X));
    FZoomRect = QRect(QPoint(left, Y), QPoint(left, Y));
    UpdateZoom(X, Y);
}

void TChartWindow::UpdateZoom(int X, int Y)
{
    TDateAxis* axis = FChart->DateAxis();
    // State 2 is the one PaintOverlays draws.
    FZoomState = 2;
    FZoomRect.setRight(axis->DateToX(true, axis->XToDate(X)));
    FZoomRect.setBottom(Y);
    FChart->RedrawSelection();
}

void TChartWindow::DrawZoomRect(QPainter& Canvas) const
{
    const QColor white(Qt::white);
    Canvas.setPen(QPen(white, 1, Qt::DotLine));
    Canvas.setBrush(Qt::NoBrush);
    const QRect r = FZoomRect.normalized();
    Canvas.drawRect(r);
}

void TChartWindow::FinishZoom()
{
    // The drag may have gone up or to the left, so the corners are put in order first.
    const QRect r = FZoomRect.normalized();
    const int top = r.top(), bottom = r.bottom(), left = r.left(), right = r.right();
    auto zoom = std::make_unique<TZoomOut>();
    // A nearly flat drag zooms the dates alone: no higher than the drag distance, the rectangle
    // leaves every scale as it was.
    if (bottom - top > QApplication::startDragDistance()) {
        for (TCustomChartGraphics* obj : FObjects) {
            TChartAxis* axis = obj->GetScaleAxis();
            if (!axis)
                continue;
            const double zoomMax = axis->YToValue(top);
            const double zoomMin = axis->YToValue(bottom);
            // The old scale is recorded before it is overwritten, together with the new limits.
            // UndoZoom compares those with the object's limits to see whether the scale was
            // changed since.
            zoom->AddItem(obj, obj->ScaleType(), obj->ScaleMin(), obj->ScaleMax(), zoomMin, zoomMax);
            obj->SetScaleType(stManual);
            obj->SetScaleMax(zoomMax);
            obj->SetScaleMin(zoomMin);
        }
    }
    if (left != right) {
        TDateAxis* axis = FChart->DateAxis();
        // The displayed dates must be saved before SetDisplayedDates replaces them.
        zoom->PrevFirst = FChart->DisplayedFirst();
        zoom->PrevLast = FChart->DisplayedLast();
        zoom->ZoomFirst = axis->XToDate(left);
        zoom->ZoomLast = axis->XToDate(right);
        FChart->SetDisplayedDates(zoom->ZoomFirst, zoom->ZoomLast);
    }
    FChart->AddZoom(std::move(zoom));
    FChart->SetMouseMode(mmNormal);
    Invalidate();
}

// Remembers the slot under X and the view as it was at the press. Pan takes the span from these
// two indexes, so it stays the same for the whole drag.
void TChartWindow::SetPanAnchor(int X)
{
    TDateAxis* axis = FChart->DateAxis();
    FPanIndex = axis->DateToIndex(true, axis->XToDate(X));
    FPanFirst = FChart->FirstIndex();
    FPanLast = FChart->LastIndex();
}

// The slot taken at the anchor is kept under the pointer for the whole drag.
// The pointer is read against the columns the user sees, those the axis last
// laid out: after a move they still show the view before it until the next
// paint, so the new first slot is figured from their first, never from the
// chart's, and the anchor is not taken again from them.
void TChartWindow::Pan(int X, int)
{
    TDateAxis* axis = FChart->DateAxis();
    const int count = axis->GetDateCount();
    const std::optional<int> under = axis->XToIndex(X);
    if (FPanIndex < 0 || count == 0 || !under)
        return;
    const int span = FPanLast - FPanFirst;
    // Example: the columns start at 100, the anchor is slot 130 and the pointer is now over 125,
    // so the view starts at 100 + 130 - 125 = 105. After the paint the columns start at 105, the
    // same pixel reads 130, and the result is 105 again. The upper limit keeps the full span in
    // view: 200 dates and a span of 50 allow a start of at most 149.
    const int first = std::clamp(axis->ColumnsFirst() + FPanIndex - *under, 0, std::max(0, count - 1 - span));
    FChart->SetDisplayedDates(axis->GetDate(first), axis->GetDate(std::min(first + span, count - 1)));
}

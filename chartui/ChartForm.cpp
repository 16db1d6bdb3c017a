/*
 * Builds and runs the window that holds one chart: the chart control, a strip of small buttons, a
 * scroll bar and the relayed context menus. User actions go either straight to the chart control
 * or, by name, to the main window's commands, which then work on the chart's current selection.
 * Data flows back through the chart's callbacks, which refresh the caption and the periodicity
 * button at once and only flag the scroll bar for the next timer tick. Most methods depend on the
 * chart pointer made by the constructor, and a destroying flag guards the callbacks and the
 * modified state during teardown. Workspace loading parks the range to show until the first data
 * arrives.
 */
#include "chartui/ChartForm.h"

#include "chart/ChartRoutines.h"
#include "chart/ChartWindow.h"
#include "chart/DateAxis.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chartui/ChartDataModule.h"
#include "chartui/DrawingToolsMenu.h"
#include "chartui/ChartMainWindow.h"
#include "chartui/ChartStream.h"
#include "chartdata/DataFeedChartDataSource.h"
#include "chartui/PeriodicityMenu.h"
#include "core/ColorSchemes.h"
#include "core/Symbols.h"
#include "core/Workspace.h"
#include "core/WindowHelpers.h"
#include "platform/ClassRegistry.h"
#include "platform/Exception.h"
#include "platform/ExceptionHandler.h"
#include "base/controls/QvPaintStyle.h"
#include "base/controls/QvPrinter.h"
#include "chart/ChartTool.h"
#include "platform/Stream.h"

#include <QAction>
#include <QCloseEvent>
#include <QDate>
#include <QGuiApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSizeGrip>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The 12 x 10 glyphs of the small tool bar: 2 reset zoom, 3 zoom out, 4 zoom
// in, 5 to 12 periodicities (daily, weekly, monthly, quarterly, yearly,
// other, intraday, ticks), 13 link.
QIcon SmallToolIcon(int index)
{
    // A new pixmap has undefined contents, so it is cleared before drawing. An index without a
    // glyph, such as the 0 given for the drawing tools button, therefore yields a blank icon.
    QPixmap pm(12, 10);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(0, 0, 0));
    QFont f("Tahoma");
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    static const char* const Letters[] = {"D", "W", "M", "Q", "Y", "?", "I", "T"};
    switch (index) {
    case 2: // reset: a frame
        p.drawRect(1, 1, 9, 7);
        break;
    case 3: // zoom out: minus
        p.drawLine(2, 5, 9, 5);
        break;
    case 4: // zoom in: plus
        p.drawLine(2, 5, 9, 5);
        p.drawLine(6, 1, 6, 9);
        break;
    case 13: // link: two rings
        p.drawEllipse(0, 2, 6, 5);
        p.drawEllipse(5, 2, 6, 5);
        break;
    default:
        // The letters start at index 5: index 8 takes Letters[3], the "Q" of quarterly. The range
        // test keeps other indices away from the array.
        if (index >= 5 && index <= 12)
            p.drawText(QRect(0, 0, 12, 10), Qt::AlignCenter, QString::fromLatin1(Letters[index - 5]));
    }
    return QIcon(pm);
}

// Makes one button of the strip below the chart. The fixed width of 17 is tied to the panel that
// holds the buttons: six of them fill its 102 pixels exactly, so another button or a wider one
// needs a wider panel.
QToolButton* SmallButton(QWidget* parent, const char* name, int image, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setIcon(SmallToolIcon(image));
    b->setIconSize(QSize(12, 10));
    b->setFixedSize(17, 16);
    b->setToolTip(hint);
    return b;
}

QColor ToQColor(TColor c)
{
    return ColorToQColor(c);
}

// A new price series of the window: the source's time zone, and all of the
// history (no dialog sets a bar count or a date range yet).
TMainChart* NewPriceSeries(TOrvelChart* chart)
{
    auto* series = new TMainChart(chart);
    series->DataSource()->SetTimeZone(chart->TimeZone());
    series->LoadHistory(false, true, INT32_MAX, 0, 0, chart->Periodicity(), chart->Interval(), series->Sessions());
    return series;
}

} // namespace

// Hook that runs the properties of a price series. It receives the series, its position among
// several new ones (counted from 1, or -1 for no count), how many there are and whether to show
// the dialog; it hands back a template name, and false means cancelled. It may be empty, so
// callers test it before the call.
std::function<bool(TMainChart*, int, int, bool, std::string&)> TfrmChart::ExecuteChartProperties;

// Registers a factory under the class name, so that a workspace can make the window from its
// stored name. The string has to stay the same as the one GetWindowClassName gives.
void TfrmChart::Register()
{
    RegisterWorkspaceWindowClass("TfrmChart", [](QWidget* owner) -> QWidget* { return new TfrmChart(owner); });
}

// The controls come first because ReadDefaults writes into the chart that BuildControls makes. The
// window deletes itself when closed, so no pointer to it may be used after that.
TfrmChart::TfrmChart(QWidget* owner) : QWidget(owner)
{
    setObjectName("frmChart");
    setAttribute(Qt::WA_DeleteOnClose);
    QFont f("Tahoma");
    f.setPointSize(8);
    setFont(f);
    resize(848, 652);
    BuildControls();
    if (IChartMainWindow* m = ChartMainWindow())
        setWindowIcon(m->GetNewWindowIcon(ChartWindowIconIndex));
    ReadDefaults();
}

TfrmChart::~TfrmChart()
{
    // Set before anything is torn down: deleting the chart can still fire its callbacks, and
    // DataChanged and DatesChanged return at once when they see this flag.
    FDestroying = true;
    if (IChartMainWindow* m = ChartMainWindow())
        m->ReleaseActiveChartForm(this);
    // Takes the optimisation's frame out of the panel, which would otherwise delete it as a child
    // widget.
    SetOptimizeFrame(nullptr);
    Timer1->stop();
    // The series and their data sources go before the chart's own members.
    delete crtMain;
    // MainChart tests this pointer, so a late call gets null instead of a deleted chart.
    crtMain = nullptr;
}

// Creates all child widgets and wires them up. The order matters in places: UpdateLinkButton needs
// the link button, and the final UpdatePeriodicityButton needs both the chart and its button. The
// menus get a function that returns the chart rather than the pointer itself, so they ask for it
// when they need it.
void TfrmChart::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnlMain = new QWidget(this);
    pnlMain->setObjectName("pnlMain");
    auto* mainLayout = new QVBoxLayout(pnlMain);
    mainLayout->setContentsMargins(1, 1, 1, 1);
    crtMain = new TOrvelChart(pnlMain);
    crtMain->setObjectName("crtMain");
    // Hooked up before any series exists, because the chart obtains the data source of a series
    // through this callback.
    crtMain->OnCreateChartDataSource = [this](QObject*, TChartDataSource*& source) { CreateDataSource(source); };
    crtMain->OnDatesChanged = [this](QObject*) { DatesChanged(); };
    // The window's design settings of the chart.
    crtMain->SetAxisLinesColor(clRed);
    crtMain->SetBackMode(bmCenter);
    crtMain->SetCaptionFields(CaptionBit(cfSymbol) | CaptionBit(cfDate) | CaptionBit(cfOpen) | CaptionBit(cfLow) |
                              CaptionBit(cfHigh) | CaptionBit(cfClose) | CaptionBit(cfNet) | CaptionBit(cfChange) |
                              CaptionBit(cfVolume) | CaptionBit(cfIndicator) | CaptionBit(cfParameters));
    crtMain->SetColor(clBlack);
    crtMain->SetFontColor(clLime);
    crtMain->setFont(font());
    crtMain->SetHLinesColor(MakeColor(0x333333));
    crtMain->SetHLinesStyle(psDot);
    crtMain->SetVLinesColor(MakeColor(0x333333));
    crtMain->SetVLinesStyle(psDot);
    crtMain->SetShowHLines(true);
    crtMain->SetShowVLines(true);
    crtMain->SetShowSessionBreaks(true);
    crtMain->SetSessionBreaksMode(sbEndOfSession);
    crtMain->SetSessionBreaksColor(clRed);
    crtMain->SetSessionBreaksStyle(psDash);
    crtMain->SetShowHolidays(false);
    crtMain->SetShowWeekends(false);
    crtMain->SetTimeZone(-1);
    crtMain->SetXAxisTextColor(clWhite);
    crtMain->SetYAxisTextColor(clWhite);
    crtMain->SetViewOptions(ViewBit(voShowCaptions) | ViewBit(voUseColors));
    crtMain->SetDisplaySwimmingBar(true);
    crtMain->SetTrueColor(true);
    crtMain->SetDrawingTimeout(600);
    crtMain->SetPeriodicityAndInterval(cpIntraday, 0);
    // The design values set above are not the user's changes, so the chart starts out unmodified.
    crtMain->SetModified(false);
    mainLayout->addWidget(crtMain);
    layout->addWidget(pnlMain, 1);

    pnlSmallTools = new QWidget(this);
    pnlSmallTools->setObjectName("pnlSmallTools");
    pnlSmallTools->setFixedHeight(16);
    auto* tools = new QHBoxLayout(pnlSmallTools);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(0);
    auto* pnlButtons = new QWidget(pnlSmallTools);
    pnlButtons->setObjectName("pnlButtons");
    // Six buttons of 17 pixels each: 6 x 17 = 102.
    pnlButtons->setFixedWidth(102);
    auto* buttons = new QHBoxLayout(pnlButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    btnPeriodicity = SmallButton(pnlButtons, "btnPeriodicity", 5, "Periodicity");
    btnZoomReset = SmallButton(pnlButtons, "btnZoomReset", 2, "Zoom Reset");
    btnZoomIn = SmallButton(pnlButtons, "btnZoomIn", 4, "Increase bar spacing");
    btnZoomOut = SmallButton(pnlButtons, "btnZoomOut", 3, "Decrease bar spacing");
    btnActiveChart = SmallButton(pnlButtons, "btnActiveChart", 13, "Link to the active quote page");
    btnActiveChart->setCheckable(true);
    UpdateLinkButton();
    btnDrawingTools = SmallButton(pnlButtons, "btnDrawingTools", 0, "Drawing tools");
    btnDrawingTools->setIcon(DrawingToolsIcon());
    popDrawingTools = new QMenu(this);
    popDrawingTools->setObjectName("popDrawingTools");
    FillDrawingToolsMenu(popDrawingTools, [this] { return crtMain; });
    btnDrawingTools->setMenu(popDrawingTools);
    btnDrawingTools->setPopupMode(QToolButton::InstantPopup);
    for (QToolButton* b : {btnPeriodicity, btnZoomReset, btnZoomIn, btnZoomOut, btnActiveChart, btnDrawingTools})
        buttons->addWidget(b);
    buttons->addStretch();
    tools->addWidget(pnlButtons);
    pnlScrollBar = new QScrollBar(Qt::Horizontal, pnlSmallTools);
    pnlScrollBar->setObjectName("pnlScrollBar");
    pnlScrollBar->setEnabled(false);
    pnlScrollBar->setPageStep(10);
    tools->addWidget(pnlScrollBar, 1);
    RzStatusBar1 = new QSizeGrip(pnlSmallTools);
    RzStatusBar1->setObjectName("RzStatusBar1");
    RzStatusBar1->setFixedWidth(15);
    tools->addWidget(RzStatusBar1);
    layout->addWidget(pnlSmallTools);

    popPeriodicity = new QMenu(this);
    popPeriodicity->setObjectName("popPeriodicity");
    FillPeriodicityMenu(popPeriodicity, [this] { return crtMain; });

    connect(btnPeriodicity, &QToolButton::clicked, this, [this] {
        QWidget* frame = WindowFrame(this);
        const bool maximized = frame && frame->isMaximized();
        // In a maximized window the strip lies at the bottom edge, so the menu opens upwards,
        // shifted by its own height. Otherwise it drops down from the lower edge of the button.
        const QPoint at = btnPeriodicity->mapToGlobal(maximized ? QPoint(0, -popPeriodicity->sizeHint().height())
                                                                : QPoint(0, btnPeriodicity->height()));
        popPeriodicity->popup(at);
    });
    connect(btnZoomReset, &QToolButton::clicked, this, [this] {
        crtMain->ResetZoom();
        ScheduleScrollBarUpdate();
    });
    connect(btnZoomIn, &QToolButton::clicked, this, [this] {
        crtMain->ZoomIn();
        ScheduleScrollBarUpdate();
    });
    connect(btnZoomOut, &QToolButton::clicked, this, [this] {
        crtMain->ZoomOut();
        ScheduleScrollBarUpdate();
    });
    // The clicked signal comes from the user and not from setChecked, so the setChecked inside
    // SetLinked does not lead back here. FFreshLink is thus set by a click and not by other
    // callers of SetLinked.
    connect(btnActiveChart, &QToolButton::clicked, this, [this](bool down) {
        SetLinked(down);
        FFreshLink = down;
    });
    // When actionTriggered fires, the slider position already has its new place but value() still
    // has the old one, so the position is what gets passed on. Setting the bar from the program
    // does not raise this signal, which keeps UpdateScrollBar from scrolling the chart.
    connect(pnlScrollBar, &QScrollBar::actionTriggered, this,
            [this](int) { Scrolled(pnlScrollBar->sliderPosition()); });

    // The chart's menu depends on what is selected, so its name is worked out at each opening; the
    // other two always relay the same menu.
    popChart = RelayMenu("popChart", [this] { return ChartMenuName(); });
    popWindow = RelayMenu("popWindow", [] { return "pmnChartWindow"; });
    popDateAxis = RelayMenu("popDateAxis", [] { return "pmnDateAxis"; });
    crtMain->SetChartPopup(popChart);
    crtMain->SetPopupMenu(popWindow);
    crtMain->SetLeftAxisPopup(popWindow);
    crtMain->SetRightAxisPopup(popWindow);
    crtMain->SetDateAxisMenu(popDateAxis);
    crtMain->OnClick = [this](QObject*) { ChartClicked(); };
    const auto formatWindow = [this](QObject*) { RunMainAction("Format Chart Window..."); };
    crtMain->OnDblClick = formatWindow;
    crtMain->OnDateAxisDblClick = formatWindow;
    crtMain->OnLeftAxisDblClick = formatWindow;
    crtMain->OnRightAxisDblClick = formatWindow;
    crtMain->OnChartDblClick = [this](QObject*) { RunMainAction("Format Selected Object..."); };
    // The command acts on the chart's selection, so the object that asked for its properties is
    // selected first. A sender of any other kind leaves the selection as it is.
    crtMain->OnShowProperties = [this](QObject* sender) {
        if (auto* obj = qobject_cast<TCustomChartGraphics*>(sender))
            crtMain->SetActiveChart(obj);
        else if (auto* tool = qobject_cast<TCustomChartTool*>(sender))
            crtMain->SetSelectedTool(tool);
        RunMainAction("Format Selected Object...");
    };
    setAcceptDrops(true);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1000);
    // Gathers scroll bar updates: however many changes arrive within a second, the bar is
    // recalculated once, at the next tick. It may therefore trail the chart by up to a second.
    connect(Timer1, &QTimer::timeout, this, [this] {
        if (FScrollBarDue)
            UpdateScrollBar();
    });
    Timer1->start();
    UpdatePeriodicityButton();
}

// Runs inside the constructor, so a failure while reading is reported and not passed on; the
// window still opens. The defaults count as the starting state, hence the modified flag is cleared
// on either path.
void TfrmChart::ReadDefaults()
{
    try {
        ReadWindowDefaults(*crtMain);
    } catch (...) {
        // The chart keeps its design values for the rest.
        HandleException(std::current_exception());
    }
    crtMain->SetModified(false);
}

// Answers the chart's request for a data source. Changes in the source come back through
// DataChanged, which keeps the caption, the button and the scroll bar in step with the data.
void TfrmChart::CreateDataSource(TChartDataSource*& source)
{
    auto* s = new TDataFeedChartDataSource(crtMain);
    s->OnChanged = [this](TDataFeedChartDataSource*) { DataChanged(); };
    source = s;
}

TMainChart* TfrmChart::MainChart() const
{
    return crtMain ? crtMain->MainChart() : nullptr;
}

// Null when there is no main series, or when its source is not of the data feed kind.
TDataFeedChartDataSource* TfrmChart::MainDataSource() const
{
    TMainChart* m = MainChart();
    return m ? qobject_cast<TDataFeedChartDataSource*>(m->DataSource()) : nullptr;
}

TMainChart* TfrmChart::NewSeries()
{
    TMainChart* series = NewPriceSeries(crtMain);
    PlaceInFirstPane(series);
    return series;
}

// Uses the first pane if there is one and adds a pane otherwise, so it also works on an empty
// chart.
void TfrmChart::PlaceInFirstPane(TMainChart* series)
{
    TChartWindow* pane = crtMain->GetWindowCount() > 0 ? crtMain->GetWindow(0) : crtMain->AddWindow(false);
    series->SetWindow(pane);
}

// Shows a symbol in the main series, creating that series when the window has none. In both
// branches the data is requested last, when symbol and periodicity are both set, so the request is
// made for the final combination.
void TfrmChart::OpenSymbol(const std::string& provider, const std::string& ident, TChartPeriodicity periodicity,
                           int interval)
{
    TMainChart* series = MainChart();
    if (!series) {
        // The periodicity goes first: a chart without series takes any.
        crtMain->SetPeriodicityAndInterval(periodicity, interval);
        series = NewSeries();
        crtMain->SetMainChart(series);
        series->SelectSymbol(provider, ident, false);
        series->RequestData(true);
    } else {
        series->SelectSymbol(provider, ident, false);
        crtMain->SetPeriodicityAndInterval(periodicity, interval);
        series->RequestData(true);
    }
    crtMain->SetModified(true);
    UpdateCaption();
    UpdatePeriodicityButton();
}

// Changes the symbol of the main series only and keeps the periodicity; the old symbol is not
// looked at. Without a main series nothing happens.
void TfrmChart::ReplaceSymbol(const TSymbol*, const TSymbol& newSymbol)
{
    if (TMainChart* series = MainChart()) {
        series->SelectSymbol(newSymbol.DataFeed, newSymbol.Ident, false);
        series->RequestData(true);
        UpdateCaption();
    }
}

// ---- caption, periodicity button, scroll bar

QString TfrmChart::CaptionText() const
{
    // Without a main series the present title is returned, so a caller gets the title unchanged.
    TMainChart* m = MainChart();
    if (!m)
        return windowTitle();
    QString periodicity = PeriodicityToText(crtMain->Periodicity());
    // The interval is given for intraday charts only: with an interval of 5, the periodicity's
    // text is followed by " 5".
    if (crtMain->Periodicity() == cpIntraday)
        periodicity += QStringLiteral(" ") + QString::number(crtMain->Interval());
    // A feed that gives no description (no symbol information) leaves the
    // symbol to name the chart.
    std::string description = m->DataSource()->GetDescription();
    // Falls back in steps: the description, then the source's ident, then the series' own symbol.
    if (description.empty())
        description = m->DataSource()->GetIdent().empty() ? m->Symbol() : m->DataSource()->GetIdent();
    return QString::fromStdString(description) + QStringLiteral("-") + periodicity;
}

void TfrmChart::UpdateCaption()
{
    if (MainChart())
        setWindowTitle(CaptionText());
}

void TfrmChart::UpdatePeriodicityButton()
{
    // These numbers are the glyph indices of SmallToolIcon, where 5 to 12 are letters. A
    // periodicity not named here gets 10, the "?".
    int image;
    switch (crtMain->Periodicity()) {
    case cpTicks: image = 12; break;
    case cpYearly: image = 9; break;
    case cpQuarterly: image = 8; break;
    case cpMonthly: image = 7; break;
    case cpWeekly: image = 6; break;
    case cpDaily: image = 5; break;
    case cpIntraday: image = 11; break;
    default: image = 10;
    }
    btnPeriodicity->setIcon(SmallToolIcon(image));
}

// Runs when a data source reports a change. Besides refreshing the controls, it carries out the
// range restore that LoadFromStream left pending, which has to wait until the chart has loaded
// data because dates are looked up in the date axis.
void TfrmChart::DataChanged()
{
    if (FDestroying)
        return;
    // A new periodicity may bring no bar and no change of dates (ticks of a
    // daily file): the button follows it with the caption.
    UpdateCaption();
    UpdatePeriodicityButton();
    if ((FPendingVisibleBars > 0 || FPendingShownLast > 0) && crtMain->HasLoadedData()) {
        // A chart restored from a workspace goes back to the dates it showed
        // when it was scrolled back; otherwise it shows as many of the newest
        // bars as it showed when saved.
        TDateAxis* axis = crtMain->DateAxis();
        const int count = axis->GetDateCount();
        // At least 12 bars are shown, even if fewer were saved or only dates are pending.
        const int n = std::max(FPendingVisibleBars, 12);
        const TDateTime first = FPendingShownFirst, last = FPendingShownLast;
        // Copied and cleared before the chart is moved, so the restore is tried once per load.
        // Later data then leaves the range the user has scrolled to alone.
        FPendingVisibleBars = 0;
        FPendingShownFirst = FPendingShownLast = 0;
        // The saved dates are used only when they form a real range that ends before the newest
        // bar. A range reaching the newest bar takes the other branch, so the chart stays at the
        // end as bars are added.
        if (last > 0 && first < last && last < axis->GetLastDate())
            crtMain->SetDisplayedDates(first, last);
        else if (n < count)
            crtMain->SetDisplayedDates(axis->GetDate(count - n - 1), axis->GetLastDate());
    }
    ScheduleScrollBarUpdate();
}

void TfrmChart::DatesChanged()
{
    if (FDestroying)
        return;
    UpdateCaption();
    UpdatePeriodicityButton();
    ScheduleScrollBarUpdate();
}

// Only raises the flag; Timer1 does the work. Callers can use it freely during bursts of data.
void TfrmChart::ScheduleScrollBarUpdate()
{
    FScrollBarDue = true;
}

// Maps the visible bars to the scroll bar, whose value is the index of the first visible bar. With
// 300 dates and bars 200 to 299 shown, width is 99 and span 299, so the range is 0 to 200 and the
// value 200, the right end. Scrolled turns the value back into dates and has to use the same
// arithmetic.
void TfrmChart::UpdateScrollBar()
{
    FScrollBarDue = false;
    TDateAxis* axis = crtMain->DateAxis();
    const int count = axis->GetDateCount();
    const int first = crtMain->FirstIndex();
    const int last = crtMain->LastIndex();
    // The first index can lie before the first date; it is then counted as 0, both here and for
    // the value below.
    const int width = last - std::max(first, 0);
    const int span = count - 1;
    const QSignalBlocker block(pnlScrollBar);
    // When all dates fit into the view there is nothing to scroll, and the bar is disabled.
    pnlScrollBar->setEnabled(count > 0 && width < span);
    if (span - 1 >= 0)
        pnlScrollBar->setRange(0, std::max(0, span - width));
    pnlScrollBar->setPageStep(std::max(width, 1));
    pnlScrollBar->setValue(std::max(first, 0));
}

// Moves the view so that it starts at the given bar and keeps its width. With 300 dates and 99
// between first and last, the position is held to 0 to 200, so the last bar shown is at most index
// 299.
void TfrmChart::Scrolled(int position)
{
    TDateAxis* axis = crtMain->DateAxis();
    const int visible = crtMain->LastIndex() - crtMain->FirstIndex();
    const int count = axis->GetDateCount();
    // An empty axis has no date to look up, and a negative width means that no valid range is
    // shown.
    if (count == 0 || visible < 0)
        return;
    const int p = std::clamp(position, 0, std::max(0, count - 1 - visible));
    crtMain->SetDisplayedDates(axis->GetDate(p), axis->GetDate(std::min(p + visible, count - 1)));
    crtMain->Invalidate();
}

// ---- linking

bool TfrmChart::IsLinked() const
{
    return btnActiveChart->isChecked();
}

// A linked chart follows the selection of a quote sheet: without the quotes
// page there is nothing to follow, and the button only lets a saved link go.
void TfrmChart::UpdateLinkButton()
{
    btnActiveChart->setEnabled(btnActiveChart->isChecked() || GetClass(QuotesPageClass) != nullptr);
}

// Sets the link state and sees that no other chart stays linked beside this one. Unlinking leaves
// the other windows alone.
void TfrmChart::SetLinked(bool linked)
{
    btnActiveChart->setChecked(linked);
    UpdateLinkButton();
    if (linked) {
        // One linked chart per workspace: the other chart windows of the
        // active workspace let go (without a main window, those beside this
        // one).
        std::vector<TfrmChart*> others;
        if (IChartMainWindow* m = ChartMainWindow()) {
            if (TWorkspace* workspace = m->GetActiveWorkspace())
                for (int i = 0; i < workspace->GetWindowCount(); ++i)
                    if (auto* chart = qobject_cast<TfrmChart*>(workspace->GetWindow(i)))
                        others.push_back(chart);
        } else if (QWidget* area = WindowFrame(this)->parentWidget()) {
            const auto charts = area->window()->findChildren<TfrmChart*>();
            others.assign(charts.begin(), charts.end());
        }
        for (TfrmChart* other : others)
            if (other != this && other->IsLinked()) {
                // The button is set directly instead of through SetLinked.
                other->btnActiveChart->setChecked(false);
                // The link is saved with each window, so a window that loses it has changed too.
                other->crtMain->SetModified(true);
            }
    }
    crtMain->SetModified(true);
}

// ---- the optimisation's progress frame

void TfrmChart::SetOptimizeFrame(QWidget* frame)
{
    if (frame == FOptimizeFrame)
        return;
    if (FOptimizeFrame && FOptimizeFrame->parentWidget() == pnlMain)
        FOptimizeFrame->setParent(nullptr);
    FOptimizeFrame = frame;
    if (frame) {
        pnlMain->layout()->addWidget(frame);
        frame->show();
    }
}

void TfrmChart::closeEvent(QCloseEvent* event)
{
    // Released already on closing, before the window and its panel are deleted.
    SetOptimizeFrame(nullptr);
    QWidget::closeEvent(event);
}

// ---- workspace state

void TfrmChart::GetWindowClassName(std::string& name)
{
    name = "TfrmChart";
}

bool TfrmChart::IsModified()
{
    // The flag is tested first, because the chart pointer is no longer valid once the destructor
    // has deleted the chart.
    return !FDestroying && crtMain->Modified();
}

void TfrmChart::ClearModified()
{
    if (!FDestroying)
        crtMain->SetModified(false);
}

// Writes a head of 17 bytes, then the chart itself. The head is one state byte (0 normal, 1
// minimized, 2 maximized) and left, top, right and bottom as 32-bit integers, low byte first.
// LoadFromStream reads the same layout, so both have to change together.
void TfrmChart::SaveToStream(TStream& stream)
{
    QWidget* frame = WindowFrame(this);
    // A minimized or maximized window stores its normal bounds, not the ones it has at the moment.
    const uint8_t state = frame->isMinimized() ? 1 : frame->isMaximized() ? 2 : 0;
    // The frame's outer bounds, as the window manager or the MDI area places it.
    const QRect r = state != 0 ? frame->normalGeometry() : QRect(frame->pos(), frame->size());
    uint8_t head[17];
    head[0] = state;
    // QRect's right() and bottom() name the last pixel inside, so 1 is added to store the edge
    // beyond it. A window at left 10 and 848 wide has right() 857 and stores 858; loading gets the
    // width back as 858 - 10 = 848.
    const int32_t bounds[4] = {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b)
            head[1 + i * 4 + b] = uint8_t(uint32_t(bounds[i]) >> (8 * b));
    stream.WriteBuffer(head, sizeof head);
    TChartStreamExtras extras;
    extras.Linked = IsLinked();
    if (crtMain->HasLoadedData()) {
        extras.VisibleBars = std::max(0, crtMain->LastIndex() - crtMain->FirstIndex());
        // The dates are saved only when the chart is scrolled back from the newest bar. Otherwise
        // the number of visible bars is enough, and the loaded chart follows the newest data.
        if (crtMain->LastIndex() < crtMain->DateAxis()->GetDateCount() - 1) {
            extras.ShownFirst = crtMain->DisplayedFirst();
            extras.ShownLast = crtMain->DisplayedLast();
        }
    }
    WriteChartStream(stream, *crtMain, extras);
}

// Restores the window state, then the chart, then asks for the data. The range to show is only
// noted here; DataChanged applies it when the data is there.
void TfrmChart::LoadFromStream(TStream& stream)
{
    uint8_t head[17];
    stream.ReadBuffer(head, sizeof head);
    int32_t bounds[4];
    for (int i = 0; i < 4; ++i) {
        uint32_t v = 0;
        for (int b = 0; b < 4; ++b)
            v |= uint32_t(head[1 + i * 4 + b]) << (8 * b);
        bounds[i] = int32_t(v);
    }
    QWidget* frame = WindowFrame(this);
    if (head[0] == 1) {
        frame->showMinimized();
    } else if (head[0] == 2) {
        frame->showMaximized();
    } else {
        // Bounds from another user's file may be anything: in 64 bits, and
        // applied only when they make a window a screen can show.
        constexpr int64_t Far = 1 << 20;
        const int64_t left = bounds[0], top = bounds[1];
        const int64_t width = int64_t(bounds[2]) - left, height = int64_t(bounds[3]) - top;
        if (width > 0 && height > 0 && width <= Far && height <= Far && std::abs(left) <= Far && std::abs(top) <= Far) {
            frame->move(int(left), int(top));
            frame->resize(int(width), int(height));
        }
    }
    TChartStreamExtras extras;
    // The reading state has to be ended on both paths; the catch block ends it before passing the
    // exception on, so a failed load does not leave the chart in it.
    crtMain->SetReading(true);
    try {
        ReadChartStream(stream, *crtMain, extras, [this] { return NewPriceSeries(crtMain); });
    } catch (...) {
        crtMain->SetReading(false);
        throw;
    }
    crtMain->SetReading(false);
    // The panes read are laid out now: a window that keeps its size gets
    // no resize that would do it.
    crtMain->AlignControls();
    // Stored before the data is requested below, so that they are in place however soon
    // DataChanged is called.
    FPendingVisibleBars = extras.VisibleBars;
    FPendingShownFirst = extras.ShownFirst;
    FPendingShownLast = extras.ShownLast;
    // Set on the button directly: SetLinked would unlink the other charts and mark this one as
    // modified while it is merely being loaded.
    btnActiveChart->setChecked(extras.Linked);
    // Each price series read is a direct child of the chart and needs its own request.
    for (TMainChart* series : crtMain->findChildren<TMainChart*>(Qt::FindDirectChildrenOnly))
        series->RequestData(true);
    // The window now matches what was saved, so whatever the loading marked as a change is
    // dropped.
    crtMain->SetModified(false);
    UpdateCaption();
    UpdatePeriodicityButton();
}

// ---- printing

void TfrmChart::GetPageInfo(TQvPageSettings&, QPainter&, int& currentPage, int& maxPage, int& minPage)
{
    currentPage = -1;
    maxPage = 1;
    minPage = 1;
}

void TfrmChart::PaintPage(int, QPainter& canvas, bool&, TQvPageSettings& settings)
{
    // Without a main window the default print settings apply.
    const TChartPrintSettings print = ChartMainWindow() ? ChartMainWindow()->GetPrintSettings() : TChartPrintSettings();
    crtMain->PrintPage(canvas, print.BlackWhite, print.Border, print.Header, print.Footer, settings);
}

// ---- colour schemes

void TfrmChart::GetChartColorScheme(TChartColorScheme& s)
{
    const QFont f = crtMain->font();
    s.FontName = f.family();
    s.FontSize = f.pointSize();
    s.FontColor = crtMain->FontColor();
    TFont::TFontStyles style;
    if (f.bold())
        style |= TFont::fsBold;
    if (f.italic())
        style |= TFont::fsItalic;
    s.SetFontStyle(style);
    s.Color = crtMain->Color();
    s.XAxisTextColor = crtMain->XAxisTextColor();
    s.YAxisTextColor = crtMain->YAxisTextColor();
    s.AxisLinesColor = crtMain->AxisLinesColor();
    // The scheme knows only tiled or not, so a mode other than bmTile is set back as bmCenter.
    s.BackImageTail = crtMain->BackMode() == bmTile;
    s.BackImageFile = crtMain->BackFileName();
    s.ShowVLines = crtMain->ShowVLines();
    s.VLinesColor = crtMain->VLinesColor();
    // The styles are cast by number here and in SetChartColorScheme, so the scheme's enums and the
    // chart's have to keep the same values.
    s.VLinesStyle = TChartColorScheme::TPenStyle(crtMain->VLinesStyle());
    s.ShowHLines = crtMain->ShowHLines();
    s.HLinesColor = crtMain->HLinesColor();
    s.HLinesStyle = TChartColorScheme::TPenStyle(crtMain->HLinesStyle());
    s.ShowSessionBreaks = crtMain->ShowSessionBreaks();
    s.SessionBreaksMode = TChartColorScheme::TSessionBreaksMode(crtMain->SessionBreaksMode());
    s.SessionBreaksColor = crtMain->SessionBreaksColor();
    s.SessionBreaksStyle = TChartColorScheme::TPenStyle(crtMain->SessionBreaksStyle());
    if (TMainChart* m = MainChart()) {
        s.UpColor = m->UpColor();
        s.DownColor = m->DownColor();
        s.Weight = m->Weight();
    }
}

void TfrmChart::SetChartColorScheme(const TChartColorScheme& s)
{
    QFont f = crtMain->font();
    f.setFamily(s.FontName);
    // QFont gives a point size of -1 for a font sized in pixels and accepts only sizes above zero,
    // so such a size leaves the present one in place.
    if (s.FontSize > 0)
        f.setPointSize(s.FontSize);
    f.setBold(s.FontStyle.testFlag(TFont::fsBold));
    f.setItalic(s.FontStyle.testFlag(TFont::fsItalic));
    crtMain->setFont(f);
    crtMain->SetFontColor(s.FontColor);
    crtMain->SetColor(s.Color);
    crtMain->SetXAxisTextColor(s.XAxisTextColor);
    crtMain->SetYAxisTextColor(s.YAxisTextColor);
    crtMain->SetAxisLinesColor(s.AxisLinesColor);
    crtMain->SetBackMode(s.BackImageTail ? bmTile : bmCenter);
    crtMain->SetBackFileName(s.BackImageFile);
    crtMain->SetShowVLines(s.ShowVLines);
    crtMain->SetVLinesColor(s.VLinesColor);
    crtMain->SetVLinesStyle(TPenStyle(s.VLinesStyle));
    crtMain->SetShowHLines(s.ShowHLines);
    crtMain->SetHLinesColor(s.HLinesColor);
    crtMain->SetHLinesStyle(TPenStyle(s.HLinesStyle));
    crtMain->SetShowSessionBreaks(s.ShowSessionBreaks);
    crtMain->SetSessionBreaksMode(TSessionBreaksMode(s.SessionBreaksMode));
    crtMain->SetSessionBreaksColor(s.SessionBreaksColor);
    crtMain->SetSessionBreaksStyle(TPenStyle(s.SessionBreaksStyle));
    // Kept in the window as well, since without a main series there is nothing here to give them
    // to.
    FSchemeUpColor = s.UpColor;
    FSchemeDownColor = s.DownColor;
    FSchemeWeight = s.Weight;
    if (TMainChart* m = MainChart()) {
        m->SetUpColor(s.UpColor);
        m->SetDownColor(s.DownColor);
        m->SetWeight(s.Weight);
    }
    crtMain->Invalidate();
}

// ---- symbols

int TfrmChart::GetSelectedSymbolCount()
{
    return qobject_cast<TMainChart*>(crtMain->ActiveChart()) ? 1 : 0;
}

void TfrmChart::GetSelectedSymbols(TSymbols& symbols)
{
    auto* series = qobject_cast<TMainChart*>(crtMain->ActiveChart());
    if (!series)
        return;
    TSymbol& s = symbols.Add();
    s.Ident = series->Symbol();
    s.DataFeed = series->Provider();
    // Only the main series stands for the named symbol list; another price series is handed over
    // without a name.
    if (series == MainChart())
        symbols.Name = SymbolListName();
}

// Adds a series for each symbol, letting the properties hook confirm and place each one.
// Cancelling one drops it and ends the loop, so the symbols after it are not offered, while those
// already added stay. When silent is set, the hook is told not to show its dialog.
void TfrmChart::AddSymbols(const TSymbols& symbols, bool silent)
{
    const bool named = !symbols.Name.empty();
    for (int i = 0; i < symbols.Count(); ++i) {
        const TSymbol& sym = symbols.GetItem(i);
        // No pane yet: the properties take it as a new series (the stored
        // chart defaults, the template) and place it in the pane chosen there.
        TMainChart* series = NewPriceSeries(crtMain);
        // In an empty window the first symbol becomes the main series, which also exempts it from
        // the realtime test below.
        if (!MainChart())
            crtMain->SetMainChart(series);
        series->SelectSymbol(sym.DataFeed, sym.Ident, false);
        TMainChart* main = MainChart();
        // A main series running in real time takes no partner whose source cannot do so. The new
        // series is deleted before the exception is thrown, so nothing half added stays on the
        // chart.
        if (main != series && main->DataSource()->GetRealTime() && !series->DataSource()->GetSupportsRealTime()) {
            delete series;
            throw Exception("History chart can not be inserted into realtime");
        }
        std::string templateName;
        // Only one of several symbols is counted ("2 of 3").
        const int position = named || symbols.Count() < 2 ? -1 : i + 1;
        // With no hook installed the symbol counts as confirmed.
        const bool confirmed =
            !ExecuteChartProperties || ExecuteChartProperties(series, position, symbols.Count(), !silent, templateName);
        if (!confirmed) {
            delete series;
            break;
        }
        // Its properties asked for its history as they placed it; without
        // them (none installed) it goes into the first pane and asks here.
        if (!series->Window()) {
            PlaceInFirstPane(series);
            series->RequestData(true);
        }
        if (IChartMainWindow* m = ChartMainWindow(); m && !templateName.empty())
            m->ApplyChartTemplate(*crtMain, templateName);
        crtMain->SetModified(true);
        // A named list adds one series, for its first symbol, and the loop ends there. The name is
        // remembered only if that series is the main one.
        if (named) {
            if (series == main)
                FSymbolListName = symbols.Name;
            break;
        }
    }
    UpdateCaption();
}

// Deletes the selected series, study or strategy, but not the main series, which the caption, the
// periodicity and the data handling of this window rely on.
void TfrmChart::DeleteSelected()
{
    TCustomChartGraphics* selected = crtMain->ActiveChart();
    if (selected && selected != MainChart()) {
        delete selected;
        crtMain->SetModified(true);
    }
}

void TfrmChart::ShowSymbolProperties()
{
    std::string templateName; // only new series take a template
    if (TMainChart* m = MainChart(); m && ExecuteChartProperties)
        ExecuteChartProperties(m, -1, 1, true, templateName);
}

bool TfrmChart::CanDeleteSelection()
{
    return crtMain->ActiveChart() || crtMain->SelectedTool();
}

void TfrmChart::DeleteSelection()
{
    DeleteSelected();
    // The tool is asked for only after DeleteSelected has run, so the pointer is the one the chart
    // holds at this moment.
    if (TCustomChartTool* tool = crtMain->SelectedTool()) {
        delete tool;
        crtMain->SetModified(true);
    }
}

// ---- window events

void TfrmChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The panel leaves a margin of one pixel around the chart; painting it in the chart's colour
    // makes that edge blend in.
    QPalette p = pnlMain->palette();
    p.setColor(QPalette::Window, ToQColor(crtMain->Color()));
    pnlMain->setPalette(p);
    pnlMain->setAutoFillBackground(true);
    // A maximized window cannot be resized by its corner, so the grip is hidden.
    if (QWidget* frame = WindowFrame(this))
        RzStatusBar1->setVisible(!frame->isMaximized());
}

void TfrmChart::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Counts only when the form is its own frame. Inside an MDI frame the move that matters is the
    // frame's, which eventFilter sees.
    if (!FDestroying && WindowFrame(this) == this)
        crtMain->SetModified(true);
}

bool TfrmChart::eventFilter(QObject* watched, QEvent* event)
{
    // The frame of an MDI child moves, not the form inside it.
    if (!FDestroying && watched == WindowFrame(this)) {
        // The position is part of the saved state, so moving the frame makes the window modified.
        if (event->type() == QEvent::Move)
            crtMain->SetModified(true);
        else if (event->type() == QEvent::WindowStateChange)
            RzStatusBar1->setVisible(!WindowFrame(this)->isMaximized());
    }
    // The event is only watched, and the frame still handles it itself.
    return QWidget::eventFilter(watched, event);
}

void TfrmChart::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The frame is known only when the form has been placed in it, so the filter is installed here
    // and not in the constructor. Installing the same filter again on a later show does not make
    // it run twice.
    if (QWidget* frame = WindowFrame(this); frame != this)
        frame->installEventFilter(this);
    // A window shown by the program takes the keyboard to its chart; one
    // shown again as the main window comes back from the task bar does
    // not, or the last chart shown would take it from the window in use.
    if (!event->spontaneous() && pnlMain->isVisible() && crtMain->focusPolicy() != Qt::NoFocus)
        crtMain->setFocus();
    // The quotes page may have been registered, or a saved link loaded, since the button was last
    // updated.
    UpdateLinkButton();
}

// ---- main window menus and commands

QMenu* TfrmChart::RelayMenu(const char* name, std::function<const char*()> mainMenu)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(name);
    connect(menu, &QMenu::aboutToShow, this, [this, menu, mainMenu] {
        menu->clear();
        if (QMenu* source = window()->findChild<QMenu*>(mainMenu()))
            menu->addActions(source->actions());
    });
    return menu;
}

// A selected drawing tool goes before the active series or study. With nothing selected, the price
// chart's menu is used.
const char* TfrmChart::ChartMenuName() const
{
    if (crtMain->SelectedTool())
        return "pmnDrawingTool";
    TCustomChartGraphics* obj = crtMain->ActiveChart();
    if (!obj || obj->IsPriceSeries())
        return "pmnChart";
    return obj->IsStrategy() ? "pmnStrategy" : "pmnAnalysisTool";
}

void TfrmChart::RunMainAction(const char* name)
{
    // The main window's commands take the selection a click just made.
    if (IChartMainWindow* m = ChartMainWindow()) {
        m->RunCommand(QString::fromLatin1(name));
        return;
    }
    // Without a main window the action is looked up by its object name in the top-level window,
    // and a disabled one is not run.
    if (QAction* a = window()->findChild<QAction*>(name); a && a->isEnabled())
        a->trigger();
}

// Clicking a price series prepares a trade in it: quantity 1, its symbol and its last price as the
// limit. Clicks on a study, or without a main window, change nothing.
void TfrmChart::ChartClicked()
{
    auto* series = qobject_cast<TMainChart*>(crtMain->ActiveChart());
    IChartMainWindow* m = ChartMainWindow();
    if (series && m) {
        m->SetTradeQuantity(1);
        // The symbol as its feed names it: an ident of the local feed also
        // carries its folder, periodicity and interval.
        const std::string name = series->DataSource()->GetIdent();
        m->SetTradeSymbol(name.empty() ? series->Symbol() : name);
        m->SetTradeLimitPrice(series->DataSource()->GetLast());
    }
}

// ---- symbol drag and drop

namespace {

// The form that a drag started in: the nearest widget up from the source
// that offers its selected symbols.
ISymbolSource* SymbolSourceOf(QObject* source, const QWidget* self)
{
    // Starts at the drag's source itself and climbs its parents. A null source, as with a drag
    // from another program, ends the loop at once and gives null.
    for (QObject* o = source; o; o = o->parent())
        if (auto* w = qobject_cast<QWidget*>(o); w && w != self)
            if (ISymbolSource* s = FormSupports<ISymbolSource>(w))
                return s;
    return nullptr;
}

} // namespace

// Refuses a drag from anywhere inside this window, then asks whether some form above the source
// can supply symbols. DropFrom relies on that second test when it uses the result of
// SymbolSourceOf without checking it.
bool TfrmChart::AcceptsDragFrom(QObject* source) const
{
    for (QObject* o = source; o; o = o->parent())
        if (o == this)
            return false; // not from this window itself
    return SymbolSourceOf(source, this) != nullptr;
}

void TfrmChart::DropFrom(QObject* source)
{
    if (!AcceptsDragFrom(source))
        return;
    TSymbols symbols;
    SymbolSourceOf(source, this)->GetSelectedSymbols(symbols);
    // Not silent, so the properties dialog may come up for each dropped symbol.
    AddSymbols(symbols, false);
}

void TfrmChart::dragEnterEvent(QDragEnterEvent* event)
{
    if (AcceptsDragFrom(event->source()))
        event->acceptProposedAction();
}

void TfrmChart::dropEvent(QDropEvent* event)
{
    // AddSymbols throws when a history chart is dropped into a realtime one. Exceptions must not
    // pass through Qt's event handling, so they are reported here.
    try {
        DropFrom(event->source());
        event->acceptProposedAction();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

// When the closing window is the active one of its MDI area, makes the window that contains Held
// the active one. Nothing happens if another window is active, if the closing one is not in an MDI
// area or if Held is null.
void ActivateWindowHolding(QWidget& Closing, QWidget* Held)
{
    auto* own = qobject_cast<QMdiSubWindow*>(Closing.parentWidget());
    QMdiArea* area = own ? own->mdiArea() : nullptr;
    if (!area || area->activeSubWindow() != own)
        return;
    // The nearest MDI window above Held decides. It is activated only if it is another visible
    // window of the same area, and the search ends there either way.
    for (QWidget* w = Held; w; w = w->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
            if (sub != own && sub->mdiArea() == area && sub->isVisible())
                area->setActiveSubWindow(sub);
            return;
        }
}

#pragma once
// The chart window: a workspace window that shows one chart with its price
// series, the small tool bar under it (periodicity, zoom, link to the quote
// pages) and a scroll bar over the chart's date axis. Its workspace state is
// the window state byte, the 16-byte bounds and the chart's component stream.
//
// A new chart of a symbol:
//   TfrmChart* w = ...; // made by the main window through the class "TfrmChart"
//   w->OpenSymbol(provider, ident, cpDaily, 0);
// provider is the feed's GUID text; a provider that names no registered feed
// takes TDataFeedChartDataSource::FallbackFeed (the online feed).
#include "chart/ChartTypes.h"
#include "core/WindowIntf.h"
#include "platform/Colors.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <utility>

class QMenu;
class QScrollBar;
class QTimer;
class QToolButton;
class TChartDataSource;
class TDataFeedChartDataSource;
class TMainChart;
class TOrvelChart;
class TSymbol;

class TfrmChart : public QWidget,
                  public IWorkspaceWindow,
                  public IChartColorSchemeForm,
                  public ISymbolSource,
                  public ISymbolListWindow,
                  public IEditableWindow,
                  public IPrintableWindow,
                  public IReplaceSymbolWindow {
    Q_OBJECT
public:
    // Registers the window class "TfrmChart", so a workspace can re-create it.
    static void Register();

    // An empty chart window, as a workspace re-creates it; the window
    // defaults of the chart defaults store are applied.
    explicit TfrmChart(QWidget* owner = nullptr);
    ~TfrmChart() override;

    // Shows Ident of the feed Provider at the periodicity and interval
    // (minutes, for cpIntraday), loading its history and following its
    // ticks. The main chart is created when there is none, else it changes
    // symbol. The periodicity is set before the load, so the request asks
    // for bars of that size.
    void OpenSymbol(const std::string& provider, const std::string& ident, TChartPeriodicity periodicity, int interval);

    TOrvelChart* Chart() const { return crtMain; }
    TMainChart* MainChart() const;
    // The main chart's data source, nullptr without a main chart.
    TDataFeedChartDataSource* MainDataSource() const;
    // The bar colours and weight of the last colour scheme applied; false
    // when none was.
    bool SchemeBars(TColor& up, TColor& down, int& weight) const
    {
        up = FSchemeUpColor;
        down = FSchemeDownColor;
        weight = FSchemeWeight;
        return FSchemeWeight > 0;
    }
    // The periodicity menu of the tool bar's first button.
    QMenu* PeriodicityMenu() const { return popPeriodicity; }
    QScrollBar* ScrollBar() const { return pnlScrollBar; }
    // Recomputes the scroll bar from the chart's date axis now (the timer
    // does it a second after a change).
    void UpdateScrollBar();
    // "description-periodicity": the caption after a data or date change.
    QString CaptionText() const;
    // Whether this window is the workspace's linked chart.
    bool IsLinked() const;
    const std::string& SymbolListName() const { return FSymbolListName; }
    void SetLinked(bool linked);
    // Whether the user linked the chart since the last call: such a chart
    // takes the quote sheet's selection as it stands, where a chart read
    // linked from a workspace waits for the selection to change.
    bool TakeFreshLink() { return std::exchange(FFreshLink, false); }
    // The registered class of the quote sheets' page, which linked charts follow.
    static constexpr const char* QuotesPageClass = "TQuotesFrame";

    // The strategy optimisation's progress frame, shown inside the window
    // under the chart; nullptr forgets the current one. The window does not
    // own the frame: closing the window takes the frame out of it.
    void SetOptimizeFrame(QWidget* frame);
    QWidget* OptimizeFrame() const { return FOptimizeFrame; }

    // The popup menus of the chart: each shows the main window's menu of
    // that name (its actions), which the main window provides as
    // "pmnChart", "pmnAnalysisTool", "pmnStrategy", "pmnDrawingTool",
    // "pmnChartWindow", "pmnPeriodicity" and "pmnDateAxis".
    QMenu* ChartMenu() const { return popChart; }
    QMenu* WindowMenu() const { return popWindow; }
    QMenu* DateAxisMenu() const { return popDateAxis; }
    // The main window's menu popChart shows for the current selection.
    const char* ChartMenuName() const;

    // Symbol drag and drop from another window that offers its selected
    // symbols (ISymbolSource): whether a drag from source is taken, and the
    // drop, which adds the source's selected symbols as AddSymbols does.
    bool AcceptsDragFrom(QObject* source) const;
    void DropFrom(QObject* source);

    // Runs the chart properties dialog on a new series of AddSymbols (index
    // and count of the symbol, or -1 when the list is named); false when
    // cancelled. templateName receives the default template chosen in the
    // dialog (empty: none), which the main window then applies to the
    // chart. Without a dialog, symbols are added as they are.
    static std::function<bool(TMainChart* series, int index, int count, bool shown, std::string& templateName)>
        ExecuteChartProperties;

    // ---- IReplaceSymbolWindow: shows newSymbol (its feed and identifier)
    // in the main chart and loads its history; nothing without a main
    // chart. oldSymbol is not used.
    void ReplaceSymbol(const TSymbol* oldSymbol, const TSymbol& newSymbol) override;

    // Adds the symbols as new price series (see ISymbolListWindow); silent
    // runs the properties dialog hidden. Raises when a history-only symbol
    // would go into a real-time chart.
    void AddSymbols(const TSymbols& symbols, bool silent);

    // ---- IWorkspaceWindow
    void GetWindowClassName(std::string& name) override;
    bool IsModified() override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void ClearModified() override;
    void AfterLoad() override {}

    // ---- IPrintableWindow: one page, the chart inside the margins with the
    // main window's frame, colour, header and footer settings
    void GetPageInfo(TQvPageSettings& settings, QPainter& canvas, int& currentPage, int& maxPage,
                     int& minPage) override;
    void PaintPage(int pageNumber, QPainter& canvas, bool& cancel, TQvPageSettings& settings) override;

    // ---- IChartColorSchemeForm
    void GetChartColorScheme(TChartColorScheme& scheme) override;
    void SetChartColorScheme(const TChartColorScheme& scheme) override;

    // ---- ISymbolSource
    int GetSelectedSymbolCount() override;
    void GetSelectedSymbols(TSymbols& symbols) override;

    // ---- ISymbolListWindow
    void AddSymbols(const TSymbols& symbols) override { AddSymbols(symbols, false); }
    int GetSelectedCount() override { return GetSelectedSymbolCount(); }
    void DeleteSelected() override;
    void ShowSymbolProperties() override;
    int GetSymbolCount() override { return 1; }

    // ---- IEditableWindow
    bool CanDeleteSelection() override;
    void DeleteSelection() override;
    void FormatSelection() override {}

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildControls();
    void UpdateLinkButton();
    void CreateDataSource(TChartDataSource*& source);
    void DataChanged();
    void DatesChanged();
    void ScheduleScrollBarUpdate();
    void Scrolled(int position);
    void UpdateCaption();
    void UpdatePeriodicityButton();
    void ReadDefaults();
    TMainChart* NewSeries();
    void PlaceInFirstPane(TMainChart* series);
    QMenu* RelayMenu(const char* name, std::function<const char*()> mainMenu);
    // Runs the main window's command of that name (without a main window,
    // an action of that name of the top-level window) when it can run.
    void RunMainAction(const char* name);
    void ChartClicked();

    QWidget* pnlMain = nullptr;
    TOrvelChart* crtMain = nullptr;
    QWidget* pnlSmallTools = nullptr;
    QToolButton* btnPeriodicity = nullptr;
    QToolButton* btnZoomReset = nullptr;
    QToolButton* btnZoomIn = nullptr;
    QToolButton* btnZoomOut = nullptr;
    QToolButton* btnActiveChart = nullptr;
    QToolButton* btnDrawingTools = nullptr;
    QScrollBar* pnlScrollBar = nullptr;
    QWidget* RzStatusBar1 = nullptr;
    QMenu* popPeriodicity = nullptr;
    QMenu* popDrawingTools = nullptr;
    QMenu* popChart = nullptr;
    QMenu* popWindow = nullptr;
    QMenu* popDateAxis = nullptr;
    QTimer* Timer1 = nullptr;
    QPointer<QWidget> FOptimizeFrame;
    bool FScrollBarDue = false;
    bool FFreshLink = false;
    bool FDestroying = false;
    // The bar colours and weight of the last colour scheme applied, offered
    // to new price series (weight 0: no scheme applied).
    TColor FSchemeUpColor = clNone, FSchemeDownColor = clNone;
    int FSchemeWeight = 0;
    // Bars to show once a chart read from a workspace has loaded its data.
    int FPendingVisibleBars = 0;
    // The dates to show instead, for a chart saved scrolled back (0: none).
    double FPendingShownFirst = 0, FPendingShownLast = 0;
    // The name of the symbol list the main chart came from.
    std::string FSymbolListName;
};

// When Closing, a window of the window area, is its active one, the window
// of that area that holds Held becomes the active one: a report closed goes
// back to its chart rather than to whichever window the area picks next.
void ActivateWindowHolding(QWidget& Closing, QWidget* Held);

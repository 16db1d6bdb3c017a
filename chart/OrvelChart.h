#pragma once
// The chart control: one widget that shows the bars of one or more symbols,
// studies, strategies and drawing tools against one shared date axis. It
// stacks panes above the date axis with splitters between them, keeps the
// selection and the data settings, and owns the parts that do the work: the
// viewport (slots, displayed range, columns), the painter (one back buffer
// whose full repaints are throttled to one per DrawingTimeout milliseconds)
// and the mouse router. Selection marks (and the crosshair) are drawn over
// the back buffer, never into it. The mouse mode is one value shared by
// every chart of the process.
#include "chart/ChartTypes.h"
#include "chart/ChartViewport.h"
#include "chart/ChartZoom.h"
#include "platform/Colors.h"
#include "platform/DateTime.h"
#include "platform/Persistent.h"

#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QTimer;
class IChartAxisHost;
class TChartMouseRouter;
class TChartPainter;
class TChartDataSource;
class TChartToolHotPoint;
class TChartWindow;
class TCustomChartGraphics;
class TCustomChartTool;
class TDateAxis;
class TMainChart;
class TStream;
class TTransparentSplitter;
class TQvPageSettings;

// Registers the chart's own classes for streams (done by every chart).
void RegisterChartClasses();

// The background picture of a file name as a chart takes it: a bare name
// looked up in the data folder, then in its Workspaces folder, within the
// size caps. Found is the file used (empty when none is there); Error says
// why a found file gives no picture.
QImage ReadBackPicture(const QString& FileName, QString& Found, QString& Error);

class TOrvelChart : public QWidget, public IStreamable {
    Q_OBJECT
    Q_PROPERTY(TColor AxisLinesColor READ AxisLinesColor WRITE SetAxisLinesColor)
    Q_PROPERTY(ChartEnums::TChartBackgroundMode BackMode READ BackMode WRITE SetBackMode)
    Q_PROPERTY(QString BackFileName READ BackFileName WRITE SetBackFileName)
    Q_PROPERTY(ChartEnums::TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(bool Ctl3D READ Ctl3D WRITE SetCtl3D)
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(double DisplayedFirst READ DisplayedFirst WRITE SetDisplayedFirst)
    Q_PROPERTY(double DisplayedLast READ DisplayedLast WRITE SetDisplayedLast)
    Q_PROPERTY(bool DisplaySwimmingBar READ DisplaySwimmingBar WRITE SetDisplaySwimmingBar)
    Q_PROPERTY(bool DisplaySwimmingBarWidely READ DisplaySwimmingBarWidely WRITE SetDisplaySwimmingBarWidely)
    Q_PROPERTY(int DrawingTimeout READ DrawingTimeout WRITE SetDrawingTimeout)
    Q_PROPERTY(TColor HLinesColor READ HLinesColor WRITE SetHLinesColor)
    Q_PROPERTY(ChartEnums::TPenStyle HLinesStyle READ HLinesStyle WRITE SetHLinesStyle)
    Q_PROPERTY(int Interval READ Interval WRITE SetInterval)
    Q_PROPERTY(int LeftAxisWidth READ LeftAxisWidth WRITE SetLeftAxisWidth)
    Q_PROPERTY(int Margin READ Margin WRITE SetMargin)
    Q_PROPERTY(QString Mark READ Mark WRITE SetMark)
    Q_PROPERTY(ChartEnums::TChartPeriodicity Periodicity READ Periodicity WRITE SetPeriodicity)
    Q_PROPERTY(int RightAxisWidth READ RightAxisWidth WRITE SetRightAxisWidth)
    Q_PROPERTY(TColor SessionBreaksColor READ SessionBreaksColor WRITE SetSessionBreaksColor)
    Q_PROPERTY(ChartEnums::TPenStyle SessionBreaksStyle READ SessionBreaksStyle WRITE SetSessionBreaksStyle)
    Q_PROPERTY(ChartEnums::TSessionBreaksMode SessionBreaksMode READ SessionBreaksMode WRITE SetSessionBreaksMode)
    Q_PROPERTY(bool ShowHLines READ ShowHLines WRITE SetShowHLines)
    Q_PROPERTY(bool ShowVLines READ ShowVLines WRITE SetShowVLines)
    Q_PROPERTY(TColor VLinesColor READ VLinesColor WRITE SetVLinesColor)
    Q_PROPERTY(ChartEnums::TPenStyle VLinesStyle READ VLinesStyle WRITE SetVLinesStyle)
    Q_PROPERTY(bool ShowHolidays READ ShowHolidays WRITE SetShowHolidays)
    Q_PROPERTY(bool ShowWeekends READ ShowWeekends WRITE SetShowWeekends)
    Q_PROPERTY(bool ShowSessionBreaks READ ShowSessionBreaks WRITE SetShowSessionBreaks)
    Q_PROPERTY(int TimeZone READ TimeZone WRITE SetTimeZone)
    Q_PROPERTY(bool TrueColor READ TrueColor WRITE SetTrueColor)
    Q_PROPERTY(TColor XAxisTextColor READ XAxisTextColor WRITE SetXAxisTextColor)
    Q_PROPERTY(TColor YAxisTextColor READ YAxisTextColor WRITE SetYAxisTextColor)
public:
    using TNotifyEvent = std::function<void(QObject* Sender)>;
    using TCreateChartDataSourceEvent = std::function<void(QObject* Sender, TChartDataSource*& DataSource)>;

    explicit TOrvelChart(QWidget* Parent = nullptr);
    ~TOrvelChart() override;

    // Structure.
    TDateAxis* DateAxis() const { return FDateAxis.get(); }
    // What the axes see of the chart (chart/ChartAxisHost.h).
    IChartAxisHost* AxisHost() const { return FAxisHost.get(); }
    TChartWindow* AddWindow(bool AtTop);
    // The pane's former index; -1 when it is not a pane of the chart.
    int RemoveWindow(TChartWindow* Window);
    TChartWindow* GetWindow(int Index) const { return FPanes[static_cast<size_t>(Index)]; }
    int GetWindowCount() const { return static_cast<int>(FPanes.size()); }
    int IndexOfWindow(const TChartWindow* Window) const;
    TTransparentSplitter* GetSplitter(int Index) const { return FSplitters[static_cast<size_t>(Index)]; }
    int GetSplitterCount() const { return static_cast<int>(FSplitters.size()); }
    TChartWindow* CurrentWindow() const { return FCurrentWindow; }
    void SetCurrentWindow(TChartWindow* Window) { FCurrentWindow = Window; }
    // The vertical layout; Control is a pane a splitter just resized, or nil.
    void AlignControls(TChartWindow* Control = nullptr);
    // The splitter rule: the pane above may not reach the date axis.
    bool SplitterCanResize(TTransparentSplitter* Splitter, int& NewSize);
    // A drag of splitter Index that gives the pane above it NewSize pixels;
    // false when the splitter refused it.
    bool DragSplitter(int Index, int NewSize);

    TMainChart* MainChart() const { return FMainChart; }
    void SetMainChart(TMainChart* Series);
    void MainChartChanged();
    TCustomChartGraphics* FindGraphics(TCustomChartGraphics* Obj) const;
    // The first strategy of the panes, pane by pane and object by object.
    TCustomChartGraphics* FindStrategy() const;

    // Selection and mouse mode.
    TCustomChartGraphics* ActiveChart() const { return FActiveChart; }
    void SetActiveChart(TCustomChartGraphics* Obj);
    TCustomChartTool* SelectedTool() const { return FSelectedTool; }
    void SetSelectedTool(TCustomChartTool* Tool);
    TCustomChartTool* PendingTool() const { return FPendingTool; }
    // The tool waiting to be placed, handed over without freeing it.
    TCustomChartTool* TakePendingTool();
    TChartToolHotPoint* HotPoint() const { return FHotPoint.get(); }
    void SetHotPoint(std::unique_ptr<TChartToolHotPoint> HotPoint);
    // The hot point handed over: leaving mmDragHandle then restores nothing.
    std::unique_ptr<TChartToolHotPoint> TakeHotPoint();
    TChartMouseMode GetMouseMode() const;
    void SetMouseMode(TChartMouseMode Mode);
    void BeginToolPlacement(TCustomChartTool* Tool);
    // Writing true sets mmCrossHair; false does nothing.
    void SetCrossHair(bool Value);
    // Keeps the pointer inside ScreenRect while a tool handle is dragged; an
    // empty rectangle releases it. There is one clip for the process. A move
    // outside puts the pointer back on the nearest point inside and the
    // chart takes that point for the move.
    void ClipCursor(const QRect& ScreenRect);
    static QRect CursorClipRect();
    // A two-node tool placed by a click without a move: its second node
    // follows the pointer over the chart while the pointer stays free, so
    // menus and other windows still take clicks; a press anywhere else ends
    // the placement as Escape does.
    void FollowSecondNode();
    // P limited to Clip (every point of Clip counts as inside).
    static QPoint ConfinedPoint(const QPoint& P, const QRect& Clip);

    // Data and periodicity.
    TChartDataSource* CreateDataSource();
    TChartPeriodicity GetMaxPeriodicity() const;
    int GetMinInterval() const;
    void ReloadData(bool Rebuild, bool Reset);
    void SetPeriodicityAndInterval(TChartPeriodicity Periodicity, int Interval);
    bool HasLoadedData() const;
    TChartPeriodicity Periodicity() const { return FPeriodicity; }
    void SetPeriodicity(TChartPeriodicity Value);
    int Interval() const { return FInterval; }
    void SetInterval(int Value);
    int TimeZone() const { return FTimeZone; }
    void SetTimeZone(int Value);

    // Displayed range, kept by the viewport: the slots, the displayed part
    // and the columns of the displayed slots.
    const TChartViewport& Viewport() const { return FViewport; }
    TDateTime DisplayedFirst() const { return FViewport.DisplayedFirst(); }
    TDateTime DisplayedLast() const { return FViewport.DisplayedLast(); }
    void SetDisplayedFirst(TDateTime Value);
    void SetDisplayedLast(TDateTime Value);
    void SetDisplayedDates(TDateTime First, TDateTime Last);
    int FirstIndex() const { return FViewport.FirstIndex(); }
    int LastIndex() const { return FViewport.LastIndex(); }
    // The visible index range of the date axis from the displayed dates.
    void UpdateVisibleRange();

    // Navigation (ChartNavigation.cpp). Scroll moves by Lines fiftieths of
    // the visible slots (at least Lines slots), later dates for Lines > 0.
    void Scroll(int Lines);
    void ZoomIn();
    void ZoomOut();
    // Scales back to the screen, the whole axis shown, the history emptied.
    void ResetZoom();
    void ShowWholeRange();
    bool CanUndoZoom() const { return !FZoomHistory.empty(); }
    int ZoomHistoryCount() const { return static_cast<int>(FZoomHistory.size()); }
    void AddZoom(std::unique_ptr<TZoomOut> Zoom);
    // Puts the newest zoom back and flashes its rectangle.
    void UndoZoom();
    // The crosshair in client coordinates, (-1, -1) when there is none; it is
    // drawn over the back buffer in mmCrossHair.
    QPoint CrossHairPos() const { return FCrossHairPos; }
    void SetCrossHairPos(const QPoint& Pos);
    // The hint window at ScreenPoint, at once or after the hint pause.
    void ShowChartHint(const QString& Text, const QPoint& ScreenPoint, bool Immediate);
    void HintTimerFired();
    void HideHint();
    bool HintShowing() const;
    QString HintText() const { return FHintText; }
    QRect HintRect() const { return FHintRect; }
    // The date and value under the crosshair and the bars of the price
    // series at Date, each followed by what its dependents add there
    // (TCustomChartGraphics::AddHintLines). A series' prices and its
    // dependents' values are written with the most decimals its bar's
    // prices show, and Value with those of the main series' bar.
    void GetHintText(QString& Text, double Value, TDateTime Date) const;
    // A line of that hint: Prefix, Label, ": " and Value in Scale, with
    // Digits decimals (-1: as the scale writes it; volume: as a whole
    // number); empty for a value that is NaN or 0.
    static QString FormatHintPrice(const QString& Prefix, const QString& Label, TPriceScale Scale, double Value,
                                   int Digits = -1);
    static QString FormatHintVolume(const QString& Prefix, const QString& Label, double Value);

    // Repainting.
    void Invalidate();
    void ForceRepaint();
    void UpdateMetrics();
    QFont ScaleFont(const QFont& Font) const;
    void PaintVerticalGrid(QPainter& Canvas, const QRect& Rect, TPaintMode Mode);
    // The whole chart into Rect of Canvas in Mode: the screen pass paints
    // what the back buffer holds; the print passes lay the panes out over
    // Rect by their relative sizes, with 1-pixel splitters, on white paper.
    void PaintChart(QPainter& Canvas, const QRect& Rect, TPaintMode Mode);
    void RedrawSelection();
    bool Painting() const;
    bool ChildrenIntoBuffer() const;
    // Full repaints and buffer-only copies since construction.
    int RepaintCount() const;
    int CopyCount() const;
    QSize BufferSize() const;
    int PendingInvalidations() const;
    // False from a full repaint until the next timer tick.
    bool RepaintAllowed() const;

    // State.
    void Changed();
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    bool IsReading() const { return FReading; }
    bool Destroying() const { return FDestroying; }
    void SetReading(bool Value) { FReading = Value; }
    bool Loading() const { return FLoading; }
    void SetLoading(bool Value) { FLoading = Value; }
    // On while a template is written: price series leave out their symbol.
    bool TemplateMode() const { return FTemplateMode; }
    void SetTemplateMode(bool Value) { FTemplateMode = Value; }
    // Asks the pane under the mouse for the cursor of the mouse mode.
    void UpdateCursor();
    // The cursor shown (TChartCursor), and showing one.
    int ChartCursor() const { return FCursorId; }
    void SetChartCursor(int Cursor);
    // The pane at a client point, or nil.
    TChartWindow* WindowAt(const QPoint& Pos) const;

    // Metrics.
    bool IsLeftAxisShown() const;
    bool IsRightAxisShown() const;
    int LeftAxisPixels() const { return FLeftAxisPixels; }
    int RightAxisPixels() const { return FRightAxisPixels; }
    // The zone widths, 0 while no pane shows that axis.
    int LeftZoneWidth() const { return IsLeftAxisShown() ? FLeftAxisPixels : 0; }
    int RightZoneWidth() const { return IsRightAxisShown() ? FRightAxisPixels : 0; }
    int DateAxisHeight() const { return FDateAxisHeight; }

    // Published settings.
    // The frame: bsSingle draws a client edge around the chart, sunken with
    // Ctl3D (2 pixels), flat without (1 pixel); bsNone draws none. The
    // panes and the date axis are laid out inside it.
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool Value);
    int BorderWidth() const { return FBorderStyle == ChartEnums::bsNone ? 0 : FCtl3D ? 2 : 1; }
    // The area inside the frame.
    QRect ClientRect() const;
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    // The colour of the chart's font (captions).
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor Value);
    TColor AxisLinesColor() const { return FAxisLinesColor; }
    void SetAxisLinesColor(TColor Value);
    TChartBackgroundMode BackMode() const { return FBackMode; }
    void SetBackMode(TChartBackgroundMode Value);
    QString BackFileName() const { return FBackFileName; }
    // A bare file name, looked up in the data folder and then in its
    // Workspaces folder; raises when it cannot be loaded unless loading.
    void SetBackFileName(const QString& Value);
    QImage BackImage() const { return FBackBitmap; }
    void SetBackImage(const QImage& Value);
    TCaptionFields CaptionFields() const { return FCaptionFields; }
    void SetCaptionFields(TCaptionFields Value);
    bool DisplaySwimmingBar() const { return FDisplaySwimmingBar; }
    void SetDisplaySwimmingBar(bool Value);
    bool DisplaySwimmingBarWidely() const { return FDisplaySwimmingBarWidely; }
    void SetDisplaySwimmingBarWidely(bool Value);
    int DrawingTimeout() const { return FDrawingTimeout; }
    void SetDrawingTimeout(int Value) { FDrawingTimeout = Value; }
    TColor HLinesColor() const { return FHLinesColor; }
    void SetHLinesColor(TColor Value);
    TPenStyle HLinesStyle() const { return FHLinesStyle; }
    void SetHLinesStyle(TPenStyle Value);
    int LeftAxisWidth() const { return FLeftAxisWidth; }
    void SetLeftAxisWidth(int Value);
    int RightAxisWidth() const { return FRightAxisWidth; }
    void SetRightAxisWidth(int Value);
    int Margin() const { return FMargin; }
    void SetMargin(int Value);
    QString Mark() const { return FMark; }
    void SetMark(const QString& Value);
    TColor SessionBreaksColor() const { return FSessionBreaksColor; }
    void SetSessionBreaksColor(TColor Value);
    TPenStyle SessionBreaksStyle() const { return FSessionBreaksStyle; }
    void SetSessionBreaksStyle(TPenStyle Value);
    TSessionBreaksMode SessionBreaksMode() const { return FSessionBreaksMode; }
    void SetSessionBreaksMode(TSessionBreaksMode Value);
    bool ShowHLines() const { return FShowHLines; }
    void SetShowHLines(bool Value);
    // The vertical grid lines are kept by the date axis.
    bool ShowVLines() const;
    void SetShowVLines(bool Value);
    TColor VLinesColor() const;
    void SetVLinesColor(TColor Value);
    TPenStyle VLinesStyle() const;
    void SetVLinesStyle(TPenStyle Value);
    bool ShowHolidays() const { return FShowHolidays; }
    void SetShowHolidays(bool Value);
    bool ShowWeekends() const { return FShowWeekends; }
    void SetShowWeekends(bool Value);
    bool ShowSessionBreaks() const { return FShowSessionBreaks; }
    void SetShowSessionBreaks(bool Value);
    bool TrueColor() const { return FTrueColor; }
    void SetTrueColor(bool Value);
    TChartViewOptions ViewOptions() const { return FViewOptions; }
    void SetViewOptions(TChartViewOptions Value);
    TColor XAxisTextColor() const { return FXAxisTextColor; }
    void SetXAxisTextColor(TColor Value);
    TColor YAxisTextColor() const { return FYAxisTextColor; }
    void SetYAxisTextColor(TColor Value);
    bool Equivolume() const { return FEquivolume; }
    void SetEquivolume(bool Value) { FEquivolume = Value; }
    TColor SpareColor(int Index) const { return FSpareColors[Index & 1]; }
    void SetSpareColor(int Index, TColor Value) { FSpareColors[Index & 1] = Value; }

    // Streaming (ChartStreaming.cpp). The chart as a component stream: its
    // settings, then "CaptionFields" and "ViewOptions" as sets and the shown
    // slot count "BarCount"; its panes in order, then the plotted objects it
    // owns. Reading replaces the panes and objects; a price series read
    // requests its history.
    void SaveToStream(TStream& Stream);
    void LoadFromStream(TStream& Stream);
    void GetChildren(std::vector<QObject*>& Children) override;
    const QMetaObject* ChildClass() const override;
    bool TakesChild(const QMetaObject& Class) const override;
    void DefineProperties(TFiler& Filer) override;
    void Loaded() override;
    // The slot count read from "BarCount": the first complete load of the
    // main price series while Loading shows as many of the newest slots.
    int SavedBarCount() const { return FSavedBarCount; }
    // A pane made by a component stream joins the panes in stream order.
    void AppendStreamedWindow(TChartWindow* Window);

    // Pictures, pages and templates (ChartExport.cpp, ChartTemplates.cpp).
    // The name under exported and printed charts: the Mark, else the
    // program's name.
    QString GetFooterText() const;
    // The chart as on the screen with the footer line in a white strip one
    // text line high under it, in the picture format of Extension
    // (ChartPictures.h); nothing for an extension of no format.
    void SaveImageToStream(TStream& Stream, const QString& Extension);
    // The chart on a printer page: the footer line under the page rectangle
    // of PageInfo, optionally a frame, a top and a bottom text, then the
    // date axis, the grid and the panes, at the printer's pixels per inch.
    void PrintPage(QPainter& Canvas, bool Monochrome, bool Framed, const QString& TopText, const QString& BottomText,
                   const TQvPageSettings& PageInfo);
    // The layout, studies, strategies and tools without the symbol: price
    // series other than the main chart, objects standing on them, tools on
    // them and tools that do not snap to prices are left out.
    void SaveTemplate(TStream& Stream);
    // Replaces the objects with those of a template, keeping the symbol,
    // its data settings and the displayed dates. A template that cannot be
    // read raises and leaves the chart as it was.
    void LoadTemplate(TStream& Stream);
    // A component of the chart renamed (by a stream) to the name of another
    // of its panes, objects or tools frees that other one.
    void ValidateRename(QObject* Component, const QString& CurName, const QString& NewName) override;

    // Menus shown by the mouse handling: over a selected object or tool,
    // on the date axis, and in the left and right axis zones. Not owned.
    QMenu* ChartPopup() const { return FChartPopup; }
    void SetChartPopup(QMenu* Value) { FChartPopup = Value; }
    QMenu* DateAxisMenu() const { return FDateAxisMenu; }
    void SetDateAxisMenu(QMenu* Value) { FDateAxisMenu = Value; }
    QMenu* LeftAxisPopup() const { return FLeftAxisPopup; }
    void SetLeftAxisPopup(QMenu* Value) { FLeftAxisPopup = Value; }
    QMenu* RightAxisPopup() const { return FRightAxisPopup; }
    void SetRightAxisPopup(QMenu* Value) { FRightAxisPopup = Value; }
    // The control's own menu: a right click on nothing selected.
    QMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(QMenu* Value) { FPopupMenu = Value; }

    // Events.
    TNotifyEvent OnActiveChartChanged;
    TNotifyEvent OnChartDblClick;
    TNotifyEvent OnClick;
    TCreateChartDataSourceEvent OnCreateChartDataSource;
    TNotifyEvent OnDatesChanged;
    TNotifyEvent OnDateAxisDblClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnLeftAxisDblClick;
    TNotifyEvent OnRightAxisDblClick;
    TNotifyEvent OnShowProperties;

    // Called by the objects, tools and panes of the chart as they go.
    void GraphicsDestroyed(TCustomChartGraphics* Obj);
    void ToolDestroyed(TCustomChartTool* Tool);
    void WindowDestroyed(TChartWindow* Window);
    // The all-pane vertical lines, painted with the vertical grid.
    const std::vector<TCustomChartTool*>& AllPaneLines() const { return FAllPaneLines; }
    void SetAllPaneLine(TCustomChartTool* Tool, bool InAllPanes);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void timerEvent(QTimerEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    // Home, End, the arrows, the page keys, + and -: moves or zooms the view
    // along the time axis; false for any other key.
    bool NavigateByKey(int Key, Qt::KeyboardModifiers Modifiers);
    void focusOutEvent(QFocusEvent* Event) override;
    bool focusNextPrevChild(bool Next) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;

private:
    // A load sets the chart's periodicity and interval without reloading.
    friend class TMainChart;
    // The painter paints the selection and the overlays over its buffer.
    friend class TChartPainter;
    // The mouse router confines the pointer and finds the splitters.
    friend class TChartMouseRouter;
    void PaintOverBuffer(QPainter& Canvas);
    // The crosshair, the zoom frame and the undo flash over the back buffer.
    void PaintOverlays(QPainter& Canvas);
    void ShowSlots(int First, int Last);
    // Days without bars shown or hidden: the date axis is rebuilt completely.
    void DateSlotsChanged();
    void PaintSelection(QPainter& Canvas);
    void FrameChanged();
    void TabToNext();
    TCustomChartGraphics* NextGraphics(TCustomChartGraphics* Obj) const;
    void ForEachPriceSeries(const std::function<void(TMainChart*)>& Action) const;
    void FreeComponents();
    int SplitterAt(const QPoint& Pos) const;
    // The mouse position of an event, kept inside the cursor clip.
    QPoint ConfinePointer(const QPoint& Pos);

    TChartViewport FViewport;
    std::unique_ptr<IChartAxisHost> FAxisHost;
    std::unique_ptr<TDateAxis> FDateAxis;
    std::vector<TChartWindow*> FPanes;
    std::vector<TTransparentSplitter*> FSplitters;
    std::vector<TCustomChartTool*> FAllPaneLines;
    TMainChart* FMainChart = nullptr;
    TCustomChartGraphics* FActiveChart = nullptr;
    TCustomChartTool* FSelectedTool = nullptr;
    TCustomChartTool* FPendingTool = nullptr;
    std::unique_ptr<TChartToolHotPoint> FHotPoint;
    // Watches the application for a press outside the chart while a placed
    // tool's second node follows the pointer (FollowSecondNode).
    QPointer<QObject> FOutsidePressWatch;
    TChartWindow* FCurrentWindow = nullptr;

    // Metrics.
    int FDateAxisHeight = 0;
    int FLeftAxisPixels = 0;
    int FRightAxisPixels = 0;
    int FPixelsPerInch = 96;
    int FScreenPixelsPerInch = 96;

    // Painting and the repaint throttle.
    std::unique_ptr<TChartPainter> FPainter;
    int FAlignSuspended = 0;

    // State.
    bool FModified = false;
    bool FReading = false;
    bool FLoading = false;
    bool FDestroying = false;
    bool FTemplateMode = false;

    // Published settings.
    TBorderStyle FBorderStyle = ChartEnums::bsSingle;
    bool FCtl3D = true;
    TColor FColor = clWindow;
    TColor FFontColor = clWindowText;
    TColor FAxisLinesColor = clRed;
    TChartBackgroundMode FBackMode = bmCenter;
    QString FBackFileName;
    QImage FBackBitmap;
    TCaptionFields FCaptionFields;
    bool FDisplaySwimmingBar = true;
    bool FDisplaySwimmingBarWidely = false;
    int FDrawingTimeout = 600;
    TColor FHLinesColor = clBtnFace;
    TPenStyle FHLinesStyle = psDot;
    int FInterval = 0;
    int FLeftAxisWidth = 7;
    int FRightAxisWidth = 7;
    int FMargin = 10;
    QString FMark;
    TChartPeriodicity FPeriodicity = cpIntraday;
    TColor FSessionBreaksColor = clRed;
    TPenStyle FSessionBreaksStyle = psDash;
    TSessionBreaksMode FSessionBreaksMode = sbEndOfSession;
    bool FShowHLines = false;
    bool FShowHolidays = false;
    bool FShowWeekends = false;
    bool FShowSessionBreaks = true;
    int FTimeZone = -1;
    bool FTrueColor = false;
    TChartViewOptions FViewOptions = ViewBit(voShowCaptions) | ViewBit(voUseColors);
    TColor FXAxisTextColor = clWhite;
    TColor FYAxisTextColor = clWhite;
    bool FEquivolume = false;
    TColor FSpareColors[2] = {clNone, clNone};
    QPointer<QMenu> FChartPopup;
    QPointer<QMenu> FDateAxisMenu;
    QPointer<QMenu> FLeftAxisPopup;
    QPointer<QMenu> FRightAxisPopup;
    QPointer<QMenu> FPopupMenu;

    // Mouse events go to the splitters and panes through the router.
    std::unique_ptr<TChartMouseRouter> FMouse;
    int FCursorId = 0;
    int FSavedBarCount = 0;
    // Dates a template load keeps, shown once the main chart's bars arrive
    // (0: none waiting).
    TDateTime FPendingFirst = 0, FPendingLast = 0;

    // Navigation.
    std::vector<std::unique_ptr<TZoomOut>> FZoomHistory;
    QPoint FCrossHairPos{-1, -1};
    QRect FFlashRect;
    int FFlashesLeft = 0;
    QLabel* FHintWindow = nullptr;
    QTimer* FHintTimer = nullptr;
    QString FHintText;
    QRect FHintRect;
};

#pragma once
// The price series of a symbol: a plotted object whose bars come from the
// data source the chart creates for it. This layer holds the data source,
// the loaded bars and the reload paths the chart control drives; the chart
// styles, captions and the symbol's settings come with the full series.
#include "chart/ChartFormats.h"
#include "chart/ChartGraphics.h"
#include "chart/CrossAlert.h"
#include "chart/SymbolDataList.h"

#include <string>

class TChartDataSource;

class TMainChart : public TCustomChartGraphics, public IChartValuesProvider {
    Q_OBJECT
    // Settings bound to the symbol are written by DefineProperties, and left
    // out of a template.
    Q_PROPERTY(bool LastAvailable READ LastAvailable WRITE SetLastAvailable STORED false)
    Q_PROPERTY(int LastBars READ LastBars WRITE SetLastBars)
    Q_PROPERTY(QString SymbolListName READ SymbolListName WRITE SetSymbolListName STORED false)
    Q_PROPERTY(double LoadedFirst READ LoadedFirst WRITE SetLoadedFirst STORED false)
    Q_PROPERTY(double LoadedLast READ LoadedLast WRITE SetLoadedLast STORED false)
    Q_PROPERTY(bool LoadedLastToday READ LoadedLastToday WRITE SetLoadedLastToday STORED false)
    Q_PROPERTY(int Interval READ Interval WRITE SetInterval STORED false)
    Q_PROPERTY(ChartEnums::TChartPeriodicity Periodicity READ Periodicity WRITE SetPeriodicity STORED false)
    Q_PROPERTY(QString Provider READ ProviderName WRITE SetProviderName STORED false)
    Q_PROPERTY(bool RealTime READ RealTime WRITE SetRealTime STORED false)
    Q_PROPERTY(QString Symbol READ SymbolName WRITE SetSymbolName STORED false)
    Q_PROPERTY(bool BigPointValueChanged READ BigPointValueChanged WRITE SetBigPointValueChanged)
    Q_PROPERTY(TColor DownColor READ DownColor WRITE SetDownColor)
    Q_PROPERTY(double KagiReversalAmount READ KagiReversalAmount WRITE SetKagiReversalAmount)
    Q_PROPERTY(ChartEnums::TKagiMethod KagiMethod READ KagiMethod WRITE SetKagiMethod)
    Q_PROPERTY(bool MinMovementChanged READ MinMovementChanged WRITE SetMinMovementChanged)
    Q_PROPERTY(double PointAndFigureBox READ PointAndFigureBox WRITE SetPointAndFigureBox)
    Q_PROPERTY(int PointAndFigureReversalAmount READ PointAndFigureReversalAmount WRITE SetPointAndFigureReversalAmount)
    Q_PROPERTY(bool PriceScaleChanged READ PriceScaleChanged WRITE SetPriceScaleChanged)
    Q_PROPERTY(double RenkoBox READ RenkoBox WRITE SetRenkoBox)
    // The conversion amounts start above 0, so a 0 is written too.
    Q_CLASSINFO("nodefault:KagiReversalAmount", "")
    Q_CLASSINFO("nodefault:PointAndFigureBox", "")
    Q_CLASSINFO("nodefault:RenkoBox", "")
    Q_PROPERTY(ChartEnums::TChartSessions Sessions READ Sessions WRITE SetSessions)
    Q_PROPERTY(ChartEnums::TChartStyle Style READ Style WRITE SetStyleProperty)
    Q_PROPERTY(int ThreeLineBreakLines READ ThreeLineBreakLines WRITE SetThreeLineBreakLines)
    Q_PROPERTY(TColor UpColor READ UpColor WRITE SetUpColor)
    Q_PROPERTY(TColor WickColor READ WickColor WRITE SetWickColor)
    Q_PROPERTY(TColor UnchangedColor READ UnchangedColor WRITE SetUnchangedColor)
    Q_PROPERTY(int Weight READ Weight WRITE SetWeight)
    Q_PROPERTY(bool CentralizeLastBar READ CentralizeLastBar WRITE SetCentralizeLastBar)
    Q_PROPERTY(double SessionStart READ SessionStart WRITE SetSessionStart)
    Q_PROPERTY(double SessionFinish READ SessionFinish WRITE SetSessionFinish)
    Q_PROPERTY(bool UserSessionDefine READ UserSessionDefine WRITE SetUserSessionDefine)
public:
    // Asks the chart for a data source (TOrvelChart::CreateDataSource) and
    // binds its events; raises when the chart gives none.
    explicit TMainChart(QObject* Owner);
    ~TMainChart() override;

    TChartDataSource* DataSource() const { return FDataSource; }
    TSymbolDataList& Data() { return FData; }
    const TSymbolDataList& Data() const { return FData; }

    const std::string& Provider() const { return FProvider; }
    const std::string& Symbol() const { return FSymbol; }
    // Nothing when both are the current ones. Request asks for the history;
    // the main chart of a symbol without history turns to ticks.
    void SelectSymbol(const std::string& Provider, const std::string& Symbol, bool Request);

    // The requested date range; a load takes the source's range of the
    // loaded bars. Changing a setting of the request asks for the history
    // again (not while the chart is read from a stream).
    TDateTime LoadedFirst() const { return FLoadedFirst; }
    void SetLoadedFirst(TDateTime Value);
    TDateTime LoadedLast() const { return FLoadedLast; }
    void SetLoadedLast(TDateTime Value);
    // What LoadedLast is while the newest bars are asked for, whatever
    // their date: a day far in the future, not a date to show.
    static constexpr TDateTime LastAvailableDate = 65535;
    // The last date to show the user: the newest loaded bar's while the
    // newest bars are asked for (LoadedLast is then past them), else
    // LoadedLast; 0 when neither is known.
    TDateTime ShownLastDate() const;
    // The first date to show the user: LoadedFirst when a range was asked
    // for, else (the newest bars asked for) the first loaded bar's; 0 when
    // neither is known.
    TDateTime ShownFirstDate() const;
    // Always reads false; writing true asks for the range up to today.
    bool LoadedLastToday() const { return false; }
    void SetLoadedLastToday(bool Value);
    // Bars built from real-time ticks.
    bool RealTime() const { return FRealTime; }
    void SetRealTime(bool Value);
    // The chart's periodicity and interval.
    TChartPeriodicity Periodicity() const;
    void SetPeriodicity(TChartPeriodicity Value);
    int Interval() const;
    void SetInterval(int Value);
    // Whether the view keeps showing the first or the last slot after new data.
    bool KeepFirst() const { return FKeepFirst; }
    bool KeepLast() const { return FKeepLast; }
    bool IsPriceSeries() const override { return true; }
    int GetBarCount() const override { return FData.Count(); }
    TDateTime GetDate(int Bar) const override;
    int DateToBar(bool RoundUp, TDateTime Date) const override;
    // 0 open, 1 high, 2 low, 3 close, 4 volume, 5 open interest, 6 close;
    // NaN outside the bars.
    double GetValue(int Bar, uint8_t Kind) const override;
    bool IsEmptyBar(int Bar) const override;
    // A column of the bars (3 and 6 the close); other kinds give nothing.
    void GetValues(uint8_t Kind, TDoubleArray& Values) const override;
    TPriceScale GetPriceScale() const override;
    // The lows and highs of the displayed bars (all bars for stDataSeties).
    void GetValueRange(double& Min, double& Max, TDateTime FirstDate, TDateTime LastDate) override;
    void AddValueMarkers(std::vector<TValueMarker>& Markers) const override;
    // Its values for the cross alerts: the close at a date, always taking part.
    HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }
    TEventsMode GetEventsMode() override { return emOnEveryTick; }
    int GetValueCount() override { return 1; }
    QString GetValueName(int) override { return GetName(); }
    uint8_t GetValueKind(int) override { return vkPriceSeries; }
    double GetValueAt(int, TDateTime Date) override { return GetValue(DateToBar(true, Date), 3); }
    bool IsLevel(int) override { return false; }
    void SetEventsMode(TEventsMode) override {}
    // The data source's identifier of the symbol.
    QString GetName() const override;

    // The symbol's price scale, minimum movement and point value: the
    // source's, or the series' own once one was set; clearing the Changed
    // flag takes the source's again.
    void SetPriceScale(TPriceScale Value);
    bool PriceScaleChanged() const { return FPriceScaleChanged; }
    void SetPriceScaleChanged(bool Value);
    double MinMovement() const;
    void SetMinMovement(double Value);
    bool MinMovementChanged() const { return FMinMovementChanged; }
    void SetMinMovementChanged(bool Value);
    double BigPointValue() const;
    void SetBigPointValue(double Value);
    bool BigPointValueChanged() const { return FBigPointValueChanged; }
    void SetBigPointValueChanged(bool Value);
    // The sessions of the data source.
    TChartSessions Sessions() const;
    void SetSessions(TChartSessions Value);
    // Plain settings kept for the chart windows and the data source.
    QString SymbolListName() const { return FSymbolListName; }
    void SetSymbolListName(const QString& Value) { FSymbolListName = Value; }
    double SessionStart() const { return FSessionStart; }
    void SetSessionStart(double Value) { FSessionStart = Value; }
    double SessionFinish() const { return FSessionFinish; }
    void SetSessionFinish(double Value) { FSessionFinish = Value; }
    bool UserSessionDefine() const { return FUserSessionDefine; }
    void SetUserSessionDefine(bool Value) { FUserSessionDefine = Value; }

    TColor DownColor() const { return FDownColor; }
    void SetDownColor(TColor Value) { FDownColor = Value; }

    // Rebuilds the bars from the source's loaded data at the chart's
    // periodicity and interval: all of them, or (for plain bars) those from
    // FromDate on, a bar delivered again replacing its date and every later bar.
    // TakeSourceSettings first takes the source's real-time mode and, for
    // history, its loaded range, periodicity and interval.
    void RebuildData(bool TakeSourceSettings, TDateTime FromDate);
    // Requests the history again; Reset drops what was loaded.
    void RequestData(bool Reset);
    // Takes a whole request at once and asks for it when anything differs;
    // LastAvailable asks for the newest LastBars bars.
    void LoadHistory(bool RealTime, bool LastAvailable, int LastBars, TDateTime FirstDate, TDateTime LastDate,
                     TChartPeriodicity Periodicity, int Interval, TChartSessions Sessions);

    QString GetCaption() const override;

    // Only the newest LastBars bars are loaded when LastAvailable is on;
    // otherwise bars outside the requested range are dropped.
    bool LastAvailable() const { return FLastAvailable; }
    void SetLastAvailable(bool Value);
    int LastBars() const { return FLastBars; }
    void SetLastBars(int Value);
    // A chart style whose columns carry their own dates (not plain bars).
    virtual bool IsNonTimeFormat() const { return FFormat != lfNormal; }
    // The width of a bar's slot in slot units (0 counts as 1).
    virtual double BarWeight(int Bar) const { return GetBarWidth(Bar); }
    // Slot widths follow volume; slots are placed by their left edge.
    virtual bool VolumeWidthStyle() const;

    // Chart styles (MainChartStyle.cpp; painted in PriceBarPainting.cpp).
    // Styles above csLineOnClose are only taken by the chart's main chart.
    TChartStyle Style() const { return FStyle; }
    void SetStyle(TChartStyle Value);
    TChartFormat Format() const { return FFormat; }
    const TChartFormatItems& FormatItems() const { return FFormatItems; }
    const TChartFormatParams& FormatParams() const { return FFormatParams; }
    // Changing a conversion parameter rebuilds when its format is shown.
    void SetFormatParams(const TChartFormatParams& Value);
    double KagiReversalAmount() const { return FFormatParams.KagiReversalAmount; }
    void SetKagiReversalAmount(double Value);
    TKagiMethod KagiMethod() const { return FFormatParams.KagiMethod; }
    void SetKagiMethod(TKagiMethod Value);
    double PointAndFigureBox() const { return FFormatParams.PointAndFigureBox; }
    void SetPointAndFigureBox(double Value);
    int PointAndFigureReversalAmount() const { return FFormatParams.PointAndFigureReversalAmount; }
    void SetPointAndFigureReversalAmount(int Value);
    double RenkoBox() const { return FFormatParams.RenkoBox; }
    void SetRenkoBox(double Value);
    int ThreeLineBreakLines() const { return FFormatParams.ThreeLineBreakLines; }
    void SetThreeLineBreakLines(int Value);
    // Streaming (ChartStreaming.cpp): a style read from a stream waits for
    // the end of the stream, when the chart's main chart is known.
    void SetStyleProperty(TChartStyle Value);
    QString ProviderName() const { return QString::fromStdString(FProvider); }
    void SetProviderName(const QString& Value);
    QString SymbolName() const { return QString::fromStdString(FSymbol); }
    void SetSymbolName(const QString& Value);
    // After a stream: the waiting style, and the history of the symbol.
    void Loaded() override;
    // The settings bound to the symbol (not in a template), and
    // "BigPointValue", "MinMovement" and "PriceScale", written only when the
    // series' own.
    void DefineProperties(TFiler& Filer) override;
    TColor UpColor() const { return FUpColor; }
    void SetUpColor(TColor Value);
    TColor WickColor() const { return FWickColor; }
    void SetWickColor(TColor Value);
    TColor UnchangedColor() const { return FUnchangedColor; }
    void SetUnchangedColor(TColor Value) { FUnchangedColor = Value; }
    int Weight() const { return FWeight; }
    void SetWeight(int Value);
    bool CentralizeLastBar() const { return FCentralizeLastBar; }
    void SetCentralizeLastBar(bool Value);
    // Average volume per bar of the loaded data; 1 without volume.
    double Average() const { return FAverage; }
    // A bar's width in bar units: volume / Average in equivolume display,
    // the brick count in Renko, else 1; 0 or NaN count as 1.
    double GetBarWidth(int Bar) const;
    double GetEmptyBarWidth() const { return 1; }
    void GetBarRange(int& First, int& Last, TDateTime FromDate, TDateTime ToDate) const;
    // Prices with missing (non-positive) fields taken from the neighbours.
    void GetBarOHLC(int Bar, double& Open, double& High, double& Low, double& Close) const;
    double GetBarOffset() const override;
    QString GetHint(TDateTime Date) const override;
    // The bars in the chart style (PriceBarPainting.cpp).
    void Paint(QPainter& Canvas, const QRect& Rect, int Pass, TDateTime FirstDate, TDateTime LastDate, TChartAxis* Axis,
               TDateAxis* DateAxis) override;
    void Refresh() override { RebuildData(false, -1); }

    // Caption (MainChartCaption.cpp): its pieces in their colours, clNone
    // being the pane's font colour.
    struct TCaptionPiece {
        QString Text;
        TColor Color;
    };
    std::vector<TCaptionPiece> CaptionPieces(TPaintMode Mode) const;
    void DrawCaption(QPainter& Canvas, int& X, int Y, TPaintMode Mode) override;

    // Cross alerts (MainChartAlerts.cpp). Event 0 is a tick, 1 a new period;
    // Only restricts the test to the pairs with that provider.
    void CheckCrossAlerts(uint8_t Event, IChartValuesProvider* Only);
    // Tools and studies take part by their events mode, the rest always.
    static bool AcceptsAlertEvent(QObject* Obj, IChartValuesProvider* Provider, uint8_t Event);
    // The new-period handler: the alert test of a new period and a repaint.
    void NewPeriod();

protected:
    virtual void DataLoaded(TDateTime FromDate);
    virtual void NewTick();

private:
    // Asks the source for the history of the current settings.
    void Request(bool Reset);
    // A setting of the request changed: ask again, unless the chart is read.
    void SettingChanged();
    template <class T> void ChangeSetting(T& Field, T Value)
    {
        if (Field != Value) {
            Field = Value;
            SettingChanged();
        }
    }
    // Average volume and the conversion of the style, after the bars changed.
    void BuildFormat();
    template <class T> void SetFormatParam(T TChartFormatParams::*Field, T Value);
    struct TCandleBatch;
    void CollectCrossAlertItems(TCrossAlertData& Items, TCustomChartGraphics* Obj, uint8_t Event,
                                IChartValuesProvider* Only);
    // A tick's items of Obj's group into Group, reusing the tool values it
    // kept; Changed tells which differ from the group's last tick.
    void CollectTickItems(TCrossAlertTickGroup& Group, TCustomChartGraphics* Obj, std::vector<char>& Changed);
    void AddCrossAlertItem(TCrossAlertData& Items, QObject* Obj, IChartValuesProvider* Provider,
                           IChartValuesProvider* Only);
    void FireCrossAlert(const TCrossAlertItem& A, const TCrossAlertItem& B);
    // Whether a tick's crossing of A and B is new on the last bar (and
    // remember it): ticks report a crossing once, not on every tick after.
    bool NewTickCrossing(const TCrossAlertItem& A, const TCrossAlertItem& B);
    double RepresentativeValue(int Bar) const;
    void ConvertedValueRange(double& Min, double& Max, TDateTime FirstDate, TDateTime LastDate) const;
    void PaintBars(QPainter& Canvas, const QRect& Rect, int Pass, TChartAxis* Axis, TDateAxis* DateAxis);
    void PaintBar(QPainter& Canvas, int Pass, int Bar, double X, double W, bool FirstPoint, TChartAxis* Axis,
                  const QRect& Rect, QPoint& LastPoint);

    TChartDataSource* FDataSource = nullptr;
    int FStreamedStyle = -1;
    TPriceScale FPriceScale = TPriceScale(0);
    bool FPriceScaleChanged = false;
    double FMinMovement = 0;
    bool FMinMovementChanged = false;
    double FBigPointValue = 1;
    bool FBigPointValueChanged = false;
    QString FSymbolListName;
    double FSessionStart = 0, FSessionFinish = 0;
    bool FUserSessionDefine = false;
    TSymbolDataList FData{TSymbolDataList::colAll};
    std::string FProvider;
    // The crossings ticks reported on the bar of FTickCrossDate.
    TDateTime FTickCrossDate = 0;
    std::vector<std::string> FTickCrossings;
    // The values of the last tick's test on that bar, by plotted object.
    std::vector<TCrossAlertTickGroup> FTickGroups;
    std::string FSymbol;
    TColor FDownColor = clRed;
    bool FLastAvailable = true;
    int FLastBars = 500;
    TDateTime FLoadedFirst = 0, FLoadedLast = 0;
    bool FRealTime = false;
    bool FKeepFirst = true, FKeepLast = true;
    TChartStyle FStyle = csBars;
    TChartFormat FFormat = lfNormal;
    TChartFormatParams FFormatParams;
    TChartFormatItems FFormatItems;
    TColor FUpColor = MakeColor(0x00FF00);
    TColor FWickColor = MakeColor(0x808080);
    TColor FUnchangedColor = MakeColor(0x00FFFF);
    int FWeight = 1;
    bool FCentralizeLastBar = false;
    double FAverage = 1;
    // While PaintBars paints candles, they are collected here.
    TCandleBatch* FCandleBatch = nullptr;
    // The sum of the volume column, kept as bars come and go.
    double FVolumeTotal = 0;
};

#pragma once
// The times-and-sales window of one symbol: the history the user asked for
// (ticks, intraday bars of N minutes, daily to yearly bars; the last N bars
// or a date range), then every live tick as a new row (ticks) or folded
// into the current bar, under a quote strip. Registered as "TTimeSaleForm";
// its workspace state is its 16-byte bounds and its data's component stream
// (with the 23 request bytes as the binary property "Params").
//
// Bar times are kept in the time display the window shows (local, GMT or
// the exchange's zone), so a live tick is compared with the bar in the zone
// the row displays.
#include "core/ColorSchemes.h"
#include "core/GridSettings.h"
#include "core/WindowIntf.h"
#include "core/contract/DataFeedTypes.h"
#include "marketui/MarketEnums.h"
#include "marketui/MarketKit.h"
#include "marketui/QuoteStrip.h"
#include "marketui/SchemeGrid.h"
#include "marketui/SymbolGridForm.h"
#include "marketui/TextTableModel.h"
#include "platform/Persistent.h"

#include <QHash>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QToolButton;
class TDataFeedContainer;
class TSymbolDropFilter;
struct TSymbolInfo;

static_assert(sizeof(THistoryParams) == 23);
static_assert(offsetof(THistoryParams, Count) == 7);
static_assert(sizeof(THistoryData) == 61);

class TTimeSaleData : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(TGridColorScheme* ColorScheme READ GetColorScheme)
    Q_PROPERTY(QString Symbol MEMBER Symbol)
    Q_PROPERTY(QString DataFeed MEMBER DataFeed)
    Q_PROPERTY(int SelectedTimeZone MEMBER SelectedTimeZone)
    Q_PROPERTY(int SymbolTimeZone MEMBER SymbolTimeZone)
    Q_PROPERTY(TCollection* Columns READ GetColumns)
    Q_PROPERTY(MarketEnums::TStreamPriceScale PriceScale READ GetPriceScale WRITE SetPriceScale)
public:
    explicit TTimeSaleData(QObject* parent = nullptr);
    TGridColorScheme ColorScheme;
    QString Symbol;
    QString DataFeed;
    int SelectedTimeZone = -1;
    // The exchange's zone; GMT (no conversion) until the symbol says.
    int SymbolTimeZone = 1000;
    TGridParams Columns;
    TPriceScale PriceScale = psAsIs;
    THistoryParams Params{};

    TGridColorScheme* GetColorScheme() { return &ColorScheme; }
    TCollection* GetColumns() { return &Columns; }
    MarketEnums::TStreamPriceScale GetPriceScale() const { return ToStreamPriceScale(PriceScale); }
    void SetPriceScale(MarketEnums::TStreamPriceScale s) { PriceScale = ToPriceScale(s); }
    void DefineProperties(TFiler& filer) override;
};

// ---- bar arithmetic
// The ISO 8601 week number of a date and the year it belongs to.
int IsoWeek(TDateTime date, int& year);
// The caption of a request: "Ticks", "Intraday 5", "Daily" .. "Yearly".
QString PeriodicityText(const THistoryParams& request);
// The date text of a bar that a tick starts: the day, the ISO week's
// Monday ("dd/mm/yyyy"), "mm/yyyy", the quarter ("II.2003"), the year.
QString BarDateText(uint8_t periodicity, TDateTime date);
// Whether a tick at tickTime belongs to the current bar stamped barTime.
bool SameBar(const THistoryParams& request, TDateTime barTime, TDateTime tickTime);
// The end of the interval of N minutes holding time (whole seconds).
TDateTime IntervalEnd(int minutes, TDateTime time);

class TTimeSaleForm : public TSymbolGridForm, public IClipboardTextWindow, public TGridPrintWindow {
    Q_OBJECT
public:
    static void Register();

    explicit TTimeSaleForm(QWidget* owner = nullptr);
    ~TTimeSaleForm() override;
    // Runs the request dialog on the stored defaults (timeZone as passed
    // is shown); nullptr when cancelled, else a window that has started
    // its request.
    static TTimeSaleForm* CreateWithRequest(QWidget* owner, int timeZone, THistoryParams request,
                                            const TSymbol& symbol);
    // The two halves: the dialog on the stored defaults (false: cancelled),
    // then a window of the symbol that starts the request.
    // readDefaults false: the request is shown as passed (its caller read
    // the defaults and changed them).
    static bool AskRequest(QWidget* owner, int& timeZone, THistoryParams& request, bool readDefaults = true);
    static TTimeSaleForm* CreateForRequest(QWidget* owner, int timeZone, const THistoryParams& request,
                                           const TSymbol& symbol);

    enum { ColDate, ColTime, ColOpen, ColHigh, ColLow, ColClose, ColVolume, ColOpenInt };
    enum { stClose = qsLast, stNetChange, stOpen, stHigh, stLow, stVolume, stPrevClose, stBid, stAsk };

    TTimeSaleData& Data() { return FData; }
    TTextTableModel& List() const { return *FList; }
    QStandardItemModel& Snapshot() const { return *FSnapshot; }
    QTreeView* TreeList() const { return FTreeList; }
    // Clears the selection and makes the newest row the current one, in view
    // (the strip's button).
    void JumpToNewest();
    QTreeView* SnapshotList() const { return FSnapshotList; }
    TSchemeGridDelegate& ListDelegate() const { return *FListDelegate; }
    TSchemeGridDelegate& SnapshotDelegate() const { return *FSnapshotDelegate; }
    TDataFeedContainer& Container() const { return *FContainer; }
    TSymbolDropFilter& DropFilter() const { return *FDrop; }
    int CurrentBarRow() const { return FCurrentRow; }
    const THistoryData& CurrentBar() const { return FBar; }
    // 0 unchanged, 1 up, 2 down.
    uint8_t RowDirection(int row) const;
    QString Cell(int row, int column) const;

    // Cancels what the window asked for and asks for its request again.
    void StartRequest();
    // The time display applied to a UTC time.
    TDateTime ConvertTime(TDateTime utc) const;

    // The newest rows the list keeps; older ones are dropped from its top.
    static constexpr int MaxRows = 20000;
    // The newest trades a round of ticks brings a list of ticks; the older
    // trades of the round are dropped before they cost the list anything.
    static constexpr int MaxRoundTrades = 2000;

    // ---- container handlers
    void ContainerReceiveHistory(const THistoryData& bar);
    void ContainerHistoryCompleted();
    void ContainerReceiveTick(const std::string& dataFeed, const std::string& ident, const TTickData& data);
    void UpdateStrip();
    // Shows the rows and cells written since the last call (after a round
    // of ticks and the history): the list lays out once per round, follows
    // its newest row once, and keeps at most MaxRows.
    void ShowRows();
    void ContainerReceiveSymbolInfo(const TSymbolInfo& info);

    // ---- ISymbolListWindow
    void AddSymbols(const TSymbols& symbols) override;
    void GetSelectedSymbols(TSymbols& symbols) override;
    void ShowSymbolProperties() override;
    int GetSymbolCount() override { return 1; }
    // ---- ISymbolSource
    int GetSelectedSymbolCount() override { return FData.Symbol.isEmpty() ? 0 : 1; }
    // ---- IReplaceSymbolWindow
    void ReplaceSymbol(const TSymbol* oldSymbol, const TSymbol& newSymbol) override;
    // ---- IWorkspaceWindow
    void GetWindowClassName(std::string& name) override { name = "TTimeSaleForm"; }
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    // ---- IGridColorSchemeForm
    void GetColorScheme(TGridColorScheme& scheme) override { scheme.Assign(FData.ColorScheme); }
    void SetColorScheme(const TGridColorScheme& scheme) override;
    void GetDefaultsKey(std::string& key) override { key = "TTimeSaleForm"; }
    // ---- IClipboardTextWindow: each selected row's visible cells as shown,
    // in column order, each followed by ";", the row ended by CR LF.
    void GetClipboardText(std::string& text) override;
    // ---- printed: the list, page by page.
    const QTreeView* PrintedGrid() const override { return FTreeList; }

private:
    void BuildControls();
    void AddTickToBars(const TTickData& data);
    void NewBar(const TTickData& data, TDateTime time);
    void UpdateBar(const TTickData& data);
    // Writes the current bar's close, high, low and volume to its row.
    void WriteBar();
    int AppendRow();
    void SetCell(int row, int column, const QString& text);
    void ListCellDraw(const QModelIndex& index, TCellStyle& style);
    void StripCellDraw(const QModelIndex& index, TCellStyle& style);

    TTimeSaleData FData;
    TTextTableModel* FList;
    QStandardItemModel* FSnapshot;
    QTreeView* FTreeList;
    QToolButton* FNewest = nullptr;
    std::unique_ptr<TLastRowFollower> FFollower; // of the trades list
    QTreeView* FSnapshotList;
    TSchemeGridDelegate* FListDelegate = nullptr;
    TSchemeGridDelegate* FSnapshotDelegate = nullptr;
    TGridColorScheme FStripScheme;
    QLabel* FLoadingPanel;
    TDataFeedContainer* FContainer;
    TSymbolDropFilter* FDrop;
    int FCurrentRow = -1;
    // Date text -> row of the daily bars, so a bar finds its day's row
    // without a scan.
    QHash<QString, int> FDailyRows;
    THistoryData FBar{};
    uint8_t FStripDirection = 0;
    TQuoteRound FStripRound; // of the strip
    uint64_t FLastTickTime = 0;
    // The current bar changed since its row was written: ticks fold into it
    // as numbers, and its row is written once per round.
    bool FBarChanged = false;
};

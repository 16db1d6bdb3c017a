#pragma once
// The market depth window of one symbol: a quote strip (last, net change,
// open, high, low, volume, previous close), the best bid and ask with their
// sizes, a bar of the bid and ask volume shares, and the book, one row per
// price level (bid count, volume and price; ask price, volume and count),
// each level underlined by a bar of its volume against the largest level.
// A side panel lists the last 100 trades. Registered as "TMarketBookForm";
// its workspace state is its 16-byte bounds and its data's component stream.
#include "core/ColorSchemes.h"
#include "core/GridSettings.h"
#include "core/WindowIntf.h"
#include "core/contract/DataFeedTypes.h"
#include "marketui/MarketEnums.h"
#include "marketui/MarketKit.h"
#include "marketui/QuoteStrip.h"
#include "marketui/SchemeGrid.h"
#include "marketui/SymbolGridForm.h"
#include "platform/Persistent.h"

#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QSplitter;
class QToolButton;
class TDataFeedContainer;
class TSymbolDropFilter;
struct TBidAsk;
struct TSymbolInfo;
struct TTickData;

class TMarketBookData : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(TGridColorScheme* ColorScheme READ GetColorScheme)
    Q_PROPERTY(QString Ident MEMBER Ident)
    Q_PROPERTY(QString DataFeed MEMBER DataFeed)
    Q_PROPERTY(MarketEnums::TStreamPriceScale PriceScale READ GetPriceScale WRITE SetPriceScale)
    Q_PROPERTY(TCollection* Columns READ GetColumns)
    Q_PROPERTY(int ChartSize MEMBER ChartSize)
    Q_PROPERTY(int ChartHeight MEMBER ChartHeight)
    Q_PROPERTY(bool ActiveMarketBook MEMBER ActiveMarketBook)
    Q_PROPERTY(MarketEnums::TQuoteTimeMode TimeMode MEMBER TimeMode)
    Q_PROPERTY(int TimeZone MEMBER TimeZone)
    Q_PROPERTY(TCollection* Columns2 READ GetColumns2)
    Q_PROPERTY(TCollection* Columns3 READ GetColumns3)
    Q_PROPERTY(bool TimeSale MEMBER TimeSale)
    Q_PROPERTY(int TimeSaleWidth MEMBER TimeSaleWidth)
public:
    explicit TMarketBookData(QObject* parent = nullptr);

    TGridColorScheme ColorScheme;
    QString Ident;
    QString DataFeed;
    TPriceScale PriceScale = psAsIs;
    TGridParams Columns;
    int ChartSize = 0;
    int ChartHeight = 54; // the strips' own height once they are made
    bool ActiveMarketBook = false;
    MarketEnums::TQuoteTimeMode TimeMode = MarketEnums::tmLocal;
    int TimeZone = -1000;
    TGridParams Columns2;
    TGridParams Columns3;
    bool TimeSale = false;
    int TimeSaleWidth = 150;

    TGridColorScheme* GetColorScheme() { return &ColorScheme; }
    MarketEnums::TStreamPriceScale GetPriceScale() const { return ToStreamPriceScale(PriceScale); }
    void SetPriceScale(MarketEnums::TStreamPriceScale s) { PriceScale = ToPriceScale(s); }
    TCollection* GetColumns() { return &Columns; }
    TCollection* GetColumns2() { return &Columns2; }
    TCollection* GetColumns3() { return &Columns3; }
};

// Spreads value over pixel widths in order, total standing for all widths
// together: each width is covered fully while value lasts, the last one in
// part. Nothing is covered when total or the widths are not above 0.
std::vector<double> CoveredWidths(double total, double value, const std::vector<double>& widths);

class TMarketBookForm : public TSymbolGridForm, public IEditableWindow, public TGridPrintWindow {
    Q_OBJECT
public:
    static void Register();

    explicit TMarketBookForm(QWidget* owner = nullptr);
    ~TMarketBookForm() override;
    // A window showing the symbol, with the stored scheme and columns of
    // this window kind.
    static TMarketBookForm* CreateForSymbol(QWidget* owner, const TSymbol& symbol);

    // The deepest level a book shows: a level further down is dropped (and
    // journalled once per window), so a feed cannot size the grid at will.
    static constexpr int MaxBookLevels = 100;
    // The book grid's columns.
    enum { colBidCount, colBidVolume, colBidPrice, colAskPrice, colAskVolume, colAskCount };
    // The quote strip's columns.
    enum { stClose = qsLast, stNetChange, stOpen, stHigh, stLow, stVolume, stPrevClose };
    // The best bid and ask's columns.
    enum { baBidSize, baBid, baAsk, baAskSize };
    // The trades list's columns.
    enum { tsDate, tsTime, tsClose, tsVolume };

    TMarketBookData& Data() { return FData; }
    QStandardItemModel& Book() const { return *FBook; }
    QStandardItemModel& Snapshot() const { return *FSnapshot; }
    QStandardItemModel& BidAsk() const { return *FBidAsk; }
    QStandardItemModel& Trades() const { return *FTrades; }
    QTreeView* TreeList() const { return FTreeList; }
    QTreeView* TimeSaleList() const { return FTimeSaleList; }
    TSchemeGridDelegate& BookDelegate() const { return *FBookDelegate; }
    TSchemeGridDelegate& TradesDelegate() const { return *FTradesDelegate; }
    TSchemeGridDelegate& SnapshotDelegate() const { return *FSnapshotDelegate; }
    TDataFeedContainer& Container() const { return *FContainer; }
    // ---- printed: the book, page by page (File > Print and Preview), under
    // the window's title line and the Bid and Ask bands
    const QTreeView* PrintedGrid() const override { return FTreeList; }
    TGridBands PrintedBands() const override { return {{"Bid", "Ask"}, {0, 0, 0, 1, 1, 1}}; }
    QString PrintedTitle() const override;
    QToolButton* btnActiveChart() const { return FActiveChart; }
    QToolButton* btnTimeSale() const { return FTimeSale; }
    QLabel* pnlHeader() const { return FHeader; }
    // "Loading..." until the book's first levels, or why none come.
    QLabel* pnlLoading() const { return FLoadingPanel; }
    TSymbolDropFilter& DropFilter() const { return *FDrop; }
    double MaxVolume() const { return FMaxVolume; }
    double BidTotal() const { return FBidTotal; }
    double AskTotal() const { return FAskTotal; }
    // The green share of the ratio bar in [0, 1]; NaN while there is no
    // volume on either side.
    double BidShare() const;
    // The bar under a book cell, in pixels from its inner edge, for a cell
    // of the given width; 0 when the cell's side has no volume.
    double BarWidth(int row, int column, int cellWidth) const;

    void ShowSymbol(const std::string& dataFeed, const std::string& ident);
    void SetCaptionText(const QString& text);
    void SetActiveMarketBook(bool active);

    // ---- container handlers
    // A level is written to its cells; UpdateBook, after the round of
    // levels, shows the book and figures its totals and bars once.
    void ContainerReceiveBidAsk(int index, const TBidAsk& data);
    void UpdateBook();
    // A reset empties the book, its volumes and the best bid and ask at once.
    void ContainerReceiveBidAskReset();
    // The container gave the book up (it came too deep, also when asked for
    // again): the book's place says so until a symbol is shown.
    void ShowBookTooDeep();
    void ReceiveQuote(const TTickData& data);
    void UpdateQuote();
    void ShowTrades();
    void ContainerReceiveSymbolInfo(const TSymbolInfo& info);

    // ---- ISymbolListWindow
    void AddSymbols(const TSymbols& symbols) override;
    void GetSelectedSymbols(TSymbols& symbols) override;
    void ShowSymbolProperties() override {}
    int GetSymbolCount() override { return 0; }
    // ---- ISymbolSource
    int GetSelectedSymbolCount() override { return FData.Ident.isEmpty() ? 0 : 1; }
    // ---- IReplaceSymbolWindow
    void ReplaceSymbol(const TSymbol* oldSymbol, const TSymbol& newSymbol) override;
    // ---- IEditableWindow
    bool CanDeleteSelection() override { return true; }
    void DeleteSelection() override {}
    void FormatSelection() override;
    // ---- IWorkspaceWindow
    void GetWindowClassName(std::string& name) override { name = "TMarketBookForm"; }
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    // ---- IGridColorSchemeForm
    void GetColorScheme(TGridColorScheme& scheme) override { scheme.Assign(FData.ColorScheme); }
    void SetColorScheme(const TGridColorScheme& scheme) override;
    void GetDefaultsKey(std::string& key) override { key = "TMarketBookForm"; }

    // The properties dialog, shown modally; tests replace it.
    static std::function<void(TMarketBookForm& form)> ExecuteProperties;

private:
    // The window shows that symbol now.
    bool Shows(const std::string& dataFeed, const std::string& ident) const
    {
        return FData.Ident.toStdString() == ident && FData.DataFeed.toStdString() == dataFeed;
    }
    void BuildControls();
    void RecalcVolumes();
    void BookCellDraw(const QModelIndex& index, TCellStyle& style);
    void PaintBar(QPainter& painter, const QRect& rect, const QModelIndex& index);
    void BookClicked(const QModelIndex& index);
    void ClearModel(QStandardItemModel& model);
    // Every book cell and volume empty, the first rows kept.
    void ClearBook();

    TMarketBookData FData;
    QStandardItemModel* FBook;
    QStandardItemModel* FSnapshot;
    QStandardItemModel* FBidAsk;
    QStandardItemModel* FTrades;
    QTreeView* FTreeList;
    QTreeView* FSnapshotList;
    QTreeView* FBidAskList;
    QTreeView* FTimeSaleList;
    std::unique_ptr<TLastRowFollower> FFollower; // of the trades list
    TQuoteRound FQuoteRound;                     // of the strips
    // The trades of the round (price, volume), the newest that the list
    // keeps: written to it once per round.
    std::deque<std::pair<double, double>> FRoundTrades;
    TSchemeGridDelegate* FBookDelegate = nullptr;
    TSchemeGridDelegate* FTradesDelegate = nullptr;
    TSchemeGridDelegate* FSnapshotDelegate = nullptr;
    TGridColorScheme FStripScheme;
    QWidget* FRatioBar;
    QLabel* FHeader;
    QLabel* FLoadingPanel;
    QSplitter* FVertical;
    QSplitter* FHorizontal;
    QWidget* FTimeSalePanel;
    QToolButton* FActiveChart;
    QToolButton* FTimeSale;
    TDataFeedContainer* FContainer;
    TSymbolDropFilter* FDrop;
    // The volume each book row shows, bid side and ask side; NaN where it
    // shows none. The totals and the bars are figured from these, never
    // read back out of the cell texts.
    std::vector<double> FVolumes[2];
    double FMaxVolume = 0;
    double FBidTotal = 0;
    double FAskTotal = 0;
    bool FDeepLevelJournalled = false;
    bool FBookChanged = false; // a level came since the last UpdateBook
};

// The depth window of the active workspace that shows the symbol (feed and
// identifier compared exactly); nullptr when none. A window that follows the
// quotes selection shows whatever row is selected, so it is no symbol's own
// window and is never the one found.
TMarketBookForm* FindMarketBookForm(const std::vector<QWidget*>& workspaceWindows, const TSymbol& symbol);

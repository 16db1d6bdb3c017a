#pragma once
// The option chain of one underlying: one row per strike of each root and
// expiry month, calls left and puts right of the strike, under a header row
// per (root, expiry); every option's snapshot and ticks update its side of
// the row, and changed cells flash in the scheme's blink colours. A panel
// below shows the underlying's live quote. Registered as
// "TOptionChainForm"; its workspace state is its 16-byte bounds, the form
// data's component stream, "XXXXX" and the column layout. The rows and their
// order are the model's (OptionChainModel.h).
#include "core/ColorSchemes.h"
#include "core/WindowIntf.h"
#include "core/contract/DataFeedTypes.h"
#include "marketui/OptionChainModel.h"
#include "platform/Persistent.h"
#include "marketui/SchemeGrid.h"

#include <QWidget>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QTimer;
class QScrollBar;
class QTreeView;
class TBandHeader;
class TDataFeedContainer;
class TSchemeGridDelegate;
class TSymbolDropFilter;
struct TCellStyle;

class TOptionChainFormData : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(TGridColorScheme* ColorScheme READ GetColorScheme)
    Q_PROPERTY(QString Ident MEMBER Ident)
    Q_PROPERTY(QString DataFeed MEMBER DataFeed)
    Q_PROPERTY(int TimeZone MEMBER TimeZone)
public:
    explicit TOptionChainFormData(QObject* parent = nullptr);
    TGridColorScheme ColorScheme;
    QString Ident;
    QString DataFeed;
    int TimeZone = 0; // 0 local, 1 GMT, 2 the exchange's
    TGridColorScheme* GetColorScheme() { return &ColorScheme; }
};

class TOptionChainForm : public QWidget,
                         public IWorkspaceWindow,
                         public ISymbolListWindow,
                         public ISymbolSource,
                         public IGridColorSchemeForm,
                         public TGridPrintWindow {
    Q_OBJECT
public:
    enum TColumn {
        ColRoot,
        ColExpDate,
        ColCallDate,
        ColCallVolume,
        ColCallBidSize,
        ColCallBid,
        ColCallAsk,
        ColCallAskSize,
        ColCallChangeValue,
        ColCallLast,
        ColCallPrevClose,
        ColCallMarket,
        ColCallIdent,
        ColPutDate2,
        ColCallDate2,
        ColCentral,
        ColStrikePrice,
        ColPutIdent,
        ColPutMarket,
        ColPutPrevClose,
        ColPutLast,
        ColPutChangeValue,
        ColPutAskSize,
        ColPutAsk,
        ColPutBid,
        ColPutBidSize,
        ColPutVolume,
        ColPutDate,
        ColCount
    };

    static void Register();
    explicit TOptionChainForm(QWidget* owner = nullptr);
    ~TOptionChainForm() override;
    static TOptionChainForm* CreateForSymbol(QWidget* owner, const TSymbol& symbol);

    TOptionChainFormData& Data() { return FData; }
    TOptionChainModel& Grid() const { return *FGrid; }
    QTreeView* TreeView() const { return grdMain; }
    // The "Call" and "Put" captions over the two sides, the strike between.
    TBandHeader& Bands() const { return *FBands; }
    TDataFeedContainer& Container() const { return *FContainer; }
    TSchemeGridDelegate& Delegate() const { return *FDelegate; }
    QLabel* BaseLabel(const char* name) const;
    bool Modified() const { return FModified; }
    // -1 for a group header row, 0 for an option row.
    int RowKind(int row) const;
    QString Cell(int row, int column) const;

    // Replaces the chain by the first symbol's.
    void SetSymbol(const TSymbols& symbols);
    int GetTimeZone() const { return FData.TimeZone; }
    void SetTimeZone(int zone);
    // The properties dialog; OK sets the time zone.
    void ShowProperties();
    // The text of a date column for a UTC date-time: the date before
    // today, else the time in the window's zone.
    QString DateCellText(TDateTime utc) const;

    // ---- container handlers
    void ContainerReceiveSymbolInfo(const std::string& dataFeed, const std::string& ident, const TSymbolInfo& info);
    // Loads the chain and asks for each option's snapshot and ticks, a
    // batch at a time between the event loop's turns: a chain of tens of
    // thousands of options never holds the window up.
    void ContainerReceiveOptionChain(const std::vector<TSymbolInfo>& chain);
    void ContainerReceiveTick(const std::string& ident, bool exists, const TTickData& data);
    void TimerFired();

    // ---- ISymbolListWindow
    void AddSymbols(const TSymbols& symbols) override { SetSymbol(symbols); }
    int GetSelectedCount() override;
    void DeleteSelected() override {}
    void GetSelectedSymbols(TSymbols& symbols) override;
    void ShowSymbolProperties() override {}
    int GetSymbolCount() override;
    // ---- ISymbolSource
    int GetSelectedSymbolCount() override { return GetSelectedCount(); }
    // ---- IWorkspaceWindow
    void GetWindowClassName(std::string& name) override { name = "TOptionChainForm"; }
    bool IsModified() override { return FModified; }
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void ClearModified() override { FModified = false; }
    void AfterLoad() override {}
    // ---- IGridColorSchemeForm
    void GetColorScheme(TGridColorScheme& scheme) override { scheme.Assign(FData.ColorScheme); }
    bool HasGridColorScheme() override { return true; }
    void SetColorScheme(const TGridColorScheme& scheme) override;
    void GetDefaultsKey(std::string& key) override { key = "TOptionChainForm"; }

    // ---- printed: the grid, page by page (File > Print and Preview).
    const QTreeView* PrintedGrid() const override { return grdMain; }
    // The Call and Put bands over their columns, as on the screen.
    TGridBands PrintedBands() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    void SetBaseLabel(QLabel* label, double value, double& previous, int decimals);
    void CellDraw(const QModelIndex& index, TCellStyle& style);
    void UpdateScrollBar();
    // Shows as many caption and value pairs of the base symbol's strip as its
    // width holds, from the left; the others are hidden, never squeezed.
    void FitBaseStrip();
    // Asks for the next batch of options; schedules the one after.
    void SubscribeSome();
    static constexpr size_t SubscribeBatch = 200;

    TOptionChainFormData FData;
    std::vector<std::pair<QLabel*, QLabel*>> FBasePairs; // caption, value
    TSymbolInfo FBaseInfo{};
    TOptionChainModel* FGrid;
    QTreeView* grdMain = nullptr;
    TBandHeader* FBands = nullptr;
    TSchemeGridDelegate* FDelegate = nullptr;
    QScrollBar* ScrollBar = nullptr;
    QWidget* pnlBaseSymbol = nullptr;
    TDataFeedContainer* FContainer;
    TSymbolDropFilter* FDrop = nullptr;
    QTimer* FSubscriber = nullptr; // the next batch of subscriptions
    size_t FSubscribed = 0;        // options of the chain asked for
    uint64_t FBaseTickCount = 0;
    double FPrevLast = 0, FPrevBid = 0, FPrevAsk = 0, FPrevBidSize = 0, FPrevAskSize = 0;
    bool FModified = false;
};

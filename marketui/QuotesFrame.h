#pragma once
// The quotes page: one row per symbol with its live quote (last, changes,
// bid and ask with sizes, open, high, low, volumes, previous close, open
// interest, time and date of the last quote, exchange and time mode); each
// changed cell flashes in the scheme's blink colours. A page of the
// tab-sheet window, registered as "TQuotesFrame"; its settings dialog sets
// the rows' time mode.
//
// A zero price, previous close or total volume is no value: the cell keeps
// what it showed, and no change or percentage is computed from it.
#include "core/DataFrame.h"
#include "base/GridBlinker.h"
#include "marketui/MarketEnums.h"
#include "marketui/TreeDataFrame.h"
#include "platform/DateTime.h"
#include "platform/Persistent.h"

#include <QTimer>
#include <limits>

struct TTickData;

class TQuoteItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Ident MEMBER Ident)
    Q_PROPERTY(QString DataFeed MEMBER DataFeed)
    Q_PROPERTY(MarketEnums::TQuoteTimeMode TimeMode MEMBER TimeMode)
    Q_PROPERTY(MarketEnums::TStreamPriceScale PriceScale READ GetPriceScale WRITE SetPriceScale)
    Q_PROPERTY(bool PriceScaleChanged READ GetPriceScaleChanged WRITE SetPriceScaleChanged STORED true)
public:
    QString Ident;
    QString DataFeed;
    MarketEnums::TQuoteTimeMode TimeMode = MarketEnums::tmLocal;
    TSymbolCategory Category = scBond;
    TPriceScale PriceScale = psAsIs;
    // 0 until the first tick with data, then 1.
    uint8_t State = 0;
    TDateTime LastTime = 0;
    // -2 read from a stream, -1 the computer's zone, else the exchange's.
    int ExchangeTimeZone = -1;
    double PrevClose = std::numeric_limits<double>::quiet_NaN();
    // The open the row shows, NaN until known.
    double Open = std::numeric_limits<double>::quiet_NaN();
    // The day (whole days of the shown time) whose date the row shows.
    double ShownDay = std::numeric_limits<double>::quiet_NaN();

    MarketEnums::TStreamPriceScale GetPriceScale() const { return ToStreamPriceScale(PriceScale); }
    void SetPriceScale(MarketEnums::TStreamPriceScale s) { PriceScale = ToPriceScale(s); }
    // Always false: the price scale follows the feed; a value read is ignored.
    bool GetPriceScaleChanged() const { return false; }
    void SetPriceScaleChanged(bool) {}
};

class TQuoteData : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(TCollection* Items READ GetItems)
public:
    explicit TQuoteData(QObject* parent = nullptr);
    TCollection* GetItems() { return &FItems; }
    TCollection& Items() { return FItems; }
    TQuoteItem* Item(int i) const { return FItems.ItemAs<TQuoteItem>(i); }

private:
    TCollection FItems;
};

class TQuotesFrame : public TTreeDataFrame, public IQuotesPage {
    Q_OBJECT
    Q_CLASSINFO("Caption", "Quotes")
    Q_CLASSINFO("Icon", "1")
public:
    static void Register();

    explicit TQuotesFrame(QObject* owner = nullptr);
    ~TQuotesFrame() override;

    // Columns after the base columns, in grid order.
    int ColLast, colTradeVolume, ColChange, ColChangePer, ColChangeOpen, colBidVolume, ColBid, ColAsk, ColAskVolume,
        ColOpen, ColLow, ColHigh, ColVolume, ColPrevClose, ColOpenInt, ColTime, ColDate, ColExchange, ColTimeMode;

    TQuoteData& QuoteData() { return FQuoteData; }
    // The row's item; nullptr for a row without one.
    TQuoteItem* RowItem(int row) const;
    TGridBlinker& Blinker() { return FBlinker; }
    QTimer* Timer1() const { return FTimer; }

    // One tick or snapshot of the container, as its handler takes it.
    void ContainerReceiveTick(const std::string& dataFeed, const std::string& ident, bool exists,
                              const TTickData& data);
    // The time and date cells of the row by its time mode.
    void UpdateTimeCells(int row);
    // Asks the feed again for the symbol information of the selected rows.
    void RevertPriceScale();
    // The rows' time mode, as the properties dialog applies it.
    void SetRowTimeMode(int row, MarketEnums::TQuoteTimeMode mode);

    // ---- TDataFrame
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void DeleteSelected() override;
    void ReplaceSymbol(const TSymbol* oldSymbol, const TSymbol& newSymbol) override;
    void ShowProperties() override;
    // ---- IQuotesPage
    TDataFeedContainer& DataFeedContainer() override { return Container(); }

    // The properties dialog, shown modally; tests replace it.
    static std::function<void(TQuotesFrame& frame)> ExecuteProperties;
    // The time mode new rows take ("Use As Default" of the dialog).
    static MarketEnums::TQuoteTimeMode DefaultTimeMode();

protected:
    void InitRow(int row) override;
    uint8_t GetRowState(int row) override;
    void RowsDeleting(const std::vector<int>& rows) override;
    void CustomDrawCell(const QModelIndex& index, TCellStyle& style) override;
    void ContainerReceiveSymbolInfo(const std::string& dataFeed, const std::string& ident,
                                    const TSymbolInfo& info) override;

private:
    void ReceiveChain(const std::string& dataFeed, const std::string& chain, bool symbolChain);
    // The feed has no such symbol: a row still loading becomes unavailable.
    void SymbolNotFound(const std::string& ident);
    // Stamps the cell's change with the time of the tick being handled.
    void Blink(int row, int column, double value);
    void TreeListClicked(const QModelIndex& index);

    TQuoteData FQuoteData;
    TGridBlinker FBlinker;
    QTimer* FTimer;
    uint64_t FLastTickTime = 0;
};

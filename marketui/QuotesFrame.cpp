/*
 * Keeps a grid of symbols in step with the feeds of its container. Each row is paired with a
 * TQuoteItem that FQuoteData owns: InitRow makes the pair for a new row, LoadFromStream for a
 * stored one, and RowsDeleting ends it. Container callbacks store values on the item and as plain
 * numbers in the cells; CustomDrawCell turns those numbers into scaled, coloured text only when a
 * cell is painted. Handlers look the row up by ident each time, because sorting and moving change
 * row numbers.
 */
#include "marketui/QuotesFrame.h"

#include "base/Carrier.h"
#include "base/VdfUtils.h"
#include "base/Conversions.h"
#include "base/XvTimeZone.h"
#include "base/controls/QvPaintStyle.h"
#include "chartui/ChartMainWindow.h"
#include "core/host/DataFeedContainer.h"
#include "core/GridSettings.h"
#include "core/MainDataModule.h"
#include "core/Symbols.h"
#include "core/WindowIntf.h"
#include "marketui/MarketKit.h"
#include "marketui/QuotePropertiesForm.h"
#include "platform/ClassRegistry.h"
#include "platform/SettingsStore.h"
#include "platform/Stream.h"

#include <QHeaderView>
#include <cmath>

namespace {

// The role of a row's first cell that holds its TQuoteItem pointer as a number. The cell does not
// own the item, so the number must be cleared when the item is deleted.
constexpr int ItemRole = Qt::UserRole + 2;
constexpr uint64_t RepaintWindow = 2000; // ms after the last tick

// Indexed by the number in the Time Mode cell; CustomDrawCell checks that it is 0 to 2 first.
const char* const TimeModeCaptions[] = {"Local", "GMT", "Market"};

} // namespace

// A replaceable hook: ShowProperties calls whatever is stored here, and does nothing when it is
// empty. The default runs the dialog modally, so the form may live on the stack and refer to the
// frame.
std::function<void(TQuotesFrame&)> TQuotesFrame::ExecuteProperties = [](TQuotesFrame& frame) {
    TQuotePropertiesForm form(frame);
    form.exec();
};

// The factory fills the collection with TQuoteItem objects, which is what allows the static_cast
// on the result of Add in InitRow.
TQuoteData::TQuoteData(QObject* parent)
    : TPersistent(parent), FItems(
                               TQuoteItem::staticMetaObject, [] { return std::make_unique<TQuoteItem>(); }, this)
{
}

void TQuotesFrame::Register()
{
    RegisterClass<TQuotesFrame>();
}

TQuotesFrame::TQuotesFrame(QObject* owner) : TTreeDataFrame(owner), FTimer(new QTimer(this))
{
    setObjectName("QuotesFrame");
    Model().setHeaderData(ColDataFeed, Qt::Horizontal, "DataFeed");
    for (int c : {int(ColIdent), int(ColDataFeed), int(ColName)})
        TreeList()->setColumnHidden(c, true);
    // The returned indexes are kept because all later code addresses columns through them. The
    // columns must exist before the stored column settings are loaded below.
    ColLast = AddColumn("Last", 60);
    colTradeVolume = AddColumn("Trade Vol", 57, false);
    ColChange = AddColumn("Chg", 60);
    ColChangePer = AddColumn("% Chg", 60);
    ColChangeOpen = AddColumn("% Open", 60);
    colBidVolume = AddColumn("Bid Vol", 60);
    ColBid = AddColumn("Bid", 60);
    ColAsk = AddColumn("Ask", 60);
    ColAskVolume = AddColumn("Ask Vol", 70);
    ColOpen = AddColumn("Open", 60);
    ColLow = AddColumn("Low", 60);
    ColHigh = AddColumn("High", 60);
    ColVolume = AddColumn("Vol", 70);
    ColPrevClose = AddColumn("Prv Close", 60);
    ColOpenInt = AddColumn("OpenInt", 57);
    ColTime = AddColumn("Time", 60);
    ColDate = AddColumn("Date", 69);
    ColExchange = AddColumn("Exch", 50);
    ColTimeMode = AddColumn("Time Mode", 64);
    TreeList()->header()->setSortIndicator(ColVolume, Qt::AscendingOrder);

    // The built-in dark scheme, unless the stored one for this page kind wins.
    TGridColorScheme& s = ColorScheme();
    s.FirstColor = s.SecondColor = clBlack;
    s.CanvasPattern.MoveUpColor = s.CanvasPattern.MoveDownColor = clNone;
    s.CanvasPattern.UnchangedColor = clBlack;
    s.TextPattern.MoveUpColor = MakeColor(0xDF00);
    s.TextPattern.MoveDownColor = MakeColor(0xFF);
    s.TextPattern.UnchangedColor = MakeColor(0xFFFF);
    s.Background = clBlack;
    s.DataFont.Color = clWhite;
    // Without the data module the built-in scheme and widths stay. The scheme is applied only
    // after this block, so a stored one takes effect too.
    if (MainDataModule) {
        LoadGridColorScheme(MainDataModule->stColorScheme(), "TQuotesFrame", s);
        LoadGridColumns(MainDataModule->stGridColumn(), "TQuotesFrameTreeList", TreeList());
    }
    ApplyColorScheme(s);

    TDataFeedContainer& c = Container();
    // The grid shows each symbol's latest quote: a flood of ticks costs one
    // row update per symbol and round.
    c.SetMergeTicks(true);
    // Ticks and snapshots share one handler, so a snapshot fills a row the same way as a live
    // tick.
    auto tick = [this](TDataFeedContainer*, const std::string& feed, const std::string& ident, bool exists,
                       const TTickData& data) { ContainerReceiveTick(feed, ident, exists, data); };
    c.OnReceiveTick = tick;
    c.OnReceiveTickSnapshot = tick;
    c.OnReceiveFutureChain = [this](TDataFeedContainer*, const std::string& feed, const std::string&,
                                    const std::string& chain) { ReceiveChain(feed, chain, false); };
    c.OnReceiveSymbolChain = [this](TDataFeedContainer*, const std::string& feed, const std::string&,
                                    const std::string& chain) { ReceiveChain(feed, chain, true); };
    c.OnSymbolNotFound = [this](TDataFeedContainer*, const std::string&, const std::string& ident) {
        SymbolNotFound(ident);
    };

    FTimer->setObjectName("Timer1");
    FTimer->setInterval(800);
    // Blinks depend on the current time and not only on cell changes, so the view needs repaints
    // after a tick as well. With a last tick at 10000 ms, timer calls at 10800 and 11600 repaint,
    // and one at 12400 does not.
    connect(FTimer, &QTimer::timeout, this, [this] {
        if (MarketTickCount() - FLastTickTime < RepaintWindow)
            TreeList()->viewport()->update();
    });
    FTimer->start();
    connect(TreeList(), &QTreeView::clicked, this, &TQuotesFrame::TreeListClicked);
}

TQuotesFrame::~TQuotesFrame() = default;

TQuoteItem* TQuotesFrame::RowItem(int row) const
{
    const QStandardItem* cell = Model().item(row, 0);
    // Null for a row without a first cell and for one whose role is empty, since an invalid
    // QVariant converts to 0. Callers must test the result.
    return cell ? reinterpret_cast<TQuoteItem*>(cell->data(ItemRole).value<quintptr>()) : nullptr;
}

void TQuotesFrame::InitRow(int row)
{
    // While loading, the items come from the stream and LoadFromStream pairs them itself; adding
    // one here would give each row a second item.
    if (FLoading)
        return;
    auto* item = static_cast<TQuoteItem*>(FQuoteData.Items().Add());
    // -1 is the zone UpdateTimeCells also uses for local time, so in market mode a new row shows
    // local time until symbol info brings the exchange's zone.
    item->ExchangeTimeZone = -1;
    item->TimeMode = DefaultTimeMode();
    SetCellText(row, ColTimeMode, QString::number(int(item->TimeMode)));
    item->Ident = CellText(row, ColIdent);
    item->DataFeed = CellText(row, ColDataFeed);
    // From here on RowItem finds the item; the row's first cell must already exist.
    Model().item(row, 0)->setData(quintptr(item), ItemRole);
}

MarketEnums::TQuoteTimeMode TQuotesFrame::DefaultTimeMode()
{
    const int mode = MarketDefaults()->ReadInteger("Quotes\\TimeZone", 0);
    // A stored number outside 0 to 2, such as 7, falls back to 0 instead of becoming an unknown
    // mode.
    return MarketEnums::TQuoteTimeMode(mode >= 0 && mode <= 2 ? mode : 0);
}

uint8_t TQuotesFrame::GetRowState(int row)
{
    const TQuoteItem* item = RowItem(row);
    // A row without an item counts as ready, so it never shows as loading.
    return item ? item->State : uint8_t(rsReady);
}

void TQuotesFrame::RowsDeleting(const std::vector<int>& rows)
{
    for (int row : rows)
        if (TQuoteItem* item = RowItem(row)) {
            // The item's own index is asked for each time: collection order need not match row
            // order, and each deletion can shift the items behind it.
            FQuoteData.Items().Delete(item->Index());
            // The item is gone but the row still exists, so the pointer is cleared; a paint or
            // tick before the row is removed then finds no item.
            Model().item(row, 0)->setData(QVariant(), ItemRole);
        }
}

void TQuotesFrame::DeleteSelected()
{
    TTreeDataFrame::DeleteSelected();
}

void TQuotesFrame::Blink(int row, int column, double value)
{
    // The entry is filed under RowKey, the same key CustomDrawCell asks for. FLastTickTime has to
    // be set before this call, as it becomes the start time of the blink.
    FBlinker.Update(RowKey(row), column, value).TickCount = FLastTickTime;
}

void TQuotesFrame::ContainerReceiveTick(const std::string&, const std::string& ident, bool exists,
                                        const TTickData& data)
{
    // Set before the row lookup, so even a tick for a symbol without a row keeps the repaint timer
    // working.
    FLastTickTime = MarketTickCount();
    const int row = FindSymbolRow(ident);
    if (row < 0 || !exists)
        return;
    TQuoteItem* item = RowItem(row);
    if (!item)
        return;
    if (HasValue(data.DateTime))
        item->LastTime = data.DateTime;
    // The previous close is taken first because the changes below use the item's copy; a tick with
    // both values is then measured against the new close.
    if (HasValue(data.PreviousClose)) {
        item->PrevClose = data.PreviousClose;
        SetCellText(row, ColPrevClose, FloatToStr(data.PreviousClose));
    }
    if (HasValue(data.Last)) {
        Blink(row, ColLast, data.Last);
        SetCellText(row, ColLast, FloatToStr(data.Last));
        if (HasValue(item->PrevClose)) {
            // A last of 102 against a close of 100 gives a change of 2 and 2.000000 percent. The
            // cells keep the unrounded style, and painting sets the decimals.
            const double change = data.Last - item->PrevClose;
            SetCellText(row, ColChange, FloatToStr(change));
            SetCellText(row, ColChangePer, QString::asprintf("%f", change / item->PrevClose * 100));
        }
    }
    auto price = [&](double v, int column) {
        if (HasValue(v)) {
            SetCellText(row, column, FloatToStr(v));
            Blink(row, column, v);
        }
    };
    if (HasValue(data.TotalVolume)) {
        SetCellText(row, ColVolume, VolumeText(data.TotalVolume));
        Blink(row, ColVolume, data.TotalVolume);
    }
    price(data.Open, ColOpen);
    price(data.High, ColHigh);
    price(data.Low, ColLow);
    auto size = [&](double v, int column, bool whole) {
        if (Present(v)) {
            Blink(row, column, v);
            SetCellText(row, column, whole ? VolumeText(v) : FloatToStr(v));
        }
    };
    if (HasValue(data.Ask)) {
        Blink(row, ColAsk, data.Ask);
        SetCellText(row, ColAsk, FloatToStr(data.Ask));
    }
    size(data.AskSize, ColAskVolume, true);
    if (HasValue(data.Bid)) {
        Blink(row, ColBid, data.Bid);
        SetCellText(row, ColBid, FloatToStr(data.Bid));
    }
    size(data.BidSize, colBidVolume, true);
    size(data.OpenInt, ColOpenInt, true);
    size(data.TradeVolume, colTradeVolume, true);
    // Kept on the item so that a later tick with only a previous close can still give the change
    // at the open: 101 against 100 is 1 percent. The tests for values above 0 also fail for NaN
    // and prevent a division by zero.
    if (HasValue(data.Open))
        item->Open = data.Open;
    // The change at the open moves only with the open or the previous close.
    if ((HasValue(data.Open) || HasValue(data.PreviousClose)) && item->Open > 0 && item->PrevClose > 0)
        SetCellText(row, ColChangeOpen,
                    QString::asprintf("%f", (item->Open - item->PrevClose) / item->PrevClose * 100));
    // A tick for an existing symbol ends the loading state even if it carries few values, and also
    // revives a row marked unavailable.
    item->State = rsReady;
    UpdateTimeCells(row);
}

void TQuotesFrame::UpdateTimeCells(int row)
{
    TQuoteItem* item = RowItem(row);
    // Before the first time stamp there is nothing to convert, and the cells stay as they are.
    if (!item || !HasValue(item->LastTime))
        return;
    TDateTime t = item->LastTime;
    switch (item->TimeMode) {
    case MarketEnums::tmLocal: t = UTCToZoneTime(-1, t); break;
    case MarketEnums::tmMarket:
        // -2 means the exchange's zone is not known yet, as after loading; the time is then shown
        // unconverted, as in GMT mode.
        if (item->ExchangeTimeZone != -2)
            t = UTCToZoneTime(item->ExchangeTimeZone, t);
        break;
    default: break;
    }
    SetCellText(row, ColTime, TimeToStr(t));
    // The date text changes once a day: it is formatted only then.
    const double day = std::trunc(t);
    // The day is taken after conversion, so a change of mode can change the date too: 45000.9
    // moved three hours ahead is 45001.025, and day 45001 replaces 45000.
    if (day != item->ShownDay) {
        SetCellText(row, ColDate, DateToStr(t));
        item->ShownDay = day;
    }
}

void TQuotesFrame::SetRowTimeMode(int row, MarketEnums::TQuoteTimeMode mode)
{
    SetCellText(row, ColTimeMode, QString::number(int(mode)));
    if (TQuoteItem* item = RowItem(row))
        item->TimeMode = mode;
    // Recomputes the cells from the stored time at once, so the new mode shows without waiting for
    // a tick.
    UpdateTimeCells(row);
}

void TQuotesFrame::ContainerReceiveSymbolInfo(const std::string& dataFeed, const std::string& ident,
                                              const TSymbolInfo& info)
{
    TTreeDataFrame::ContainerReceiveSymbolInfo(dataFeed, ident, info);
    const int row = FindSymbolRow(ident);
    if (row < 0)
        return;
    SetCellText(row, ColExchange, FixedText(info.Exchange));
    TQuoteItem* item = RowItem(row);
    if (!item)
        return;
    item->ExchangeTimeZone = info.TimeZone;
    // Numbers from the feed are checked against the enum sizes before the cast; one out of range
    // shows prices as they are.
    item->PriceScale = info.PriceScale < PriceScaleCount ? TPriceScale(info.PriceScale) : psAsIs;
    item->Category = info.Category < FullSymbolCategoryCount ? TSymbolCategory(info.Category) : scBond;
    // Only market mode uses the exchange's zone, so rows in other modes need no new time text.
    if (item->TimeMode == MarketEnums::tmMarket)
        UpdateTimeCells(row);
    // A new price scale or category changes no cell text, only what CustomDrawCell makes of it, so
    // the view must be told to repaint.
    TreeList()->viewport()->update();
}

void TQuotesFrame::SymbolNotFound(const std::string& ident)
{
    // No first tick will come: the row says so instead of loading for ever.
    const int row = FindSymbolRow(ident);
    TQuoteItem* item = row < 0 ? nullptr : RowItem(row);
    // Only a row still loading is marked; one that has had a tick keeps its quote.
    if (item && item->State == rsLoading) {
        item->State = rsUnavailable;
        FitStateText(rsUnavailable);
        TreeList()->viewport()->update();
    }
}

void TQuotesFrame::ReceiveChain(const std::string& dataFeed, const std::string& chain, bool symbolChain)
{
    ISymbolListWindow* owner = nullptr;
    // Walks up the parents to the nearest one that supports a symbol list; without one the chain
    // is dropped.
    for (QObject* o = parent(); o && !owner; o = o->parent())
        owner = FormSupports<ISymbolListWindow>(o);
    if (!owner)
        return;
    std::vector<std::string> pieces;
    SplitDelimited(chain, pieces, ';');
    TSymbols symbols;
    for (const std::string& p : pieces) {
        // In a symbol chain the ident ends at the equals sign: "ABC=Name" gives "ABC". Without the
        // sign find returns npos and substr keeps the whole piece.
        const std::string ident = symbolChain ? p.substr(0, p.find('=')) : p;
        // Skips empty pieces, such as one left by doubled semicolons.
        if (ident.empty())
            continue;
        TSymbol& s = symbols.Add();
        s.Ident = ident;
        s.DataFeed = dataFeed;
    }
    // A chain keeps the order the feed gives (a future chain's is the
    // contracts' expiry), not an order of values that move with the prices.
    TreeList()->header()->setSortIndicator(-1, Qt::AscendingOrder);
    owner->AddSymbols(symbols);
}

void TQuotesFrame::CustomDrawCell(const QModelIndex& index, TCellStyle& style)
{
    // The base styling comes first and is then refined. Only style changes here; the cell keeps
    // its number, which TreeListClicked reads back.
    TTreeDataFrame::CustomDrawCell(index, style);
    const int row = index.row();
    const int column = index.column();
    const TQuoteItem* item = RowItem(row);
    if (column == ColTimeMode) {
        bool ok = false;
        const int mode = style.Text.toInt(&ok);
        if (ok && mode >= 0 && mode <= 2)
            style.Text = TimeModeCaptions[mode];
    } else if (column == colTradeVolume) {
        if (item && item->Category == scIndex)
            style.Text.clear();
    } else if (column == ColLast || column == ColChange || column == ColChangePer || column == ColChangeOpen ||
               column == ColBid || column == ColAsk || column == ColOpen || column == ColLow || column == ColHigh ||
               column == ColPrevClose) {
        double v = 0;
        // Text that is not a number, such as an empty cell, is left as it stands.
        if (ParseNumber(style.Text, v)) {
            const bool percent = column == ColChangePer || column == ColChangeOpen;
            // Percentages use ps100th whatever the symbol's scale; prices use the item's scale, or
            // psAsIs when the row has no item.
            style.Text = QString::fromStdString(FormatPrice(percent ? ps100th
                                                            : item  ? item->PriceScale
                                                                    : psAsIs,
                                                            false, v));
            // Only the change columns are coloured by sign, and an exact zero keeps the colour it
            // had.
            if (percent || column == ColChange) {
                if (v > 0)
                    style.TextColor = ColorToQColor(ColorScheme().PositiveColor);
                else if (v < 0)
                    style.TextColor = ColorToQColor(ColorScheme().NegativeColor);
            }
        }
    }
    // Comes last so that a running blink can replace the colours chosen above.
    ApplyBlink(ColorScheme(), FBlinker.GetInfo(RowKey(row), column), MarketTickCount(), style);
}

void TQuotesFrame::TreeListClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    IChartMainWindow* m = ChartMainWindow();
    if (!m)
        return;
    const int row = index.row();
    const int column = index.column();
    auto number = [&](int c) { return TextToFloatDef(CellText(row, c).toStdString(), '\0', 0); };
    auto quantity = [&](int c) {
        bool ok = false;
        const int q = CellText(row, c).toInt(&ok);
        // A cell that does not read as an integer, such as an empty one, gives a quantity of 1;
        // number gives 0 for an unreadable price.
        return ok ? q : 1;
    };
    m->SetTradeSymbol(RowIdent(row));
    // Resets the quantity left by an earlier click; only the two size columns set another. A click
    // on an ask size of 300 beside an ask of 10.5 gives a limit of 10.5 and a quantity of 300.
    m->SetTradeQuantity(1);
    if (column == ColBid)
        m->SetTradeLimitPrice(number(ColBid));
    else if (column == ColAsk)
        m->SetTradeLimitPrice(number(ColAsk));
    else if (column == colBidVolume) {
        m->SetTradeLimitPrice(number(ColBid));
        m->SetTradeQuantity(quantity(colBidVolume));
    } else if (column == ColAskVolume) {
        m->SetTradeLimitPrice(number(ColAsk));
        m->SetTradeQuantity(quantity(ColAskVolume));
    } else
        m->SetTradeLimitPrice(number(ColLast));
}

void TQuotesFrame::RevertPriceScale()
{
    for (int row : SelectedRows())
        if (const TQuoteItem* item = RowItem(row))
            Container().RequestSymbolInfo(item->DataFeed.toStdString(), item->Ident.toStdString());
}

void TQuotesFrame::ReplaceSymbol(const TSymbol* oldSymbol, const TSymbol& newSymbol)
{
    // A symbol already listed is not added twice, and the old symbol then keeps its row as well.
    if (FindSymbolRow(newSymbol.Ident) >= 0)
        return;
    int position = -1;
    if (oldSymbol) {
        const int row = FindSymbolRow(oldSymbol->Ident);
        if (row >= 0) {
            // DeleteSelected works on the selection, so it is narrowed to the old symbol's row
            // first; otherwise other selected rows would go too.
            TreeList()->selectionModel()->clearSelection();
            SelectRow(row);
            position = row;
            DeleteSelected();
        }
    }
    // The old row is already gone, so the base gets no old symbol.
    TTreeDataFrame::ReplaceSymbol(nullptr, newSymbol);
    const int added = FindSymbolRow(newSymbol.Ident);
    // Takes the new row to the old one's place. Replacing B in A, B, C by D, with D added last,
    // gives A, C, D; moving row 2 to 1 makes it A, D, C.
    if (position >= 0 && added >= 0)
        MoveRow(added, position);
    // Looked up again because the move has changed the row number.
    const int now = FindSymbolRow(newSymbol.Ident);
    if (now >= 0) {
        TreeList()->selectionModel()->clearSelection();
        SelectRow(now);
    }
}

void TQuotesFrame::ShowProperties()
{
    if (ExecuteProperties)
        ExecuteProperties(*this);
}

void TQuotesFrame::SaveToStream(TStream& stream)
{
    // The base part comes before the quote items; LoadFromStream reads them in the same order, so
    // the two must change together.
    TTreeDataFrame::SaveToStream(stream);
    WritePersistent(stream, &FQuoteData);
}

void TQuotesFrame::LoadFromStream(TStream& stream)
{
    TTreeDataFrame::LoadFromStream(stream);
    const TPaintLock lock(TreeList());
    // Makes InitRow skip the rows appended below, which are paired with the items just read.
    FLoading = true;
    // The rows go before the items, because their first cells point at them.
    ClearRows();
    FQuoteData.Items().Clear();
    ReadPersistent(stream, &FQuoteData);
    for (int i = 0; i < FQuoteData.Items().Count(); ++i) {
        TQuoteItem* item = FQuoteData.Item(i);
        // The zone is not known until symbol info arrives, so market mode shows the time
        // unconverted until then.
        item->ExchangeTimeZone = -2;
        const std::string ident = item->Ident.toStdString();
        const std::string feed = item->DataFeed.toStdString();
        const int row = AppendRow(ident, feed);
        SetCellText(row, ColTimeMode, QString::number(int(item->TimeMode)));
        TSymbolInfo info{};
        // Info the container already holds fills the texts at once; the request below still
        // follows, and its answer also sets zone, scale and category.
        if (Container().GetSymbolInfo(feed, ident, info)) {
            SetCellText(row, ColDescription, FixedText(info.Description));
            SetCellText(row, ColExchange, FixedText(info.Exchange));
            const QString name = FixedText(info.Ident);
            if (!name.isEmpty())
                SetCellText(row, ColName, name);
        }
        // The item is attached before the requests, so an answer that comes during one of them
        // already finds it.
        Model().item(row, 0)->setData(quintptr(item), ItemRole);
        Container().RequestSymbolInfo(feed, ident);
        Container().RequestSnapshot(feed, ident);
        Container().RequestTick(feed, ident);
    }
    FLoading = false;
    // Gives actions that work on the selection a row to start with, but keeps a selection that
    // already exists.
    if (TreeList()->selectionModel()->selectedRows().isEmpty() && RowCount() > 0)
        SelectRow(0);
}

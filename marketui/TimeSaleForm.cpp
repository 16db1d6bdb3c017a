/*
 * Shows one symbol's trades or price bars in a list, with a one-row quote strip above it.
 * StartRequest clears the state and asks for the history; its bars are appended as they come, and
 * once it is complete the live ticks are requested and either extend the last bar or start a new
 * one. FBar holds the newest bar's values and FCurrentRow its row, and the two must change
 * together. Cells are written to the model at once but shown by ShowRows, once per round of ticks,
 * which also corrects the stored row numbers when old rows are dropped. Prices are stored as plain
 * numbers and formatted while drawing.
 */
#include "marketui/TimeSaleForm.h"

#include "base/Carrier.h"
#include "base/VdfUtils.h"
#include "base/Conversions.h"
#include "base/XvTimeZone.h"
#include "base/controls/QvPaintStyle.h"
#include "base/controls/QvPrinter.h"
#include "chartui/ChartMainWindow.h"
#include "core/host/DataFeedContainer.h"
#include "core/MainDataModule.h"
#include "core/Symbols.h"
#include "core/WindowHelpers.h"
#include "core/Workspace.h"
#include "marketui/HistoryPropForm.h"
#include "marketui/MarketKit.h"
#include "marketui/QuoteStrip.h"
#include "marketui/SymbolDrop.h"
#include "platform/ComponentStream.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

#include <QDate>
#include <QItemSelectionModel>
#include <QHeaderView>
#include <QLabel>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

const QColor PanelColor = ColorToQColor(MakeColor(0xE1ECE9));

// The direction is the tag stored with a row: 1 is up, 2 is down, and other values, such as the 0
// of a first trade, get the unchanged colour.
QColor PatternColor(const TBlinkPattern& p, uint8_t direction)
{
    return ColorToQColor(direction == 1 ? p.MoveUpColor : direction == 2 ? p.MoveDownColor : p.UnchangedColor);
}

// Before the date of the current bar, which ticks still change.
const QString CurrentBarMark = QString(QChar(0xBB)) + ' ';

// An intraday request with interval 0 means single trades, so each one gets its own row and
// nothing is combined into bars.
bool IsTicks(const THistoryParams& r)
{
    return r.Periodicity == hpIntraday && r.Interval == 0;
}

} // namespace

// ---- bar arithmetic

int IsoWeek(TDateTime date, int& year)
{
    // Qt counts ISO weeks, so the year returned can differ from the date's own: 31 December may
    // fall in week 1 of the next year. Week and year must be used together.
    return DateTimeToQDateTime(date).date().weekNumber(&year);
}

QString PeriodicityText(const THistoryParams& request)
{
    switch (request.Periodicity) {
    // An interval of 5 gives "Intraday 5", and 0 gives "Ticks".
    case hpIntraday: return request.Interval != 0 ? QString("Intraday %1").arg(request.Interval) : "Ticks";
    case hpDaily: return "Daily";
    case hpWeekly: return "Weekly";
    case hpMonthly: return "Monthly";
    case hpQuarterly: return "Quarterly";
    case hpYearly: return "Yearly";
    default: return {};
    }
}

QString BarDateText(uint8_t periodicity, TDateTime date)
{
    const QDate d = DateTimeToQDateTime(date).date();
    switch (periodicity) {
    // A week is named by its Monday. For a Thursday dayOfWeek is 4, so three days are taken off.
    case hpWeekly: return d.addDays(1 - d.dayOfWeek()).toString("dd/MM/yyyy");
    case hpMonthly: return d.toString("MM/yyyy");
    case hpQuarterly: {
        static const char* const roman[] = {"I", "II", "III", "IV"};
        // Months 1 to 12 map to quarters 0 to 3: May gives (5 - 1) / 3 = 1, shown as II.
        return QString("%1.%2").arg(roman[(d.month() - 1) / 3]).arg(d.year());
    }
    case hpYearly: return d.toString("yyyy");
    default: return DateToStr(date);
    }
}

// Finds the start of the interval that holds the time and adds one length. With 5 minutes,
// 10:02:10 gives 10:05, and 10:05:00 gives 10:10, because an interval includes its start and not
// its end. Zero or negative minutes count as one.
TDateTime IntervalEnd(int minutes, TDateTime time)
{
    const int64_t length = int64_t(std::max(1, minutes)) * 60;
    const int64_t seconds = DateTimeToSeconds(time);
    // Integer division rounds towards zero, so times before the epoch are rounded down by hand:
    // with 300 seconds, -1 must start at -300 and not at 0.
    const int64_t start = seconds >= 0 ? seconds / length * length : -((-seconds + length - 1) / length) * length;
    return SecondsToDateTime(start + length);
}

// Tells whether a tick still belongs to the bar. Both times must be in the same time zone; the
// callers pass converted ones.
bool SameBar(const THistoryParams& request, TDateTime barTime, TDateTime tickTime)
{
    // An intraday bar is stamped with its end, so a tick belongs to it while it is earlier: a
    // 10:05 bar takes 10:04:59 and not 10:05:00. Single trades never share a row.
    if (request.Periodicity == hpIntraday)
        return request.Interval != 0 && tickTime < barTime;
    const QDate bar = DateTimeToQDateTime(barTime).date();
    const QDate tick = DateTimeToQDateTime(tickTime).date();
    switch (request.Periodicity) {
    case hpWeekly: {
        int barYear = 0, tickYear = 0;
        // The ISO years are compared too, or the same week of two years would match. This also
        // keeps a week that spans New Year in one bar.
        return bar.weekNumber(&barYear) == tick.weekNumber(&tickYear) && barYear == tickYear;
    }
    case hpQuarterly: return bar.year() == tick.year() && (bar.month() - 1) / 3 == (tick.month() - 1) / 3;
    case hpDaily: return bar == tick;
    case hpMonthly: return bar.year() == tick.year() && bar.month() == tick.month();
    default: return bar.year() == tick.year();
    }
}

// ---- data

TTimeSaleData::TTimeSaleData(QObject* parent) : TPersistent(parent)
{
    ColorScheme.FirstColor = ColorScheme.SecondColor = clBlack;
    ColorScheme.Background = clBlack;
    Params.RangeKind = rkLastCount;
    Params.Count = 500;
}

void TTimeSaleData::DefineProperties(TFiler& filer)
{
    // The request is stored as the raw bytes of the struct, so changing the layout of
    // THistoryParams changes the saved format.
    filer.DefineBinaryProperty(
        "Params",
        [this](TStream& s) {
            // The size is checked before reading, so a block of another size is refused before
            // Params is touched.
            if (s.GetSize() != int64_t(sizeof Params))
                throw EReadError("The request of a times and sales window must be 23 bytes");
            s.ReadBuffer(&Params, sizeof Params);
        },
        [this](TStream& s) { s.WriteBuffer(&Params, sizeof Params); }, true);
}

// ---- window

void TTimeSaleForm::Register()
{
    RegisterWorkspaceWindowClass<TTimeSaleForm>();
}

// The order of the steps matters: the colour scheme is loaded before BuildControls, which hands it
// to the grid, and the column layout after it, when the grid exists.
TTimeSaleForm::TTimeSaleForm(QWidget* owner)
    : TSymbolGridForm(owner),
      FList(new TTextTableModel({"Date", "Time", "Open", "High", "Low", "Close", "Volume", "Open Int"}, this)),
      FSnapshot(new QStandardItemModel(0, 9, this)), FContainer(new TDataFeedContainer(this))
{
    setObjectName("TimeSaleForm");
    setWindowTitle("Times & Sales");
    // Closing the window destroys it, so a pointer kept from CreateForRequest must not be used
    // after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(QFont("Tahoma", 8));
    resize(599, 365);
    FStripScheme.FirstColor = FStripScheme.SecondColor = clBlack;
    FStripScheme.DataFont.Color = clWhite;
    FStripScheme.ShowGrid = false;
    if (IChartMainWindow* m = ChartMainWindow())
        setWindowIcon(m->GetNewWindowIcon(9));
    if (MainDataModule)
        LoadGridColorScheme(MainDataModule->stColorScheme(), "TTimeSaleForm", FData.ColorScheme);
    BuildControls();
    if (MainDataModule)
        LoadGridColumns(MainDataModule->stGridColumn(), "TTimeSaleFormTreeList", FTreeList);
    TDataFeedContainer& c = *FContainer;
    c.OnReceiveHistory = [this](TDataFeedContainer*, const std::string&, const std::string&, const THistoryData& bar) {
        ContainerReceiveHistory(bar);
    };
    c.OnHistoryCompleted = [this](TDataFeedContainer*, const std::string&, const std::string&) {
        ContainerHistoryCompleted();
    };
    c.OnReceiveTick = [this](TDataFeedContainer*, const std::string& feed, const std::string& ident, bool,
                             const TTickData& data) { ContainerReceiveTick(feed, ident, data); };
    // Runs after a round of ticks, so many trades arriving together cost one update of the list
    // and one of the strip.
    c.AfterReceiveTicks = [this](TDataFeedContainer*) {
        ShowRows();
        UpdateStrip();
    };
    c.OnReceiveSymbolInfo = [this](TDataFeedContainer*, const std::string&, const std::string&,
                                   const TSymbolInfo& info) { ContainerReceiveSymbolInfo(info); };
    auto* timer = new QTimer(this);
    timer->setObjectName("Timer1");
    timer->setInterval(100);
    connect(timer, &QTimer::timeout, this, [this] {
        // The list is repainted while the last trade is recent, within 2000 counts of
        // MarketTickCount; otherwise the timer does nothing.
        if (MarketTickCount() - FLastTickTime < 2000)
            FTreeList->viewport()->update();
    });
    timer->start();
}

TTimeSaleForm::~TTimeSaleForm()
{
    // Deleted here and not left to the parent, because its handlers use members of this window,
    // which are gone by the time the base class deletes its children.
    delete FContainer;
}

// The list and the "Loading..." panel share one place in the layout, and one is hidden while the
// other shows: StartRequest brings up the panel, and AppendRow swaps in the list with the first
// row.
void TTimeSaleForm::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FSnapshot->setHorizontalHeaderLabels(
        {"Last", "Net Chg", "Open", "High", "Low", "Volume", "Prev Close", "Bid", "Ask"});
    FSnapshotList = MakeQuoteStrip(this, FSnapshot, FStripScheme, &FSnapshotDelegate, true);
    FSnapshotList->setObjectName("trvSnapshot");
    for (int c = 0; c < FSnapshot->columnCount(); ++c)
        FSnapshotList->setColumnWidth(c, c == stVolume ? 76 : 58);
    FSnapshotList->setFixedHeight(FSnapshotList->header()->sizeHint().height() +
                                  QFontMetrics(FStripScheme.DataFont.ToQFont()).height() + 8);
    FSnapshotDelegate->OnCustomDraw = [this](const QModelIndex& i, TCellStyle& s) { StripCellDraw(i, s); };
    layout->addWidget(FSnapshotList);

    // The list has a row limit, so Flush may drop rows from its top; FCurrentRow and FDailyRows
    // are corrected for that in ShowRows.
    FList->SetMaxRows(MaxRows);
    FTreeList = MakeSchemeGrid(this, FList, FData.ColorScheme, &FListDelegate);
    FFollower = std::make_unique<TLastRowFollower>(FTreeList, 0);
    FTreeList->setObjectName("TreeList");
    UseMainPopup(FTreeList, [] { return "pmnTimeSale"; });
    const int widths[] = {91, 83, 72, 72, 72, 72, 72, 72};
    for (int c = 0; c < 8; ++c)
        FTreeList->setColumnWidth(c, widths[c]);
    FListDelegate->OnCustomDraw = [this](const QModelIndex& i, TCellStyle& s) { ListCellDraw(i, s); };
    FLoadingPanel = new QLabel("Loading...", this);
    FLoadingPanel->setAlignment(Qt::AlignCenter);
    layout->addWidget(FLoadingPanel, 1);
    layout->addWidget(FTreeList, 1);
    FTreeList->hide();
    connect(FTreeList->header(), &QHeaderView::sectionMoved, this, [this] { FModified = true; });
    connect(FTreeList->header(), &QHeaderView::sectionResized, this, [this] { Changed(); });
    // A symbol dropped on the list replaces the one shown, by way of AddSymbols.
    FDrop = new TSymbolDropFilter(FTreeList, this, [this](const TSymbols& s) { AddSymbols(s); });
    // The bottom strip: the button that jumps to the newest row.
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    FNewest = new QToolButton(this);
    FNewest->setObjectName("btnNewest");
    FNewest->setArrowType(Qt::DownArrow);
    FNewest->setToolTip("Go to the newest row");
    FNewest->setFixedHeight(16);
    connect(FNewest, &QToolButton::clicked, this, &TTimeSaleForm::JumpToNewest);
    bottom->addWidget(FNewest);
    bottom->addStretch(1);
    layout->addLayout(bottom);
}

// Making the last row current does more than scroll to it: the list follows new rows while its
// current row is the last, so this also resumes the following after the user has moved away. An
// empty list has no row to go to.
void TTimeSaleForm::JumpToNewest()
{
    const int rows = FList->rowCount();
    if (rows == 0)
        return;
    const QModelIndex last = FList->index(rows - 1, 0);
    FTreeList->selectionModel()->clearSelection();
    FTreeList->scrollTo(last);
    FTreeList->setCurrentIndex(last);
    FTreeList->setFocus();
}

TTimeSaleForm* TTimeSaleForm::CreateWithRequest(QWidget* owner, int timeZone, THistoryParams request,
                                                const TSymbol& symbol)
{
    // When the user cancels, no window is created and the caller gets null.
    if (!AskRequest(owner, timeZone, request))
        return nullptr;
    return CreateForRequest(owner, timeZone, request, symbol);
}

// Both arguments are in and out: they fill the dialog and receive its result. The stored defaults
// may replace the request but not the time zone, whose default goes into a local that is not used
// further. Run is a hook, and while it is not set the answer is false.
bool TTimeSaleForm::AskRequest(QWidget* owner, int& timeZone, THistoryParams& request, bool readDefaults)
{
    int defaultZone = 0; // the dialog shows the time display as passed
    if (readDefaults)
        ReadTimeSalesDefaults(request, defaultZone);
    return THistoryPropForm::Run && THistoryPropForm::Run(owner, request, timeZone);
}

TTimeSaleForm* TTimeSaleForm::CreateForRequest(QWidget* owner, int timeZone, const THistoryParams& request,
                                               const TSymbol& symbol)
{
    auto* form = new TTimeSaleForm(owner);
    form->FData.DataFeed = QString::fromStdString(symbol.DataFeed);
    form->FData.Symbol = QString::fromStdString(symbol.Ident);
    form->FData.Params = request;
    form->FData.SelectedTimeZone = timeZone;
    // Must come before the width is added up, because StartRequest decides which columns are
    // hidden.
    form->StartRequest();
    int width = form->FTreeList->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < form->FList->columnCount(); ++c)
        if (!form->FTreeList->isColumnHidden(c))
            width += form->FTreeList->columnWidth(c) + 1;
    form->resize(width, form->height());
    return form;
}

uint8_t TTimeSaleForm::RowDirection(int row) const
{
    // Rows() also counts rows appended but not yet flushed to the view, so those can be read as
    // well; a row outside the list has direction 0.
    return row >= 0 && row < FList->Rows() ? FList->Tag(row) : 0;
}

QString TTimeSaleForm::Cell(int row, int column) const
{
    return row >= 0 && row < FList->Rows() ? FList->Text(row, column) : QString();
}

void TTimeSaleForm::SetCell(int row, int column, const QString& text)
{
    FList->SetText(row, column, text);
}

int TTimeSaleForm::AppendRow()
{
    const int row = FList->AppendRow();
    // The first row ends the loading state; for later rows these calls change nothing.
    FLoadingPanel->hide();
    FTreeList->show();
    return row;
}

TDateTime TTimeSaleForm::ConvertTime(TDateTime utc) const
{
    // Exchange time needs the symbol's zone, which comes with the symbol information; StartRequest
    // asks for that before the history. Rows hold their converted text, so a new zone choice needs
    // a new request.
    switch (FData.SelectedTimeZone) {
    case tzExchange: return UTCToZoneTime(FData.SymbolTimeZone, utc);
    case tzLocal: return UTCToZoneTime(-1, utc);
    default: return utc;
    }
}

// The one way to begin showing a symbol or a changed request. FData must be filled first, since
// the feed, the symbol, the title and the visible columns come from it.
void TTimeSaleForm::StartRequest()
{
    // Forgetting the row and the pending change first keeps values of the former bar from being
    // written into the new list.
    FCurrentRow = -1;
    FBarChanged = false;
    const THistoryParams& r = FData.Params;
    FContainer->SetTickLimit(IsTicks(r) ? MaxRoundTrades : TDataFeedContainer::DefaultTickLimit);
    setWindowTitle("Times & Sales (" + FData.Symbol + ") (" + PeriodicityText(r) + ")");
    // A single trade has one price, so open, high and low are hidden for it and the close column
    // is headed "Last".
    const bool bars = !IsTicks(r);
    const bool daily = r.Periodicity == hpDaily;
    for (int c : {int(ColOpen), int(ColHigh), int(ColLow)})
        FTreeList->setColumnHidden(c, !bars);
    for (int c : {int(stOpen), int(stHigh), int(stLow)})
        FSnapshotList->setColumnHidden(c, !bars);
    FSnapshotList->setColumnHidden(stVolume, bars && !daily);
    FSnapshotList->setColumnHidden(stPrevClose, bars && !daily);
    const char* close = bars ? "Close" : "Last";
    FList->setHeaderData(ColClose, Qt::Horizontal, close);
    FSnapshot->setHeaderData(stClose, Qt::Horizontal, close);
    FTreeList->setColumnHidden(ColTime, r.Periodicity != hpIntraday);
    FTreeList->setColumnHidden(ColOpenInt, !daily);
    const std::string feed = FData.DataFeed.toStdString(), symbol = FData.Symbol.toStdString();
    // Running requests are cancelled before new ones are made, or the former data would be mixed
    // into the new rows.
    if (!feed.empty()) {
        try {
            FContainer->CancelHistories(feed);
            FContainer->CancelTicks(feed);
        } catch (...) {
            // The feed may be gone; the new request is made all the same.
        }
    }
    FContainer->RequestSymbolInfo(feed, symbol);
    // The rows and the map from dates to rows belong together; clearing one without the other
    // would leave dates pointing at rows that no longer exist.
    FList->Clear();
    FDailyRows.clear();
    FTreeList->hide();
    FLoadingPanel->show();
    // Painting stays off while the history loads and is turned on again by
    // ContainerHistoryCompleted.
    FTreeList->setUpdatesEnabled(false);
    FContainer->RequestHistory(feed, symbol, r);
}

// Appends one bar, except that a daily bar for a date already listed rewrites that date's row.
// FBar and FCurrentRow move on with appended rows alone, so at the end of the history they
// describe the bar that live ticks continue.
void TTimeSaleForm::ContainerReceiveHistory(const THistoryData& bar)
{
    const TDateTime time = ConvertTime(bar.DateTime);
    int row = -1;
    bool appended = false;
    const QString date = DateToStr(time);
    if (bar.Periodicity == hpDaily)
        row = FDailyRows.value(date, -1);
    if (row < 0) {
        row = AppendRow();
        appended = true;
        FCurrentRow = row;
        if (bar.Periodicity == hpDaily)
            FDailyRows.insert(date, row);
    }
    if (appended) {
        uint8_t direction = DirectionOf(bar.Close, bar.Open);
        // Trades have no open of their own to compare with, so they are compared with the previous
        // trade: 10.05 after 10.00 is up. This must be done before FBar is overwritten below.
        if (row > 0 && IsTicks(FData.Params))
            direction = DirectionOf(bar.Close, FBar.Close);
        FList->SetTag(row, direction);
        FBar = bar;
        // Kept in the displayed time zone, because SameBar compares it with converted tick times.
        FBar.DateTime = time;
    }
    SetCell(row, ColDate, date);
    SetCell(row, ColTime, TimeToStr(time));
    auto price = [&](double v, int column) {
        // A missing price leaves the cell alone, so when a daily bar is sent again the former
        // value stays.
        if (Present(v))
            SetCell(row, column, FloatToStr(v));
    };
    price(bar.Open, ColOpen);
    price(bar.Close, ColClose);
    price(bar.High, ColHigh);
    price(bar.Low, ColLow);
    SetCell(row, ColVolume, QString::number(bar.Volume));
    if (!FTreeList->isColumnHidden(ColOpenInt))
        SetCell(row, ColOpenInt, QString::number(bar.OpenInterest));
}

// Puts the pending rows into view. The current bar is written first, so its latest values go out
// with them, and whether to follow is decided before Flush, while the pending rows can still be
// told from the shown ones.
void TTimeSaleForm::ShowRows()
{
    if (FBarChanged)
        WriteBar();
    // The list follows its newest row while its current row is the last
    // (of at least two) and rows come.
    const bool follow = FList->Rows() > FList->rowCount() && FFollower->Follows(2);
    const int dropped = FList->Flush();
    if (dropped > 0) {
        // Rows dropped from the top shift the rest: after 3 dropped rows, row 10 becomes 7, and
        // row 2 no longer exists and becomes -1, so that the next trade starts a new bar. The rows
        // of the daily map are shifted in the same way.
        FCurrentRow = FCurrentRow >= dropped ? FCurrentRow - dropped : -1;
        for (auto it = FDailyRows.begin(); it != FDailyRows.end();)
            if (it.value() < dropped) {
                it = FDailyRows.erase(it);
            } else {
                it.value() -= dropped;
                ++it;
            }
    }
    if (follow) {
        FTreeList->selectionModel()->clearSelection();
        FFollower->Follow();
    }
}

// Selecting the last row makes the list follow live data from the start. Ticks are requested last,
// when the history is in place, so that trades continue its final bar and do not land among older
// ones.
void TTimeSaleForm::ContainerHistoryCompleted()
{
    ShowRows();
    if (FList->rowCount() > 1)
        FTreeList->setCurrentIndex(FList->index(FList->rowCount() - 1, 0));
    FTreeList->setUpdatesEnabled(true);
    FContainer->RequestTick(FData.DataFeed.toStdString(), FData.Symbol.toStdString());
}

void TTimeSaleForm::ContainerReceiveTick(const std::string& dataFeed, const std::string& ident, const TTickData& data)
{
    // Compared before AddTickToBars runs, because that moves FBar.Close to this very trade and the
    // direction would come out as unchanged.
    if (HasValue(data.Last) && FCurrentRow >= 0 && Present(FBar.Close))
        FStripDirection = DirectionOf(data.Last, FBar.Close);
    // The strip shows the latest quote: it is written once per round of
    // ticks (UpdateStrip), every trade goes to the list at once.
    FStripRound.Add(data);
    // A change of bid or ask alone updates the strip but is no trade and must not touch the bars.
    if (!(data.Flags & tfLast))
        return;
    if (dataFeed == FData.DataFeed.toStdString() && ident == FData.Symbol.toStdString())
        AddTickToBars(data);
    if (HasValue(data.Last))
        FLastTickTime = MarketTickCount();
}

void TTimeSaleForm::UpdateStrip()
{
    TTickData data;
    // Take gives false when there is nothing new to show, and the strip keeps its values.
    if (!FStripRound.Take(data))
        return;
    ShowQuote(*FSnapshot, data,
              [this](double v) { return QString::fromStdString(FormatPrice(FData.PriceScale, true, v)); });
    if (HasValue(data.Bid))
        SetItemText(*FSnapshot, 0, stBid, FloatToStr(data.Bid));
    if (HasValue(data.Ask))
        SetItemText(*FSnapshot, 0, stAsk, FloatToStr(data.Ask));
}

// Decides between extending the current bar and starting the next. A new bar is also started when
// there is no current row, as after an empty history or when the row was dropped. A tick without a
// time counts as traded now.
void TTimeSaleForm::AddTickToBars(const TTickData& data)
{
    if (!HasValue(data.Last))
        return;
    const TDateTime time = ConvertTime(HasValue(data.DateTime) ? data.DateTime : NowUTC());
    if (FCurrentRow < 0 || IsTicks(FData.Params) || !SameBar(FData.Params, FBar.DateTime, time))
        NewBar(data, time);
    else
        UpdateBar(data);
    // A bar is coloured by its last price against its open, so the colour can change with each
    // trade. Single trades got their tag in NewBar.
    if (!IsTicks(FData.Params))
        FList->SetTag(FCurrentRow, DirectionOf(data.Last, FBar.Open));
}

// Closes the current bar and starts one from this trade. WriteBar must run first, since it writes
// FBar into FCurrentRow and both are replaced below; the previous close is saved for the same
// reason.
void TTimeSaleForm::NewBar(const TTickData& data, TDateTime time)
{
    if (FBarChanged)
        WriteBar(); // the bar it ends
    const double previousClose = FBar.Close;
    const bool hadBar = FCurrentRow >= 0;
    const int row = AppendRow();
    FCurrentRow = row;
    const THistoryParams& r = FData.Params;
    FBar = THistoryData{};
    FBar.Periodicity = r.Periodicity;
    FBar.Interval = r.Interval;
    if (r.Periodicity == hpIntraday) {
        // The stamp is the end of the interval, as SameBar expects: with 5 minutes, a trade at
        // 10:02 starts the 10:05 bar.
        const TDateTime stamp = r.Interval != 0 ? IntervalEnd(r.Interval, time) : time;
        FBar.DateTime = stamp;
        SetCell(row, ColDate, DateToStr(stamp));
        SetCell(row, ColTime, TimeToStr(stamp));
        // The first trade has nothing to be compared with and gets 0, the unchanged colour.
        if (r.Interval == 0)
            FList->SetTag(row, hadBar ? DirectionOf(data.Last, previousClose) : 0);
    } else {
        FBar.DateTime = DateOf(time);
        SetCell(row, ColDate, BarDateText(r.Periodicity, FBar.DateTime));
    }
    FBar.Open = FBar.Close = FBar.High = FBar.Low = data.Last;
    // The open is written here for good, as WriteBar leaves that column alone.
    for (int c : {int(ColOpen), int(ColClose), int(ColHigh), int(ColLow)})
        SetCell(row, c, FloatToStr(data.Last));
    FBar.Volume = Present(data.TradeVolume) ? int64_t(std::nearbyint(data.TradeVolume)) : 0;
    SetCell(row, ColVolume, QString::number(FBar.Volume));
}

// Changes FBar and leaves the cells to WriteBar, so a burst of trades in one bar costs a single
// write. A missing high or low is taken from the trade.
void TTimeSaleForm::UpdateBar(const TTickData& data)
{
    FBar.Close = data.Last;
    if (!Present(FBar.High) || data.Last > FBar.High)
        FBar.High = data.Last;
    if (!Present(FBar.Low) || data.Last < FBar.Low)
        FBar.Low = data.Last;
    if (Present(data.TradeVolume))
        FBar.Volume += int64_t(std::nearbyint(data.TradeVolume));
    // A daily bar takes the day's total when the tick brings it, in place of the sum: a trade of
    // 200 with a total of 15300 leaves 15300, even if earlier trades were missed.
    if (HasValue(data.TotalVolume) && FBar.Periodicity == hpDaily)
        FBar.Volume = int64_t(std::nearbyint(data.TotalVolume));
    FBarChanged = true;
}

// Called by ShowRows after a round and by NewBar before the bar is replaced. The flag is cleared
// even when the row has been dropped, since there is no cell left to write.
void TTimeSaleForm::WriteBar()
{
    FBarChanged = false;
    const int row = FCurrentRow;
    if (row < 0)
        return;
    auto price = [&](double v, int column) {
        if (Present(v))
            SetCell(row, column, FloatToStr(v));
    };
    price(FBar.Close, ColClose);
    price(FBar.High, ColHigh);
    price(FBar.Low, ColLow);
    SetCell(row, ColVolume, QString::number(FBar.Volume));
}

// Cells hold plain numbers, and the price scale is applied here. Rows written before the symbol
// information arrived are therefore shown in the right format on the next paint, without being
// rewritten.
void TTimeSaleForm::ListCellDraw(const QModelIndex& index, TCellStyle& style)
{
    const int column = index.column();
    if (column == ColDate && index.row() == FCurrentRow)
        style.Text = CurrentBarMark + style.Text;
    else if (column == ColOpen || column == ColHigh || column == ColLow || column == ColClose)
        style.Text = PriceCellText(style.Text, FData.PriceScale, true);
    else if (column == ColDate || column == ColTime)
        style.Alignment = Qt::AlignRight | Qt::AlignVCenter;
    style.TextColor = PatternColor(FData.ColorScheme.CanvasPattern, RowDirection(index.row()));
}

void TTimeSaleForm::StripCellDraw(const QModelIndex& index, TCellStyle& style)
{
    style.Font.setBold(true);
    const int column = index.column();
    if (column == stBid || column == stAsk || column == stNetChange)
        style.Text = PriceCellText(style.Text, FData.PriceScale, true);
    if (column == stClose)
        style.TextColor = PatternColor(FData.ColorScheme.CanvasPattern, FStripDirection);
    // The sign is read from the displayed text. Changes within 0.00001 of zero count as unchanged,
    // so a rounding remainder such as 0.000004 gets no up or down colour; text that is not a
    // number keeps the colour it had.
    double v = 0;
    if (column == stNetChange && ParseNumber(style.Text, v))
        style.TextColor = PatternColor(FData.ColorScheme.CanvasPattern, v > 1e-5 ? 1 : v < -1e-5 ? 2 : 0);
}

void TTimeSaleForm::ContainerReceiveSymbolInfo(const TSymbolInfo& info)
{
    FData.SymbolTimeZone = info.TimeZone;
    // A scale outside the known range falls back to showing prices as they are; the unchecked
    // number must not reach the price formatting.
    FData.PriceScale = info.PriceScale < PriceScaleCount ? TPriceScale(info.PriceScale) : psAsIs;
    setWindowTitle("Times & Sales - (" + FData.Symbol + ") " + FixedText(info.Description) + " (" +
                   PeriodicityText(FData.Params) + ")");
    // The new scale changes how existing rows are drawn, so they have to be painted again.
    FTreeList->viewport()->update();
}

// The window shows one symbol, so the first of the list replaces the present one and the rest are
// ignored. The dialog works on copies, and cancelling it leaves the running request as it is. The
// stored defaults are read over the current request before it opens.
void TTimeSaleForm::AddSymbols(const TSymbols& symbols)
{
    if (symbols.Count() == 0)
        return;
    THistoryParams request = FData.Params;
    int zone = FData.SelectedTimeZone;
    ReadTimeSalesDefaults(request, zone);
    if (!THistoryPropForm::Run || !THistoryPropForm::Run(this, request, zone))
        return;
    FModified = true;
    FData.Symbol = QString::fromStdString(symbols.GetItem(0).Ident);
    FData.DataFeed = QString::fromStdString(symbols.GetItem(0).DataFeed);
    FData.Params = request;
    FData.SelectedTimeZone = zone;
    StartRequest();
}

// Unlike AddSymbols, starts from the request in use without the stored defaults, and keeps the
// symbol.
void TTimeSaleForm::ShowSymbolProperties()
{
    THistoryParams request = FData.Params;
    int zone = FData.SelectedTimeZone;
    if (!THistoryPropForm::Run || !THistoryPropForm::Run(this, request, zone))
        return;
    FModified = true;
    FData.Params = request;
    FData.SelectedTimeZone = zone;
    StartRequest();
}

void TTimeSaleForm::GetSelectedSymbols(TSymbols& symbols)
{
    if (FData.Symbol.isEmpty())
        return;
    TSymbol& s = symbols.Add();
    s.Ident = FData.Symbol.toStdString();
    s.DataFeed = FData.DataFeed.toStdString();
}

// Keeps the request and the time zone and asks the user nothing. The symbol to be replaced is not
// looked at, as there is just one.
void TTimeSaleForm::ReplaceSymbol(const TSymbol*, const TSymbol& newSymbol)
{
    FData.Symbol = QString::fromStdString(newSymbol.Ident);
    FData.DataFeed = QString::fromStdString(newSymbol.DataFeed);
    StartRequest();
}

// Also called by LoadFromStream with the scheme just read into FData, to restyle the grid; the
// modified flag set here is cleared at the end there.
void TTimeSaleForm::SetColorScheme(const TGridColorScheme& scheme)
{
    FData.ColorScheme.Assign(scheme);
    ApplySchemeToGrid(*FTreeList, FData.ColorScheme);
    FModified = true;
}

void TTimeSaleForm::SaveToStream(TStream& stream)
{
    WriteBoundsRect(stream, this);
    // Takes the column layout from the grid into FData, so it must come before FData is written.
    ReadGridLayout(FTreeList, FData.Columns);
    WritePersistent(stream, &FData);
}

// Reads in the order SaveToStream writes: bounds first, then the data.
void TTimeSaleForm::LoadFromStream(TStream& stream)
{
    const TLoading loading(*this);
    ReadBoundsRect(stream, this);
    ReadPersistent(stream, &FData);
    SetColorScheme(FData.ColorScheme);
    StartRequest();
    // Comes after StartRequest, which shows and hides columns for the request, so that the saved
    // layout has the last word.
    ApplyGridParams(FTreeList, FData.Columns);
    // Last, because the steps above mark the window as modified although the user changed nothing.
    FModified = false;
}

// Copies the selected rows as they are shown: columns in the order the user arranged them, hidden
// ones left out, each cell followed by a semicolon and each row ended by CR LF.
void TTimeSaleForm::GetClipboardText(std::string& text)
{
    QModelIndexList rows = FTreeList->selectionModel()->selectedRows();
    // The selection may come in the order of clicking, so the rows are put back into list order.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    const QHeaderView* header = FTreeList->header();
    QString out;
    for (const QModelIndex& row : rows) {
        for (int visual = 0; visual < header->count(); ++visual) {
            const int column = header->logicalIndex(visual);
            if (header->isSectionHidden(column))
                continue;
            // The text shown, without the current bar's mark: a date is copied as a date.
            QString cell = ShownCellText(*FTreeList, row.siblingAtColumn(column));
            if (column == ColDate && cell.startsWith(CurrentBarMark))
                cell.remove(0, CurrentBarMark.size());
            out += cell + ';';
        }
        out += "\r\n";
    }
    text = out.toStdString();
}

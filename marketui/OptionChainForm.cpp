/*
 * Drives an option chain window from feed callbacks to painted cells. SetSymbol empties the model
 * and requests the underlying's info and chain; the chain reply fills the model and starts
 * SubscribeSome, which requests the options' quotes in batches. Ticks return through
 * ContainerReceiveTick, which updates either the labels under the grid or one option in the model
 * and stamps the change with the tick count. CellDraw and TimerFired compare those stamps with the
 * clock, so a change shows for about a second. FData holds the symbol, time zone and colours these
 * steps share and the workspace stream saves.
 */
#include "marketui/OptionChainForm.h"

#include "base/Carrier.h"
#include "base/VdfUtils.h"
#include "base/XvTimeZone.h"
#include "base/controls/QvPaintStyle.h"
#include "chartui/ChartMainWindow.h"
#include "base/controls/QvPrinter.h"
#include "core/GridSettings.h"
#include "core/MainDataModule.h"
#include "core/Symbols.h"
#include "core/Workspace.h"
#include "core/host/DataFeedContainer.h"
#include "marketui/BandHeader.h"
#include "marketui/MarketKit.h"
#include "marketui/SchemeGrid.h"
#include "marketui/SymbolDetailForm.h"
#include "marketui/SymbolDrop.h"
#include "platform/CodePage.h"
#include "platform/Stream.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Starting state of a grid column; a stored layout loaded later can override the width and
// visibility. The table is indexed by TColumn, so its entries must keep the enum's order and
// number: a missing last entry would leave a null caption.
struct TColumnDef {
    const char* Caption;
    int Width;
    bool Visible;
};

// The put captions end with a blank: stored layouts are matched by caption.
const TColumnDef Columns[TOptionChainForm::ColCount] = {
    {"Root", 46, false},        {"Exp.Date", 77, false}, {"Date", 73, true},       {"Volume", 80, true},
    {"Bid Vol", 73, false},     {"Bid", 70, true},       {"Ask", 70, true},        {"Ask Vol", 73, false},
    {"Chg", 60, true},          {"Last", 80, true},      {"Prv Close", 75, false}, {"Market", 71, false},
    {"Ident", 108, false},      {"PutDate2", 60, false}, {"CallDate2", 60, false}, {"Symbol", 109, false},
    {"Strike Price", 74, true}, {"Ident ", 115, false},  {"Market ", 75, false},   {"Prv Close ", 80, false},
    {"Last ", 80, true},        {"Chg ", 60, true},      {"Ask Vol ", 78, false},  {"Ask ", 70, true},
    {"Bid ", 70, true},         {"Bid Vol ", 78, false}, {"Volume ", 80, true},    {"Date ", 73, true},
};

// How long a changed cell keeps its blink colours here.
constexpr uint64_t ChainBlinkMilliseconds = 1000;

// A missing value on either side counts as up, so the first price an option receives blinks as a
// rise. The test must come first, because comparisons with NaN are false and would fall through to
// down.
uint8_t DirectionAgainst(double now, double old)
{
    if (!Present(now) || !Present(old) || now > old)
        return gbUp;
    return now == old ? gbUnchanged : gbDown;
}

QString Fixed(double v, int decimals)
{
    return QString::number(v, 'f', decimals);
}

QStringList Captions()
{
    QStringList captions;
    for (const TColumnDef& c : Columns)
        captions << c.Caption;
    return captions;
}

const char* const SOptionChain = "Option Chain";

} // namespace

// ---- data

TOptionChainFormData::TOptionChainFormData(QObject* parent) : TPersistent(parent)
{
}

// ---- window

void TOptionChainForm::Register()
{
    RegisterWorkspaceWindowClass<TOptionChainForm>();
}

// The order matters: the colours are settled before BuildControls hands them to the grid and the
// bands, and the stored columns are loaded after it, since they need grdMain. No symbol may be set
// before the end, because SetSymbol uses FSubscriber.
TOptionChainForm::TOptionChainForm(QWidget* owner)
    : QWidget(owner), FGrid(new TOptionChainModel(Captions(), this)), FContainer(new TDataFeedContainer(this))
{
    setObjectName("OptionChainForm");
    setWindowTitle(SOptionChain);
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(QFont("Tahoma", 8));
    resize(821, 498);
    TGridColorScheme& s = FData.ColorScheme;
    // The built-in colours apply when there is no main data module or when it has no scheme stored
    // for this window class.
    if (!MainDataModule || !LoadGridColorScheme(MainDataModule->stColorScheme(), "TOptionChainForm", s)) {
        s.FirstColor = MakeColor(14674926);
        s.SecondColor = MakeColor(15661049);
        s.GroupColor = MakeColor(52479);
        s.GroupFont.Color = clBlue;
        s.CanvasPattern.MoveUpColor = MakeColor(65280);
        s.CanvasPattern.MoveDownColor = MakeColor(255);
        s.CanvasPattern.UnchangedColor = MakeColor(8421504);
        s.TextPattern.MoveUpColor = s.TextPattern.MoveDownColor = s.TextPattern.UnchangedColor = clWhite;
    }
    if (IChartMainWindow* m = ChartMainWindow())
        setWindowIcon(m->GetNewWindowIcon(12));
    // The model holds no time zone, so it asks the window for date texts; without this hook its
    // date cells would be empty.
    FGrid->DateText = [this](TDateTime utc) { return DateCellText(utc); };
    BuildControls();
    if (MainDataModule)
        LoadGridColumns(MainDataModule->stGridColumn(), "TOptionChainFormgrdMain", grdMain);
    UpdateScrollBar();
    TDataFeedContainer& c = *FContainer;
    // The rows and the underlying's labels show the latest quote: one update
    // per symbol and round, however many ticks came.
    c.SetMergeTicks(true);
    // Snapshots and live ticks share one handler. It looks only at the fields flagged in the
    // record, so a partial tick leaves the other values alone.
    c.OnReceiveTick =
        c.OnReceiveTickSnapshot = [this](TDataFeedContainer*, const std::string&, const std::string& ident, bool exists,
                                         const TTickData& data) { ContainerReceiveTick(ident, exists, data); };
    c.OnReceiveSymbolInfo = [this](TDataFeedContainer*, const std::string& feed, const std::string& ident,
                                   const TSymbolInfo& info) { ContainerReceiveSymbolInfo(feed, ident, info); };
    c.OnReceiveOptionChain = [this](TDataFeedContainer*, const std::string&, const std::string&,
                                    const std::vector<TSymbolInfo>& chain) { ContainerReceiveOptionChain(chain); };
    auto* timer = new QTimer(this);
    timer->setObjectName("Timer1");
    // Repaints about three times a second, so a blink that has run its 1000 ms disappears within
    // roughly another 300 ms.
    timer->setInterval(300);
    connect(timer, &QTimer::timeout, this, &TOptionChainForm::TimerFired);
    timer->start();
    FSubscriber = new QTimer(this);
    FSubscriber->setSingleShot(true);
    // A zero interval fires once the pending events are handled, so painting and input get their
    // turn between two batches.
    FSubscriber->setInterval(0);
    connect(FSubscriber, &QTimer::timeout, this, &TOptionChainForm::SubscribeSome);
}

TOptionChainForm::~TOptionChainForm()
{
    // The grid's scroll bar changes as the grid goes: this window no longer follows it.
    disconnect(grdMain->horizontalScrollBar(), nullptr, this, nullptr);
    // Deleted here rather than with the other children, while the members its callbacks reach
    // through the captured pointer still exist. Deleting a child also takes it off its parent's
    // list, so it is not deleted twice.
    delete FContainer;
}

// The window deletes itself when closed, so the caller must not delete it after that or keep the
// pointer past it.
TOptionChainForm* TOptionChainForm::CreateForSymbol(QWidget* owner, const TSymbol& symbol)
{
    auto* w = new TOptionChainForm(owner);
    TSymbols s;
    s.Add() = symbol;
    w->SetSymbol(s);
    return w;
}

void TOptionChainForm::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // FDelegate is filled in by this call, so the drawing hook below can be set only afterwards.
    grdMain = MakeSchemeGrid(this, FGrid, FData.ColorScheme, &FDelegate);
    grdMain->setObjectName("grdMain");
    // The grid's own bar stays hidden but still does the scrolling; the separate ScrollBar at the
    // bottom of the window mirrors it.
    grdMain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grdMain->setDragEnabled(true);
    for (int c = 0; c < ColCount; ++c) {
        grdMain->setColumnWidth(c, Columns[c].Width);
        grdMain->setColumnHidden(c, !Columns[c].Visible);
    }
    FDelegate->OnCustomDraw = [this](const QModelIndex& i, TCellStyle& s) { CellDraw(i, s); };
    UseMainPopup(grdMain, [] { return "pmnOptionChain"; });
    // The calls and the puts under their band captions, the strike between.
    std::vector<int> bandOf(ColCount);
    // Relies on the enum's order: columns 0 to 14 fall under Call, 15 and 16 under the blank
    // middle band, and 17 to 27 under Put. A column added to the enum must stand on its own side
    // of these limits.
    for (int c = 0; c < ColCount; ++c)
        bandOf[size_t(c)] = c <= ColCallDate2 ? 0 : c <= ColStrikePrice ? 1 : 2;
    FBands = new TBandHeader(grdMain, FData.ColorScheme, {"Call", "", "Put"}, std::move(bandOf), this);
    FBands->setObjectName("grdMainBands");
    layout->addWidget(FBands);
    layout->addWidget(grdMain, 1);
    FDrop = new TSymbolDropFilter(grdMain, this, [this](const TSymbols& s) { SetSymbol(s); });

    pnlBaseSymbol = new QWidget(this);
    pnlBaseSymbol->setObjectName("pnlBaseSymbol");
    pnlBaseSymbol->setFixedHeight(39);
    pnlBaseSymbol->setAutoFillBackground(true);
    pnlBaseSymbol->setPalette(QPalette(Qt::white));
    auto* base = new QHBoxLayout(pnlBaseSymbol);
    base->setContentsMargins(6, 2, 6, 2);
    const std::pair<const char*, const char*> labels[] = {
        {"Name:", "lblBaseIdent"}, {"Last:", "lblBaseLast"},    {"Volume:", "lblBaseVolume"}, {"Bid:", "lblBaseBid"},
        {"Ask:", "lblBaseAsk"},    {"Bid Size:", "lblBidSize"}, {"Ask Size:", "lblAskSize"}};
    for (const auto& [caption, name] : labels) {
        auto* label = new QLabel(caption, pnlBaseSymbol);
        base->addWidget(label);
        auto* value = new QLabel(pnlBaseSymbol);
        // Only the value labels get an object name. BaseLabel finds them by it, and SetSymbol
        // tells them from the captions by it when it clears the strip.
        value->setObjectName(name);
        value->setMinimumWidth(50);
        base->addWidget(value);
        FBasePairs.emplace_back(label, value);
    }
    base->addStretch();
    QLabel* ident = BaseLabel("lblBaseIdent");
    ident->setMaximumWidth(113);
    ident->setStyleSheet("color: blue;");
    // The underlying's name opens its symbol details.
    TSymbolDetailForm::OpenDetailsOnClick(ident, [this] {
        return TSymbol{FData.Ident.toStdString(), FData.DataFeed.toStdString()};
    });
    layout->addWidget(pnlBaseSymbol);

    ScrollBar = new QScrollBar(Qt::Horizontal, this);
    ScrollBar->setObjectName("ScrollBar");
    ScrollBar->setFixedHeight(16);
    layout->addWidget(ScrollBar);
    // The two bars drive each other. This does not loop, because setting a scroll bar to the value
    // it already has emits no signal.
    connect(ScrollBar, &QScrollBar::valueChanged, this, [this](int v) { grdMain->horizontalScrollBar()->setValue(v); });
    connect(grdMain->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { UpdateScrollBar(); });
    connect(grdMain->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { UpdateScrollBar(); });
    connect(grdMain->header(), &QHeaderView::sectionResized, this, [this] {
        // Set by resizes from code as well as by the user's, which is one reason why
        // LoadFromStream clears the flag last.
        FModified = true;
        UpdateScrollBar();
    });
    connect(grdMain->header(), &QHeaderView::sectionMoved, this, [this] { FModified = true; });
}

QLabel* TOptionChainForm::BaseLabel(const char* name) const
{
    // Gives null for an unknown name, and the callers here don't check, so names must match the
    // table in BuildControls.
    return findChild<QLabel*>(name);
}

int TOptionChainForm::RowKind(int row) const
{
    return FGrid->IsHeader(row) ? -1 : 0;
}

QString TOptionChainForm::Cell(int row, int column) const
{
    // This is the model's text, which can differ from the painted one: CellDraw formats the change
    // column in its own way.
    return FGrid->index(row, column).data().toString();
}

void TOptionChainForm::SetSymbol(const TSymbols& symbols)
{
    // An empty list keeps the current chain; any symbols after the first are ignored.
    if (symbols.Count() == 0)
        return;
    const TSymbol& s = symbols.GetItem(0);
    // The new names must be in place before the requests below, because ContainerReceiveSymbolInfo
    // drops replies that don't match them.
    FData.Ident = QString::fromStdString(s.Ident);
    FData.DataFeed = QString::fromStdString(s.DataFeed);
    FBaseInfo = TSymbolInfo{};
    setWindowTitle(QString(SOptionChain) + " - (" + FData.Ident + ") ");
    FGrid->Clear();
    // Stops a batch still waiting for the old chain, and starts the count again because it indexes
    // the options just cleared.
    FSubscriber->stop();
    FSubscribed = 0;
    for (QLabel* l : pnlBaseSymbol->findChildren<QLabel*>())
        if (!l->objectName().isEmpty())
            l->clear();
    FContainer->RequestSymbolInfo(s.DataFeed, s.Ident);
    FContainer->RequestOptionChain(s.DataFeed, s.Ident);
}

void TOptionChainForm::ContainerReceiveSymbolInfo(const std::string& dataFeed, const std::string& ident,
                                                  const TSymbolInfo& info)
{
    // A late reply for a symbol the window has left is dropped here. Case is ignored, so a feed
    // may answer with a different spelling.
    if (QString::fromStdString(dataFeed).compare(FData.DataFeed, Qt::CaseInsensitive) != 0 ||
        QString::fromStdString(ident).compare(FData.Ident, Qt::CaseInsensitive) != 0)
        return;
    FBaseInfo = info;
    // Used for options that bring no price scale of their own.
    FGrid->PriceScale = TPriceScale(info.PriceScale);
    const QString description = FixedText(info.Description);
    BaseLabel("lblBaseIdent")->setText(description);
    setWindowTitle(QString(SOptionChain) + " - (" + FData.Ident + ") " + description);
    // The underlying's ticks are requested here, not in SetSymbol, so its live quote starts only
    // after its info was accepted.
    FContainer->RequestTick(dataFeed, ident);
}

void TOptionChainForm::ContainerReceiveOptionChain(const std::vector<TSymbolInfo>& chain)
{
    {
        // The lock covers the load and the scroll bar only; the block ends before the first batch
        // of requests.
        TPaintLock lock(grdMain);
        FGrid->Load(chain);
        UpdateScrollBar();
    }
    // Load numbers the options afresh, so the position reached in an earlier chain means nothing
    // now.
    FSubscribed = 0;
    SubscribeSome();
}

void TOptionChainForm::SubscribeSome()
{
    // A batch, cut short once it has taken a slice of the event loop's time.
    constexpr qint64 SliceMs = 20;
    // Sets a floor for each batch, so slow requests can't stall progress. With 1000 options a
    // quick feed needs five batches of 200; if every request were slow, a batch would still take
    // 16 before the 20 ms limit counts.
    constexpr size_t Least = 16;
    QElapsedTimer took;
    took.start();
    const std::vector<TChainData>& options = FGrid->Options();
    const std::string feed = FData.DataFeed.toStdString();
    std::string ident;
    for (size_t n = 0; FSubscribed < options.size() && n < SubscribeBatch; ++n) {
        if (n >= Least && took.elapsed() >= SliceMs)
            break;
        // The position moves on with the read, so the next batch starts at the first option not
        // yet asked for.
        ident = FGrid->Text(options[FSubscribed++].Ident);
        FContainer->RequestSnapshot(feed, ident);
        FContainer->RequestTick(feed, ident);
    }
    // The timer is single-shot and is started again only while options remain, so the chain of
    // batches ends by itself.
    if (FSubscribed < options.size())
        FSubscriber->start();
}

// Shows a value and colours it by its move against the previous one, which it then replaces. A
// negative decimals argument means a whole number, as used for sizes. After 10.00, a value of
// 10.25 shows green; a second 10.25 shows black.
void TOptionChainForm::SetBaseLabel(QLabel* label, double value, double& previous, int decimals)
{
    // Zero stands for no previous value, so the first one shows green.
    const QColor colour = previous == 0 || value > previous ? ColorToQColor(clGreen)
                          : value < previous                ? ColorToQColor(clRed)
                                                            : QColor(Qt::black);
    label->setText(decimals < 0 ? QString::number(std::llround(value)) : Fixed(value, decimals));
    // The palette is set only when the colour differs, which spares the label needless style work
    // on every tick.
    if (label->palette().color(QPalette::WindowText) != colour) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, colour);
        label->setPalette(p);
    }
    // Must come last, since the colour above is chosen from the old value.
    previous = value;
}

void TOptionChainForm::ContainerReceiveTick(const std::string& ident, bool exists, const TTickData& data)
{
    if (!exists)
        return;
    const QString id = QString::fromStdString(ident);
    // The underlying is matched without regard to case and its tick ends here. The options below
    // are looked up by exact spelling.
    if (id.compare(FData.Ident, Qt::CaseInsensitive) == 0) {
        if ((data.Flags & tfLast) && Present(data.Last))
            SetBaseLabel(BaseLabel("lblBaseLast"), data.Last, FPrevLast, 2);
        if ((data.Flags & tfTradeVolume) && Present(data.TradeVolume))
            BaseLabel("lblBaseVolume")->setText(Fixed(data.TradeVolume, 0));
        if ((data.Flags & tfBid) && Present(data.Bid))
            SetBaseLabel(BaseLabel("lblBaseBid"), data.Bid, FPrevBid, 2);
        if ((data.Flags & tfAsk) && Present(data.Ask))
            SetBaseLabel(BaseLabel("lblBaseAsk"), data.Ask, FPrevAsk, 2);
        if ((data.Flags & tfBidSize) && Present(data.BidSize))
            SetBaseLabel(BaseLabel("lblBidSize"), data.BidSize, FPrevBidSize, -1);
        if ((data.Flags & tfAskSize) && Present(data.AskSize))
            SetBaseLabel(BaseLabel("lblAskSize"), data.AskSize, FPrevAskSize, -1);
        // Restarts the time after which TimerFired turns the labels black, even if this tick
        // changed none of them.
        FBaseTickCount = MarketTickCount();
        return;
    }
    TChainData* option = FGrid->Find(ident);
    // Ticks for symbols outside the loaded chain, such as those of the previous one, end here.
    if (!option)
        return;
    TChainData& d = *option;
    const uint64_t now = MarketTickCount();
    // Compares before it overwrites: the direction needs the old value. The time stamp is what
    // makes the cell blink.
    auto store = [&](int cell, double value) {
        TGridInfo& c = d.Cells[size_t(cell)];
        c.Direction = DirectionAgainst(value, c.Value);
        c.Value = value;
        c.TickCount = now;
    };
    // Handled before the last price, so a record that brings both computes the change from the new
    // close. It sets no direction, as this column doesn't blink.
    if ((data.Flags & tfPreviousClose) && Present(data.PreviousClose)) {
        d.Cells[TChainData::cdPrevClose].Value = data.PreviousClose;
        d.Cells[TChainData::cdPrevClose].TickCount = now;
    }
    if ((data.Flags & tfDateTime) && Present(data.DateTime))
        d.DateTime = data.DateTime;
    if ((data.Flags & tfLast) && Present(data.Last)) {
        store(TChainData::cdLast, data.Last);
        // The change is derived here, not taken from the feed: a close of 2.00 and a last of 2.50
        // give 0.50, marked up. Without a known close the old change stays.
        const double close = d.Cells[TChainData::cdPrevClose].Value;
        if (Present(close)) {
            TGridInfo& c = d.Cells[TChainData::cdChange];
            c.Direction = DirectionAgainst(data.Last, close);
            c.Value = data.Last - close;
            c.TickCount = now;
        }
    }
    if ((data.Flags & tfTotalVolume) && Present(data.TotalVolume))
        d.TotalVolume = data.TotalVolume;
    const std::tuple<uint16_t, double, int> values[] = {// Copied out: the record is packed.
                                                        {tfBid, double(data.Bid), TChainData::cdBid},
                                                        {tfBidSize, double(data.BidSize), TChainData::cdBidSize},
                                                        {tfAsk, double(data.Ask), TChainData::cdAsk},
                                                        {tfAskSize, double(data.AskSize), TChainData::cdAskSize}};
    for (const auto& [flag, value, cell] : values)
        if ((data.Flags & flag) && Present(value))
            store(cell, value);
    FGrid->OptionChanged(d);
}

QString TOptionChainForm::DateCellText(TDateTime utc) const
{
    // The whole part of a date-time is its day, so the comparison is by UTC days. With now at
    // 45000.6, a value of 44999.9 shows as a date and 45000.1 as a time. Only the time is
    // converted to the chosen zone.
    if (std::floor(utc) < std::floor(NowUTC()))
        return DateToStr(utc);
    switch (FData.TimeZone) {
    case 0: return TimeToStr(UTCToZoneTime(tzLocal, utc));
    // Depends on the underlying's info, which SetSymbol resets and the info reply fills in.
    case 2: return TimeToStr(UTCToZoneTime(FBaseInfo.TimeZone, utc));
    default: return TimeToStr(utc);
    }
}

// Adjusts the style of one cell just before it is painted. Header rows get the group colours,
// dates and changes get their own text, and the quote cells blink while their last update is
// recent.
void TOptionChainForm::CellDraw(const QModelIndex& index, TCellStyle& style)
{
    const TGridColorScheme& scheme = FData.ColorScheme;
    const int row = index.row(), column = index.column();
    if (RowKind(row) < 0) {
        // A selected header keeps the selection colours, so the selection stays visible.
        if (!style.Selected) {
            style.Background = ColorToQColor(scheme.GroupColor);
            style.TextColor = ColorToQColor(scheme.GroupFont.Color);
        }
        return;
    }
    const TSideColumn side = SideColumnOf(column);
    const TChainData* d = FGrid->OptionAt(row, side.Call);
    if (side.Field == sfDate) {
        if (d && Present(d->DateTime))
            style.Text = DateCellText(d->DateTime);
        return;
    }
    const int cell = TChainData::CellOf(side.Field);
    // Leaves the given style for an empty side, for columns without a live cell, such as volume or
    // strike, and for the previous close.
    if (!d || cell < 0 || cell == TChainData::cdPrevClose)
        return;
    if (cell == TChainData::cdChange) {
        const double v = d->Cells[TChainData::cdChange].Value;
        if (Present(v)) {
            // Formatted with a fixed scale rather than the option's own. The colour follows the
            // sign and stays, so this column never blinks.
            style.Text = QString::fromStdString(FormatPrice(ps100000th, false, v));
            if (v > 0)
                style.TextColor = ColorToQColor(clGreen);
            else if (v < 0)
                style.TextColor = ColorToQColor(clRed);
        }
        return;
    }
    const uint64_t now = MarketTickCount();
    // A copy, so the adjusted time below reaches only the painting and the option keeps its real
    // stamp.
    TGridInfo info = d->Cells[size_t(cell)];
    // A zero stamp means the cell never received a value. A change 900 ms old still blinks, one of
    // 1000 ms does not.
    if (info.TickCount != 0 && now - info.TickCount < ChainBlinkMilliseconds) {
        info.TickCount = now; // young enough: blink for the scheme
        ApplyBlink(scheme, &info, now, style);
    }
}

void TOptionChainForm::TimerFired()
{
    // A blink ends by time alone, with no model signal to repaint the cell, so the view is
    // refreshed here.
    grdMain->viewport()->update();
    // The volume label is left out because it is never coloured.
    if (MarketTickCount() - FBaseTickCount > ChainBlinkMilliseconds)
        for (const char* name : {"lblBaseLast", "lblBaseBid", "lblBaseAsk", "lblBidSize", "lblAskSize"}) {
            QLabel* l = BaseLabel(name);
            QPalette p = l->palette();
            p.setColor(QPalette::WindowText, Qt::black);
            l->setPalette(p);
        }
}

void TOptionChainForm::SetTimeZone(int zone)
{
    FData.TimeZone = zone;
    grdMain->viewport()->update();
}

void TOptionChainForm::ShowProperties()
{
    QDialog d(this);
    d.setObjectName("OptionChainPropertiesForm");
    d.setWindowTitle("Properties");
    auto* layout = new QVBoxLayout(&d);
    auto* group = new QGroupBox("Common", &d);
    auto* form = new QFormLayout(group);
    auto* zone = new QComboBox(group);
    zone->setObjectName("cmbTimeZone");
    // The position in this list is stored as the time zone, so the order must match the 0, 1 and 2
    // that DateCellText tests.
    zone->addItems({"Local Time", "GMT Time", "Exchange Time"});
    zone->setCurrentIndex(FData.TimeZone);
    form->addRow("&Use Time Zone:", zone);
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    if (d.exec() == QDialog::Accepted)
        SetTimeZone(zone->currentIndex());
}

void TOptionChainForm::SetColorScheme(const TGridColorScheme& scheme)
{
    // The stored scheme is updated first, so that the grid and the bands then refresh from the new
    // colours.
    FData.ColorScheme.Assign(scheme);
    ApplySchemeToGrid(*grdMain, FData.ColorScheme);
    FBands->SchemeChanged();
    FModified = true;
}

// Counts symbols, not rows: a selected row with both a call and a put gives 2, a header row 0.
int TOptionChainForm::GetSelectedCount()
{
    TSymbols s;
    GetSelectedSymbols(s);
    return s.Count();
}

// Adds to the list without clearing it. Header rows and missing sides have an empty identifier and
// are skipped.
void TOptionChainForm::GetSelectedSymbols(TSymbols& symbols)
{
    for (const QModelIndex& i : grdMain->selectionModel()->selectedRows())
        for (int column : {ColCallIdent, ColPutIdent})
            if (const QString ident = Cell(i.row(), column); !ident.isEmpty())
                symbols.Add() = TSymbol{ident.toStdString(), FData.DataFeed.toStdString()};
}

int TOptionChainForm::GetSymbolCount()
{
    return 2 * FGrid->rowCount();
}

void TOptionChainForm::UpdateScrollBar()
{
    UpdateGridScrollBar(*grdMain, *ScrollBar);
}

void TOptionChainForm::resizeEvent(QResizeEvent* event)
{
    // Size is part of the saved state, so every resize marks the window as modified.
    FModified = true;
    QWidget::resizeEvent(event);
    FitBaseStrip();
    UpdateScrollBar();
}

void TOptionChainForm::FitBaseStrip()
{
    const QLayout* strip = pnlBaseSymbol->layout();
    const QMargins m = strip->contentsMargins();
    int room = width() - m.left() - m.right();
    // A layout may report a negative spacing when its style gives no single value; that must not
    // add room.
    const int spacing = std::max(strip->spacing(), 0);
    bool fits = true;
    for (const auto& [caption, value] : FBasePairs) {
        const int need = caption->sizeHint().width() + std::max(value->minimumWidth(), 0) + 2 * spacing;
        // Once a pair fails, all later ones are hidden too, even if narrower, so the strip never
        // has gaps. With 200 pixels of room and pairs needing 92 each, two are shown and 16 pixels
        // are left.
        fits = fits && need <= room;
        room -= need;
        caption->setVisible(fits);
        value->setVisible(fits);
    }
}

// LoadFromStream reads these parts back in the same order: bounds, form data, a five-byte marker
// without a terminating zero, column layout.
void TOptionChainForm::SaveToStream(TStream& stream)
{
    WriteBoundsRect(stream, this);
    WritePersistent(stream, &FData);
    stream.WriteBuffer("XXXXX", 5);
    TGridParams params;
    ReadGridLayout(grdMain, params);
    WritePersistent(stream, &params);
}

void TOptionChainForm::LoadFromStream(TStream& stream)
{
    ReadBoundsRect(stream, this);
    TOptionChainFormData data;
    // Starts from the current colours, so any the stream doesn't set are kept.
    data.ColorScheme.Assign(FData.ColorScheme);
    ReadPersistent(stream, &data);
    TGridParams params;
    bool hasParams = false;
    // The layout is optional. More than five bytes must remain, or there would be nothing behind
    // the marker.
    if (stream.GetSize() - stream.GetPosition() > 5) {
        char marker[5];
        stream.ReadBuffer(marker, 5);
        if (std::memcmp(marker, "XXXXX", 5) == 0) {
            ReadPersistent(stream, &params);
            hasParams = true;
        } else
            stream.Seek(-5, soCurrent);
    }
    SetColorScheme(data.ColorScheme);
    if (hasParams)
        ApplyGridParams(grdMain, params);
    SetTimeZone(data.TimeZone);
    TSymbols s;
    s.Add() = TSymbol{data.Ident.toStdString(), data.DataFeed.toStdString()};
    // Comes after the colours, columns and zone, so replies to its requests meet a window already
    // set up. Without a stored symbol the current chain stays.
    if (!data.Ident.isEmpty())
        SetSymbol(s);
    UpdateScrollBar();
    // Must be last: the scheme, the column layout and the resizing above all mark the window as
    // modified.
    FModified = false;
}

TGridBands TOptionChainForm::PrintedBands() const
{
    return {FBands->Captions(), FBands->BandOfColumn()};
}

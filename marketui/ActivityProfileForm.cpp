/*
 * Draws a profile of trading by price: one row per price, with its volume and a marked cell for
 * each bar that reached it. AddSymbols asks for the symbol's info, and the answer leads to
 * StartLoading: stage 1 loads bars, stage 2 single trades, and in stage 3 the profile is live.
 * Live trades wait in FPending until Timer moves them into FStorage. FillGrid then resizes the
 * model, and the delegate asks CellText and CellLook for what to paint. FHoverBar points into the
 * bars of FStorage, so it is dropped before they are cleared.
 */
#include "marketui/ActivityProfileForm.h"

#include "marketui/ActivityProfilePropForm.h"
#include "base/Carrier.h"
#include "base/Conversions.h"
#include "base/VdfUtils.h"
#include "base/XvTimeZone.h"
#include "base/controls/QvPaintStyle.h"
#include "chartui/ChartMainWindow.h"
#include "core/Symbols.h"
#include "core/Workspace.h"
#include "core/WindowHelpers.h"
#include "core/host/DataFeedContainer.h"
#include "marketui/HlsColor.h"
#include "marketui/MarketKit.h"
#include "platform/DateTime.h"
#include "platform/Numeric.h"
#include "platform/Stream.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr int FixedColumnCount = 2;       // Price and Volume
constexpr QChar OtherDay(0xD7);           // the multiplication sign
// How long a price stays marked after a trade; TimerPaintTimer looks twice a second, so a mark
// goes after 1.5 to about 2 seconds.
constexpr uint64_t TradedMarkTime = 1500; // ms

// What the profile takes where trades and bars enter: a date of the calendar,
// prices whose four decimals fit 64 bits (NaN is no price), volumes from 0
// with room to be summed in 64 bits. Anything else would reach the integer
// conversions of days, seconds and decimals out of their range.
constexpr double MaxProfilePrice = 1e14;
// At this limit a 64-bit sum has room for more than 9,000 trades; smaller volumes leave room for
// many more.
constexpr double MaxProfileVolume = 1e15;

// NaN passes, so a caller that needs a real price has to test for it as well, as
// ContainerReceiveTick does.
bool ProfilePrice(double price)
{
    return std::isnan(price) || std::fabs(price) < MaxProfilePrice;
}

// NaN fails both comparisons and is refused; ContainerReceiveTick turns a missing volume into 0
// before it asks.
bool ProfileVolume(double volume)
{
    return volume >= 0 && volume < MaxProfileVolume;
}

// The whole day of a date-time, counted after rounding to the millisecond.
int64_t DayOf(TDateTime t)
{
    return DateTimeToSeconds(t) / SecsPerDay;
}

TDateTime Today()
{
    return DateOf(Now());
}

// A price with the decimals of the symbol's price scale.
QString PriceText(TPriceScale scale, double price)
{
    return QString::fromStdString(FormatPrice(scale, true, price));
}

// A price taken to the nearest step its price scale shows: the rows are
// keyed on the exact value, so prices shown alike must be one value, whatever
// binary noise or finer digits they came with.
double ToTick(TPriceScale scale, double price)
{
    const TPriceScaleFormat& f = PriceScaleFormat(scale);
    // A fractional scale with Denominator 32 and Subdivision 4 has 32 * 4 = 128 steps in a unit; a
    // Subdivision of 0 counts as 1.
    const double perUnit =
        f.Fractional ? double(f.Denominator) * (f.Subdivision > 0 ? f.Subdivision : 1) : 1 / std::pow(10.0, f.Digits);
    // With 128 steps in a unit, 10.26 gives 1313.28, is rounded to 1313 and comes back as
    // 10.2578125. NaN is not finite and is returned as it is.
    const double scaled = price * perUnit;
    // Beyond 2^53 a double has no step finer than the scale's to lose.
    return std::isfinite(scaled) && std::fabs(scaled) < 9e15 ? double(Round(scaled)) / perUnit : price;
}

QString DateTimeText(TDateTime t)
{
    return DateToStr(t) + " " + TimeToStr(t);
}

QColor Qc(TColor c)
{
    return ColorToQColor(c);
}

// Black on light cells, white on dark ones.
TColor ContrastTextColor(TColor color)
{
    const TColor rgb = ColorToRGB(color);
    // The sum of the three color bytes, so their order does not matter. 0x404040 averages 64 and
    // gets white text, 0xEAEAEA averages 234 and gets black; an average of exactly 128 gets white.
    const int sum = (int(rgb) & 0xFF) + ((int(rgb) >> 8) & 0xFF) + ((int(rgb) >> 16) & 0xFF);
    return sum / 3 > 128 ? clBlack : MakeColor(0xFFFFFF);
}

} // namespace

// ---- attributes

TAPFAttributes::TAPFAttributes(QObject* parent) : TPersistent(parent)
{
    FirstDate = Today();
    LastDate = LastSecondOfDay(FirstDate);
    SetBkgColor(clBlack);
}

void TAPFAttributes::SetBkgColor(TColor color)
{
    FBkgColor = color;
    const THlsColor hls = ColorRGBToHLS(color);
    // Moves the luminance, on a scale of 0 to 240, part of the way to the far end: up for dark
    // colors, down for light ones. Black (0) gives 120 for rows and 80 for bars; white (240) gives
    // 120 and 160.
    auto lighter = [&](int div) {
        const int l =
            hls.Luminance < 120 ? hls.Luminance + (240 - hls.Luminance) / div : hls.Luminance - hls.Luminance / div;
        return ColorHLSToRGB(hls.Hue, l, hls.Saturation);
    };
    FRowHighlight = lighter(2);
    FBarHighlight = lighter(3);
}

// Today counts as not stored. A fresh TAPFAttributes starts with today's date, so a date left out
// of the stream means the day of loading and not the day of saving.
bool TAPFAttributes::IsFirstDateStored() const
{
    return DayOf(FirstDate) != DayOf(Today());
}

bool TAPFAttributes::IsLastDateStored() const
{
    return DayOf(LastDate) != DayOf(Today());
}

void TAPFAttributes::Assign(const TAPFAttributes& source)
{
    // The setter also recomputes the highlights, which are therefore not copied.
    SetBkgColor(source.FBkgColor);
    TextColor = source.TextColor;
    ShowGrid = source.ShowGrid;
    ShowHint = source.ShowHint;
    HighlightBars = source.HighlightBars;
    HighlightPrices = source.HighlightPrices;
    PaintType = source.PaintType;
    // The dates are widened to whole days: from midnight of the first to the last second of the
    // last, whatever times the source had.
    FirstDate = double(DayOf(source.FirstDate));
    LastDate = LastSecondOfDay(double(DayOf(source.LastDate)));
}

TAPFSymbols::TAPFSymbols(QObject* parent)
    : TPersistent(parent), FItems(TAPFSymbol::staticMetaObject, [] { return std::make_unique<TAPFSymbol>(); })
{
}

// ---- the grid's model and painter

class TActivityProfileForm::TModel : public QAbstractTableModel {
public:
    explicit TModel(TActivityProfileForm& form) : QAbstractTableModel(&form), FForm(form) {}
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : Rows; }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : Columns; }
    // Only the text comes from the model; the delegate gets colors and weight from CellLook.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole)
            return FForm.CellText(index.row(), index.column());
        return {};
    }
    // The counts change between the begin and end calls, so the view does not meet new counts with
    // its old layout.
    void Reset(int rows, int columns)
    {
        beginResetModel();
        Rows = rows;
        Columns = columns;
        endResetModel();
    }
    int Rows = 0;
    int Columns = FixedColumnCount;

private:
    TActivityProfileForm& FForm;
};

namespace {

// Paints the whole cell itself and never calls the base class, so no style selection or focus
// frame shows.
class TProfileDelegate : public QStyledItemDelegate {
public:
    TProfileDelegate(TActivityProfileForm& form, QObject* parent) : QStyledItemDelegate(parent), FForm(form) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto look = FForm.CellLook(index.row(), index.column());
        const QRect r = option.rect;
        painter->fillRect(r, look.Background);
        // Only cells that hold a bar get edges: gray on the right and bottom, light on the left
        // and top, which makes them look raised.
        if (index.column() >= FixedColumnCount && FForm.BarAt(index.row(), index.column()) &&
            FForm.Attributes().ShowGrid) {
            painter->setPen(QColor(0x80, 0x80, 0x80));
            painter->drawLine(r.right(), r.top() + 1, r.right(), r.bottom());
            painter->drawLine(r.right(), r.bottom(), r.left(), r.bottom());
            painter->setPen(QColor(0xF0, 0xF0, 0xF0));
            painter->drawLine(r.left(), r.bottom(), r.left(), r.top());
            painter->drawLine(r.left(), r.top(), r.right(), r.top());
        }
        QFont f = option.font;
        f.setBold(look.Bold);
        painter->setFont(f);
        painter->setPen(look.Text);
        painter->drawText(r, Qt::AlignCenter, FForm.CellText(index.row(), index.column()));
    }

private:
    TActivityProfileForm& FForm;
};

} // namespace

// ---- the window

std::function<bool(TActivityProfileForm&)> TActivityProfileForm::RunProperties = [](TActivityProfileForm& form) {
    return TActivityProfilePropForm::Execute(form);
};

void TActivityProfileForm::Register()
{
    RegisterWorkspaceWindowClass<TActivityProfileForm>();
}

TActivityProfileForm::TActivityProfileForm(QWidget* owner)
    : TWorkspaceForm(owner), FModel(new TModel(*this)), grdPrices(new QTableView(this)), lblInfo(new QLabel(this)),
      FContainer(new TDataFeedContainer(this)), Timer(new QTimer(this)), TimerPaint(new QTimer(this)),
      FAttributes(std::make_unique<TAPFAttributes>())
{
    setObjectName("ActivityProfileForm");
    setWindowTitle("Activity Profile");
    setAttribute(Qt::WA_DeleteOnClose);
    resize(477, 373);
    if (IChartMainWindow* m = ChartMainWindow())
        setWindowIcon(m->GetNewWindowIcon(20));
    QFont font("Tahoma");
    font.setPixelSize(11);
    setFont(font);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* pnlInfo = new QWidget(this);
    pnlInfo->setObjectName("pnlInfo");
    pnlInfo->setFixedHeight(18);
    auto* infoLayout = new QHBoxLayout(pnlInfo);
    infoLayout->setContentsMargins(8, 0, 0, 0);
    lblInfo->setObjectName("lblInfo");
    lblInfo->setTextFormat(Qt::PlainText);
    infoLayout->addWidget(lblInfo);
    layout->addWidget(pnlInfo);

    grdPrices->setObjectName("grdPrices");
    grdPrices->setModel(FModel);
    grdPrices->setItemDelegate(new TProfileDelegate(*this, grdPrices));
    grdPrices->horizontalHeader()->hide();
    grdPrices->verticalHeader()->hide();
    grdPrices->setShowGrid(false);
    grdPrices->setSelectionMode(QAbstractItemView::NoSelection);
    grdPrices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdPrices->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    grdPrices->horizontalHeader()->setDefaultSectionSize(12);
    grdPrices->horizontalHeader()->setMinimumSectionSize(12);
    grdPrices->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 3);
    // Without tracking, moves arrive only while a button is held and the hover would not follow
    // the mouse.
    grdPrices->setMouseTracking(true);
    grdPrices->viewport()->installEventFilter(this);
    grdPrices->setFrameShape(QFrame::NoFrame);
    layout->addWidget(grdPrices, 1);
    ClearGrid();

    TDataFeedContainer& c = *FContainer;
    c.OnReceiveSymbolInfo = [this](TDataFeedContainer*, const std::string&, const std::string&,
                                   const TSymbolInfo& info) { ContainerReceiveSymbolInfo(info); };
    // A symbol the feed knows nothing of is loaded all the same: whole days,
    // the feed's times as they are (UTC), prices as they are.
    c.OnSymbolNotFound = [this](TDataFeedContainer*, const std::string& feed, const std::string& ident) {
        if (!Shows(feed, ident))
            return;
        // Session times of 0 are read as the whole day by ContainerReceiveSymbolInfo.
        TSymbolInfo none{};
        none.TimeZone = tzUTC;
        ContainerReceiveSymbolInfo(none);
    };
    // What comes of the symbol the window showed before is left alone.
    c.OnReceiveHistory = [this](TDataFeedContainer*, const std::string& feed, const std::string& ident,
                                const THistoryData& data) {
        if (Shows(feed, ident))
            ContainerReceiveHistory(data);
    };
    c.OnHistoryCompleted = [this](TDataFeedContainer*, const std::string& feed, const std::string& ident) {
        if (Shows(feed, ident))
            ContainerHistoryCompleted();
    };
    c.OnReceiveTick = [this](TDataFeedContainer*, const std::string& feed, const std::string& ident, bool exists,
                             const TTickData& data) {
        if (Shows(feed, ident))
            ContainerReceiveTick(exists, data);
    };
    Timer->setObjectName("Timer");
    Timer->setInterval(3000);
    connect(Timer, &QTimer::timeout, this, &TActivityProfileForm::TimerTimer);
    TimerPaint->setObjectName("TimerPaint");
    TimerPaint->setInterval(500);
    connect(TimerPaint, &QTimer::timeout, this, &TActivityProfileForm::TimerPaintTimer);
    TimerPaint->start();
    ApplyColors();
}

TActivityProfileForm::~TActivityProfileForm()
{
    // The container goes first, so no answer reaches a half-destroyed window.
    delete FContainer;
}

QString TActivityProfileForm::Ident() const
{
    return FSymbols.Items().Count() ? static_cast<TAPFSymbol*>(FSymbols.Items().Item(0))->Ident : QString();
}

QString TActivityProfileForm::DataFeed() const
{
    return FSymbols.Items().Count() ? static_cast<TAPFSymbol*>(FSymbols.Items().Item(0))->DataFeed : QString();
}

QString TActivityProfileForm::InfoText() const
{
    return lblInfo->text();
}

void TActivityProfileForm::ApplyColors()
{
    const QColor bkg = Qc(FAttributes->GetBkgColor());
    const QColor text = Qc(FAttributes->TextColor);
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(grdPrices), grdPrices->viewport(),
                       static_cast<QWidget*>(lblInfo), lblInfo->parentWidget()}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, bkg);
        p.setColor(QPalette::Base, bkg);
        p.setColor(QPalette::WindowText, text);
        p.setColor(QPalette::Text, text);
        w->setPalette(p);
        w->setAutoFillBackground(true);
    }
    grdPrices->viewport()->update();
}

bool TActivityProfileForm::LastDayIsToday() const
{
    return DayOf(FAttributes->LastDate) == DayOf(Today());
}

// ---- symbol and loading

void TActivityProfileForm::CancelLiveTrades()
{
    if (!FTicksRequested)
        return;
    try {
        FContainer->CancelTick(DataFeed().toStdString(), Ident().toStdString());
    } catch (...) {
        // The switch goes on: the old subscription ends with the container.
    }
    // Cleared after a failure as well, so the next load may subscribe again.
    FTicksRequested = false;
}

// Answers carry the feed and symbol they were asked for; both must match, since two feeds may use
// the same ident.
bool TActivityProfileForm::Shows(const std::string& dataFeed, const std::string& ident) const
{
    return ident == Ident().toStdString() && dataFeed == DataFeed().toStdString();
}

// Replaces the symbol shown: only the first of the list is taken, and an empty list changes
// nothing.
void TActivityProfileForm::AddSymbols(const TSymbols& symbols)
{
    if (symbols.Count() == 0)
        return;
    // Before FSymbols changes, because the subscription is canceled under the names Ident and
    // DataFeed return now.
    CancelLiveTrades();
    FPending.Clear();
    FSymbols.Items().Clear();
    auto* item = static_cast<TAPFSymbol*>(FSymbols.Items().Add());
    item->Ident = QString::fromStdString(symbols.GetItem(0).Ident);
    item->DataFeed = QString::fromStdString(symbols.GetItem(0).DataFeed);
    // Before FStorage.Clear, as it lets go of FHoverBar, which points to a stored bar.
    ClearGrid();
    FStorage.Clear();
    // Lets the next symbol info through to start the loading; history cannot be placed before the
    // time zone, price scale and sessions are known.
    FSymbolInfoReceived = false;
    FContainer->RequestSymbolInfo(item->DataFeed.toStdString(), item->Ident.toStdString());
    FModified = true;
}

void TActivityProfileForm::GetSelectedSymbols(TSymbols& symbols)
{
    symbols.Clear();
    if (Ident().isEmpty())
        return;
    TSymbol& s = symbols.Add();
    s.Ident = Ident().toStdString();
    s.DataFeed = DataFeed().toStdString();
}

void TActivityProfileForm::ContainerReceiveSymbolInfo(const TSymbolInfo& info)
{
    setWindowTitle("Activity Profile - (" + Ident() + ") " + FixedText(info.Description));
    // Further answers for the same symbol update the title only and do not load again.
    if (FSymbolInfoReceived)
        return;
    FTimeZone = info.TimeZone;
    FPriceScale = TPriceScale(info.PriceScale);
    FPeriods.clear();
    const int step = FStorage.Interval;
    // Adds the end minutes of the periods, both ends included. With a step of 30, a session from
    // 570 to 960 (9:30 to 16:00) adds 570, 600 and so on to 960, 14 values; a start and end of 0
    // give 30 to 1440.
    auto session = [&](int start, int end) {
        const int64_t s = RoundUpToMultiple(step, start == 0 ? 1 : start);
        const int64_t e = RoundUpToMultiple(step, end == 0 ? MinsPerDay : end);
        for (int64_t m = s; m <= e; m += step)
            FPeriods.push_back(uint16_t(m));
    };
    session(info.Session1Start, info.Session1End);
    if (info.Session2Start != 0)
        session(info.Session2Start, info.Session2End);
    StartLoading(1);
    FSymbolInfoReceived = true;
}

// Starts stage 1 (bars) or stage 2 (trades); ContainerHistoryCompleted takes one to the next.
// Received data is read by FLoadState, so it is set before the request goes out.
void TActivityProfileForm::StartLoading(int stage)
{
    // No pending trades may be applied while the storage is being refilled.
    Timer->stop();
    if (Ident().isEmpty())
        return;
    FLoadState = stage;
    const std::string feed = DataFeed().toStdString();
    const std::string ident = Ident().toStdString();
    THistoryParams p{};
    p.Periodicity = hpIntraday;
    p.Range.FromDate = FAttributes->FirstDate;
    p.Range.ToDate = FAttributes->LastDate;
    if (stage == 1) {
        lblInfo->setText(Ident() + "  (Loading...)");
        lblInfo->repaint();
        grdPrices->setCursor(Qt::WaitCursor);
        CancelLiveTrades();
        // The hover points into the bars that go now.
        FHoverBar = nullptr;
        FHoverRow = FHoverColumn = -1;
        FStorage.Clear();
        FPending.Clear();
        // Subscribed before the history is requested: trades made while it loads gather in
        // FPending and are applied at the end instead of falling into a gap.
        if (LastDayIsToday()) {
            FContainer->RequestTick(feed, ident);
            FTicksRequested = true;
        }
        p.Interval = FStorage.Interval;
    } else {
        p.Interval = 0; // the individual trades
    }
    FContainer->RequestHistory(feed, ident, p);
}

void TActivityProfileForm::ContainerReceiveHistory(const THistoryData& data)
{
    if (!IsValidDateTime(data.DateTime) || !ProfilePrice(data.Low) || !ProfilePrice(data.High) ||
        !ProfilePrice(data.Close) || !ProfileVolume(double(data.Volume)))
        return;
    // Days are counted in the symbol's own zone. For a zone five hours behind UTC, 02:00 UTC on
    // the 5th is 21:00 on the 4th and is checked as the 4th.
    const TDateTime t = UTCToZoneTime(FTimeZone, data.DateTime);
    const int64_t day = DayOf(t);
    const int64_t first = DayOf(FAttributes->FirstDate);
    // A bar ending at midnight of the first day belongs to the day before.
    if (day < first || day > DayOf(FAttributes->LastDate) ||
        (FLoadState == 1 && DateTimeToSeconds(t) == first * SecsPerDay))
        return;
    // Bars and past trades go through the same rounding as live trades, so equal prices meet in
    // one row.
    const double low = ToTick(FPriceScale, data.Low);
    const double high = ToTick(FPriceScale, data.High);
    const double close = ToTick(FPriceScale, data.Close);
    if (FLoadState == 1)
        FStorage.Bars.AddBar(TruncToMinute(t), low, high);
    else if (FLoadState == 2)
        FStorage.Ticks.AddTick(false, TruncToSecond(t), close, data.Volume);
}

void TActivityProfileForm::ContainerHistoryCompleted()
{
    if (FLoadState == 1) {
        StartLoading(2);
        return;
    }
    if (FLoadState != 2)
        return;
    FLoadState = 3;
    ClearGrid();
    if (FPending.Ticks.Count() == 0) {
        FStorage.Prices.Rebuild();
        FillGrid();
    } else {
        ApplyPendingTicks();
    }
    lblInfo->setText(Ident());
    grdPrices->unsetCursor();
    Timer->start();
}

void TActivityProfileForm::ContainerReceiveTick(bool exists, const TTickData& data)
{
    // Only updates that carry a last trade count; ProfilePrice lets NaN pass, so it is tested
    // here.
    if (!exists || !(data.Flags & tfLast) || std::isnan(data.Last) || !ProfilePrice(data.Last))
        return;
    const double volume = std::isnan(data.TradeVolume) ? 0 : data.TradeVolume;
    if (!ProfileVolume(volume) || !(std::isnan(data.DateTime) || IsValidDateTime(data.DateTime)))
        return;
    const double last = ToTick(FPriceScale, data.Last);
    // A trade without a time is taken as made now.
    const TDateTime utc = std::isnan(data.DateTime) ? NowUTC() : data.DateTime;
    const TDateTime t = TruncToSecond(UTCToZoneTime(FTimeZone, utc));
    FPending.Ticks.AddTick(false, t, last, Trunc(volume));
    if (FLoadState == 3) {
        lblInfo->setText(
            QString("%1  %2  L=%3  V=%4")
                .arg(Ident(), DateTimeText(ConvertZoneTime(FTimeZone, -1, t)), PriceText(FPriceScale, last))
                .arg(Trunc(volume)));
        lblInfo->repaint();
    }
}

void TActivityProfileForm::TimerTimer()
{
    if (FLoadState == 3 && FPending.Ticks.Count() > 0)
        ApplyPendingTicks();
}

void TActivityProfileForm::ApplyPendingTicks()
{
    if (FPending.Ticks.Count() == 0)
        return;
    // Cleared first, so that when it is found set below, one of these trades has changed the bars.
    FStorage.Bars.Modified = false;
    bool rebuild = false;
    for (int i = 0; i < FPending.Ticks.Count(); ++i) {
        const TAPSTick& p = *FPending.Ticks.GetItem(i);
        FStorage.Ticks.AddTick(true, p.DateTime, p.Price, p.Volume);
        // Once a rebuild is due, the remaining trades are only stored; the rebuild after the loop
        // takes them in.
        if (rebuild)
            continue;
        // A negative result means a price without a row yet, which needs the rebuild.
        const int at = FStorage.Prices.Find(fmEqual, p.Price);
        if (!FStorage.Bars.Modified && at >= 0) {
            // Only this price's lists changed: a known price inside its bar.
            TAPSPrice* price = FStorage.Prices.GetItem(at);
            price->CollectBars(FStorage);
            price->CollectTicks(FStorage);
        } else {
            rebuild = true;
        }
    }
    if (rebuild)
        FStorage.Prices.Rebuild();
    // FillGrid reads FPending to mark the traded prices, so it must run before the trades are
    // cleared.
    FillGrid();
    FPending.Clear();
}

// ---- grid

void TActivityProfileForm::FillGrid()
{
    const uint64_t now = MarketTickCount();
    for (int i = 0; i < FPending.Ticks.Count(); ++i)
        if (FStorage.Prices.Find(fmEqual, FPending.Ticks.GetItem(i)->Price) >= 0)
            FTraded[FPending.Ticks.GetItem(i)->Price] = now;
    // Columns are only added while the profile lives; ClearGrid drops them.
    size_t widest = 0;
    for (int i = 0; i < FStorage.Prices.Count(); ++i)
        widest = std::max(widest, FStorage.Prices.GetItem(i)->Bars.size());
    // With at most 5 bars at a price, there are 2 + 5 = 7 columns. A narrower profile later keeps
    // the 7, so the grid does not jump.
    FColumnCount = std::max(FColumnCount, FixedColumnCount + int(widest));
    // Saved because the model reset may move the scroll bar; put back once the columns have their
    // widths.
    const int scroll = grdPrices->horizontalScrollBar() ? grdPrices->horizontalScrollBar()->value() : 0;
    FModel->Reset(FStorage.Prices.Count(), FColumnCount);
    grdPrices->setColumnWidth(0, 70);
    grdPrices->setColumnWidth(1, 70);
    grdPrices->horizontalScrollBar()->setValue(scroll);
}

// Drops what depends on the grid: hover, trade marks and columns. FStorage is left to the caller,
// so ContainerHistoryCompleted can clear the grid and keep the loaded data.
void TActivityProfileForm::ClearGrid()
{
    FHoverBar = nullptr;
    FHoverRow = FHoverColumn = -1;
    FTraded.clear();
    FColumnCount = FixedColumnCount;
    FModel->Reset(0, FColumnCount);
    grdPrices->setColumnWidth(0, 70);
    grdPrices->setColumnWidth(1, 70);
}

// Only bars of the last day get a letter. A bar ending at midnight has minute 0 and gets the sign
// for other days, as does any bar when no periods are known.
QChar TActivityProfileForm::PeriodLetter(TDateTime barEnd) const
{
    const int64_t seconds = DateTimeToSeconds(barEnd);
    const int64_t minute = (seconds % SecsPerDay) / 60;
    if (seconds / SecsPerDay != DayOf(FAttributes->LastDate) || minute == 0 || FPeriods.empty())
        return OtherDay;
    // Everything up to the first end minute shares A, including bars from before the session.
    if (minute <= FPeriods.front())
        return 'A';
    // Finds the last period that ended before this bar's end. With periods 570 to 960 in steps of
    // 30, a bar ending at 600 stops at index 0 and gets B, one at 960 stops at 12 and gets N; one
    // at 990 stays at the last index and gets no letter.
    int i = int(FPeriods.size()) - 1;
    while (i > 0 && FPeriods[size_t(i)] >= minute)
        --i;
    if (i < int(FPeriods.size()) - 1)
        return QChar(66 + i);
    return OtherDay; // after the last period's end
}

// The bar under a cell, or null. Rows run against the price list: of 10 rows, row 0 shows price 9
// and row 9 price 0. Rows is the count of the last reset and the list may have changed since, so
// the index is checked against both ends.
TAPSBar* TActivityProfileForm::BarAt(int row, int column) const
{
    const int p = FModel->Rows - 1 - row;
    const int k = column - FixedColumnCount;
    if (row < 0 || p < 0 || p >= FStorage.Prices.Count() || k < 0)
        return nullptr;
    const TAPSPrice& price = *FStorage.Prices.GetItem(p);
    return k < int(price.Bars.size()) ? price.Bars[size_t(k)] : nullptr;
}

QString TActivityProfileForm::CellText(int row, int column) const
{
    const int p = FModel->Rows - 1 - row;
    if (row < 0 || p < 0 || p >= FStorage.Prices.Count())
        return {};
    const TAPSPrice& price = *FStorage.Prices.GetItem(p);
    if (column == 0)
        return PriceText(FPriceScale, price.Price);
    if (column == 1) {
        // Summed at every call, so the cell needs no update of its own when trades are added to
        // the price.
        int64_t sum = 0;
        for (const TAPSTick* t : price.Ticks)
            sum += t->Volume;
        return QString::number(sum);
    }
    const TAPSBar* bar = BarAt(row, column);
    return bar ? QString(PeriodLetter(bar->DateTime)) : QString();
}

// Decides the colors in layers, later ones winning: the window's colors, then the price columns or
// the paint type, and last the cell under the mouse.
TActivityProfileForm::TCellLook TActivityProfileForm::CellLook(int row, int column) const
{
    const TAPFAttributes& a = *FAttributes;
    TCellLook look{Qc(a.GetBkgColor()), Qc(a.TextColor), false};
    const int p = FModel->Rows - 1 - row;
    if (row < 0 || p < 0 || p >= FStorage.Prices.Count())
        return look;
    const TAPSPrice& price = *FStorage.Prices.GetItem(p);
    if (column < FixedColumnCount) {
        if (a.HighlightPrices && FHoverBar) {
            if (row == FHoverRow)
                look.Background = Qc(a.RowHighlightColor());
            else if (std::find(price.Bars.begin(), price.Bars.end(), FHoverBar) != price.Bars.end())
                look.Background = Qc(a.BarHighlightColor());
        }
        if (column == 0 && FTraded.count(price.Price)) {
            look.Text = Qt::white;
            look.Bold = true;
        }
        return look;
    }
    const TAPSBar* bar = BarAt(row, column);
    if (!bar)
        return look;
    look.Bold = true;
    const bool hovered = a.HighlightBars && bar == FHoverBar;
    const QChar letter = PeriodLetter(bar->DateTime);
    const int periods = std::max<int>(1, int(FPeriods.size()));
    auto set = [&](TColor cell, TColor text) {
        look.Background = Qc(cell);
        look.Text = Qc(text);
    };
    switch (a.PaintType) {
    case TAPFAttributes::ctNone:
        if (hovered)
            look.Background = Qc(a.BarHighlightColor());
        break;
    case TAPFAttributes::ctMonochrome:
        hovered ? set(MakeColor(0xFFFFFF), clBlack) : set(clBlack, MakeColor(0xFFFFFF));
        break;
    case TAPFAttributes::ctGrayScale:
        if (hovered)
            set(MakeColor(0xFFFFFF), clBlack);
        else if (letter == OtherDay)
            set(MakeColor(0x404040), ContrastTextColor(MakeColor(0x404040)));
        else {
            // Letters step evenly from dark to light. With 14 periods the step is 191 / 14 = 13,
            // so A adds 13 to 0x40 and N adds 182; the total stays within 255, since a letter's
            // number does not exceed the number of periods.
            const int r = (255 - 64) / periods * (letter.unicode() - 64);
            set(OffsetColor(MakeColor(0x404040), r, r, r), MakeColor(0xFFFFFF));
        }
        break;
    case TAPFAttributes::ctColorScale:
        if (hovered)
            set(MakeColor(0x808080), MakeColor(0xFFFFFF));
        else if (letter == OtherDay)
            set(MakeColor(0xEAEAEA), ContrastTextColor(MakeColor(0xEAEAEA)));
        else {
            // The hue goes round the 240 steps at a fixed, light luminance. With 14 periods the
            // step is 17: A has hue 0, C has 34 and N 221, still short of a full turn.
            const TColor cell = ColorHLSToRGB((letter.unicode() - 65) * (240 / periods), 210, 240);
            set(cell, ContrastTextColor(cell));
        }
        break;
    }
    if (row == FHoverRow && column == FHoverColumn) {
        look.Background = QApplication::palette().color(QPalette::Highlight);
        look.Text = QApplication::palette().color(QPalette::HighlightedText);
    }
    return look;
}

void TActivityProfileForm::SetHover(int row, int column)
{
    TAPSBar* bar = FPopupActive ? nullptr : BarAt(row, column);
    const int newRow = bar ? row : -1;
    const int newColumn = bar ? column : -1;
    // Set even when the cell is the same, because a rebuild can put another bar there.
    FHoverBar = bar;
    if (newRow == FHoverRow && newColumn == FHoverColumn)
        return;
    FHoverRow = newRow;
    FHoverColumn = newColumn;
    grdPrices->viewport()->update();
    if (bar)
        grdPrices->viewport()->setCursor(Qt::CrossCursor);
    else
        grdPrices->viewport()->unsetCursor();
}

QString TActivityProfileForm::HintText() const
{
    if (!FHoverBar)
        return {};
    const TDateTime t = ConvertZoneTime(FTimeZone, -1, FHoverBar->DateTime);
    QString interval;
    if (FHoverBar->DateTime != 0) {
        auto hm = [](TDateTime v) {
            int h, m, s, ms;
            DecodeTime(v, h, m, s, ms);
            return QString::asprintf("%02d:%02d", h, m);
        };
        // DateTime is the end of the bar, so a bar that ends at 10:00 reads 09:30 - 10:00. A bar
        // without a time leaves the interval blank.
        interval = hm(t - 30.0 / MinsPerDay) + " - " + hm(t);
    }
    return QString("Date: %1\nInterval: %2\nHigh: %3\nLow: %4")
        .arg(DateToStr(t), interval, PriceText(FPriceScale, FHoverBar->High), PriceText(FPriceScale, FHoverBar->Low));
}

void TActivityProfileForm::TimerPaintTimer()
{
    if (FTraded.empty())
        return;
    const uint64_t now = MarketTickCount();
    std::erase_if(FTraded, [now](const auto& mark) { return now - mark.second > TradedMarkTime; });
    grdPrices->viewport()->update();
}

bool TActivityProfileForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != grdPrices->viewport())
        return TWorkspaceForm::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        const QModelIndex at = grdPrices->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        SetHover(at.isValid() ? at.row() : -1, at.isValid() ? at.column() : -1);
        break;
    }
    case QEvent::Leave:
        SetHover(-1, -1);
        QToolTip::hideText();
        break;
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = HintText();
        if (FAttributes->ShowHint && !text.isEmpty() && !FPopupActive)
            QToolTip::showText(help->globalPos() + QPoint(5, 5), text, grdPrices->viewport());
        else
            QToolTip::hideText();
        // Handled here; the view would otherwise look for a tool tip of its own.
        return true;
    }
    case QEvent::MouseButtonPress:
        if (QWidget* frame = WindowFrame(this))
            frame->raise();
        break;
    case QEvent::ContextMenu:
        // The menu is looked up by name in the top-level window; when there is none, the event
        // takes its usual way.
        if (QMenu* menu = window()->findChild<QMenu*>("pmnActivityProfile")) {
            // exec runs its own event loop, so mouse moves can still arrive here; the flag keeps
            // them from setting a hover until the menu closes.
            FPopupActive = true;
            SetHover(-1, -1);
            menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
            FPopupActive = false;
            return true;
        }
        break;
    default: break;
    }
    return TWorkspaceForm::eventFilter(watched, event);
}

// ---- settings and workspace

void TActivityProfileForm::ApplyAttributes(const TAPFAttributes& attributes, bool checkDates)
{
    // Compared before Assign overwrites the old dates, and by whole days, so a different time of
    // day loads nothing again.
    const bool datesChanged = checkDates && (DayOf(attributes.FirstDate) != DayOf(FAttributes->FirstDate) ||
                                             DayOf(attributes.LastDate) != DayOf(FAttributes->LastDate));
    FAttributes->Assign(attributes);
    ApplyColors();
    if (datesChanged) {
        ClearGrid();
        FStorage.Clear();
        StartLoading(1);
    }
    FModified = true;
}

void TActivityProfileForm::resizeEvent(QResizeEvent* event)
{
    TWorkspaceForm::resizeEvent(event);
    FModified = true;
}

void TActivityProfileForm::moveEvent(QMoveEvent* event)
{
    TWorkspaceForm::moveEvent(event);
    FModified = true;
}

void TActivityProfileForm::SaveToStream(TStream& stream)
{
    // LoadFromStream reads in this same order: base, attributes, symbols.
    TWorkspaceForm::SaveToStream(stream);
    WritePersistent(stream, FAttributes.get());
    WritePersistent(stream, &FSymbols);
}

void TActivityProfileForm::LoadFromStream(TStream& stream)
{
    TWorkspaceForm::LoadFromStream(stream);
    TAPFAttributes attributes;
    ReadPersistent(stream, &attributes);
    // Dates are not checked here, as AddSymbols below leads to the loading; a load now would use
    // the symbol shown before.
    ApplyAttributes(attributes, false);
    TAPFSymbols read;
    ReadPersistent(stream, &read);
    TSymbols symbols;
    for (int i = 0; i < read.Items().Count(); ++i) {
        auto* item = static_cast<TAPFSymbol*>(read.Items().Item(i));
        TSymbol& s = symbols.Add();
        s.Ident = item->Ident.toStdString();
        s.DataFeed = item->DataFeed.toStdString();
    }
    AddSymbols(symbols);
}

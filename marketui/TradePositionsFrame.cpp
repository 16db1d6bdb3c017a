/*
 * Keeps a gauge per symbol of the chosen account in step with the position collection, the frame's
 * size and the quote feed. Collection notices, resizes and account changes lead to Rebuild, which
 * drops stale gauges, adds missing ones, re-sorts the symbol list, lays the gauges out and then
 * adjusts the subscriptions. Quotes take another path: ContainerReceiveTick merges them into the
 * gauge's stored tick, UpdateGauge turns that into percentages and Rescale fits the common scale.
 * Scrolling just changes FFirstIdent and calls ArrangeGauges. FIdents must match FGauges before
 * ArrangeGauges runs, since it looks up a gauge for each name without checking the result.
 */
#include "marketui/TradePositionsFrame.h"

#include "base/controls/XvBarIndicator.h"
#include "core/host/DataFeedContainer.h"
#include "marketui/MarketKit.h"
#include "marketui/NewsKit.h"
#include "platform/ExceptionHandler.h"

#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const QString CloseHigh = QStringLiteral("CloseHigh");
const QString OpenLast = QStringLiteral("OpenLast");
// Label positions in percent of the gauge width.
constexpr int SymbolLabelAt = 5;
constexpr int ValueLabelAt = 65;

std::string SymbolOf(const TTradePosition& p)
{
    // The length is bounded by the array, so a symbol that fills it without a terminating zero is
    // still read correctly.
    return std::string(p.Symbol, strnlen(p.Symbol, sizeof p.Symbol));
}

QString Q(const std::string& s)
{
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

// The one order used for sorting FIdents, for the binary searches in it and for equality; a search
// with another order could miss names that are there.
int CompareIdents(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive);
}

} // namespace

// ---------------------------------------------------------------------------
// TOPFBarIndicator

TOPFBarIndicator::TOPFBarIndicator(TTradePositionItem* position, QWidget* owner) : Position(position), Gauge(nullptr)
{
    // Checked before the gauge is made: a constructor that throws never runs its destructor, so
    // the gauge would stay behind as a child of owner.
    if (!position)
        throw EOPFBarIndicator("Cannot create TOPFBarIndicator: open position is null");
    Gauge = new TXvBarIndicator(owner);
    // UpdateGauge finds both bars again by these names, so they must exist before the first tick.
    Gauge->Bars()->Add(CloseHigh, MakeColor(0xFFFFFF), 0);
    Gauge->Bars()->Add(OpenLast, MakeColor(0xFFFFFF), 0);
    ClearTickData(Tick);
}

TOPFBarIndicator::~TOPFBarIndicator()
{
    // A deleted child widget leaves its parent's list, so the owner does not free it again.
    delete Gauge;
}

std::string TOPFBarIndicator::Ident() const
{
    return SymbolOf(Position->Data);
}

// ---------------------------------------------------------------------------
// TOPFBarIndicators

int TOPFBarIndicators::IndexOfIdent(const std::string& ident) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameTradeText(GetItem(i)->Ident(), ident))
            return i;
    return -1;
}

TOPFBarIndicator* TOPFBarIndicators::Add(TTradePositionItem* position)
{
    // A null position counts as an empty ident, so it raises EOPFBarIndicators here and never
    // reaches the item's constructor.
    const std::string ident = position ? SymbolOf(position->Data) : std::string();
    if (ident.empty())
        throw EOPFBarIndicators("Cannot add indicator: ident is empty");
    if (IndexOfIdent(ident) >= 0)
        throw EOPFBarIndicators("Cannot add indicator: ident '" + ident + "' already exists");
    // Until the list takes it, the item belongs to this pointer; an exception from SetLabel frees
    // the gauge and leaves the list as it was.
    auto item = std::make_unique<TOPFBarIndicator>(position, FOwner);
    item->Gauge->SetLabel(Q(ident), SymbolLabelAt);
    FItems.push_back(std::move(item));
    return FItems.back().get();
}

void TOPFBarIndicators::Delete(int index)
{
    // The index must be in range. Erasing frees the gauge too and moves the later items down by
    // one.
    FItems.erase(FItems.begin() + index);
}

void TOPFBarIndicators::Rescale()
{
    // Starting at 0 keeps the zero line inside the scale. Bars from -0.8 to 1.5 on one gauge and
    // from 0 to 3 on another give both the scale -0.8 to 3.
    double most = 0, least = 0;
    for (const auto& item : FItems) {
        most = std::max(most, item->Gauge->Bars()->MaxValue());
        least = std::min(least, item->Gauge->Bars()->MinValue());
    }
    for (const auto& item : FItems) {
        item->Gauge->BeginUpdate();
        item->Gauge->SetScaleMax(most);
        item->Gauge->SetScaleMin(least);
        item->Gauge->EndUpdate();
    }
}

// ---------------------------------------------------------------------------
// TTradePositionsFrame

TTradePositionsFrame::TTradePositionsFrame(QWidget* parent)
    : QWidget(parent), FGauges(std::make_unique<TOPFBarIndicators>(this)), DefaultIndicator(new TXvBarIndicator(this)),
      btnScrollUp(new QToolButton(this)), btnScrollDown(new QToolButton(this)), TimerScroll(new QTimer(this)),
      FContainer(new TDataFeedContainer(this))
{
    setObjectName("TradePositionsFrame");
    resize(226, 122);
    QFont font("Tahoma");
    font.setPixelSize(9);
    setFont(font);

    // The template every gauge copies its look and its click from.
    DefaultIndicator->setObjectName("DefaultIndicator");
    DefaultIndicator->hide();
    DefaultIndicator->resize(171, 15);
    QFont bold("Tahoma");
    bold.setPixelSize(8);
    bold.setBold(true);
    DefaultIndicator->setFont(bold);
    DefaultIndicator->SetIndicatorFont(bold);
    DefaultIndicator->SetScaleMax(100);
    DefaultIndicator->SetScaleMin(-100);
    DefaultIndicator->SetLabelMaxWidth(40);
    DefaultIndicator->SetLabelMinWidth(40);
    DefaultIndicator->SetLabelMaxMinGap(2);
    DefaultIndicator->SetLabelMaxMinType(ltColored);
    DefaultIndicator->SetIndicatorBorderColor(clGray);
    DefaultIndicator->SetIndicatorFrame(ifNone);
    DefaultIndicator->OnClick = [this](TXvBarIndicator* sender) { GaugeClick(sender); };

    const struct {
        QToolButton* Button;
        const char* Name;
        Qt::ArrowType Arrow;
        void (TTradePositionsFrame::*Scroll)();
    } buttons[] = {{btnScrollUp, "btnScrollUp", Qt::UpArrow, &TTradePositionsFrame::ScrollUp},
                   {btnScrollDown, "btnScrollDown", Qt::DownArrow, &TTradePositionsFrame::ScrollDown}};
    for (const auto& b : buttons) {
        b.Button->setObjectName(b.Name);
        b.Button->setArrowType(b.Arrow);
        b.Button->setAutoRaise(true);
        b.Button->setFixedSize(16, 14);
        b.Button->setEnabled(false);
        // The click comes on release and gives the single step of a short press. A button held for
        // 850 ms and still enabled scrolls at 600, 700 and 800 ms and once more when let go.
        connect(b.Button, &QToolButton::clicked, this, b.Scroll);
        // Held down, the button scrolls again after 600 ms, then every 100 ms.
        connect(b.Button, &QToolButton::pressed, this, [this, button = b.Button] {
            FRepeatButton = button;
            TimerScroll->setInterval(600);
            TimerScroll->start();
        });
        connect(b.Button, &QToolButton::released, this, [this] {
            TimerScroll->stop();
            FRepeatButton = nullptr;
        });
    }
    TimerScroll->setObjectName("TimerScroll");
    connect(TimerScroll, &QTimer::timeout, this, &TTradePositionsFrame::TimerScrollTimer);

    FContainer->setObjectName("Container");
    FContainer->OnReceiveTick = [this](TDataFeedContainer*, const std::string&, const std::string& ident, bool exists,
                                       const TTickData& data) { ContainerReceiveTick(ident, exists, data); };
    // Snapshots are merged like ticks. The handler is copied here, so it must be set first.
    FContainer->OnReceiveTickSnapshot = FContainer->OnReceiveTick;

    // A notice without a collection is ignored, so detaching in the destructor starts no rebuild
    // from here.
    FPositionsListener.OnCollection = [this](TTradePositionsListener* l) {
        if (l->Collection())
            SafeRebuild();
    };
    FPositionsListener.OnAdded = [this](TTradePositionItem* item) {
        if (item->Data.AccountGUID == FAccount)
            SafeRebuild();
    };
    // A gauge never outlives its item, whatever account the item has now.
    FPositionsListener.OnDeleted = [this](TTradePositionItem* item) {
        bool shown = false;
        for (int i = 0; i < FGauges->Count() && !shown; ++i)
            shown = FGauges->GetItem(i)->Position == item;
        if (shown || item->Data.AccountGUID == FAccount)
            SafeRebuild();
    };
    FPositionsListener.OnCleared = [this](TTradePositionCollection*) { SafeRebuild(); };
    // Attached last, so that any notice this brings finds the handlers, the buttons and the
    // container in place.
    FPositionsListener.SetCollection(&TradePositions());
}

TTradePositionsFrame::~TTradePositionsFrame()
{
    // Quotes end with the container; no cancel is sent for a closing frame.
    FPositionsListener.SetCollection(nullptr);
    // The container goes before the gauges, because its tick handler reads FGauges.
    delete FContainer;
    FGauges.reset();
}

void TTradePositionsFrame::SetAccount(const TGUID& account)
{
    if (account == FAccount)
        return;
    FAccount = account;
    // Not guarded as in SafeRebuild: a position without symbol raises its exception at the caller,
    // with the new account already stored.
    Rebuild();
}

void TTradePositionsFrame::SafeRebuild()
{
    // Listener notices come from whoever changed the collection; a position
    // without symbol is reported, not thrown back at it.
    try {
        Rebuild();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

void TTradePositionsFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    SafeRebuild();
}

void TTradePositionsFrame::Rebuild()
{
    // The buttons are placed before the layout, because ArrangeGauges keeps gauges off the up
    // button's rectangle. In a frame of 226 by 122 the down button lands at 210, 108 and the up
    // button at 194, 108.
    btnScrollDown->move(width() - btnScrollDown->width(), height() - btnScrollDown->height());
    btnScrollUp->move(btnScrollDown->x() - btnScrollUp->width(), height() - btnScrollUp->height());

    // A gauge stays while its own item is still a live position of the
    // account; items of a cleared collection are gone, so the gauge's item
    // is looked up by identity before it is read.
    const TTradePositionCollection& positions = TradePositions();
    // Runs backwards, since Delete moves the later gauges down.
    for (int i = FGauges->Count() - 1; i >= 0; --i) {
        TTradePositionItem* item = FGauges->GetItem(i)->Position;
        bool kept = false;
        for (int j = 0; j < positions.Count() && !kept; ++j)
            kept = positions.GetItem(j) == item;
        if (!kept || !item->Live || item->Data.AccountGUID != FAccount)
            FGauges->Delete(i);
    }

    // A failed Add is kept and thrown again at the very end, so the layout and the subscriptions
    // still match the gauges made so far.
    std::exception_ptr failure;
    QStringList added;
    if (FAccount != TGUID{})
        for (int i = 0; i < positions.Count(); ++i) {
            TTradePositionItem* item = positions.GetItem(i);
            // Of two live positions with one symbol, the first in the collection gets the gauge.
            // When that one goes, the loop above drops its gauge and this loop makes a new one for
            // the other in the same pass.
            if (!item->Live || item->Data.AccountGUID != FAccount || FGauges->IndexOfIdent(SymbolOf(item->Data)) >= 0)
                continue;
            try {
                TXvBarIndicator* gauge = FGauges->Add(item)->Gauge;
                gauge->Assign(*DefaultIndicator);
                gauge->setFont(DefaultIndicator->font());
                gauge->resize(DefaultIndicator->size());
                gauge->lower(); // the scroll buttons stay on top
                added << Q(SymbolOf(item->Data));
            } catch (const EOPFBarIndicators&) {
                failure = std::current_exception();
                break;
            }
        }
    RebuildIdents();
    ArrangeGauges();

    const std::string feed = OnlineFeedName();
    for (int i = FSubscribed.size() - 1; i >= 0; --i)
        if (FGauges->IndexOfIdent(FSubscribed[i].toStdString()) < 0) {
            // Without a feed there is nothing to cancel, but the name still leaves the list, so a
            // later gauge of that symbol subscribes anew.
            if (!feed.empty())
                FContainer->CancelTick(feed, FSubscribed[i].toStdString());
            FSubscribed.removeAt(i);
        }
    // Names enter FSubscribed only when a feed is there; otherwise a later Rebuild tries again for
    // the same gauges.
    if (!feed.empty())
        for (int i = 0; i < FGauges->Count(); ++i) {
            const std::string ident = FGauges->GetItem(i)->Ident();
            if (!FSubscribed.contains(Q(ident), Qt::CaseInsensitive)) {
                FContainer->RequestSnapshot(feed, ident);
                FContainer->RequestTick(feed, ident);
                FSubscribed << Q(ident);
            } else if (added.contains(Q(ident), Qt::CaseInsensitive)) {
                // A new gauge of a symbol still subscribed starts without
                // the day's open and close: the snapshot brings them.
                FContainer->RequestSnapshot(feed, ident);
            }
        }
    if (failure)
        std::rethrow_exception(failure);
}

void TTradePositionsFrame::RebuildIdents()
{
    FIdents.clear();
    for (int i = 0; i < FGauges->Count(); ++i) {
        const QString ident = Q(FGauges->GetItem(i)->Ident());
        // Each name goes straight to its sorted place: gauges B, C, A give A, B, C. A name already
        // there, ignoring case, is not added twice.
        const auto at = std::lower_bound(FIdents.begin(), FIdents.end(), ident,
                                         [](const QString& a, const QString& b) { return CompareIdents(a, b) < 0; });
        if (at == FIdents.end() || CompareIdents(*at, ident) != 0)
            FIdents.insert(at, ident);
    }
}

int TTradePositionsFrame::NearestIdent(const QString& ident, int mode) const
{
    // Finds the first name not below ident. In the list A, C, E the ident C gives A for mode 0 and
    // E for mode 1. The absent D already points at E, so mode 1 does not step further, while modes
    // 0 and 2 give C.
    const auto at = std::lower_bound(FIdents.begin(), FIdents.end(), ident,
                                     [](const QString& a, const QString& b) { return CompareIdents(a, b) < 0; });
    const bool found = at != FIdents.end() && CompareIdents(*at, ident) == 0;
    int index = int(at - FIdents.begin());
    if (mode == 0 || mode == 2)
        --index;
    else if (mode == 1 && found)
        ++index;
    if (mode == 2 && index == -1 && found)
        ++index;
    // The inner max keeps the upper bound from falling below 0 for an empty list. The 0 returned
    // then is no valid index, so callers check for an empty list first.
    return std::clamp(index, 0, std::max(0, int(FIdents.size()) - 1));
}

void TTradePositionsFrame::ArrangeGauges()
{
    const int count = FGauges->Count();
    if (count == 0) {
        btnScrollUp->setEnabled(false);
        btnScrollDown->setEnabled(false);
        return;
    }
    const int w = DefaultIndicator->width(), h = DefaultIndicator->height();
    const int cw = width(), ch = height();
    const QRect upButton = btnScrollUp->geometry();
    // One gap is added because the last column needs none after it. With gauges of 171 by 15, a
    // frame of 226 by 122 holds 231 / 176 = 1 column and 127 / 20 = 6 rows.
    const int cols = (cw + GapX) / (w + GapX);
    const int rows = (ch + GapY) / (h + GapY);
    int capacity = cols * rows;
    // The last cell is lost when the up button covers it. At 360 by 122 there are 2 columns of 6;
    // the last cell starts at 176, 100 and meets the button at 328, 108, which leaves 11.
    if (capacity > 0 && QRect((cols - 1) * (w + GapX), (rows - 1) * (h + GapY), w, h).intersects(upButton))
        --capacity;

    int first = -1;
    for (int i = 0; i < FIdents.size() && first < 0; ++i)
        if (CompareIdents(FIdents[i], FFirstIdent) == 0)
            first = i;
    if (FFirstIdent.isEmpty()) {
        FFirstIdent = FIdents.value(0);
        first = 0;
    } else if (first < 0) {
        // The remembered symbol has lost its gauge, so the view starts at its predecessor, or at
        // the first name when there is none.
        first = NearestIdent(FFirstIdent, 2);
    }
    // Avoids empty cells at the end. With 10 gauges, room for 6 and first at 7, just 3 would show,
    // so first moves back to 4.
    if (capacity >= count)
        first = 0;
    else if (count - first < capacity)
        first = count - capacity;

    int x = 0, y = 0;
    bool placed = false;
    for (int i = 0; i < FIdents.size(); ++i) {
        TXvBarIndicator* gauge = FGauges->GetItem(FGauges->IndexOfIdent(FIdents[i].toStdString()))->Gauge;
        if (i < first) {
            gauge->hide();
            continue;
        }
        // Fills a column from top to bottom, then starts the next one; the first gauge shown stays
        // at 0, 0.
        if (placed) {
            y += h + GapY;
            if (y + h > ch) {
                y = 0;
                x += w + GapX;
            }
        }
        placed = true;
        const QRect cell(x, y, w, h);
        const bool visible = x + w <= cw && y + h <= ch && !cell.intersects(upButton);
        if (visible) {
            gauge->setGeometry(cell);
            // Remembers the gauge that really stands at the top left, so the next scroll step
            // starts from what is seen even after first was moved.
            if (x == 0 && y == 0)
                FFirstIdent = FIdents[i];
        }
        gauge->setVisible(visible);
    }
    const auto shown = [this](const QString& ident) {
        // isHidden tells what was set on the gauge itself; isVisible would also be false while the
        // frame is not yet shown.
        return !FGauges->GetItem(FGauges->IndexOfIdent(ident.toStdString()))->Gauge->isHidden();
    };
    btnScrollUp->setEnabled(!shown(FIdents.first()));
    btnScrollDown->setEnabled(!shown(FIdents.last()));
}

void TTradePositionsFrame::ScrollUp()
{
    if (FIdents.isEmpty())
        return;
    FFirstIdent = FIdents[NearestIdent(FFirstIdent, 0)];
    ArrangeGauges();
}

void TTradePositionsFrame::ScrollDown()
{
    if (FIdents.isEmpty())
        return;
    // Near the end ArrangeGauges moves the start back to the last full view, so further steps
    // change nothing.
    FFirstIdent = FIdents[NearestIdent(FFirstIdent, 1)];
    ArrangeGauges();
}

void TTradePositionsFrame::TimerScrollTimer()
{
    if (!FRepeatButton) {
        TimerScroll->stop();
        return;
    }
    TimerScroll->setInterval(100);
    if (FRepeatButton == btnScrollUp)
        ScrollUp();
    else
        ScrollDown();
}

void TTradePositionsFrame::ContainerReceiveTick(const std::string& ident, bool exists, const TTickData& data)
{
    // Quotes can arrive for a symbol whose gauge is already gone; they are dropped.
    const int index = FGauges->IndexOfIdent(ident);
    if (!exists || index < 0)
        return;
    TOPFBarIndicator& item = *FGauges->GetItem(index);
    bool copied = false;
    // The record is packed: its fields are read by value.
    const auto copy = [&copied](double from, double& to) {
        if (!std::isnan(from)) {
            to = from;
            copied = true;
        }
    };
    // Locals are needed because copy writes through a double reference, which cannot bind to a
    // packed field. A NaN leaves the old value: a tick with just Last 105 still uses the stored
    // Open.
    double previousClose = item.Tick.PreviousClose, high = item.Tick.High, open = item.Tick.Open, last = item.Tick.Last;
    copy(data.PreviousClose, previousClose);
    copy(data.High, high);
    copy(data.Open, open);
    copy(data.Last, last);
    if (!copied)
        return;
    item.Tick.PreviousClose = previousClose;
    item.Tick.High = high;
    item.Tick.Open = open;
    item.Tick.Last = last;
    UpdateGauge(item);
    // One new value can move the common limits, so all gauges are rescaled, after the bars are
    // set.
    FGauges->Rescale();
}

void TTradePositionsFrame::UpdateGauge(TOPFBarIndicator& item)
{
    TXvBarIndicator& gauge = *item.Gauge;
    TBars& bars = *gauge.Bars();
    const double previousClose = item.Tick.PreviousClose, high = item.Tick.High, open = item.Tick.Open,
                 last = item.Tick.Last;
    gauge.BeginUpdate();
    TBar* closeHigh = bars.GetItem(bars.IndexOf(CloseHigh));
    closeHigh->SetValue(std::isnan(high) || !HasValue(previousClose) ? 0
                                                                     : (high - previousClose) / previousClose * 100);
    TBar* openLast = bars.GetItem(bars.IndexOf(OpenLast));
    if (std::isnan(last) || !HasValue(open)) {
        openLast->SetValue(0);
        gauge.SetLabel(QString(), ValueLabelAt);
    } else {
        // Last 98 with open 100 gives -2, a red bar and "-2.00"; last 105 gives "+5.00" in lime.
        // Exactly 0 is lime without a sign.
        const double value = (last - open) / open * 100;
        openLast->SetValue(value);
        openLast->SetColor(value >= 0 ? clLime : clRed);
        gauge.SetLabel((value > 0 ? "+" : "") + QString::asprintf("%.2f", value), ValueLabelAt);
    }
    gauge.EndUpdate();
}

void TTradePositionsFrame::GaugeClick(TXvBarIndicator* sender)
{
    for (int i = 0; i < FGauges->Count(); ++i)
        if (FGauges->GetItem(i)->Gauge == sender) {
            if (OnPositionClick)
                OnPositionClick(FGauges->GetItem(i)->Position->Data);
            // Leaves at once, because the click handler may change the account and so replace the
            // gauges this loop walks over.
            return;
        }
}

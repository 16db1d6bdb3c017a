/*
 * Runs a scrolling quote strip: a frame that subscribes to symbols and draws their ticks, and a
 * workspace window that hosts the frame and saves it. AddSymbols enters a symbol in FSymbols,
 * makes its record in FTicks and its strip item, and then requests data; ContainerReceiveTick
 * merges arriving ticks into the record, and UpdateItem copies that to the item. Settings travel
 * as a TTickerScrollAttributes, from stored defaults, the properties dialog or a saved layout, and
 * PutOnTicker pushes them to the widget. ApplySettings is the common entry for the dialog and the
 * layout.
 */
#include "marketui/TickerScrollForm.h"

#include "base/Carrier.h"
#include "base/controls/QvPaintStyle.h"
#include "chartui/ChartMainWindow.h"
#include "core/MainDataModule.h"
#include "core/WindowHelpers.h"
#include "core/Workspace.h"
#include "core/host/DataFeedContainer.h"
#include "marketui/MarketKit.h"
#include "marketui/NewsKit.h"
#include "marketui/SchemeGrid.h"
#include "marketui/SymbolDrop.h"
#include "marketui/TickerScrollPropertiesForm.h"
#include "platform/SettingsStore.h"
#include "platform/Stream.h"

#include <QContextMenuEvent>
#include <QApplication>
#include <QFontMetrics>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Key puts this in front of a setting's name. ReadDefaults and WriteDefaults both go through it,
// so the two sides stay on the same keys.
const char* const DefaultsSection = "QuoteTicker\\";

std::string Key(const char* name)
{
    return std::string(DefaultsSection) + name;
}

bool SameText(const std::string& a, const std::string& b)
{
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

} // namespace

// ---- attributes

TTickerScrollAttributes::TTickerScrollAttributes(QObject* parent) : TPersistent(parent)
{
}

// The reverse of the flag tests in Assign from a ticker; a field added to one needs its
// counterpart in the other.
TQuoteTickerFields TTickerScrollAttributes::Fields() const
{
    return TQuoteTickerFields((LastVisible ? qtfPrice : 0) | (VolumeVisible ? qtfVolume : 0) |
                              (NetChgVisible ? qtfNetChange : 0) | (NetPerVisible ? qtfNetChangePercent : 0));
}

// Copies member by member, so a new attribute must be added here too. Otherwise it is lost on its
// way through ApplySettings and SaveToStream, which both rely on this copy.
void TTickerScrollAttributes::Assign(const TTickerScrollAttributes& s)
{
    BkgColor = s.BkgColor;
    SymColor = s.SymColor;
    VolColor = s.VolColor;
    UpColor = s.UpColor;
    DownColor = s.DownColor;
    StayColor = s.StayColor;
    Font.Assign(s.Font);
    LastVisible = s.LastVisible;
    VolumeVisible = s.VolumeVisible;
    NetChgVisible = s.NetChgVisible;
    NetPerVisible = s.NetPerVisible;
    ScrollMode = s.ScrollMode;
    ScrollSpeed = s.ScrollSpeed;
    TickHandlingMode = s.TickHandlingMode;
    TickHandlingTime = s.TickHandlingTime;
    CommonColor = s.CommonColor;
}

// Takes over only what is read from the widget here: font, background, common colour and the
// visible fields. The other members keep their values.
void TTickerScrollAttributes::Assign(const TQuoteTicker& ticker)
{
    FontFromQFont(Font, ticker.font());
    BkgColor = ticker.Color();
    CommonColor = ticker.CommonColor;
    LastVisible = ticker.Fields() & qtfPrice;
    VolumeVisible = ticker.Fields() & qtfVolume;
    NetChgVisible = ticker.Fields() & qtfNetChange;
    NetPerVisible = ticker.Fields() & qtfNetChangePercent;
}

// Passes the current value as the fallback for each read, so the caller's settings before the call
// serve as the defaults for what the store lacks.
void TTickerScrollAttributes::ReadDefaults(const TSettingsStore& store)
{
    auto color = [&](const char* name, TColor& c) { c = TColor(store.ReadInteger(Key(name), c)); };
    color("BkgColor", BkgColor);
    color("SymColor", SymColor);
    color("VolColor", VolColor);
    color("UpColor", UpColor);
    color("DownColor", DownColor);
    color("StayColor", StayColor);
    LastVisible = store.ReadBool(Key("LastVisible"), LastVisible);
    VolumeVisible = store.ReadBool(Key("VolumeVisible"), VolumeVisible);
    NetChgVisible = store.ReadBool(Key("NetChgVisible"), NetChgVisible);
    NetPerVisible = store.ReadBool(Key("NetPerVisible"), NetPerVisible);
    SetScrollSpeed(store.ReadInteger(Key("ScrollSpeed"), ScrollSpeed));
    CommonColor = store.ReadBool(Key("CommonColor"), CommonColor);
    ReadDefaultFont(store, Key("Font"), Font);
}

void TTickerScrollAttributes::WriteDefaults(TSettingsStore& store) const
{
    store.WriteInteger(Key("BkgColor"), BkgColor);
    store.WriteInteger(Key("SymColor"), SymColor);
    store.WriteInteger(Key("VolColor"), VolColor);
    store.WriteInteger(Key("UpColor"), UpColor);
    store.WriteInteger(Key("DownColor"), DownColor);
    store.WriteInteger(Key("StayColor"), StayColor);
    store.WriteInteger(Key("ScrollSpeed"), ScrollSpeed);
    store.WriteBool(Key("LastVisible"), LastVisible);
    store.WriteBool(Key("VolumeVisible"), VolumeVisible);
    store.WriteBool(Key("NetChgVisible"), NetChgVisible);
    store.WriteBool(Key("NetPerVisible"), NetPerVisible);
    store.WriteBool(Key("CommonColor"), CommonColor);
    WriteDefaultFont(store, Key("Font"), Font);
}

// ---- symbol list

TTickerSymbolList::TTickerSymbolList(QObject* parent)
    : TPersistent(parent), FItems(TCollection::Of<TTickerSymbolItem>(this))
{
}

// Replaces the whole contents, so the list can be filled again without keeping old entries.
void TTickerSymbolList::From(const TSymbols& symbols)
{
    FItems->Clear();
    for (int i = 0; i < symbols.Count(); ++i) {
        auto* item = static_cast<TTickerSymbolItem*>(FItems->Add());
        item->Ident = QString::fromStdString(symbols.GetItem(i).Ident);
        item->DataFeed = QString::fromStdString(symbols.GetItem(i).DataFeed);
    }
}

// Clears the target first; symbols the caller had in it do not survive.
void TTickerSymbolList::To(TSymbols& symbols) const
{
    symbols.Clear();
    for (int i = 0; i < FItems->Count(); ++i) {
        TSymbol& s = symbols.Add();
        s.Ident = FItems->ItemAs<TTickerSymbolItem>(i)->Ident.toStdString();
        s.DataFeed = FItems->ItemAs<TTickerSymbolItem>(i)->DataFeed.toStdString();
    }
}

// ---- frame

TTickerScrollFrame::TTickerScrollFrame(QWidget* parent)
    : QWidget(parent), XvScrollLabel(new TQuoteTicker(this)), FContainer(new TDataFeedContainer(this)),
      Timer1(new QTimer(this))
{
    setObjectName("TickerScrollFrame1");
    setAutoFillBackground(true);
    resize(535, 99);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(XvScrollLabel);
    XvScrollLabel->setObjectName("XvScrollLabel");
    QFont f("MS Sans Serif");
    f.setPixelSize(11);
    f.setBold(true);
    XvScrollLabel->SetTickerFont(f);
    XvScrollLabel->SetActive(true);
    FDrop = new TSymbolDropFilter(XvScrollLabel, this, [this](const TSymbols& s) { AddSymbols(s); });

    // Three layers, the later winning: the widget's own settings, a black background, then the
    // stored defaults. PutOnTicker comes last because it reads the finished attributes.
    FAttributes.Assign(*XvScrollLabel);
    FAttributes.BkgColor = clBlack;
    FAttributes.ReadDefaults(*MarketDefaults());
    PutOnTicker();

    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TTickerScrollFrame::TickTimerFired);
    // Started whatever the handling mode is; the first firing of TickTimerFired ends it unless the
    // mode is thmTickByTime.
    Timer1->start();

    TDataFeedContainer& c = *FContainer;
    // The ticker shows each symbol's latest quote: one update per symbol and
    // round, however many ticks came.
    c.SetMergeTicks(true);
    // Snapshots and live ticks share one handler, so both are filtered and merged by the same
    // rules.
    c.OnReceiveTick = c.OnReceiveTickSnapshot = [this](TDataFeedContainer*, const std::string& feed,
                                                       const std::string& ident, bool exists, const TTickData& data) {
        ContainerReceiveTick(feed, ident, exists, data);
    };
    c.OnReceiveSymbolInfo = [this](TDataFeedContainer*, const std::string& feed, const std::string& ident,
                                   const TSymbolInfo& info) { ContainerReceiveSymbolInfo(feed, ident, info); };
}

TTickerScrollFrame::~TTickerScrollFrame()
{
    delete FContainer; // its subscriptions end before the ticks go
}

// Pushes the attributes to the strip. It has to be called after a change to FAttributes, as the
// ticker holds its own copies of the colours, font and fields.
void TTickerScrollFrame::PutOnTicker()
{
    TQuoteTicker& t = *XvScrollLabel;
    t.ScrollSpeed = FAttributes.ScrollSpeed;
    t.SetColor(FAttributes.BkgColor);
    // The frame fills its own background, so it gets the same colour as the strip inside it.
    QPalette p = palette();
    p.setColor(QPalette::Window, ColorToQColor(FAttributes.BkgColor));
    setPalette(p);
    t.SetTickerFont(FAttributes.Font.ToQFont());
    t.SymbolColor = FAttributes.SymColor;
    t.VolumeColor = FAttributes.VolColor;
    t.UpColor = FAttributes.UpColor;
    t.DownColor = FAttributes.DownColor;
    t.StayColor = FAttributes.StayColor;
    t.CommonColor = FAttributes.CommonColor;
    t.SetFields(FAttributes.Fields());
    t.update();
}

// Removes what is no longer wanted before adding what is new, so symbols in both lists keep their
// subscription, record and strip item. With A, B and C held and B and D given, C and A are
// removed, B is left alone and D is added.
void TTickerScrollFrame::ApplySettings(const TTickerScrollAttributes& attributes, const TSymbols& symbols)
{
    FAttributes.Assign(attributes);
    PutOnTicker();
    // Runs from the end, so that deleting entry i does not shift the entries still to be visited.
    for (int i = FSymbols.Count() - 1; i >= 0; --i) {
        const TSymbol s = FSymbols.GetItem(i);
        if (symbols.IndexOf(s.Ident, s.DataFeed) >= 0)
            continue;
        FContainer->CancelTick(s.DataFeed, s.Ident);
        const QString ident = QString::fromStdString(s.Ident);
        // Strip items are found by key, not by the shown text, which ContainerReceiveSymbolInfo
        // may have replaced with a name. The loop stops at the deletion because the later indexes
        // have shifted.
        for (int k = 0; k < XvScrollLabel->GetItemCount(); ++k)
            if (auto* item = dynamic_cast<TTextItem*>(XvScrollLabel->GetItem(k)); item && item->Key() == ident) {
                XvScrollLabel->DeleteItem(k);
                break;
            }
        // The record goes too, so a symbol added again starts afresh.
        std::erase_if(FTicks,
                      [&](const auto& t) { return SameText(t->Ident, s.Ident) && SameText(t->DataFeed, s.DataFeed); });
        FSymbols.Delete(i);
    }
    FSymbolCount = FSymbols.Count();
    // Symbols that survived the removal are skipped there as already present, so the full list can
    // be passed.
    AddSymbols(symbols);
    // QTimer takes an int. Without the cap, an unsigned time such as 3000000000 would turn
    // negative in the conversion.
    Timer1->setInterval(int(std::min<uint>(FAttributes.TickHandlingTime, INT32_MAX)));
    if (FAttributes.TickHandlingMode == TTickerScrollAttributes::thmTickByTime)
        Timer1->start();
    else
        Timer1->stop();
    if (FKeepsExternal)
        SaveExternalSymbols();
    if (OnChanged)
        OnChanged(this);
}

// Makes the record and its strip item together. The returned reference stays valid when FTicks
// grows, because the records are held by pointer; it ends when ApplySettings erases the record.
TSymbolTick& TTickerScrollFrame::AddTick(const std::string& ident, const std::string& dataFeed)
{
    auto tick = std::make_unique<TSymbolTick>();
    tick->Ident = ident;
    tick->DataFeed = dataFeed;
    ClearTickData(tick->Tick);
    FTicks.push_back(std::move(tick));
    XvScrollLabel->AddItem(std::make_unique<TTextItem>(QString::fromStdString(ident), 0, 0, 0, ps100th));
    return *FTicks.back();
}

// Compares ident and feed without regard to case and returns null when there is no record. The
// pointer is not owned by the caller.
TSymbolTick* TTickerScrollFrame::FindTick(const std::string& ident, const std::string& dataFeed) const
{
    for (const auto& t : FTicks)
        if (SameText(t->Ident, ident) && SameText(t->DataFeed, dataFeed))
            return t.get();
    return nullptr;
}

// Adds the symbols not yet held and subscribes to them; empty idents and pairs already in the list
// are passed over. It does not call OnChanged, so a caller that tracks changes has to do so
// itself.
void TTickerScrollFrame::AddSymbols(const TSymbols& symbols)
{
    const TTextItem* first = nullptr;
    for (int i = 0; i < symbols.Count(); ++i) {
        const TSymbol& s = symbols.GetItem(i);
        if (s.Ident.empty() || FSymbols.IndexOf(s.Ident, s.DataFeed) >= 0)
            continue;
        // Entered before data is requested: ContainerReceiveTick cancels the subscription of a
        // symbol missing from a non-empty list.
        FSymbols.Add() = s;
        FSymbolCount = FSymbols.Count();
        // A symbol the all-ticks mode showed keeps its record and item.
        if (!FindTick(s.Ident, s.DataFeed))
            AddTick(s.Ident, s.DataFeed);
        // Named at once where the feed knows the symbol (a local one).
        TSymbolInfo info{};
        // Comes after AddTick, since ContainerReceiveSymbolInfo ignores symbols that have no
        // record yet.
        if (FContainer->GetSymbolInfo(s.DataFeed, s.Ident, info))
            ContainerReceiveSymbolInfo(s.DataFeed, s.Ident, info);
        if (!first)
            first = XvScrollLabel->FindTextItem(QString::fromStdString(s.Ident));
        FContainer->RequestSymbolInfo(s.DataFeed, s.Ident);
        FContainer->RequestSnapshot(s.DataFeed, s.Ident);
        FContainer->RequestTick(s.DataFeed, s.Ident);
    }
    // The first symbol added comes into view, also one the strip showed
    // already, so the user sees it taken.
    if (first)
        XvScrollLabel->ShowItem(first);
    SaveExternalSymbols();
}

// Writes ident and feed in turn, each closed by a semicolon: A from feed F and B without a feed
// give "A;F;B;;". The empty feed keeps its place, so the pairs stay aligned. Nothing is written
// unless the frame keeps external symbols and the main data module exists.
void TTickerScrollFrame::SaveExternalSymbols()
{
    if (!FKeepsExternal || !MainDataModule)
        return;
    std::string text;
    for (int i = 0; i < FSymbols.Count(); ++i)
        text += FSymbols.GetItem(i).Ident + ";" + FSymbols.GetItem(i).DataFeed + ";";
    MainDataModule->stEnvironment().WriteString("ExternalQuoteTickerSymbols", text);
}

void TTickerScrollFrame::RequestTicks()
{
    for (int i = 0; i < FSymbols.Count(); ++i)
        FContainer->RequestTick(FSymbols.GetItem(i).DataFeed, FSymbols.GetItem(i).Ident);
}

// Stops the data only. Records and strip items stay with their last values, and RequestTicks can
// take up the same symbols again.
void TTickerScrollFrame::CancelTicks()
{
    for (int i = 0; i < FSymbols.Count(); ++i)
        FContainer->CancelTick(FSymbols.GetItem(i).DataFeed, FSymbols.GetItem(i).Ident);
}

// Merges a tick that may carry only some fields. The flags tell which ones count, and the rest of
// the record keeps its earlier values. Only a tick with a last price goes on to the strip.
void TTickerScrollFrame::ContainerReceiveTick(const std::string& dataFeed, const std::string& ident, bool exists,
                                              const TTickData& data)
{
    if (!exists)
        return;
    // An empty symbol list means that all symbols are shown, so the filter applies only when the
    // list has entries. A tick for a symbol since removed ends its subscription here.
    if (FSymbols.Count() > 0 && FSymbols.IndexOf(ident, dataFeed) < 0) {
        FContainer->CancelTick(dataFeed, ident);
        return;
    }
    TSymbolTick* tick = FindTick(ident, dataFeed);
    // Reached in the all-symbols mode, where the first tick of a symbol creates its record and
    // item.
    if (!tick) {
        tick = &AddTick(ident, dataFeed);
        FContainer->RequestSymbolInfo(dataFeed, ident);
    }
    if (data.Flags & tfTotalVolume)
        tick->Tick.TotalVolume = data.TotalVolume;
    if (data.Flags & tfTradeVolume)
        tick->Tick.TradeVolume = data.TradeVolume;
    // Merged before the last price, so that a tick carrying both is measured against its own
    // previous close.
    if ((data.Flags & tfPreviousClose) && Present(data.PreviousClose))
        tick->Tick.PreviousClose = data.PreviousClose;
    if ((data.Flags & tfLast) && Present(data.Last)) {
        // NAN stands for "not known". Setting it first keeps an old change from staying beside a
        // new price when there is no previous close.
        tick->NetChange = tick->PercentChange = NAN;
        tick->Tick.Last = data.Last;
        tick->Updated = true;
        const double close = tick->Tick.PreviousClose;
        // With a last price of 102 and a previous close of 100, the net change is 2 and the
        // percent change 2. A close of 0 still gives a net change, while the percentage stays NAN.
        if (Present(close)) {
            tick->NetChange = data.Last - close;
            // A zero previous close gives no percentage.
            if (close != 0)
                tick->PercentChange = tick->NetChange / close * 100;
        }
        UpdateItem(*tick);
    }
}

// Copies a record to its strip item, and does nothing when the strip has no item for the ident.
void TTickerScrollFrame::UpdateItem(const TSymbolTick& tick)
{
    TTextItem* item = XvScrollLabel->FindTextItem(QString::fromStdString(tick.Ident));
    if (!item)
        return;
    // A price scale of 255 in the record leaves the item's own scale as it is.
    if (tick.PriceScale != 255)
        item->SetPriceScale(TPriceScale(tick.PriceScale));
    item->SetLast(tick.Tick.Last);
    item->SetNetChange(tick.NetChange);
    item->SetPercentChange(tick.PercentChange);
    // Volumes arrive as floating point and are rounded, not cut off: 1234.6 shows as 1235. An
    // absent volume leaves the item's earlier one in place.
    if (Present(tick.Tick.TotalVolume))
        item->SetVolume(int64_t(std::nearbyint(tick.Tick.TotalVolume)));
}

void TTickerScrollFrame::ContainerReceiveSymbolInfo(const std::string& dataFeed, const std::string& ident,
                                                    const TSymbolInfo& info)
{
    TSymbolTick* tick = FindTick(ident, dataFeed);
    if (!tick)
        return;
    // Kept in the record as well as on the item, because UpdateItem sets the scale again from the
    // record at each update.
    tick->PriceScale = info.PriceScale;
    // Looked up by the record's spelling, the one the item was created with; FindTick ignores
    // case, so the ident passed in may differ from it.
    if (TTextItem* item = XvScrollLabel->FindTextItem(QString::fromStdString(tick->Ident))) {
        item->SetPriceScale(TPriceScale(info.PriceScale));
        // The symbol by its name, never by its key (a local symbol's key
        // holds its format, folder and periodicity).
        if (const QString name = FixedText(info.Ident); !name.isEmpty())
            item->SetText(name);
    }
}

void TTickerScrollFrame::TickTimerFired()
{
    // Works as a single shot that is started again at the end, so a changed handling time takes
    // effect with the next round. In the other modes the return below leaves the timer stopped
    // until ApplySettings starts it.
    Timer1->stop();
    Timer1->setInterval(int(std::min<uint>(FAttributes.TickHandlingTime, INT32_MAX)));
    if (FAttributes.TickHandlingMode != TTickerScrollAttributes::thmTickByTime)
        return;
    const TSymbolTick* first = nullptr;
    for (const auto& t : FTicks)
        if (t->Updated && (!first || t->Stamp < first->Stamp))
            first = t.get();
    if (first)
        UpdateItem(*first);
    Timer1->start();
}

// The frame takes over the dialog's result only on acceptance, and through ApplySettings, so
// removed symbols lose their subscriptions as well.
void TTickerScrollFrame::ShowProperties()
{
    TTickerScrollPropertiesForm dialog(this, FSymbols, FAttributes);
    if (dialog.exec() == QDialog::Accepted)
        ApplySettings(dialog.Attributes(), dialog.Symbols());
}

namespace {

// The frame whose shared context menu is open. A QPointer turns null by itself if that frame is
// destroyed while the menu is up.
QPointer<TTickerScrollFrame> SMenuFrame;

} // namespace

// Lets the handlers of the shared menu find the frame it was opened on; null when no such menu is
// open.
TTickerScrollFrame* TTickerScrollFrame::MenuFrame()
{
    return SMenuFrame;
}

void TTickerScrollFrame::contextMenuEvent(QContextMenuEvent* event)
{
    // The main window's ticker menu when there is one, else the frame's own.
    if (QMenu* shared = SharedMainMenu(*this, "pmnTickerScroll")) {
        // exec runs its own event loop, so another frame's menu could open inside it; the earlier
        // value is saved and put back. After exec only this local and the file-level pointer are
        // touched, not the frame's members, as the frame may be gone by then.
        const QPointer<TTickerScrollFrame> outer = SMenuFrame;
        SMenuFrame = this;
        shared->exec(event->globalPos());
        SMenuFrame = outer;
        return;
    }
    QMenu menu(this);
    menu.setObjectName("pmnTickerScroll");
    connect(menu.addAction("Format Quotes Ticker..."), &QAction::triggered, this, &TTickerScrollFrame::ShowProperties);
    menu.exec(event->globalPos());
}

// ---- window

void TTickerScrollForm::Register()
{
    RegisterWorkspaceWindowClass<TTickerScrollForm>();
}

TTickerScrollForm::TTickerScrollForm(QWidget* owner) : QWidget(owner), TickerScrollFrame1(new TTickerScrollFrame(this))
{
    setObjectName("TickerScrollForm");
    setWindowTitle("Quote Ticker");
    // Closing destroys the window, so it must be created with new, and a plain pointer to it is
    // not valid after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(QFont("Tahoma", 8));
    if (IChartMainWindow* m = ChartMainWindow())
        setWindowIcon(m->GetNewWindowIcon(10));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(TickerScrollFrame1);
    // Two text lines of the ticker font.
    resize(700, 2 * QFontMetrics(TickerScrollFrame1->Ticker().font()).height() + 2);
    // ApplySettings reports through this callback, so changes made in the properties dialog mark
    // the window as modified.
    TickerScrollFrame1->OnChanged = [this](TTickerScrollFrame*) { FModified = true; };
}

TTickerScrollForm::~TTickerScrollForm() = default;

void TTickerScrollForm::AddSymbols(const TSymbols& symbols)
{
    TickerScrollFrame1->AddSymbols(symbols);
    // Set here because the frame's AddSymbols does not report through OnChanged.
    FModified = true;
}

// The order is bounds, symbols, attributes, with no marks between them written here.
// LoadFromStream reads in the same order, so a change to one must be made in both.
void TTickerScrollForm::SaveToStream(TStream& stream)
{
    WriteBoundsRect(stream, this);
    TTickerSymbolList list;
    list.From(TickerScrollFrame1->Symbols());
    WritePersistent(stream, &list);
    TTickerScrollAttributes attributes;
    attributes.Assign(TickerScrollFrame1->Attributes());
    WritePersistent(stream, &attributes);
}

void TTickerScrollForm::LoadFromStream(TStream& stream)
{
    ReadBoundsRect(stream, this);
    TTickerSymbolList list;
    ReadPersistent(stream, &list);
    TTickerScrollAttributes attributes;
    // Reading starts from the frame's present settings, not from those of a newly made attributes
    // object.
    attributes.Assign(TickerScrollFrame1->Attributes());
    ReadPersistent(stream, &attributes);
    TSymbols symbols;
    list.To(symbols);
    TickerScrollFrame1->ApplySettings(attributes, symbols);
    // Must be last: ApplySettings calls OnChanged, which sets the flag, and loading a layout is
    // not a change by the user.
    FModified = false;
}

void TTickerScrollForm::resizeEvent(QResizeEvent* event)
{
    // The bounds are part of what SaveToStream writes, so a new size counts as a modification, as
    // does a new position in moveEvent.
    FModified = true;
    QWidget::resizeEvent(event);
}

void TTickerScrollForm::moveEvent(QMoveEvent* event)
{
    FModified = true;
    QWidget::moveEvent(event);
}

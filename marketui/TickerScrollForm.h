#pragma once
// The quote ticker frame joins the quote ticker control to the feeds: it
// keeps the symbols shown, subscribes their symbol information, snapshots
// and ticks through its container, keeps each symbol's last values and
// pushes them into the ticker's items. TTickerScrollForm (registered as
// "TTickerScrollForm"; its workspace state is its 16-byte bounds, then the
// symbols' and the attributes' component streams) shows one frame; the
// desktop ticker bar shows another. Appearance defaults live in the chart
// defaults store, section "QuoteTicker".
#include "core/Font.h"
#include "core/Symbols.h"
#include "core/WindowIntf.h"
#include "core/contract/DataFeedTypes.h"
#include "marketui/QuoteTicker.h"
#include "platform/Persistent.h"

#include <QWidget>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTimer;
class TDataFeedContainer;
class TSettingsStore;
class TSymbolDropFilter;

class TTickerScrollAttributes : public TPersistent {
    Q_OBJECT
public:
    enum TScrollMode { smContinuous, smInterrupted };
    Q_ENUM(TScrollMode)
    enum TTickHandlingMode { thmTickByTick, thmTickByTime };
    Q_ENUM(TTickHandlingMode)

private:
    Q_PROPERTY(TColor BkgColor MEMBER BkgColor)
    Q_PROPERTY(TColor SymColor MEMBER SymColor)
    Q_PROPERTY(TColor VolColor MEMBER VolColor)
    Q_PROPERTY(TColor UpColor MEMBER UpColor)
    Q_PROPERTY(TColor DownColor MEMBER DownColor)
    Q_PROPERTY(TColor StayColor MEMBER StayColor)
    Q_PROPERTY(TFont* Font READ GetFont)
    Q_PROPERTY(bool LastVisible MEMBER LastVisible)
    Q_PROPERTY(bool VolumeVisible MEMBER VolumeVisible)
    Q_PROPERTY(bool NetChgVisible MEMBER NetChgVisible)
    Q_PROPERTY(bool NetPerVisible MEMBER NetPerVisible)
    Q_PROPERTY(TScrollMode ScrollMode MEMBER ScrollMode)
    Q_PROPERTY(int ScrollSpeed READ GetScrollSpeed WRITE SetScrollSpeed)
    Q_PROPERTY(TTickHandlingMode TickHandlingMode MEMBER TickHandlingMode)
    Q_PROPERTY(uint TickHandlingTime MEMBER TickHandlingTime)
    Q_PROPERTY(bool CommonColor MEMBER CommonColor)

public:
    explicit TTickerScrollAttributes(QObject* parent = nullptr);
    TColor BkgColor = clBlack;
    TColor SymColor = clYellow;
    TColor VolColor = clWhite;
    TColor UpColor = clLime;
    TColor DownColor = clRed;
    TColor StayColor = clSilver;
    TFont Font;
    bool LastVisible = true;
    bool VolumeVisible = true;
    bool NetChgVisible = true;
    bool NetPerVisible = true;
    TScrollMode ScrollMode = smContinuous;
    uint8_t ScrollSpeed = 10; // 0..100
    TTickHandlingMode TickHandlingMode = thmTickByTick;
    uint TickHandlingTime = 1000;
    bool CommonColor = false;

    TFont* GetFont() { return &Font; }
    int GetScrollSpeed() const { return ScrollSpeed; }
    void SetScrollSpeed(int speed) { ScrollSpeed = uint8_t(std::clamp(speed, 0, 100)); }
    TQuoteTickerFields Fields() const;
    void Assign(const TTickerScrollAttributes& source);
    // The ticker's font, colour (as the background), common colour and fields.
    void Assign(const TQuoteTicker& ticker);
    // The "QuoteTicker" defaults, each with the current value as default.
    void ReadDefaults(const TSettingsStore& store);
    void WriteDefaults(TSettingsStore& store) const;
};

// A symbol list as a component stream: a collection of (Ident, DataFeed).
class TTickerSymbolItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Ident MEMBER Ident)
    Q_PROPERTY(QString DataFeed MEMBER DataFeed)
public:
    QString Ident;
    QString DataFeed;
};

class TTickerSymbolList : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(TCollection* Items READ GetItems)
public:
    explicit TTickerSymbolList(QObject* parent = nullptr);
    TCollection* GetItems() { return FItems.get(); }
    void From(const TSymbols& symbols);
    void To(TSymbols& symbols) const;

private:
    std::unique_ptr<TCollection> FItems;
};

// One symbol's last values.
struct TSymbolTick {
    std::string Ident;
    uint8_t PriceScale = 255; // 255 until the symbol information arrives
    std::string DataFeed;
    TTickData Tick;
    double NetChange = 0;
    double PercentChange = 0;
    bool Updated = false;
    double Stamp = 0;
};

class TTickerScrollFrame : public QWidget, public ISymbolListWindow {
    Q_OBJECT
public:
    explicit TTickerScrollFrame(QWidget* parent = nullptr);
    ~TTickerScrollFrame() override;

    TQuoteTicker& Ticker() const { return *XvScrollLabel; }
    TDataFeedContainer& Container() const { return *FContainer; }
    const TSymbols& Symbols() const { return FSymbols; }
    const TTickerScrollAttributes& Attributes() const { return FAttributes; }
    const std::vector<std::unique_ptr<TSymbolTick>>& Ticks() const { return FTicks; }
    QTimer& TickTimer() const { return *Timer1; }

    void ApplySettings(const TTickerScrollAttributes& attributes, const TSymbols& symbols);
    // The properties dialog on copies; OK applies them.
    void ShowProperties();
    void RequestTicks();
    void CancelTicks();
    // Where the symbol list is kept as the environment value
    // "ExternalQuoteTickerSymbols" (the desktop bar's frame); off by default.
    void SetKeepsExternalSymbols(bool keeps) { FKeepsExternal = keeps; }

    // ---- container handlers
    void ContainerReceiveTick(const std::string& dataFeed, const std::string& ident, bool exists,
                              const TTickData& data);
    void ContainerReceiveSymbolInfo(const std::string& dataFeed, const std::string& ident, const TSymbolInfo& info);
    void TickTimerFired();

    // ---- ISymbolListWindow
    void AddSymbols(const TSymbols& symbols) override;
    int GetSelectedCount() override { return 0; }
    void DeleteSelected() override {}
    void GetSelectedSymbols(TSymbols&) override {}
    void ShowSymbolProperties() override {}
    int GetSymbolCount() override { return FSymbols.Count(); }

    std::function<void(TTickerScrollFrame* sender)> OnChanged;
    // Fired when the symbol count changes (any thread may read the count
    // through SymbolCount()).
    int SymbolCount() const { return FSymbolCount.load(); }
    // The frame whose context menu is open, null when none is: the shared
    // ticker menu's commands act on it where it is not in the active window.
    static TTickerScrollFrame* MenuFrame();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void PutOnTicker();
    TSymbolTick& AddTick(const std::string& ident, const std::string& dataFeed);
    TSymbolTick* FindTick(const std::string& ident, const std::string& dataFeed) const;
    void UpdateItem(const TSymbolTick& tick);
    void SaveExternalSymbols();

    TQuoteTicker* XvScrollLabel;
    TDataFeedContainer* FContainer;
    TSymbolDropFilter* FDrop;
    QTimer* Timer1;
    TSymbols FSymbols;
    std::atomic<int> FSymbolCount{0};
    std::vector<std::unique_ptr<TSymbolTick>> FTicks;
    TTickerScrollAttributes FAttributes;
    bool FKeepsExternal = false;
};

class TTickerScrollForm : public QWidget, public IWorkspaceWindow, public ISymbolListWindow {
    Q_OBJECT
public:
    static void Register();

    explicit TTickerScrollForm(QWidget* owner = nullptr);
    ~TTickerScrollForm() override;

    TTickerScrollFrame& Frame() const { return *TickerScrollFrame1; }
    void ShowProperties() { TickerScrollFrame1->ShowProperties(); }
    bool Modified() const { return FModified; }

    // ---- ISymbolListWindow
    void AddSymbols(const TSymbols& symbols) override;
    int GetSelectedCount() override { return 0; }
    void DeleteSelected() override {}
    void GetSelectedSymbols(TSymbols&) override {}
    void ShowSymbolProperties() override {}
    int GetSymbolCount() override { return TickerScrollFrame1->GetSymbolCount(); }
    // ---- IWorkspaceWindow
    void GetWindowClassName(std::string& name) override { name = "TTickerScrollForm"; }
    bool IsModified() override { return FModified; }
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void ClearModified() override { FModified = false; }
    void AfterLoad() override {}

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    TTickerScrollFrame* TickerScrollFrame1;
    bool FModified = false;
};

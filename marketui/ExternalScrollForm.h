#pragma once
// The desktop ticker bar: a frameless, always-on-top strip docked along the
// bottom edge of the screen while the main window is minimised, with a
// quote ticker above a news ticker. Its quote symbols are kept in the
// environment value "ExternalQuoteTickerSymbols". It is also a host of the
// online feed, which tells it of every tick it decodes: while the quote
// ticker has no symbols of its own, those ticks fill it (all-ticks mode).
//
// On X11 the bar declares itself a dock and reserves its strip at the
// bottom (_NET_WM_WINDOW_TYPE_DOCK, _NET_WM_STRUT_PARTIAL), so other
// windows keep clear of it; elsewhere it only floats on top.
#include "core/contract/DataFeedIntf.h"

#include <QWidget>
#include <string>

class QFrame;
class QMouseEvent;
class TNewsScrollFrame;
class TTickerScrollFrame;

class TExternalScrollForm : public QWidget, public IDataFeedHost {
    Q_OBJECT
public:
    // Registers the bar with the online feed as a host and reads its symbols.
    explicit TExternalScrollForm(QWidget* owner = nullptr);
    ~TExternalScrollForm() override;

    TTickerScrollFrame& QuoteFrame() const { return *TickerScrollFrame1; }
    TNewsScrollFrame& NewsFrame() const { return *NewsScrollFrame1; }
    // The height of the docked bar for the tickers' fonts.
    int HorzDockSize() const { return FDockSize; }
    // The dock height for text heights of the quote and news fonts and a
    // border height: 2 border + 2 quote lines + a news line + 17.
    static int DockSize(int quoteText, int newsText, int border) { return 2 * border + 2 * quoteText + newsText + 17; }

    // Docks to the bottom of the screen, starts both tickers and shows the
    // bar in front.
    void ShowBar();
    // Stops both tickers, ends their subscriptions and hides the bar.
    void CloseBar();

    // ---- IInterface: no reference counting
    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }
    // ---- IDataFeedHost (TickNotify on the feed's thread)
    void AddJournalMessage(IDataFeed*, const char*, uint16_t) override {}
    uint8_t RequestTerminate(const char*) override { return 0; }
    HWND GetApplicationHandle() override { return 0; }
    uint16_t EnsureConnection() override { return 0; }
    uint16_t EnableTimeSync() override { return 0; }
    uint16_t Reserved8(int32_t, int32_t) override { return 0; }
    void TickNotify(const char* ident, const TTickData& data) override;
    void Reserved10(int32_t, int32_t) override {}
    int32_t Reserved11(int32_t, int32_t, int32_t) override { return 0; }

protected:
    // A double click anywhere on the bar, its tickers included, brings the
    // minimised main window back.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RestoreMainWindow();
    void Layout();
    void Dock();
    void ReadSymbols();

    TTickerScrollFrame* TickerScrollFrame1;
    QFrame* Bevel1;
    TNewsScrollFrame* NewsScrollFrame1;
    IDataFeed* FHostOf = nullptr; // the feed the bar is a host of
    int FDockSize = 0;
};

// Brings a minimised window back in the state it had (a maximised window
// maximised), raised and active; a window that is not minimised is left.
void RestoreFromTaskBar(QWidget& window);

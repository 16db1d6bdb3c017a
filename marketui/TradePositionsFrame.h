#pragma once
// The open positions of one trading account as a strip of small bar gauges,
// one per symbol, in the trade bar. Each gauge is labelled with its symbol
// and shows how far the day's high is above the previous close ("CloseHigh")
// and how far the last price is from the open ("OpenLast", lime when not
// negative, red below, written as a signed percentage). All gauges share one
// scale. Positions come from the trading model's position collection, quotes
// from the online feed; two small buttons scroll the gauges, and a click on
// a gauge hands its position to whoever set OnPositionClick. Nothing of the
// frame is stored: its account comes from the trade bar.
#include "core/contract/DataFeedTypes.h"
#include "core/trading/TradeCollections.h"
#include "platform/Exception.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTimer;
class QToolButton;
class TDataFeedContainer;
class TXvBarIndicator;

HV_DECLARE_EXCEPTION(EOPFBarIndicator, Exception);
HV_DECLARE_EXCEPTION(EOPFBarIndicators, Exception);

// A gauge and the position and quote it shows. The gauge is a child of the
// owner widget and is freed with the item.
class TOPFBarIndicator {
public:
    // EOPFBarIndicator for a null position.
    TOPFBarIndicator(TTradePositionItem* position, QWidget* owner);
    ~TOPFBarIndicator();
    TOPFBarIndicator(const TOPFBarIndicator&) = delete;
    TOPFBarIndicator& operator=(const TOPFBarIndicator&) = delete;

    TTradePositionItem* Position;
    TXvBarIndicator* Gauge;
    TTickData Tick; // only Open, High, Last and PreviousClose are kept
    std::string Ident() const;
};

class TOPFBarIndicators {
public:
    explicit TOPFBarIndicators(QWidget* owner) : FOwner(owner) {}

    int Count() const { return static_cast<int>(FItems.size()); }
    TOPFBarIndicator* GetItem(int index) const { return FItems.at(static_cast<size_t>(index)).get(); }
    // The gauge of that symbol (ignoring case); -1 when absent.
    int IndexOfIdent(const std::string& ident) const;
    // A new gauge labelled with the position's symbol. EOPFBarIndicators for
    // a position without symbol or a symbol that has a gauge.
    TOPFBarIndicator* Add(TTradePositionItem* position);
    void Delete(int index);
    // Every gauge gets the largest bar value of all (at least 0) as its
    // scale maximum and the smallest (at most 0) as its minimum.
    void Rescale();

private:
    QWidget* FOwner;
    std::vector<std::unique_ptr<TOPFBarIndicator>> FItems;
};

class TTradePositionsFrame : public QWidget {
    Q_OBJECT
public:
    explicit TTradePositionsFrame(QWidget* parent = nullptr);
    ~TTradePositionsFrame() override;

    // Shows the positions of that account; the null GUID shows none.
    void SetAccount(const TGUID& account);
    const TGUID& Account() const { return FAccount; }

    // Drops gauges whose position is gone or of another account, adds one
    // for every other symbol of the account, lays them out and brings the
    // quote subscriptions in line. EOPFBarIndicators when a position has no
    // symbol: the gauges made before it stay and are laid out.
    void Rebuild();
    void ArrangeGauges();
    // The index in Idents near ident: mode 0 the one before, 1 the one after,
    // 2 the one before unless ident is the first; clamped to the list.
    int NearestIdent(const QString& ident, int mode) const;

    // Live quotes and snapshots of the gauge symbols.
    void ContainerReceiveTick(const std::string& ident, bool exists, const TTickData& data);
    static void UpdateGauge(TOPFBarIndicator& item);

    void ScrollUp();
    void ScrollDown();
    void TimerScrollTimer();

    const TOPFBarIndicators& Gauges() const { return *FGauges; }
    // The gauge symbols, sorted ignoring case.
    const QStringList& Idents() const { return FIdents; }
    const QString& FirstIdent() const { return FFirstIdent; }
    const QStringList& Subscribed() const { return FSubscribed; }
    QToolButton* ScrollUpButton() const { return btnScrollUp; }
    QToolButton* ScrollDownButton() const { return btnScrollDown; }
    QTimer* ScrollTimer() const { return TimerScroll; }
    TDataFeedContainer& Container() { return *FContainer; }

    // A click on a gauge: its position (to be copied into the trade bar).
    std::function<void(const TTradePosition& position)> OnPositionClick;

    static constexpr int GapX = 5;
    static constexpr int GapY = 5;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void SafeRebuild();
    void RebuildIdents();
    void GaugeClick(TXvBarIndicator* sender);

    std::unique_ptr<TOPFBarIndicators> FGauges;
    QStringList FIdents;
    QString FFirstIdent;
    TTradePositionsListener FPositionsListener;
    QToolButton* FRepeatButton = nullptr;
    TGUID FAccount{};
    QStringList FSubscribed;

    TXvBarIndicator* DefaultIndicator;
    QToolButton* btnScrollUp;
    QToolButton* btnScrollDown;
    QTimer* TimerScroll;
    TDataFeedContainer* FContainer;
};

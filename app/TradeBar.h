#pragma once
// The trade bar: an order-entry strip (symbol, quantity, limit and stop
// price, price type, duration, account, the order buttons and the lock)
// beside the gauges of the open positions of one account. The account
// lists follow the trading model's account collection; the positions show
// the account chosen for orders or picked in their right-click menu. An
// order entered here goes to the model's order collection, which asks the
// user to confirm it. Other windows fill symbol, quantity and limit price
// through the Set... operations, which a locked bar ignores; a click on a
// position gauge fills them even then.
#include "platform/Guid.h"

#include <QWidget>
#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QMenu;
class QToolButton;
class TQvSpinEdit;
class TTradeAccountItem;
class TTradeAccountsListener;
class TTradePositionsFrame;
struct TTradePosition;

class TTradeBar : public QWidget {
    Q_OBJECT
public:
    explicit TTradeBar(QWidget* parent = nullptr);
    ~TTradeBar() override;

    void SetTradeLimitPrice(double price);
    void SetTradeSymbol(const std::string& symbol);
    void SetTradeQuantity(int quantity);
    // The null GUID clears the account choice; an account not listed
    // selects nothing.
    void SelectTradeAccount(const TGUID& account);
    // The chosen account's GUID; the null GUID when none.
    TGUID GetSelectedTradeAccount() const;
    // Symbol, a quantity above 0, a limit price, a price type, a duration
    // and an account are given.
    bool CanPlaceOrder() const;
    bool Locked() const;
    void SetLocked(bool locked);
    // Sends an order of that side (TradeSideNames) to the order collection.
    void PlaceOrder(int side);

    double LimitPrice() const;
    QComboBox* SymbolBox() const { return edtTradeOrderSymbol; }
    TQvSpinEdit* QuantityEdit() const { return edtTradeOrderQuantity; }
    TQvSpinEdit* LimitPriceEdit() const { return edtTradeOrderLimitPrice; }
    QComboBox* PriceTypeBox() const { return cmbTradeOrderPriceType; }
    QComboBox* DurationBox() const { return cmbTradeOrderDurationType; }
    QComboBox* AccountBox() const { return cmbTradeOrderAccount; }
    TTradePositionsFrame* Positions() const { return TradePositionsFrame; }
    // The positions' right-click menu and its account picker.
    QMenu* PositionsMenu() const { return pmnOpenPositionsFrame; }
    QComboBox* PositionsAccountBox() const { return cmbOpenPositionsFrameAccount; }
    QToolButton* OrderButton(int side) const { return FOrderButtons[side]; }

private:
    void AccountAdded(TTradeAccountItem* item);
    void AccountChanged(TTradeAccountItem* item);
    void AccountDeleted(TTradeAccountItem* item);
    void UpdateButtons();
    void ShowPosition(const TTradePosition& position);

    QLabel* lblTradeOrderInfo;
    QWidget* pnlOrderControls;
    QComboBox* edtTradeOrderSymbol;
    TQvSpinEdit* edtTradeOrderQuantity;
    TQvSpinEdit* edtTradeOrderLimitPrice;
    TQvSpinEdit* edtTradeOrderStopPrice;
    QComboBox* cmbTradeOrderPriceType;
    QComboBox* cmbTradeOrderDurationType;
    QComboBox* cmbTradeOrderAccount;
    QToolButton* FOrderButtons[4] = {};
    QToolButton* btnLockTradeBar;
    TTradePositionsFrame* TradePositionsFrame;
    QMenu* pmnOpenPositionsFrame;
    QComboBox* cmbOpenPositionsFrameAccount;
    std::unique_ptr<TTradeAccountsListener> FAccounts;
};

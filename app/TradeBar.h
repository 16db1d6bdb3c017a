#pragma once
// The trade bar: an order-entry strip (symbol, quantity, limit and stop
// price, price type, duration, account, the order buttons and the lock)
// beside the list of open positions of the chosen account. The account
// lists follow the trading model's account collection; an order entered
// here goes to the model's order collection, which asks the user to
// confirm it. Other windows fill symbol, quantity and limit price through
// the Set... operations, which a locked bar ignores.
#include "platform/Guid.h"

#include <QWidget>
#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QTreeWidget;
class QToolButton;
class TQvSpinEdit;
class TTradeAccountItem;
class TTradeAccountsListener;
class TTradePositionsListener;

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
    QTreeWidget* Positions() const { return TradePositionsFrame; }
    QToolButton* OrderButton(int side) const { return FOrderButtons[side]; }

private:
    void AccountAdded(TTradeAccountItem* item);
    void AccountChanged(TTradeAccountItem* item);
    void AccountDeleted(TTradeAccountItem* item);
    void UpdateButtons();
    void FillPositions();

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
    QTreeWidget* TradePositionsFrame;
    std::unique_ptr<TTradeAccountsListener> FAccounts;
    std::unique_ptr<TTradePositionsListener> FPositions;
};

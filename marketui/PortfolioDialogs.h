#pragma once
// The portfolio window's transaction dialogs. TPortfolioItem2Form opens a
// position (buy or short) or closes one: it proposes the symbol selected in
// the window, takes the price from the symbol's first tick, limits a close
// to the open quantity and refuses a buy, short or cover that the cash does
// not cover (a sale brings cash, so it is never refused). TCashTransactionForm
// takes the date and amount of a deposit or withdrawal. The dialogs only
// collect and check values; the window adds the transaction.
#include "core/Symbols.h"
#include "marketui/PortfolioModel.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QDateEdit;
class QPushButton;
class TDataFeedContainer;
class TPortfolioForm;
class TQvSpinEdit;
struct TTickData;
struct TSymbolInfo;

class TPortfolioItem2Form : public QDialog {
    Q_OBJECT
public:
    // Results: open mode OK = buy, Yes = short; close mode Yes = close.
    enum { mrYes = 6 };
    // owner's portfolio and selected symbols are read when shown.
    TPortfolioItem2Form(TPortfolioForm* owner, bool closeMode);
    ~TPortfolioItem2Form() override;

    // The symbol lookup of the "..." button; empty: the button is disabled.
    static std::function<bool(QWidget* owner, TSymbols& symbols)> LookupSymbols;
    // The symbol an ident typed in the symbol box names, as the lookup would
    // give it (its data feed); false when no feed can name it.
    static std::function<bool(const QString& ident, TSymbol& symbol)> TypedSymbol;

    // Fills the symbol list and chooses the owner's first selected symbol.
    void Prepare();
    void SelectSymbol(const QString& ident, const QString& dataFeed);
    // Quantity x price x value / 100 for "Percents", else the value.
    double GetCommission() const;
    void ContainerReceiveTick(const std::string& ident, const TTickData& data);
    void ContainerReceiveSymbolInfo(const std::string& ident, const TSymbolInfo& info);
    void Lookup();
    // Takes what is typed in the symbol box (open mode): an entry of the list
    // by its text or ident, else the symbol TypedSymbol names. False when
    // nothing new was taken.
    bool TakeTypedSymbol();

    const QString& Ident() const { return FIdent; }
    const QString& DataFeed() const { return FDataFeed; }
    TDataFeedContainer& Container() const { return *FContainer; }
    QComboBox* cbxSymbol() const { return FSymbol; }
    QComboBox* cbxCommissionType() const { return FCommissionType; }
    TQvSpinEdit* speQuantity() const { return FQuantity; }
    TQvSpinEdit* spePrice() const { return FPrice; }
    TQvSpinEdit* speCommission() const { return FCommission; }
    QDateEdit* dtpExecuted() const { return FExecuted; }
    QPushButton* btnBuy() const { return FBuy; }
    QPushButton* btnShort() const { return FShort; }
    QPushButton* btnLookup() const { return FLookup; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Adds the symbol to the list and chooses it, as the lookup's pick is.
    void ChooseNew(const TSymbol& symbol);
    void Confirm(int result);
    void UpdateDefaultButton();
    QString QuantityText(double value) const;

    TPortfolioForm* FOwner;
    TDataFeedContainer* FContainer;
    QComboBox* FSymbol;
    QPushButton* FLookup;
    TQvSpinEdit* FQuantity;
    TQvSpinEdit* FPrice;
    QDateEdit* FExecuted;
    QComboBox* FCommissionType;
    TQvSpinEdit* FCommission;
    QPushButton* FBuy;
    QPushButton* FShort;
    QString FIdent;
    QString FDataFeed;
    bool FCloseMode;
    bool FPriceFromTick = false;
    bool FPriceTyped = false;
    bool FLookingUp = false;
    bool FPrepared = false;
};

class TCashTransactionForm : public QDialog {
    Q_OBJECT
public:
    explicit TCashTransactionForm(QWidget* owner);
    QDateEdit* DateTimePicker1() const { return FDate; }
    TQvSpinEdit* QvSpinEdit1() const { return FValue; }

private:
    QDateEdit* FDate;
    TQvSpinEdit* FValue;
};

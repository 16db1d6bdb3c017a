#pragma once
// The paper portfolio: a journal of transactions (buys, sells, short sales,
// covers, cash deposits and withdrawals) is its only stored state. Open
// positions and the cash are derived by replaying the journal from the
// start: every buy or short opens a tranche, every sell or cover consumes
// the oldest tranches of its position first.
//
// Invariants after every operation: Positions and Cash equal a replay of
// Transactions from an empty state; a long position holds only tranches of
// buys, a short one only tranches of short sales; no position is empty.
//
// A journal read from a file may hold an impossible sequence (a sell without
// a long position, a buy while short). The replay skips such a transaction
// whole and lists it in Skipped(), so the journal still loads; a close of
// more than is open closes the position and ignores the rest.
#include "core/GridSettings.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Persistent.h"

#include <QString>
#include <deque>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

HV_DECLARE_EXCEPTION(EPortfolioError, Exception);

// The refusal of a purchase or short sale of no units.
inline constexpr const char* SNoUnits = "Enter a quantity of at least one unit to buy or sell short.";

class TTransaction : public TCollectionItem {
    Q_OBJECT
public:
    enum TTransactionKind { tkBuy, tkSell, tkShort, tkCover, tkAddCash, tkTakeCash };
    Q_ENUM(TTransactionKind)

private:
    Q_PROPERTY(QString Ident MEMBER Ident)
    Q_PROPERTY(QString DataFeed MEMBER DataFeed)
    Q_PROPERTY(double Quantity MEMBER Quantity)
    Q_PROPERTY(double Executed MEMBER Executed)
    Q_PROPERTY(double Price MEMBER Price)
    Q_PROPERTY(double Commission MEMBER Commission)
    Q_PROPERTY(TTransactionKind Kind MEMBER Kind)

public:
    QString Ident;       // empty for cash
    QString DataFeed;    // empty for cash
    double Quantity = 0; // units; the amount of money for cash
    TDateTime Executed = 0;
    double Price = 0;
    double Commission = 0;
    TTransactionKind Kind = tkBuy;

    // What the cash moves by: a sale or short sale brings Price x Quantity
    // less the commission, a purchase or cover costs it plus the commission
    // (0 for cash transactions, whose amount is Quantity).
    double GetTotal() const
    {
        const double value = Price * Quantity;
        return Kind == tkSell || Kind == tkShort ? value - Commission : value + Commission;
    }
};
using TTransactionKind = TTransaction::TTransactionKind;

// "Buy", "Sell", "Short", "Cover", "Add Cash", "Sub Cash".
QString TransactionKindName(TTransactionKind kind);
inline bool IsCashKind(TTransactionKind kind)
{
    return kind == TTransaction::tkAddCash || kind == TTransaction::tkTakeCash;
}

class TTransactions : public TCollection {
    Q_OBJECT
public:
    explicit TTransactions(QObject* parent = nullptr);
    TTransaction* Add() { return static_cast<TTransaction*>(TCollection::Add()); }
    TTransaction* GetItem(int index) const { return ItemAs<TTransaction>(index); }
};

// One tranche: the still open part of an opening transaction.
struct TPositionItem {
    int TransactionIndex = 0;
    double Quantity = 0;
};

class TPosition {
public:
    QString Ident;
    QString DataFeed;
    bool Short = false;
    std::deque<TPositionItem> Items; // oldest first, never empty
    double GetQuantity() const;
};

// The open positions in the order they were opened, at most one per
// (Ident, DataFeed), compared exactly.
class TPositions {
public:
    using TList = std::list<TPosition>;
    int Count() const { return int(FList.size()); }
    TList::const_iterator begin() const { return FList.begin(); }
    TList::const_iterator end() const { return FList.end(); }
    // -1 when absent.
    int IndexOf(const QString& ident, const QString& dataFeed) const;
    const TPosition* Find(const QString& ident, const QString& dataFeed) const;
    TPosition* Find(const QString& ident, const QString& dataFeed);
    TPosition& Add(const QString& ident, const QString& dataFeed, bool isShort);
    void Remove(const TPosition& position);
    void Clear();

private:
    static QString Key(const QString& ident, const QString& dataFeed) { return dataFeed + QChar(0x1f) + ident; }
    TList FList;
    std::unordered_map<QString, TList::iterator> FIndex;
};

class TPortfolio : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(TCollection* Transactions READ GetTransactions)
public:
    explicit TPortfolio(QObject* parent = nullptr);

    TCollection* GetTransactions() { return &FTransactions; }
    const TTransactions& Transactions() const { return FTransactions; }
    void SetTransactions(const TTransactions& transactions); // copies and replays
    const TPositions& Positions() const { return FPositions; }
    double Cash() const { return FCash; }
    // The cash added less the cash taken: what the portfolio's gain is
    // measured against.
    double Deposits() const { return FDeposits; }
    // Journal indexes the last replay skipped, with the reason for each.
    const std::vector<std::pair<int, std::string>>& Skipped() const { return FSkipped; }

    // Validates (CheckTransaction), appends and applies; when it raises,
    // nothing changed. Cash kinds take empty symbol, no price, no
    // commission and the amount as quantity.
    TTransaction& AddTransaction(const QString& ident, const QString& dataFeed, TTransactionKind kind,
                                 double commission, double price, double quantity, TDateTime executed);
    void DeleteLastTransaction();
    // Replays the whole journal from an empty state.
    void Recalculate();
    // Whether a transaction of the kind is allowed now. For a sell or
    // cover, amount receives the quantity that may be closed; for a
    // withdrawal it is the amount asked for.
    bool CanTransact(const QString& ident, const QString& dataFeed, double& amount, TTransactionKind kind) const;
    // EPortfolioError "!!" when CanTransact refuses, or a close asks for
    // more than is open, or a withdrawal for more than the cash;
    // EPortfolioError SNoUnits for a buy or short sale of no units.
    void CheckTransaction(const QString& ident, const QString& dataFeed, TTransactionKind kind, double quantity) const;

private:
    void ApplyTransaction(const TTransaction& t, int index);

    TTransactions FTransactions;
    TPositions FPositions;
    double FCash = 0;
    double FDeposits = 0;
    std::vector<std::pair<int, std::string>> FSkipped;
};

// Two quantities closer than this share of the larger (at least 1) are
// equal: sums of fractional quantities close a position exactly.
bool SameQuantity(double a, double b);

// The portfolio window's stored state.
class TPortfolioData : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(TGridSettings* TransactionGrid READ GetTransactionGrid)
    Q_PROPERTY(TGridSettings* PositionGrid READ GetPositionGrid)
    Q_PROPERTY(TPortfolio* Portfolio READ GetPortfolio)
public:
    explicit TPortfolioData(QObject* parent = nullptr);
    TGridSettings* GetTransactionGrid() { return &TransactionGrid; }
    TGridSettings* GetPositionGrid() { return &PositionGrid; }
    TPortfolio* GetPortfolio() { return &Portfolio; }

    TGridSettings TransactionGrid;
    TGridSettings PositionGrid;
    TPortfolio Portfolio;
};

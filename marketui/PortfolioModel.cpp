/*
 * Turns a journal of transactions into cash, net deposits and open positions. A new transaction is
 * checked against that derived state, appended and then applied by the same ApplyTransaction that
 * the replay uses, so both routes give the same result. Deleting the last entry or copying in a
 * journal replays everything, because tranches already consumed cannot be restored from the
 * positions alone. Positions live in a list in opening order with a hash index of list iterators
 * beside it, and the two must change together.
 */
#include "marketui/PortfolioModel.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const SRefused = "!!";

bool Closes(TTransactionKind kind)
{
    // Cash kinds give false here and in ShortSide, so callers must sort them out first.
    return kind == TTransaction::tkSell || kind == TTransaction::tkCover;
}

// The side a symbol transaction belongs to: true for short sales and covers.
bool ShortSide(TTransactionKind kind)
{
    return kind == TTransaction::tkShort || kind == TTransaction::tkCover;
}

} // namespace

QString TransactionKindName(TTransactionKind kind)
{
    // A value outside the enum matches no case and gives a null string.
    switch (kind) {
    case TTransaction::tkBuy: return "Buy";
    case TTransaction::tkSell: return "Sell";
    case TTransaction::tkShort: return "Short";
    case TTransaction::tkCover: return "Cover";
    case TTransaction::tkAddCash: return "Add Cash";
    case TTransaction::tkTakeCash: return "Sub Cash";
    }
    return QString();
}

bool SameQuantity(double a, double b)
{
    // The tolerance is 1e-9 up to a size of 1 and grows with the larger value after that: at
    // 1,000,000 units it is 0.001.
    return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

// The factory must make TTransaction objects, because Add() casts the new item without a check.
TTransactions::TTransactions(QObject* parent)
    : TCollection(
          TTransaction::staticMetaObject, [] { return std::make_unique<TTransaction>(); }, parent)
{
}

// ---- positions

double TPosition::GetQuantity() const
{
    double sum = 0;
    for (const TPositionItem& item : Items)
        sum += item.Quantity;
    return sum;
}

int TPositions::IndexOf(const QString& ident, const QString& dataFeed) const
{
    // The index answers whether the position exists; its place is then found by walking the list
    // and comparing addresses.
    const TPosition* found = Find(ident, dataFeed);
    if (!found)
        return -1;
    int i = 0;
    for (const TPosition& p : FList) {
        if (&p == found)
            return i;
        ++i;
    }
    return -1;
}

const TPosition* TPositions::Find(const QString& ident, const QString& dataFeed) const
{
    auto it = FIndex.find(Key(ident, dataFeed));
    return it == FIndex.end() ? nullptr : &*it->second;
}

TPosition* TPositions::Find(const QString& ident, const QString& dataFeed)
{
    auto it = FIndex.find(Key(ident, dataFeed));
    return it == FIndex.end() ? nullptr : &*it->second;
}

TPosition& TPositions::Add(const QString& ident, const QString& dataFeed, bool isShort)
{
    // The caller must know the key is absent: a second entry would take over the index and leave
    // the first unreachable by Find. The new position has no tranche yet, so the caller adds one
    // at once.
    auto it = FList.insert(FList.end(), TPosition{ident, dataFeed, isShort, {}});
    FIndex[Key(ident, dataFeed)] = it;
    return *it;
}

void TPositions::Remove(const TPosition& position)
{
    auto found = FIndex.find(Key(position.Ident, position.DataFeed));
    if (found == FIndex.end())
        return;
    // The list node goes first because its iterator is stored in the index entry. The argument may
    // be that very node, so it must not be used afterwards.
    FList.erase(found->second);
    FIndex.erase(found);
}

void TPositions::Clear()
{
    FIndex.clear();
    FList.clear();
}

// ---- portfolio

TPortfolio::TPortfolio(QObject* parent) : TPersistent(parent)
{
}

void TPortfolio::SetTransactions(const TTransactions& transactions)
{
    // The source must be another object, since the own journal is emptied before copying. A field
    // added to TTransaction needs its own line in the loop.
    FTransactions.Clear();
    for (int i = 0; i < transactions.Count(); ++i) {
        const TTransaction* s = transactions.GetItem(i);
        TTransaction* t = FTransactions.Add();
        t->Ident = s->Ident;
        t->DataFeed = s->DataFeed;
        t->Quantity = s->Quantity;
        t->Executed = s->Executed;
        t->Price = s->Price;
        t->Commission = s->Commission;
        t->Kind = s->Kind;
    }
    Recalculate();
}

bool TPortfolio::CanTransact(const QString& ident, const QString& dataFeed, double& amount, TTransactionKind kind) const
{
    if (kind == TTransaction::tkAddCash)
        return true;
    if (kind == TTransaction::tkTakeCash)
        return amount <= FCash || SameQuantity(amount, FCash);
    const TPosition* p = FPositions.Find(ident, dataFeed);
    // Without a position any opening is allowed, but there is nothing to close.
    if (!p)
        return !Closes(kind);
    if (p->Short != ShortSide(kind))
        return false;
    if (Closes(kind))
        amount = p->GetQuantity();
    return true;
}

void TPortfolio::CheckTransaction(const QString& ident, const QString& dataFeed, TTransactionKind kind,
                                  double quantity) const
{
    // An opening of no units would make a position that nothing can close.
    if (!IsCashKind(kind) && !Closes(kind) && (quantity <= 0 || SameQuantity(quantity, 0)))
        throw EPortfolioError(SNoUnits);
    // For a withdrawal this passes the sum in; for a close CanTransact overwrites it with the open
    // quantity, which the last check needs.
    double amount = kind == TTransaction::tkTakeCash ? quantity : 0;
    if (!CanTransact(ident, dataFeed, amount, kind))
        throw EPortfolioError(SRefused);
    if (Closes(kind) && quantity > amount && !SameQuantity(quantity, amount))
        throw EPortfolioError(SRefused);
}

TTransaction& TPortfolio::AddTransaction(const QString& ident, const QString& dataFeed, TTransactionKind kind,
                                         double commission, double price, double quantity, TDateTime executed)
{
    const bool cash = IsCashKind(kind);
    // Must stay ahead of Add, so that a refusal leaves the journal untouched.
    CheckTransaction(cash ? QString() : ident, cash ? QString() : dataFeed, kind, quantity);
    TTransaction* t = FTransactions.Add();
    t->Ident = cash ? QString() : ident;
    t->DataFeed = cash ? QString() : dataFeed;
    t->Kind = kind;
    t->Commission = cash ? 0 : commission;
    t->Price = cash ? 0 : price;
    t->Quantity = quantity;
    t->Executed = executed;
    ApplyTransaction(*t, FTransactions.Count() - 1);
    return *t;
}

void TPortfolio::DeleteLastTransaction()
{
    if (FTransactions.Count() == 0)
        return;
    FTransactions.Delete(FTransactions.Count() - 1);
    Recalculate();
}

void TPortfolio::Recalculate()
{
    FCash = 0;
    FDeposits = 0;
    FPositions.Clear();
    FSkipped.clear();
    for (int i = 0; i < FTransactions.Count(); ++i)
        ApplyTransaction(*FTransactions.GetItem(i), i);
}

void TPortfolio::ApplyTransaction(const TTransaction& t, int index)
{
    switch (t.Kind) {
    case TTransaction::tkAddCash:
        FCash += t.Quantity;
        FDeposits += t.Quantity;
        return;
    case TTransaction::tkTakeCash:
        FCash -= t.Quantity;
        FDeposits -= t.Quantity;
        return;
    default: break;
    }
    TPosition* p = FPositions.Find(t.Ident, t.DataFeed);
    // Skipping returns before the cash lines below, so a skipped entry moves neither positions nor
    // cash.
    if (p && p->Short != ShortSide(t.Kind)) {
        FSkipped.emplace_back(index, "the symbol holds a position of the other side");
        return;
    }
    if (Closes(t.Kind)) {
        if (!p) {
            FSkipped.emplace_back(index, "the symbol holds no position to close");
            return;
        }
        // The remainder is worked out before a tranche goes; the loop ends
        // when nothing remains or no tranche is left.
        double rest = t.Quantity;
        while (!p->Items.empty() && rest > 0 && !SameQuantity(rest, 0)) {
            TPositionItem& oldest = p->Items.front();
            // With tranches of 10 and 5, a sell of 12 removes the first, leaves 2 to close and
            // cuts the second to 3.
            if (oldest.Quantity > rest && !SameQuantity(oldest.Quantity, rest)) {
                oldest.Quantity -= rest;
                rest = 0;
                break;
            }
            rest -= oldest.Quantity;
            p->Items.pop_front();
        }
        if (rest > 0 && !SameQuantity(rest, 0))
            FSkipped.emplace_back(index, "closes more than is open; the rest is ignored");
        // Keeps empty positions out of the list; p dangles after this.
        if (p->Items.empty())
            FPositions.Remove(*p);
    } else {
        if (!p)
            p = &FPositions.Add(t.Ident, t.DataFeed, t.Kind == TTransaction::tkShort);
        // Appending keeps the oldest tranche in front, where closes take it.
        p->Items.push_back({index, t.Quantity});
    }
    // A short of 10 at 20 with commission 5 adds 195; covering at 15 with commission 5 takes 155,
    // a net 40.
    if (t.Kind == TTransaction::tkSell || t.Kind == TTransaction::tkShort)
        FCash += t.GetTotal();
    else
        FCash -= t.GetTotal();
}

TPortfolioData::TPortfolioData(QObject* parent) : TPersistent(parent)
{
}

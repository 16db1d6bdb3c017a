/*
 * Keeps an option chain as table rows pairing calls with puts, and leads incoming symbols back to
 * those rows. Load copies the texts into one buffer, sorts the options by root, expiry and strike,
 * and builds a header row per group and a row per strike; Index then hashes the identifiers. Find
 * returns an option for the window to update, after which OptionChanged must be called so that
 * views read the row again. Options, rows, groups and slots refer to each other by index or text
 * offset, so they are replaced together.
 */
#include "marketui/OptionChainModel.h"

#include "marketui/MarketKit.h"
#include "marketui/OptionChainForm.h"
#include "platform/DateTime.h"

#include <QDate>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace {

// A fixed character field up to its first zero, never beyond.
std::string_view FieldView(const char* field, size_t size)
{
    return {field, strnlen(field, size)};
}

// A total order of values in which a missing value follows every number.
int CompareValues(double a, double b)
{
    // Both tests are false if either side is NaN, which leaves those cases to the end: 5 against
    // NaN gives -1, two NaNs give 0. A plain less-than would make NaN equal to every number and
    // break the ordering that std::stable_sort requires.
    if (a < b)
        return -1;
    if (a > b)
        return 1;
    const bool aMissing = std::isnan(a), bMissing = std::isnan(b);
    return aMissing == bMissing ? 0 : aMissing ? 1 : -1;
}

QString Fixed(double v, int decimals)
{
    return QString::number(v, 'f', decimals);
}

} // namespace

// Columns that belong to neither side, such as root and strike, give sfNone; their Call value then
// means nothing.
TSideColumn SideColumnOf(int column)
{
    using F = TOptionChainForm;
    switch (column) {
    case F::ColCallDate: return {true, sfDate};
    case F::ColCallDate2: return {true, sfDate2};
    case F::ColCallVolume: return {true, sfVolume};
    case F::ColCallBidSize: return {true, sfBidSize};
    case F::ColCallBid: return {true, sfBid};
    case F::ColCallAsk: return {true, sfAsk};
    case F::ColCallAskSize: return {true, sfAskSize};
    case F::ColCallChangeValue: return {true, sfChange};
    case F::ColCallLast: return {true, sfLast};
    case F::ColCallPrevClose: return {true, sfPrevClose};
    case F::ColCallMarket: return {true, sfMarket};
    case F::ColCallIdent: return {true, sfIdent};
    case F::ColPutDate: return {false, sfDate};
    case F::ColPutDate2: return {false, sfDate2};
    case F::ColPutVolume: return {false, sfVolume};
    case F::ColPutBidSize: return {false, sfBidSize};
    case F::ColPutBid: return {false, sfBid};
    case F::ColPutAsk: return {false, sfAsk};
    case F::ColPutAskSize: return {false, sfAskSize};
    case F::ColPutChangeValue: return {false, sfChange};
    case F::ColPutLast: return {false, sfLast};
    case F::ColPutPrevClose: return {false, sfPrevClose};
    case F::ColPutMarket: return {false, sfMarket};
    case F::ColPutIdent: return {false, sfIdent};
    default: return {false, sfNone};
    }
}

// Gives -1 for fields without a live cell, such as dates and volume, so a caller must rule those
// out before using the result as an index.
int TChainData::CellOf(TSideField field)
{
    switch (field) {
    case sfLast: return cdLast;
    case sfBid: return cdBid;
    case sfBidSize: return cdBidSize;
    case sfAsk: return cdAsk;
    case sfAskSize: return cdAskSize;
    case sfChange: return cdChange;
    case sfPrevClose: return cdPrevClose;
    default: return -1;
    }
}

// NaN marks a value not received yet; a zero would pass for a real price.
TChainData::TChainData() : TotalVolume(NAN), DateTime(NAN)
{
    for (TGridInfo& c : Cells)
        c.Value = NAN;
}

TOptionChainModel::TOptionChainModel(const QStringList& captions, QObject* parent)
    : QAbstractTableModel(parent), FCaptions(captions)
{
}

void TOptionChainModel::Clear()
{
    // Qt expects a removal to name at least one row, so an empty model is cleared without signals.
    const bool removing = !FRows.empty();
    if (removing)
        beginRemoveRows(QModelIndex(), 0, rowCount() - 1);
    FText.clear();
    FOptions.clear();
    FRows.clear();
    FGroups.clear();
    FSlots.clear();
    if (removing)
        endRemoveRows();
}

void TOptionChainModel::Load(const std::vector<TSymbolInfo>& chain)
{
    // The old chain goes first, so a chain without usable options leaves the model empty. The new
    // one is built in local variables, and views see nothing of it until it is complete.
    Clear();
    std::string text;
    std::vector<TChainData> options;
    text.reserve(chain.size() * 24);
    options.reserve(chain.size());
    // Where an option goes; Rank first holds its root's spelling.
    struct TKey {
        int32_t Rank;
        TDateTime Expiry;
        double Strike;
        int32_t Option;
    };
    std::vector<TKey> keys;
    keys.reserve(chain.size());
    auto add = [&](std::string_view s) {
        // Texts are kept as offset and length because appending can move the buffer, which would
        // leave pointers into it dangling.
        const TChainData::TText t{uint32_t(text.size()), uint32_t(s.size())};
        text.append(s);
        return t;
    };
    // A chain has few roots: each spelling is kept once.
    std::vector<TChainData::TText> spellings;
    int spelling = -1;
    // The fields read lie on five cache lines of a large record: those of a
    // record a few ahead are asked for while this one is read.
    constexpr size_t Ahead = 12;
    auto prefetch = [](const TSymbolInfo& info) {
        __builtin_prefetch(info.Ident);
        __builtin_prefetch(info.Exchange);
        __builtin_prefetch(info.Root);
        __builtin_prefetch(&info.StrikePrice);
        __builtin_prefetch(&info.ExpirationDate);
    };
    for (size_t i = 0; i < std::min(Ahead, chain.size()); ++i)
        prefetch(chain[i]);
    for (size_t i = 0; i < chain.size(); ++i) {
        const TSymbolInfo& info = chain[i];
        if (i + Ahead < chain.size())
            prefetch(chain[i + Ahead]);
        const std::string_view ident = FieldView(info.Ident, sizeof info.Ident);
        // Without an identifier an option could be neither requested nor found by a tick, so it
        // gets no row.
        if (ident.empty())
            continue;
        const std::string_view root = FieldView(info.Root, sizeof info.Root);
        auto isRoot = [&](int s) {
            return text.compare(spellings[size_t(s)].Pos, spellings[size_t(s)].Size, root) == 0;
        };
        // Neighbouring options tend to share a root, so the last spelling is tried first and the
        // list is searched only when it differs.
        if (spelling < 0 || !isRoot(spelling)) {
            spelling = 0;
            while (spelling < int(spellings.size()) && !isRoot(spelling))
                ++spelling;
            if (spelling == int(spellings.size()))
                spellings.push_back(add(root));
        }
        TChainData& o = options.emplace_back();
        // Any type other than zero counts as a call.
        o.Call = info.OptionType != 0;
        o.PriceScale = info.PriceScale;
        o.Ident = add(ident);
        o.Exchange = add(FieldView(info.Exchange, sizeof info.Exchange));
        o.Root = spellings[size_t(spelling)];
        // The rank is only the spelling's index at this point; it is replaced once all roots are
        // known and sorted.
        keys.push_back({spelling, info.ExpirationDate, info.StrikePrice, int32_t(options.size() - 1)});
    }

    // Roots that differ only in case share a rank.
    std::vector<QString> names;
    for (const TChainData::TText& s : spellings)
        names.push_back(FixedText(text.data() + s.Pos, s.Size));
    std::vector<int32_t> order(spellings.size()), rank(spellings.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return names[size_t(a)].compare(names[size_t(b)], Qt::CaseInsensitive) < 0;
    });
    // Turns sorted positions into ranks, moving on only when the name differs by more than case.
    // For the spellings abc, ABC and AAA the order is AAA, abc, ABC, so AAA gets rank 0 and both
    // others get 1.
    for (size_t i = 0, r = 0; i < order.size(); ++i) {
        if (i > 0 && names[size_t(order[i - 1])].compare(names[size_t(order[i])], Qt::CaseInsensitive) != 0)
            ++r;
        rank[size_t(order[i])] = int32_t(r);
    }
    for (TKey& k : keys)
        k.Rank = rank[size_t(k.Rank)];
    // Must agree with the first two tests of the sort order below, or the options of one group
    // would not lie next to each other.
    auto sameGroup = [](const TKey& a, const TKey& b) {
        return a.Rank == b.Rank && CompareValues(a.Expiry, b.Expiry) == 0;
    };
    auto before = [](const TKey& a, const TKey& b) {
        if (a.Rank != b.Rank)
            return a.Rank < b.Rank;
        if (const int byExpiry = CompareValues(a.Expiry, b.Expiry); byExpiry != 0)
            return byExpiry < 0;
        return CompareValues(a.Strike, b.Strike) < 0;
    };
    // A chain usually comes in this order already; options of one place
    // keep the chain's order, so the later of a side shows.
    if (!std::is_sorted(keys.begin(), keys.end(), before))
        std::stable_sort(keys.begin(), keys.end(), before);

    std::vector<TRow> rows;
    std::vector<TGroup> groups;
    rows.reserve(keys.size() + 4);
    // Each pass turns one run of equal root and expiry into rows. A call and a put at 100 and a
    // call at 105 give a header, a row with both sides and a row whose put side stays -1.
    for (size_t first = 0; first < keys.size();) {
        size_t end = first + 1;
        int32_t earliest = keys[first].Option; // its root spelling heads the group
        // Takes the option that came first in the chain, which need not be first after sorting, so
        // the header's spelling doesn't depend on strikes.
        while (end < keys.size() && sameGroup(keys[end], keys[first]))
            earliest = std::min(earliest, keys[end++].Option);
        const TDateTime expiry = keys[first].Expiry;
        const QDate date = DateTimeToQDateTime(expiry).date();
        groups.push_back(
            {expiry, DateToStr(expiry), date.toString("MM/yyyy"), QLocale::c().toString(date, "MMM yyyy")});
        const int32_t group = int32_t(groups.size() - 1);
        rows.push_back({group, {-1, -1}, -1, options[size_t(earliest)].Root, true});
        for (size_t k = first; k < end; ++k) {
            const TKey& key = keys[k];
            TChainData& o = options[size_t(key.Option)];
            // The first option of a group always opens a row, even if the group before it ended on
            // the same strike.
            if (k == first || CompareValues(key.Strike, keys[k - 1].Strike) != 0)
                rows.push_back({group, {-1, -1}, key.Strike, o.Root, false});
            // A second option of the same side and strike replaces the first here. Both keep the
            // row number, but only the later one is displayed.
            rows.back().Side[o.Call ? 0 : 1] = key.Option;
            o.Row = int32_t(rows.size() - 1);
        }
        first = end;
    }
    if (rows.empty())
        return;
    // The finished data is swapped in between the two signals, as Qt requires, and the index is
    // built before views can ask for the new rows.
    beginInsertRows(QModelIndex(), 0, int(rows.size()) - 1);
    FText.swap(text);
    FOptions.swap(options);
    FRows.swap(rows);
    FGroups.swap(groups);
    Index();
    endInsertRows();
}

void TOptionChainModel::Index()
{
    // A power of two, so the mask can replace a division, and at least twice the option count: 100
    // options get 256 slots. At least half the slots stay free, which is what ends every probe.
    size_t size = 16;
    while (size < 2 * FOptions.size())
        size *= 2;
    FSlots.assign(size, -1);
    const size_t mask = size - 1;
    for (size_t i = 0; i < FOptions.size(); ++i) {
        const std::string_view ident = Text(FOptions[i].Ident);
        size_t s = std::hash<std::string_view>()(ident) & mask;
        // Steps to the next slot on a collision but stops at an equal identifier, so of duplicates
        // the later option takes the slot and Find returns that one.
        while (FSlots[s] >= 0 && Text(FOptions[size_t(FSlots[s])].Ident) != ident)
            s = (s + 1) & mask;
        FSlots[s] = int32_t(i);
    }
}

// Follows the same probe sequence as Index and gives up at the first free slot. The match is
// exact, including case. The pointer holds only until the next Clear or Load.
TChainData* TOptionChainModel::Find(std::string_view ident)
{
    // A cleared model has no slots at all, and the mask below would be wrong for a size of zero.
    if (FSlots.empty())
        return nullptr;
    const size_t mask = FSlots.size() - 1;
    for (size_t s = std::hash<std::string_view>()(ident) & mask; FSlots[s] >= 0; s = (s + 1) & mask)
        if (TChainData& o = FOptions[size_t(FSlots[s])]; Text(o.Ident) == ident)
            return &o;
    return nullptr;
}

const TChainData* TOptionChainModel::OptionAt(int row, bool call) const
{
    // The row must exist; it isn't checked. Header rows have -1 on both sides and so give null,
    // like a strike that lacks this side.
    const int32_t option = FRows[size_t(row)].Side[call ? 0 : 1];
    return option < 0 ? nullptr : &FOptions[size_t(option)];
}

void TOptionChainModel::OptionChanged(const TChainData& option)
{
    // Reports the whole row, since one tick can change several columns and the painting of each
    // depends on the option.
    if (option.Row >= 0)
        emit dataChanged(index(option.Row, 0), index(option.Row, TOptionChainForm::ColCount - 1));
}

int TOptionChainModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: rows have no children, and Qt asks for them through a valid parent.
    return parent.isValid() ? 0 : int(FRows.size());
}

int TOptionChainModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : TOptionChainForm::ColCount;
}

QString TOptionChainModel::SideText(const TChainData& option, TSideField field) const
{
    switch (field) {
    case sfIdent: return FixedText(FText.data() + option.Ident.Pos, option.Ident.Size);
    case sfMarket: return FixedText(FText.data() + option.Exchange.Pos, option.Exchange.Size);
    // Empty until a time has arrived and the window has set its DateText hook.
    case sfDate: return Present(option.DateTime) && DateText ? DateText(option.DateTime) : QString();
    case sfVolume: return VolumeText(option.TotalVolume);
    case sfBidSize:
    case sfAskSize: return VolumeText(option.Cells[size_t(TChainData::CellOf(field))].Value);
    case sfChange: return FloatToStr(option.Cells[size_t(TChainData::CellOf(field))].Value);
    case sfBid:
    case sfAsk:
    case sfLast:
    case sfPrevClose:
        // An option's own scale wins; with psAsIs the model's scale applies, which the window
        // takes from the underlying.
        return PriceValueText(option.Cells[size_t(TChainData::CellOf(field))].Value,
                              option.PriceScale != psAsIs ? TPriceScale(option.PriceScale) : PriceScale);
    default: return QString();
    }
}

QVariant TOptionChainModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const TRow& row = FRows[size_t(index.row())];
    const TGroup& group = FGroups[size_t(row.Group)];
    switch (index.column()) {
    case TOptionChainForm::ColRoot: return FixedText(FText.data() + row.Root.Pos, row.Root.Size);
    case TOptionChainForm::ColExpDate: return group.Date;
    // A header row shows its expiry month in the strike column, the one place where both kinds of
    // row share a column this way.
    case TOptionChainForm::ColStrikePrice: return row.Header ? group.Header : Fixed(row.Strike, 2);
    case TOptionChainForm::ColCentral: return row.Header ? QString() : group.Month + " " + Fixed(row.Strike, 2);
    default: break;
    }
    // Headers have no sides, so the remaining columns are blank for them.
    if (row.Header)
        return QVariant();
    const TSideColumn column = SideColumnOf(index.column());
    const TChainData* option = OptionAt(index.row(), column.Call);
    return option ? SideText(*option, column.Field) : QString();
}

QVariant TOptionChainModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < FCaptions.size())
        return FCaptions[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TOptionChainModel::flags(const QModelIndex& index) const
{
    // Lets a symbol be dropped on the empty area below the rows, or on a grid that has no chain
    // yet.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled |
           Qt::ItemNeverHasChildren;
}

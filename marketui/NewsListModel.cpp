/*
 * Stores news items under consecutive numbers and shows some of them as table rows. A new item is
 * looked up by its GUID in a hash table of item numbers, its text is decoded into a text block,
 * and its number is appended to FShown, which is all that rows, filtering and sorting work on. Raw
 * blocks for items, texts and slots come from a pool shared by all lists and must be given back to
 * it, since the vectors hold plain pointers. Dropping old items renumbers the rest, so numbers and
 * text pointers hold only until then.
 */
#include "marketui/NewsListModel.h"

#include "marketui/NewsKit.h"

#include <QFont>
#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Mixes both halves of the GUID into all parts of the hash. The top bits matter most: they choose
// the home slot and form the tag kept in the slot.
uint64_t HashOf(const TGUID& ident)
{
    uint64_t a = 0, b = 0;
    std::memcpy(&a, &ident, 8);
    std::memcpy(&b, reinterpret_cast<const char*>(&ident) + 8, 8);
    uint64_t h = a ^ (b * 0x9E3779B97F4A7C15ull);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

// A slot's upper 32 bits are the hash tag, its lower 32 the item number plus one; item 0 is thus
// stored as 1 and differs from an empty slot.
constexpr uint64_t TagMask = 0xFFFFFFFF00000000ull;

// Blocks of every list, all of one size; those of lists that went are kept
// up to the bound (16 MiB, a busy session's news) for the next.
class TSpareBlocks {
public:
    // 16 MiB in blocks of 64 KiB makes 256 blocks.
    static constexpr size_t Kept = (size_t(16) << 20) / TNewsListModel::BlockBytes;

    void* Take()
    {
        {
            // The lock covers the vector only; the system's allocation and release run outside it.
            std::lock_guard<std::mutex> lock(FLock);
            if (!FBlocks.empty()) {
                void* b = FBlocks.back();
                FBlocks.pop_back();
                return b;
            }
        }
        return ::operator new(TNewsListModel::BlockBytes);
    }
    void Give(void* block)
    {
        {
            std::lock_guard<std::mutex> lock(FLock);
            if (FBlocks.size() < Kept) {
                FBlocks.push_back(block);
                return;
            }
        }
        ::operator delete(block);
    }

private:
    std::mutex FLock;
    std::vector<void*> FBlocks;
};

// Never destroyed, so lists that go late in the program's exit still find it.
TSpareBlocks& Spare()
{
    static TSpareBlocks* spare = new TSpareBlocks;
    return *spare;
}

// Gives the blocks of each list back for the next list and empties the lists.
template <class... TLists> void GiveBack(TLists&... lists)
{
    const auto give = [](auto& list) {
        for (auto* block : list)
            Spare().Give(block);
        list.clear();
    };
    (give(lists), ...);
}

} // namespace

TNewsListModel::TNewsListModel(std::vector<TColumn> columns, bool newestOnTop, QString (*dateFormat)(TDateTime utc),
                               QObject* parent, uint32_t maxKept)
    : QAbstractTableModel(parent), FColumns(std::move(columns)), FNewestOnTop(newestOnTop), FDateFormat(dateFormat),
      FMaxKept(std::max<uint32_t>(maxKept, 1))
{
}

TNewsListModel::~TNewsListModel()
{
    ReleaseBlocks();
}

// Leaves FShown alone, so a caller that goes on using the list must empty it too. With FSlotBits
// at 0 the next Add builds a new table.
void TNewsListModel::ReleaseBlocks()
{
    GiveBack(FItems, FTexts, FSlots);
    FCount = 0;
    FSlotBits = 0;
    FTextFree = nullptr;
    FTextLeft = 0;
}

char16_t* TNewsListModel::TextRoom(size_t n)
{
    // A text is never split: with 100 characters left and 300 wanted, a new block starts and the
    // 100 stay unused. A block has room for 32768 characters.
    if (n > FTextLeft) {
        FTexts.push_back(static_cast<char16_t*>(Spare().Take()));
        FTextFree = FTexts.back();
        FTextLeft = CharsPerBlock;
    }
    char16_t* room = FTextFree;
    FTextFree += n;
    FTextLeft -= n;
    return room;
}

// Needs a table, as Home with FSlotBits at 0 would shift by 64. The probe ends because at least
// half the slots are empty. The tag is compared first, so an item is read only when the upper
// halves of the hashes agree.
size_t TNewsListModel::SlotOf(const TGUID& ident, uint64_t hash) const
{
    const size_t mask = (size_t(1) << FSlotBits) - 1;
    const uint64_t tag = hash & TagMask;
    for (size_t s = Home(hash);; s = (s + 1) & mask) {
        const uint64_t slot = Slot(s);
        if (slot == 0)
            return s;
        if ((slot & TagMask) == tag && Item(uint32_t(slot) - 1).Ident == ident)
            return s;
    }
}

void TNewsListModel::GrowSlots()
{
    std::vector<uint64_t*> old;
    old.swap(FSlots);
    // The first table has 13 bits, 8192 slots in one block; each later call doubles it, so 14 bits
    // take two blocks.
    FSlotBits = std::max(FSlotBits + 1, SlotBlockBits);
    for (size_t b = 0; b < (size_t(1) << (FSlotBits - SlotBlockBits)); ++b) {
        FSlots.push_back(static_cast<uint64_t*>(Spare().Take()));
        // Pooled blocks still hold old contents, and only a zero slot counts as empty.
        std::memset(FSlots.back(), 0, BlockBytes);
    }
    // The old slots in order land in order: one pass, no look-up of items.
    const size_t mask = (size_t(1) << FSlotBits) - 1;
    for (uint64_t* block : old) {
        for (size_t k = 0; k < (size_t(1) << SlotBlockBits); ++k) {
            const uint64_t slot = block[k];
            if (slot == 0)
                continue;
            // The slot itself serves as the hash: Home uses only the top FSlotBits bits, which the
            // tag preserves for up to 32 bits. Identifiers in the table are distinct, so the first
            // empty slot will do.
            size_t s = Home(slot);
            while (Slot(s) != 0)
                s = (s + 1) & mask;
            Slot(s) = slot;
        }
        Spare().Give(block);
    }
}

// The slot must come from SlotOf on the present table; a GrowSlots in between would make it stale.
void TNewsListModel::Keep(const TItem& item, uint64_t hash, size_t slot)
{
    const uint32_t number = FCount;
    if (number / ItemsPerBlock == FItems.size())
        FItems.push_back(static_cast<TItem*>(Spare().Take()));
    Item(number) = item;
    ++FCount;
    Slot(slot) = (hash & TagMask) | (uint64_t(number) + 1);
}

bool TNewsListModel::Add(const TGUID& ident, const TGUID& category, TDateTime dateTime, const std::string& header,
                         int charSet, bool shown)
{
    // At most half the slots in use keeps the probes short.
    if (2 * (size_t(FCount) + 1) > (size_t(1) << FSlotBits))
        GrowSlots();
    const uint64_t hash = HashOf(ident);
    const size_t slot = SlotOf(ident, hash);
    // Checked before any text room is taken, so a duplicate uses none.
    if (Slot(slot) != 0)
        return false;
    // The code pages of news take one byte per character.
    const size_t length = std::min(header.size(), MaxHeaderChars);
    char16_t* text = TextRoom(length);
    CodePageDecode(std::string_view(header).substr(0, length), text, NewsCodePage(charSet));
    // A header of 600 bytes has 512 decoded and the last of these replaced by the ellipsis. An
    // empty header never gets here, so the index cannot fall below 0.
    if (length < header.size())
        text[length - 1] = u'\u2026';
    const uint32_t number = FCount;
    Keep(TItem{ident, category, dateTime, text, uint32_t(length), int16_t(charSet), false}, hash, slot);
    if (shown) {
        // The number is appended in both cases; with the newest on top, ItemOf reads FShown from
        // its end, so the view sees the new row at 0.
        const int at = FNewestOnTop ? 0 : Count();
        beginInsertRows({}, at, at);
        FShown.push_back(number);
        endInsertRows();
    }
    // With the default of 10000, the 20000th item triggers the drop. It runs after endInsertRows,
    // so the row changes do not nest.
    if (FCount >= 2 * size_t(FMaxKept))
        DropOldest();
    return true;
}

void TNewsListModel::DropOldest()
{
    // Items numbered below drop go: of 20000 with 10000 to keep, 0 to 9999. Their rows are removed
    // while the old blocks are still in place, because views may read rows during the signals.
    const uint32_t drop = FCount - FMaxKept;
    // The rows of the items that go leave the list, a run of rows at a time
    // from the bottom, so the rows above keep their numbers meanwhile.
    for (int row = Count() - 1; row >= 0;) {
        if (ItemOf(row) >= drop) {
            --row;
            continue;
        }
        int top = row;
        while (top > 0 && ItemOf(top - 1) < drop)
            --top;
        // FShown runs opposite to the rows when the newest is on top: of five rows, removing 3 to
        // 4 erases the entries 0 and 1.
        const size_t first = FNewestOnTop ? FShown.size() - 1 - size_t(row) : size_t(top);
        beginRemoveRows({}, top, row);
        FShown.erase(FShown.begin() + std::ptrdiff_t(first), FShown.begin() + std::ptrdiff_t(first) + (row - top + 1));
        endRemoveRows();
        row = top - 1;
    }
    // The items that stay move into new blocks under numbers from 0.
    std::vector<TItem*> items;
    std::vector<char16_t*> texts;
    std::vector<uint64_t*> slotBlocks;
    items.swap(FItems);
    texts.swap(FTexts);
    slotBlocks.swap(FSlots);
    const uint32_t count = FCount;
    FCount = 0;
    FSlotBits = 0;
    FTextFree = nullptr;
    FTextLeft = 0;
    // Sizes the table before anything is put in: 10000 items need 20000 slots, so it grows from
    // 8192 over 16384 to 32768.
    do
        GrowSlots();
    while (2 * size_t(count - drop) > (size_t(1) << FSlotBits));
    for (uint32_t i = drop; i < count; ++i) {
        TItem item = items[i / ItemsPerBlock][i % ItemsPerBlock];
        char16_t* text = TextRoom(item.HeaderLength);
        std::copy_n(item.Header, item.HeaderLength, text);
        item.Header = text;
        const uint64_t hash = HashOf(item.Ident);
        Keep(item, hash, SlotOf(item.Ident, hash));
    }
    // Cannot wrap, since entries below drop were erased above; item 10000 becomes 0.
    for (uint32_t& number : FShown)
        number -= drop;
    // Only now, as the copied items and their headers were read from these blocks.
    GiveBack(items, texts, slotBlocks);
}

void TNewsListModel::Clear()
{
    beginResetModel();
    FShown = {};
    ReleaseBlocks();
    endResetModel();
}

void TNewsListModel::ShowCategories(const std::function<bool(const TGUID& category)>& shown)
{
    beginResetModel();
    FShown.clear();
    FShown.reserve(FCount);
    for (uint32_t i = 0; i < FCount; ++i)
        if (shown(Item(i).Category))
            FShown.push_back(i);
    endResetModel();
}

QString TNewsListModel::HeaderText(const TItem& item) const
{
    // This constructor copies the characters, so the string stays valid after the block is reused.
    return QString(reinterpret_cast<const QChar*>(item.Header), qsizetype(item.HeaderLength));
}

TNewsRow TNewsListModel::Row(int row) const
{
    const TItem& item = Item(ItemOf(row));
    return TNewsRow{item.Ident, item.Category, item.DateTime, HeaderText(item), item.CharSet, item.Read};
}

void TNewsListModel::SetRead(int row)
{
    if (row < 0 || row >= Count())
        return;
    Item(ItemOf(row)).Read = true;
    // The whole row is reported because the bold font applies to each column.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int TNewsListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Count();
}

int TNewsListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FColumns.size());
}

QVariant TNewsListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= Count() || index.column() >= columnCount())
        return {};
    const TItem& r = Item(ItemOf(index.row()));
    const TColumnKind kind = FColumns[size_t(index.column())].Kind;
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (kind) {
        case ckHeader: return HeaderText(r);
        case ckDate: return FDateFormat(r.DateTime);
        case ckCharSet: return int(r.CharSet);
        case ckIdent: return NewsIdentText(r.Ident);
        }
    }
    if (role == DateTimeRole)
        return r.DateTime;
    if (role == Qt::FontRole && BoldUnread && !r.Read) {
        QFont f;
        f.setBold(true);
        return f;
    }
    return {};
}

void TNewsListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount())
        return;
    const TColumnKind kind = FColumns[size_t(column)].Kind;
    const auto less = [this, kind](uint32_t i, uint32_t j) {
        const TItem& a = Item(i);
        const TItem& b = Item(j);
        switch (kind) {
        case ckDate: return a.DateTime < b.DateTime;
        case ckHeader:
            return QStringView(a.Header, qsizetype(a.HeaderLength))
                       .compare(QStringView(b.Header, qsizetype(b.HeaderLength)), Qt::CaseInsensitive) < 0;
        // Compared as text, so 222 comes before 3.
        case ckCharSet: return QString::compare(QString::number(a.CharSet), QString::number(b.CharSet)) < 0;
        case ckIdent: return QString::compare(NewsIdentText(a.Ident), NewsIdentText(b.Ident), Qt::CaseInsensitive) < 0;
        }
        return false;
    };
    emit layoutAboutToBeChanged();
    // Taken after the signal, since views may make persistent indexes in answer to it, and turned
    // into item numbers before the order changes.
    const QModelIndexList before = persistentIndexList();
    std::vector<uint32_t> itemsBefore;
    for (const QModelIndex& i : before)
        itemsBefore.push_back(ItemOf(i.row()));
    if (order == Qt::AscendingOrder)
        std::stable_sort(FShown.begin(), FShown.end(), less);
    else
        std::stable_sort(FShown.begin(), FShown.end(), [&](uint32_t a, uint32_t b) { return less(b, a); });
    // ItemOf reads from the end in this mode, so the sorted numbers are reversed for row 0 to show
    // the first one.
    if (FNewestOnTop)
        std::reverse(FShown.begin(), FShown.end());
    // Persistent indexes (selection, current row) follow their items.
    std::vector<int> rowOf;
    if (!before.isEmpty()) {
        rowOf.assign(FCount, -1);
        for (int r = 0; r < Count(); ++r)
            rowOf[ItemOf(r)] = r;
    }
    QModelIndexList after;
    for (qsizetype k = 0; k < before.size(); ++k) {
        const int row = rowOf[itemsBefore[size_t(k)]];
        after << (row < 0 ? QModelIndex() : index(row, before[k].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

QVariant TNewsListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnCount())
        return FColumns[size_t(section)].Caption;
    return {};
}

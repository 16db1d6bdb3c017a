#pragma once
// The rows of a news list: the news items kept, in arrival order, and the
// ones shown, newest on top or in arrival order. Adding a row costs the same
// whatever the list holds (rows at the top are appended and shown in
// reverse). Items are kept as small records in blocks that never move, their
// headline texts (cut to MaxHeaderChars) side by side in text blocks, and
// looked up by identifier in an open table of record numbers: a long session
// makes no allocation per item. At most maxKept items are kept: once twice
// as many arrived, the oldest go (their rows leave the list) and the rest
// move into new blocks at once, so a flood costs bounded memory and each
// item is copied about once per maxKept arrivals. Showing another selection of
// the kept items or sorting them reorders record numbers only. The blocks
// of a list that goes are kept for the next one, up to a bound, so opening
// and closing news windows does not hand the same memory back and forth
// with the system.
#include "platform/DateTime.h"
#include "platform/Guid.h"

#include <QAbstractTableModel>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One news item as the list gives it out.
struct TNewsRow {
    TGUID Ident{};
    TGUID Category{};
    TDateTime DateTime = 0; // UTC
    QString Header;         // decoded text
    int CharSet = 1;
    bool Read = false;
};

class TNewsListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumnKind { ckHeader, ckDate, ckCharSet, ckIdent };
    struct TColumn {
        QString Caption;
        TColumnKind Kind;
    };
    // Sort role of the date column: the UTC date-time.
    static constexpr int DateTimeRole = Qt::UserRole + 1;
    // Items, texts and the identifier table take memory in blocks of this size.
    static constexpr size_t BlockBytes = size_t(64) << 10;
    // A header keeps at most this many characters (the last an ellipsis).
    static constexpr size_t MaxHeaderChars = 512;
    static constexpr uint32_t DefaultMaxKept = 10000;

    // Dates are shown through dateFormat, worked out as they are shown.
    TNewsListModel(std::vector<TColumn> columns, bool newestOnTop, QString (*dateFormat)(TDateTime utc),
                   QObject* parent = nullptr, uint32_t maxKept = DefaultMaxKept);
    ~TNewsListModel() override;

    // Keeps an item, its header decoded from the bytes in the character set,
    // and shows it when asked. False, and nothing kept, when an item of the
    // identifier is kept already. May let the oldest items go (see above).
    bool Add(const TGUID& ident, const TGUID& category, TDateTime dateTime, const std::string& header, int charSet,
             bool shown = true);
    // Forgets every item.
    void Clear();
    // Shows the kept items of the categories for which shown is true, in
    // arrival order.
    void ShowCategories(const std::function<bool(const TGUID& category)>& shown);
    TNewsRow Row(int row) const;
    void SetRead(int row);
    // Unread rows are bold.
    bool BoldUnread = false;
    // The rows shown.
    int Count() const { return int(FShown.size()); }
    int KeptCount() const { return int(FCount); }
    uint32_t MaxKept() const { return FMaxKept; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Dates by time, other columns by text ignoring case; rows added later
    // come after the sorted ones. A negative column keeps the order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    struct TItem {
        TGUID Ident;
        TGUID Category;
        TDateTime DateTime;
        const char16_t* Header;
        uint32_t HeaderLength;
        int16_t CharSet;
        bool Read;
    };
    static constexpr uint32_t ItemsPerBlock = uint32_t(BlockBytes / sizeof(TItem));
    static constexpr size_t CharsPerBlock = BlockBytes / sizeof(char16_t);
    static_assert(MaxHeaderChars <= CharsPerBlock, "a header fits one text block");
    static constexpr uint32_t SlotBlockBits = 13;
    static_assert(BlockBytes == (sizeof(uint64_t) << SlotBlockBits));

    uint32_t ItemOf(int row) const { return FShown[FNewestOnTop ? FShown.size() - 1 - size_t(row) : size_t(row)]; }
    const TItem& Item(uint32_t i) const { return FItems[i / ItemsPerBlock][i % ItemsPerBlock]; }
    TItem& Item(uint32_t i) { return FItems[i / ItemsPerBlock][i % ItemsPerBlock]; }
    uint64_t& Slot(size_t s) const { return FSlots[s >> SlotBlockBits][s & ((size_t(1) << SlotBlockBits) - 1)]; }
    // Where a hash (or a slot, which keeps its top half) is looked for first.
    size_t Home(uint64_t hash) const { return size_t(hash >> (64 - FSlotBits)); }
    QString HeaderText(const TItem& item) const;
    // Room for n (at most MaxHeaderChars) characters that stays where it is.
    char16_t* TextRoom(size_t n);
    // Keeps the item, the header as given, under the next number.
    void Keep(const TItem& item, uint64_t hash, size_t slot);
    // Lets the oldest items go, down to FMaxKept.
    void DropOldest();
    // The slot of the identifier: its item's, or the empty one where it goes.
    size_t SlotOf(const TGUID& ident, uint64_t hash) const;
    void GrowSlots();
    void ReleaseBlocks();

    std::vector<TColumn> FColumns;
    bool FNewestOnTop;
    QString (*FDateFormat)(TDateTime utc);
    std::vector<TItem*> FItems;
    uint32_t FCount = 0;
    uint32_t FMaxKept;
    std::vector<char16_t*> FTexts;
    char16_t* FTextFree = nullptr;
    size_t FTextLeft = 0;
    // Open addressing with linear probing, in blocks: a slot holds the top
    // half of the identifier's hash and its item number plus one (0: empty).
    // 1 << FSlotBits slots, at most half in use.
    std::vector<uint64_t*> FSlots;
    uint32_t FSlotBits = 0;
    // Item numbers of the rows shown, in arrival (or sorted) order.
    std::vector<uint32_t> FShown;
};

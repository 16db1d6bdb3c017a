#pragma once
// The rows of a news list: one news item a row, kept in arrival order and
// shown newest on top or in arrival order. Adding a row costs the same
// whatever the list holds (rows at the top are appended to the store and
// shown in reverse). Rows are kept in blocks, never moved as the list
// grows, so a long session does not copy its rows again and again.
#include "platform/DateTime.h"
#include "platform/Guid.h"

#include <QAbstractTableModel>
#include <deque>
#include <vector>

struct TNewsRow {
    TGUID Ident{};
    TGUID Category{};
    TDateTime DateTime = 0; // UTC
    QString Header;         // decoded text
    int CharSet = 1;
    bool Read = false;
    QString DateText; // what the date column shows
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

    TNewsListModel(std::vector<TColumn> columns, bool newestOnTop, QObject* parent = nullptr);

    void Add(TNewsRow row);
    void Clear();
    // Replaces every row, in arrival order.
    void Reset(std::deque<TNewsRow> rows);
    const TNewsRow& Row(int row) const { return FRows[Store(row)]; }
    void SetRead(int row);
    // Unread rows are bold.
    bool BoldUnread = false;
    // When set, the date column shows the row's DateTime in this format,
    // worked out as it is shown, and DateText is not used.
    QString (*DateFormat)(TDateTime utc) = nullptr;
    int Count() const { return int(FRows.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Dates by time, other columns by text ignoring case; rows added later
    // come after the sorted ones. A negative column keeps the order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    size_t Store(int row) const { return FNewestOnTop ? FRows.size() - 1 - size_t(row) : size_t(row); }
    std::vector<TColumn> FColumns;
    bool FNewestOnTop;
    std::deque<TNewsRow> FRows;
};

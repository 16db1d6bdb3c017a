#include "marketui/NewsListModel.h"

#include "marketui/NewsKit.h"

#include <QFont>
#include <QHash>
#include <algorithm>

TNewsListModel::TNewsListModel(std::vector<TColumn> columns, bool newestOnTop, QObject* parent)
    : QAbstractTableModel(parent), FColumns(std::move(columns)), FNewestOnTop(newestOnTop)
{
}

void TNewsListModel::Add(TNewsRow row)
{
    const int at = FNewestOnTop ? 0 : Count();
    beginInsertRows({}, at, at);
    FRows.push_back(std::move(row));
    endInsertRows();
}

void TNewsListModel::Clear()
{
    beginResetModel();
    FRows.clear();
    endResetModel();
}

void TNewsListModel::Reset(std::deque<TNewsRow> rows)
{
    beginResetModel();
    FRows = std::move(rows);
    endResetModel();
}

void TNewsListModel::SetRead(int row)
{
    if (row < 0 || row >= Count())
        return;
    FRows[Store(row)].Read = true;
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
    const TNewsRow& r = Row(index.row());
    const TColumnKind kind = FColumns[size_t(index.column())].Kind;
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (kind) {
        case ckHeader: return r.Header;
        case ckDate: return DateFormat ? DateFormat(r.DateTime) : r.DateText;
        case ckCharSet: return r.CharSet;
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
    const auto text = [kind](const TNewsRow& r) -> QString {
        switch (kind) {
        case ckHeader: return r.Header;
        case ckDate: return r.DateText;
        case ckCharSet: return QString::number(r.CharSet);
        case ckIdent: return NewsIdentText(r.Ident);
        }
        return {};
    };
    const auto less = [&](const TNewsRow& a, const TNewsRow& b) {
        if (kind == ckDate)
            return a.DateTime < b.DateTime;
        return QString::compare(text(a), text(b), Qt::CaseInsensitive) < 0;
    };
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    std::vector<TGUID> identsBefore;
    for (const QModelIndex& i : before)
        identsBefore.push_back(Row(i.row()).Ident);
    if (order == Qt::AscendingOrder)
        std::stable_sort(FRows.begin(), FRows.end(), less);
    else
        std::stable_sort(FRows.begin(), FRows.end(), [&](const TNewsRow& a, const TNewsRow& b) { return less(b, a); });
    if (FNewestOnTop)
        std::reverse(FRows.begin(), FRows.end());
    // Persistent indexes (selection, current row) follow their items.
    QHash<QByteArray, int> rowOf;
    const auto key = [](const TGUID& g) { return QByteArray(reinterpret_cast<const char*>(&g), sizeof g); };
    if (!before.isEmpty())
        for (int r = 0; r < Count(); ++r)
            rowOf.insert(key(Row(r).Ident), r);
    QModelIndexList after;
    for (qsizetype k = 0; k < before.size(); ++k) {
        const int row = rowOf.value(key(identsBefore[size_t(k)]), -1);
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

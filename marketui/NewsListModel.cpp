#include "marketui/NewsListModel.h"

#include "marketui/NewsKit.h"

#include <QFont>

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

void TNewsListModel::Reset(std::vector<TNewsRow> rows)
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
        case ckDate: return r.DateText;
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

QVariant TNewsListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnCount())
        return FColumns[size_t(section)].Caption;
    return {};
}

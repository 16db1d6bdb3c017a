#include "marketui/TextTableModel.h"

TTextTableModel::TTextTableModel(const QStringList& captions, QObject* parent)
    : QAbstractTableModel(parent), FCaptions(captions)
{
}

int TTextTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FTags.size());
}

int TTextTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FCaptions.size());
}

QVariant TTextTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return Text(index.row(), index.column());
    if (role == TagRole)
        return int(FTags[size_t(index.row())]);
    return {};
}

QVariant TTextTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < FCaptions.size())
        return FCaptions[section];
    return {};
}

bool TTextTableModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) || section < 0 ||
        section >= FCaptions.size())
        return false;
    FCaptions[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

int TTextTableModel::AppendRow()
{
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    FCells.resize(FCells.size() + size_t(FCaptions.size()));
    FTags.push_back(0);
    endInsertRows();
    return row;
}

void TTextTableModel::Clear()
{
    beginResetModel();
    FCells.clear();
    FTags.clear();
    endResetModel();
}

const QString& TTextTableModel::Text(int row, int column) const
{
    return FCells[size_t(row) * size_t(FCaptions.size()) + size_t(column)];
}

void TTextTableModel::SetText(int row, int column, const QString& text)
{
    QString& cell = FCells[size_t(row) * size_t(FCaptions.size()) + size_t(column)];
    if (cell == text)
        return;
    cell = text;
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i, {Qt::DisplayRole});
}

uint8_t TTextTableModel::Tag(int row) const
{
    return FTags[size_t(row)];
}

void TTextTableModel::SetTag(int row, uint8_t tag)
{
    if (FTags[size_t(row)] == tag)
        return;
    FTags[size_t(row)] = tag;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1), {TagRole});
}

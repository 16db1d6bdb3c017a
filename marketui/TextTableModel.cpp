/*
 * Stores cell texts and row tags in flat arrays and reports their changes to Qt views in batches.
 * AppendRow, SetText and SetTag alter the arrays silently; Changed only widens a range of rows to
 * report. Flush then compares FShown with Rows() and sends the removal, insertion and change
 * signals, in that order.
 */
#include "marketui/TextTableModel.h"

#include <algorithm>

TTextTableModel::TTextTableModel(const QStringList& captions, QObject* parent)
    : QAbstractTableModel(parent), FCaptions(captions)
{
}

int TTextTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FShown;
}

int TTextTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FCaptions.size());
}

QVariant TTextTableModel::data(const QModelIndex& index, int role) const
{
    // Checked against the told rows, not the held ones, so a view cannot read a row before its
    // insertion is announced.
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
    // Cells and tags must grow together, since Rows() counts the tags while Text computes offsets
    // into the cells.
    const int row = Rows();
    FCells.resize(FCells.size() + size_t(FCaptions.size()));
    FTags.push_back(0);
    return row;
}

// With a limit of 100, 90 rows told and 130 held, 30 are dropped: FShown falls to 60, then rows 60
// to 99 are announced as inserted and 30 is returned.
int TTextTableModel::Flush()
{
    const size_t columns = size_t(FCaptions.size());
    const int dropped = FMaxRows > 0 ? std::max(0, Rows() - FMaxRows) : 0;
    // Dropped rows the views never heard of must not be announced as removed, so only the told
    // part is.
    const int toldDropped = std::min(dropped, FShown);
    if (toldDropped > 0) {
        beginRemoveRows(QModelIndex(), 0, toldDropped - 1);
        FShown -= toldDropped;
    }
    if (dropped > 0) {
        FCells.erase(FCells.begin(), FCells.begin() + long(size_t(dropped) * columns));
        FTags.erase(FTags.begin(), FTags.begin() + dropped);
    }
    if (toldDropped > 0)
        endRemoveRows();
    // Changed rows are told rows: they moved up with the told rows dropped.
    int top = std::max(FChangedTop - toldDropped, 0);
    // With no change pending, bottom is -1 and top 0, so no signal goes out. The same holds when
    // all changed rows were dropped: a range 5 to 8 with 30 dropped gives bottom -22.
    const int bottom = FChangedTop < 0 ? -1 : FChangedBottom - toldDropped;
    FChangedTop = FChangedBottom = -1;
    if (Rows() > FShown) {
        beginInsertRows(QModelIndex(), FShown, Rows() - 1);
        FShown = Rows();
        endInsertRows();
    }
    if (top <= bottom)
        emit dataChanged(index(top, 0), index(bottom, int(columns) - 1));
    return dropped;
}

void TTextTableModel::Clear()
{
    beginResetModel();
    FCells.clear();
    FTags.clear();
    FShown = 0;
    FChangedTop = FChangedBottom = -1;
    endResetModel();
}

const QString& TTextTableModel::Text(int row, int column) const
{
    return FCells[size_t(row) * size_t(FCaptions.size()) + size_t(column)];
}

void TTextTableModel::Changed(int row)
{
    if (row >= FShown)
        return; // told with its insertion
    FChangedTop = FChangedTop < 0 ? row : std::min(FChangedTop, row);
    FChangedBottom = std::max(FChangedBottom, row);
}

void TTextTableModel::SetText(int row, int column, const QString& text)
{
    QString& cell = FCells[size_t(row) * size_t(FCaptions.size()) + size_t(column)];
    // Writing the same text again leaves the changed range alone and so costs the views nothing.
    if (cell == text)
        return;
    cell = text;
    Changed(row);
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
    Changed(row);
}

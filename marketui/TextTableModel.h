#pragma once
// A table of texts kept in one contiguous array, row after row, with a small
// tag per row: lists that grow by the hundred thousand (times and sales)
// append in constant time, where a standard item model makes an object per
// cell.
//
// Rows appended and cells written are held from the views until Flush,
// which tells them in one piece: the oldest rows past the row limit dropped
// (one removal), the new rows (one insertion), the changed cells (one
// change). A view then lays its rows out once per flush, not once per row,
// and a list fed without pause keeps at most the limit.
//
// Invariant: the rows told to views (rowCount) are the first rows held
// (Rows); rows are dropped only by Flush and Clear, so a row's index stays
// until then.
#include <QAbstractTableModel>
#include <QStringList>
#include <cstdint>
#include <vector>

class TTextTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The role under which data() gives a row's tag.
    static constexpr int TagRole = Qt::UserRole + 3;

    TTextTableModel(const QStringList& captions, QObject* parent = nullptr);

    // The rows the views were told of.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;

    // The rows held, those not yet told included.
    int Rows() const { return int(FTags.size()); }
    // At most this many rows stay after a flush, the newest (0: no limit).
    void SetMaxRows(int maxRows) { FMaxRows = maxRows; }
    int MaxRows() const { return FMaxRows; }
    // A new empty row at the end; returns its index.
    int AppendRow();
    // Tells the views what changed since the last flush; returns the rows
    // dropped from the top (the others' indexes moved up by as many).
    int Flush();
    // Empties the table at once.
    void Clear();
    const QString& Text(int row, int column) const;
    void SetText(int row, int column, const QString& text);
    uint8_t Tag(int row) const;
    void SetTag(int row, uint8_t tag);

private:
    void Changed(int row);

    QStringList FCaptions;
    std::vector<QString> FCells; // row-major, FCaptions.size() per row
    std::vector<uint8_t> FTags;
    int FShown = 0;   // rows told to the views
    int FMaxRows = 0; // 0: no limit
    // Told rows changed since the last flush, [FChangedTop, FChangedBottom].
    int FChangedTop = -1, FChangedBottom = -1;
};

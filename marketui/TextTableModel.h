#pragma once
// A table of texts kept in one contiguous array, row after row, with a small
// tag per row: lists that grow by the hundred thousand (times and sales)
// append in constant time, where a standard item model makes an object per
// cell.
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

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;

    // A new empty row at the end; returns its index.
    int AppendRow();
    void Clear();
    const QString& Text(int row, int column) const;
    void SetText(int row, int column, const QString& text);
    uint8_t Tag(int row) const;
    void SetTag(int row, uint8_t tag);

private:
    QStringList FCaptions;
    std::vector<QString> FCells; // row-major, FCaptions.size() per row
    std::vector<uint8_t> FTags;
};

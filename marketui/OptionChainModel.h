#pragma once
// The rows of the option chain window: a header row per (root, expiry) and
// one row per strike, the call on the left and the put on the right. Rows
// and options are kept in contiguous arrays (their texts in one pool) and
// each cell's text is worked out from them when the view asks for it, so a
// chain of n options costs a handful of allocations, not an object per cell.
//
// Rows are ordered by root (without case), then expiry, then strike; a
// group's header stands directly above the first strike of its expiry.
#include "base/GridBlinker.h"
#include "base/VdfTypes.h"
#include "core/contract/DataFeedTypes.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What a column of one side of a row shows.
enum TSideField : uint8_t {
    sfNone, // a middle column
    sfDate,
    sfDate2,
    sfVolume,
    sfBidSize,
    sfBid,
    sfAsk,
    sfAskSize,
    sfChange,
    sfLast,
    sfPrevClose,
    sfMarket,
    sfIdent
};
struct TSideColumn {
    bool Call;
    TSideField Field;
};
// The side and field of a grid column (TOptionChainForm::TColumn).
TSideColumn SideColumnOf(int column);

// One option of the chain: where its row is and its value cells.
struct TChainData {
    enum { cdLast, cdBid, cdBidSize, cdAsk, cdAskSize, cdChange, cdPrevClose, cdCount };
    // The value cell a field shows; -1 for none.
    static int CellOf(TSideField field);

    struct TText {
        uint32_t Pos = 0, Size = 0; // in the model's text pool
    };
    std::array<TGridInfo, cdCount> Cells;
    double TotalVolume;
    TDateTime DateTime;
    int32_t Row = -1;
    bool Call = false;
    uint8_t PriceScale = psAsIs; // the option's TPriceScale, in which its prices show
    TText Ident, Exchange, Root;
    TChainData();
};

class TOptionChainModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TOptionChainModel(const QStringList& captions, QObject* parent);

    // The text of a date column for a UTC date-time; set by the window.
    std::function<QString(TDateTime)> DateText;
    // The underlying's price scale, in which an option's prices show where
    // its own record has none ("as is", as the online feed's chains give).
    TPriceScale PriceScale = psAsIs;

    // Replaces the rows by those of a chain in one insertion; options
    // without an identifier are left out. A later option of an identifier
    // takes the earlier one's place in Find.
    void Load(const std::vector<TSymbolInfo>& chain);
    void Clear();

    // The options in the order of the chain.
    const std::vector<TChainData>& Options() const { return FOptions; }
    std::string_view Text(TChainData::TText text) const { return {FText.data() + text.Pos, text.Size}; }
    // The option of that identifier (case counts); nullptr when none.
    TChainData* Find(std::string_view ident);
    bool IsHeader(int row) const { return FRows[size_t(row)].Header; }
    // The option shown on one side of a row; nullptr when none.
    const TChainData* OptionAt(int row, bool call) const;
    // Tells the view that an option's values changed.
    void OptionChanged(const TChainData& option);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // An expiry of one root, with the texts its rows show.
    struct TGroup {
        TDateTime Expiry;
        QString Date, Month, Header;
    };
    struct TRow {
        int32_t Group;
        int32_t Side[2] = {-1, -1}; // option of the call, of the put
        double Strike;
        TChainData::TText Root;
        bool Header;
    };
    QString SideText(const TChainData& option, TSideField field) const;
    void Index();

    QStringList FCaptions;
    std::string FText;
    std::vector<TChainData> FOptions;
    std::vector<TRow> FRows;
    std::vector<TGroup> FGroups;
    std::vector<int32_t> FSlots; // open addressing: identifier -> option, -1 free
};

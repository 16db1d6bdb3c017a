#pragma once
// The symbol grid page of a tab-sheet window: one row per symbol with its
// description, name, identifier and feed, a data-feed container of its own,
// a grid colour scheme and the row hash that finds a symbol's row without
// scanning. Pages that show data (quotes, market scanner) derive from it and
// add columns and handlers.
//
// Rows keep a key of their own (RowKey) that stays with the row when the
// grid is sorted, so per-cell state (blinks) follows the row.
#include "core/DataFrame.h"
#include "core/ColorSchemes.h"
#include "marketui/SchemeGrid.h"

#include <QStandardItem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QTimer;
class TDataFeedContainer;
class TSymbolDropFilter;
struct TSymbolInfo;

class TTreeDataFrame : public TDataFrame, public ISymbolGridPage {
    Q_OBJECT
public:
    // The base columns, in this order; pages append theirs (AddColumn).
    enum { ColDescription, ColName, ColIdent, ColDataFeed, BaseColumnCount };
    // The row state texts drawn while a row waits or failed.
    enum : uint8_t { rsLoading = 0, rsReady = 1, rsUnavailable = 2 };

    explicit TTreeDataFrame(QObject* owner = nullptr);
    ~TTreeDataFrame() override;

    QTreeView* TreeList() const { return FTreeList; }
    QStandardItemModel& Model() const { return *FModel; }
    TSchemeGridDelegate& Delegate() const { return *FDelegate; }
    TDataFeedContainer& Container() const { return *FContainer; }
    TGridColorScheme& ColorScheme() { return FColorScheme; }
    int RowCount() const;
    // The row's symbol from its cells.
    std::string RowIdent(int row) const;
    std::string RowDataFeed(int row) const;
    int RowKey(int row) const;
    // The row of an identifier (ignoring case) from the row hash; -1 none.
    int FindSymbolRow(const std::string& ident) const;
    QString CellText(int row, int column) const;
    void SetCellText(int row, int column, const QString& text);
    std::vector<int> SelectedRows() const;
    void SelectRow(int row);

    // ---- TDataFrame
    void GetScrollInfo(TDataFrameScrollInfo& info) override;
    void SetScrollPosition(int position) override;
    void FocusContent() override;
    // The colour scheme, then the grid layout, each a component stream.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    // Each symbol not shown yet gets a row (ident, feed, the feed's name),
    // a symbol-information request and InitRow; every symbol passed then
    // gets a snapshot and a tick subscription. The first row is selected
    // when none is.
    void AddSymbols(const TSymbols& symbols) override;
    int GetSelectedCount() override;
    void GetSelectedSymbols(TSymbols& symbols) override;
    int GetSymbolCount() override { return RowCount(); }
    void ReplaceSymbol(const TSymbol* oldSymbol, const TSymbol& newSymbol) override;
    // Cancels the ticks of the selected rows, forgets and deletes them.
    void DeleteSelected() override;
    void ShowProperties() override {}

    // ---- ISymbolGridPage
    const QTreeView* Grid() override { return FTreeList; }
    void GetColorScheme(TGridColorScheme& scheme) override { scheme.Assign(FColorScheme); }
    // Takes the scheme and its row height, fonts, lines and background.
    void ApplyColorScheme(const TGridColorScheme& scheme) override;

    TSymbolDropFilter& DropFilter() const { return *FDrop; }

protected:
    // Appends a column (hidden when not visible); returns its index.
    int AddColumn(const QString& caption, int width, bool visible = true);
    // Called for every row AddSymbols adds.
    virtual void InitRow(int row) { (void)row; }
    // The main window's context menu of the grid.
    virtual const char* PopupMenuName() const { return "pmnQuote"; }
    // The row's state; rows are ready unless a page says otherwise.
    virtual uint8_t GetRowState(int row)
    {
        (void)row;
        return rsReady;
    }
    // Called for the selected rows before they are deleted.
    virtual void RowsDeleting(const std::vector<int>& rows) { (void)rows; }
    // The base drawing: the description shows the name while empty, the
    // feed cell the feed's caption, and the second visible column the row
    // state ("Loading...", "Unavailable").
    virtual void CustomDrawCell(const QModelIndex& index, TCellStyle& style);
    // Widens the column that carries the row state to show the state's
    // text whole ("Unavailable" in a narrow price column). The program's
    // doing, not the user's: the page is not marked modified by it.
    void FitStateText(uint8_t state);
    // Writes the description into every row of the identifier.
    virtual void ContainerReceiveSymbolInfo(const std::string& dataFeed, const std::string& ident,
                                            const TSymbolInfo& info);
    // Appends a row for a symbol and hashes it; returns the row.
    int AppendRow(const std::string& ident, const std::string& dataFeed);
    // Forgets every row (the hash too); subscriptions are left as they are.
    void ClearRows();
    // Moves a row to another position; the row hash follows.
    void MoveRow(int from, int to);
    // True while LoadFromStream runs.
    bool FLoading = false;

private:
    void Rehash();
    // Puts the rows in the order of the grid's sort column, if it has one.
    void SortRows();

    TGridColorScheme FColorScheme;
    QStandardItemModel* FModel;
    QTreeView* FTreeList;
    TSchemeGridDelegate* FDelegate = nullptr;
    TDataFeedContainer* FContainer;
    TSymbolDropFilter* FDrop;
    bool FFitting = false; // while FitStateText resizes a column
    // Lower-case identifier -> the row's first cell. Cells keep their item
    // when the grid sorts or moves rows (a persistent index per row would
    // make every insertion walk all of them); every removal of rows goes
    // through this class and forgets them here first.
    std::unordered_map<std::string, QStandardItem*> FRows;
    int FNextRowKey = 1;
    // A change in the sort column sorts the rows again a moment later, once
    // for a burst of ticks.
    QTimer* FSortTimer;
};

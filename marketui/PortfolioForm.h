#pragma once
// The portfolio window: a paper portfolio's journal on the page
// "Transactions" and its open positions on "Active Positions", each position
// with its tranches below it and valued live with the symbol's last price
// against its Base Cost (the cash its opening moved, commission included); a
// status line shows the cash, the Total Gain (the cash and the open positions
// above the cash added) and the gain of the open positions. The
// transactions are entered through the dialogs of PortfolioDialogs.h by the
// main window's commands. Registered as "TPortfolioForm"; its workspace
// state is the workspace window's, then TPortfolioData's component stream
// (grid layouts and colours, then the journal).
#include "core/WorkspaceForm.h"
#include "marketui/PortfolioModel.h"
#include "base/VdfTypes.h"
#include "marketui/SchemeGrid.h"

#include <functional>
#include <map>
#include <vector>

class QLabel;
class QStackedWidget;
class QStandardItemModel;
class QTabBar;
class QTreeView;
class TBandHeader;
class TDataFeedContainer;
class TSchemeGridDelegate;
struct TSymbolInfo;
struct TTickData;

class TPortfolioForm : public TWorkspaceForm,
                       public TGridPrintWindow,
                       public IEditableWindow,
                       public ISymbolListWindow,
                       public IGridColorSchemeForm {
    Q_OBJECT
public:
    static void Register();
    // The main window's popup menu of portfolio windows, shown at a screen
    // point; empty: no menu.
    static std::function<void(TPortfolioForm* form, QPoint at)> ShowPopup;

    explicit TPortfolioForm(QWidget* owner = nullptr);
    ~TPortfolioForm() override;

    TPortfolioData& Data() { return FData; }
    TDataFeedContainer& Container() const { return *FContainer; }
    QTreeView* TransactionGrid() const { return FTransactionGrid; }
    QTreeView* PositionGrid() const { return FPositionGrid; }
    // The band headers "Common", "Base" and "Current" over the position grid.
    TBandHeader& PositionBands() const { return *FPositionBands; }
    QStandardItemModel& Transactions() const { return *FTransactions; }
    QStandardItemModel& Positions() const { return *FPositions; }
    TSchemeGridDelegate& PositionDelegate() const { return *FPositionDelegate; }
    TSchemeGridDelegate& TransactionDelegate() const { return *FTransactionDelegate; }
    QString CashText() const;
    QString ActiveGainText() const;
    QColor ActiveGainColor() const;
    // 0 transactions, 1 active positions.
    int PageIndex() const;
    void SetPage(int index);

    // The commands of the main window.
    void OpenPosition();
    void ClosePosition();
    void AddCash() { CashTransaction(TTransaction::tkAddCash); }
    void TakeCash() { CashTransaction(TTransaction::tkTakeCash); }
    void DeleteLastTransaction();
    void Trade(int) {}

    void AddTransactionRow(const TTransaction& transaction);
    void RebuildPositionGrid();
    void ContainerReceiveTick(const std::string& dataFeed, const std::string& ident, const TTickData& data);
    void ContainerReceiveSymbolInfo(const std::string& dataFeed, const std::string& ident, const TSymbolInfo& info);
    TPriceScale GetPriceScale(const QString& ident, const QString& dataFeed) const;

    // ---- IWorkspaceWindow
    bool IsModified() override { return FModified; }
    void ClearModified() override { FModified = false; }
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    // ---- printed: the grid of the page shown, headed by the window and the
    // page, the positions under their bands
    const QTreeView* PrintedGrid() const override;
    QString PrintedTitle() const override;
    TGridBands PrintedBands() const override;
    // ---- IEditableWindow
    bool CanDeleteSelection() override;
    void DeleteSelection() override {}
    void FormatSelection() override {}
    // ---- ISymbolListWindow: symbols are only read from the selection
    void AddSymbols(const TSymbols&) override {}
    int GetSelectedCount() override { return 0; }
    void DeleteSelected() override {}
    void GetSelectedSymbols(TSymbols& symbols) override;
    void ShowSymbolProperties() override {}
    int GetSymbolCount() override { return 0; }
    // ---- IGridColorSchemeForm: the scheme of the grid shown
    void GetColorScheme(TGridColorScheme& scheme) override;
    bool HasGridColorScheme() override { return true; }
    void SetColorScheme(const TGridColorScheme& scheme) override;
    void GetDefaultsKey(std::string& key) override { key = "TPortfolioForm"; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // Base is what opening cost a long (value and commission) or brought a
    // short (value less commission), as the cash moved; the gain at a last
    // price is measured against it.
    struct TTrancheRow {
        double Quantity, Base;
    };
    struct TPositionRow {
        QString Ident, DataFeed;
        bool Short;
        double Quantity, Base;
        std::vector<TTrancheRow> Tranches;
    };
    void BuildControls();
    void StyleTransactionCell(const QModelIndex& index, struct TCellStyle& style);
    void StylePositionCell(const QModelIndex& index, struct TCellStyle& style);
    // Symbol, Description and the price scale from the feed's synchronous answer.
    void FillSymbolCells(QStandardItemModel& model, int row, const QModelIndex& parent, const QString& ident,
                         const QString& dataFeed, int symbolColumn, int descriptionColumn);
    // "Add Cash" (1000 proposed) or "Sub Cash" (at most the cash).
    void CashTransaction(TTransactionKind kind);
    // Last Price, Value, Gain and % Gain of a position row and its tranches.
    void ValuePosition(int row, double last);
    void UpdateActiveGain();
    void UpdateTotalGain();
    void SetPriceScale(const QString& ident, const QString& dataFeed, TPriceScale scale);
    void JournalSkipped();
    void Changed();
    // Widens a grid's names column to show its names whole (300 pixels at
    // most); a narrower name leaves the user's width.
    void FitNames(QTreeView* grid, int column);

    TPortfolioData FData;
    TDataFeedContainer* FContainer;
    QStackedWidget* FPages;
    QTabBar* FTabs;
    QTreeView* FTransactionGrid;
    QTreeView* FPositionGrid;
    TBandHeader* FPositionBands;
    QStandardItemModel* FTransactions;
    QStandardItemModel* FPositions;
    TSchemeGridDelegate* FTransactionDelegate;
    TSchemeGridDelegate* FPositionDelegate;
    QLabel* pnlCash;
    QLabel* pnlTotalGain;
    QLabel* pnlActiveGain;
    std::vector<TPositionRow> FPositionRows; // in the order of the grid's rows
    std::map<std::pair<QString, QString>, TPriceScale> FPriceScales;
    // The last price of each symbol seen, so a rebuilt grid is valued at once.
    std::map<std::pair<QString, QString>, double> FLastPrices;
    double FActiveGain = 0;
    bool FModified = false;
    bool FFitting = false; // a column widened for its names is no change of the window
};

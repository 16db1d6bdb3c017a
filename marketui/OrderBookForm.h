#pragma once
// The Tracking Center: a view over the trading model. "Open Positions" lists
// the positions of every account with live prices and open profit or loss;
// five order pages (All Orders, Pending/Processing, Executed,
// Canceled/Rejected, Parking) list the orders that pass each page's filter;
// "Messages" logs every order event. Parked orders are issued and orders
// cancelled through the order collection; refresh requests reach a trading
// back end only when one is attached. Registered as "TOrderBookForm"; its
// workspace state is the workspace window's, then the shown page.
#include "core/WindowIntf.h"
#include "core/WorkspaceForm.h"
#include "marketui/SchemeGrid.h"
#include "core/contract/DataFeedTypes.h"
#include "core/trading/TradeOrders.h"
#include "platform/Persistent.h"

#include <QColor>
#include <functional>
#include <map>
#include <memory>

class QComboBox;
class QDateEdit;
class QStackedWidget;
class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;
class TDataFeedContainer;

enum TOrderPage { opAllOrders, opPending, opExecuted, opCanceled, opParking, OrderPageCount };

// Status sets of the pages (bit n: status n).
constexpr uint16_t AllStatuses = 0x1FFF;
constexpr uint16_t PendingStatuses = 0x107C;
constexpr uint16_t ExecutedStatuses = 0x0080;
constexpr uint16_t CanceledStatuses = 0x0700;
constexpr uint16_t ParkingStatuses = 0x0002;

struct TOrdersFilter {
    std::string Symbol; // empty: any
    TGUID Account{};    // null: any
    TDateTime FromDate = 0;
    TDateTime ToDate = 0;
    int OrderType = -1; // the side; -1 any
    uint16_t Statuses = 0;
};

class TOrderBookFormProps : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(int ActivePageIndex MEMBER ActivePageIndex)
public:
    using TPersistent::TPersistent;
    int ActivePageIndex = 0;
};

class TOrderBookForm : public TWorkspaceForm, public ISymbolListWindow, public TGridPrintWindow {
    Q_OBJECT
public:
    static void Register();
    // Asks a yes-or-no question (tests answer it); default: a warning box.
    static std::function<bool(QWidget* parent, const QString& question)> Confirm;

    explicit TOrderBookForm(QWidget* owner = nullptr);
    ~TOrderBookForm() override;

    // Pages in notebook order: 0 Open Positions, 1-5 the order pages, 6
    // Statistics, 7 Messages.
    int PageIndex() const;
    void SetPageIndex(int index);
    QTreeWidget* PositionsGrid() const { return trvPositions; }
    QTreeWidget* OrderGrid(TOrderPage page) const { return FOrderGrids[page]; }
    QTreeWidget* MessagesGrid() const { return trvMessages; }
    // ---- printed: the list of the page shown, headed by the window and the
    // page; the statistics page has none
    const QTreeView* PrintedGrid() const override;
    QString PrintedTitle() const override;
    TOrdersFilter& Filter(TOrderPage page) { return FFilters[page]; }
    TDataFeedContainer& Container() { return *FContainer; }
    // The quote kept for a position symbol; nullptr when none is.
    const TTickData* Quote(const std::string& ident) const;

    // Text and background of a cell as the grids show them.
    QString CellText(QTreeWidget* grid, int row, const QString& column) const;
    QColor RowColor(QTreeWidget* grid, int row) const;

    // The page's filter changed: every order that passes gets its row and
    // every other loses it.
    void ApplyOrdersFilter(TOrderPage page);
    void ApplyPositionFilter();
    // Live quotes and snapshots of the position symbols.
    void ContainerReceiveTick(const std::string& ident, bool exists, const TTickData& data);

    // ---- commands of the popup menu
    bool CanIssueOrders() const;
    bool CanCancelOrders() const;
    void IssueOrders();
    void CancelOrders();
    void RequestAll();
    void RequestAccounts();
    void RefreshOrdersByFilter();
    void RequestPositions();
    void RequestOrdersByFilter();

    // ---- IWorkspaceWindow
    bool IsModified() override { return FModified; }
    void ClearModified() override { FModified = false; }
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    // ---- ISymbolListWindow: the selected positions
    void AddSymbols(const TSymbols&) override {}
    int GetSelectedCount() override;
    void DeleteSelected() override {}
    void GetSelectedSymbols(TSymbols& symbols) override;
    void ShowSymbolProperties() override {}
    int GetSymbolCount() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    struct TFilterBar {
        QComboBox* Symbol = nullptr;
        QComboBox* Account = nullptr;
        QComboBox* OrderType = nullptr;
        QDateEdit* From = nullptr;
        QDateEdit* To = nullptr;
    };
    QWidget* BuildOrderPage(TOrderPage page, const char* prefix, QTreeWidget*& grid);
    void BuildPopup(QTreeWidget* grid);
    void ReadFilterBar(TOrderPage page);

    // positions
    void PositionAdded(TTradePositionItem* item);
    void PositionChanged(TTradePositionItem* item);
    void PositionDeleted(TTradePositionItem* item);
    void PositionsCleared();
    QTreeWidgetItem* FindPositionRow(const TTradePositionItem* item) const;
    void UpdatePositionRow(QTreeWidgetItem* row);
    void RefreshPositionSymbolFilter();
    bool PositionPassesFilter(const TTradePositionItem& item) const;
    void SubscribeQuotes(const std::string& ident);
    void CancelQuotes(const std::string& ident);

    // orders
    bool OrderPassesFilter(const TTradeOrderItem& order, TOrderPage page) const;
    QTreeWidgetItem* FindOrderRow(TOrderPage page, const TTradeOrderItem* order) const;
    void AddOrderRow(TOrderPage page, TTradeOrderItem* order);
    void DeleteOrderRow(TOrderPage page, const TTradeOrderItem* order);
    void UpdateOrderRow(QTreeWidgetItem* row);
    void AddOrders(const TTradeOrderList& orders);
    void OrdersChanged(const TTradeOrderList& orders);
    void OrdersDeleted(const TTradeOrderList& orders);
    void OrdersCleared();
    void AddMessage(const TTradeOrderItem& order, bool changed);
    void RefreshOrderSymbolFilters();
    void AccountAdded(TTradeAccountItem* account);
    void AccountDeleted(TTradeAccountItem* account);
    std::vector<TTradeOrderItem*> SelectedOrders() const;
    int ActiveOrderPage() const;
    void ShowTradingObjectProperties();

    QStackedWidget* Notebook1;
    QTabBar* TabSet;
    QTreeWidget* trvPositions;
    QTreeWidget* FOrderGrids[OrderPageCount] = {};
    QTreeWidget* trvMessages;
    QComboBox* cbxPositionFilterSymbol;
    QComboBox* cbxPositionFilterAccount;
    TFilterBar FFilterBars[OrderPageCount];
    TOrdersFilter FFilters[OrderPageCount];
    TDataFeedContainer* FContainer;
    std::map<std::string, TTickData> FQuotes; // keyed by upper-case ident
    TTradePositionsListener FPositionsListener;
    TTradeOrdersListener FOrdersListener;
    TTradeAccountsListener FAccountsListener;
    TOrderBookFormProps FProps;
    bool FModified = false;
    bool FDestroying = false;
};

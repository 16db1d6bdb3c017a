#pragma once
// The leaders window: the leaders categories the online feed offers for one
// market (gainers, losers, most active, ...) as top-level rows, each with
// the symbols the feed names for it and their live quotes. A symbol leading
// in several categories has a row in each; its ticks are cancelled only
// when it leaves the last of them. While the lock is down the rows stay as
// they are and only their quotes move. Registered as "TGainerLoserForm";
// its workspace state is the workspace-form data, the data object (colour
// scheme and the 152-byte market record) and the column layout.
#include "base/GridBlinker.h"
#include "core/ColorSchemes.h"
#include "core/WindowIntf.h"
#include "core/WorkspaceForm.h"
#include "core/contract/DataFeedTypes.h"
#include "platform/Persistent.h"
#include "marketui/SchemeGrid.h"

#include <QMultiHash>
#include <QPersistentModelIndex>
#include <QString>
#include <cstddef>
#include <string>
#include <vector>

class QStandardItemModel;
class QToolButton;
class QTreeView;
class TDataFeedContainer;
class TSchemeGridDelegate;
struct TCellStyle;

// The market as a workspace keeps it: two short strings of fixed size.
#pragma pack(push, 1)
struct TGainLoseMarket {
    uint8_t CodeLength = 0;
    char Code[50] = {};
    uint8_t NameLength = 0;
    char Name[100] = {};

    // Cut to 50 and 100 characters.
    void Set(const std::string& code, const std::string& name);
    std::string GetCode() const { return std::string(Code, std::min<size_t>(CodeLength, sizeof Code)); }
    std::string GetName() const { return std::string(Name, std::min<size_t>(NameLength, sizeof Name)); }
};
#pragma pack(pop)
static_assert(sizeof(TGainLoseMarket) == 152);
static_assert(offsetof(TGainLoseMarket, NameLength) == 51);

struct TGainLoseCategoryInfo {
    int Id = 0;
    QString Description;
};

class TGainerLoserForm;

class TGainerLoserData : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(TGridColorScheme* ColorScheme READ GetColorScheme)
public:
    explicit TGainerLoserData(TGainerLoserForm* window = nullptr);
    TGridColorScheme ColorScheme;
    TGainLoseMarket Market;
    std::vector<TGainLoseCategoryInfo> Categories;
    TGridColorScheme* GetColorScheme() { return &ColorScheme; }
    void DefineProperties(TFiler& filer) override;
    // A new market code (compared byte for byte) is taken, the window
    // cleared and the categories asked for; the same code does nothing.
    void SetMarket(const TGainLoseMarket& market);

private:
    TGainerLoserForm* FWindow;
};

class TGainerLoserForm : public TWorkspaceForm,
                         public ISymbolListWindow,
                         public ISymbolSource,
                         public IGridColorSchemeForm,
                         public TGridPrintWindow {
    Q_OBJECT
public:
    enum TColumn {
        ColDescription,
        ColIdent,
        ColLast,
        colTradeVolume,
        ColChange,
        ColChangePer,
        colBidVolume,
        ColBid,
        ColAsk,
        ColAskVolume,
        ColOpen,
        ColHigh,
        ColLow,
        ColVolume,
        ColPrevClose,
        ColTime,
        ColDate,
        ColExchange,
        ColTimeMode,
        ColCount
    };

    static void Register();
    explicit TGainerLoserForm(QWidget* owner = nullptr);
    ~TGainerLoserForm() override;

    TGainerLoserData& Data() { return FData; }
    void SetMarket(const TGainLoseMarket& market) { FData.SetMarket(market); }
    QStandardItemModel& Grid() const { return *FGrid; }
    QTreeView* TreeList() const { return FTreeList; }
    TSchemeGridDelegate& Delegate() const { return *FDelegate; }
    TDataFeedContainer& Container() const { return *FContainer; }
    QToolButton* LockButton() const { return btnLock; }
    bool Modified() const { return FModified; }
    // The row of a category id; -1 when none.
    int CategoryRow(int id) const;
    // The idents of a category's rows in order.
    QStringList CategoryIdents(int categoryRow) const;
    QString Cell(int categoryRow, int row, int column) const;

    // Empties the rows; the window's leaders and ticks are cancelled unless
    // it is being destroyed.
    void Clear(bool destroying = false);
    void RequestCategories();

    // ---- container handlers
    void ContainerReceiveLeadersCategories(const std::string& text);
    void ContainerReceiveLeaders(const std::string& market, uint16_t category, const std::string& idents);
    void ContainerReceiveSymbolInfo(const std::string& ident, const TSymbolInfo& info);
    void ContainerReceiveTick(const std::string& ident, bool exists, const TTickData& data);

    // ---- ISymbolListWindow
    void AddSymbols(const TSymbols&) override {}
    int GetSelectedCount() override;
    void DeleteSelected() override {}
    void GetSelectedSymbols(TSymbols& symbols) override;
    void ShowSymbolProperties() override {}
    int GetSymbolCount() override;
    // ---- ISymbolSource
    int GetSelectedSymbolCount() override { return GetSelectedCount(); }
    // ---- IWorkspaceWindow
    bool IsModified() override { return FModified; }
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void ClearModified() override { FModified = false; }
    // ---- IGridColorSchemeForm
    void GetColorScheme(TGridColorScheme& scheme) override { scheme.Assign(FData.ColorScheme); }
    bool HasGridColorScheme() override { return true; }
    void SetColorScheme(const TGridColorScheme& scheme) override;
    void GetDefaultsKey(std::string& key) override { key.clear(); }

    // ---- printed: the grid, page by page (File > Print and Preview).
    const QTreeView* PrintedGrid() const override { return FTreeList; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void BuildControls();
    void CellDraw(const QModelIndex& index, TCellStyle& style);
    void RefreshTime(const QModelIndex& row);
    // Widens the columns the row's texts, as drawn, no longer fit (up to a
    // cap); a column is never narrowed here, and a widening is no change of
    // the window.
    void FitRow(const QModelIndex& row);
    void UpdateScrollBar();
    bool ShownElsewhere(const QString& ident, int categoryRow) const;
    std::vector<QString> DistinctIdents(bool selectedOnly) const;

    TGainerLoserData FData;
    QStandardItemModel* FGrid;
    QTreeView* FTreeList = nullptr;
    TSchemeGridDelegate* FDelegate = nullptr;
    QToolButton* btnLock = nullptr;
    class QScrollBar* ScrollBar = nullptr;
    TDataFeedContainer* FContainer;
    QMultiHash<QString, QPersistentModelIndex> FRows; // upper-case ident -> its rows
    TGridBlinker FBlinker;
    int FNextRowKey = 1;
    uint64_t FLastData = 0;
    bool FModified = false;
    bool FDestroying = false;
    bool FFitting = false;
};

#pragma once
// The symbol lookup: the one window in which the user picks symbols for any
// command that needs them. A side bar on the left holds one group per data
// feed registered when the window was made, with one item per lookup page
// the feed offers (the feed makes and fills the page; the window hosts it
// and asks the feed for the chosen symbols), and the group "Additional" with
// the symbols used last and the user's symbol lists. One window per run:
// made on first use, hidden after each use, freed by FreeLookupForm before
// the feeds are unloaded.
#include "core/contract/DataFeedIntf.h"
#include "core/Symbols.h"

#include <QDialog>
#include <QWidget>
#include <string>

class QAction;
class QCheckBox;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TSymbolGroup;
class TSymbolGroupItem;

// The last-used grid: one row per symbol chosen through a feed page, newest
// first, with the name, description, category and market the feed gave.
class TLastUsedFrame : public QWidget {
    Q_OBJECT
public:
    enum { ColDescription, ColName, ColCategory, ColMarket, ColDataFeed, ColIdent, ColumnCount };
    explicit TLastUsedFrame(QWidget* owner);
    QTreeWidget* Grid() const { return trvLastUsed; }
    // Puts each symbol at the top, dropping its earlier row (same ident and
    // feed); name, description, market and category come from the feed.
    void AddToLastUsed(const TSymbols& symbols);
    void GetSelectedSymbols(TSymbols& symbols) const;
    // The feed and category cells as shown: the feed's caption ("N/A" when
    // it is not registered), no category for the local feed's rows.
    void UpdateTexts();
    void Clear();
    // The rows as six texts each (own layout, read bounded).
    std::string SaveRows() const;
    void LoadRows(const std::string& data);

private:
    QTreeWidgetItem* NewRow(int index, const std::string& ident, const std::string& dataFeed);
    QTreeWidget* trvLastUsed;
};

// The user's symbol lists as a tree: group rows with their item count, and
// under each its symbols.
class TSymbolListFrame : public QWidget {
    Q_OBJECT
public:
    explicit TSymbolListFrame(QWidget* owner);
    QTreeWidget* Grid() const { return trvSymbolList; }
    void Refresh();
    // The group or item a row carries (nullptr for the other kind).
    static TSymbolGroup* RowGroup(const QTreeWidgetItem* row);
    static TSymbolGroupItem* RowItem(const QTreeWidgetItem* row);

private:
    void FillGroups();
    QTreeWidget* trvSymbolList;
};

class TLookupForm : public QDialog, public ILookupListener {
    Q_OBJECT
public:
    explicit TLookupForm(QWidget* parent = nullptr);
    ~TLookupForm() override;

    // ---- ILookupListener (a feed's page confirms, e.g. on a double click)
    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    int32_t AddRef() override { return -1; }
    int32_t Release() override { return -1; }
    void ConfirmSelection() override;

    // The symbols chosen by the last confirmation.
    TSymbols& Result() { return FResult; }
    QTreeWidget* SideBar() const { return FSideBar; }
    QCheckBox* Separated() const { return cbxSeparated; }
    TLastUsedFrame* LastUsed() const { return FLastUsed; }
    TSymbolListFrame* SymbolList() const { return FSymbolList; }
    QAction* OkAction() const { return actOk; }
    // Selects the item of that caption in the group of that caption; false
    // when there is none.
    bool SelectItem(const QString& group, const QString& item);
    // The feed page shown now, nullptr while an additional item is.
    QWidget* CurrentPage() const { return FCurrentPage; }
    // The page window of a feed item.
    static QWidget* ItemPage(const QTreeWidgetItem* item);

    // Runs the window modally for a caller (see LookupSymbols).
    bool Execute(TSymbols& symbols, bool* separated);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildFeedGroups();
    void RestoreSelection();
    void SaveSettings();
    void SelectedItemChanged();
    void FitPages();
    void Confirm();
    void CollectChoice();
    bool IsAdditional(const QTreeWidgetItem* item) const;
    // Tab and Shift+Tab pressed in any control of the window.
    void TabKey(bool forward);

    TSymbols FResult;
    bool FBusy = false;
    bool FHandled = false;
    QWidget* FCurrentPage = nullptr;
    QString FBaseCaption;
    TSymbolCategories FCategories = 0;
    QTreeWidget* FSideBar;
    QTreeWidgetItem* FAdditional;
    QWidget* pnlContainer;
    QStackedWidget* Notebook;
    TLastUsedFrame* FLastUsed;
    TSymbolListFrame* FSymbolList;
    QCheckBox* cbxSeparated;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QAction* actOk;
};

// Shows the lookup modally; on OK fills symbols (idents, feeds and the list
// name) and answers true.
bool LookupSymbols(TSymbols& symbols);
// The same; the hidden "Every in a different window" box starts as
// separated and comes back in it (a whole symbol list unchecks it).
bool LookupSymbolsSeparated(TSymbols& symbols, bool& separated);
// The window, made on first use.
TLookupForm& LookupForm();
// Frees the window (its feed pages go back to their feeds); at program end.
void FreeLookupForm();

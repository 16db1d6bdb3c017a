#pragma once
// A workspace window holding several pages of one page class, one visible at
// a time, chosen from a row of tabs at the bottom. The symbol-list, symbol
// source and editing commands go to the selected page; the pages are saved
// with the window.
#include "core/WindowIntf.h"
#include "platform/Exception.h"

#include <QWidget>
#include <memory>
#include <string>

HV_DECLARE_EXCEPTION(ETabSheetError, Exception);

class QAction;
class QMenu;
class QScrollBar;
class QStackedWidget;
class QTabBar;
class QWidget;
class TDataFrame;
class TSymbol;
struct TGridPageHead;
struct TDataFrameScrollInfo;

class TTabSheetForm : public QWidget,
                      public IWorkspaceWindow,
                      public IEditableWindow,
                      public ISymbolSource,
                      public ISymbolListWindow,
                      public IGridColorSchemeForm,
                      public IReplaceSymbolWindow,
                      public IPrintableWindow {
    Q_OBJECT
public:
    // Registers the window class, so a workspace can re-create it.
    static void Register();

    // An empty window, as a workspace re-creates it before reading its state.
    explicit TTabSheetForm(QWidget* owner = nullptr);
    // A new window with one page of the page class (a registered TDataFrame
    // class); it starts modified.
    TTabSheetForm(QWidget* owner, const QMetaObject& pageClass);
    ~TTabSheetForm() override;
    // A quote sheet (one page of the registered quotes page class) that asks
    // its page's data-feed container for the future chain, or the symbol
    // chain, of symbol; the page fills itself from the answer.
    static std::unique_ptr<TTabSheetForm> CreateFutureChain(QWidget* owner, const TSymbol& symbol);
    static std::unique_ptr<TTabSheetForm> CreateSymbolChain(QWidget* owner, const TSymbol& symbol);

    const QMetaObject& PageClass() const { return *FPageClass; }
    int PageCount() const;
    TDataFrame* Page(int index) const;
    QString PageName(int index) const;
    int ActiveIndex() const;
    void SetActiveIndex(int index);
    // nullptr when no page is selected.
    TDataFrame* GetActiveFrame() const;
    // The window's caption when not empty, else the page class's caption;
    // kept in the window's stream.
    const std::string& Title() const { return FTitle; }
    void SetTitle(const std::string& title);

    TDataFrame* AddPage();
    // "Page" followed by the first number that no page name has (ignoring case).
    QString GetFreePageName() const;
    // Raises ETabSheetError "Page '...' already exists" when any page has the
    // name (ignoring case); a name equal to the old one changes nothing.
    void RenamePage(int index, const QString& name);
    void DeletePage(int index);
    void ClearPages();

    QAction* Action(const char* name) const;
    QTabBar* TabSet() const { return FTabSet; }
    QScrollBar* ScrollBar() const { return FScrollBar; }
    // Runs the action updates that otherwise run when the program is idle.
    void UpdateActions();

    // IWorkspaceWindow
    void GetWindowClassName(std::string& name) override { name = "TTabSheetForm"; }
    bool IsModified() override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void ClearModified() override;
    void AfterLoad() override {}
    // IEditableWindow
    bool CanDeleteSelection() override;
    void DeleteSelection() override;
    void FormatSelection() override;
    // ISymbolSource
    int GetSelectedSymbolCount() override;
    void GetSelectedSymbols(TSymbols& symbols) override;
    // ISymbolListWindow
    void AddSymbols(const TSymbols& symbols) override;
    int GetSelectedCount() override { return GetSelectedSymbolCount(); }
    void DeleteSelected() override { DeleteSelection(); }
    void ShowSymbolProperties() override;
    int GetSymbolCount() override;

    // IGridColorSchemeForm: the active page's scheme, when the page class
    // is the symbol grid page (ISymbolGridPage); the defaults key is the page
    // class name.
    void GetColorScheme(TGridColorScheme& scheme) override;
    bool HasGridColorScheme() override;
    void SetColorScheme(const TGridColorScheme& scheme) override;
    void GetDefaultsKey(std::string& key) override { key = FPageClass->className(); }

    // IReplaceSymbolWindow: the active page replaces the symbol; nothing
    // without an active page.
    void ReplaceSymbol(const TSymbol* oldSymbol, const TSymbol& newSymbol) override;

    // IPrintableWindow: the active page's grid, when it is the symbol grid
    // page, page by page under a line naming the window and the page; no
    // pages otherwise.
    void GetPageInfo(TQvPageSettings& settings, QPainter& canvas, int& currentPage, int& maxPage,
                     int& minPage) override;
    void PaintPage(int pageNumber, QPainter& canvas, bool& cancel, TQvPageSettings& settings) override;

    // The "Move or Copy" dialog over this window's pages, shown modally.
    void ShowMoveCopy();

    void MarkModified() { FModified = true; }

protected:
    // The questions of Rename and Delete; tests answer them.
    virtual bool AskPageName(const QString& current, QString& name);
    virtual bool ConfirmDelete(const QString& pageName);
    virtual void ShowError(const QString& text);

    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TGridPageHead PrintedHead() const;
    void BuildControls();
    void ApplyPageClass();
    void FrameScrollInfo(TDataFrame* sender, const TDataFrameScrollInfo& info);
    void TabClicked(int index);
    void RenameSelected();
    void DeleteSelectedPage();
    QAction* MakeAction(const char* name, const QString& caption, const QString& hint);

    const QMetaObject* FPageClass;
    bool FModified = false;
    bool FLoading = false;
    std::string FTitle;
    QStackedWidget* FClient = nullptr;
    QWidget* pnlPages = nullptr;
    QTabBar* FTabSet = nullptr;
    QScrollBar* FScrollBar = nullptr;
    QMenu* FTabMenu = nullptr;
};

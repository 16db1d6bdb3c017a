#pragma once
// The abstract page of a tab-sheet window. A page class is registered in the
// class registry by its class name, so a workspace can name it; what belongs
// to the class rather than to a page comes from its class information:
// "Caption" (default: the class name), "HasPages" and "HasScrollBar"
// ("false" turns them off; both default to true) and "Icon" (the window kind
// of the new-window gallery whose icon the window shows; none when empty).
#include <QFrame>
#include <QString>
#include <cstdint>
#include <functional>

class QMetaObject;
class QTreeView;
class TDataFeedContainer;
class TGridColorScheme;
class TStream;
class TSymbol;
class TSymbols;

struct TDataFrameScrollInfo {
    int32_t Range = 0;    // total width of the content
    int32_t PageSize = 0; // width of the visible part
    int32_t Position = 0; // current left offset of the content
};
static_assert(sizeof(TDataFrameScrollInfo) == 12);

class TDataFrame : public QFrame {
    Q_OBJECT
public:
    // The owner is the tab-sheet window (or nullptr); the registry's factory
    // passes it as a QObject.
    explicit TDataFrame(QObject* owner = nullptr);
    ~TDataFrame() override;

    // The class information of a page class.
    static QString GetCaption(const QMetaObject& pageClass);
    static bool HasPages(const QMetaObject& pageClass);
    static bool HasScrollBar(const QMetaObject& pageClass);
    static QString GetIconName(const QMetaObject& pageClass);

    virtual void GetScrollInfo(TDataFrameScrollInfo& info) = 0;
    virtual void SetScrollPosition(int position) = 0;
    virtual void FocusContent() = 0;
    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) = 0;
    virtual void AddSymbols(const TSymbols& symbols) = 0;
    virtual void ShowSymbolProperties() {}
    virtual int GetSelectedCount() = 0;
    virtual void GetSelectedSymbols(TSymbols& symbols) = 0;
    virtual int GetSymbolCount() = 0;
    // oldSymbol is nullptr when no symbol is to be replaced: newSymbol is added.
    virtual void ReplaceSymbol(const TSymbol* oldSymbol, const TSymbol& newSymbol) = 0;
    virtual void DeleteSelected() = 0;
    virtual void ShowProperties() = 0;

    bool Modified() const { return FModified; }
    void MarkModified() { FModified = true; }
    void ClearModified() { FModified = false; }

    std::function<void(TDataFrame* sender, const TDataFrameScrollInfo& info)> OnScrollInfo;
    // Tells OnScrollInfo where the content is now.
    void DoScrollInfo();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool FModified = false;
};

// What the symbol grid page offers its tab-sheet window: the grid, which the
// window prints page by page, and the grid colour scheme.
class ISymbolGridPage {
public:
    virtual const QTreeView* Grid() = 0;
    virtual void GetColorScheme(TGridColorScheme& scheme) = 0;
    virtual void ApplyColorScheme(const TGridColorScheme& scheme) = 0;

protected:
    ~ISymbolGridPage() = default;
};

// The quotes page: a quote sheet asks the page's own data-feed container for
// a future or symbol chain, and the page shows the answer.
class IQuotesPage {
public:
    // The registered class name of the quotes page.
    static constexpr const char* ClassName = "TQuotesFrame";
    virtual TDataFeedContainer& DataFeedContainer() = 0;

protected:
    ~IQuotesPage() = default;
};

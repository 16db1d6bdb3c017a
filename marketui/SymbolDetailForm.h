#pragma once
// The symbol details window: a symbol's reference data (name, exchange with
// its full name, time zone, category, ISIN, sessions, price scale, point
// value, minimum move, root, and the future's or option's contract data)
// beside its live quote. A changed value is coloured for a second: green
// up, red down, grey unchanged. Registered as "TSymbolDetailForm"; its
// workspace state is the workspace window's, then its data's component
// stream.
#include "core/WorkspaceForm.h"
#include "core/ColorSchemes.h"
#include "marketui/MarketEnums.h"
#include "core/Symbols.h"
#include "platform/Persistent.h"

#include <functional>
#include <map>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QTimer;
class TDataFeedContainer;
class TSymbolDetailForm;
struct TSymbolInfo;
struct TTickData;

class TSymbolDetailData : public TPersistent {
    Q_OBJECT
    // A slot the window never fills: nothing is written for it.
    Q_PROPERTY(TGridColorScheme* ColorScheme READ GetColorScheme)
    Q_PROPERTY(QString Ident READ GetIdent WRITE SetIdent)
    Q_PROPERTY(QString DataFeed MEMBER DataFeed)
    Q_PROPERTY(MarketEnums::TStreamPriceScale PriceScale READ GetPriceScale WRITE SetPriceScale)
public:
    explicit TSymbolDetailData(TSymbolDetailForm* form = nullptr);
    QString DataFeed;
    TPriceScale PriceScale = ps10000th;

    TGridColorScheme* GetColorScheme() { return nullptr; }
    QString GetIdent() const { return FIdent; }
    // A new symbol (ignoring case) is shown at once by the data's window.
    void SetIdent(const QString& ident);
    MarketEnums::TStreamPriceScale GetPriceScale() const { return ToStreamPriceScale(PriceScale); }
    void SetPriceScale(MarketEnums::TStreamPriceScale s) { PriceScale = ToPriceScale(s); }

private:
    TSymbolDetailForm* FForm;
    QString FIdent;
};

class TSymbolDetailForm : public TWorkspaceForm, public ISymbolListWindow, public ISymbolSource {
    Q_OBJECT
public:
    static void Register();

    explicit TSymbolDetailForm(QWidget* owner = nullptr);
    ~TSymbolDetailForm() override;
    static TSymbolDetailForm* CreateForSymbol(QWidget* owner, const TSymbol& symbol);
    // A symbol details window of the ident on the feed, in the main window's
    // active workspace (a window of its own without a main window).
    static TSymbolDetailForm* OpenFor(const QString& dataFeed, const QString& ident);
    // A click on the label opens the symbol details of the symbol the
    // function names then (nothing when it names none).
    static void OpenDetailsOnClick(QLabel* label, std::function<TSymbol()> symbol);

    TSymbolDetailData& Data() { return FData; }
    TDataFeedContainer& Container() const { return *FContainer; }
    // A value label by its name ("lblLast", "lblCategory", ...).
    QLabel* Label(const char* name) const;
    QString Page() const;
    bool ContentShown() const;
    const QString& ExchangeText() const { return FExchangeText; }

    void ShowSymbol();
    void ContainerReceiveTick(const TTickData& data);
    void ContainerReceiveSymbolInfo(const TSymbolInfo& info);
    void ContainerReceiveMarkets(const std::string& markets);
    // Gives the window-text colour back to quote labels coloured over a
    // second ago (the 300 ms timer).
    void FadeLabels();

    // ---- IWorkspaceWindow
    bool IsModified() override { return FModified; }
    void ClearModified() override { FModified = false; }
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    // ---- ISymbolListWindow: the window's one symbol
    void AddSymbols(const TSymbols& symbols) override;
    int GetSelectedCount() override { return GetSelectedSymbolCount(); }
    void DeleteSelected() override {}
    void GetSelectedSymbols(TSymbols& symbols) override;
    void ShowSymbolProperties() override {}
    int GetSymbolCount() override { return GetSelectedSymbolCount(); }
    // ---- ISymbolSource
    int GetSelectedSymbolCount() override { return FData.GetIdent().isEmpty() ? 0 : 1; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void BuildControls();
    void SetQuoteLabel(QLabel* label, double value, bool changeMode, bool volume = false);
    void SetLabelColor(QLabel* label, const QColor& color);
    QLabel* AddValue(QWidget* parent, const char* caption, const char* name, class QGridLayout* grid, int row);

    TSymbolDetailData FData;
    TDataFeedContainer* FContainer;
    std::map<QString, QLabel*> FLabels;
    // Value label -> clock time of its last colouring.
    std::map<QLabel*, uint64_t> FColoured;
    QScrollArea* FContentArea;
    QWidget* FContent; // in FContentArea
    QLabel* FLoading;
    QStackedWidget* FNotebook;
    QLabel* FRootCaption;
    QTimer* FTimer;
    QString FExchangeText;
    bool FModified = false;
};

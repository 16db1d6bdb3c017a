#pragma once
// The symbol pool chart: one bar per symbol of a pool, labelled with its
// ident, whose height is one live value of the symbol (net change, percent
// change, last price, total or trade volume). Rising symbols are drawn in
// the up colour, others in the down colour, and the bar that has just ticked
// flashes for 600 ms in the active colour. Registered as
// "TSymbolPoolChartForm"; its workspace state is the workspace window's,
// then the symbols, then the attributes. "Use as default" keeps attributes
// for new windows under the current user's SymbolPool settings key.
#include "core/WindowIntf.h"
#include "core/WorkspaceForm.h"
#include "platform/Colors.h"
#include "platform/DateTime.h"
#include "platform/Persistent.h"

#include <QHash>
#include <QRect>
#include <QString>

#include <functional>
#include <limits>
#include <memory>
#include <unordered_map>

class QLabel;
class QTimer;
class TDataFeedContainer;
class TSymbolPoolChartForm;
struct TTickData;

inline constexpr const char* SymbolPoolSettingsKey = "Software\\Orvel\\Halvern\\2.0\\Settings\\SymbolPool";

class TSPCAttributes : public TPersistent {
    Q_OBJECT
public:
    enum TSPCValueType { vtChange, vtChangePerc, vtLast, vtTotalVol, vtTradeVol };
    Q_ENUM(TSPCValueType)

private:
    Q_CLASSINFO("default:BkgColor", "0")
    Q_CLASSINFO("default:UpColor", "51200")
    Q_CLASSINFO("default:DownColor", "214")
    Q_CLASSINFO("default:ActiveColor", "16777215")
    Q_CLASSINFO("default:AxisLabelsColor", "12632256")
    Q_CLASSINFO("default:GridColor", "5263440")
    Q_PROPERTY(TColor BkgColor MEMBER BkgColor)
    Q_PROPERTY(TColor UpColor MEMBER UpColor)
    Q_PROPERTY(TColor DownColor MEMBER DownColor)
    Q_PROPERTY(TColor ActiveColor MEMBER ActiveColor)
    Q_PROPERTY(TColor AxisLabelsColor MEMBER AxisLabelsColor)
    Q_PROPERTY(TColor GridColor MEMBER GridColor)
    Q_PROPERTY(TSPCValueType ValueType MEMBER ValueType)
    Q_PROPERTY(bool VerticalMargins MEMBER VerticalMargins)
    Q_PROPERTY(bool LogarithmicScale MEMBER LogarithmicScale)

public:
    using TPersistent::TPersistent;
    TColor BkgColor = clBlack;
    TColor UpColor = MakeColor(0x00C800);
    TColor DownColor = MakeColor(0x0000D6);
    TColor ActiveColor = MakeColor(0xFFFFFF);
    TColor AxisLabelsColor = MakeColor(0xC0C0C0);
    TColor GridColor = MakeColor(0x505050);
    TSPCValueType ValueType = vtChangePerc;
    bool VerticalMargins = true;
    bool LogarithmicScale = false;

    void Assign(const TSPCAttributes& source);
};

class TSPCSymbol : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Ident MEMBER Ident)
    Q_PROPERTY(QString DataFeed MEMBER DataFeed)
public:
    QString Ident;
    QString DataFeed;
    static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    TDateTime LastTime = 0; // UTC
    double PrevClose = NaN, Last = NaN, Change = NaN, ChangePercent = NaN, TradeVolume = NaN, TotalVolume = NaN,
           Value = NaN;
};

// The pool's symbols. Bound to a window, adding and removing a symbol adds
// and removes its bar and (when subscribing) its quotes.
class TSPCSymbols : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(TCollection* Items READ GetItems)
public:
    explicit TSPCSymbols(TSymbolPoolChartForm* window = nullptr, bool subscribe = false);
    ~TSPCSymbols() override;
    TCollection* GetItems() { return &FItems; }
    int Count() const { return FItems.Count(); }
    TSPCSymbol* Item(int index) const { return FItems.ItemAs<TSPCSymbol>(index); }
    // Ident and feed compared ignoring case; -1 when absent.
    int IndexOf(const QString& ident, const QString& dataFeed) const;
    TSPCSymbol* Add(const QString& ident, const QString& dataFeed);
    void AddFrom(const TSymbols& symbols);
    void AddFrom(const TSPCSymbols& symbols);
    void Delete(int index);
    void Clear();

private:
    static QString Key(const QString& ident, const QString& dataFeed);
    TSymbolPoolChartForm* FWindow;
    bool FSubscribe;
    TCollection FItems;
    // Index of each symbol by Key, made by a look-up and dropped by a
    // deletion; a hit is checked against the item, and a miss is looked for
    // in the list, so items changed behind it are still found.
    mutable QHash<QString, int> FIndex;
    mutable bool FIndexValid = false;
};

class TSymbolPoolChartForm : public TWorkspaceForm, public ISymbolListWindow {
    Q_OBJECT
public:
    static void Register();
    // The properties dialog; replaceable for tests. True on OK.
    static std::function<bool(TSymbolPoolChartForm& form)> RunProperties;

    explicit TSymbolPoolChartForm(QWidget* owner = nullptr);
    ~TSymbolPoolChartForm() override;

    TSPCAttributes& Attributes() { return FAttributes; }
    TSPCSymbols& Symbols() { return *FSymbols; }
    TDataFeedContainer& Container() { return *FContainer; }
    QString InfoText() const;
    QColor InfoColor() const;
    bool ShowProperties() { return RunProperties && RunProperties(*this); }

    // ---- the chart as drawn
    int BarCount() const;
    double BarValue(int index) const;
    QString BarLabel(int index) const;
    TColor BarColor(int index) const;
    int FlashingBar() const { return FFlashing; }
    // Fixed range of the value axis; automatic axes answer false.
    bool AxisRange(double& minimum, double& maximum) const;
    bool AxisLogarithmic() const { return FLogarithmic; }
    QString HintText(int index) const;
    // Where bar index is drawn, in the chart view's viewport (a bar without
    // height takes two pixels either side of its base); empty when none.
    QRect BarRect(int index) const;
    // The bar under a point of the chart view's viewport; -1 when none.
    int BarAt(QPoint at) const;
    // The hint window that the mouse over a bar shows, and its text (empty
    // while hidden).
    QWidget* HintWindow() const;
    const QString& ShownHint() const { return FHint; }

    void ApplyAttributesAndSymbols(const TSPCAttributes& attributes, const TSPCSymbols& symbols);
    // Writes the attributes as the default of new windows.
    static void StoreDefaults(const TSPCAttributes& attributes);
    void ContainerReceiveTick(const std::string& ident, const std::string& dataFeed, bool exists,
                              const TTickData& data);
    void HighlightBar(int index);

    // ---- IWorkspaceWindow
    bool IsModified() override { return FModified; }
    void ClearModified() override { FModified = false; }
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    // ---- ISymbolListWindow: all symbols of the pool
    void AddSymbols(const TSymbols& symbols) override;
    int GetSelectedCount() override { return FSymbols->Count(); }
    void DeleteSelected() override {}
    void GetSelectedSymbols(TSymbols& symbols) override;
    void ShowSymbolProperties() override {}
    int GetSymbolCount() override { return FSymbols->Count(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    friend class TSPCSymbols;
    void SymbolAdded(TSPCSymbol& symbol);
    void SymbolRemoved(int index, TSPCSymbol& symbol);
    void UpdateValue(TSPCSymbol& symbol, bool repaint);
    void AdjustValueAxis();
    // The heights of one bar in its sets and the value axis's range, in the
    // series and axes as built; a change they cannot follow builds them.
    void UpdateBar(int index);
    void UpdateValueAxis();
    void RebuildSeries();
    void ApplyColors();
    void Repaint();
    // The mouse at a point of the chart's viewport (global: on the screen).
    void ChartMouseMove(QPoint at, QPoint global);
    void HideHint();
    // The info line tells a symbol's latest values in its colour.
    void ShowInfo(const TSPCSymbol& symbol);
    // After a round of ticks: its pick counts as shown.
    void EndTickRound();

    struct TChart;
    std::unique_ptr<TChart> FChart;
    QString FHint;
    class QLabel* FHintWindow = nullptr;
    bool FPopupOpen = false; // no hints while the context menu is open
    QLabel* lblInfo;
    TDataFeedContainer* FContainer;
    QTimer* Timer;
    TSPCAttributes FAttributes;
    std::unique_ptr<TSPCSymbols> FSymbols;
    QColor FInfoColor;
    int FFlashing = -1;
    // The symbol of the round of ticks being delivered that flashes and
    // fills the info line, and when each symbol was last so shown (rounds
    // counted; never shown: 0).
    const TSPCSymbol* FRoundPick = nullptr;
    std::unordered_map<const TSPCSymbol*, uint64_t> FShownAt;
    uint64_t FRounds = 0;
    bool FLogarithmic = false;
    bool FModified = false;
    bool FDestroying = false;
};

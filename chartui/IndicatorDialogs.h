#pragma once
// The dialogs that add studies to a chart and manage what is on it:
// "Insert Analysis Tools" (the registered study classes by group, each
// chosen one created on the chart), "Analysis Techniques" (the studies and
// strategies of the chart, formatted or deleted) and "Symbols" (the price
// series of the chart).
#include <QDialog>
#include <QList>

class QCheckBox;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TApplicationStreams;
class TOrvelChart;
class TStrategy;
class TStrategyListForm;

class TfrmIndicator : public QDialog {
    Q_OBJECT
public:
    explicit TfrmIndicator(QWidget* owner = nullptr);
    ~TfrmIndicator() override;
    // Runs the dialog for chart and inserts the chosen studies; false when
    // cancelled.
    bool Execute(TOrvelChart* chart);
    // The strategy mode: only the "Strategies" page, the list of the stored
    // strategies of store (the main data module's when null); the chosen
    // ones are inserted on chart. False when cancelled.
    bool ExecuteStrategies(TOrvelChart* chart, TApplicationStreams* store = nullptr);
    // Fills the lists from the registry (what Execute shows).
    void Fill();

    QTreeWidget* Indicators() const { return trvIndicator; }
    // The lists of the "SmartDots" and "Highlighter" pages.
    QTreeWidget* ShowMe() const { return trvShowMe; }
    QTreeWidget* PaintBars() const { return trvPaintBar; }

private:
    // A page of the page control at index (the end when -1).
    QWidget* AddPage(const char* name, const char* caption, int index = -1);
    QTreeWidget* AddList(QWidget* page, const char* name, const QStringList& columns);
    QTreeWidget* ActiveList() const;
    void UpdateOk();

    QTabWidget* pgcMain;
    // Built by the strategy mode only: it opens the strategy store.
    TStrategyListForm* FStrategyList = nullptr;
    QTreeWidget* trvIndicator;
    QTreeWidget* trvShowMe;
    QTreeWidget* trvPaintBar;
    QCheckBox* cbxShowProperties;
    QPushButton* btnOk;
};

class TfrmIndicatorList : public QDialog {
    Q_OBJECT
public:
    explicit TfrmIndicatorList(QWidget* owner = nullptr);
    // Fills both lists from chart and shows the dialog on page (0 studies,
    // 1 strategies); answers whether "Optimize" was checked. A strategy
    // formatted here is stored in store (the main data module's when null).
    bool Execute(TOrvelChart* chart, int page = 0, TApplicationStreams* store = nullptr);
    void Fill();

    QTreeWidget* Studies() const { return lstMain; }
    QTreeWidget* Strategies() const { return lstStrategy; }
    QCheckBox* OptimizeBox() const { return cbxOptimize; }
    // The strategy of the selected row of the strategies page; nullptr when
    // none is.
    TStrategy* SelectedStrategy() const;
    // The actions of the pages, also behind their buttons.
    void FormatStudy();
    void DeleteStudy();
    // Opens the strategy properties of the selected strategy.
    void FormatStrategy();
    void DeleteStrategy();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateButtons();

    TOrvelChart* FChart = nullptr;
    TApplicationStreams* FStore = nullptr;
    QTabWidget* pgcMain;
    QTreeWidget* lstMain;
    QTreeWidget* lstStrategy;
    QPushButton* btnFormat;
    QPushButton* btnDelete;
    QPushButton* btnFormatStrategy;
    QPushButton* btnDeleteStrategy;
    QCheckBox* cbxOptimize;
};

// The base of chart lists: a list, "Close", "&Format...", "&Delete", "Help".
class TfrmBaseList : public QDialog {
    Q_OBJECT
public:
    explicit TfrmBaseList(QWidget* owner = nullptr);
    virtual void Execute(TOrvelChart* chart) { FChart = chart; }
    QTreeWidget* List() const { return lstMain; }

protected:
    TOrvelChart* FChart = nullptr;
    QTreeWidget* lstMain;
    QPushButton* btnFormat;
    QPushButton* btnDelete;
};

class TfrmSymbolList : public TfrmBaseList {
    Q_OBJECT
public:
    explicit TfrmSymbolList(QWidget* owner = nullptr);
    // One series opens its properties at once; more are listed.
    void Execute(TOrvelChart* chart) override;
    void FormatSymbol();
    void DeleteSymbol();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateButtons();
};

// Removes item from its list and selects the row that now has its index,
// or the last row.
void RemoveAndReselect(QTreeWidget* list, QTreeWidgetItem* item);

/*
 * Holds the dialogs that insert studies and strategies into a chart and that list, format and
 * delete what a chart contains. TfrmIndicator fills its lists from the registered classes and
 * inserts the selected rows once OK is pressed, while the other two lists work on the live chart
 * at once. Their rows carry the bare address of a chart object, so a row must go together with its
 * object. Buttons are enabled from the current row or selection, and the Delete key relies on that
 * state. Errors from one insertion or property dialog are reported and the rest goes on.
 */
#include "chartui/IndicatorDialogs.h"

#include "chart/ChartDataSource.h"
#include "chart/ChartWindow.h"
#include "chart/MainChart.h"
#include "chart/OrvelChart.h"
#include "chart/PriceText.h"
#include "chartui/ChartDataModule.h"
#include "chartui/ChartProperties.h"
#include "chartui/IndicatorProperties.h"
#include "chartui/PropertyDialogKit.h"
#include "chartui/StrategyList.h"
#include "chartui/StrategyPropForm.h"
#include "indicators/strategy/Strategy.h"
#include "indicators/studies/ChartIndicator.h"
#include "platform/DateTime.h"
#include "platform/ExceptionHandler.h"
#include "platform/SettingsStore.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLocale>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

namespace {

TSettingsStore EnvironmentStore()
{
    return TSettingsStore(HKEY_CURRENT_USER, "Software\\Orvel\\Halvern\\2.0\\Environment");
}

QTreeWidget* MakeList(QWidget* parent, const char* name, const QStringList& columns)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    return list;
}

// Returns the address as it was stored, with no type check and no pointer adjustment; a missing
// row gives nullptr. The row neither owns the object nor notices its end.
template <class T> T* ObjectOf(const QTreeWidgetItem* item)
{
    return item ? reinterpret_cast<T*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

void SetObject(QTreeWidgetItem* item, const void* obj)
{
    item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(obj)));
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // In a dialog a push button is an automatic default and would answer the Enter key when
    // focused; these must be pressed on purpose.
    b->setAutoDefault(false);
    return b;
}

// The "Settings" cell of a strategy: the parameter texts of its signals,
// each after a blank.
QString StrategySettings(const TStrategy& strategy)
{
    QString text;
    // The result starts with a blank when there is a rule: texts "9" and "14" give " 9 14". A
    // strategy without rules gives an empty text.
    for (int i = 0; i < strategy.GetRuleCount(); ++i)
        text += QLatin1Char(' ') + strategy.GetRule(i)->GetParamsText(pvStrategy);
    return text;
}

// A row of the insert lists: a registered study class under its display
// name, the alert column centred. Sorted by name, rows compare the names
// they keep instead of going through their display data (a fill sorts a
// hundred rows); a row's name never changes.
class TStudyRow : public QTreeWidgetItem {
public:
    // The type number is what lets the comparison below cast another row without a dynamic check.
    static constexpr int RowType = QTreeWidgetItem::UserType + 1;

    TStudyRow(const QString& name, const TChartIndicatorClass* cls) : QTreeWidgetItem(RowType), FName(name), FClass(cls)
    {
        setText(0, name);
    }
    const TChartIndicatorClass& Class() const { return *FClass; }

    QVariant data(int column, int role) const override
    {
        // Alignment is answered here instead of being stored in each row.
        if (role == Qt::TextAlignmentRole && column == 1)
            return int(Qt::AlignCenter);
        return QTreeWidgetItem::data(column, role);
    }
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const QTreeWidget* list = treeWidget();
        // The quick path needs both rows to be study rows sorted by name. Sorting by the alert
        // column goes through the base class, which compares the cell texts.
        if (other.type() == RowType && (!list || list->sortColumn() == 0))
            return FName < static_cast<const TStudyRow&>(other).FName;
        return QTreeWidgetItem::operator<(other);
    }

private:
    QString FName;
    const TChartIndicatorClass* FClass;
};

} // namespace

// Deletes the row and selects the one that takes its place, or the new last row. Removing index 2
// of three rows leaves two, so min(2, 1) picks index 1; an emptied list gets no current row.
void RemoveAndReselect(QTreeWidget* list, QTreeWidgetItem* item)
{
    const int index = list->indexOfTopLevelItem(item);
    // A QTreeWidgetItem takes itself out of its tree when deleted, so the index has to be read
    // before this.
    delete item;
    const int count = list->topLevelItemCount();
    if (count > 0)
        list->setCurrentItem(list->topLevelItem(std::min(index, count - 1)));
}

// ---- Insert Analysis Tools

namespace {
const char* const InsertContext = "TfrmIndicator";
QString TrInsert(const char* text)
{
    return DialogText(InsertContext, text);
}
} // namespace

TfrmIndicator::TfrmIndicator(QWidget* owner) : QDialog(owner)
{
    setObjectName("frmIndicator");
    setWindowTitle(TrInsert("Insert Analysis Tools"));
    resize(420, 460);
    auto* layout = new QVBoxLayout(this);
    pgcMain = new QTabWidget(this);
    pgcMain->setObjectName("pgcMain");
    layout->addWidget(pgcMain, 1);
    // The studies by group; strategies have their own mode.
    trvIndicator = AddList(AddPage("tsIndicator", "Indicators"), "trvIndicator", {TrInsert("Name"), TrInsert("Alert")});
    trvShowMe = AddList(AddPage("tsSmartDots", "SmartDots"), "trvShowMe", {TrInsert("Name")});
    trvPaintBar = AddList(AddPage("tsHighlighter", "Highlighter"), "trvPaintBar", {TrInsert("Name")});
    trvIndicator->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    trvIndicator->header()->setStretchLastSection(false);
    cbxShowProperties = new QCheckBox(TrInsert("&Show Properties"), this);
    cbxShowProperties->setObjectName("cbxShowProperties");
    const TDialogButtons b = MakeDialogButtons(this, InsertContext, TApplyButton::Omitted);
    btnOk = b.Ok;
    b.Row->insertWidget(0, cbxShowProperties);
    layout->addLayout(b.Row);
    // Adding the first page already changes the current tab. This connection must therefore come
    // after the button and the lists exist, since UpdateOk uses them.
    connect(pgcMain, &QTabWidget::currentChanged, this, [this] { UpdateOk(); });
    UpdateOk();
}

TfrmIndicator::~TfrmIndicator() = default;

QWidget* TfrmIndicator::AddPage(const char* name, const char* caption, int index)
{
    auto* p = new QWidget;
    p->setObjectName(name);
    new QVBoxLayout(p);
    pgcMain->insertTab(index, p, TrInsert(caption));
    return p;
}

QTreeWidget* TfrmIndicator::AddList(QWidget* page, const char* name, const QStringList& columns)
{
    QTreeWidget* l = MakeList(page, name, columns);
    // Several rows may be selected and are then inserted together.
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    l->setSortingEnabled(true);
    l->sortByColumn(0, Qt::AscendingOrder);
    page->layout()->addWidget(l);
    connect(l, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateOk(); });
    connect(l, &QTreeWidget::itemDoubleClicked, this, [this] {
        // A double click goes through the OK button, so it can do nothing that the button would
        // refuse.
        if (btnOk->isEnabled())
            btnOk->click();
    });
    return l;
}

// Finds the list on the visible page by comparing parent widgets, so each list has to stay a
// direct child of its page. The strategy form exists only after ExecuteStrategies has made it,
// hence the null test; whatever matches nothing counts as the indicator page.
QTreeWidget* TfrmIndicator::ActiveList() const
{
    QWidget* page = pgcMain->currentWidget();
    if (FStrategyList && page == FStrategyList->parentWidget())
        return FStrategyList->trvStrategy;
    for (QTreeWidget* list : {trvShowMe, trvPaintBar})
        if (page == list->parentWidget())
            return list;
    return trvIndicator;
}

void TfrmIndicator::UpdateOk()
{
    btnOk->setEnabled(!ActiveList()->selectedItems().isEmpty());
}

void TfrmIndicator::Fill()
{
    // Sorted by display name; a second class of an equal name is dropped.
    std::map<QString, const TChartIndicatorClass*> classes;
    // emplace keeps the entry already there, so the first class listed under a name wins.
    for (const auto& [name, cls] : TdtmMain::ListIndicatorClasses(pvIndicator))
        classes.emplace(name, cls);
    QList<QTreeWidgetItem*> rows[3];
    // The stored modes are read once for the whole fill and looked up for each class.
    const std::map<std::string, int> modes = dtmMain().StoredAlertModes();
    const QString yes = TrInsert("Yes"), no = TrInsert("No");
    for (const auto& [name, cls] : classes) {
        const int category = cls->Category(name);
        auto* item = new TStudyRow(name, cls);
        if (category == 0) {
            const int mode = TdtmMain::AlertModeOf(modes, *cls, name);
            // Modes 1 and 2 show as "Yes", the rest as "No". The cell stays blank for the other
            // categories, whose lists have no alert column.
            item->setText(1, mode == 1 || mode == 2 ? yes : no);
        }
        // rows: studies, paint bars, show-me studies.
        rows[category == 1 ? 1 : category == 2 ? 2 : 0].push_back(item);
    }
    // This order must match the index chosen above: category 1 goes to the paint bars, 2 to the
    // show-me list and any other to the indicators. It differs from the order of the tabs.
    QTreeWidget* lists[3] = {trvIndicator, trvPaintBar, trvShowMe};
    for (int i = 0; i < 3; ++i) {
        // With sorting off the rows go in as one block and are sorted once, when it is turned on
        // again.
        lists[i]->setSortingEnabled(false);
        lists[i]->clear();
        lists[i]->addTopLevelItems(rows[i]);
        lists[i]->setSortingEnabled(true);
        // NoUpdate makes the first row current for the keyboard without selecting it, so OK stays
        // disabled until something is chosen.
        if (lists[i]->topLevelItemCount() > 0)
            lists[i]->setCurrentItem(lists[i]->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
    }
}

// Runs the dialog for studies and inserts the chosen ones. The return value tells whether OK was
// pressed, not whether each insertion worked.
bool TfrmIndicator::Execute(TOrvelChart* chart)
{
    Fill();
    TSettingsStore& defaults = dtmMain().Defaults();
    cbxShowProperties->setChecked(defaults.ReadBool("Indicators\\ShowIndicatorProps", true));
    TSettingsStore environment = EnvironmentStore();
    const QString last = QString::fromStdString(environment.ReadString("Default Indicator"));
    // The remembered study is looked up by its display name. If it is no longer listed nothing
    // gets selected, and OK starts out disabled.
    trvIndicator->clearSelection();
    for (int i = 0; i < trvIndicator->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* item = trvIndicator->topLevelItem(i); item->text(0) == last) {
            trvIndicator->setCurrentItem(item);
            item->setSelected(true);
            trvIndicator->scrollToItem(item);
        }
    pgcMain->setCurrentIndex(0);
    trvIndicator->setFocus();
    UpdateOk();
    if (exec() != QDialog::Accepted)
        return false;
    // What is remembered is the first selected row of the indicator list; with none selected there
    // the stored name stays as it was.
    if (!trvIndicator->selectedItems().isEmpty())
        environment.WriteString("Default Indicator", trvIndicator->selectedItems().first()->text(0).toStdString());
    const bool show = cbxShowProperties->isChecked();
    // Only the visible page counts: rows selected on the other pages are not inserted.
    for (QTreeWidgetItem* item : ActiveList()->selectedItems()) {
        // The handler sits inside the loop, so a study that fails is reported and the remaining
        // ones are still inserted.
        try {
            // The cast holds because Fill puts nothing but TStudyRow items into the study lists.
            TdtmMain::CreateIndicator(chart, show, item->text(0), static_cast<const TStudyRow*>(item)->Class());
        } catch (...) {
            HandleException(std::current_exception());
        }
    }
    defaults.WriteBool("Indicators\\ShowIndicatorProps", show);
    return true;
}

// Runs the same dialog with the strategy page alone. The page is built on the first call and kept
// for later ones.
bool TfrmIndicator::ExecuteStrategies(TOrvelChart* chart, TApplicationStreams* store)
{
    if (!FStrategyList) {
        QWidget* page = AddPage("tsStrategy", "Strategies", 1);
        FStrategyList = new TStrategyListForm(page, store);
        page->layout()->addWidget(FStrategyList);
        // A double click chooses the row here instead of editing it.
        QTreeWidget* list = FStrategyList->trvStrategy;
        // A null slot removes every connection from this signal to FStrategyList. The dialog's own
        // handler below has another receiver and is not touched.
        disconnect(list, &QTreeWidget::itemDoubleClicked, FStrategyList, nullptr);
        connect(list, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateOk(); });
        connect(list, &QTreeWidget::itemDoubleClicked, this, [this] {
            if (btnOk->isEnabled())
                btnOk->click();
        });
    }
    // The strategy page becomes current first, so that hiding the other three cannot move the
    // dialog to another page.
    pgcMain->setCurrentWidget(FStrategyList->parentWidget());
    for (QTreeWidget* list : {trvIndicator, trvShowMe, trvPaintBar})
        pgcMain->setTabVisible(pgcMain->indexOf(list->parentWidget()), false);
    // The strategy path never reads this box.
    cbxShowProperties->hide();
    FStrategyList->trvStrategy->setFocus();
    UpdateOk();
    if (exec() != QDialog::Accepted)
        return false;
    for (QTreeWidgetItem* item : FStrategyList->trvStrategy->selectedItems()) {
        try {
            // The row's text is the key: a strategy is inserted by name, from the given store or,
            // without one, through the overload that takes none.
            const std::string name = item->text(0).toStdString();
            if (store)
                TdtmMain::InsertStrategy(*store, *chart, false, name);
            else
                TdtmMain::InsertStrategy(*chart, false, name);
        } catch (...) {
            HandleException(std::current_exception());
        }
    }
    // One repaint after the loop serves all the strategies inserted.
    chart->Invalidate();
    return true;
}

// ---- Analysis Techniques

namespace {
const char* const ListContext = "TfrmIndicatorList";
QString TrList(const char* text)
{
    return DialogText(ListContext, text);
}
} // namespace

TfrmIndicatorList::TfrmIndicatorList(QWidget* owner) : QDialog(owner)
{
    setObjectName("frmIndicatorList");
    setWindowTitle(TrList("Analysis Techniques"));
    resize(520, 320);
    auto* layout = new QVBoxLayout(this);
    pgcMain = new QTabWidget(this);
    pgcMain->setObjectName("pgcMain");
    layout->addWidget(pgcMain, 1);
    const QStringList columns = {TrList("Type"), TrList("Name"), TrList("Settings"), TrList("Source")};
    // Builds one page and hands its two buttons back through the reference parameters. The page's
    // layout holds the list as item 0 and the button column as item 1, and the code that places
    // "Optimize" depends on that order.
    const auto page = [&](const char* name, const char* caption, const char* listName, QPushButton*& format,
                          QPushButton*& remove, const char* formatName, const char* deleteName) {
        auto* p = new QWidget;
        p->setObjectName(name);
        auto* l = new QHBoxLayout(p);
        QTreeWidget* list = MakeList(p, listName, columns);
        list->setColumnWidth(0, 80);
        list->setColumnWidth(1, 100);
        list->setColumnWidth(2, 180);
        l->addWidget(list, 1);
        auto* buttons = new QVBoxLayout;
        format = Button(p, formatName, TrList("Format..."));
        remove = Button(p, deleteName, TrList("Delete"));
        buttons->addWidget(format);
        buttons->addWidget(remove);
        buttons->addStretch(1);
        l->addLayout(buttons);
        pgcMain->addTab(p, TrList(caption));
        connect(list, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
        return list;
    };
    lstMain = page("tsAnalysis", "Analysis Techniques", "lstMain", btnFormat, btnDelete, "btnFormat", "btnDelete");
    lstStrategy = page("tsStrategies", "Strategies", "lstStrategy", btnFormatStrategy, btnDeleteStrategy,
                       "btnFormatStrategy", "btnDeleteStrategy");
    cbxOptimize = new QCheckBox(TrList("Optimize"), lstStrategy->parentWidget());
    cbxOptimize->setObjectName("cbxOptimize");
    // Index 2 lies behind Format and Delete and before the stretch, so the box sits directly under
    // the buttons.
    static_cast<QBoxLayout*>(btnDeleteStrategy->parentWidget()->layout()->itemAt(1)->layout())
        ->insertWidget(2, cbxOptimize);
    connect(btnFormat, &QPushButton::clicked, this, &TfrmIndicatorList::FormatStudy);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmIndicatorList::DeleteStudy);
    connect(btnFormatStrategy, &QPushButton::clicked, this, &TfrmIndicatorList::FormatStrategy);
    connect(btnDeleteStrategy, &QPushButton::clicked, this, &TfrmIndicatorList::DeleteStrategy);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* close = Button(this, "btnClose", TrList("Close"));
    QPushButton* help = Button(this, "btnHelp", TrList("Help"));
    row->addWidget(close);
    row->addWidget(help);
    layout->addLayout(row);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // The buttons are set by hand once, as an empty list never reports a change of its current
    // row.
    UpdateButtons();
}

// Walks every object of every pane and gives studies and strategies a row each; anything else,
// such as a price series, is passed over. The source column shows the first source only, and is
// blank without one.
void TfrmIndicatorList::Fill()
{
    lstMain->clear();
    lstStrategy->clear();
    for (int w = 0; w < FChart->GetWindowCount(); ++w) {
        TChartWindow* pane = FChart->GetWindow(w);
        for (int g = 0; g < pane->GetGraphicsCount(); ++g) {
            TCustomChartGraphics* obj = pane->GetGraphics(g);
            const QString source =
                obj->GetSourceCount() > 0 && obj->GetSource(0) ? obj->GetSource(0)->GetCaption() : QString();
            if (auto* study = qobject_cast<TChartIndicator*>(obj)) {
                auto* item = new QTreeWidgetItem(
                    lstMain, {TrList("Indicator"), study->GetName(), study->GetParamsText(pvIndicator), source});
                SetObject(item, obj);
            } else if (obj->IsStrategy()) {
                const auto* strategy = qobject_cast<TStrategy*>(obj);
                auto* item =
                    new QTreeWidgetItem(lstStrategy, {TrList("Strategy"), obj->GetName(),
                                                      strategy ? StrategySettings(*strategy) : QString(), source});
                SetObject(item, obj);
            }
        }
    }
    for (QTreeWidget* list : {lstMain, lstStrategy})
        if (list->topLevelItemCount() > 0)
            list->setCurrentItem(list->topLevelItem(0));
    // Needed for empty lists, where no current row was set and so no signal came.
    UpdateButtons();
}

// Shows the list on the given page, 0 for studies and 1 for strategies. However the dialog is
// closed, the answer is whether "Optimize" is ticked.
bool TfrmIndicatorList::Execute(TOrvelChart* chart, int page, TApplicationStreams* store)
{
    FChart = chart;
    FStore = store;
    Fill();
    pgcMain->setCurrentIndex(page);
    exec();
    return cbxOptimize->isChecked();
}

TStrategy* TfrmIndicatorList::SelectedStrategy() const
{
    // Gives nullptr for no current row and also for a row whose object is not a TStrategy. The
    // cast reads the object itself, so the row's object must still be alive.
    return qobject_cast<TStrategy*>(ObjectOf<TCustomChartGraphics>(lstStrategy->currentItem()));
}

void TfrmIndicatorList::UpdateButtons()
{
    btnFormat->setEnabled(lstMain->currentItem() != nullptr);
    btnDelete->setEnabled(lstMain->currentItem() != nullptr);
    // Formatting needs a real TStrategy, while deleting works for any object in the row.
    btnFormatStrategy->setEnabled(
        qobject_cast<TStrategy*>(ObjectOf<TCustomChartGraphics>(lstStrategy->currentItem())) != nullptr);
    btnDeleteStrategy->setEnabled(lstStrategy->currentItem() != nullptr);
    // "Optimize" acts on the selected strategy once the list is closed.
    cbxOptimize->setEnabled(SelectedStrategy() != nullptr);
}

void TfrmIndicatorList::FormatStudy()
{
    QTreeWidgetItem* item = lstMain->currentItem();
    auto* study = ObjectOf<TChartIndicator>(item);
    if (!study)
        return;
    try {
        // Only the settings text can be out of date after an accepted dialog, so the row is
        // updated in place and keeps its position.
        if (ExecuteIndicatorProperties(study, true, this))
            item->setText(2, study->GetParamsText(pvIndicator));
    } catch (...) {
        HandleException(std::current_exception());
    }
}

void TfrmIndicatorList::FormatStrategy()
{
    QTreeWidgetItem* item = lstStrategy->currentItem();
    auto* strategy = qobject_cast<TStrategy*>(ObjectOf<TCustomChartGraphics>(item));
    if (!strategy)
        return;
    try {
        TStratPropForm form(this);
        // OK also stores the strategy under its name.
        if (form.Execute(*strategy, true, false, FStore)) {
            // Both cells are refreshed, as the dialog can change the name as well as the rules.
            item->setText(1, strategy->GetName());
            item->setText(2, StrategySettings(*strategy));
        }
    } catch (...) {
        HandleException(std::current_exception());
    }
}

// Deletes the chart object and then its row, before anything can read the address kept there
// again. The neighbouring row becomes current, which allows several to be deleted in turn.
void TfrmIndicatorList::DeleteStudy()
{
    if (QTreeWidgetItem* item = lstMain->currentItem()) {
        delete ObjectOf<TCustomChartGraphics>(item);
        RemoveAndReselect(lstMain, item);
        FChart->Invalidate();
        UpdateButtons();
    }
}

void TfrmIndicatorList::DeleteStrategy()
{
    if (QTreeWidgetItem* item = lstStrategy->currentItem()) {
        // Deleting through the common base class also covers strategies that are not a TStrategy.
        delete ObjectOf<TCustomChartGraphics>(item);
        RemoveAndReselect(lstStrategy, item);
        FChart->Invalidate();
        UpdateButtons();
    }
}

void TfrmIndicatorList::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete) {
        if (pgcMain->currentIndex() == 0 && btnDelete->isEnabled())
            DeleteStudy();
        else if (pgcMain->currentIndex() == 1 && btnDeleteStrategy->isEnabled())
            DeleteStrategy();
        // The Delete key ends here even when nothing could be removed; other keys, such as Escape,
        // go on to QDialog.
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- Symbols

namespace {
const char* const SymbolsContext = "TfrmSymbolList";
QString TrSymbols(const char* text)
{
    return DialogText(SymbolsContext, text);
}
} // namespace

// Lays out a list with a column of buttons. Only Close is connected here: the derived dialog sets
// the column titles and gives Format and Delete their work.
TfrmBaseList::TfrmBaseList(QWidget* owner) : QDialog(owner)
{
    auto* layout = new QHBoxLayout(this);
    lstMain = MakeList(this, "lstMain", {});
    layout->addWidget(lstMain, 1);
    auto* buttons = new QVBoxLayout;
    QPushButton* close = Button(this, "btnClose", TrSymbols("Close"));
    btnFormat = Button(this, "btnFormat", TrSymbols("&Format..."));
    btnDelete = Button(this, "btnDelete", TrSymbols("&Delete"));
    QPushButton* help = Button(this, "btnHelp", TrSymbols("Help"));
    for (QPushButton* b : {close, btnFormat, btnDelete, help})
        buttons->addWidget(b);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmSymbolList::TfrmSymbolList(QWidget* owner) : TfrmBaseList(owner)
{
    setObjectName("frmSymbolList");
    setWindowTitle(TrSymbols("Symbols"));
    resize(460, 240);
    lstMain->setHeaderLabels(
        {TrSymbols("Symbol"), TrSymbols("FirstDate"), TrSymbols("LastDate"), TrSymbols("Description")});
    lstMain->setColumnWidth(0, 57);
    lstMain->setColumnWidth(1, 80);
    lstMain->setColumnWidth(2, 80);
    connect(lstMain, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
    connect(btnFormat, &QPushButton::clicked, this, &TfrmSymbolList::FormatSymbol);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmSymbolList::DeleteSymbol);
}

void TfrmSymbolList::UpdateButtons()
{
    auto* series = ObjectOf<TMainChart>(lstMain->currentItem());
    btnFormat->setEnabled(series != nullptr);
    // The chart's main series can be formatted but never deleted from this list.
    btnDelete->setEnabled(series && series != FChart->MainChart());
}

// Lists the price series of all panes, sizes the window to them and shows the dialog. A chart with
// just one series skips the list and goes straight to that series' properties.
void TfrmSymbolList::Execute(TOrvelChart* chart)
{
    TfrmBaseList::Execute(chart);
    lstMain->clear();
    // Dates as the chart's bars are dated: without a time of day for daily
    // and longer bars.
    const TChartPeriodicity periodicity = chart->Periodicity();
    // A date of 0 means there is none and gives an empty cell.
    const auto dateText = [periodicity](TDateTime d) { return d == 0 ? QString() : BarDateText(d, periodicity); };
    for (int w = 0; w < chart->GetWindowCount(); ++w) {
        TChartWindow* pane = chart->GetWindow(w);
        for (int g = 0; g < pane->GetGraphicsCount(); ++g)
            if (auto* series = qobject_cast<TMainChart*>(pane->GetGraphics(g))) {
                auto* item = new QTreeWidgetItem(
                    lstMain, QStringList{QString::fromStdString(series->DataSource()->GetIdent()),
                                         dateText(series->ShownFirstDate()), dateText(series->ShownLastDate()),
                                         QString::fromStdString(series->DataSource()->GetDescription())});
                SetObject(item, series);
            }
    }
    // The symbol and the dates are shown whole; the description takes the rest.
    const int designed[] = {57, 80, 80};
    for (int c = 0; c < 3; ++c) {
        lstMain->resizeColumnToContents(c);
        // Each column gets its content width plus 8 but never less than designed: 40 becomes 48
        // and so stays 57 in the first column, while 60 becomes 68.
        lstMain->setColumnWidth(c, std::max(designed[c], lstMain->columnWidth(c) + 8));
    }
    // Room for a description beside them and for the buttons.
    const int wanted = lstMain->header()->sectionPosition(3) + 150 + btnFormat->sizeHint().width() + 40;
    if (width() < wanted)
        resize(std::min(wanted, 900), height());
    if (lstMain->topLevelItemCount() > 0)
        lstMain->setCurrentItem(lstMain->topLevelItem(0));
    UpdateButtons();
    if (lstMain->topLevelItemCount() == 1)
        FormatSymbol();
    else
        exec();
}

void TfrmSymbolList::FormatSymbol()
{
    auto* series = ObjectOf<TMainChart>(lstMain->currentItem());
    if (!series)
        return;
    try {
        // The call needs a string to work with; its content is not used afterwards.
        std::string templateName;
        ExecuteChartProperties(series, -1, 1, true, templateName, this);
    } catch (...) {
        HandleException(std::current_exception());
    }
}

void TfrmSymbolList::DeleteSymbol()
{
    QTreeWidgetItem* item = lstMain->currentItem();
    auto* series = ObjectOf<TMainChart>(item);
    // Repeats the rule of the Delete button, so the method keeps the main series whichever way it
    // is called.
    if (!series || series == FChart->MainChart())
        return;
    delete series;
    RemoveAndReselect(lstMain, item);
    FChart->Invalidate();
    UpdateButtons();
}

void TfrmSymbolList::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete) {
        // The button's state decides, so the key can't remove what the button wouldn't.
        if (btnDelete->isEnabled())
            DeleteSymbol();
        return;
    }
    QDialog::keyPressEvent(event);
}

/*
 * Edits one strategy's settings, either in a tabbed dialog or as a paged wizard built from the
 * same controls. The work is done on a private copy: Execute assigns the caller's strategy to it,
 * fills the source list, signal grid, parameter tree and plain controls in that order, then shows
 * the dialog. Signals, parameters and signs are written into the copy as the user edits them,
 * while the plain controls are gathered by WriteToStrategy when ApplyChanges runs and assigns the
 * copy back. FFilling and FLoaded tell a fill by code from an edit by the user, so that loading
 * does not enable Apply. The signal grid, the copy's rules and the parameter tree's categories
 * share one order, which adding, removing and moving signals must keep.
 */
#include "chartui/StrategyPropForm.h"

#include "base/controls/XvUtils.h"
#include "chart/ChartWindow.h"
#include "chart/OrvelChart.h"
#include "chartui/ChartDataModule.h"
#include "chartui/ChartMainWindow.h"
#include "chartui/StrategyColors.h"
#include "core/ApplicationStreams.h"
#include "core/MainDataModule.h"
#include "indicators/strategy/Strategy.h"
#include "indicators/studies/IndicatorParams.h"
#include "indicators/studies/IndicatorRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// Hands the key presses of the watched widget to a handler; true eats the key.
class TKeyHandler : public QObject {
public:
    // The parent owns the handler, so it goes away with the widget it is installed on and needs no
    // removal.
    TKeyHandler(QObject* parent, std::function<bool(int)> handler) : QObject(parent), FHandler(std::move(handler)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // A key pressed with a modifier goes on to the widget as usual, so Ctrl+Insert is not
            // taken for Insert.
            if (key->modifiers() == Qt::NoModifier && FHandler(key->key()))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(int)> FHandler;
};

} // namespace

namespace {

// The event of each check column of the signal grids (columns 1..4).
constexpr TTradeEventType ColumnEvents[] = {etBuy, etSell, etExitLong, etExitShort};

// The position of an item is its meaning: ReadFromStrategy and WriteToStrategy compare the index,
// such as 1 for "Yes", "Percent" or "Dollars per Transaction". Reordering a list here changes what
// is stored.
QComboBox* Choice(std::initializer_list<const char*> items)
{
    auto* c = new QComboBox;
    for (const char* i : items)
        c->addItem(QString::fromLatin1(i));
    return c;
}

// Values run from 0 to max, and the spin box pulls anything outside to the nearer bound. The size
// box made by IntSpin(200), for example, would show 250 as 200 and give 200 back.
QSpinBox* IntSpin(int max)
{
    auto* s = new QSpinBox;
    s->setRange(0, max);
    return s;
}

QDoubleSpinBox* Spin(int decimals, double max)
{
    auto* s = new QDoubleSpinBox;
    // The decimals come first because the box rounds its bounds and its value to them; with two
    // decimals 0.127 becomes 0.13. The range has to be set as well, since a new box stops at
    // 99.99.
    s->setDecimals(decimals);
    s->setRange(0, max);
    return s;
}

QGroupBox* Group(const QString& title, QLayout* layout)
{
    auto* g = new QGroupBox(title);
    g->setLayout(layout);
    return g;
}

// The widest a name column grows to show a rule's or a parameter's name
// whole; a longer name elides.
constexpr int NameWidthCap = 360;

// The signal grid's header: name, then "Long" and "Short" under "Entry"
// and under "Exit".
void SetupSignalGrid(QTreeWidget* grid, const QString& first)
{
    grid->setColumnCount(5);
    grid->setHeaderLabels({first, QStringLiteral("Entry Long"), QStringLiteral("Entry Short"),
                           QStringLiteral("Exit Long"), QStringLiteral("Exit Short")});
    grid->setRootIsDecorated(false);
    grid->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // With the last section stretching, "Exit Short" would compete with the name column for the
    // spare width; the four check columns are to stay as narrow as their contents.
    grid->header()->setStretchLastSection(false);
    for (int c = 1; c < 5; ++c)
        grid->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
}

// The events the class of rule can report: a class that serves named
// studies (a Java rule) is asked with the rule's name, the others with none.
TTradeEventTypes SupportedEventsOf(const TChartIndicator* rule)
{
    const TChartIndicatorClass& cls = rule->IndicatorClass();
    return cls.SupportedEvents(cls.ServesNames ? rule->GetName() : QString());
}

// The strategy dialogs' Help opens the program's help, as Help > Help does.
void ConnectHelp(QAbstractButton* help)
{
    // The button is also the context of the connection, which ends with it. Without a main window
    // the click does nothing.
    QObject::connect(help, &QAbstractButton::clicked, help, [] {
        if (IChartMainWindow* m = ChartMainWindow())
            m->RunCommand(QStringLiteral("Help"));
    });
}

} // namespace

// Gives the message to show, or an empty string when the name can be used. The blank test trims
// but the other tests take the name as it is, so callers pass it trimmed: surrounding spaces would
// count toward the length.
QString StrategyNameFault(const QString& name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("The strategy name is empty.");
    for (QChar c : name)
        if (c.category() == QChar::Other_Control || c == u'/')
            return QStringLiteral("The strategy name must not contain control characters or \"/\".");
    // The limit applies to the whole stream name, prefix included, and counts UTF-8 bytes rather
    // than characters: "ü" takes two. A name that fills the limit exactly still passes.
    if (name.toUtf8().size() + std::strlen(TApplicationStreams::StrategyFlagPrefix) >
        TApplicationStreams::MaxStreamName)
        return QStringLiteral("The strategy name is too long.");
    return {};
}

// Builds the picker that AddSignals runs. It changes no strategy itself: after Ok the caller reads
// the selected rows, each holding the study's name as text and its class as data.
TfrmAddIndicators::TfrmAddIndicators(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Add signals"));
    lvAvailIndicators = new QTreeWidget;
    lvAvailIndicators->setObjectName("lvAvailIndicators");
    SetupSignalGrid(lvAvailIndicators, QStringLiteral("Name"));
    lvAvailIndicators->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvAvailIndicators->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (const auto& [name, cls] : TdtmMain::ListIndicatorClasses(pvStrategy)) {
        auto* row = new QTreeWidgetItem(lvAvailIndicators, {name});
        const TTradeEventTypes supported = cls->SupportedEvents(name);
        // Grid column c stands for ColumnEvents[c - 1], here and in the dialog's own grid: column
        // 3, "Exit Long", shows a tick when the class supports etExitLong.
        for (int c = 1; c < 5; ++c)
            row->setText(c, supported.testFlag(ColumnEvents[c - 1]) ? QStringLiteral("\u2713") : QString());
        for (int c = 1; c < 5; ++c)
            row->setTextAlignment(c, Qt::AlignCenter);
        // Stored as const void*, and AddSignals asks for that same type when it reads the class
        // back. The rule rows of lvIndicators hold a plain void* instead, so the two kinds of row
        // are not interchangeable.
        row->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<const void*>(cls)));
    }
    // Sorting is switched on after the rows are complete, so the list is ordered once and no row
    // moves while its cells are being set.
    lvAvailIndicators->setSortingEnabled(true);
    lvAvailIndicators->sortByColumn(0, Qt::AscendingOrder);
    FitNameColumn(lvAvailIndicators, NameWidthCap);
    connect(lvAvailIndicators, &QTreeWidget::itemDoubleClicked, this, [this] {
        // A Ctrl click can deselect the row under the mouse, so a double click may find nothing
        // selected; the dialog then stays open.
        if (!lvAvailIndicators->selectedItems().isEmpty())
            accept();
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Ok"));
    buttons->button(QDialogButtonBox::Help)->setText(QStringLiteral("Help"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName("btnOk");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("btnCancel");
    buttons->button(QDialogButtonBox::Help)->setObjectName("btnHelp");
    ConnectHelp(buttons->button(QDialogButtonBox::Help));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* tabs = new QTabWidget;
    tabs->addTab(lvAvailIndicators, QStringLiteral("Signals"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    resize(520, 420);
}

// Creates the same controls in both modes; the wizard flag decides which rows are laid out and
// whether the pages go into tabs or a stack. ReadFromStrategy can therefore fill every plain
// control without asking for the mode, but FTabs is created for the tabbed form and FPages for the
// wizard.
TStratPropForm::TStratPropForm(QWidget* parent, bool wizard) : QDialog(parent), FWizard(wizard)
{
    setWindowTitle(QStringLiteral("Strategy Properties"));
    FChart = std::make_unique<TOrvelChart>();
    FChart->setObjectName("TestChart");
    // The copy has to exist before the controls are wired: selecting the first event near the end
    // of this constructor runs ShowSign, which asks the copy for its sign.
    FCopy = new TStrategy(FChart.get());

    // "General"
    edStratName = new QLineEdit;
    cbxAvailibility = Choice({"No", "Yes"});
    edmaxPerPos = IntSpin(1000000);
    edtMaxBarBack = IntSpin(1000000);
    edmaxPerPos->setSuffix(QStringLiteral(" entries"));
    edtMaxBarBack->setSuffix(QStringLiteral(" bars"));
    cbxAlert = Choice({"No", "Yes"});
    cbSources = new QComboBox;
    edStratName->setObjectName("edStratName");
    auto* idents = new QFormLayout;
    idents->addRow(QStringLiteral("Name:"), edStratName);
    auto* multiply = new QFormLayout;
    multiply->addRow(QStringLiteral("Availability:"), cbxAvailibility);
    multiply->addRow(QStringLiteral("Max entries:"), edmaxPerPos);
    auto* specific = new QFormLayout;
    specific->addRow(QStringLiteral("Max Bars Back:"), edtMaxBarBack);
    // The wizard has no row for alerts. The control still exists, hidden, and WriteToStrategy
    // leaves the strategy's alert setting alone in that mode.
    if (!wizard)
        specific->addRow(QStringLiteral("Alert Generation:"), cbxAlert);
    auto* sourceLayout = new QVBoxLayout;
    sourceLayout->addWidget(cbSources);
    auto* sourceGroup = Group(QStringLiteral(" Source "), sourceLayout);
    sourceGroup->setObjectName("gbSource");
    auto* general = new QWidget;
    auto* gl = new QVBoxLayout(general);
    gl->addWidget(Group(QStringLiteral(" Idents "), idents));
    gl->addWidget(Group(QStringLiteral(" Multiply entries "), multiply));
    gl->addWidget(Group(QStringLiteral("Specific"), specific));
    gl->addWidget(sourceGroup);
    gl->addStretch();

    // "Signals"
    lvIndicators = new QTreeWidget;
    lvIndicators->setObjectName("lvIndicators");
    SetupSignalGrid(lvIndicators, QStringLiteral("Name"));
    lvIndicators->setSelectionMode(QAbstractItemView::ExtendedSelection);
    btnAdd = new QPushButton(QStringLiteral("Add"));
    btnRemove = new QPushButton(QStringLiteral("Remove"));
    btnUp = new QPushButton(QStringLiteral("Up"));
    btnDown = new QPushButton(QStringLiteral("Down"));
    // The trailing underscore is needed because Qt defines "signals" as a macro.
    auto* signals_ = new QWidget;
    auto* sl = new QHBoxLayout(signals_);
    sl->addWidget(lvIndicators, 1);
    auto* sb = new QVBoxLayout;
    for (QPushButton* b : {btnAdd, btnRemove, btnUp, btnDown})
        sb->addWidget(b);
    sb->addStretch();
    sl->addLayout(sb);
    btnAdd->setObjectName("btnAdd");
    btnRemove->setObjectName("btnRemove");
    btnUp->setObjectName("btnUp");
    btnDown->setObjectName("btnDown");
    connect(btnAdd, &QPushButton::clicked, this, &TStratPropForm::AddSignals);
    connect(btnRemove, &QPushButton::clicked, this, &TStratPropForm::RemoveSignals);
    connect(btnUp, &QPushButton::clicked, this, [this] { MoveSignal(true); });
    connect(btnDown, &QPushButton::clicked, this, [this] { MoveSignal(false); });
    connect(lvIndicators, &QTreeWidget::itemSelectionChanged, this, &TStratPropForm::UpdateEnabling);
    // Insert adds signals and Delete removes the selected ones, as the buttons do.
    lvIndicators->installEventFilter(new TKeyHandler(lvIndicators, [this](int key) {
        QPushButton* button = key == Qt::Key_Insert ? btnAdd : key == Qt::Key_Delete ? btnRemove : nullptr;
        if (!button)
            return false;
        // The key is eaten even when its button is disabled, so Delete with nothing selected does
        // not travel on to the grid. Clicking the button keeps the key and the mouse on one path.
        if (button->isEnabled())
            button->click();
        return true;
    }));
    connect(lvIndicators, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row, int column) {
        // Filling a row also raises itemChanged. Without the FFilling test, setting the "-" text
        // of an unsupported column would read as an unticked box and be written to the rule.
        // Column 0 is the name and has no entry in ColumnEvents.
        if (FFilling || column < 1)
            return;
        auto* rule = static_cast<TChartIndicator*>(row->data(0, Qt::UserRole).value<void*>());
        TTradeEventTypes types = rule->EventTypes();
        // One flag is changed and the others are kept: unticking column 2 on a rule reporting
        // etBuy and etSell leaves etBuy. The result goes straight into the copy's rule, so
        // WriteToStrategy has nothing to gather for signals.
        types.setFlag(ColumnEvents[column - 1], row->checkState(column) == Qt::Checked);
        rule->SetEventTypes(types);
        Changed();
    });

    // "Parameters": the strategy parameters of every rule, edited in place.
    ParamsList = new QTreeWidget;
    ParamsList->setObjectName("ParamsList");
    ParamsList->setColumnCount(2);
    ParamsList->setHeaderLabels({QStringLiteral("Parameter"), QStringLiteral("Value")});
    ParamsList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    auto* noSignals = new QLabel(QStringLiteral("No signals inserted..."));
    noSignals->setObjectName("lblNoSignals");
    noSignals->setAlignment(Qt::AlignCenter);
    FParamsPages = new QStackedWidget;
    // The order of the two pages matters: SetupParams shows index 0, this label, when there are no
    // rules and index 1, the tree, otherwise.
    FParamsPages->addWidget(noSignals);
    FParamsPages->addWidget(ParamsList);
    auto* parameters = new QWidget;
    auto* pl = new QVBoxLayout(parameters);
    pl->addWidget(FParamsPages);

    // "Costs"
    cbxCommType = Choice({"Amount", "Percent"});
    cbxSlippType = Choice({"Amount", "Percent"});
    cbxTradeAmType = Choice({"Fixed Unit", "Dollars per Transaction"});
    edCommValue = Spin(2, 1e12);
    edSlippValue = Spin(2, 1e12);
    edTradeAmValue = Spin(2, 1e15);
    edTradeAmMinLot = Spin(2, 1e15);
    auto* comm = new QFormLayout;
    comm->addRow(QStringLiteral("Type:"), cbxCommType);
    comm->addRow(QStringLiteral("Value:"), edCommValue);
    auto* slip = new QFormLayout;
    slip->addRow(QStringLiteral("Type:"), cbxSlippType);
    slip->addRow(QStringLiteral("Value:"), edSlippValue);
    auto* amount = new QFormLayout;
    amount->addRow(QStringLiteral("Type:"), cbxTradeAmType);
    amount->addRow(QStringLiteral("Value:"), edTradeAmValue);
    amount->addRow(QStringLiteral("Min lot:"), edTradeAmMinLot);
    auto* costs = new QWidget;
    auto* cl = new QVBoxLayout(costs);
    cl->addWidget(Group(QStringLiteral("Commission"), comm));
    cl->addWidget(Group(QStringLiteral("Slippage "), slip));
    cl->addWidget(Group(QStringLiteral("Default trade amount "), amount));
    cl->addStretch();
    // The unit of a cost value follows its type: none for an amount, "%".
    // A named pointer, not a structured binding: clang 14 lets no lambda
    // capture a binding.
    for (const auto& pair : {std::pair{cbxCommType, edCommValue}, std::pair{cbxSlippType, edSlippValue}}) {
        auto* value = pair.second;
        // This also runs while ReadFromStrategy fills the form, which is how a strategy with a
        // percent commission gets its "%" on loading. Only the suffix changes, not the number: 5
        // becomes 5 %, without conversion.
        connect(pair.first, &QComboBox::currentIndexChanged, value,
                [value](int i) { value->setSuffix(i == 1 ? QStringLiteral(" %") : QString()); });
    }

    // "Additional"
    lbEvents = new QListWidget;
    // The rows follow ColumnEvents, which ShowSign and the click handler index by row: row 2,
    // "Long exit", is etExitLong.
    lbEvents->addItems({"Long entry", "Short entry", "Long exit", "Short exit"});
    lstSymbols = new QListWidget;
    lstSymbols->setViewMode(QListView::IconMode);
    lstSymbols->setFlow(QListView::LeftToRight);
    lstSymbols->setWrapping(true);
    lstSymbols->setGridSize(QSize(38, 38));
    lstSymbols->setMovement(QListView::Static);
    // Each sign as the chart draws it; the item keeps the sign itself.
    for (int code = 33; code <= 255; ++code) {
        auto* item = new QListWidgetItem(TStrategy::SignText(QChar(code)), lstSymbols);
        item->setData(Qt::UserRole, code);
        item->setTextAlignment(Qt::AlignCenter);
    }
    auto* characters = new QHBoxLayout;
    characters->addWidget(lbEvents);
    characters->addWidget(lstSymbols, 2);
    cpEntryColor = NewStrategyColorCombo();
    cpEntryColorShort = NewStrategyColorCombo();
    cpExitColor = NewStrategyColorCombo();
    cpExitColorShort = NewStrategyColorCombo();
    cbxTextColor = NewStrategyColorCombo();
    edCharSize = IntSpin(200);
    edCharSize->setSuffix(QStringLiteral(" pt"));
    cbxDisplayLabels = Choice({"No", "Yes"});
    cbxLines = Choice({"No", "Yes"});
    auto* display = new QFormLayout;
    // The wizard shows one colour for entries and one for exits. They are the same controls the
    // tabbed form labels "Buy" and "Exit Long", so the colours of the short side are not changed
    // through the wizard.
    if (wizard) {
        display->addRow(QStringLiteral("Entry color:"), AsWidget(cpEntryColor));
        display->addRow(QStringLiteral("Exit color:"), AsWidget(cpExitColor));
        display->addRow(QStringLiteral("Size:"), edCharSize);
        display->addRow(QStringLiteral("Display Labels:"), cbxDisplayLabels);
    } else {
        display->addRow(QStringLiteral("Buy:"), AsWidget(cpEntryColor));
        display->addRow(QStringLiteral("Sell:"), AsWidget(cpEntryColorShort));
        display->addRow(QStringLiteral("Exit Long:"), AsWidget(cpExitColor));
        display->addRow(QStringLiteral("Exit Short:"), AsWidget(cpExitColorShort));
        display->addRow(QStringLiteral("Text:"), AsWidget(cbxTextColor));
        display->addRow(QStringLiteral("Size:"), edCharSize);
        display->addRow(QStringLiteral("Labels:"), cbxDisplayLabels);
        display->addRow(QStringLiteral("Lines:"), cbxLines);
    }
    auto* additional = new QWidget;
    auto* al = new QVBoxLayout(additional);
    al->addWidget(Group(QStringLiteral("  Characters "), characters), 1);
    al->addWidget(Group(QStringLiteral(" Display settings "), display));
    connect(lbEvents, &QListWidget::currentRowChanged, this, &TStratPropForm::ShowSign);
    // A click is listened for, not a change of the current item, because ShowSign sets the current
    // item itself and would otherwise write a sign back each time another event is chosen.
    connect(lstSymbols, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int e = lbEvents->currentRow();
        if (e < 0)
            return;
        FCopy->SetSign(ColumnEvents[e], QChar(item->data(Qt::UserRole).toInt()));
        Changed();
    });

    // "Mervan cycle"
    cbxMCType = Choice({"Conservative", "Aggressive"});
    seCriticalIndex = Spin(1, 1e6);
    cbSaveProfitStatus = new QCheckBox(QStringLiteral("Save profit"));
    seSaveProfit = Spin(2, 1e12);
    auto* mc = new QFormLayout;
    mc->addRow(QStringLiteral("Type:"), cbxMCType);
    mc->addRow(QStringLiteral("Critical index:"), seCriticalIndex);
    mc->addRow(cbSaveProfitStatus);
    mc->addRow(QStringLiteral("Value:"), seSaveProfit);
    FMervanPage = new QWidget;
    auto* ml = new QVBoxLayout(FMervanPage);
    ml->addWidget(Group(QStringLiteral("Mervan cycle parameters"), mc));
    ml->addStretch();

    cbAsDefault = new QCheckBox(QStringLiteral("Use as default"));
    // Read by the caller, which runs the optimiser after OK.
    cbOptimize = new QCheckBox(QStringLiteral("Optimize"));
    btnOk = new QPushButton(wizard ? QStringLiteral("Finish") : QStringLiteral("OK"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"));
    btnApply = new QPushButton(QStringLiteral("&Apply"));
    btnHelp = new QPushButton(QStringLiteral("&Help"));
    btnOk->setObjectName("btnOk");
    btnCancel->setObjectName("btnCancel");
    btnApply->setObjectName("btnApply");
    btnHelp->setObjectName("btnHelp");
    ConnectHelp(btnHelp);
    btnApply->setEnabled(false);
    connect(btnOk, &QPushButton::clicked, this, &TStratPropForm::TryAccept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnApply, &QPushButton::clicked, this, [this] {
        // Apply writes to the caller's strategy at once and leaves the dialog open, so a later
        // Cancel does not take these changes back.
        ApplyChanges(cbAsDefault->isChecked());
        btnApply->setEnabled(false);
    });

    const std::pair<QWidget*, const char*> pages[] = {{general, "General"},
                                                      {signals_, "Signals"},
                                                      {parameters, "Parameters"},
                                                      {costs, "Costs"},
                                                      {additional, "Additional"}};
    auto* layout = new QVBoxLayout(this);
    auto* bottom = new QHBoxLayout;
    if (wizard) {
        FPages = new QStackedWidget;
        for (auto [page, title] : pages) {
            auto* holder = new QWidget;
            auto* hl = new QVBoxLayout(holder);
            auto* heading = new QLabel(QString::fromLatin1(title));
            QFont bold = heading->font();
            bold.setBold(true);
            heading->setFont(bold);
            hl->addWidget(heading);
            hl->addWidget(page, 1);
            FPages->addWidget(holder);
        }
        layout->addWidget(FPages, 1);
        btnApply->hide();
        btnHelp->hide();
        // What the wizard does not show (the seasonal-cycle page among it)
        // still keeps its values for the strategy: the form owns it, hidden.
        for (QWidget* unshown : {FMervanPage, static_cast<QWidget*>(cbAsDefault), static_cast<QWidget*>(cbOptimize),
                                 static_cast<QWidget*>(cbxAlert), static_cast<QWidget*>(cbxLines),
                                 AsWidget(cpEntryColorShort), AsWidget(cpExitColorShort), AsWidget(cbxTextColor)}) {
            unshown->setParent(this);
            unshown->hide();
        }
    } else {
        FTabs = new QTabWidget;
        for (auto [page, title] : pages)
            FTabs->addTab(page, QString::fromLatin1(title));
        FTabs->addTab(FMervanPage, QStringLiteral("Mervan cycle"));
        layout->addWidget(FTabs, 1);
        bottom->addWidget(cbAsDefault);
        bottom->addWidget(cbOptimize);
    }
    bottom->addStretch();
    if (wizard)
        bottom->addSpacing(0);
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    bottom->addWidget(btnApply);
    bottom->addWidget(btnHelp);
    // The button row must stay the second item of the dialog's layout: TStratWizardForm fetches it
    // with itemAt(1) to put its Back and Next buttons in.
    layout->addLayout(bottom);

    // Every change of a setting enables Apply once the dialog is loaded.
    for (QComboBox* c :
         {cbxAvailibility, cbSources, cbxCommType, cbxSlippType, cbxTradeAmType, cbxDisplayLabels, cbxLines, cbxMCType})
        connect(c, &QComboBox::currentIndexChanged, this, &TStratPropForm::Changed);
    for (QSpinBox* s : {edmaxPerPos, edtMaxBarBack, edCharSize})
        connect(s, &QSpinBox::valueChanged, this, &TStratPropForm::Changed);
    for (QDoubleSpinBox* s :
         {edCommValue, edSlippValue, edTradeAmValue, edTradeAmMinLot, seCriticalIndex, seSaveProfit})
        connect(s, &QDoubleSpinBox::valueChanged, this, &TStratPropForm::Changed);
    for (TQvColorCombo* c : {cpEntryColor, cpEntryColorShort, cpExitColor, cpExitColorShort, cbxTextColor})
        OnComboColorChanged(c, this, [this] { Changed(); });
    connect(edStratName, &QLineEdit::textChanged, this, &TStratPropForm::Changed);
    connect(cbSaveProfitStatus, &QCheckBox::toggled, this, &TStratPropForm::Changed);
    // An event is selected from the start so that a click on a sign has an event to go to; with no
    // current row the click is ignored.
    lbEvents->setCurrentRow(0);
    UpdateEnabling();
    resize(640, 480);
}

TStratPropForm::~TStratPropForm()
{
    // Clearing the list can raise currentIndexChanged, which runs Changed. Done here, that happens
    // while the form's members and child controls are still alive.
    cbSources->clear();
}

// Lists the graphics of the chart that can serve as the strategy's source, leaving out the
// strategy itself. FStrategy and the copy must be set beforehand, as both are asked. With no
// chart, or nothing suitable on it, the list stays empty and its group is hidden; ApplyChanges
// then leaves the source as it is.
void TStratPropForm::SetupSources(TOrvelChart* chart)
{
    FFilling = true;
    cbSources->clear();
    if (chart)
        for (int w = 0; w < chart->GetWindowCount(); ++w)
            for (int i = 0; i < chart->GetWindow(w)->GetGraphicsCount(); ++i) {
                TCustomChartGraphics* g = chart->GetWindow(w)->GetGraphics(i);
                if (g != FStrategy && FCopy->CanUseSource(g))
                    cbSources->addItem(g->GetCaption(), QVariant::fromValue(static_cast<void*>(g)));
            }
    if (cbSources->count() > 0) {
        const int at = cbSources->findData(QVariant::fromValue(static_cast<void*>(FStrategy->GetSource(0))));
        // findData gives -1 when the present source is not among the items, and the first one is
        // selected instead. ApplyChanges sets whichever item is current, so that first item
        // becomes the source when the user accepts.
        cbSources->setCurrentIndex(std::max(at, 0));
    }
    findChild<QGroupBox*>("gbSource")->setVisible(cbSources->count() > 0);
    FFilling = false;
}

// Appends the row of a rule that is already in the copy, so the row's position matches the rule's.
// Callers set FFilling first, because each cell set here raises itemChanged.
void TStratPropForm::AddSignalRow(TChartIndicator* rule)
{
    auto* row = new QTreeWidgetItem(lvIndicators, {rule->GetName()});
    row->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(rule)));
    const TTradeEventTypes supported = SupportedEventsOf(rule);
    for (int c = 1; c < 5; ++c) {
        if (supported.testFlag(ColumnEvents[c - 1])) {
            row->setCheckState(c, rule->EventTypes().testFlag(ColumnEvents[c - 1]) ? Qt::Checked : Qt::Unchecked);
        } else {
            // A cell without a check state draws no box, so the user cannot tick an event the
            // rule's class does not report.
            row->setText(c, QStringLiteral("-"));
            row->setTextAlignment(c, Qt::AlignCenter);
        }
    }
    // Dragging and editing are left out of the flags, so a row changes place through MoveSignal,
    // which moves the rule along with it.
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
}

void TStratPropForm::SetupSignals()
{
    FFilling = true;
    lvIndicators->clear();
    for (int i = 0; i < FCopy->GetRuleCount(); ++i)
        AddSignalRow(FCopy->GetRule(i));
    // The flag is cleared, not restored to what it was, as in SetupSources and ReadFromStrategy.
    // These fills can run one after another but not inside one another: the inner one would end
    // the outer one's protection.
    FFilling = false;
    FitNameColumn(lvIndicators, NameWidthCap);
}

// Rebuilds the tree from the copy: a category for each rule, and under it an editor for each
// parameter visible to strategies. The editors hold pointers to their parameters and write to them
// directly, so the tree must be rebuilt whenever rules are added, removed or moved. Each editor
// gets its value before its signal is connected, which is why no FFilling is needed here.
void TStratPropForm::SetupParams()
{
    ParamsList->clear();
    for (int r = 0; r < FCopy->GetRuleCount(); ++r) {
        TChartIndicator* rule = FCopy->GetRule(r);
        auto* category = new QTreeWidgetItem(ParamsList, {rule->GetName()});
        QFont bold = category->font(0);
        bold.setBold(true);
        category->setFont(0, bold);
        for (int i = 0; i < rule->GetParamCount(); ++i) {
            TCustomIndicatorParam* p = rule->GetParam(i);
            if (!p->Visibility().testFlag(pvStrategy))
                continue;
            QWidget* editor = nullptr;
            if (auto* b = qobject_cast<TBooleanIndicatorParam*>(p)) {
                auto* check = new QCheckBox;
                check->setChecked(b->Value());
                connect(check, &QCheckBox::toggled, this, [this, b](bool on) {
                    b->SetValue(on);
                    Changed();
                });
                editor = check;
            } else if (auto* n = qobject_cast<TIntIndicatorParam*>(p)) {
                auto* spin = new QSpinBox;
                // The range has to precede the value. A new spin box spans 0 to 99, so a value of
                // 200 set first would be cut to 99.
                spin->setRange(n->MinValue(), n->MaxValue());
                spin->setSingleStep(n->Increment());
                spin->setValue(n->Value());
                connect(spin, &QSpinBox::valueChanged, this, [this, n](int v) {
                    n->SetValue(v);
                    Changed();
                });
                editor = spin;
            } else if (auto* d = qobject_cast<TDoubleIndicatorParam*>(p)) {
                auto* spin = new QDoubleSpinBox;
                // Decimals come before the range and the value, since the default of two would
                // round them: 0.126 would turn into 0.13 even for a parameter with three digits.
                spin->setDecimals(d->Digits());
                spin->setRange(d->MinValue(), d->MaxValue());
                spin->setSingleStep(d->Increment());
                spin->setValue(d->Value());
                connect(spin, &QDoubleSpinBox::valueChanged, this, [this, d](double v) {
                    d->SetValue(v);
                    Changed();
                });
                editor = spin;
            } else if (auto* l = qobject_cast<TListIndicatorParam*>(p)) {
                auto* pick = new QComboBox;
                // The first item added makes index 0 current. Were the signal connected already,
                // that would overwrite the parameter's own choice before the next line after the
                // loop could read it.
                for (int k = 0; k < l->GetCount(); ++k)
                    pick->addItem(l->GetItem(k));
                pick->setCurrentIndex(l->ItemIndex());
                connect(pick, &QComboBox::currentIndexChanged, this, [this, l](int k) {
                    l->SetItemIndex(k);
                    Changed();
                });
                editor = pick;
            } else {
                continue; // colours are no strategy inputs
            }
            // ParamEditor finds an editor by this name, so it is the parameter's internal name and
            // not the display name shown in the row.
            editor->setObjectName(p->ParamName());
            auto* row = new QTreeWidgetItem(category, {p->DisplayName()});
            ParamsList->setItemWidget(row, 1, editor);
        }
    }
    ParamsList->expandAll();
    FitNameColumn(ParamsList, NameWidthCap);
    // A rule with no visible parameter still has its category, so the label appears when there are
    // no rules at all, not when there is merely nothing to edit.
    FParamsPages->setCurrentIndex(ParamsList->topLevelItemCount() > 0 ? 1 : 0);
}

// Finds the editor of a parameter by the rule's index and the parameter's name. The index works
// because SetupParams adds a category even for a rule without editors. Null means no such rule or
// no editor of that name. The widget lasts until the next SetupParams, so it should not be kept
// across a change of the signals.
QWidget* TStratPropForm::ParamEditor(int rule, const QString& name) const
{
    QTreeWidgetItem* category = ParamsList->topLevelItem(rule);
    if (!category)
        return nullptr;
    for (int i = 0; i < category->childCount(); ++i)
        if (QWidget* w = ParamsList->itemWidget(category->child(i), 1); w && w->objectName() == name)
            return w;
    return nullptr;
}

// Selects the sign of the current event in the list. The old selection is dropped first, so a sign
// outside the listed codes 33 to 255 leaves nothing selected instead of the previous event's sign.
void TStratPropForm::ShowSign()
{
    const int e = lbEvents->currentRow();
    lstSymbols->clearSelection();
    lstSymbols->setCurrentItem(nullptr);
    if (e < 0)
        return;
    const int sign = FCopy->GetSign(ColumnEvents[e]).unicode();
    for (int i = 0; i < lstSymbols->count(); ++i)
        if (lstSymbols->item(i)->data(Qt::UserRole).toInt() == sign)
            lstSymbols->setCurrentItem(lstSymbols->item(i));
}

// Loads the plain controls from the copy; sources, signals and parameters have fills of their own.
// FFilling keeps the setters from enabling Apply, and FLoaded is set at the end, from when on
// edits count.
void TStratPropForm::ReadFromStrategy()
{
    FFilling = true;
    const TStrategy& s = *FCopy;
    edStratName->setText(s.FStrategyName);
    // With the name locked, TryAccept skips its name checks too, so a strategy keeps its name even
    // if that name is already stored.
    edStratName->setEnabled(FAllowRename);
    cbxAvailibility->setCurrentIndex(s.FPyramiding ? 1 : 0);
    edmaxPerPos->setValue(s.FMaxEntries);
    edtMaxBarBack->setValue(s.FMaxBarsBack);
    cbxAlert->setCurrentIndex(s.GenerateAlert() ? 1 : 0);
    cbxCommType->setCurrentIndex(s.FCommissionType == svtPercent ? 1 : 0);
    edCommValue->setValue(s.FCommission);
    cbxSlippType->setCurrentIndex(s.FSlippageType == svtPercent ? 1 : 0);
    edSlippValue->setValue(s.FSlippage);
    cbxTradeAmType->setCurrentIndex(s.FDefaultTradeAmountType == dtaDollarsPerTrans ? 1 : 0);
    edTradeAmValue->setValue(s.FDefaultTradeAmount);
    edTradeAmMinLot->setValue(s.FMinLot);
    SetComboColor(cpEntryColor, s.FEntryColor);
    SetComboColor(cpEntryColorShort, s.FEntryColorShort);
    SetComboColor(cpExitColor, s.FExitColor);
    SetComboColor(cpExitColorShort, s.FExitColorShort);
    SetComboColor(cbxTextColor, s.FLabelColor);
    edCharSize->setValue(s.FSignsSize);
    cbxDisplayLabels->setCurrentIndex(s.FDisplayLabels ? 1 : 0);
    cbxLines->setCurrentIndex(s.FDisplayProfitLine ? 1 : 0);
    cbxMCType->setCurrentIndex(s.FMervanCycleType == mctConservative ? 0 : 1);
    seCriticalIndex->setValue(s.FMervanCycleCriticalIndex);
    cbSaveProfitStatus->setChecked(s.FSaveProfitEnabled);
    seSaveProfit->setValue(s.FSaveProfit);
    // FTabs is null in the wizard, which keeps this page hidden in any case.
    if (FTabs)
        FTabs->setTabVisible(FTabs->indexOf(FMervanPage), s.FMervanCycle);
    ShowSign();
    FFilling = false;
    FLoaded = true;
    // A setter given the value its control already has raises no signal, so the dependent controls
    // are brought up to date once here, whatever was loaded.
    UpdateEnabling();
}

// Gathers the plain controls into the copy, the reverse of ReadFromStrategy. A new setting needs a
// line in both, or it is shown and then lost on OK.
void TStratPropForm::WriteToStrategy()
{
    TStrategy& s = *FCopy;
    // Trimmed as in TryAccept, so the name stored is the very one that was checked there.
    s.FStrategyName = edStratName->text().trimmed();
    s.FPyramiding = cbxAvailibility->currentIndex() == 1;
    s.FMaxEntries = edmaxPerPos->value();
    s.FMaxBarsBack = edtMaxBarBack->value();
    if (!FWizard)
        s.SetGenerateAlert(cbxAlert->currentIndex() == 1);
    s.FCommissionType = cbxCommType->currentIndex() == 1 ? svtPercent : svtAmount;
    s.FCommission = edCommValue->value();
    s.FSlippageType = cbxSlippType->currentIndex() == 1 ? svtPercent : svtAmount;
    s.FSlippage = edSlippValue->value();
    s.FDefaultTradeAmountType = cbxTradeAmType->currentIndex() == 1 ? dtaDollarsPerTrans : dtaFixedUnit;
    s.FDefaultTradeAmount = edTradeAmValue->value();
    s.FMinLot = edTradeAmMinLot->value();
    s.FEntryColor = ComboColor(cpEntryColor);
    s.FExitColor = ComboColor(cpExitColor);
    s.FSignsSize = edCharSize->value();
    s.FDisplayLabels = cbxDisplayLabels->currentIndex() == 1;
    // The wizard does not write back what it does not show. Its hidden controls were loaded, but
    // they round: a critical index of 2.27 sits in a one-decimal box as 2.3, and writing that
    // would alter a value the user never saw.
    if (!FWizard) {
        s.FEntryColorShort = ComboColor(cpEntryColorShort);
        s.FExitColorShort = ComboColor(cpExitColorShort);
        s.FLabelColor = ComboColor(cbxTextColor);
        s.FDisplayProfitLine = cbxLines->currentIndex() == 1;
        s.FMervanCycleType = cbxMCType->currentIndex() == 0 ? mctConservative : mctAgressive;
        s.FMervanCycleCriticalIndex = seCriticalIndex->value();
        s.FSaveProfitEnabled = cbSaveProfitStatus->isChecked();
        s.FSaveProfit = seSaveProfit->value();
    }
}

// The common end of the edit handlers. During a fill, or before the first load, Apply stays as it
// is, but the dependent controls are still updated.
void TStratPropForm::Changed()
{
    if (!FFilling && FLoaded)
        btnApply->setEnabled(true);
    UpdateEnabling();
}

void TStratPropForm::UpdateEnabling()
{
    const auto selected = lvIndicators->selectedItems();
    const int focused =
        lvIndicators->currentItem() ? lvIndicators->indexOfTopLevelItem(lvIndicators->currentItem()) : -1;
    btnRemove->setEnabled(!selected.isEmpty());
    // Moving needs exactly one selected row with a neighbour on that side. Of three rows, the
    // first can go down, the second both ways and the last up.
    btnUp->setEnabled(selected.size() == 1 && focused > 0);
    btnDown->setEnabled(selected.size() == 1 && focused >= 0 && focused < lvIndicators->topLevelItemCount() - 1);
    // Each of these fields is open only while the choice beside it makes use of it; a disabled
    // field keeps its value, and WriteToStrategy still reads it.
    edmaxPerPos->setEnabled(cbxAvailibility->currentIndex() == 1);
    edTradeAmMinLot->setEnabled(cbxTradeAmType->currentIndex() == 1);
    seCriticalIndex->setEnabled(cbxMCType->currentIndex() == 0);
    seSaveProfit->setEnabled(cbSaveProfitStatus->isChecked());
}

// Turns the rows picked in the dialog into rules of the copy, then rebuilds the parameter tree.
// Cancelling returns before anything is touched, FFilling included.
void TStratPropForm::AddSignals()
{
    TfrmAddIndicators dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    FFilling = true;
    for (QTreeWidgetItem* chosen : dialog.lvAvailIndicators->selectedItems()) {
        const auto* cls = static_cast<const TChartIndicatorClass*>(chosen->data(0, Qt::UserRole).value<const void*>());
        // The row's name names the study of a class that serves several
        // (a Java rule binds to its class by it).
        const QString name = chosen->text(0);
        TChartIndicator* rule = nullptr;
        try {
            rule = FCopy->AddRule(*cls, name);
        } catch (const Exception& e) {
            // A class that cannot be made into a rule is reported and passed over; the other
            // picked signals are still added, and no row is left for the failed one.
            QMessageBox::critical(this, windowTitle(), QString::fromStdString(e.Message()));
            continue;
        }
        // A new rule starts with every event its class supports. This must come before
        // AddSignalRow, which takes the ticks from the rule's event types.
        rule->SetEventTypes(cls->SupportedEvents(name));
        AddSignalRow(rule);
    }
    FFilling = false;
    FitNameColumn(lvIndicators, NameWidthCap);
    // Gives the first signals added to an empty grid a current row, since Up and Down work from
    // the current row.
    if (!lvIndicators->currentItem() && lvIndicators->topLevelItemCount() > 0)
        lvIndicators->setCurrentItem(lvIndicators->topLevelItem(0));
    SetupParams();
    Changed();
}

void TStratPropForm::RemoveSignals()
{
    // selectedItems returns a list of its own, so rows can be deleted during the loop. The rule is
    // read from its row and deleted first, because the row holds the only pointer used here. The
    // editors still tied to the deleted rules go when SetupParams rebuilds the tree below.
    for (QTreeWidgetItem* row : lvIndicators->selectedItems()) {
        FCopy->DeleteRule(static_cast<TChartIndicator*>(row->data(0, Qt::UserRole).value<void*>()));
        delete row;
    }
    FitNameColumn(lvIndicators, NameWidthCap);
    SetupParams();
    Changed();
}

// Moves the current rule one place and its row with it; at either end nothing happens. The copy is
// changed first, then the grid, then the parameter tree, so that one index means the same rule in
// all three.
void TStratPropForm::MoveSignal(bool up)
{
    QTreeWidgetItem* row = lvIndicators->currentItem();
    if (!row)
        return;
    const int at = lvIndicators->indexOfTopLevelItem(row);
    const int to = up ? at - 1 : at + 1;
    if (to < 0 || to >= lvIndicators->topLevelItemCount())
        return;
    auto* rule = static_cast<TChartIndicator*>(row->data(0, Qt::UserRole).value<void*>());
    up ? FCopy->MoveRuleUp(rule) : FCopy->MoveRuleDown(rule);
    FFilling = true;
    // Taking a row out does not delete it. The target index holds after the removal as well:
    // moving row 1 of three down takes it out, leaves two rows, and inserts it at 2, the end.
    lvIndicators->takeTopLevelItem(at);
    lvIndicators->insertTopLevelItem(to, row);
    FFilling = false;
    // Taking the row out lost its place as the current one; setting it again lets repeated presses
    // of Up or Down carry the same signal on.
    lvIndicators->setCurrentItem(row);
    SetupParams();
    Changed();
}

// Closes the dialog with OK unless the name is refused, in which case it stays open for another
// try. Without streams the test for an existing name is skipped, as there is nothing to compare
// with.
void TStratPropForm::TryAccept()
{
    const QString name = edStratName->text().trimmed();
    if (FAllowRename) {
        if (const QString fault = StrategyNameFault(name); !fault.isEmpty()) {
            QMessageBox::critical(this, QStringLiteral("Error"), fault);
            return;
        }
        if (FStreams && FStreams->StrategyExists(name.toStdString())) {
            QMessageBox::critical(
                this, QStringLiteral("Error"),
                QStringLiteral("Strategy with the same name already exists. Please specify another."));
            return;
        }
    }
    accept();
}

// Writes the form's state to the caller's strategy and, when asked and streams are present, stores
// it. Execute and the Apply button both end here.
void TStratPropForm::ApplyChanges(bool save)
{
    WriteToStrategy();
    FStrategy->Assign(*FCopy);
    // The source is set on the caller's strategy and not through the copy, because the list holds
    // graphics of the caller's chart.
    if (cbSources->currentIndex() >= 0)
        FStrategy->SetSource(0, static_cast<TCustomChartGraphics*>(cbSources->currentData().value<void*>()));
    if (TCustomChartGraphics* source = FStrategy->GetSource(0))
        FStrategy->SetWindow(source->Window());
    if (save && FStreams) {
        // The changes have already been made by now; a bad name prevents the storing alone.
        if (const QString fault = StrategyNameFault(FStrategy->FStrategyName); !fault.isEmpty())
            QMessageBox::critical(this, QStringLiteral("Error"), fault + QStringLiteral(" It was not stored."));
        else
            FStreams->WriteStrategy(*FStrategy);
    }
}

// Runs the dialog for one strategy and returns true after OK. The order is fixed: SetupSources
// needs FStrategy and the assigned copy, and the other fills read the copy. Without streams given,
// the main data module's are used; if that is missing too, nothing is stored.
bool TStratPropForm::Execute(TStrategy& strategy, bool store, bool allowRename, TApplicationStreams* streams)
{
    FStrategy = &strategy;
    FStreams = streams ? streams : (MainDataModule ? &MainDataModule->Streams() : nullptr);
    FCopy->Assign(strategy);
    FAllowRename = allowRename;
    SetupSources(qobject_cast<TOrvelChart*>(strategy.parent()));
    SetupSignals();
    SetupParams();
    ReadFromStrategy();
    if (exec() != QDialog::Accepted)
        return false;
    // Storing is asked for by the caller or by the "Use as default" box. A Mervan cycle strategy
    // is changed but not stored, and the user is told so after the changes are made.
    const bool save = store || cbAsDefault->isChecked();
    ApplyChanges(save && !strategy.FMervanCycle);
    if (save && strategy.FMervanCycle)
        QMessageBox::information(parentWidget(), QStringLiteral("Strategy Properties"),
                                 QStringLiteral("A Mervan cycle strategy is not stored: the changes apply here only."));
    return true;
}

// Relies on the base constructor having built the page stack and the button row, and adds the
// buttons that step through the pages.
TStratWizardForm::TStratWizardForm(QWidget* parent) : TStratPropForm(parent, true)
{
    btnBack = new QPushButton(QStringLiteral("< Back"));
    btnNext = new QPushButton(QStringLiteral("Next >"));
    btnBack->setObjectName("btnBack");
    btnNext->setObjectName("btnNext");
    auto* bottom = qobject_cast<QHBoxLayout*>(layout()->itemAt(1)->layout());
    const int at = bottom->indexOf(btnOk);
    // Both buttons go in at the index btnOk had, Next first, so Back pushes it to the right. With
    // btnOk at 2, behind the stretch and the spacing, the row ends as Back 2, Next 3, Finish 4.
    bottom->insertWidget(at, btnNext);
    bottom->insertWidget(at, btnBack);
    connect(btnBack, &QPushButton::clicked, this, [this] { Go(-1); });
    connect(btnNext, &QPushButton::clicked, this, [this] { Go(1); });
    // Adding or removing a signal decides whether Next may be pressed, so the buttons follow the
    // grid's model. Its signals come after the change, when the row count is already the new one.
    connect(lvIndicators->model(), &QAbstractItemModel::rowsInserted, this, &TStratWizardForm::UpdateButtons);
    connect(lvIndicators->model(), &QAbstractItemModel::rowsRemoved, this, &TStratWizardForm::UpdateButtons);
    UpdateButtons();
}

int TStratWizardForm::CurrentPage() const
{
    return FPages->currentIndex();
}

void TStratWizardForm::Go(int delta)
{
    // Clamped to the existing pages: with five of them, a step forward from page 4 stays on 4, and
    // one back from 0 stays on 0.
    FPages->setCurrentIndex(std::clamp(FPages->currentIndex() + delta, 0, FPages->count() - 1));
    UpdateButtons();
}

// Back is off on the first page and Finish is on for the last alone.
void TStratWizardForm::UpdateButtons()
{
    const int page = FPages->currentIndex();
    const int last = FPages->count() - 1;
    btnBack->setEnabled(page > 0);
    // Page 1 is "Signals", by its place in the base constructor's page list, and it cannot be left
    // forward while the grid is empty. Finish lies beyond it, so a strategy reaches Finish with at
    // least one signal. If the pages are reordered, this index has to change with them.
    btnNext->setEnabled(page < last && !(page == 1 && lvIndicators->topLevelItemCount() == 0));
    btnOk->setEnabled(page == last);
}

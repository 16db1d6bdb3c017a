/*
 * Keeps a list of stored strategies in step with the store, where a row's first column is the
 * strategy's key. Each command loads a strategy into a temporary object on a private chart, lets a
 * form or the store work on it, and then updates the row from the result. Export and import are
 * free functions on streams, so the form adds just the file handling and the messages. Changes go
 * to the store at once; the dialog around the list has nothing to confirm or undo.
 */
#include "chartui/StrategyList.h"

#include "chart/OrvelChart.h"
#include "chartui/StrategyPropForm.h"
#include "core/ApplicationStreams.h"
#include "core/MainDataModule.h"
#include "indicators/strategy/Strategy.h"
#include "platform/ComponentStream.h"
#include "platform/Stream.h"

#include <QAction>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

const QString DamagedFile = QStringLiteral("Incorrect file format or the file is damaged");
const QString NameTaken = QStringLiteral("Strategy with the same name already exists. Please specify another.");
const QString SefFilter = QStringLiteral("Strategy exchange file (*.sef)");

// The columns of the signal flag: "Buy", "Sell", "Short", "Cover" show
// bits 0..3.
constexpr int FirstFlagColumn = 2;

} // namespace

// An entry that exists but holds no data counts as missing. Errors raised while reading a damaged
// entry pass through to the caller.
bool LoadFromStorage(TApplicationStreams& store, const std::string& name, TStrategy& strategy)
{
    if (!store.StrategyExists(name))
        return false;
    TMemoryStream data;
    store.ReadStrategy(data, name);
    if (data.GetSize() == 0)
        return false;
    // The data has just been written into the stream, so its position must go back to the start
    // before reading.
    data.SetPosition(0);
    // The stored component carries a name of its own, which reading would put on the caller's
    // object; the caller's name is kept and put back.
    const QString objectName = strategy.objectName();
    TReader(data).ReadRootComponent(&strategy);
    strategy.setObjectName(objectName);
    return true;
}

// Each strategy lives for one turn of the loop on a chart that exists just for this call, and it
// is destroyed before that chart.
void ExportStrategies(TApplicationStreams& store, const QStringList& names, TStream& file)
{
    TOrvelChart chart;
    for (int i = 0; i < names.size(); ++i) {
        TStrategy strategy(&chart);
        strategy.setObjectName(QStringLiteral("StoredStrat%1").arg(i));
        LoadFromStorage(store, names[i].toStdString(), strategy);
        strategy.WriteToStream(file);
    }
}

// Works in two passes: the first reads and checks every record, the second names and stores them.
// An empty file gives an empty list.
QStringList ImportStrategies(TApplicationStreams& store, TStream& file)
{
    TOrvelChart chart;
    // Declared after the chart, so the strategies are destroyed before the chart they were read
    // with.
    std::vector<std::unique_ptr<TStrategy>> read;
    try {
        // There is no record count; reading goes on until the position reaches the end of the
        // stream.
        while (file.GetPosition() < file.GetSize()) {
            TReader reader(file);
            std::unique_ptr<QObject> root = reader.ReadRootComponent(TStrategy::staticMetaObject, &chart);
            auto* strategy = qobject_cast<TStrategy*>(root.get());
            if (!strategy || !StrategyNameFault(strategy->FStrategyName).isEmpty())
                throw Exception(DamagedFile.toStdString());
            // Ownership moves from the generic root pointer to the typed one in the list once the
            // record has passed its checks.
            root.release();
            read.emplace_back(strategy);
        }
    } catch (const std::exception&) {
        // Whatever standard exception the reader raised, the user sees the one message about a
        // damaged file.
        throw Exception(DamagedFile.toStdString());
    }
    QStringList names;
    for (auto& strategy : read) {
        const QString base = strategy->FStrategyName;
        QString name = base;
        // If "Trend" is taken, n = 1 tries "Trend_Imported", n = 2 tries "Trend_Imported2", and so
        // on until a name is free.
        for (int n = 1; store.StrategyExists(name.toStdString()); ++n)
            name = base + QStringLiteral("_Imported") + (n > 1 ? QString::number(n) : QString());
        if (!StrategyNameFault(name).isEmpty())
            continue; // the suffix made it too long: skipped rather than cut
        strategy->SetStrategyName(name);
        // Storing inside the loop makes this name count as taken for the next record, so two
        // records of the same name in one file end up with different names.
        store.WriteStrategy(*strategy);
        names << name;
    }
    return names;
}

// The store is not owned and must outlive the form. Without one, the main data module is used and
// so must exist already.
TStrategyListForm::TStrategyListForm(QWidget* parent, TApplicationStreams* store)
    : QWidget(parent), FStore(store ? store : &MainDataModule->Streams()), FChart(std::make_unique<TOrvelChart>())
{
    setMinimumSize(421, 341);
    trvStrategy = new QTreeWidget;
    trvStrategy->setObjectName("trvStrategy");
    trvStrategy->setColumnCount(6);
    trvStrategy->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Description"), QStringLiteral("Buy"),
                                  QStringLiteral("Sell"), QStringLiteral("Short"), QStringLiteral("Cover")});
    // The description is kept in the row but not shown.
    trvStrategy->setColumnHidden(1, true);
    trvStrategy->setRootIsDecorated(false);
    trvStrategy->setSelectionMode(QAbstractItemView::ExtendedSelection);
    trvStrategy->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    trvStrategy->header()->setStretchLastSection(false);
    for (int c = FirstFlagColumn; c < FirstFlagColumn + 4; ++c) {
        trvStrategy->headerItem()->setTextAlignment(c, Qt::AlignCenter);
        trvStrategy->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
    // With sorting on, a new row moves to its sorted place at once, so a row's index says nothing
    // about the order of adding.
    trvStrategy->setSortingEnabled(true);
    trvStrategy->sortByColumn(0, Qt::AscendingOrder);

    // Makes an action that runs a member function and adds it to the widget, which its shortcut
    // needs in order to work.
    auto action = [this](const char* name, const QString& text, void (TStrategyListForm::*run)()) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, run);
        addAction(a);
        return a;
    };
    actNew = action("actNew", QStringLiteral("&New..."), &TStrategyListForm::New);
    actDelete = action("actDelete", QStringLiteral("&Delete"), &TStrategyListForm::Delete);
    actDelete->setShortcut(QKeySequence::Delete);
    // Delete then works when the focus is in the list or one of its child widgets, but not
    // elsewhere in the window.
    actDelete->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    actIndicatorProperties =
        action("actIndicatorProperties", QStringLiteral("&Properties"), &TStrategyListForm::Properties);
    actDuplicate = action("actDuplicate", QStringLiteral("D&uplicate"), &TStrategyListForm::Duplicate);
    actRename = action("actRename", QStringLiteral("&Rename"), &TStrategyListForm::Rename);
    actExport = new QAction(QStringLiteral("&Export"), this);
    actExport->setObjectName("actExport");
    connect(actExport, &QAction::triggered, this, [this] {
        QFileDialog dialog(this, QStringLiteral("Export strategy"), QString(), SefFilter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("sef"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            ExportTo(dialog.selectedFiles().front());
    });
    actImport = new QAction(QStringLiteral("&Import"), this);
    actImport->setObjectName("actImport");
    connect(actImport, &QAction::triggered, this, [this] {
        const QString path =
            QFileDialog::getOpenFileName(this, QStringLiteral("Import strategy"), QString(), SefFilter);
        if (!path.isEmpty())
            ImportFrom(path);
    });

    auto* buttons = new QHBoxLayout;
    for (QAction* a : {actNew, actDelete, actIndicatorProperties, actExport, actImport}) {
        auto* b = new QPushButton(a->text());
        // Dropping the first three letters turns actNew into btnNew.
        b->setObjectName(QStringLiteral("btn") + a->objectName().mid(3));
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        // The button follows its action's state from here on, so these connections must exist
        // before the first UpdateActions below.
        connect(a, &QAction::enabledChanged, b, &QPushButton::setEnabled);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(trvStrategy, 1);
    layout->addLayout(buttons);

    connect(trvStrategy, &QTreeWidget::itemSelectionChanged, this, &TStrategyListForm::UpdateActions);
    // A double click with Ctrl held can leave no row or several selected; the properties open just
    // for a single one.
    connect(trvStrategy, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (trvStrategy->selectedItems().size() == 1)
            Properties();
    });

    std::vector<std::string> names;
    FStore->GetStrategyNames(names);
    for (const std::string& name : names)
        AddRow(QString::fromStdString(name), FStore->GetStrategyFlag(name));
    if (trvStrategy->topLevelItemCount() > 0)
        trvStrategy->setCurrentItem(trvStrategy->topLevelItem(0));
    // Called directly because an empty list gives no selection change that would set the actions.
    UpdateActions();
}

// Defined here because destroying FChart needs the complete TOrvelChart, which the header only
// declares.
TStrategyListForm::~TStrategyListForm() = default;

// Commands that work on one strategy need exactly one selected row; deleting and exporting take
// one or more.
void TStrategyListForm::UpdateActions()
{
    const qsizetype n = trvStrategy->selectedItems().size();
    for (QAction* a : {actIndicatorProperties, actDuplicate, actRename})
        a->setEnabled(n == 1);
    for (QAction* a : {actDelete, actExport})
        a->setEnabled(n >= 1);
}

QTreeWidgetItem* TStrategyListForm::AddRow(const QString& name, uint8_t flag)
{
    auto* row = new QTreeWidgetItem(trvStrategy, {name});
    SetFlag(row, flag);
    return row;
}

// Each of the low four bits has its own column: a flag of 5 (binary 0101) ticks Buy (bit 0) and
// Short (bit 2). The raw flag is kept with the name column.
void TStrategyListForm::SetFlag(QTreeWidgetItem* row, uint8_t flag)
{
    row->setData(0, Qt::UserRole, flag);
    for (int bit = 0; bit < 4; ++bit) {
        row->setText(FirstFlagColumn + bit, (flag >> bit) & 1 ? QStringLiteral("\u2713") : QString());
        row->setTextAlignment(FirstFlagColumn + bit, Qt::AlignCenter);
    }
}

// The strategy is a child of FChart but belongs to the returned pointer, so it must be released
// before the form is destroyed.
std::unique_ptr<TStrategy> TStrategyListForm::NewStrategy()
{
    auto strategy = std::make_unique<TStrategy>(FChart.get());
    strategy->setObjectName(QStringLiteral("StoredStrat"));
    return strategy;
}

void TStrategyListForm::New()
{
    auto strategy = NewStrategy();
    TStratWizardForm wizard(this);
    if (!wizard.Execute(*strategy, true, true, FStore))
        return;
    // The flag comes from the strategy just edited; the other commands read it back from the
    // store.
    QTreeWidgetItem* row = AddRow(strategy->FStrategyName, strategy->GetRulesEventTypes());
    row->setText(1, strategy->FDescription);
    trvStrategy->setCurrentItem(row);
}

// Works on the current row. Leaving the form without accepting leaves the row as it was.
void TStrategyListForm::Properties()
{
    QTreeWidgetItem* row = trvStrategy->currentItem();
    if (!row)
        return;
    auto strategy = NewStrategy();
    LoadFromStorage(*FStore, row->text(0).toStdString(), *strategy);
    TStratPropForm form(this);
    if (!form.Execute(*strategy, true, false, FStore))
        return;
    // The row shows what the store holds now.
    const std::string name = strategy->StrategyName();
    // The name may have changed in the form, so the strategy's present name is looked up, not the
    // row's old text.
    if (FStore->StrategyExists(name)) {
        row->setText(0, strategy->FStrategyName);
        SetFlag(row, FStore->GetStrategyFlag(name));
    }
}

// The store is cleared first, while the rows still hold the names.
void TStrategyListForm::Delete()
{
    const QList<QTreeWidgetItem*> selected = trvStrategy->selectedItems();
    if (selected.isEmpty())
        return;
    for (QTreeWidgetItem* row : selected)
        FStore->DeleteStrategy(row->text(0).toStdString());
    // The index must be taken before the rows are deleted, as the current row may be among them.
    const int focused = trvStrategy->currentItem() ? trvStrategy->indexOfTopLevelItem(trvStrategy->currentItem()) : 0;
    qDeleteAll(selected);
    const int count = trvStrategy->topLevelItemCount();
    if (count > 0) {
        // The row above the deleted one becomes current: index 3 gives 2, while index 0 gives -1,
        // which is raised to 0. The bounds are valid because count is above 0 here.
        QTreeWidgetItem* next = trvStrategy->topLevelItem(std::clamp(focused - 1, 0, count - 1));
        trvStrategy->setCurrentItem(next);
        next->setSelected(true);
    }
    UpdateActions();
}

// Asks again until the name is acceptable or the user cancels, each time starting from the text
// last typed. In Rename the old name still counts as taken, because it is in the store.
QString TStrategyListForm::AskName(const QString& caption, const QString& proposed)
{
    QString name = proposed;
    for (;;) {
        bool ok = false;
        name = QInputDialog::getText(this, caption, QStringLiteral("Enter new name"), QLineEdit::Normal, name, &ok);
        if (!ok)
            return {};
        name = name.trimmed();
        QString fault = StrategyNameFault(name);
        if (fault.isEmpty() && FStore->StrategyExists(name.toStdString()))
            fault = NameTaken;
        if (fault.isEmpty())
            return name;
        QMessageBox::critical(this, QStringLiteral("Error"), fault);
    }
}

// The copy exists in memory alone until the form stores it, so a row is added just when the store
// knows the new name.
void TStrategyListForm::Duplicate()
{
    QTreeWidgetItem* row = trvStrategy->currentItem();
    if (!row)
        return;
    const QString name = AskName(QStringLiteral("Duplicate strategy"), row->text(0) + QStringLiteral("_Copy"));
    if (name.isEmpty())
        return;
    auto strategy = NewStrategy();
    LoadFromStorage(*FStore, row->text(0).toStdString(), *strategy);
    strategy->SetStrategyName(name);
    TStratPropForm form(this);
    if (!form.Execute(*strategy, true, false, FStore))
        return;
    if (FStore->StrategyExists(name.toStdString()))
        trvStrategy->setCurrentItem(AddRow(name, FStore->GetStrategyFlag(name.toStdString())));
}

void TStrategyListForm::Rename()
{
    QTreeWidgetItem* row = trvStrategy->currentItem();
    if (!row)
        return;
    const QString old = row->text(0);
    const QString name = AskName(QStringLiteral("Rename strategy"), old);
    if (name.isEmpty())
        return;
    auto strategy = NewStrategy();
    // The content must be loaded before the store renames the entry, because the old name no
    // longer finds it afterwards.
    LoadFromStorage(*FStore, old.toStdString(), *strategy);
    strategy->SetStrategyName(name);
    FStore->RenameStrategy(old.toStdString(), name.toStdString());
    // Renaming the entry is followed by writing it again, so that the name inside the stored
    // component changes too.
    FStore->WriteStrategy(*strategy);
    row->setText(0, name);
}

void TStrategyListForm::ExportTo(const QString& path)
{
    // The records are made first, so that a failure leaves no half file.
    try {
        QStringList names;
        for (QTreeWidgetItem* row : trvStrategy->selectedItems())
            names << row->text(0);
        TMemoryStream data;
        ExportStrategies(*FStore, names, data);
        // The file is created after all records are in memory; an error before this point leaves
        // an existing file of that name untouched.
        TFileStream file(path.toStdString(), fmCreate);
        file.WriteBuffer(data.Memory(), data.GetSize());
    } catch (const std::exception& e) {
        QMessageBox::critical(this, QStringLiteral("Error"), QString::fromUtf8(e.what()));
    }
}

// Rows are added for the names actually stored, which can differ from those in the file.
void TStrategyListForm::ImportFrom(const QString& path)
{
    try {
        TFileStream file(path.toStdString(), fmOpenRead);
        for (const QString& name : ImportStrategies(*FStore, file))
            trvStrategy->setCurrentItem(AddRow(name, FStore->GetStrategyFlag(name.toStdString())));
    } catch (const std::exception& e) {
        QMessageBox::critical(this, QStringLiteral("Error"), QString::fromUtf8(e.what()));
    }
}

TStrategiesForm::TStrategiesForm(QWidget* parent, TApplicationStreams* store) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Strategies"));
    // Created without a parent; adding it to the tab widget gives it one.
    StrategyListForm1 = new TStrategyListForm(nullptr, store);
    auto* tabs = new QTabWidget;
    tabs->addTab(StrategyListForm1, QStringLiteral("Strategies"));
    auto* close = new QPushButton(QStringLiteral("Close"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs, 1);
    layout->addLayout(bottom);
}

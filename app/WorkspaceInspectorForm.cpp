/*
 * Shows workspace files in a small window that stays on top, one row per file, with the active one
 * in the highlight colour. AddFile splits a name into the visible columns and keeps it whole in a
 * hidden one, which UpdateHighlight compares with what the ActiveWorkspaceFile callback returns.
 * Selection changes go to UpdateActions, which enables or disables the context menu's actions.
 */
#include "app/WorkspaceInspectorForm.h"

#include <QAction>
#include <QFileInfo>
#include <QHeaderView>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

// The status bar is only created here; the derived form puts it into its layout.
TTransparentForm::TTransparentForm(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), FStatusBar(new QStatusBar(this))
{
    FStatusBar->setObjectName("StatusBar");
}

void TTransparentForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setWindowOpacity(0.97);
}

TWorkspaceInspectorForm::TWorkspaceInspectorForm(QWidget* owner) : TTransparentForm(owner)
{
    setObjectName("WorkspaceInspectorForm");
    setWindowTitle("Workspace Inspector");
    FTreeList = new QTreeWidget(this);
    FTreeList->setObjectName("TreeList");
    FTreeList->setHeaderLabels({"File Name", "Path", "File"});
    FTreeList->setColumnHidden(colFile, true);
    FTreeList->setRootIsDecorated(false);
    FTreeList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTreeList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FTreeList->header()->setSectionResizeMode(QHeaderView::Stretch);
    FTreeList->setSortingEnabled(true);
    FTreeList->sortByColumn(colPath, Qt::AscendingOrder);
    QPalette palette = FTreeList->palette();
    // The list takes the button colour as its background.
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    FTreeList->setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FTreeList, 1);
    layout->addWidget(FStatusBar);
    // "Hide Window" does nothing and "Remove Window" has no command yet.
    for (const auto& [name, caption] :
         {std::pair{"actHideWindow", "Hide Window"}, {"actRemoveWindow", "Remove Window"}}) {
        // The form is the parent, so that Action can find it by object name among the form's
        // children.
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        FTreeList->addAction(a);
    }
    FTreeList->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(FTreeList, &QTreeWidget::itemSelectionChanged, this, &TWorkspaceInspectorForm::UpdateActions);
    // No selection signal has come yet, so this call sets the first state, disabled. It must
    // follow the creation of both actions, which it looks up and uses without a null check.
    UpdateActions();
}

QAction* TWorkspaceInspectorForm::Action(const char* name) const
{
    return findChild<QAction*>(name);
}

// "/w/a.hvw" gives the cells "a.hvw" and "/w". Names are not checked for duplicates: adding one
// twice makes two rows.
void TWorkspaceInspectorForm::AddFile(const std::string& fileName)
{
    const QFileInfo info(QString::fromStdString(fileName));
    auto* row = new QTreeWidgetItem;
    row->setText(colFileName, info.fileName());
    row->setText(colPath, info.path());
    row->setText(colFile, QString::fromStdString(fileName));
    FTreeList->addTopLevelItem(row);
    UpdateHighlight();
}

void TWorkspaceInspectorForm::UpdateHighlight()
{
    // Without a callback, or with an empty answer, no row is current. The match is on the exact
    // text, and each row is recoloured, so the one that was current before loses its highlight.
    const QString active = ActiveWorkspaceFile ? QString::fromStdString(ActiveWorkspaceFile()) : QString();
    for (int i = 0; i < FTreeList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = FTreeList->topLevelItem(i);
        const bool current = !active.isEmpty() && row->text(colFile) == active;
        for (int c : {colFileName, colPath})
            row->setForeground(c, current ? palette().color(QPalette::Highlight) : palette().color(QPalette::Text));
    }
}

void TWorkspaceInspectorForm::UpdateActions()
{
    const bool selected = !FTreeList->selectedItems().isEmpty();
    Action("actHideWindow")->setEnabled(selected);
    Action("actRemoveWindow")->setEnabled(selected);
}

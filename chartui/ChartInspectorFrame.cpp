/*
 * Builds a two-column tree inside a panel and adds three disabled actions to the frame, all in the
 * constructor; nothing here fills the tree or handles the actions.
 */
#include "chartui/ChartInspectorFrame.h"

#include "chartui/PropertyDialogKit.h"

#include <QAction>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const char* const Context = "TChartInspectorFrame";
}

QString ChartInspectorCaption()
{
    return DialogText(Context, "Chart Inspector");
}

TChartInspectorFrame::TChartInspectorFrame(QWidget* owner) : QWidget(owner)
{
    setObjectName("ChartInspectorFrame");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QWidget(this);
    panel->setObjectName("pnlChartInspector");
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    FTreeList = new QTreeWidget(panel);
    FTreeList->setObjectName("TreeList");
    FTreeList->setHeaderLabels({DialogText(Context, "Name"), DialogText(Context, "Description")});
    FTreeList->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Both columns stretch to share the width equally, so the user cannot resize them by hand.
    FTreeList->header()->setSectionResizeMode(QHeaderView::Stretch);
    FTreeList->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: #FFFBF7; }"));
    panelLayout->addWidget(FTreeList);
    layout->addWidget(panel);
    // The actions of the page; none of them has anything to act on.
    for (const char* caption : {"Delete", "Group by Location", "Group by Kind"}) {
        auto* a = new QAction(DialogText(Context, caption), this);
        // The object name is the untranslated caption, so a lookup by name works whatever the
        // language; just the visible text goes through DialogText.
        a->setObjectName(caption);
        a->setEnabled(false);
        addAction(a);
    }
}

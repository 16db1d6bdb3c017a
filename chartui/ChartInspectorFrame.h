#pragma once
// The task pane's "Chart Inspector" page: a two-column tree ("Name",
// "Description") meant for the active chart's objects, with the actions
// "Delete", "Group by Location" and "Group by Kind". It stays empty and
// reacts to nothing: what it would list is not settled.
#include <QWidget>

class QTreeWidget;

class TChartInspectorFrame : public QWidget {
    Q_OBJECT
public:
    explicit TChartInspectorFrame(QWidget* owner = nullptr);
    QTreeWidget* TreeList() const { return FTreeList; }

private:
    QTreeWidget* FTreeList;
};

// The page's caption in the current language.
QString ChartInspectorCaption();

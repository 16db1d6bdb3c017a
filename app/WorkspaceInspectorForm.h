#pragma once
// The workspace inspector tool window: a stay-on-top, slightly transparent
// window listing workspace files by name and folder, with the active
// workspace's rows in the highlight colour.
#include <QWidget>
#include <functional>
#include <string>

class QAction;
class QStatusBar;
class QTreeWidget;

// A stay-on-top window with a status bar, shown at 97 percent opacity.
class TTransparentForm : public QWidget {
    Q_OBJECT
public:
    explicit TTransparentForm(QWidget* owner = nullptr);
    QStatusBar* StatusBar() const { return FStatusBar; }

protected:
    void showEvent(QShowEvent* event) override;
    QStatusBar* FStatusBar;
};

class TWorkspaceInspectorForm : public TTransparentForm {
    Q_OBJECT
public:
    enum TColumn { colFileName, colPath, colFile };

    explicit TWorkspaceInspectorForm(QWidget* owner = nullptr);

    QTreeWidget* TreeList() const { return FTreeList; }
    // A row for the workspace file (its full name).
    void AddFile(const std::string& fileName);
    // Paints the rows of the active workspace's file in the highlight colour.
    void UpdateHighlight();
    // Enables the row actions while rows are selected.
    void UpdateActions();
    QAction* Action(const char* name) const;

    // The file of the main window's active workspace ("" without one).
    std::function<std::string()> ActiveWorkspaceFile;

private:
    QTreeWidget* FTreeList;
};

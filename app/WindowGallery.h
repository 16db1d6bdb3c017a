#pragma once
// The new-window gallery "New": the kinds of window (and a blank workspace)
// the user can make, on the pages "General", "Additional" and "Workspace".
// Each item carries its kind, the identifier the main window dispatches on
// (NewWindowKindCommands), which is also the index of its icon.
#include <QDialog>
#include <QStringList>
#include <functional>
#include <vector>

class QCheckBox;
class QListWidget;
class QPushButton;
class QTabWidget;

// The kind of a blank workspace.
inline constexpr int BlankWorkspaceKind = 14;

struct TGalleryItem {
    const char* Page;
    const char* Text;
    int Kind;
};
// Every item in its page's order ("Leaders" among them).
const std::vector<TGalleryItem>& GalleryItems();
// The names under which the command that makes a window of kind is
// registered (app/WindowCommands.h), the preferred first; empty for a kind
// the gallery does not make.
QStringList NewWindowKindCommands(int kind);

class TNewForm : public QDialog {
    Q_OBJECT
public:
    // offered: whether an item of that kind can be made now (an item that
    // cannot is listed disabled); leaders: the online feed offers leaders;
    // hasWorkspace: a workspace tab exists (else "Insert into new
    // workspace" is checked and fixed).
    TNewForm(QWidget* owner, const std::function<bool(int kind)>& offered, bool leaders, bool hasWorkspace);

    // The kind of the item selected in the list of the page active last; -1.
    int SelectedKind() const;
    bool InsertIntoNewWorkspace() const;
    QTabWidget* Pages() const { return PageControl1; }
    QListWidget* List(int page) const;
    QCheckBox* NewWorkspaceBox() const { return cbxNewWorkspace; }
    QPushButton* OkButton() const { return btnOk; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void PageChanged();
    void UpdateOk();

    QTabWidget* PageControl1;
    QListWidget* FCurrent = nullptr;
    QCheckBox* cbxNewWorkspace;
    QPushButton* btnOk;
};

#pragma once
// The dialogs over the user's symbol lists (the named symbol groups of the
// application data): "Symbol List Management" creates, renames and deletes
// groups and adds (through the lookup) and removes their symbols; "Add to
// Symbol List" picks the group the main window adds a selection to. Both
// change the application data at once; saving it is the main window's.
#include <QDialog>
#include <QString>
#include <functional>

class QAction;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TDataFeedContainer;
class TSymbolGroup;
class TSymbolGroupItem;
class TSymbolGroups;
class TSymbols;

// The one-line input box both dialogs ask names with; false when cancelled.
// Tests replace it.
using TInputQuery = std::function<bool(QWidget* parent, const QString& caption, const QString& prompt, QString& value)>;
extern TInputQuery SymbolListInputQuery;

class TSymbolListManagementForm : public QDialog {
    Q_OBJECT
public:
    // lookup fills the symbols to add; false when cancelled.
    TSymbolListManagementForm(TSymbolGroups& groups, std::function<bool(TSymbols&)> lookup, QWidget* parent = nullptr);
    ~TSymbolListManagementForm() override;

    QListWidget* lbxGroup;
    QTreeWidget* trvSymbol;
    QAction *actCreateGroup, *actRename, *actDeleteGroup, *actAdd, *actDelete;
    TSymbolGroup* SelectedGroup() const;
    static TSymbolGroupItem* RowItem(const QTreeWidgetItem* row);

private:
    void ShowGroup();
    void AddItemRow(TSymbolGroupItem* item);
    void ShowRowText(QTreeWidgetItem* row);
    void UpdateActions();
    void CreateGroup();
    void RenameGroup();
    void DeleteGroup();
    void AddSymbols();
    void DeleteSymbols();

    TSymbolGroups& FGroups;
    std::function<bool(TSymbols&)> FLookup;
    TDataFeedContainer* Container;
};

class TSymbolListForm : public QDialog {
    Q_OBJECT
public:
    explicit TSymbolListForm(TSymbolGroups& groups, QWidget* parent = nullptr);
    QTreeWidget* TreeList;
    QAction* actOk;
    QPushButton* Button3;
    // The group of the first selected row; nullptr when none is.
    TSymbolGroup* SelectedGroup() const;

private:
    void NewGroup();
    QTreeWidgetItem* AddRow(TSymbolGroup* group);
    TSymbolGroups& FGroups;
};

// Asks for a new group's caption ("New Group") and adds the group; nullptr
// when cancelled. A caption that is taken raises "Group <name> already exists".
TSymbolGroup* AskNewSymbolGroup(QWidget* parent, TSymbolGroups& groups);

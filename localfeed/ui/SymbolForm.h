#pragma once
// The lookup page of symbol collections: named lists of symbols gathered
// from MetaStock and CSI folders. The collections are read from
// "collect.dat" when the page is created and saved when it is destroyed.
#include "localfeed/ui/LocalFeedServices.h"

#include <QWidget>

#include <string>
#include <vector>

class ILookupListener;
class QComboBox;
class QPushButton;
class QTreeWidget;

namespace localfeed {

class TSymbolForm : public QWidget {
    Q_OBJECT
public:
    // An unreadable collection file raises here. The page keeps a reference
    // to listener (may be null) until destroyed.
    TSymbolForm(QWidget* parent, ILocalFeedServices& feed, ILookupListener* listener);
    // Saves the collections; a failure goes to the exception display.
    ~TSymbolForm() override;

    TLocalCollections& Collections() { return FCollections; }
    // The collection shown, -1 when none.
    int Current() const;
    void SelectCollection(int index);

    void RefreshSymbols();
    // Adds an empty collection and shows it; a name in use raises
    // ECollectionError "Group is already exists".
    void NewList(const std::string& name);
    // Destroys the collection shown, without confirmation.
    void DeleteList();
    void AddSymbols(const std::vector<TLocalSymbol>& symbols);
    // Removes the entries of the selected rows.
    void DeleteSymbols();
    // The identifiers of the selected rows (see CollectionSymbolIdent).
    std::vector<std::string> GetSelectedIdents() const;
    // Writes collect.dat now.
    void Save() const;

private:
    void FillBox(int select);
    void AskNewList();
    void RunWizard();
    std::vector<int> SelectedEntries() const;

    ILocalFeedServices& FFeed;
    ILookupListener* FListener;
    std::string FFileName;
    TLocalCollections FCollections;
    QComboBox* FBox;
    QTreeWidget* FList;
    QPushButton *FAdd, *FDelete;
};

} // namespace localfeed

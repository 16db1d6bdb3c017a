#pragma once
// The dialog "Symbol Wizard": picks symbols of one MetaStock or CSI folder
// for a collection. Pages: "Welcome", "Format", "Databases", "Finish"; it
// starts at "Format".
#include "localfeed/ui/LocalFeedServices.h"

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;
class QWidget;

namespace localfeed {

class TSymbolWizardForm : public QDialog {
    Q_OBJECT
public:
    TSymbolWizardForm(QWidget* parent, ILocalFeedServices& feed);

    int PageIndex() const;
    QString PageName() const;
    // The next page; on the last page the dialog closes with OK.
    void Next();
    void Back();
    // The state of the header, the Back button and the Next caption.
    void UpdateActions();

    // A format chosen: the folder box takes the stored folders of the format
    // and its first folder is listed.
    void ChooseFormat();
    // Lists the folder box's folder; errors go to the exception display.
    void ListFolder();
    // A scan dialog; checked folders found join the box (not stored).
    void ScanFolders();

    TLocalSymbolFormat Format() const;
    // One entry per selected row, from the folder of the folder box.
    std::vector<TLocalSymbol> SelectedSymbols() const;

private:
    ILocalFeedServices& FFeed;
    QWidget* FTop;
    QLabel* FPageLabel;
    QStackedWidget* FPages;
    QRadioButton *FMetaStock, *FCSI;
    QComboBox* FFolders;
    QTreeWidget* FList;
    QPushButton *FBack, *FNext;
};

} // namespace localfeed

#pragma once
// The lookup pages of MetaStock folders and of CSI folders (CSIMode): a box
// with the user's folders of the format and the symbols of the chosen
// folder. The host asks the page for the identifiers of the selected rows.
#include "localfeed/ui/LocalFeedServices.h"

#include <QWidget>

#include <string>
#include <vector>

class ILookupListener;
class QComboBox;
class QTreeWidget;

namespace localfeed {

class TMetaStockForm : public QWidget {
    Q_OBJECT
public:
    // The page keeps a reference to listener (may be null) until destroyed.
    TMetaStockForm(QWidget* parent, ILocalFeedServices& feed, bool csiMode, ILookupListener* listener);
    ~TMetaStockForm() override;

    bool CSIMode() const { return FCSIMode; }
    TLocalSymbolFormat Format() const { return FCSIMode ? lsfCSI : lsfMetaStock; }

    // Fills the folder box from the stored list and lists the folder shown
    // before when it is still there, else the first.
    void LoadFolders();
    // Lists the folder of the folder box. Errors go to the exception display.
    void ListFolder();
    // The host activated the page: a scan that starts by itself when the
    // page knows no folder.
    void ActivatePage();
    // A scan dialog; the checked folders found join the box and are stored.
    void ScanFolders(bool autoStart);
    // The folder manager; on OK its list replaces the box's and is stored.
    void ManageFolders();
    // "Format|Folder|Symbol|Periodicity|Interval" of every selected row.
    std::vector<std::string> GetSelectedIdents() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::vector<std::string> BoxFolders() const;
    void SetBoxFolders(const std::vector<std::string>& folders, const std::string& select);
    void StoreFolders();

    ILocalFeedServices& FFeed;
    bool FCSIMode;
    ILookupListener* FListener;
    QComboBox* FFolders;
    QTreeWidget* FList;
    bool FLoaded = false;
};

} // namespace localfeed

/*
 * Lets the user pick entries of a MetaStock or CSI folder, with a box of folders above a list of
 * what the chosen one holds. The box is a working copy of the stored folder list: LoadFolders
 * fills it from the feed when the page is shown, and the scan and manager dialogs change it and
 * then write it back through StoreFolders. Each refill goes through SetBoxFolders, which ends in
 * ListFolder to fill the list. GetSelectedIdents turns the selected rows into identifiers.
 */
#include "localfeed/ui/MetaStockForm.h"

#include "localfeed/ui/FolderListing.h"
#include "localfeed/ui/FolderManagerForm.h"
#include "localfeed/ui/ScanForm.h"

#include "localfeed/storage/LocalRequests.h"

#include "core/contract/DataFeedIntf.h"

#include "platform/ExceptionHandler.h"

#include <QComboBox>
#include <QShowEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace localfeed {

TMetaStockForm::TMetaStockForm(QWidget* parent, ILocalFeedServices& feed, bool csiMode, ILookupListener* listener)
    : QWidget(parent), FFeed(feed), FCSIMode(csiMode), FListener(listener)
{
    // The page holds a reference to the listener for its whole life and releases it in the
    // destructor; a null listener is allowed.
    if (FListener)
        FListener->AddRef();
    setObjectName(csiMode ? "CSIForm" : "MetaStockForm");
    auto* layout = new QVBoxLayout(this);
    QToolButton* more = nullptr;
    FFolders = AddSourceRow(this, layout, more);
    FList = CreateSymbolList(this, true);
    layout->addWidget(FList);

    connect(FFolders, &QComboBox::currentIndexChanged, this, &TMetaStockForm::ListFolder);
    connect(more, &QToolButton::clicked, this, &TMetaStockForm::ManageFolders);
    connect(FList, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (FListener && !FList->selectedItems().isEmpty())
            FListener->ConfirmSelection();
    });
}

TMetaStockForm::~TMetaStockForm()
{
    if (FListener)
        FListener->Release();
}

void TMetaStockForm::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Reloading on those would rebuild the list and lose the user's selection.
    QWidget::showEvent(event);
    // Each time the page is shown, since another page may have changed the
    // stored list meanwhile.
    if (!event->spontaneous())
        LoadFolders();
}

void TMetaStockForm::LoadFolders()
{
    // Set before the attempt, so ActivatePage does not repeat a load that failed.
    FLoaded = true;
    std::vector<std::string> folders;
    try {
        folders = FFeed.LoadFolders(Format());
    } catch (...) {
        HandleException(std::current_exception());
    }
    // Also runs after a failed load, with no folders, and then empties the box and the list. The
    // folder chosen so far is passed along to stay chosen if it is still there.
    SetBoxFolders(folders, FolderOf(FFolders->currentText()));
}

std::vector<std::string> TMetaStockForm::BoxFolders() const
{
    std::vector<std::string> folders;
    for (int i = 0; i < FFolders->count(); ++i)
        folders.push_back(FolderOf(FFolders->itemText(i)));
    return folders;
}

void TMetaStockForm::SetBoxFolders(const std::vector<std::string>& folders, const std::string& select)
{
    std::vector<std::string> sorted = folders;
    // unique drops only neighbouring equals, so sorting must come first: b, a, b becomes a, b, b
    // and then a, b.
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    {
        // Clearing, adding the first item and setting the index can each change the current index,
        // and each change would list a folder. With the signals blocked, the folder is read just
        // once, by the call below.
        const QSignalBlocker block(FFolders);
        FFolders->clear();
        for (const std::string& f : sorted)
            FFolders->addItem(FolderText(f));
        const int at = FFolders->findText(FolderText(select));
        // Falls back to the first folder when select is not in the box, and to -1 when the box is
        // empty; the current text is then empty and ListFolder clears the list.
        FFolders->setCurrentIndex(at >= 0 ? at : (FFolders->count() > 0 ? 0 : -1));
    }
    ListFolder();
}

void TMetaStockForm::StoreFolders()
{
    try {
        FFeed.SaveFolders(Format(), BoxFolders());
    } catch (...) {
        HandleException(std::current_exception());
    }
}

void TMetaStockForm::ListFolder()
{
    const std::string folder = FolderOf(FFolders->currentText());
    try {
        // For MetaStock the two false arguments mean that dates come from the index, without
        // reading each entry's records, and that a folder without MASTER shows an empty list
        // instead of raising an error.
        if (FCSIMode)
            ListCSIFolder(FList, folder);
        else
            ListMetaStockFolder(FList, folder, false, false);
    } catch (...) {
        HandleException(std::current_exception());
    }
}

void TMetaStockForm::ActivatePage()
{
    if (!FLoaded)
        LoadFolders();
    // Still empty after loading means there is no folder to show, so a scan is offered at once.
    if (FFolders->count() == 0)
        ScanFolders(true);
}

void TMetaStockForm::ScanFolders(bool autoStart)
{
    const TLocalSymbolFormat format = Format();
    TScanForm scan(this, [format](const std::string& f) { return IsDataFolder(format, f); });
    scan.AutoStart = autoStart;
    if (scan.exec() != QDialog::Accepted)
        return;
    // Starts from the folders in the box, so a scan only adds to them.
    std::vector<std::string> folders = BoxFolders();
    for (const std::string& f : scan.CheckedFolders())
        if (std::find(folders.begin(), folders.end(), f) == folders.end())
            folders.push_back(f);
    if (folders.empty())
        return;
    SetBoxFolders(folders, FolderOf(FFolders->currentText()));
    // Saves what the box holds, so the box must be refilled first; the list is therefore stored
    // sorted and without duplicates.
    StoreFolders();
}

void TMetaStockForm::ManageFolders()
{
    const TLocalSymbolFormat format = Format();
    TFolderManagerForm manager(this, [format](const std::string& f) { return IsDataFolder(format, f); });
    manager.SetFolders(BoxFolders());
    if (manager.exec() != QDialog::Accepted)
        return;
    // The manager's list replaces the box's outright, so this way folders can also be removed,
    // down to an empty list, which is stored as well.
    SetBoxFolders(manager.Folders(), std::string());
    StoreFolders();
}

std::vector<std::string> TMetaStockForm::GetSelectedIdents() const
{
    std::vector<std::string> idents;
    const std::string folder = FolderOf(FFolders->currentText());
    // The periodicity comes from the hidden number column, not from its shown name. CSI rows leave
    // that cell and the interval empty, and toInt then gives 0 for both.
    for (QTreeWidgetItem* row : SelectedRows(FList))
        idents.push_back(MakeLocalIdent(LocalSymbolFormatName(Format()), folder, RowSymbol(row),
                                        row->text(lcPeriodicityIndex).toInt(), row->text(lcInterval).toInt()));
    return idents;
}

} // namespace localfeed

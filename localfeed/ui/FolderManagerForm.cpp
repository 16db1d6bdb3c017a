/*
 * Edits a list of folders that lives only in the list widget: the caller fills it, runs the dialog
 * and, if it was accepted, reads it back. Nothing is stored here, so Cancel drops the changes
 * because the caller does not read them. A browsed folder must pass the folder check and not be
 * listed yet; scan results get only the second test here, as the scan dialog is given the same
 * check. Methods that change the list finish with UpdateButtons to keep the Remove button in step.
 */
#include "localfeed/ui/FolderManagerForm.h"

#include "localfeed/ui/FolderListing.h"

#include "localfeed/ui/ScanForm.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

namespace localfeed {

TFolderManagerForm::TFolderManagerForm(QWidget* parent, TCheckFolder checkFolder)
    : QDialog(parent), FCheckFolder(std::move(checkFolder))
{
    setObjectName("FolderManagerForm");
    setWindowTitle(LocalText("Folders"));
    auto* layout = new QGridLayout(this);
    auto* label = new QLabel(LocalText("Folders:"), this);
    label->setObjectName("Label1");
    layout->addWidget(label, 0, 0);
    FFolders = new QListWidget(this);
    FFolders->setObjectName("lbxFolders");
    FFolders->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(FFolders, 1, 0, 6, 1);
    auto* scan = NamedButton(this, "Button3", LocalText("Scan..."));
    auto* browse = NamedButton(this, "Button4", LocalText("Browse..."));
    FRemove = NamedButton(this, "btnRemove", LocalText("Remove"));
    auto* checkAll = NamedButton(this, "Button5", LocalText("Check All"));
    auto* ok = NamedButton(this, "Button1", LocalText("OK"));
    auto* cancel = NamedButton(this, "Button2", LocalText("Cancel"));
    ok->setDefault(true);
    layout->addWidget(scan, 1, 1);
    layout->addWidget(browse, 2, 1);
    layout->addWidget(FRemove, 3, 1);
    layout->addWidget(checkAll, 4, 1);
    layout->addWidget(ok, 5, 1);
    layout->addWidget(cancel, 6, 1);

    connect(scan, &QPushButton::clicked, this, &TFolderManagerForm::Scan);
    connect(browse, &QPushButton::clicked, this, &TFolderManagerForm::Browse);
    connect(FRemove, &QPushButton::clicked, this, &TFolderManagerForm::Remove);
    connect(checkAll, &QPushButton::clicked, this, &TFolderManagerForm::CheckAll);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FFolders, &QListWidget::itemClicked, this, &TFolderManagerForm::UpdateButtons);
    // Moving through the list with the keyboard changes the current row without a click, so the
    // click signal alone would not be enough.
    connect(FFolders, &QListWidget::currentRowChanged, this, &TFolderManagerForm::UpdateButtons);
    UpdateButtons();
}

void TFolderManagerForm::SetFolders(const std::vector<std::string>& folders)
{
    FFolders->clear();
    // The folders are taken as given, with neither a check nor a test for duplicates.
    for (const std::string& f : folders)
        FFolders->addItem(FolderText(f));
    UpdateButtons();
}

std::vector<std::string> TFolderManagerForm::Folders() const
{
    std::vector<std::string> folders;
    for (int i = 0; i < FFolders->count(); ++i)
        folders.push_back(FolderOf(FFolders->item(i)->text()));
    return folders;
}

bool TFolderManagerForm::Listed(const std::string& folder) const
{
    const auto folders = Folders();
    // Compares the bytes exactly, so paths that differ in case or by a trailing separator count as
    // different folders.
    return std::find(folders.begin(), folders.end(), folder) != folders.end();
}

void TFolderManagerForm::UpdateButtons()
{
    // Looks at the focused row, not at the selection; if nothing is selected, Remove deletes
    // nothing.
    FRemove->setEnabled(FFolders->count() > 0 && FFolders->currentRow() >= 0);
}

void TFolderManagerForm::Remove()
{
    // Runs from the last row to the first because taking a row out shifts the later ones up. With
    // rows 1 and 2 selected, 2 goes first and 1 keeps its number. takeItem hands over ownership,
    // hence the delete.
    for (int i = FFolders->count() - 1; i >= 0; --i)
        if (FFolders->item(i)->isSelected())
            delete FFolders->takeItem(i);
    UpdateButtons();
}

void TFolderManagerForm::Browse()
{
    const QString folder = QFileDialog::getExistingDirectory(this);
    // The folder is empty when the user cancels the file dialog.
    if (!folder.isEmpty())
        AddFolder(FolderOf(folder));
}

void TFolderManagerForm::AddFolder(const std::string& folder)
{
    // The check comes before the duplicate test, so a listed folder that no longer passes gives
    // the message too.
    if (!FCheckFolder(folder)) {
        QMessageBox::critical(this, windowTitle(), LocalText("'%1' is not valid folder").arg(FolderText(folder)),
                              QMessageBox::Ok);
        return;
    }
    if (!Listed(folder))
        FFolders->addItem(FolderText(folder));
    UpdateButtons();
}

void TFolderManagerForm::Scan()
{
    TScanForm scan(this, FCheckFolder);
    if (scan.exec() != QDialog::Accepted)
        return;
    // Listed reads the widget anew each time, so a folder that occurs twice in the result is added
    // once.
    for (const std::string& f : scan.CheckedFolders())
        if (!Listed(f))
            FFolders->addItem(FolderText(f));
    UpdateButtons();
}

void TFolderManagerForm::CheckAll()
{
    // The index advances only past a folder that is kept, since after a removal the next one has
    // moved into its row. With A, B and C where B fails, i stays 1 and C is checked there next.
    for (int i = 0; i < FFolders->count();) {
        if (FCheckFolder(FolderOf(FFolders->item(i)->text())))
            ++i;
        else
            delete FFolders->takeItem(i);
    }
    UpdateButtons();
}

} // namespace localfeed

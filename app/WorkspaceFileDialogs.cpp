/*
 * Builds the open and save dialogs for workspace files: MakeDialog sets what both share, then each
 * function adds its own mode. The dialogs are returned without being shown. The caller owns them
 * and must release them before owner is destroyed, since a Qt parent deletes its children too.
 */
#include "app/WorkspaceFileDialogs.h"

#include <QFileDialog>

namespace {

std::unique_ptr<QFileDialog> MakeDialog(QWidget* owner, const std::string& folder)
{
    auto d = std::make_unique<QFileDialog>(owner);
    d->setNameFilters({"Workspaces (*.hvw)", "All Files (*)"});
    d->setDefaultSuffix("hvw");
    d->setDirectory(QString::fromStdString(folder));
    return d;
}

} // namespace

std::unique_ptr<QFileDialog> MakeWorkspaceOpenDialog(QWidget* owner, const std::string& folder, bool multiSelect)
{
    auto d = MakeDialog(owner, folder);
    d->setObjectName("OpenDialog");
    d->setAcceptMode(QFileDialog::AcceptOpen);
    d->setFileMode(multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    return d;
}

// An empty title leaves the dialog's own caption, and an empty fileName proposes nothing; "a/b" is
// proposed as "a_b".
std::unique_ptr<QFileDialog> MakeWorkspaceSaveDialog(QWidget* owner, const std::string& folder,
                                                     const std::string& title, const std::string& fileName)
{
    auto d = MakeDialog(owner, folder);
    d->setObjectName("SaveDialog");
    d->setAcceptMode(QFileDialog::AcceptSave);
    d->setFileMode(QFileDialog::AnyFile);
    d->setOption(QFileDialog::DontConfirmOverwrite, false);
    if (!title.empty())
        d->setWindowTitle(QString::fromStdString(title));
    // A name is no path: a "/" in it would name a folder.
    if (!fileName.empty())
        d->selectFile(QString::fromStdString(fileName).replace('/', '_'));
    return d;
}

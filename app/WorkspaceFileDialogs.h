#pragma once
// The workspace file dialogs of the main window: "Workspaces (*.hvw)" and
// "All Files", default extension "hvw", opening in the workspaces folder.
// The open dialog takes several existing files; the save dialog asks before
// it overwrites a file.
#include <memory>
#include <string>

class QFileDialog;
class QWidget;

std::unique_ptr<QFileDialog> MakeWorkspaceOpenDialog(QWidget* owner, const std::string& folder, bool multiSelect);
// fileName: the name proposed in the dialog's file name box.
std::unique_ptr<QFileDialog> MakeWorkspaceSaveDialog(QWidget* owner, const std::string& folder,
                                                     const std::string& title, const std::string& fileName = {});

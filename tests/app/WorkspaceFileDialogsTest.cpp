/*
 * Builds the open and save dialogs for workspace files and reads their settings back without
 * showing them. The flag given to the open dialog chooses between several files and one.
 */
#include "app/WorkspaceFileDialogs.h"

#include "tests/core/GuiTestApp.h"

#include <QFileDialog>
#include <gtest/gtest.h>

namespace {

TEST(WorkspaceFileDialogs, FiltersFolderAndModes)
{
    GuiTestApp();
    auto open = MakeWorkspaceOpenDialog(nullptr, "/tmp", true);
    EXPECT_EQ(open->nameFilters(), (QStringList{"Workspaces (*.hvw)", "All Files (*)"}));
    EXPECT_EQ(open->defaultSuffix(), "hvw");
    EXPECT_EQ(open->directory().absolutePath(), "/tmp");
    EXPECT_EQ(open->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(open->fileMode(), QFileDialog::ExistingFiles) << "several files, each must exist";
    EXPECT_EQ(MakeWorkspaceOpenDialog(nullptr, "/tmp", false)->fileMode(), QFileDialog::ExistingFile);

    auto save = MakeWorkspaceSaveDialog(nullptr, "/tmp", "Save Workspace1 as");
    EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_FALSE(save->testOption(QFileDialog::DontConfirmOverwrite)) << "asks before overwriting";
    EXPECT_EQ(save->defaultSuffix(), "hvw");
    EXPECT_EQ(save->windowTitle(), "Save Workspace1 as");
    // The name proposed, a "/" in it kept from naming a folder.
    auto named = MakeWorkspaceSaveDialog(nullptr, "/tmp", "Save Market/Desk as", "Market/Desk");
    // The "/" becomes "_" and the default suffix is added, so Market/Desk is proposed as one file
    // inside /tmp rather than as Desk in a folder Market.
    EXPECT_EQ(named->selectedFiles(), QStringList{"/tmp/Market_Desk.hvw"});
}

} // namespace

/*
 * Drives the workspace tabs through a test frame that stands in for the main window and its
 * dialogs. A test queues the replies first, in Answers for questions and in SaveAnswers or
 * OpenAnswers for file dialogs, then runs a command and looks at the tabs, the windows and what
 * the frame recorded, such as Questions and Errors. Replies are used up in the order the commands
 * ask for them, so a queue also states which workspace is expected to ask first. New windows join
 * the workspace that is active when they are made, so the order of NewWorkspace and New matters
 * throughout.
 */
#include "app/WorkspaceTabs.h"

#include "app/WorkspaceTabBar.h"
#include "tests/app/TestFrame.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

#include <fstream>

// Fontconfig keeps its caches for the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer finds this function by its name and leaves out leaks whose stack matches the
    // pattern, here those with libfontconfig in it.
    return "leak:libfontconfig\n";
}

namespace {

// The captions in tab order, so a comparison checks the positions of the tabs as well as their
// names.
std::vector<std::string> Captions(const TTestFrame& f)
{
    std::vector<std::string> c;
    for (int i = 0; i < f.Tabs->GetWorkspaceCount(); ++i)
        c.push_back(f.Tabs->TabCaption(i));
    return c;
}

// Three windows of three kinds in the active workspace; the chart in front.
void AddThree(TTestFrame& f)
{
    // Each window gets its own place and size, and the one created last ends up in front.
    auto* empty = f.New<TTestEmptyWindow>("empty");
    WindowFrame(empty)->setGeometry(10, 10, 200, 150);
    auto* sheet = f.New<TTestSheetWindow>("sheet");
    WindowFrame(sheet)->setGeometry(50, 40, 300, 200);
    auto* chart = f.New<TTestChartWindow>("chart");
    WindowFrame(chart)->setGeometry(90, 80, 320, 240);
    // Values that differ from a fresh chart's, so a test can tell that they came back from the
    // file.
    chart->Chart.Symbol = "IVR";
    chart->State = 1;
}

// The class names of the shown windows, front-most first.
std::vector<std::string> FrontToBack(const TTestFrame& f)
{
    std::vector<std::string> kinds;
    // ScreenForms gives the stacking order; windows of inactive workspaces are hidden and are
    // skipped here.
    for (QWidget* w : f.ScreenForms())
        if (WindowFrame(w)->isVisible()) {
            std::string name;
            FormSupports<IWorkspaceWindow>(w)->GetWindowClassName(name);
            kinds.push_back(name);
        }
    return kinds;
}

TEST(WorkspaceTabs, NewNamesTakeTheSmallestFreeNumber)
{
    TTestFrame f;
    EXPECT_EQ(f.Tabs->GetActiveWorkspace(), nullptr);
    for (int i = 0; i < 3; ++i)
        f.Tabs->NewWorkspace();
    // Closes the middle one of Workspace1, Workspace2 and Workspace3. Number 2 is then the
    // smallest free one, and the new tab takes it but goes to the end, which gives 1, 3, 2.
    f.Tabs->TabBar()->setCurrentIndex(1);
    f.Answers = {faNo};
    ASSERT_TRUE(f.Tabs->Close());
    f.Tabs->NewWorkspace();
    EXPECT_EQ(Captions(f), (std::vector<std::string>{"Workspace1", "Workspace3", "Workspace2"}));
    EXPECT_EQ(f.Tabs->GetActiveWorkspace(), f.Tabs->GetWorkspace(2));
    EXPECT_EQ(f.Updates, 0) << "every screen-update bracket is closed";
}

TEST(WorkspaceTabs, WindowsOfSeveralKindsSaveCloseAndReopenEqualInStackingOrder)
{
    TTestFrame f;
    f.Tabs->NewWorkspace();
    AddThree(f);
    ASSERT_EQ(FrontToBack(f), (std::vector<std::string>{"TTestChartWindow", "TTestSheetWindow", "TTestEmptyWindow"}));
    const std::string file = f.File("Trading.hvw");
    // The one reply for the save dialog; Save asks for it because the workspace has no file yet.
    f.SaveAnswers = {file};
    ASSERT_TRUE(f.Tabs->Save()) << "no file name yet: Save runs Save As";
    EXPECT_EQ(f.SaveTitles.back(), "Save Workspace1 as");
    EXPECT_EQ(f.SaveNames.back(), "Workspace1") << "the dialog proposes the name its title says";
    EXPECT_EQ(Captions(f), (std::vector<std::string>{"Trading"})) << "the tab takes the file's name";
    EXPECT_FALSE(f.Tabs->GetActiveWorkspace()->IsModified());
    // A file in the workspaces folder is listed by its name alone, without the path.
    EXPECT_EQ(f.Tabs->RecentFiles(), (std::vector<std::string>{"Trading.hvw"}));

    ASSERT_TRUE(f.Tabs->Close()) << "clean: no question";
    EXPECT_TRUE(f.Questions.empty());
    EXPECT_TRUE(f.MdiChildren().empty());
    EXPECT_EQ(f.Tabs->GetActiveWorkspace(), nullptr);

    // Everything was closed before, so the windows, their order and the chart's values can only
    // come from the file.
    TWorkspace* w = f.Tabs->OpenWorkspace(file);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetWindowCount(), 3);
    EXPECT_FALSE(w->IsModified());
    EXPECT_EQ(FrontToBack(f), (std::vector<std::string>{"TTestChartWindow", "TTestSheetWindow", "TTestEmptyWindow"}));
    auto* chart = dynamic_cast<TTestChartWindow*>(f.ScreenForms().front());
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->Chart.Symbol, "IVR");
    EXPECT_EQ(chart->State, 1);
    EXPECT_EQ(f.CurrentFile, file);
    EXPECT_FALSE(f.ProgressShown);
    ASSERT_FALSE(f.Progress.empty());
    // Progress ran up to 100 and was hidden again afterwards.
    EXPECT_EQ(f.Progress.back(), 100);
}

TEST(WorkspaceTabs, OpeningAnOpenFileSelectsItsTabAndMovesItToTheTopOfLastUsed)
{
    TTestFrame f;
    std::vector<std::string> files;
    // Saves two workspaces in turn, which leaves b.hvw active and on top of the recent list, so
    // that opening a.hvw has something to change.
    for (const char* n : {"a.hvw", "b.hvw"}) {
        f.Tabs->NewWorkspace();
        f.New<TTestEmptyWindow>(n);
        f.SaveAnswers = {f.File(n)};
        ASSERT_TRUE(f.Tabs->SaveAs());
    }
    EXPECT_EQ(f.Tabs->RecentFiles(), (std::vector<std::string>{"b.hvw", "a.hvw"}));
    // Null here means that no new workspace was made; it is not an error, since the tab that
    // already holds the file is selected instead.
    EXPECT_EQ(f.Tabs->OpenWorkspace(f.File("a.hvw")), nullptr);
    EXPECT_EQ(f.Tabs->GetWorkspaceCount(), 2);
    EXPECT_EQ(f.Tabs->TabBar()->currentIndex(), 0);
    EXPECT_EQ(f.Tabs->RecentFiles(), (std::vector<std::string>{"a.hvw", "b.hvw"}));
}

TEST(WorkspaceTabs, SwitchingHidesOtherWindowsAndKeepsCleanWorkspacesClean)
{
    TTestFrame f;
    f.Tabs->NewWorkspace();
    auto* a1 = f.New<TTestSheetWindow>("a1");
    auto* a2 = f.New<TTestSheetWindow>("a2");
    f.SaveAnswers = {f.File("a.hvw")};
    ASSERT_TRUE(f.Tabs->Save());
    // Maximises one window and then activates the other, so that switching back has both a
    // maximised state and an active window to restore.
    WindowFrame(a2)->showMaximized();
    f.ActivateMdiChild(a1);
    // Cleared by hand, so that a modified workspace further down could only come from the
    // switching itself.
    a1->Modified = a2->Modified = false;
    ASSERT_FALSE(f.Tabs->GetWorkspace(0)->IsModified());

    f.Tabs->NewWorkspace();
    auto* b1 = f.New<TTestEmptyWindow>("b1");
    EXPECT_FALSE(WindowFrame(a1)->isVisible());
    EXPECT_FALSE(WindowFrame(a2)->isVisible());
    EXPECT_TRUE(WindowFrame(b1)->isVisible());
    EXPECT_FALSE(f.Tabs->GetWorkspace(0)->IsModified()) << "switching never marks a workspace modified";

    f.Tabs->BackWorkspace();
    EXPECT_FALSE(WindowFrame(b1)->isVisible());
    EXPECT_TRUE(WindowFrame(a1)->isVisible());
    EXPECT_TRUE(WindowFrame(a1)->isMaximized()) << "the first window in MDI order is maximised again";
    EXPECT_EQ(f.ActiveMdiChild(), a1) << "the previously active window is in front";
    EXPECT_FALSE(f.Tabs->GetWorkspace(0)->IsModified());
    // With two tabs the first step goes from 0 to 1 and the second wraps round to 0.
    f.Tabs->NextWorkspace();
    EXPECT_EQ(f.Tabs->TabBar()->currentIndex(), 1);
    f.Tabs->NextWorkspace();
    EXPECT_EQ(f.Tabs->TabBar()->currentIndex(), 0) << "after the last the first";
}

TEST(WorkspaceTabs, SaveAllWithOneDialogCancelledSavesTheOthersAndKeepsTheSelection)
{
    TTestFrame f;
    f.Tabs->NewWorkspace();
    f.New<TTestEmptyWindow>("x");
    f.SaveAnswers = {f.File("x.hvw")};
    ASSERT_TRUE(f.Tabs->Save());
    f.Tabs->NewWorkspace(); // never saved; Workspace1 is free again
    f.Tabs->NewWorkspace();
    f.New<TTestEmptyWindow>("z");
    // Selects the tab whose dialog will be cancelled; SaveAll has to come back to it after
    // visiting the others.
    f.Tabs->TabBar()->setCurrentIndex(1);
    // The workspace x is unchanged, so its file can exist again only if SaveAll writes clean
    // workspaces too.
    std::filesystem::remove(f.File("x.hvw"));
    // x has a file name and opens no dialog, so the first reply goes to the second tab.
    f.SaveAnswers = {"", f.File("z.hvw")}; // cancel the second tab, name the third
    f.Tabs->SaveAll();
    EXPECT_TRUE(std::filesystem::exists(f.File("x.hvw")));
    EXPECT_TRUE(std::filesystem::exists(f.File("z.hvw")));
    // The cancelled tab keeps its name and stays modified, while the third takes the name of its
    // file.
    EXPECT_EQ(Captions(f), (std::vector<std::string>{"x", "Workspace1", "z"}));
    EXPECT_EQ(f.Tabs->TabBar()->currentIndex(), 1);
    EXPECT_TRUE(f.Tabs->GetWorkspace(1)->IsModified());
    EXPECT_FALSE(f.Tabs->GetWorkspace(2)->IsModified());
}

TEST(WorkspaceTabs, CloseAsksForChangedWorkspacesAndCancelStopsCloseAll)
{
    TTestFrame f;
    f.Tabs->NewWorkspace();
    f.New<TTestEmptyWindow>("kept");
    f.Tabs->NewWorkspace();
    f.New<TTestEmptyWindow>("asked");
    // A single Cancel is enough: Workspace2 is asked about first, and Workspace1 is neither asked
    // about nor closed after that.
    f.Answers = {faCancel};
    EXPECT_FALSE(f.Tabs->CloseAll());
    EXPECT_EQ(f.Questions.back(), "Workspace 'Workspace2' was changed. Do you want to save it?");
    EXPECT_EQ(f.Tabs->GetWorkspaceCount(), 2);
    EXPECT_EQ(f.MdiChildren().size(), 2u);

    f.Answers = {faYes};
    f.SaveAnswers = {""}; // Yes, then the save dialog is cancelled: nothing closes
    EXPECT_FALSE(f.Tabs->Close());
    EXPECT_EQ(f.Tabs->GetWorkspaceCount(), 2);

    // Yes goes to Workspace2, which is saved as asked.hvw, and No to Workspace1, which closes
    // unsaved.
    f.Answers = {faYes, faNo};
    f.SaveAnswers = {f.File("asked.hvw")};
    EXPECT_TRUE(f.Tabs->CloseAll());
    EXPECT_TRUE(std::filesystem::exists(f.File("asked.hvw")));
    EXPECT_EQ(f.Tabs->GetWorkspaceCount(), 0);
    EXPECT_TRUE(f.MdiChildren().empty());
    EXPECT_EQ(f.Tabs->GetActiveWorkspace(), nullptr);
    f.Tabs->FillWindowList();
    EXPECT_TRUE(f.Tabs->WindowListMenu()->actions().isEmpty()) << "no active workspace: an empty window list";
}

TEST(WorkspaceTabs, TheSaveQuestionShortensALongNameInItsMiddle)
{
    TTestFrame f;
    // 152 characters whose first and last differ from the rest, so the question shows whether both
    // ends survive the cut.
    const std::string name = "Q" + std::string(150, 'w') + "Z";
    f.Tabs->NewWorkspace();
    f.SaveAnswers = {f.File(name + ".hvw")};
    ASSERT_TRUE(f.Tabs->SaveAs());
    // Adding a window marks the saved workspace as changed; without it Close would ask nothing.
    f.New<TTestEmptyWindow>("changed");
    f.Answers = {faCancel};
    EXPECT_FALSE(f.Tabs->Close());
    const QString question = QString::fromStdString(f.Questions.back());
    ASSERT_TRUE(question.startsWith("Workspace 'Q") && question.endsWith("Z' was changed. Do you want to save it?"))
        << f.Questions.back();
    // The text between the first two quotes, which is the name as the user sees it.
    const QString shown = question.section('\'', 1, 1);
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << "shortened where it is cut";
    // The limit is a width in pixels, not a number of characters, so it is measured in the font
    // that message boxes use.
    EXPECT_LE(QFontMetrics(QApplication::font("QMessageBox")).horizontalAdvance(shown), 360);

    // The cancelled close left the long-named workspace open; this new one is active and is the
    // one Close asks about.
    f.Tabs->NewWorkspace();
    f.New<TTestEmptyWindow>("short");
    f.Answers = {faCancel};
    EXPECT_FALSE(f.Tabs->Close());
    EXPECT_TRUE(QString::fromStdString(f.Questions.back()).startsWith("Workspace 'Workspace"));
    EXPECT_FALSE(QString::fromStdString(f.Questions.back()).contains(QChar(0x2026))) << "a short name whole";
}

TEST(WorkspaceTabs, ABadFileShowsItsErrorAndLeavesNoTabAndNoWindow)
{
    TTestFrame f;
    f.Tabs->NewWorkspace();
    f.New<TTestEmptyWindow>("untouched");
    const std::string bad = f.File("bad.hvw");
    {
        // A good first window, then a class that is no workspace window.
        TMemoryStream s;
        // The length is given as 4 so that the string's terminating zero is not written.
        s.WriteBuffer("HVW\x07", 4);
        TWriter w(s);
        // Announces two windows. The first class name is known, so reading fails only at the
        // second, when there may already be something to undo.
        w.WriteInteger(2);
        w.WriteString("TTestEmptyWindow");
        w.WriteString("TNoSuchWindow");
        s.SaveToFile(bad);
    }
    // The byte after HVW is 9 where the file above has 7, and the file is refused as a newer
    // version before any window is read.
    std::ofstream(f.File("new.hvw"), std::ios::binary) << "HVW\x09";
    EXPECT_EQ(f.Tabs->OpenWorkspace(bad), nullptr);
    EXPECT_EQ(f.Tabs->OpenWorkspace(f.File("new.hvw")), nullptr);
    ASSERT_EQ(f.Errors.size(), 2u);
    EXPECT_NE(f.Errors[0].find("TNoSuchWindow"), std::string::npos);
    EXPECT_EQ(f.Errors[1], "Workspace file has more new version. Upgrade your software.");
    EXPECT_EQ(f.Tabs->GetWorkspaceCount(), 1);
    // The one window left is the untouched one: nothing made for the bad file remains.
    EXPECT_EQ(f.MdiChildren().size(), 1u);
    EXPECT_TRUE(WindowFrame(f.MdiChildren().front())->isVisible()) << "the other workspace is shown again";
    EXPECT_EQ(f.Tabs->OpenWorkspace(f.File("missing.hvw")), nullptr);
    EXPECT_EQ(f.Errors.size(), 2u) << "a missing file: no message";
}

TEST(WorkspaceTabs, RecentFilesKeepSevenAndNameWorkspacesFolderFilesAlone)
{
    TTestFrame f;
    const std::string elsewhere = f.Home + "/elsewhere.hvw";
    std::ofstream(elsewhere) << "x";
    f.Tabs->AddRecentFile(elsewhere);
    // Only files that exist are added, so each is created first. With elsewhere.hvw they make
    // eight entries for seven places, and the oldest, elsewhere.hvw, drops out.
    for (int i = 1; i <= 7; ++i) {
        const std::string file = f.File("w" + std::to_string(i) + ".hvw");
        std::ofstream(file) << "x";
        f.Tabs->AddRecentFile(file);
    }
    ASSERT_EQ(f.Tabs->RecentFiles().size(), 7u);
    EXPECT_EQ(f.Tabs->RecentFiles().front(), "w7.hvw");
    EXPECT_EQ(f.Tabs->RecentFiles().back(), "w1.hvw") << "the eighth file pushed the oldest out";
    f.Tabs->AddRecentFile(f.File("gone.hvw"));
    EXPECT_EQ(f.Tabs->RecentFiles().front(), "w7.hvw") << "a file that does not exist is not added";

    // Kept across runs in the environment store.
    f.Tabs->SaveRecentFiles();
    // A second set of tabs over the same frame reads the list that was just stored.
    TWorkspaceTabs again(f);
    EXPECT_EQ(again.RecentFiles(), f.Tabs->RecentFiles());

    // An entry by name alone opens from the workspaces folder; a dead one goes.
    f.Tabs->NewWorkspace();
    f.New<TTestEmptyWindow>("r");
    f.SaveAnswers = {f.File("r.hvw")};
    ASSERT_TRUE(f.Tabs->SaveAs());
    f.Answers = {faNo};
    ASSERT_TRUE(f.Tabs->Close());
    // Only the name is given, and the workspace's full path below shows which folder it was looked
    // for in.
    f.Tabs->OpenRecentFile("r.hvw");
    EXPECT_EQ(f.Tabs->GetWorkspaceCount(), 1);
    EXPECT_EQ(f.Tabs->GetActiveWorkspace()->FileName(), f.File("r.hvw"));
    // Saving r.hvw pushed out w1.hvw only, so w3.hvw is still listed. The file exists but holds
    // just "x", so opening it fails and the entry is removed.
    f.Tabs->OpenRecentFile("w3.hvw"); // holds no workspace
    EXPECT_EQ(std::count(f.Tabs->RecentFiles().begin(), f.Tabs->RecentFiles().end(), "w3.hvw"), 0);
}

TEST(WorkspaceTabs, WindowsJoinTheActiveWorkspaceAndLeaveWhenFreedWhileInactive)
{
    TTestFrame f;
    f.Tabs->NewWorkspace();
    auto* a = f.New<TTestEmptyWindow>("a");
    f.Tabs->NewWorkspace();
    EXPECT_TRUE(f.Tabs->GetWorkspace(0)->HasWindow(a));
    EXPECT_FALSE(f.Tabs->GetWorkspace(1)->HasWindow(a));
    // The window belongs to the first workspace while the second is active; its workspace has to
    // drop it at once, or it would keep a pointer to a deleted window.
    delete WindowFrame(a); // freed while its workspace is hidden
    EXPECT_EQ(f.Tabs->GetWorkspace(0)->GetWindowCount(), 0);

    auto* b = f.New<TTestEmptyWindow>("b");
    // Leaves the workspace of b, which hides b, so ShowWorkspaceWindow has to change the tab
    // before it can show the window.
    f.Tabs->TabBar()->setCurrentIndex(0);
    f.Tabs->ShowWorkspaceWindow(b);
    EXPECT_EQ(f.Tabs->TabBar()->currentIndex(), 1) << "the tab of the window is selected";
    EXPECT_TRUE(WindowFrame(b)->isVisible());
    // A widget that belongs to no workspace is refused with an exception instead of being ignored.
    QWidget plain;
    EXPECT_THROW(f.Tabs->ShowWorkspaceWindow(&plain), Exception);
}

TEST(WorkspaceTabs, HideCaptionsTogglesEveryWindowAndNewWindowsFollow)
{
    TTestFrame f;
    f.Tabs->NewWorkspace();
    EXPECT_FALSE(f.Tabs->Action("actHideAllCaptions")->isEnabled()) << "no window yet";
    auto* a = f.New<TTestSheetWindow>("a");
    // The enabled state is brought up to date by this call, so it has to come after the window was
    // added.
    f.Tabs->UpdateActions();
    ASSERT_TRUE(f.Tabs->Action("actHideAllCaptions")->isEnabled());
    f.Tabs->Action("actHideAllCaptions")->trigger();
    EXPECT_FALSE(IsCaptionVisible(a));
    EXPECT_TRUE(f.Tabs->HideCaptionsButton()->isChecked());
    // With the captions hidden their close buttons are gone too, so the separate close command
    // shows for just that time.
    EXPECT_TRUE(f.Tabs->Action("actCloseWindow")->isVisible());
    auto* b = f.New<TTestSheetWindow>("b");
    // The caption of a window made while captions are hidden may go only once events are
    // processed, hence the wait.
    ASSERT_TRUE(WaitUntilTrue([&] { return !IsCaptionVisible(b); }));
    f.Tabs->Action("actHideAllCaptions")->trigger();
    EXPECT_TRUE(IsCaptionVisible(a));
    EXPECT_TRUE(IsCaptionVisible(b));
    EXPECT_FALSE(f.Tabs->Action("actCloseWindow")->isVisible());
}

TEST(WorkspaceTabs, PrefixedButtonsAskToAssignThenOpenTheirFile)
{
    TTestFrame f;
    f.Tabs->NewWorkspace();
    f.New<TTestEmptyWindow>("p");
    // Two dots in the name tell the two shortenings apart: the tooltip drops only the last suffix
    // and shows Morning.day, while the tab caption stops at the first dot and shows Morning.
    f.SaveAnswers = {f.File("Morning.day.hvw")};
    ASSERT_TRUE(f.Tabs->SaveAs());
    f.Answers = {faNo};
    ASSERT_TRUE(f.Tabs->Close());

    f.Answers = {faYes};
    // The outer list holds one reply for each dialog, the inner one the files chosen in that
    // dialog.
    f.OpenAnswers = {{f.File("Morning.day.hvw")}};
    // The first click finds nothing assigned. It asks, stores the chosen path under "Pref 2" and
    // opens nothing; only the next click opens the file.
    f.Tabs->PrefixedButton(2)->click();
    EXPECT_EQ(f.Questions.back(), "File is not assigned or does not exist? Would you like to assign?");
    EXPECT_EQ(f.Env->ReadString("Pref 2"), f.File("Morning.day.hvw"));
    EXPECT_EQ(f.Tabs->PrefixedButton(2)->toolTip(), "Morning.day");
    EXPECT_EQ(f.Tabs->GetWorkspaceCount(), 0);

    f.Tabs->PrefixedButton(2)->click();
    ASSERT_EQ(f.Tabs->GetWorkspaceCount(), 1);
    EXPECT_EQ(Captions(f), (std::vector<std::string>{"Morning"}));
}

TEST(WorkspaceTabs, CommandStatesFollowTheTabs)
{
    TTestFrame f;
    auto enabled = [&](const char* name) { return f.Tabs->Action(name)->isEnabled(); };
    // Without a tab nothing can be saved, closed or switched, and only New and Open are left.
    for (const char* name : {"actSave", "actSaveAs", "actSaveAll", "actClose", "actCloseAll", "actNextWorkspace"})
        EXPECT_FALSE(enabled(name)) << name;
    EXPECT_TRUE(enabled("actNewWorkspace"));
    EXPECT_TRUE(enabled("actOpen"));
    f.Tabs->Action("actNewWorkspace")->trigger();
    for (const char* name : {"actSave", "actSaveAs", "actSaveAll", "actClose", "actCloseAll", "actAddToFavorites",
                             "actWorkspaceProperties"})
        EXPECT_TRUE(enabled(name)) << name;
    // One tab leaves nowhere to go; the switching commands need a second.
    EXPECT_FALSE(enabled("actNextWorkspace"));
    f.Tabs->Action("actNewWorkspace")->trigger();
    EXPECT_TRUE(enabled("actNextWorkspace"));
    EXPECT_TRUE(enabled("actBackWorkspace"));
    EXPECT_EQ(f.Tabs->Action("actOpen")->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(f.Tabs->Action("actClose")->shortcut(), QKeySequence("Ctrl+Q"));

    // Favourites take the active workspace's file.
    f.New<TTestEmptyWindow>("fav");
    f.SaveAnswers = {f.File("fav.hvw")};
    ASSERT_TRUE(f.Tabs->SaveAs());
    f.Tabs->Action("actAddToFavorites")->trigger();
    // Adding the same file twice leaves one entry.
    f.Tabs->Action("actAddToFavorites")->trigger();
    EXPECT_EQ(f.Favorites, (std::vector<std::string>{f.File("fav.hvw")}));
}

// Add To Favorites on a workspace never saved offers to save it, and adds
// it only once it has a file; the favourites are listed by the workspaces'
// names, the path in the hint, the folder added where two share a name.
TEST(WorkspaceTabs, FavoritesAreSavedFilesListedByName)
{
    TTestFrame f;
    f.Tabs->NewWorkspace();
    const std::string morning = f.File("Morning.hvw");
    struct TCase {
        const char* Why;
        std::deque<TFrameAnswer> Answers;
        std::deque<std::string> Saved; // the save dialog's answers
        std::vector<std::string> Favorites;
    };
    // The cases share one workspace and run in order. The saving one has to be last, because after
    // it the workspace has a file and the question no longer comes.
    for (const TCase& c : {TCase{"not saved when the user says no", {faNo}, {}, {}},
                           TCase{"nothing added when the save is cancelled", {faYes}, {""}, {}},
                           TCase{"saved, then added", {faYes}, {morning}, {morning}}}) {
        f.Questions.clear();
        f.Answers = c.Answers;
        f.SaveAnswers = c.Saved;
        f.Tabs->Action("actAddToFavorites")->trigger();
        // One question in each case: cancelling the save dialog does not ask again.
        ASSERT_EQ(f.Questions.size(), 1u) << c.Why;
        EXPECT_EQ(f.Questions.back(),
                  "Workspace 'Workspace1' has never been saved, and only a saved workspace can be a favorite. "
                  "Save it now?")
            << c.Why;
        EXPECT_EQ(f.Favorites, c.Favorites) << c.Why;
    }
    f.Questions.clear();
    f.Tabs->Action("actAddToFavorites")->trigger();
    EXPECT_TRUE(f.Questions.empty()) << "a saved workspace is added without a question";
    // The file was a favorite already, so the list still has it once.
    EXPECT_EQ(f.Favorites, std::vector<std::string>{morning});

    // Two files share the name Morning in different folders. The third name has an ampersand and a
    // second dot.
    const std::string other = f.Home + "/Other/Morning.hvw", rd = f.File("R&D.v2.hvw");
    f.Favorites = {morning, rd, other};
    // The menu is filled when it is about to show, so the signal is sent by hand in place of
    // opening it.
    emit f.Tabs->FavoritesMenu()->aboutToShow();
    const QList<QAction*> entries = f.Tabs->FavoritesMenu()->actions();
    ASSERT_EQ(entries.size(), 3);
    const QString home = QString::fromStdString(f.Home);
    // R&D.v2.hvw is cut at its first dot and its "&" doubled, since a single one in a menu text
    // marks a shortcut letter. Its name is unique, so no folder is added.
    const QStringList texts{"Morning (" + home + "/Workspaces/)", "R&&D", "Morning (" + home + "/Other/)"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i]->text(), texts[i]);
        // The hint carries the path exactly as stored, with a single "&".
        EXPECT_EQ(entries[i]->toolTip().toStdString(), f.Favorites[i]);
    }
    EXPECT_TRUE(f.Tabs->FavoritesMenu()->toolTipsVisible());
    // With the other Morning gone the name is unique again, and the refilled menu shows it without
    // its folder.
    f.Favorites = {morning};
    emit f.Tabs->FavoritesMenu()->aboutToShow();
    ASSERT_EQ(f.Tabs->FavoritesMenu()->actions().size(), 1);
    EXPECT_EQ(f.Tabs->FavoritesMenu()->actions().front()->text(), "Morning");
}

} // namespace

TEST(WorkspaceTabs, TheWindowListShowsTheAmpersandOfATitle)
{
    TTestFrame f;
    f.Tabs->NewWorkspace();
    // In a menu text a single "&" would be taken as the mark of a shortcut letter and not be
    // shown, so the list has to double it.
    f.New<TTestEmptyWindow>("Times & Sales");
    f.Tabs->FillWindowList();
    const QList<QAction*> entries = f.Tabs->WindowListMenu()->actions();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.front()->text(), QStringLiteral("Times && Sales")) << "a doubled & shows one &";
}

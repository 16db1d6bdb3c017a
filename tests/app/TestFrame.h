/*
 * Lets TWorkspaceTabs run against a frame that a test controls. Windows made by New or
 * CreateWorkspaceWindow go through Place, which puts them into the MDI area and reports them to
 * Tabs, and the list and activation methods then read that area back. Dialogs never open: answers
 * come from queues the test fills beforehand, and the questions, titles and errors are recorded
 * for it to check. The folder, the store and the area must exist before Tabs is made, and Tabs
 * must go before the windows do.
 */
#pragma once
// A main-window double for the workspace tabs: a real MDI area whose
// children are the test workspace windows, scripted dialog answers, and a
// key store of its own in a temporary home.
#include "../TempFolder.h"
#include "app/WorkspaceFrame.h"
#include "app/WorkspaceTabs.h"
#include "core/WindowHelpers.h"
#include "platform/SettingsStore.h"
#include "tests/core/GuiTestApp.h"
#include "tests/core/TestWorkspaceWindows.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <memory>
#include <unistd.h>

// The application base comes first because bases are built before members, and Main is a QWidget,
// which needs a QApplication.
class TTestFrame : private TGuiTestAppFirst, public IWorkspaceFrame {
public:
    TTestFrame()
    {
        std::filesystem::create_directories(Home + "/Workspaces");
        Env = std::make_unique<TSettingsStore>(HKEY_CURRENT_USER, "Software\\Orvel\\Halvern\\2.0\\Environment");
        RegisterTestWorkspaceWindows();
        Main.resize(1000, 700);
        Area = new QMdiArea(&Main);
        Area->resize(1000, 700);
        Main.show();
        // Made last, since it is handed this frame and may call back into it.
        Tabs = std::make_unique<TWorkspaceTabs>(*this);
    }
    ~TTestFrame() override
    {
        // Tabs goes first, while the windows and the store it works with still exist.
        // subWindowList() returns a list of its own, so deleting windows in the loop does not
        // disturb it.
        Tabs.reset();
        for (QMdiSubWindow* s : Area->subWindowList())
            delete s;
    }

    // A window made the way the program's commands make one.
    template <class T> T* New(const QString& title)
    {
        auto* form = new T(nullptr);
        form->setWindowTitle(title);
        Place(form);
        return form;
    }

    void PostHideCaption(QWidget* form) override
    {
        QPointer<QWidget> guard(form);
        // Runs on the next turn of the event loop. With form as context the call is dropped if the
        // form dies first.
        QTimer::singleShot(0, form, [guard] {
            if (guard)
                SetCaptionVisible(guard, false);
        });
    }
    QWidget* CreateWorkspaceWindow(const TWorkspaceWindowClass& cls) override
    {
        QWidget* form = cls.Create(nullptr);
        Place(form);
        return form;
    }
    std::vector<QWidget*> ScreenForms() const override
    {
        std::vector<QWidget*> forms;
        const auto list = Area->subWindowList(QMdiArea::StackingOrder); // back to front
        // Walks backwards, so the front window comes first.
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            forms.push_back((*it)->widget());
        return forms;
    }
    // Deletes the surrounding frame, and the form goes with it as its child.
    void FreeWorkspaceWindow(QWidget* form) override { delete WindowFrame(form); }

    QWidget* FrameWidget() override { return &Main; }
    std::vector<QWidget*> MdiChildren() const override
    {
        std::vector<QWidget*> forms;
        // A sub-window whose form was destroyed waits for its deferred deletion with a null widget
        // and is left out.
        for (QMdiSubWindow* s : Area->subWindowList(QMdiArea::CreationOrder))
            if (s->widget())
                forms.push_back(s->widget());
        return forms;
    }
    QWidget* ActiveMdiChild() const override
    {
        return Area->activeSubWindow() ? Area->activeSubWindow()->widget() : nullptr;
    }
    void ActivateMdiChild(QWidget* form) override
    {
        if (auto* s = qobject_cast<QMdiSubWindow*>(WindowFrame(form)))
            Area->setActiveSubWindow(s);
    }
    void BeginScreenUpdate() override { ++Updates; }
    void EndScreenUpdate() override { --Updates; }
    void ShowProgress(bool visible) override { ProgressShown = visible; }
    void SetProgress(int percent) override { Progress.push_back(percent); }
    void SetCurrentWorkspaceFileName(const std::string& f) override { CurrentFile = f; }
    // An empty queue gives no files, as if the dialog had been cancelled.
    std::vector<std::string> ExecOpenDialog(bool) override { return Pop(OpenAnswers, std::vector<std::string>()); }
    std::string ExecSaveDialog(const std::string& title, const std::string& fileName) override
    {
        SaveTitles.push_back(title);
        SaveNames.push_back(fileName);
        return Pop(SaveAnswers, std::string());
    }
    // Shares the Answers queue with AskYesNo, so answers must be queued in the order of the
    // questions. Without one, this question is cancelled and AskYesNo says no.
    TFrameAnswer AskYesNoCancel(const std::string& text) override
    {
        Questions.push_back(text);
        return Pop(Answers, faCancel);
    }
    bool AskYesNo(const std::string& text) override
    {
        Questions.push_back(text);
        return Pop(Answers, faNo) == faYes;
    }
    void ShowError(const std::string& text) override { Errors.push_back(text); }
    std::string WorkspacesFolder() const override { return Home + "/Workspaces/"; }
    TSettingsStore& Environment() override { return *Env; }
    std::vector<std::string>& FavoriteWorkspaces() override { return Favorites; }
    bool TerminateRequested() const override { return false; }

    std::string File(const std::string& name) const { return WorkspacesFolder() + name; }

    TTempHome FHome{"hv-tabs"};
    // Initialised from FHome, which must therefore stay declared above it.
    std::string Home = FHome.Path();
    QWidget Main;
    // Owned by Main as its parent.
    QMdiArea* Area;
    std::unique_ptr<TSettingsStore> Env;
    std::unique_ptr<TWorkspaceTabs> Tabs;
    int Updates = 0;
    bool ProgressShown = false;
    std::vector<int> Progress;
    std::string CurrentFile;
    std::deque<std::vector<std::string>> OpenAnswers;
    std::deque<std::string> SaveAnswers;
    std::deque<TFrameAnswer> Answers;
    std::vector<std::string> SaveTitles, SaveNames, Questions, Errors, Favorites;

private:
    template <class Q, class T> static T Pop(Q& queue, T def)
    {
        if (queue.empty())
            return def;
        T v = queue.front();
        queue.pop_front();
        return v;
    }
    // Takes the form into a new sub-window, which then owns it. If the form dies first, its frame
    // follows by deleteLater rather than at once, because the frame may itself be deleting the
    // form. Tabs learns of the window before it is shown.
    void Place(QWidget* form)
    {
        QMdiSubWindow* sub = Area->addSubWindow(form);
        QObject::connect(form, &QObject::destroyed, sub, &QObject::deleteLater);
        Tabs->WindowInserted(form);
        sub->show();
    }
};

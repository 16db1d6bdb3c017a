/*
 * Gives the main window its commands for sharing workspaces, mailing them, setting options,
 * reporting bugs and browsing, and registers the workgroup page. The sharing dialog and the mail
 * form reach the workspaces through hosts, structures of callbacks filled in here. Both web
 * commands need a server name from the common settings and a login from the online feed; while
 * either is empty they are unavailable. The dialogs read and write the module's settings stores,
 * so a value changed in one place is found by the next command that reads it.
 */
#include "app/SharingCommands.h"

#include "app/BugListForm.h"
#include "app/EnvironmentForm.h"
#include "app/MailForms.h"
#include "app/MainForm.h"
#include "app/TaskPages.h"
#include "app/TaskPane.h"
#include "app/WebForm.h"
#include "app/WindowCommands.h"
#include "app/WorkgroupFrame.h"
#include "app/WorkspaceSharingForm.h"
#include "app/WorkspaceTabBar.h"
#include "app/WorkspaceTabs.h"
#include "core/MainDataModule.h"
#include "core/UserPrompts.h"
#include "core/Workspace.h"
#include "platform/CodePage.h"
#include "platform/SettingsStore.h"
#include "platform/Stream.h"

#include <QApplication>
#include <QInputDialog>
#include <QToolBar>

#include <cstdlib>

namespace {

const char* const NickNameValue = "Workspace Sharing Nick Name";

bool Running(TMainForm& m)
{
    return !m.TerminateRequested();
}

std::string SharingServer(TMainForm& m)
{
    return m.Module().stCommon().ReadString("Workspace Sharing Server");
}

} // namespace

// The callbacks hold m by reference, so the host must not outlive the main window.
TWorkspaceSharingHost MainWindowSharingHost(TMainForm& m)
{
    TWorkspaceSharingHost h;
    h.Prompts = &m.Module().Prompts();
    h.SaveActive = [&m] {
        TWorkspace* w = m.GetActiveWorkspace();
        // Throws instead of returning no bytes, so that an empty file cannot pass for a saved
        // workspace.
        if (!w)
            throw Exception("There is no workspace to publish");
        TMemoryStream s;
        w->SaveToStream(s);
        return s.Bytes();
    };
    h.OpenNew = [&m](const std::vector<uint8_t>& file, const std::string& name) {
        TWorkspace* w = m.Tabs().NewWorkspace();
        // Names the current tab, which relies on NewWorkspace having just made its own tab
        // current. An empty name leaves the caption the tab was given.
        if (!name.empty())
            m.Tabs().TabBar()->setTabText(m.Tabs().TabBar()->currentIndex(), CodePageToQString(name));
        TMemoryStream s(file);
        try {
            w->LoadFromStream(s);
        } catch (...) {
            // What could not be read leaves no tab (nor the windows it made).
            if (m.Tabs().GetActiveWorkspace() == w)
                m.Tabs().Close(false);
            throw;
        }
    };
    h.ActiveName = [&m] {
        TWorkspaceTabs& tabs = m.Tabs();
        // Finds the caption by comparing pointers, as captions are asked for by index. With no
        // match the result is an empty string.
        for (int i = 0; i < tabs.GetWorkspaceCount(); ++i)
            if (tabs.GetWorkspace(i) == tabs.GetActiveWorkspace())
                return QString::fromStdString(tabs.TabCaption(i));
        return QString();
    };
    h.AskNickName = [&m](std::string& nick) {
        // The rule is told with the question; an answer refused comes back
        // in the box to be mended.
        bool ok = false;
        // The box opens with the present nickname; ok is what tells a cancel from an answer left
        // empty.
        const QString answer = QInputDialog::getText(&m, "Nick Name", NickNamePrompt, QLineEdit::Normal,
                                                     QString::fromStdString(nick), &ok);
        nick = answer.toStdString();
        return ok;
    };
    return h;
}

namespace {

void RunSharing(TMainForm& m, TfrmWorkspace::TMode mode)
{
    TSettingsStore& env = m.Module().stEnvironment();
    std::string nick = env.ReadString(NickNameValue);
    ShowWorkspaceSharingDialog(mode, SharingServer(m), SharingPort(), SharingLogin(m),
                               mode == TfrmWorkspace::wmOpen ? OpenSpaces : PublishSpaces, nick,
                               MainWindowSharingHost(m), &m);
    // Only publishing stores the nickname; loading from the web leaves the setting untouched.
    if (mode == TfrmWorkspace::wmSave)
        env.WriteString(NickNameValue, nick);
}

// The recipient bar, made once and docked in the "Mail Recipient" bar.
TMailRecipientForm* RecipientForm(TMainForm& m, QToolBar* bar)
{
    // The bar itself is the record of whether the form was made, so no separate pointer has to be
    // kept in step.
    if (auto* f = bar->findChild<TMailRecipientForm*>())
        return f;
    TMailRecipientHost h;
    h.AnyUnsaved = [&m] { return m.Tabs().AnyWorkspaceModified(); };
    h.SaveAll = [&m] { m.Tabs().SaveAll(); };
    h.Workspaces = [&m](bool all) {
        std::vector<std::pair<std::string, std::string>> list;
        TWorkspaceTabs& tabs = m.Tabs();
        for (int i = 0; i < tabs.GetWorkspaceCount(); ++i) {
            TWorkspace* w = tabs.GetWorkspace(i);
            // With all false only the active workspace is listed. Captions are converted to the
            // code page here, while file names are passed on as they are.
            if (all || w == tabs.GetActiveWorkspace())
                list.emplace_back(QStringToCodePage(QString::fromStdString(tabs.TabCaption(i))), w->FileName());
        }
        return list;
    };
    h.Exec = [&m](QDialog& d) { return m.ExecDialog(d); };
    h.Sent = [bar] { bar->hide(); };
    h.Environment = &m.Module().stEnvironment();
    h.Prompts = &m.Module().Prompts();
    // Made without a parent; it has to end up beneath the bar, where the search above looks, or
    // each call would make another form.
    auto* form = new TMailRecipientForm(nullptr, std::move(h));
    AddWideBarContent(*bar, form);
    return form;
}

void ToggleMailRecipient(TMainForm& m)
{
    auto* bar = m.findChild<QToolBar*>("Mail Recipient");
    if (!bar)
        return;
    TMailRecipientForm* form = RecipientForm(m, bar);
    // Read before anything changes. The form is cleared only on its way to being shown, so each
    // opening starts afresh.
    const bool show = !bar->isVisible();
    if (show)
        form->Clear();
    bar->setVisible(show);
}

bool ShowOptions(TMainForm& m)
{
    // The wait cursor covers the building of the context and the form, and is taken off before the
    // dialog runs so that the user does not work under it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TEnvironmentContext context = ProgramEnvironmentContext(m.Module(), [&m](bool visible) {
        if (QWidget* clock = m.findChild<QWidget*>("pnlDateTime"))
            clock->setVisible(visible);
    });
    // Declared before the form because the context carries its address: locals are destroyed in
    // reverse order, so the store outlasts the form.
    TSettingsStore language(rkCurrentUser, "Software\\Halvern\\2.0\\Common");
    context.LanguageStore = &language;
    TEnvironmentForm form(&m, std::move(context));
    QApplication::restoreOverrideCursor();
    return m.ExecDialog(form) == QDialog::Accepted;
}

void NewWebBrowser(TMainForm& m)
{
    if (!m.GetActiveWorkspace())
        m.Tabs().NewWorkspace();
    // Read when the command runs and copied into the creator, so a later change of the setting
    // does not alter this window's starting address.
    const QString address = QString::fromStdString(m.Module().stEnvironment().ReadString("Trading Web Site"));
    m.CreateWorkspaceWindow(TWorkspaceWindowClass{
        "TWebForm", [address](QWidget* owner) -> QWidget* { return new TWebForm(owner, address); }});
}

} // namespace

uint16_t SharingPort()
{
    if (const char* v = std::getenv("HALVERN_SHARING_PORT")) {
        // atoi gives 0 for text without leading digits, so "abc" falls back to 11200, as "0" and
        // "70000" do through the range test; "8080" is used as given.
        const int port = std::atoi(v);
        if (port > 0 && port < 65536)
            return uint16_t(port);
    }
    return 11200;
}

std::string SharingLogin(TMainForm& m)
{
    // Without an online feed the login is empty, which in turn disables both web commands.
    IDataFeed* online = m.Module().OnlineFeed();
    if (!online)
        return {};
    auto description = std::make_unique<TDataFeedDescriptionEx>();
    *description = TDataFeedDescriptionEx{};
    // The feed gets a pointer to the base part but the size of the whole extended record, telling
    // it there is room for the fields beyond the base, such as the login read next.
    online->GetDescription(description->Base, int32_t(sizeof(TDataFeedDescriptionEx)));
    return FixedFieldToString(description->Login, 100);
}

void RegisterSharingCommands()
{
    TWebForm::Register();
    RegisterWindowCommand("actPublishInWeb",
                          {"Publish On Web...", [](TMainForm& m) { RunSharing(m, TfrmWorkspace::wmSave); },
                           [](TMainForm& m) {
                               // Publishing also needs an active workspace to save; loading does
                               // not, since it opens a tab of its own.
                               return Running(m) && !SharingServer(m).empty() && !SharingLogin(m).empty() &&
                                      m.GetActiveWorkspace();
                           }});
    RegisterWindowCommand(
        "actDownloadFromWeb",
        {"Load from Web...", [](TMainForm& m) { RunSharing(m, TfrmWorkspace::wmOpen); },
         [](TMainForm& m) { return Running(m) && !SharingServer(m).empty() && !SharingLogin(m).empty(); }});
    RegisterWindowCommand("actMailRecipient", {"Send by Email", ToggleMailRecipient, Running});
    // Registered without an availability test, so unlike its neighbours it does not depend on
    // Running.
    RegisterWindowCommand("Options...", {"Options...", [](TMainForm& m) { ShowOptions(m); }, {}});
    RegisterWindowCommand("Bug Report...", {"Bug Report...",
                                            [](TMainForm& m) {
                                                // The form gets ShowOptions as a callback and learns
                                                // from its result whether the options were accepted.
                                                TBugListForm form(&m, m.Module().stEnvironment(), m.Module().Prompts(),
                                                                  [&m] { return ShowOptions(m); });
                                                m.ExecDialog(form);
                                            },
                                            Running});
    RegisterWindowCommand("actNewWebBrowser", {"Web Browser", NewWebBrowser, Running});
}

void RegisterWorkgroupPage()
{
    RegisterTaskPage(WorkgroupPage, "Workgroup", [](QWidget* owner) -> QWidget* {
        TWorkgroupOptions options;
        // A callback rather than a fixed string, so the name is read at each call; while there is
        // no data module it gives an empty name.
        options.UserName = [] {
            return MainDataModule ? MainDataModule->stEnvironment().ReadString("User Name") : std::string();
        };
        return new TWorkgroupFrame(owner, std::move(options));
    });
}

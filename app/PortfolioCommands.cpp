/*
 * Connects the portfolio and alert windows to the main window through registered commands, a task
 * page and static callbacks. RegisterPortfolioWindows mostly stores functions, and these look up
 * the main window and the data module only when they run, since neither need exist at
 * registration. ConnectAlerts is the second stage: run from the event loop, it hands the alert
 * monitor a TAlertWindows object that shows pop-ups and edits new alerts. The alert list is shared
 * through TAlert2Form::Instance(), which several of these paths refresh when it is there.
 */
#include "app/PortfolioCommands.h"

#include "app/MainForm.h"
#include "app/MdiArrange.h"
#include "app/TaskPages.h"
#include "app/TaskPane.h"
#include "app/WindowIcons.h"
#include "app/WindowCommands.h"
#include "app/WorkspaceTabs.h"
#include "chartui/ChartMainWindow.h"
#include "core/alerts/AlertMonitor.h"
#include "core/alerts/Alerts.h"
#include "core/ApplicationData.h"
#include "core/MainDataModule.h"
#include "core/Symbols.h"
#include "core/Workspace.h"
#include "marketui/AlertListForm.h"
#include "marketui/AlertPopup.h"
#include "marketui/AlertPropertiesForm.h"
#include "marketui/PortfolioDialogs.h"
#include "marketui/PortfolioForm.h"
#include "platform/CodePage.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace {

TMainForm* MainWindow()
{
    // Null when there is no chart main window or it is not a TMainForm.
    return dynamic_cast<TMainForm*>(ChartMainWindow());
}

TPortfolioForm* ActivePortfolio(TMainForm& m)
{
    // Once termination is requested no portfolio counts as active, which both disables the
    // commands built on this and makes running them do nothing.
    return m.TerminateRequested() ? nullptr : qobject_cast<TPortfolioForm*>(m.ActiveMdiChild());
}

void RegisterPortfolioCommand(const char* name, const char* caption, void (TPortfolioForm::*run)(),
                              std::function<bool(TPortfolioForm&)> enabled = {})
{
    // The active portfolio is looked up afresh for each run and each state query, so a command
    // follows the active window. Without an enabled test, an active portfolio is enough.
    RegisterWindowCommand(name, {caption,
                                 [run](TMainForm& m) {
                                     if (TPortfolioForm* p = ActivePortfolio(m))
                                         (p->*run)();
                                 },
                                 [enabled](TMainForm& m) {
                                     TPortfolioForm* p = ActivePortfolio(m);
                                     return p && (!enabled || enabled(*p));
                                 }});
}

// The alert list: made once, kept in the main window's area while open.
void ShowAlertList(TMainForm& m)
{
    TAlert2Form* list = TAlert2Form::Instance();
    if (!list) {
        list = new TAlert2Form(nullptr, *MainDataModule->ApplicationData().Alerts());
        QMdiSubWindow* sub = m.MdiArea()->addSubWindow(list);
        // Closing the frame deletes it, and the list goes too as its child.
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWindowIcon(GetNewWindowIcon(AlertListIconKind));
        sub->show();
        PlaceNewWindow(*m.MdiArea(), *sub);
    }
    // addSubWindow wraps the list in a frame, so the list's parent is what has to be restored and
    // activated.
    auto* sub = qobject_cast<QMdiSubWindow*>(list->parentWidget());
    // Only a minimized or hidden frame is set to normal; a maximized one keeps its state.
    if (sub && (sub->isMinimized() || sub->isHidden()))
        sub->showNormal();
    list->show();
    if (sub)
        m.MdiArea()->setActiveSubWindow(sub);
}

// What the alert monitor hands to the windows of this part.
class TAlertWindows final : public IAlertPopup, public IAlertEditor {
public:
    void ShowCrossAlert(const TCrossAlertInfo& info, int kind) override
    {
        // The monitor's code-page strings become QStrings here. The call below needs its leading
        // :: because this method hides the free function of the same name.
        TCrossAlert alert;
        alert.Name = CodePageToQString(info.Name);
        alert.Text = CodePageToQString(info.Text);
        alert.Price = info.Price;
        alert.Date = info.Date;
        alert.Flag = 0;
        ::ShowCrossAlert(alert, kind);
    }
    bool EditNewAlert(const std::string& caption, const std::string& dataFeed, const std::string& ident,
                      TAlert& alert) override
    {
        // The alert list is the parent when it exists, otherwise the main window. The cast gives
        // both branches a common pointer type.
        TAlertPropertiesForm dialog(TAlert2Form::Instance() ? static_cast<QWidget*>(TAlert2Form::Instance())
                                                            : MainWindow());
        dialog.setWindowTitle(CodePageToQString(caption));
        // Wide enough for its whole title ("<description> (<ident>) Properties - 1 of 3").
        const int title =
            QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(dialog.windowTitle()) + 160;
        // The wider of the two wins: a 400-pixel title gives 560, which beats a hint of 450, while
        // a 200-pixel title gives 360 and the hint stays.
        dialog.resize(std::max(dialog.sizeHint().width(), title), dialog.sizeHint().height());
        dialog.StartFromQuote(dataFeed, ident);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        // Written only after acceptance, so a cancelled dialog leaves the caller's alert as it
        // was.
        dialog.WriteToAlert(alert);
        return true;
    }
};

void ConnectAlerts()
{
    if (!MainDataModule)
        return;
    // With any other kind of alert service, neither the hooks nor the static callbacks below are
    // set.
    auto* monitor = dynamic_cast<TAlertMonitor*>(MainDataModule->AlertService());
    if (!monitor)
        return;
    // Static because the hooks keep plain pointers to it long after this function returns.
    static TAlertWindows windows;
    TAlertHooks& hooks = monitor->Hooks();
    hooks.Popup = &windows;
    hooks.Editor = &windows;
    hooks.RepaintList = [] {
        // A fired alert changed in place: the pages and the list show it.
        MainDataModule->ApplicationData().Alerts()->Changed();
        if (TAlert2Form* list = TAlert2Form::Instance())
            list->RefreshRows();
    };
    TfrmCrossAlerts::Owner = MainWindow();
    // Read once: the callbacks below keep this pointer, so the sound object must outlive them, and
    // a later change of hooks.Sound does not reach them.
    IAlertSound* sound = hooks.Sound;
    TfrmCrossAlerts::PlaySound = [sound] { sound->Play(std::string(), false); };
    TfrmCrossAlerts::StopSound = [sound] { sound->Stop(); };
    TAlert2Form::StopSound = [sound] { sound->Stop(); };
    TAlert2Form::AddAlerts = [](const TSymbols& symbols) { MainDataModule->AddAlerts(symbols); };
}

} // namespace

void RegisterPortfolioWindows()
{
    TPortfolioForm::Register();
    RegisterWindowCommand("actNewPortfolio",
                          {"New Portfolio",
                           [](TMainForm& m) {
                               const TWorkspaceWindowClass cls{"TPortfolioForm", [](QWidget* owner) -> QWidget* {
                                                                   return new TPortfolioForm(owner);
                                                               }};
                               // A new portfolio goes straight on to AddCash, the step behind
                               // actAddCash; if no portfolio window was made, this is skipped.
                               if (auto* p = qobject_cast<TPortfolioForm*>(m.CreateWorkspaceWindow(cls)))
                                   p->AddCash();
                           },
                           [](TMainForm& m) { return !m.TerminateRequested() && m.GetActiveWorkspace(); }});
    RegisterPortfolioCommand("actOpenPosition", "Open Position...", &TPortfolioForm::OpenPosition);
    // Closing needs at least one open position, just as Delete Last needs at least one
    // transaction.
    RegisterPortfolioCommand("actClosePosition", "Close Position...", &TPortfolioForm::ClosePosition,
                             [](TPortfolioForm& p) { return p.Data().Portfolio.Positions().Count() > 0; });
    RegisterPortfolioCommand("actDeleteLastTransaction", "Delete Last", &TPortfolioForm::DeleteLastTransaction,
                             [](TPortfolioForm& p) { return p.Data().Portfolio.Transactions().Count() > 0; });
    RegisterPortfolioCommand("actAddCash", "Add Cash...", &TPortfolioForm::AddCash);
    RegisterPortfolioCommand("actTakeCash", "Take Cash...", &TPortfolioForm::TakeCash);
    // The main window's portfolio menu, with the commands' states of now.
    TPortfolioForm::ShowPopup = [](TPortfolioForm*, QPoint at) {
        TMainForm* m = MainWindow();
        if (!m)
            return;
        m->UpdateWindowCommands();
        // The menu is found by its object name, so renaming it in the main window would make this
        // pop-up silently do nothing.
        if (auto* menu = m->findChild<QMenu*>("pmnPortfolio"))
            menu->exec(at);
    };
    TPortfolioItem2Form::LookupSymbols = [](QWidget*, TSymbols& symbols) {
        TMainForm* m = MainWindow();
        // Evaluated left to right: without a main window or an available lookup the result is
        // false and symbols is untouched.
        return m && m->CanLookupSymbols() && m->LookupSymbols(symbols);
    };

    RegisterWindowCommand("Alerts", {"Alerts", [](TMainForm& m) { ShowAlertList(m); },
                                     [](TMainForm& m) { return !m.TerminateRequested() && MainDataModule; }});
    TAlert2Form::ShowPopup = [](TAlert2Form* list, QPoint at) {
        TMainForm* m = MainWindow();
        if (!m)
            return;
        // Events keep running while the menu is open, so the list may be destroyed meanwhile; the
        // QPointer then turns null and the actions skip it.
        QPointer<TAlert2Form> form(list);
        QMenu menu(m);
        const bool selected = list->GetSelectedCount() > 0;
        menu.addAction("Format Selected Object...",
                       [form] {
                           if (form)
                               form->FormatSelection();
                       })
            ->setEnabled(selected);
        menu.addAction("Insert Symbol...",
                       [form, m] {
                           TSymbols symbols;
                           if (form && m->LookupSymbols(symbols))
                               form->AddSymbols(symbols);
                       })
            ->setEnabled(m->CanLookupSymbols());
        menu.addAction("Delete",
                       [form] {
                           if (form)
                               form->DeleteSelection();
                       })
            ->setEnabled(selected);
        menu.addSeparator();
        // Closes the frame around the list, not just the list inside it.
        menu.addAction("Close Window", [form] {
            if (form)
                form->parentWidget()->close();
        });
        // This is the main window's own action. A menu does not own an action added this way, so
        // it survives the local menu.
        menu.addAction(m->Command("Help"));
        menu.exec(at);
    };
    RegisterWindowCommand("Alert", {"Alert",
                                    [](TMainForm& m) {
                                        TSymbols symbols;
                                        // Any active window that lists symbols can supply them,
                                        // not only a portfolio; if it gives none, AddAlerts is
                                        // skipped.
                                        if (auto* l = FormSupports<ISymbolListWindow>(m.ActiveMdiChild()))
                                            l->GetSelectedSymbols(symbols);
                                        if (symbols.Count() > 0)
                                            MainDataModule->AddAlerts(symbols);
                                        // The alert list, when there is one, is reloaded even if
                                        // nothing was added.
                                        if (TAlert2Form* list = TAlert2Form::Instance())
                                            list->Reload();
                                    },
                                    [](TMainForm& m) {
                                        auto* l = FormSupports<ISymbolListWindow>(m.ActiveMdiChild());
                                        return !m.TerminateRequested() && MainDataModule && l &&
                                               l->GetSelectedCount() > 0;
                                    }});
    // The data module is dereferenced when the page is made, not at registration.
    RegisterTaskPage(ActiveAlertsPage, "Active Alerts", [](QWidget* owner) -> QWidget* {
        return new TAlertFrame(owner, *MainDataModule->ApplicationData().Alerts());
    });
    // Chart alerts already arrive as TCrossAlert, so they go directly to the pop-up that
    // TAlertWindows reaches after converting.
    CrossAlertHandler = [](const TCrossAlert& alert, int kind) { ShowCrossAlert(alert, kind); };
    TfrmCrossAlerts::WorkspaceName = [](QWidget* form) {
        // Workspaces are searched in tab order and the first that holds the window gives the name;
        // with no match or no main window the name is empty.
        if (TMainForm* m = MainWindow())
            for (int i = 0; i < m->Tabs().GetWorkspaceCount(); ++i)
                if (TWorkspace* w = m->Tabs().GetWorkspace(i); w->HasWindow(form))
                    return QString::fromStdString(w->GetName());
        return QString();
    };
    TfrmCrossAlerts::ShowWorkspaceWindow = [](QWidget* form) {
        if (TMainForm* m = MainWindow())
            m->Tabs().ShowWorkspaceWindow(form);
    };
    // The alert monitor exists once the main data module is made: its hooks
    // are set as the event loop starts, before the deferred start.
    QTimer::singleShot(0, qApp, [] { ConnectAlerts(); });
}

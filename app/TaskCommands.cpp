#include "app/TaskCommands.h"

#include "app/MainForm.h"
#include "app/TaskPages.h"
#include "app/TaskPane.h"
#include "app/WindowCommands.h"

#include <QAction>
#include <QDockWidget>
#include <QKeySequence>
#include <QMenu>
#include <QToolBar>

namespace {

struct TTaskCommand {
    const char* Name;
    const char* Caption;
    const char* Page;
    const char* Shortcut; // empty: none
};

const TTaskCommand TaskCommands[] = {
    {"acShowWorkspaceInspectorTask", "Workspace Inspector", WorkspaceInspectorPage, ""},
    {"actShowSearchTask", "Search", SearchPage, "Ctrl+Shift+F"},
    // Ctrl+F7 is Insert Strategy's: one key runs one command.
    {"actShowAnalysysToolsTask", "Analysis Tools", AnalysisToolsPage, ""},
    {"actShowChartInspectorTask", "Chart Inspector", ChartInspectorPage, "F12"},
    {"actShowAlertTask", "Active Alerts", ActiveAlertsPage, ""},
    {"actShowStartWidthTask", "Start With", StartWithPage, ""},
    {"actShowJournalTask", "Journal", JournalPage, ""},
    {"actShowCalendarTask", "Calendar", CalendarPage, ""},
    {"actShowWorkgroupTask", "Workgroup", WorkgroupPage, ""},
};

// The shortcut of the last task command run, per main window (empty when
// it had none): the same shortcut again toggles the pane.
const char* const LastShortcutProperty = "LastTaskShortcut";

void ShowTask(TMainForm& m, const TTaskCommand& c)
{
    const QString shortcut = QKeySequence(c.Shortcut).toString();
    if (!shortcut.isEmpty() && shortcut == m.property(LastShortcutProperty).toString()) {
        m.TaskPane()->toggleViewAction()->trigger();
        return;
    }
    m.setProperty(LastShortcutProperty, shortcut);
    if (!m.TaskPane()->isVisible())
        m.TaskPane()->toggleViewAction()->trigger();
    m.TaskFrame().ShowPage(c.Page);
}

// Tools > Toolbars: each bar of the main window, checked while shown; not
// the print preview's bar, which comes with the preview, nor empty bars.
void FillToolbarsMenu(TMainForm& m, QMenu& menu)
{
    menu.clear();
    for (QToolBar* bar : m.findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (bar->objectName() != "Custom 1" && !bar->actions().isEmpty())
            menu.addAction(bar->toggleViewAction());
}

void SetUpTaskCommands(TMainForm& m)
{
    for (const TTaskCommand& c : TaskCommands) {
        QAction* a = m.Command(c.Name);
        a->setShortcut(QKeySequence(c.Shortcut));
        m.addAction(a); // the shortcut works while the pane and its bar are hidden
    }
    if (auto* menu = m.findChild<QMenu*>("pmnTaskPane"))
        m.TaskFrame().SetTaskMenu(menu);
    QAction* toolbars = m.Command("Toolbars");
    auto* menu = new QMenu(&m);
    menu->setObjectName("miToolbars");
    QObject::connect(menu, &QMenu::aboutToShow, menu, [&m, menu] { FillToolbarsMenu(m, *menu); });
    toolbars->setMenu(menu);
}

} // namespace

void RegisterTaskCommands()
{
    for (const TTaskCommand& c : TaskCommands)
        RegisterWindowCommand(c.Name,
                              {c.Caption, [&c](TMainForm& m) { ShowTask(m, c); },
                               [&c](TMainForm& m) { return m.TaskPane() && m.TaskFrame().Page(c.Page) != nullptr; }});
    // A menu title: its submenu holds the bars.
    RegisterWindowCommand("Toolbars", {"Toolbars", [](TMainForm&) {}});
    RegisterMainWindowSetup("TaskCommands", SetUpTaskCommands);
}

/*
 * Carries out the commands that list, apply, save and delete colour schemes and chart templates by
 * name. The commands ask the main window for its active child: a grid or chart form decides which
 * kind of scheme is meant, and TemplateChart gives the chart that templates work on. Both lists
 * hang as submenus on their commands and are refilled whenever they open, so saving and deleting
 * need not touch the menus. Templates travel between chart and store through a memory stream,
 * which is rewound between writing and reading.
 */
#include "app/ColorSchemeCommands.h"

#include "app/ConfirmForms.h"
#include "app/MainForm.h"
#include "app/WindowCommands.h"
#include "chart/OrvelChart.h"
#include "chartui/ChartForm.h"
#include "core/ApplicationStreams.h"
#include "core/ColorSchemes.h"
#include "core/MainDataModule.h"
#include "core/WindowHelpers.h"
#include "core/WindowIntf.h"
#include "platform/Stream.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace {

// Null while the program is closing, so no command reaches a window then, and null when the active
// window takes no grid scheme. Callers ask for this one before ChartForm, so a window offering
// both would count as a grid.
IGridColorSchemeForm* GridForm(TMainForm& m)
{
    return m.TerminateRequested() ? nullptr : FormSupports<IGridColorSchemeForm>(m.ActiveMdiChild());
}

IChartColorSchemeForm* ChartForm(TMainForm& m)
{
    return m.TerminateRequested() ? nullptr : FormSupports<IChartColorSchemeForm>(m.ActiveMdiChild());
}

// The stored names of the kind of scheme the active window takes.
std::vector<std::string> SchemeNames(TMainForm& m)
{
    if (GridForm(m))
        return GetGridColorSchemeNames();
    if (ChartForm(m))
        return GetChartColorSchemeNames();
    return {};
}

void ApplyScheme(TMainForm& m, const std::string& name)
{
    if (IGridColorSchemeForm* grid = GridForm(m)) {
        TGridColorScheme scheme;
        ReadGridColorSchemeValue(name, scheme);
        grid->SetColorScheme(scheme);
    } else if (IChartColorSchemeForm* chart = ChartForm(m)) {
        TChartColorScheme scheme;
        ReadChartColorScheme(name, scheme);
        chart->SetChartColorScheme(scheme);
    }
}

// A stored "Dark" matches a typed "dark", so a name differing only in case also brings up the
// rewrite question.
bool ContainsIgnoringCase(const std::vector<std::string>& names, const QString& name)
{
    for (const std::string& n : names)
        if (QString::fromStdString(n).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The name dialog over the existing names; empty when cancelled, or when the
// name is taken and the user keeps the stored one.
QString AskName(TMainForm& m, const QString& prompt, const std::vector<std::string>& names, const char* rewrite)
{
    TLayoutForm dialog(&m);
    dialog.lblMessage->setText(prompt);
    for (const std::string& n : names)
        dialog.cbxName->addItem(QString::fromStdString(n));
    // Adding the first item to an empty combo box also makes it current; clearing the text leaves
    // the user to type or pick a name.
    dialog.cbxName->setCurrentText(QString());
    if (m.ExecDialog(dialog) != QDialog::Accepted)
        return {};
    // Spaces around the name are dropped, so " Dark " becomes "Dark"; a name of blanks alone
    // counts as cancelled.
    const QString name = dialog.cbxName->currentText().trimmed();
    if (name.isEmpty())
        return {};
    if (ContainsIgnoringCase(names, name) && !m.AskYesNo(rewrite))
        return {};
    return name;
}

// The names chosen in the delete dialog; empty when cancelled.
std::vector<std::string> AskDeletions(TMainForm& m, const std::vector<std::string>& names)
{
    TDeleteAnyForm dialog(&m);
    for (const std::string& n : names)
        dialog.lblList->addItem(QString::fromStdString(n));
    if (m.ExecDialog(dialog) != QDialog::Accepted)
        return {};
    // The items belong to the dialog's list and go with it on return, so their texts are copied
    // out first.
    std::vector<std::string> chosen;
    for (QListWidgetItem* item : dialog.lblList->selectedItems())
        chosen.push_back(item->text().toStdString());
    return chosen;
}

void SaveColorScheme(TMainForm& m)
{
    const QString name =
        AskName(m, "Save Color Scheme as: ", SchemeNames(m), "Color Scheme already exists. Rewrite it?");
    if (name.isEmpty())
        return;
    if (IGridColorSchemeForm* grid = GridForm(m)) {
        TGridColorScheme scheme;
        grid->GetColorScheme(scheme);
        WriteGridColorSchemeValue(name.toStdString(), scheme);
    } else if (IChartColorSchemeForm* chart = ChartForm(m)) {
        TChartColorScheme scheme;
        chart->GetChartColorScheme(scheme);
        WriteChartColorScheme(name.toStdString(), scheme);
    }
}

void DeleteColorSchemes(TMainForm& m)
{
    // The kind is settled before the dialog opens, so all chosen names are deleted as the same
    // kind. With neither kind of window active the list is empty and nothing can be chosen.
    const bool grid = GridForm(m) != nullptr;
    for (const std::string& name : AskDeletions(m, SchemeNames(m)))
        grid ? DeleteGridColorScheme(name) : DeleteChartColorScheme(name);
}

// ---- chart templates

bool CanUseChartTemplates(TOrvelChart&)
{
    return true;
}

void WriteTemplateOf(TOrvelChart& chart, TStream& stream)
{
    chart.SaveTemplate(stream);
}

// A template that cannot be read leaves the chart as it was and raises.
void ReadTemplateInto(TOrvelChart& chart, TStream& stream)
{
    chart.LoadTemplate(stream);
}

std::vector<std::string> TemplateNames(TMainForm& m)
{
    std::vector<std::string> names;
    m.Module().Streams().GetChartTemplateNames(names);
    return names;
}

// Used for the enabled state and again when a command runs, as the active window may have changed
// in between.
TOrvelChart* TemplateChart(TMainForm& m)
{
    TfrmChart* form = m.TerminateRequested() ? nullptr : m.ActiveChartForm();
    return form && CanUseChartTemplates(*form->Chart()) ? form->Chart() : nullptr;
}

void SaveAsTemplate(TMainForm& m, TOrvelChart& chart)
{
    const QString name =
        AskName(m, "Save Chart Template as:", TemplateNames(m), "Chart Template already exists. Rewrite it?");
    if (name.isEmpty())
        return;
    TMemoryStream stream;
    WriteTemplateOf(chart, stream);
    // Saving leaves the position behind the last byte, where a reader would find nothing.
    stream.SetPosition(0);
    m.Module().Streams().WriteChartTemplate(stream, name.toStdString());
}

void DeleteChartTemplates(TMainForm& m)
{
    for (const std::string& name : AskDeletions(m, TemplateNames(m)))
        m.Module().Streams().DeleteChartTemplate(name);
}

// A submenu whose first entries are stored names, refilled as it opens,
// followed by fixed commands.
void NamesMenu(TMainForm& m, const char* command, const char* objectName,
               std::function<std::vector<std::string>()> names, std::function<bool()> namesEnabled,
               std::function<void(const std::string&)> apply, std::vector<const char*> commands)
{
    auto* menu = new QMenu(&m);
    menu->setObjectName(objectName);
    // Divides the menu: what stands before it is a name entry and gets replaced, what follows is
    // permanent.
    QAction* end = menu->addSeparator();
    for (const char* c : commands)
        menu->addAction(m.Command(c));
    // The lambda keeps copies of the callbacks, since it runs long after this function has
    // returned. With A and B listed, an opening removes both, stops at the separator and puts the
    // current names in front of it in their order.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, end, names, namesEnabled, apply] {
        // actions() returns a list of its own, so taking entries off the menu does not disturb the
        // loop.
        for (QAction* a : menu->actions()) {
            if (a == end)
                break;
            // deleteLater acts only when control is back in the event loop, so the entry is first
            // taken off the menu to vanish at once.
            menu->removeAction(a);
            a->deleteLater();
        }
        // Asked once per opening and applied to all the names: without a chart the templates stay
        // listed but greyed.
        const bool enabled = namesEnabled();
        for (const std::string& name : names()) {
            auto* a = new QAction(QString::fromStdString(name), menu);
            a->setEnabled(enabled);
            QObject::connect(a, &QAction::triggered, menu, [apply, name] { apply(name); });
            menu->insertAction(end, a);
        }
    });
    m.Command(command)->setMenu(menu);
    // A tool bar's button opens the menu on a click.
    for (QToolBar* bar : m.findChildren<QToolBar*>())
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(m.Command(command))))
            button->setPopupMode(QToolButton::InstantPopup);
}

void SetUpMenus(TMainForm& m)
{
    NamesMenu(
        m, "Color Schemes", "cbxColorSchemes", [&m] { return SchemeNames(m); }, [] { return true; },
        [&m](const std::string& name) { ApplyScheme(m, name); }, {"Save Color Scheme...", "Delete Color Schemes"});
    m.Command("Color Schemes")->setToolTip("Color Themes");
    NamesMenu(
        m, "Chart Templates", "miChartTemplateList", [&m] { return TemplateNames(m); },
        [&m] { return TemplateChart(m) != nullptr; },
        [&m](const std::string& name) {
            if (TOrvelChart* chart = TemplateChart(m))
                ApplyChartTemplate(m, *chart, name);
        },
        {"Save As Template...", "Delete Chart Templates"});
}

} // namespace

void ApplyChartTemplate(TMainForm& m, TOrvelChart& chart, const std::string& name)
{
    // Override cursors stack, so this one needs exactly one restore on each way out, the
    // exception's included.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        TMemoryStream stream;
        m.Module().Streams().ReadChartTemplate(stream, name);
        stream.SetPosition(0);
        ReadTemplateInto(chart, stream);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

void RegisterColorSchemeCommands()
{
    auto running = [](TMainForm& m) { return !m.TerminateRequested(); };
    // The handler is empty because the submenu attached by SetUpMenus does the work; the command
    // only carries the caption and the enabled state.
    RegisterWindowCommand("Color Schemes", {"Color Schemes", [](TMainForm&) {}, running});
    RegisterWindowCommand("Save Color Scheme...", {"Save Color Scheme...", SaveColorScheme, [](TMainForm& m) {
                                                       // A grid window must report a scheme through
                                                       // HasGridColorScheme before it can be saved; a chart
                                                       // window needs no such test.
                                                       IGridColorSchemeForm* grid = GridForm(m);
                                                       return (grid && grid->HasGridColorScheme()) || ChartForm(m);
                                                   }});
    RegisterWindowCommand("Delete Color Schemes", {"Delete...", DeleteColorSchemes, running});
    RegisterWindowCommand("Chart Templates", {"Chart Templates", [](TMainForm&) {}, running});
    RegisterWindowCommand("Save As Template...", {"Save As Template...",
                                                  [](TMainForm& m) {
                                                      if (TOrvelChart* chart = TemplateChart(m))
                                                          SaveAsTemplate(m, *chart);
                                                  },
                                                  [](TMainForm& m) { return TemplateChart(m) != nullptr; }});
    RegisterWindowCommand("Delete Chart Templates", {"Delete...", DeleteChartTemplates, running});
    RegisterMainWindowSetup("ColorSchemeCommands", SetUpMenus);
}

/*
 * Builds the context menus from one static table. A row gives a menu's object name and its items
 * in display order, and BuildContextMenus fills the menu with actions the main window already has,
 * so no captions, handlers or states are kept here. The miCreate submenu has to exist by then,
 * since it is looked up once and left out of the menus when it is not found. Opening a menu
 * refreshes the state of the commands first.
 */
#include "app/ContextMenus.h"

#include "app/MainForm.h"

#include <QMenu>
#include <vector>

namespace {

// One row of the table. The pointers refer to string literals, so nothing has to be freed.
struct TContextMenu {
    const char* Name;
    // Command names; "miCreate" is the Create submenu, "/" a separator.
    std::vector<const char*> Items;
};

const std::vector<TContextMenu>& ContextMenus()
{
    // Built at the first call and kept for the program's life, so the returned reference stays
    // valid. The texts are lookup keys, not captions: an odd spelling such as "Paralel Line" has
    // to match the name under which the command is known.
    static const std::vector<TContextMenu> menus = {
        {"pmnQuote",
         {"Format Grid...", "Format Selected Object...", "Revert Price Scale", "Color Schemes", "Insert Symbol...",
          "Add To Symbol List...", "miCreate", "Cut", "Copy", "Paste", "Delete", "Close Window", "Help"}},
        {"pmnMarketScanner",
         {"Format Grid...", "Insert Symbol...", "Insert Analysis Tools...", "miCreate", "Cut", "Copy", "Paste",
          "Delete", "Add To Symbol List...", "Close Window", "Help"}},
        {"pmnPortfolio",
         {"actOpenPosition", "actClosePosition", "actDeleteLastTransaction", "/", "actAddCash", "actTakeCash", "/",
          "Format Grid...", "miCreate", "Add To Symbol List...", "/", "Close Window", "Help"}},
        {"pmnMarketBook",
         {"Format Grid...", "Format Selected Object...", "miCreate", "Add To Symbol List...", "Close Window", "Help"}},
        {"pmnTimeSale",
         {"Format Grid...", "Format Symbol...", "Insert Symbol...", "miCreate", "Copy", "Paste", "Close Window",
          "Help"}},
        {"pmnGainLose",
         {"Format Grid...", "Format Leaders...", "Color Schemes", "Add To Symbol List...", "miCreate", "Cut", "Copy",
          "Paste", "Delete", "Close Window", "Help"}},
        {"pmnOptionChain",
         {"Format Grid...", "Format Selected Object...", "Format Window...", "Color Schemes", "Insert Symbol...",
          "Add To Symbol List...", "miCreate", "Cut", "Copy", "Paste", "Delete", "Close Window", "Help"}},
        {"pmnTickerScroll",
         {"Format Quotes Ticker...", "actTickerScrollInsertSymbol", "Cut", "Copy", "Paste", "Delete", "Select All",
          "Close Window", "Help"}},
        {"pmnActivityProfile",
         {"Format Activity Profile...", "Insert Symbol...", "miCreate", "Cut", "Copy", "Paste", "Delete", "Select All",
          "Close Window", "Help"}},
        {"pmnSymbolPoolChart",
         {"Format Symbol Pool Chart...", "Insert Symbol...", "Cut", "Copy", "Paste", "Delete", "Select All",
          "Close Window", "Help"}},
        {"pmnJournal", {"Format Grid...", "actClearJournal", "Close Window", "Help"}},
        {"pmnNewsScroll",
         {"Format News Ticker...", "Cut", "Copy", "Paste", "Delete", "Select All", "Close Window", "Help"}},
        {"pmnHeadline",
         {"Show Body", "actHeadLineChangeFont", "News Filter", "actClearHeadLines", "Close Window", "Help"}},
        {"pmnEditor", {"Cut", "Copy", "Paste", "Delete", "Select All", "Close Window", "Help"}},
        {"pmnChartWindow",
         {"Format Chart Window...", "Format Symbol...", "Format Analysis Tool...", "Insert Symbol...",
          "Insert Analysis Tools...", "Insert Strategy...", "Optimize Strategy", "Strategy Report", "actChartReport",
          "Color Schemes", "Chart Templates", "Show All Bars", "Show Tail", "Remove All Drawing Tools", "Close Window",
          "Help"}},
        {"pmnChart",
         {"Format Selected Object...", "Format Symbol...", "miCreate", "Add To Symbol List...", "Delete", "Help"}},
        {"pmnAnalysisTool",
         {"Format Selected Object...", "Format Analysis Tool...", "Alert Disabled", "Alert Intrabar", "Alert On Close",
          "Open Source", "Delete", "Help"}},
        {"pmnStrategy",
         {"Format Selected Object...", "Format Analysis Tool...", "Optimize Strategy", "Strategy Report", "Delete",
          "Help"}},
        {"pmnDrawingTool",
         {"Format Selected Object...", "Paralel Line", "Alert Disabled", "Alert Intrabar", "Alert On Close", "Delete",
          "Help"}},
        {"pmnPeriodicity",
         {"Ticks", "1 Min", "5 Min", "10 Min", "15 Min", "30 Min", "60 Min", "Daily", "Weekly", "Monthly", "Quarterly",
          "Yearly"}},
        {"pmnTaskPane",
         {"actShowStartWidthTask", "actShowAlertTask", "actShowAnalysysToolsTask", "actShowChartInspectorTask",
          "actShowSearchTask", "actShowJournalTask", "acShowWorkspaceInspectorTask", "actShowCalendarTask",
          "actShowWorkgroupTask"}},
        {"pmnDateAxis",
         {"Format Chart Window...", "Periodicity", "Increase bar spacing", "Decrease bar spacing", "Show All Bars",
          "Zoom Reset"}},
    };
    return menus;
}

} // namespace

void BuildContextMenus(TMainForm& m)
{
    QMenu* create = m.findChild<QMenu*>("miCreate");
    for (const TContextMenu& def : ContextMenus()) {
        // The main window is the parent and frees the menu.
        auto* menu = new QMenu(&m);
        // Windows find the menu by this name, so renaming a row cuts off the windows that ask for
        // it.
        menu->setObjectName(def.Name);
        // The commands' states are those of the moment it opens (a window
        // of its own, as the desktop bar, may have opened it).
        QObject::connect(menu, &QMenu::aboutToShow, &m, [&m] { m.UpdateWindowCommands(); });
        // The items are compared as QString because comparing the pointers would compare
        // addresses, which equal literals need not share. The 13 entries of pmnPortfolio, for
        // example, give nine commands, the Create submenu and three separators.
        for (const char* item : def.Items)
            if (QString(item) == "miCreate") {
                // All the menus show the same submenu through its one menuAction, so a change to
                // Create appears in each of them. If the submenu was not found, the entry is
                // dropped and the rest of the menu is still built.
                if (create)
                    menu->addAction(create->menuAction());
            } else if (QString(item) == "/")
                menu->addSeparator();
            else
                menu->addAction(m.Command(item));
    }
}

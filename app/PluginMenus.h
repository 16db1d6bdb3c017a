#pragma once
// The Tools menu's "Plugin's Menus": one submenu per loaded plug-in, and per
// loaded data feed, that offers commands. A submenu refreshes the captions
// and enabled states of its commands from their owner each time it opens
// (the pictures stay as first read); choosing a command runs it in its owner.
#include "core/contract/DataFeedTypes.h"

#include <QIcon>
#include <QString>
#include <functional>

class QMenu;
class TMainForm;

// What the plug-in menu asks of one owner of commands.
struct TMenuCommandSource {
    QString Name;
    std::function<int()> Count;
    std::function<void(int index, TDataFeedVerbInfo& item)> Get;
    std::function<void(int index)> Execute;
};

// Appends one submenu per source with at least one command, in order, and
// enables menu when it holds a submenu. Earlier submenus stay.
void AddPluginMenus(QMenu& menu, const std::vector<TMenuCommandSource>& sources);
// The plug-ins of the main data module in load order, then the data feeds
// with commands in registry order.
void BuildPluginMenu(TMainForm& mainWindow, QMenu& menu);
// The picture of an icon handle of the handle table; null for 0 or a handle
// that names no icon.
QIcon IconOfHandle(HICON icon);

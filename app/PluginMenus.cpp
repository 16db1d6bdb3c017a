/*
 * Turns the commands of plug-ins and data feeds into submenus. BuildPluginMenu wraps each owner in
 * a TMenuCommandSource of callbacks, AddPluginMenus asks each source for its count, and AddSubmenu
 * makes the actions. From then on a command's index is the only link to its owner: the same number
 * goes to Get on a refresh and to Execute on a choice.
 */
#include "app/PluginMenus.h"

#include "app/MainForm.h"
#include "core/MainDataModule.h"
#include "core/contract/DataFeedIntf.h"
#include "core/host/FeedRegistry.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/ExceptionHandler.h"
#include "platform/HandleTable.h"

#include <QAction>
#include <QMenu>
#include <memory>

namespace {

QString CaptionOf(const TDataFeedVerbInfo& item)
{
    return CodePageToQString(FixedFieldToString(item.Caption, sizeof item.Caption));
}

TDataFeedVerbInfo ReadItem(const TMenuCommandSource& source, int index)
{
    // Zeroed first, so whatever Get leaves unset reads as no caption, no icon and disabled.
    TDataFeedVerbInfo item{};
    source.Get(index, item);
    return item;
}

void AddSubmenu(QMenu& menu, const TMenuCommandSource& source, int count)
{
    QMenu* sub = menu.addMenu(source.Name);
    // The buttons are the submenu's actions other than separators, in order.
    auto commands = [sub] {
        QList<QAction*> list;
        for (QAction* a : sub->actions())
            if (!a->isSeparator())
                list << a;
        return list;
    };
    for (int c = 0; c < count; ++c) {
        const TDataFeedVerbInfo item = ReadItem(source, c);
        // Separators take no index. With BeginGroup on command 2 of three, the submenu holds 0, 1,
        // separator, 2, and the filtered list still gives 0, 1, 2.
        if (item.BeginGroup && c > 0)
            sub->addSeparator();
        QAction* a = sub->addAction(IconOfHandle(item.Icon), CaptionOf(item));
        a->setEnabled(item.Enabled != 0);
        // The callback and index are copied because the source list is gone by the time a command
        // is chosen. The catch keeps an owner's exception from passing through Qt's event
        // handling.
        QObject::connect(a, &QAction::triggered, sub, [execute = source.Execute, c] {
            try {
                execute(c);
            } catch (...) {
                HandleException(std::current_exception());
            }
        });
    }
    // The count is not asked again, so the loop covers the actions made at the start and p equals
    // the c each was made with.
    QObject::connect(sub, &QMenu::aboutToShow, sub, [source, commands] {
        const QList<QAction*> list = commands();
        for (int p = 0; p < list.size(); ++p) {
            try {
                const TDataFeedVerbInfo item = ReadItem(source, p);
                list[p]->setText(CaptionOf(item));
                list[p]->setEnabled(item.Enabled != 0);
            } catch (...) {
                list[p]->setEnabled(false); // the owner no longer offers it
            }
        }
    });
}

} // namespace

QIcon IconOfHandle(HICON icon)
{
    const QVariant value = icon ? ValueOfHandle(icon) : QVariant();
    return value.canConvert<QIcon>() ? value.value<QIcon>() : QIcon();
}

void AddPluginMenus(QMenu& menu, const std::vector<TMenuCommandSource>& sources)
{
    menu.setUpdatesEnabled(false);
    for (const TMenuCommandSource& source : sources) {
        // Caught per source, so one owner that fails is reported and the next still gets its
        // submenu.
        try {
            const int count = source.Count();
            if (count > 0)
                AddSubmenu(menu, source, count);
        } catch (...) {
            HandleException(std::current_exception());
        }
    }
    menu.setUpdatesEnabled(true);
    menu.setEnabled(!menu.isEmpty());
}

void BuildPluginMenu(TMainForm& mainWindow, QMenu& menu)
{
    TMainDataModule& module = mainWindow.Module();
    std::vector<TMenuCommandSource> sources;
    for (int i = 0; i < module.GetPluginCount(); ++i) {
        IHalvernPlugin* plugin = module.GetPlugin(i).Plugin;
        if (!plugin)
            continue;
        TPluginInfo info{};
        plugin->GetInfo(info);
        // The raw plug-in pointer is captured, so the plug-in must outlive the menu's use of it;
        // feeds are looked up by name instead.
        sources.push_back({CodePageToQString(FixedFieldToString(info.Name, sizeof info.Name)),
                           [plugin] { return int(plugin->GetVerbCount()); },
                           [plugin](int c, TDataFeedVerbInfo& item) { plugin->GetVerb(c, item); },
                           [plugin](int c) { plugin->ExecuteVerb(c); }});
    }
    std::vector<std::string> names;
    ListDataFeeds(names);
    for (const std::string& name : names) {
        IDataFeed* feed = FindDataFeed(name);
        if (!feed)
            continue;
        std::string caption = name;
        module.GetDataFeedCaption(name, caption);
        // A feed unloaded later takes its commands along: each call finds it anew.
        auto live = [name]() -> IDataFeed& {
            // The exception below lands with whoever asked: a refresh greys the command, while
            // building the menu or choosing a command reports it.
            IDataFeed* f = FindDataFeed(name);
            if (!f)
                throw Exception("The data feed " + name + " is no longer loaded");
            return *f;
        };
        sources.push_back({CodePageToQString(caption), [live] { return int(live().GetVerbCount()); },
                           [live](int c, TDataFeedVerbInfo& item) { live().GetVerb(c, item); },
                           [live](int c) { live().ExecuteVerb(c); }});
    }
    AddPluginMenus(menu, sources);
}

/*
 * Decides on each tick which of the user's alerts fire and delivers them by mail, pop-up and
 * sound. An index by symbol and feed, rebuilt on the first lookup after the alert collection
 * reports a change, keeps the search short for ticks that concern no alert. The monitor also adds
 * alerts through the editor and asks the feeds for the ticks they need. Testing and delivery work
 * on an index and hooks passed in, so they run without a monitor object.
 */
#include "core/alerts/AlertMonitor.h"

#include "base/UpdateNotifier.h"
#include "core/alerts/AlertMailer.h"
#include "core/alerts/AlertSound.h"
#include "core/alerts/Alerts.h"
#include "core/ApplicationData.h"
#include "core/host/DataFeedContainer.h"
#include "core/MainDataModule.h"
#include "core/Symbols.h"
#include "platform/CodePage.h"
#include "platform/Paths.h"
#include "platform/Translator.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

// ---- index

struct TAlertIndex::TListener : IUpdateListener {
    // A change only sets the flag, so many changes in a row cost one rebuild at the next lookup.
    // It starts true to make the first lookup build the index.
    void UpdateNotify() override { Dirty = true; }
    bool Dirty = true;
};

TAlertIndex::TAlertIndex(TAlerts& alerts) : FAlerts(alerts), FListener(std::make_shared<TListener>())
{
    FAlerts.Notifier().AddListener(FListener);
}

TAlertIndex::~TAlertIndex()
{
    FAlerts.Notifier().RemoveListener(FListener.get());
}

// Groups the alerts by symbol, then by feed. The first feed met for a symbol is kept in First and
// further ones in Others: alerts from feeds A, B, A give two alerts in First and one entry for B.
// The index holds plain pointers to the collection's alerts and owns none.
void TAlertIndex::Rebuild()
{
    FMap.clear();
    for (int i = 0; i < FAlerts.Count(); ++i) {
        TAlert* a = FAlerts.GetItem(i);
        TSymbolAlerts& symbol = FMap[QStringToCodePage(a->SymbolIdent)];
        const std::string feed = QStringToCodePage(a->DataFeed);
        // An empty list means that the map has just made this entry, so this alert's feed becomes
        // the symbol's first.
        if (symbol.First.Alerts.empty())
            symbol.First.DataFeed = feed;
        if (symbol.First.DataFeed == feed) {
            symbol.First.Alerts.push_back(a);
            continue;
        }
        std::vector<TFeedAlerts>& others = symbol.Others;
        auto it = std::find_if(others.begin(), others.end(), [&](const TFeedAlerts& f) { return f.DataFeed == feed; });
        if (it == others.end())
            it = others.insert(others.end(), TFeedAlerts{feed, {}});
        it->Alerts.push_back(a);
    }
    FListener->Dirty = false;
}

// The reference points into the index, or to a shared empty list when nothing matches. A later
// lookup may rebuild the index and invalidate it, so it must not be kept across calls that can
// change the alerts.
const std::vector<TAlert*>& TAlertIndex::Find(const std::string& dataFeed, const std::string& ident)
{
    static const std::vector<TAlert*> none;
    if (FListener->Dirty)
        Rebuild();
    const auto it = FMap.find(std::string_view(ident));
    if (it == FMap.end())
        return none;
    if (it->second.First.DataFeed == dataFeed)
        return it->second.First.Alerts;
    for (const TFeedAlerts& f : it->second.Others)
        if (f.DataFeed == dataFeed)
            return f.Alerts;
    return none;
}

// ---- monitor

namespace {

// Replaces the next "%" and the character after it with each argument in turn, so %s and %d are
// treated alike: "%s Properties - %d of %d" with X, 1 and 3 gives "X Properties - 1 of 3".
// Arguments without a placeholder left are dropped.
std::string Format(std::string pattern, std::initializer_list<std::string> args)
{
    for (const std::string& a : args) {
        const size_t at = pattern.find('%');
        if (at == std::string::npos || at + 1 >= pattern.size())
            break;
        pattern.replace(at, 2, a);
    }
    return pattern;
}

std::string NowText()
{
    return QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat).toStdString();
}

} // namespace

// Sound and mailer get the monitor's own objects when the caller gives none. The other hooks may
// stay empty and are tested where they are used.
TAlertMonitor::TAlertMonitor(TMainDataModule& module, TAlertHooks hooks) : FModule(module), FHooks(std::move(hooks))
{
    if (!FHooks.Sound) {
        FOwnSound = MakeAlertSoundPlayer();
        FHooks.Sound = FOwnSound.get();
    }
    if (!FHooks.Mailer) {
        FOwnMailer = std::make_unique<TAlertMailer>(module);
        FHooks.Mailer = FOwnMailer.get();
    }
    FIndex = std::make_unique<TAlertIndex>(*module.ApplicationData().Alerts());
}

TAlertMonitor::~TAlertMonitor() = default;

// Sends one request for each alert, so a symbol with several alerts is requested several times.
void TAlertMonitor::SubscribeAlertTicks()
{
    TAlerts* alerts = FModule.ApplicationData().Alerts();
    for (int i = 0; i < alerts->Count(); ++i) {
        const TAlert* a = alerts->GetItem(i);
        FModule.Container().RequestTick(QStringToCodePage(a->DataFeed), QStringToCodePage(a->SymbolIdent));
    }
}

// Shows one dialog for each symbol. Cancel ends the whole round, but the alerts confirmed before
// it remain, as each is saved before the next dialog opens.
void TAlertMonitor::AddAlerts(const TSymbols& symbols)
{
    if (!FHooks.Editor)
        return;
    TAlerts* alerts = FModule.ApplicationData().Alerts();
    const int n = symbols.Count();
    for (int i = 0; i < n; ++i) {
        const TSymbol& s = symbols.GetItem(i);
        auto info = std::make_unique<TSymbolInfo>();
        *info = TSymbolInfo{};
        FModule.Container().GetSymbolInfo(s.DataFeed, s.Ident, *info);
        const std::string description = FixedFieldToString(info->Description, sizeof info->Description);
        TAlert choices;
        // A symbol whose feed gave no description is named by its ident alone,
        // not by a blank before it.
        const std::string caption = description.empty()
                                        ? Format(Translate("TMainDataModule", "%s Properties - %d of %d"),
                                                 {s.Ident, std::to_string(i + 1), std::to_string(n)})
                                        : Format(Translate("TMainDataModule", "%s (%s) Properties - %d of %d"),
                                                 {description, s.Ident, std::to_string(i + 1), std::to_string(n)});
        if (!FHooks.Editor->EditNewAlert(caption, s.DataFeed, s.Ident, choices))
            break;
        // Must come before Add: afterwards the new alert itself would make the symbol exist, and
        // its ticks would never be requested.
        if (!alerts->Exists(s.DataFeed, s.Ident))
            FModule.Container().RequestTick(s.DataFeed, s.Ident);
        {
            TCollectionUpdate update(*alerts);
            TAlert* a = alerts->Add();
            a->Assign(choices);
            // Set after Assign, so that symbol and feed are those of the list whatever the dialog
            // left in choices.
            a->SymbolIdent = CodePageToQString(s.Ident);
            a->DataFeed = CodePageToQString(s.DataFeed);
            a->SymbolDescription = CodePageToQString(description);
        }
        // A condition that already holds fires now, not at the symbol's next
        // trade, which may be long in coming.
        FModule.Container().RequestSnapshot(s.DataFeed, s.Ident);
        FModule.SaveApplicationData();
    }
}

// Answers true when at least one alert fired. The first one that fires ends the scan of the
// index's list; the remaining alerts are tested from a copy of the pointers.
bool TestAlerts(TAlertIndex& index, const std::string& dataFeed, const std::string& ident, const TTickData& tick,
                const TAlertHooks& hooks)
{
    const std::vector<TAlert*>& found = index.Find(dataFeed, ident);
    if (found.empty())
        return false;
    // Prepared once for the tick and shared by the inline tests. Only alerts with a bit both in
    // Detecting and in the conditions met go on to the full test.
    const TAlertTick fields(tick);
    for (size_t i = 0; i < found.size(); ++i) {
        TAlert* a = found[i];
        // Tested inline first: nearly every tick fires none.
        if (!(a->Detecting & fields.Met(*a)) || !IsAlertTriggered(*a, tick))
            continue;
        // Delivery may show windows that change the alerts: the rest of the
        // list is taken as it was.
        const std::vector<TAlert*> rest(found.begin() + long(i) + 1, found.end());
        TAlertMonitor::Deliver(*a, ident, tick, hooks);
        for (TAlert* b : rest)
            if (b->Detecting && IsAlertTriggered(*b, tick))
                TAlertMonitor::Deliver(*b, ident, tick, hooks);
        // Leaves at once, because a delivery may have led to a rebuild and the list behind found
        // may no longer exist.
        return true;
    }
    return false;
}

void TAlertMonitor::TestTick(const std::string& dataFeed, const std::string& ident, bool, const TTickData& tick)
{
    if (TestAlerts(*FIndex, dataFeed, ident, tick, FHooks) && FHooks.RepaintList)
        FHooks.RepaintList();
}

// The three ways are independent: an alert may use none, one or all, and one whose hook is missing
// is skipped. The mail goes first and the sound last.
void TAlertMonitor::Deliver(TAlert& alert, const std::string& ident, const TTickData& tick, const TAlertHooks& hooks)
{
    std::string condition;
    GetAlertConditionText(alert, condition);
    const std::string message =
        Format(Translate("TMainDataModule", "New alert for symbol %s in %s. (%s)."), {ident, NowText(), condition});
    if (alert.SendLetter && !alert.Address.isEmpty() && hooks.Mailer)
        hooks.Mailer->Send(QStringToCodePage(alert.Address), message);
    if (alert.ShowDialog && hooks.Popup) {
        TCrossAlertInfo info;
        info.Name = QStringToCodePage(alert.SymbolIdent);
        // A symbol whose feed gave no description is named by its ident.
        const QString name = alert.SymbolDescription.isEmpty() ? alert.SymbolIdent : alert.SymbolDescription;
        info.Text = Format(Translate("TMainDataModule", "Price alert for %s"), {QStringToCodePage(name)});
        info.Price = tick.Last;
        info.Date = Now();
        hooks.Popup->ShowCrossAlert(info, 0);
    }
    if (alert.PlayMusic && hooks.Sound) {
        // An empty name asks for the built-in sound. A chosen file that does not exist plays
        // nothing; the built-in sound does not take its place.
        if (!alert.PlayExternalFile)
            hooks.Sound->Play(std::string(), alert.Cyclically);
        else if (FileExists(QStringToCodePage(alert.SoundFile)))
            hooks.Sound->Play(QStringToCodePage(alert.SoundFile), alert.Cyclically);
    }
}

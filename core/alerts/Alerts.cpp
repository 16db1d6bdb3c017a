/*
 * Holds the work on single alerts and their collection: copying, looking up by feed and symbol,
 * testing against a tick with its change of state, and wording the condition. The comparison
 * itself is AlertConditionMet; IsAlertTriggered adds the disarming and the time stamp.
 */
#include "core/alerts/Alerts.h"

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/Translator.h"

#include <cmath>
#include <cstdio>

void TAlert::Assign(const TAlert& source)
{
    SymbolIdent = source.SymbolIdent;
    SymbolDescription = source.SymbolDescription;
    DataFeed = source.DataFeed;
    Field = source.Field;
    PlayMusic = source.PlayMusic;
    SendLetter = source.SendLetter;
    ShowDialog = source.ShowDialog;
    LastFound = source.LastFound;
    Operation = source.Operation;
    Value = source.Value;
    ValueKind = source.ValueKind;
    Detection = source.Detection;
    Detecting = source.Detecting;
    Address = source.Address;
    PlayExternalFile = source.PlayExternalFile;
    SoundFile = source.SoundFile;
    Cyclically = source.Cyclically;
}

TAlerts::TAlerts(QObject* parent)
    : TUpdateCollection(TAlert::staticMetaObject, [] { return std::make_unique<TAlert>(); }, parent)
{
}

bool TAlerts::Exists(const std::string& dataFeed, const std::string& ident) const
{
    // The items keep QString, so both keys are converted once before the loop and not for each
    // alert.
    const QString feed = CodePageToQString(dataFeed);
    const QString id = CodePageToQString(ident);
    for (int i = 0; i < Count(); ++i) {
        const TAlert* a = GetItem(i);
        if (a->DataFeed == feed && a->SymbolIdent == id)
            return true;
    }
    return false;
}

bool IsAlertTriggered(TAlert& alert, const TTickData& tick)
{
    try {
        if (!AlertConditionMet(alert, tick))
            return false;
        // An alert that is not armed still returns true when its condition is met; it just keeps
        // its old LastFound. Callers that want armed alerts only must check Detecting first.
        if (alert.Detecting) {
            alert.Detecting = false;
            alert.LastFound = Now();
        }
        return true;
    } catch (...) {
        return false;
    }
}

void GetAlertConditionText(const TAlert& alert, std::string& text)
{
    // Both tables are indexed by enum value, so their order must follow TAlertField and
    // TAlertOperation.
    static const char* const fields[] = {"Open", "High", "Low", "Last", "Volume", "Bid", "Ask"};
    static const char* const operations[] = {"More", "Less", "Equal", "More or Equal", "Less or Equal", "Not Equal"};
    char value[32];
    std::snprintf(value, sizeof value, "%.15g", alert.Value);
    auto tr = [](const char* t) { return Translate("TAlert", t); };
    // A point alert has no unit, so its text ends with the blank after the value.
    text = tr(fields[alert.Field]) + " " + tr(operations[alert.Operation]) + " " + value + " " +
           (alert.ValueKind == TAlert::avkPercent ? "%" : "");
}

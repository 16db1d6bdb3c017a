/*
 * Holds TAlert items made by the collection's factory, and finds by linear search whether one
 * matches both feed and ident, converted once to QString beforehand.
 */
#include "core/Alerts.h"

#include "platform/CodePage.h"

TAlerts::TAlerts(QObject* parent)
    : TUpdateCollection(TAlert::staticMetaObject, [] { return std::make_unique<TAlert>(); }, parent)
{
}

bool TAlerts::Exists(const std::string& dataFeed, const std::string& ident) const
{
    const QString feed = CodePageToQString(dataFeed);
    const QString id = CodePageToQString(ident);
    for (int i = 0; i < Count(); ++i) {
        const TAlert* a = GetItem(i);
        if (a->DataFeed == feed && a->SymbolIdent == id)
            return true;
    }
    return false;
}

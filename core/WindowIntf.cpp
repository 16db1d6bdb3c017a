/*
 * Answers whether a form has a scheme; null gives false.
 */
#include "core/WindowIntf.h"

#include <QObject>

bool FormHasGridColorScheme(QObject* form)
{
    IGridColorSchemeForm* scheme = FormSupports<IGridColorSchemeForm>(form);
    return scheme && scheme->HasGridColorScheme();
}

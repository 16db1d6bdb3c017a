#pragma once
// A home folder of its own for a run of the program itself. Closing it asks
// nothing, so the tests can stop it with a plain termination request.
#include "../TempFolder.h"
#include "platform/SettingsStore.h"

#include <QByteArray>
#include <cstdlib>
#include <string>

class TProgramHome : public TTempFolder {
public:
    explicit TProgramHome(const char* prefix) : TTempFolder(prefix)
    {
        const QByteArray old = qgetenv("HALVERN_HOME");
        qputenv("HALVERN_HOME", Path().c_str());
        TSettingsStore(HKEY_CURRENT_USER, "Software\\Orvel\\Halvern\\2.0\\Environment")
            .WriteBool("Confirm Application Close ", false);
        if (old.isNull())
            qunsetenv("HALVERN_HOME");
        else
            qputenv("HALVERN_HOME", old);
    }
};

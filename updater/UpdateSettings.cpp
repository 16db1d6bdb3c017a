/*
 * Reads the update's server, key, certificate file and product names from the registry in
 * machine-only mode, afresh on each call.
 */
#include "updater/UpdateSettings.h"

#include "platform/Registry.h"
#include "platform/SettingsStore.h"

namespace LiveUpdate {

TUpdateSettings ReadUpdateSettings()
{
    const TSettingsStore store(HKEY_LOCAL_MACHINE, LiveUpdateKey, raMachineOnly);
    TUpdateSettings s;
    s.Server = store.ReadString("Server");
    // An empty server stays empty; the run then refuses the address as not https.
    if (!s.Server.empty() && s.Server.back() != '/')
        s.Server += '/';
    s.PublicKey = store.ReadString("Public Key");
    s.CaFile = store.ReadString("CA File");
    return s;
}

std::vector<std::string> InstalledProducts()
{
    TRegistry reg(HKEY_LOCAL_MACHINE, raMachineOnly);
    if (!reg.OpenKeyReadOnly(std::string("\\") + ProductsKey))
        return {};
    return reg.GetKeyNames();
}

} // namespace LiveUpdate

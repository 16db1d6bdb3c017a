/*
 * Maps typed settings to values below one key of the key store. Each access builds its own
 * TRegistry and lets OpenFor split the name into a key and a value name, so no key stays open
 * between calls. Reads then pass through ReadOr, which turns a missing value or a registry error
 * into the default, while writes let such errors reach the caller.
 */
#include "platform/SettingsStore.h"

TSettingsStore::TSettingsStore(TRootKey root, std::string path, TRegistryAccess access)
    : FRoot(root), FPath(std::move(path)), FAccess(access)
{
}

// Splits at the last backslash: with the path "App", the name "Forms\Main\Left" opens
// "\App\Forms\Main" and gives "Left". A name without a backslash lies directly in the store's key.
// valueName is set even when the opening fails.
bool TSettingsStore::OpenFor(TRegistry& reg, const std::string& name, bool write, std::string& valueName) const
{
    const auto sep = name.rfind('\\');
    std::string key = '\\' + FPath;
    if (sep != std::string::npos)
        key += '\\' + name.substr(0, sep);
    valueName = sep == std::string::npos ? name : name.substr(sep + 1);
    // Only the writing form asks for a missing key to be created, so reading a setting leaves no
    // empty keys behind.
    return write ? reg.OpenKey(key, true) : reg.OpenKeyReadOnly(key);
}

namespace {

// Tests opened first, so a key that failed to open is not asked for the value. Only
// ERegistryException becomes the default; other exceptions pass through.
template <class T, class F> T ReadOr(TRegistry& reg, bool opened, const std::string& name, T def, F read)
{
    if (!opened || !reg.ValueExists(name))
        return def;
    try {
        return read(name);
    } catch (const ERegistryException&) {
        return def;
    }
}

} // namespace

std::string TSettingsStore::ReadString(const std::string& name, const std::string& def) const
{
    TRegistry reg(FRoot, FAccess);
    std::string v;
    const bool ok = OpenFor(reg, name, false, v);
    // The lambda holds reg by reference, which is enough because ReadOr calls it before returning.
    return ReadOr(reg, ok, v, def, [&](const std::string& n) { return reg.ReadString(n); });
}

int32_t TSettingsStore::ReadInteger(const std::string& name, int32_t def) const
{
    TRegistry reg(FRoot, FAccess);
    std::string v;
    const bool ok = OpenFor(reg, name, false, v);
    return ReadOr(reg, ok, v, def, [&](const std::string& n) { return reg.ReadInteger(n); });
}

bool TSettingsStore::ReadBool(const std::string& name, bool def) const
{
    TRegistry reg(FRoot, FAccess);
    std::string v;
    const bool ok = OpenFor(reg, name, false, v);
    return ReadOr(reg, ok, v, def, [&](const std::string& n) { return reg.ReadBool(n); });
}

double TSettingsStore::ReadFloat(const std::string& name, double def) const
{
    TRegistry reg(FRoot, FAccess);
    std::string v;
    const bool ok = OpenFor(reg, name, false, v);
    return ReadOr(reg, ok, v, def, [&](const std::string& n) { return reg.ReadFloat(n); });
}

// Empty data and a missing value look the same here; ValueExists tells them apart.
std::string TSettingsStore::ReadBinary(const std::string& name) const
{
    TRegistry reg(FRoot, FAccess);
    std::string v;
    const bool ok = OpenFor(reg, name, false, v);
    return ReadOr(reg, ok, v, std::string(), [&](const std::string& n) { return reg.ReadBinaryData(n); });
}

// As in the other writers, the value is stored under the last part of the name, in the section
// named by the rest.
void TSettingsStore::WriteString(const std::string& name, const std::string& value)
{
    TRegistry reg(FRoot, FAccess);
    std::string v;
    OpenFor(reg, name, true, v);
    reg.WriteString(v, value);
}

void TSettingsStore::WriteInteger(const std::string& name, int32_t value)
{
    TRegistry reg(FRoot, FAccess);
    std::string v;
    OpenFor(reg, name, true, v);
    reg.WriteInteger(v, value);
}

void TSettingsStore::WriteBool(const std::string& name, bool value)
{
    TRegistry reg(FRoot, FAccess);
    std::string v;
    OpenFor(reg, name, true, v);
    reg.WriteBool(v, value);
}

void TSettingsStore::WriteFloat(const std::string& name, double value)
{
    TRegistry reg(FRoot, FAccess);
    std::string v;
    OpenFor(reg, name, true, v);
    reg.WriteFloat(v, value);
}

void TSettingsStore::WriteBinary(const std::string& name, const std::string& data)
{
    TRegistry reg(FRoot, FAccess);
    std::string v;
    OpenFor(reg, name, true, v);
    // Passes the length along, so zero bytes inside the data do not end it.
    reg.WriteBinaryData(v, data.data(), data.size());
}

bool TSettingsStore::ValueExists(const std::string& name) const
{
    TRegistry reg(FRoot, FAccess);
    std::string v;
    return OpenFor(reg, name, false, v) && reg.ValueExists(v);
}

// Looks with a read-only open first, so deleting a value that does not exist neither creates its
// section nor raises an error for the missing value. Only a value that was found is worth opening
// the key for writing.
void TSettingsStore::DeleteValue(const std::string& name)
{
    TRegistry reg(FRoot, FAccess);
    std::string v;
    if (OpenFor(reg, name, false, v) && reg.ValueExists(v)) {
        OpenFor(reg, name, true, v);
        reg.DeleteValue(v);
    }
}

// The section is relative to the store's key: with the path "App", "Forms\Main" deletes
// "\App\Forms\Main".
void TSettingsStore::EraseSection(const std::string& section)
{
    TRegistry reg(FRoot, FAccess);
    reg.DeleteKey('\\' + FPath + '\\' + section);
}

// The key store's API: a TRegistry is an open key over the files of its
// scope, read through the cache and changed through it.
//
// Invariants:
// - Every call reads the current keys of its files; a TRegistry holds no
//   keys itself, only its root, access and open key.
// - A view's layers are read in order and later layers override earlier
//   ones (the user's machine overlay over the machine file); writes go to
//   exactly one file, chosen by root and access, and never under
//   raMachineOnly.
// - A text value that the file would hold as UTF-16 is written only when it
//   reads back byte for byte; otherwise the write raises and the old value
//   stays.
#include "platform/Registry.h"

#include "platform/Paths.h"
#include "platform/RegistryCache.h"

#include <cstdlib>
#include <cstring>
#include <map>

using namespace RegistryKeys;

std::string RegistryFileName(TRegistryFileKind kind)
{
    switch (kind) {
    // Not created here: a read of a missing file finds no keys, and a write
    // makes the folder of the file it writes.
    case rfUser: return UserConfigPath() + "user.reg";
    case rfMachineOverlay: return UserConfigPath() + "machine-overlay.reg";
    case rfMachine: break;
    }
    const char* home = std::getenv("HALVERN_HOME");
    // An empty HALVERN_HOME counts as unset. The variable is read whenever the machine file is
    // named, so a change of it takes effect with the next access.
    if (home && *home)
        return IncludeTrailingPathDelimiter(home) + "machine.reg";
    return ProgramDir() + "machine.reg";
}

// ---- the view of one registry object over its files

namespace {

struct TView {
    std::vector<TRegistryKeysPtr> Layers; // later layers override earlier ones
};

// The order of the list matters, since FindViewValue lets the last file win. raMachineOnly and
// raInstall both end at the machine file alone, so nothing in the user's overlay shows through
// them.
std::vector<TRegistryFileKind> ReadFiles(TRootKey root, TRegistryAccess access)
{
    if (root == rkCurrentUser)
        return {rfUser};
    if (access == raDefault)
        return {rfMachine, rfMachineOverlay};
    return {rfMachine};
}

// Takes one snapshot for each listed file, one after another. A missing file gives an empty map,
// so the layers are never null and the lookups need no check for that.
TView LoadView(TRootKey root, TRegistryAccess access)
{
    TView v;
    for (TRegistryFileKind k : ReadFiles(root, access))
        v.Layers.push_back(ReadRegistryFile(RegistryFileName(k)));
    return v;
}

// Searches from the last layer back and stops at the first match: with Port=25 in the machine file
// and Port=587 in the overlay, the overlay's 587 is found. The pointer leads into a snapshot that
// the view shares, so the caller must keep the view for as long as it uses the pointer.
const TValue* FindViewValue(const TView& view, const std::string& path, const std::string& name)
{
    for (auto it = view.Layers.rbegin(); it != view.Layers.rend(); ++it)
        if (const TKey* key = FindKey(**it, path))
            for (const TValue& v : key->Values)
                if (SameText(v.Name, name))
                    return &v;
    return nullptr;
}

} // namespace

TRegistry::TRegistry(TRootKey root, TRegistryAccess access) : FRoot(root), FAccess(access)
{
}

// The open path was found under the old root and may not exist under the new one, so the key is
// closed before the root changes.
void TRegistry::SetRootKey(TRootKey root)
{
    CloseKey();
    FRoot = root;
}

// Turns a key as the caller gives it into the form kept in FCurrentPath, without a leading
// backslash or empty segments. With "A" open, "B" gives "A\B" and "\B" gives "B"; with no key
// open, or the root open, both give "B".
std::string TRegistry::Resolve(const std::string& key) const
{
    if (!key.empty() && key[0] == '\\')
        return NormalizePath(key);
    if (FKeyOpen && !FCurrentPath.empty())
        return NormalizePath(FCurrentPath + '\\' + key);
    return NormalizePath(key);
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate)
{
    const std::string path = Resolve(key);
    // The path is already resolved, so the backslash marks it as absolute for the second Resolve
    // inside KeyExists and CreateKey. Without it, opening "B" while "A" is open would look for
    // "A\A\B".
    if (!KeyExists('\\' + path)) {
        if (!canCreate || !CreateKey('\\' + path))
            return false;
    }
    // The state changes only after the key was found or made, so a failed open leaves the key that
    // was open before, and its mode, in place.
    FCurrentPath = path;
    FKeyOpen = true;
    FReadOnly = false;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key)
{
    const std::string path = Resolve(key);
    if (!KeyExists('\\' + path))
        return false;
    FCurrentPath = path;
    FKeyOpen = true;
    // CheckWritable reads this flag, so writing or deleting a value raises until a key is opened
    // through OpenKey.
    FReadOnly = true;
    return true;
}

void TRegistry::CloseKey()
{
    FCurrentPath.clear();
    FKeyOpen = false;
    FReadOnly = false;
}

// A key exists when one layer has it, either as an entry of its own or as the parent of another
// key. The root, whose path is empty, exists even when its files are missing.
bool TRegistry::KeyExists(const std::string& key) const
{
    const std::string lower = Lower(Resolve(key));
    const TView view = LoadView(FRoot, FAccess);
    for (const auto& layer : view.Layers)
        if (KeyPresent(*layer, lower))
            return true;
    return false;
}

namespace {

// Expects a writable access: raMachineOnly would come out as the overlay here, so the callers
// refuse it for the machine scope before they ask for the file.
TRegistryFileKind WriteFile(TRootKey root, TRegistryAccess access)
{
    if (root == rkCurrentUser)
        return rfUser;
    return access == raInstall ? rfMachine : rfMachineOverlay;
}

} // namespace

bool TRegistry::CreateKey(const std::string& key)
{
    const std::string path = Resolve(key);
    if (path.empty())
        return false;
    if (FRoot == rkLocalMachine && FAccess == raMachineOnly)
        return false;
    const TRegistryFileKind kind = WriteFile(FRoot, FAccess);
    ModifyRegistryFile(RegistryFileName(kind), kind, [&](TKeys& keys) {
        // Looks for an entry of the key itself, not for KeyPresent: a key that exists only because
        // "A\B" lies below it still gets its own entry, and so outlives the deletion of "A\B".
        // Returning false for an entry already there spares rewriting the file.
        if (keys.count(Lower(path)))
            return false;
        EnsureKey(keys, path);
        return true;
    });
    return true;
}

// Deletes from the one file that WriteFile names. Under raDefault this is the overlay, so a key
// that the machine file also holds stays visible with the machine's values, and a key found only
// there gives false. The root cannot be deleted.
bool TRegistry::DeleteKey(const std::string& key)
{
    const std::string path = Resolve(key);
    if (path.empty() || (FRoot == rkLocalMachine && FAccess == raMachineOnly))
        return false;
    const std::string lower = Lower(path);
    bool found = false;
    const TRegistryFileKind kind = WriteFile(FRoot, FAccess);
    ModifyRegistryFile(RegistryFileName(kind), kind, [&](TKeys& keys) {
        found = RemoveKeyTree(keys, lower);
        return found;
    });
    // An open key inside the deleted tree is closed, so that a later write does not bring it back
    // through EnsureKey. The added backslash keeps siblings apart: deleting "A\B" closes "a\b\C"
    // but not "A\BC".
    if (found && FKeyOpen && (Lower(FCurrentPath) == lower || Lower(FCurrentPath).rfind(lower + "\\", 0) == 0))
        CloseKey();
    return found;
}

std::vector<std::string> TRegistry::GetKeyNames() const
{
    std::vector<std::string> names;
    const std::string prefix = FCurrentPath.empty() ? std::string() : Lower(FCurrentPath) + "\\";
    const TView view = LoadView(FRoot, FAccess);
    std::map<std::string, std::string> children; // lower name -> name
    for (const auto& layer : view.Layers) {
        // The map is sorted by lower-case path, so the keys sharing the prefix lie next to each
        // other and the loop may stop at the first other one. An empty prefix matches every key,
        // which lists the top level.
        for (auto it = layer->lower_bound(prefix); it != layer->end() && it->first.rfind(prefix, 0) == 0; ++it) {
            // The prefix was measured on the lower-case path but cuts the path as written; this
            // works because Lower keeps the length. With "Software" open, "Software\Mail\Smtp"
            // leaves "Mail\Smtp" and gives the child "Mail", even when "Mail" has no entry of its
            // own.
            const std::string rest = it->second.Path.substr(prefix.size());
            const std::string child = rest.substr(0, rest.find('\\'));
            // emplace keeps the first name it gets, so many keys below one child give it once, and
            // the spelling in the machine file goes before that of the overlay.
            children.emplace(Lower(child), child);
        }
    }
    for (auto& [lower, name] : children)
        names.push_back(name);
    return names;
}

bool TRegistry::HasSubKeys() const
{
    return !GetKeyNames().empty();
}

// Names come in file order, those of the machine file first, followed by names that only the
// overlay has. A name in both layers is listed once, in the machine file's spelling.
std::vector<std::string> TRegistry::GetValueNames() const
{
    std::vector<std::string> names;
    const TView view = LoadView(FRoot, FAccess);
    for (const auto& layer : view.Layers)
        if (const TKey* key = FindKey(*layer, FCurrentPath))
            for (const TValue& v : key->Values) {
                bool seen = false;
                for (const auto& n : names)
                    seen = seen || SameText(n, v.Name);
                if (!seen)
                    names.push_back(v.Name);
            }
    return names;
}

bool TRegistry::ValueExists(const std::string& name) const
{
    return FKeyOpen && FindViewValue(LoadView(FRoot, FAccess), FCurrentPath, name) != nullptr;
}

// Raises when the key is not writable, but returns false when the value is not in the file
// written. Under raDefault only the overlay's value goes, and a machine value of the same name
// shows through again.
bool TRegistry::DeleteValue(const std::string& name)
{
    CheckWritable(name);
    bool found = false;
    const TRegistryFileKind kind = WriteFile(FRoot, FAccess);
    ModifyRegistryFile(RegistryFileName(kind), kind, [&](TKeys& keys) {
        auto it = keys.find(Lower(FCurrentPath));
        if (it == keys.end())
            return false;
        auto& values = it->second.Values;
        for (auto v = values.begin(); v != values.end(); ++v)
            if (SameText(v->Name, name)) {
                values.erase(v);
                found = true;
                break;
            }
        return found;
    });
    return found;
}

namespace {

TRegDataType DataTypeOf(uint32_t type)
{
    switch (type) {
    case REG_SZ: return rdString;
    case REG_EXPAND_SZ: return rdExpandString;
    case REG_DWORD: return rdInteger;
    case REG_BINARY: return rdBinary;
    case REG_MULTI_SZ: return rdMultiString;
    case REG_QWORD: return rdInt64;
    default: return rdUnknown;
    }
}

// Marked noreturn because the readers call it in place of returning: after their check of v they
// use it without a further test for null.
[[noreturn]] void InvalidType(const std::string& name)
{
    throw ERegistryException("Invalid data type for '" + name + "'");
}

} // namespace

TRegDataType TRegistry::GetDataType(const std::string& name) const
{
    const TValue* v = FKeyOpen ? FindViewValue(LoadView(FRoot, FAccess), FCurrentPath, name) : nullptr;
    return v ? DataTypeOf(v->Type) : rdUnknown;
}

int TRegistry::GetDataSize(const std::string& name) const
{
    const TView view = LoadView(FRoot, FAccess);
    const TValue* v = FKeyOpen ? FindViewValue(view, FCurrentPath, name) : nullptr;
    if (!v)
        return -1;
    // A text counts one byte more, for the terminating zero that Data leaves out: "abc" gives 4.
    // The length is that of the UTF-8 text held in memory, not of the UTF-16 bytes in the file.
    if (v->Type == REG_SZ || v->Type == REG_EXPAND_SZ || v->Type == REG_MULTI_SZ)
        return static_cast<int>(v->Data.size()) + 1;
    return static_cast<int>(v->Data.size());
}

std::string TRegistry::ReadString(const std::string& name) const
{
    // The view stays in a local variable because v points into its snapshots. Another thread may
    // replace the cache entry meanwhile, and the view then keeps the old keys alive until the text
    // is copied out.
    const TView view = LoadView(FRoot, FAccess);
    const TValue* v = FKeyOpen ? FindViewValue(view, FCurrentPath, name) : nullptr;
    if (!v)
        return std::string();
    if (v->Type != REG_SZ && v->Type != REG_EXPAND_SZ)
        InvalidType(name);
    return v->Data;
}

// Guards the changes of values, which need an open, writable key. It runs before the file is
// touched, so a refused change takes no lock.
void TRegistry::CheckWritable(const std::string& name) const
{
    if (!FKeyOpen || FReadOnly || (FRoot == rkLocalMachine && FAccess == raMachineOnly))
        throw ERegistryException("Failed to set data for '" + name + "'");
}

void TRegistry::WriteValue(const std::string& name, uint32_t type, std::string data)
{
    CheckWritable(name);
    // A text the file holds as UTF-16 (anything but a printable plain text)
    // must come back byte for byte; a zero or bytes that are not UTF-8 would not.
    if (IsTextType(type) && !(type == REG_SZ && Printable(data)) && DecodeTextValue(type, EncodeTextValue(type, data)) != data)
        throw ERegistryException("Failed to set data for '" + name +
                                 "': the text holds a zero character or bytes that are not UTF-8");
    const TRegistryFileKind kind = WriteFile(FRoot, FAccess);
    ModifyRegistryFile(RegistryFileName(kind), kind, [&](TKeys& keys) {
        TKey& key = EnsureKey(keys, FCurrentPath);
        if (TValue* v = FindValue(key, name)) {
            // An equal value reports no change, so the file is not rewritten. The comparison is
            // with the file being written, not with the view: under raDefault, a value equal to
            // the machine's is still stored in the overlay.
            if (v->Type == type && v->Data == data)
                return false;
            v->Type = type;
            v->Data = data;
        } else {
            key.Values.push_back(TValue{name, type, data});
        }
        return true;
    });
}

void TRegistry::WriteString(const std::string& name, const std::string& value)
{
    WriteValue(name, REG_SZ, value);
}

void TRegistry::WriteExpandString(const std::string& name, const std::string& value)
{
    WriteValue(name, REG_EXPAND_SZ, value);
}

int32_t TRegistry::ReadInteger(const std::string& name) const
{
    const TView view = LoadView(FRoot, FAccess);
    const TValue* v = FKeyOpen ? FindViewValue(view, FCurrentPath, name) : nullptr;
    // The size is checked as well as the type, since exactly four bytes are copied below. They are
    // taken in the machine's own byte order, as WriteInteger stores them.
    if (!v || v->Type != REG_DWORD || v->Data.size() != 4)
        InvalidType(name);
    int32_t d;
    std::memcpy(&d, v->Data.data(), 4);
    return d;
}

void TRegistry::WriteInteger(const std::string& name, int32_t value)
{
    WriteValue(name, REG_DWORD, std::string(reinterpret_cast<const char*>(&value), 4));
}

bool TRegistry::ReadBool(const std::string& name) const
{
    return ReadInteger(name) != 0;
}
void TRegistry::WriteBool(const std::string& name, bool value)
{
    WriteInteger(name, value ? 1 : 0);
}

double TRegistry::ReadFloat(const std::string& name) const
{
    const std::string data = ReadBinaryData(name);
    // The value is stored as plain binary data, so its length is the only sign that it is a
    // double; a value of any other length raises.
    if (data.size() != sizeof(double))
        InvalidType(name);
    double d;
    std::memcpy(&d, data.data(), sizeof d);
    return d;
}

void TRegistry::WriteFloat(const std::string& name, double value)
{
    WriteBinaryData(name, &value, sizeof value);
}
double TRegistry::ReadDateTime(const std::string& name) const
{
    return ReadFloat(name);
}
void TRegistry::WriteDateTime(const std::string& name, double value)
{
    WriteFloat(name, value);
}

std::string TRegistry::ReadBinaryData(const std::string& name) const
{
    const TView view = LoadView(FRoot, FAccess);
    const TValue* v = FKeyOpen ? FindViewValue(view, FCurrentPath, name) : nullptr;
    if (!v || v->Type != REG_BINARY)
        InvalidType(name);
    return v->Data;
}

void TRegistry::WriteBinaryData(const std::string& name, const void* data, size_t size)
{
    WriteValue(name, REG_BINARY, std::string(static_cast<const char*>(data), size));
}

std::vector<std::string> TRegistry::ReadMultiString(const std::string& name) const
{
    const TView view = LoadView(FRoot, FAccess);
    const TValue* v = FKeyOpen ? FindViewValue(view, FCurrentPath, name) : nullptr;
    if (!v || v->Type != REG_MULTI_SZ)
        InvalidType(name);
    std::vector<std::string> out;
    size_t i = 0;
    // Cuts the data at its zero bytes: "a", zero, "b" gives "a" from 0 to 1, then "b" from 2 to
    // the end. Empty data gives an empty list, and an empty text between two others is kept.
    while (i < v->Data.size()) {
        size_t z = v->Data.find('\0', i);
        if (z == std::string::npos)
            z = v->Data.size();
        out.push_back(v->Data.substr(i, z - i));
        i = z + 1;
    }
    return out;
}

// Joins the texts with single zero bytes and adds none at the end. A list ending in an empty text
// leaves a zero last, which decoding would strip, so WriteValue refuses {"a", ""} but accepts {"",
// "a"}.
void TRegistry::WriteMultiString(const std::string& name, const std::vector<std::string>& values)
{
    std::string data;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i)
            data += '\0';
        data += values[i];
    }
    WriteValue(name, REG_MULTI_SZ, data);
}

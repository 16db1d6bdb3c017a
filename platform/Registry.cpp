#include "platform/Registry.h"

#include "platform/Paths.h"
#include "platform/Stream.h"

#include <QString>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_EXPAND_SZ = 2;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;
constexpr uint32_t REG_MULTI_SZ = 7;
constexpr uint32_t REG_QWORD = 11;

// A registry file larger than this is refused rather than read.
constexpr off_t MaxFileSize = 64 * 1024 * 1024;

const char* const Header = "Windows Registry Editor Version 5.00";

struct TValue {
    std::string Name;
    uint32_t Type = 0;
    std::string Data; // texts as UTF-8 (multi-texts joined by zero bytes), else raw bytes
};

struct TKey {
    std::string Path; // as first written, without root
    std::vector<TValue> Values;
};

// Keyed by the lower-case path.
using TKeys = std::map<std::string, TKey>;

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool SameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && Lower(a) == Lower(b);
}

// Drops empty segments, so "\a\\b\" becomes "a\b".
std::string NormalizePath(const std::string& path)
{
    std::string out;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('\\', i);
        if (j == std::string::npos)
            j = path.size();
        if (j > i) {
            if (!out.empty())
                out += '\\';
            out.append(path, i, j - i);
        }
        i = j + 1;
    }
    return out;
}

const char* RootName(TRegistryFileKind kind)
{
    return kind == rfUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

TValue* FindValue(TKey& key, const std::string& name)
{
    for (TValue& v : key.Values)
        if (SameText(v.Name, name))
            return &v;
    return nullptr;
}

// ---- text form

std::string Utf16Bytes(const std::string& utf8)
{
    const QString s = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    std::string out;
    for (QChar c : s) {
        out += static_cast<char>(c.unicode() & 0xFF);
        out += static_cast<char>(c.unicode() >> 8);
    }
    return out;
}

std::string Utf16ToUtf8(const std::string& bytes)
{
    QString s;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        s += QChar(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    return s.toStdString();
}

// Zero-terminated UTF-16 texts of a value as UTF-8 joined by zero bytes.
std::string DecodeTextValue(uint32_t type, const std::string& bytes)
{
    std::string text = Utf16ToUtf8(bytes);
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    if (type != REG_MULTI_SZ) {
        const auto z = text.find('\0');
        if (z != std::string::npos)
            text.resize(z);
    }
    return text;
}

std::string EncodeTextValue(uint32_t type, const std::string& text)
{
    std::string out = Utf16Bytes(text);
    out.append(2, '\0');
    if (type == REG_MULTI_SZ)
        out.append(2, '\0');
    return out;
}

bool Printable(const std::string& s)
{
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

std::string Quote(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + '"';
}

void AppendHex(std::string& line, const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    size_t col = line.size();
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        line += digits[b >> 4];
        line += digits[b & 15];
        col += 2;
        if (i + 1 < bytes.size()) {
            line += ',';
            ++col;
            if (col > 76) {
                line += "\\\n  ";
                col = 2;
            }
        }
    }
}

std::string Serialize(const TKeys& keys, TRegistryFileKind kind)
{
    std::string out = std::string(Header) + "\n\n";
    for (const auto& [lower, key] : keys) {
        out += '[';
        out += RootName(kind);
        out += '\\';
        out += key.Path;
        out += "]\n";
        for (const TValue& v : key.Values) {
            std::string line = v.Name.empty() ? std::string("@") : Quote(v.Name);
            line += '=';
            if (v.Type == REG_SZ && Printable(v.Data)) {
                line += Quote(v.Data);
            } else if (v.Type == REG_DWORD && v.Data.size() == 4) {
                uint32_t d;
                std::memcpy(&d, v.Data.data(), 4);
                char buf[16];
                std::snprintf(buf, sizeof buf, "dword:%08x", d);
                line += buf;
            } else if (v.Type == REG_BINARY) {
                line += "hex:";
                AppendHex(line, v.Data);
            } else {
                char buf[16];
                std::snprintf(buf, sizeof buf, "hex(%x):", v.Type);
                line += buf;
                const bool text = v.Type == REG_SZ || v.Type == REG_EXPAND_SZ || v.Type == REG_MULTI_SZ;
                AppendHex(line, text ? EncodeTextValue(v.Type, v.Data) : v.Data);
            }
            out += line;
            out += '\n';
        }
        out += '\n';
    }
    return out;
}

class TParser {
public:
    TParser(const std::string& text, const std::string& fileName) : FText(text), FFile(fileName) {}

    TKeys Parse()
    {
        TKeys keys;
        TKey* current = nullptr;
        bool headerSeen = false;
        std::string line;
        while (NextLine(line)) {
            if (line.empty() || line[0] == ';')
                continue;
            if (!headerSeen) {
                if (line != Header && line != "REGEDIT4")
                    Fail("is not a registry file");
                headerSeen = true;
                continue;
            }
            if (line[0] == '[') {
                if (line.back() != ']')
                    Fail("has an unterminated key name");
                bool remove = line.size() > 1 && line[1] == '-';
                std::string path = line.substr(remove ? 2 : 1, line.size() - (remove ? 3 : 2));
                const auto sep = path.find('\\');
                const std::string root = path.substr(0, sep);
                if (root != "HKEY_CURRENT_USER" && root != "HKEY_LOCAL_MACHINE")
                    Fail("names an unknown root key");
                path = NormalizePath(sep == std::string::npos ? std::string() : path.substr(sep + 1));
                if (path.empty())
                    Fail("names a root key without a path");
                if (remove) {
                    const std::string lower = Lower(path);
                    for (auto it = keys.begin(); it != keys.end();)
                        it = (it->first == lower || it->first.rfind(lower + "\\", 0) == 0) ? keys.erase(it) : ++it;
                    current = nullptr;
                } else {
                    auto& key = keys[Lower(path)];
                    if (key.Path.empty())
                        key.Path = path;
                    current = &key;
                }
                continue;
            }
            if (!current)
                Fail("has a value outside any key");
            ParseValue(line, *current);
        }
        if (!headerSeen && !FText.empty())
            Fail("is not a registry file");
        return keys;
    }

private:
    bool NextLine(std::string& line)
    {
        if (FPos >= FText.size())
            return false;
        size_t end = FText.find('\n', FPos);
        if (end == std::string::npos)
            end = FText.size();
        line = FText.substr(FPos, end - FPos);
        FPos = end + 1;
        ++FLine;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return true;
    }

    [[noreturn]] void Fail(const std::string& what) const
    {
        throw ERegistryException("Registry file \"" + FFile + "\" " + what + " (line " + std::to_string(FLine) + ")");
    }

    std::string QuotedText(const std::string& line, size_t& pos) const
    {
        // line[pos] is the opening quote
        std::string out;
        ++pos;
        while (pos < line.size() && line[pos] != '"') {
            if (line[pos] == '\\' && pos + 1 < line.size())
                ++pos;
            out += line[pos++];
        }
        if (pos >= line.size())
            Fail("has an unterminated text");
        ++pos;
        return out;
    }

    static int HexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    std::string HexBytes(std::string data)
    {
        // A trailing backslash continues the list on the next line.
        std::string more;
        while (!data.empty() && data.back() == '\\') {
            data.pop_back();
            if (!NextLine(more))
                Fail("ends inside a value");
            data += more;
        }
        std::string out;
        int nibbles = 0;
        int cur = 0;
        for (char c : data) {
            if (c == ' ' || c == '\t')
                continue;
            if (c == ',') {
                if (nibbles == 0)
                    Fail("has an empty byte");
                out += static_cast<char>(cur);
                nibbles = cur = 0;
                continue;
            }
            const int d = HexDigit(c);
            if (d < 0 || nibbles == 2)
                Fail("has a bad byte list");
            cur = cur * 16 + d;
            ++nibbles;
        }
        if (nibbles > 0)
            out += static_cast<char>(cur);
        return out;
    }

    void ParseValue(const std::string& line, TKey& key)
    {
        size_t pos = 0;
        std::string name;
        if (line[0] == '@')
            pos = 1;
        else if (line[0] == '"')
            name = QuotedText(line, pos);
        else
            Fail("has a line that is neither key nor value");
        if (pos >= line.size() || line[pos] != '=')
            Fail("has a value without '='");
        ++pos;
        const std::string data = line.substr(pos);
        TValue v;
        v.Name = name;
        if (data == "-") {
            for (auto it = key.Values.begin(); it != key.Values.end(); ++it)
                if (SameText(it->Name, name)) {
                    key.Values.erase(it);
                    break;
                }
            return;
        }
        if (!data.empty() && data[0] == '"') {
            size_t p = 0;
            v.Type = REG_SZ;
            v.Data = QuotedText(data, p);
            if (p != data.size())
                Fail("has text after a quoted value");
        } else if (data.rfind("dword:", 0) == 0) {
            const std::string digits = data.substr(6);
            if (digits.empty() || digits.size() > 8)
                Fail("has a bad dword");
            uint32_t d = 0;
            for (char c : digits) {
                const int h = HexDigit(c);
                if (h < 0)
                    Fail("has a bad dword");
                d = d * 16 + static_cast<uint32_t>(h);
            }
            v.Type = REG_DWORD;
            v.Data.assign(reinterpret_cast<const char*>(&d), 4);
        } else if (data.rfind("hex:", 0) == 0) {
            v.Type = REG_BINARY;
            v.Data = HexBytes(data.substr(4));
        } else if (data.rfind("hex(", 0) == 0) {
            const auto close = data.find("):");
            if (close == std::string::npos || close == 4 || close > 12)
                Fail("has a bad value type");
            uint32_t type = 0;
            for (size_t i = 4; i < close; ++i) {
                const int h = HexDigit(data[i]);
                if (h < 0)
                    Fail("has a bad value type");
                type = type * 16 + static_cast<uint32_t>(h);
            }
            v.Type = type;
            v.Data = HexBytes(data.substr(close + 2));
            if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ)
                v.Data = DecodeTextValue(type, v.Data);
        } else {
            Fail("has a value of unknown form");
        }
        if (TValue* old = FindValue(key, name))
            *old = std::move(v);
        else
            key.Values.push_back(std::move(v));
    }

    const std::string& FText;
    std::string FFile;
    size_t FPos = 0;
    int FLine = 0;
};

// ---- files: parsed contents cached by identity and time of the file

struct TFileStamp {
    dev_t Dev = 0;
    ino_t Ino = 0;
    off_t Size = -1;
    int64_t MTimeNs = 0;
    bool operator==(const TFileStamp&) const = default;
};

bool Stamp(const std::string& fileName, TFileStamp& s)
{
    struct stat st;
    if (::stat(fileName.c_str(), &st) != 0)
        return false;
    s.Dev = st.st_dev;
    s.Ino = st.st_ino;
    s.Size = st.st_size;
    s.MTimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

using TKeysPtr = std::shared_ptr<const TKeys>;

class TFileCache {
public:
    TKeysPtr Read(const std::string& fileName)
    {
        TFileStamp stamp;
        if (!Stamp(fileName, stamp))
            return std::make_shared<TKeys>();
        {
            std::lock_guard<std::mutex> lock(FLock);
            auto it = FFiles.find(fileName);
            if (it != FFiles.end() && it->second.first == stamp)
                return it->second.second;
        }
        if (stamp.Size > MaxFileSize)
            throw ERegistryException("Registry file \"" + fileName + "\" is too large");
        std::string text;
        {
            TFileStream f(fileName, fmOpenRead);
            text.resize(static_cast<size_t>(f.GetSize()));
            if (!text.empty())
                f.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
        }
        if (text.rfind("\xEF\xBB\xBF", 0) == 0)
            text.erase(0, 3);
        auto keys = std::make_shared<const TKeys>(TParser(text, fileName).Parse());
        std::lock_guard<std::mutex> lock(FLock);
        FFiles[fileName] = {stamp, keys};
        return keys;
    }

    // Applies change to the file's current contents under the file lock and
    // replaces the file when change reports a difference.
    void Modify(const std::string& fileName, TRegistryFileKind kind, const std::function<bool(TKeys&)>& change)
    {
        ForceDirectories(ExtractFileDir(fileName));
        const std::string lockName = fileName + ".lock";
        const int fd = ::open(lockName.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0)
            RaiseLastOSError("Cannot open lock file \"" + lockName + "\"");
        struct TUnlock {
            int Fd;
            ~TUnlock() { ::close(Fd); } // closing releases the lock
        } unlock{fd};
        while (::flock(fd, LOCK_EX) != 0)
            if (errno != EINTR)
                RaiseLastOSError("Cannot lock \"" + lockName + "\"");
        TKeys keys = *Read(fileName);
        if (!change(keys))
            return;
        const std::string text = Serialize(keys, kind);
        SaveFileAtomically(fileName, text.data(), text.size());
        TFileStamp stamp;
        if (Stamp(fileName, stamp)) {
            std::lock_guard<std::mutex> lock(FLock);
            FFiles[fileName] = {stamp, std::make_shared<const TKeys>(std::move(keys))};
        }
    }

private:
    std::mutex FLock;
    std::map<std::string, std::pair<TFileStamp, TKeysPtr>> FFiles;
};

TFileCache& Cache()
{
    static TFileCache cache;
    return cache;
}

bool KeyPresent(const TKeys& keys, const std::string& lowerPath)
{
    if (lowerPath.empty())
        return true;
    if (keys.count(lowerPath))
        return true;
    // A key below it implies it.
    const std::string prefix = lowerPath + "\\";
    auto it = keys.lower_bound(prefix);
    return it != keys.end() && it->first.rfind(prefix, 0) == 0;
}

const TKey* FindKey(const TKeys& keys, const std::string& path)
{
    auto it = keys.find(Lower(path));
    return it == keys.end() ? nullptr : &it->second;
}

TKey& EnsureKey(TKeys& keys, const std::string& path)
{
    TKey& key = keys[Lower(path)];
    if (key.Path.empty())
        key.Path = path;
    return key;
}

} // namespace

std::string RegistryFileName(TRegistryFileKind kind)
{
    switch (kind) {
    case rfUser: return UserConfigDir() + "user.reg";
    case rfMachineOverlay: return UserConfigDir() + "machine-overlay.reg";
    case rfMachine: break;
    }
    const char* home = std::getenv("HALVERN_HOME");
    if (home && *home)
        return IncludeTrailingPathDelimiter(home) + "machine.reg";
    return ProgramDir() + "machine.reg";
}

// ---- the view of one registry object over its files

namespace {

struct TView {
    std::vector<TKeysPtr> Layers; // later layers override earlier ones
};

std::vector<TRegistryFileKind> ReadFiles(TRootKey root, TRegistryAccess access)
{
    if (root == rkCurrentUser)
        return {rfUser};
    if (access == raDefault)
        return {rfMachine, rfMachineOverlay};
    return {rfMachine};
}

TView LoadView(TRootKey root, TRegistryAccess access)
{
    TView v;
    for (TRegistryFileKind k : ReadFiles(root, access))
        v.Layers.push_back(Cache().Read(RegistryFileName(k)));
    return v;
}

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

void TRegistry::SetRootKey(TRootKey root)
{
    CloseKey();
    FRoot = root;
}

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
    if (!KeyExists('\\' + path)) {
        if (!canCreate || !CreateKey('\\' + path))
            return false;
    }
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
    FReadOnly = true;
    return true;
}

void TRegistry::CloseKey()
{
    FCurrentPath.clear();
    FKeyOpen = false;
    FReadOnly = false;
}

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
    Cache().Modify(RegistryFileName(kind), kind, [&](TKeys& keys) {
        if (keys.count(Lower(path)))
            return false;
        EnsureKey(keys, path);
        return true;
    });
    return true;
}

bool TRegistry::DeleteKey(const std::string& key)
{
    const std::string path = Resolve(key);
    if (path.empty() || (FRoot == rkLocalMachine && FAccess == raMachineOnly))
        return false;
    const std::string lower = Lower(path);
    bool found = false;
    const TRegistryFileKind kind = WriteFile(FRoot, FAccess);
    Cache().Modify(RegistryFileName(kind), kind, [&](TKeys& keys) {
        for (auto it = keys.begin(); it != keys.end();) {
            if (it->first == lower || it->first.rfind(lower + "\\", 0) == 0) {
                it = keys.erase(it);
                found = true;
            } else {
                ++it;
            }
        }
        return found;
    });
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
        for (auto it = layer->lower_bound(prefix); it != layer->end() && it->first.rfind(prefix, 0) == 0; ++it) {
            const std::string rest = it->second.Path.substr(prefix.size());
            const std::string child = rest.substr(0, rest.find('\\'));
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

bool TRegistry::DeleteValue(const std::string& name)
{
    CheckWritable(name);
    bool found = false;
    const TRegistryFileKind kind = WriteFile(FRoot, FAccess);
    Cache().Modify(RegistryFileName(kind), kind, [&](TKeys& keys) {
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
    if (v->Type == REG_SZ || v->Type == REG_EXPAND_SZ || v->Type == REG_MULTI_SZ)
        return static_cast<int>(v->Data.size()) + 1;
    return static_cast<int>(v->Data.size());
}

std::string TRegistry::ReadString(const std::string& name) const
{
    const TView view = LoadView(FRoot, FAccess);
    const TValue* v = FKeyOpen ? FindViewValue(view, FCurrentPath, name) : nullptr;
    if (!v)
        return std::string();
    if (v->Type != REG_SZ && v->Type != REG_EXPAND_SZ)
        InvalidType(name);
    return v->Data;
}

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
    const bool text = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
    if (text && !(type == REG_SZ && Printable(data)) && DecodeTextValue(type, EncodeTextValue(type, data)) != data)
        throw ERegistryException("Failed to set data for '" + name +
                                 "': the text holds a zero character or bytes that are not UTF-8");
    const TRegistryFileKind kind = WriteFile(FRoot, FAccess);
    Cache().Modify(RegistryFileName(kind), kind, [&](TKeys& keys) {
        TKey& key = EnsureKey(keys, FCurrentPath);
        if (TValue* v = FindValue(key, name)) {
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
    while (i < v->Data.size()) {
        size_t z = v->Data.find('\0', i);
        if (z == std::string::npos)
            z = v->Data.size();
        out.push_back(v->Data.substr(i, z - i));
        i = z + 1;
    }
    return out;
}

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

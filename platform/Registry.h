#pragma once
// The key store that stands in for the system registry: typed values in a
// hierarchy of keys, one text file per scope in the registry export format.
//
// HKEY_CURRENT_USER is the file "user.reg" in UserConfigDir(). The machine
// scope HKEY_LOCAL_MACHINE is the file "machine.reg" in the installation
// folder (ProgramDir(); $HALVERN_HOME when that is set, so tests run
// isolated); the program only reads it. What the program writes under the
// machine scope goes to "machine-overlay.reg" in UserConfigDir(), which is
// read over the machine file. Keys and value names compare ignoring case.
// Every write re-reads the file, changes it and replaces it atomically under
// a file lock, so two processes never lose each other's values.
#include "platform/Exception.h"

#include <cstdint>
#include <string>
#include <vector>

HV_DECLARE_EXCEPTION(ERegistryException, Exception);

enum TRootKey { rkCurrentUser, rkLocalMachine };
inline constexpr TRootKey HKEY_CURRENT_USER = rkCurrentUser;
inline constexpr TRootKey HKEY_LOCAL_MACHINE = rkLocalMachine;

// How the machine scope is reached. raDefault reads the machine file with the
// user's overlay over it and writes to the overlay; raMachineOnly reads the
// machine file alone and never writes (plug-in paths and feed registrations
// come only from there); raInstall reads and writes the machine file itself,
// for installation and self-registration. The user scope ignores it.
enum TRegistryAccess { raDefault, raMachineOnly, raInstall };

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary, rdMultiString, rdInt64 };

enum TRegistryFileKind { rfUser, rfMachine, rfMachineOverlay };
// Full name of one of the three files.
std::string RegistryFileName(TRegistryFileKind kind);

class TRegistry {
public:
    explicit TRegistry(TRootKey root = HKEY_CURRENT_USER, TRegistryAccess access = raDefault);

    TRootKey RootKey() const { return FRoot; }
    void SetRootKey(TRootKey root);

    // A key starting with '\' is absolute; any other is below the open key.
    // OpenKey creates the key (and its parents) when canCreate is set.
    bool OpenKey(const std::string& key, bool canCreate);
    bool OpenKeyReadOnly(const std::string& key);
    void CloseKey();
    const std::string& CurrentPath() const { return FCurrentPath; }

    bool KeyExists(const std::string& key) const;
    bool CreateKey(const std::string& key);
    // Deletes the key with its values and subkeys.
    bool DeleteKey(const std::string& key);
    // Names of the direct subkeys of the open key, in order.
    std::vector<std::string> GetKeyNames() const;
    bool HasSubKeys() const;

    // Values of the open key.
    std::vector<std::string> GetValueNames() const;
    bool ValueExists(const std::string& name) const;
    bool DeleteValue(const std::string& name);
    TRegDataType GetDataType(const std::string& name) const;
    int GetDataSize(const std::string& name) const; // -1 when missing

    // A missing value reads as the empty text; a value of another type raises.
    std::string ReadString(const std::string& name) const;
    void WriteString(const std::string& name, const std::string& value);
    void WriteExpandString(const std::string& name, const std::string& value);
    // The other readers raise ERegistryException when the value is missing or
    // of another type.
    int32_t ReadInteger(const std::string& name) const;
    void WriteInteger(const std::string& name, int32_t value);
    bool ReadBool(const std::string& name) const;
    void WriteBool(const std::string& name, bool value);
    double ReadFloat(const std::string& name) const; // 8 binary bytes
    void WriteFloat(const std::string& name, double value);
    double ReadDateTime(const std::string& name) const;
    void WriteDateTime(const std::string& name, double value);
    std::string ReadBinaryData(const std::string& name) const;
    void WriteBinaryData(const std::string& name, const void* data, size_t size);
    // Texts separated by zero bytes in one value.
    std::vector<std::string> ReadMultiString(const std::string& name) const;
    void WriteMultiString(const std::string& name, const std::vector<std::string>& values);

private:
    std::string Resolve(const std::string& key) const;
    void CheckWritable(const std::string& name) const;
    void WriteValue(const std::string& name, uint32_t type, std::string data);

    TRootKey FRoot;
    TRegistryAccess FAccess;
    std::string FCurrentPath; // without leading '\'
    bool FKeyOpen = false;
    bool FReadOnly = false;
};

#pragma once
// A named settings store: typed values with defaults under one key of the
// key store. A value name may carry a section path ("Forms\Main\Left"): the
// sections are subkeys of the store's key. Writes go to the key store at once
// (the key is created when missing), so nothing waits for a save to be kept.
#include "platform/Registry.h"

#include <cstdint>
#include <string>

class TSettingsStore {
public:
    TSettingsStore(TRootKey root, std::string path, TRegistryAccess access = raDefault);

    TRootKey Root() const { return FRoot; }
    const std::string& Path() const { return FPath; }

    // A missing value, or one of another type, reads as the default.
    std::string ReadString(const std::string& name, const std::string& def = std::string()) const;
    int32_t ReadInteger(const std::string& name, int32_t def = 0) const;
    bool ReadBool(const std::string& name, bool def = false) const;
    double ReadFloat(const std::string& name, double def = 0) const;
    // Binary bytes; empty when missing.
    std::string ReadBinary(const std::string& name) const;

    void WriteString(const std::string& name, const std::string& value);
    void WriteInteger(const std::string& name, int32_t value);
    void WriteBool(const std::string& name, bool value);
    void WriteFloat(const std::string& name, double value);
    void WriteBinary(const std::string& name, const std::string& data);

    bool ValueExists(const std::string& name) const;
    void DeleteValue(const std::string& name);
    // Removes a section with its values and subsections.
    void EraseSection(const std::string& section);

    // Writes are kept at once; Save remains for callers that flush on close.
    void Save() {}

private:
    // Opens the value's section for reading or writing; returns the value's
    // own name through valueName.
    bool OpenFor(TRegistry& reg, const std::string& name, bool write, std::string& valueName) const;

    TRootKey FRoot;
    std::string FPath;
    TRegistryAccess FAccess;
};

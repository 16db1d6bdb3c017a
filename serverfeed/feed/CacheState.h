#pragma once
// The state file beside the history cache ("cache.ini"): an INI file of
// sections and "key=value" lines, read whole when made and written whole by
// Save (a temporary file renamed over the old one). Section and key names
// compare without regard to case; order is kept as read or added.
#include <cstdint>
#include <string>
#include <vector>

class TCacheState {
public:
    // Reads the file when it exists; lines that are neither a section nor a
    // key are dropped.
    explicit TCacheState(std::string fileName);

    const std::string& FileName() const { return FFileName; }
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def = std::string()) const;
    // The default when the value is missing or not a whole number.
    int64_t ReadInteger(const std::string& section, const std::string& key, int64_t def) const;
    double ReadFloat(const std::string& section, const std::string& key, double def) const;
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int64_t value);
    void WriteFloat(const std::string& section, const std::string& key, double value);
    std::vector<std::string> Sections() const;
    // Writes the file when anything changed since it was read or saved;
    // raises EFileError when it cannot.
    void Save();

private:
    struct TSection {
        std::string Name;
        std::vector<std::pair<std::string, std::string>> Values;
    };
    const std::string* Find(const std::string& section, const std::string& key) const;

    std::string FFileName;
    std::vector<TSection> FSections;
    bool FChanged = false;
};

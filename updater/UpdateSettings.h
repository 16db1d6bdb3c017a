#pragma once
// The machine settings of the live update. They are read from the machine
// file alone, never from the user's overlay: the key that signatures verify
// against and the folders that files go to are not the user's to move.
#include <string>
#include <vector>

namespace LiveUpdate {

inline constexpr const char* LiveUpdateKey = "SOFTWARE\\Orvel\\Live Update";
inline constexpr const char* ProductsKey = "SOFTWARE\\Orvel\\Live Update\\Products";

struct TUpdateSettings {
    std::string Server;    // "Server": https base address, ending with '/'
    std::string PublicKey; // "Public Key": the publisher's Ed25519 key, hex
    std::string CaFile;    // "CA File": certificates to trust; empty: the system's
};

TUpdateSettings ReadUpdateSettings();
// The subkeys of the products key, in order; empty when it is missing.
std::vector<std::string> InstalledProducts();

} // namespace LiveUpdate

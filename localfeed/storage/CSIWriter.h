#pragma once
// Writes a CSI folder (QMASTER and the F%03d.DTA data files), for sample
// data and test folders. The feed itself only reads CSI folders.
#include "platform/DateTime.h"

#include <cstdint>
#include <string>
#include <vector>

namespace localfeed {

struct TCSIBar {
    TDateTime Date = 0;
    uint16_t Open = 0, High = 0, Low = 0, Close = 0, Volume = 0, OpenInt = 0;
};

struct TCSISeries {
    std::string Name;  // up to 20 characters
    std::string Code1; // first part of the code, up to 6 characters
    std::string Code2; // second part, up to 2
    std::string Code3; // third part, up to 2
    std::vector<TCSIBar> Bars;
};

// Creates folder when missing and writes QMASTER and one data file per
// series, replacing files of the same names.
void WriteCSIFolder(const std::string& folder, const std::vector<TCSISeries>& series);

} // namespace localfeed

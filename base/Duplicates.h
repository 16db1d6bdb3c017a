#pragma once
#include <cstdint>

// Duplicate policy of the lists and the hash list.
enum TDuplicates : uint8_t { dupIgnore = 0, dupAccept = 1, dupError = 2 };

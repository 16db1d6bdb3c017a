#pragma once
// Types of the plug-in contract beside the basic interface (platform/Interface.h).
#include "platform/Interface.h"

#include <cstdint>

// A 32-bit Boolean: 0 false, any other value true; writers pass -1 for true.
using LongBool = int32_t;
inline constexpr LongBool LongTrue = -1;

// Window and icon handles are 32-bit ids from the handle table
// (platform/HandleTable.h), never pointers; 0 is no handle.
using HWND = uint32_t;
using HICON = uint32_t;

// Symbol visibility of the exports of a plug-in module.
#define HV_EXPORT extern "C" __attribute__((visibility("default")))

#pragma once
// Memory routines of the hash list and the storage file.
#include <cstddef>
#include <cstdint>
#include <cstring>

// A length of 0 does nothing, whatever the pointers.
inline void MoveMemory(void* dest, const void* src, size_t n)
{
    if (n)
        std::memmove(dest, src, n);
}
inline void CopyMemory(void* dest, const void* src, size_t n)
{
    if (n)
        std::memcpy(dest, src, n);
}
inline void ZeroMemory(void* dest, size_t n)
{
    if (n)
        std::memset(dest, 0, n);
}
inline void FillMemory(void* dest, size_t n, uint8_t value)
{
    if (n)
        std::memset(dest, value, n);
}
// True when the n bytes are equal.
inline bool CompareMemory(const void* a, const void* b, size_t n)
{
    return n == 0 || std::memcmp(a, b, n) == 0;
}

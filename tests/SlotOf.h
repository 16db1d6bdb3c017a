#pragma once
// Checks that an interface method sits in the virtual table slot that the
// binary contract fixes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// Slot of a virtual method in its interface's table. Under the Itanium C++
// ABI a pointer to a virtual member holds 1 + the byte offset of its entry.
template <class F>
long SlotOf(F method)
{
    struct {
        uintptr_t Ptr;
        ptrdiff_t Adj;
    } raw;
    static_assert(sizeof(method) == sizeof(raw));
    std::memcpy(&raw, &method, sizeof raw);
    return static_cast<long>((raw.Ptr - 1) / sizeof(void*));
}

#define SLOT(I, M, N) EXPECT_EQ(SlotOf(&I::M), N) << #I "." #M

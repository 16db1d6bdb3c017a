/*
 * Pins the binary layout of the parameter interfaces, so that a reordered, inserted or removed
 * method, or a changed identifier, fails here and not in a caller built against the old layout.
 */
#include "base/InternalParam.h"

#include "tests/SlotOf.h"

#include <gtest/gtest.h>
#include <cstring>

TEST(InternalParam, MethodsTakeTheirSlotsAndIdentifiers)
{
    SLOT(IInternalParam, GetDescription, 3);
    SLOT(IInternalParam, GetCategory, 4);
    SLOT(IInternalParam, IsReadOnly, 5);
    SLOT(IInternalParam, GetName, 6);
    SLOT(IInternalParam, IsVisible, 7);
    // The typed interfaces continue after the shared slots 3 to 7, each starting again at 8. Slot
    // 8 is therefore a different GetValue in each, and a caller must hold the right interface
    // before using it.
    SLOT(IInternalIntegerParam, GetValue, 8);
    SLOT(IInternalIntegerParam, SetValue, 9);
    SLOT(IInternalBooleanParam, GetValue, 8);
    SLOT(IInternalBooleanParam, SetValue, 9);
    SLOT(IInternalStringParam, GetValue, 8);
    SLOT(IInternalStringParam, SetValue, 9);
    SLOT(IInternalStringParam, HasPickList, 10);
    SLOT(IInternalStringParam, GetPickListCount, 11);
    SLOT(IInternalStringParam, GetPickListItem, 12);
    SLOT(IInternalStringParam, IsMasked, 13);
    EXPECT_EQ(GUIDToString(IInternalParam::IID), "{9C32856D-4146-44AA-A585-87A870B42BEB}");
    EXPECT_EQ(GUIDToString(IInternalIntegerParam::IID), "{4A74B715-E44F-45AF-8619-ACFF996469AE}");
    EXPECT_EQ(GUIDToString(IInternalBooleanParam::IID), "{EFD81876-8398-4822-A3A6-EA318EB5FBF2}");
    EXPECT_EQ(GUIDToString(IInternalStringParam::IID), "{118E23BE-BA0C-4664-9357-4F18A5D45DB0}");
    static_assert(sizeof(bool) == 1, "Booleans cross as one byte");
}

// A file replaced by a save (settings, workspaces, collections, caches) under
// the power-loss layer: whatever the moment of the loss and whatever reached
// the disk, the old file or the new one is there whole, and once the save
// has returned, the new one.
#include "CrashFileSystem.h"
#include "StorageTestUtil.h"

#include "platform/Exception.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>

namespace {

TEST(FileSaveCrash, APowerLossKeepsTheOldFileOrTheNewAndASaveThatReturnedLasts)
{
    TTempFolder tmp("hv-save");
    const std::string path = tmp.Path() + "/settings.ini";
    const std::vector<uint8_t> before(3000, 'o'), after(5000, 'n'); // several sectors each
    uint64_t operations = 0;
    {
        WriteFileBytes(path, before);
        TCrashFileSystem count(0);
        SaveFileAtomically(path, after.data(), after.size());
        operations = count.Operations();
    }
    ASSERT_GE(operations, 4u);
    const TCrashFileSystem::TLoss losses[] = {
        {TCrashFileSystem::lwDropped, false},     // nothing unflushed reached the disk
        {TCrashFileSystem::lwSomeSectors, false}, // part of the unflushed writes, no unflushed names
        {TCrashFileSystem::lwOtherSectors, true}, // the rest of the writes, and every name
        {TCrashFileSystem::lwSomeSectors, true},
    };
    // crashAt past the last operation: the power goes after the save returned.
    for (uint64_t crashAt = 1; crashAt <= operations + 1; ++crashAt)
        for (const TCrashFileSystem::TLoss& loss : losses) {
            WriteFileBytes(path, before);
            bool returned = false;
            {
                TCrashFileSystem fs(crashAt);
                try {
                    SaveFileAtomically(path, after.data(), after.size());
                    returned = true;
                } catch (const Exception&) {
                }
                fs.LosePower();
                fs.Materialize(loss);
            }
            const std::vector<uint8_t> found = ReadFileBytes(path);
            const std::string where = "loss before operation " + std::to_string(crashAt) + ", writes " +
                                      std::to_string(loss.Writes) + ", names " + std::to_string(loss.KeepNames);
            EXPECT_TRUE(found == before || found == after) << where << ": " << found.size() << " bytes";
            EXPECT_EQ(returned, crashAt > operations) << where;
            if (returned) {
                EXPECT_TRUE(found == after) << where << ": the save returned, so the new file must last";
            }
        }
}

} // namespace

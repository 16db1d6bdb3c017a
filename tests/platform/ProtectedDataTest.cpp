// Protected texts: a new nonce each time, opened only when unchanged, under a
// key file that only the user can read.
#include "tests/TempFolder.h"

#include "platform/Paths.h"
#include "platform/ProtectedData.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

TEST(ProtectedDataTest, TextsOpenOnlyUnchangedAndTheKeyIsPrivate)
{
    TTempHome home("hv-protect");
    const std::string p = ProtectText("s3cret pass");
    EXPECT_EQ(p.find("s3cret"), std::string::npos);
    EXPECT_NE(ProtectText("s3cret pass"), p); // a new nonce each time
    EXPECT_EQ(UnprotectText(p), "s3cret pass");
    std::string changed = p;
    changed[changed.size() / 2] = changed[changed.size() / 2] == 'A' ? 'B' : 'A';
    EXPECT_THROW(UnprotectText(changed), EProtectedDataError);
    EXPECT_THROW(UnprotectText("short"), EProtectedDataError);
    struct stat st {};
    ASSERT_EQ(::stat((UserConfigDir() + "protect.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

} // namespace

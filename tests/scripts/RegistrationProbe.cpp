// A GoogleTest program whose cases end each way a case can end, registered
// through the project's own registration in a test folder of its own: the
// registration check runs CTest there and compares its verdicts.
#include <gtest/gtest.h>

#include <cstdlib>

TEST(ProbeEach, Skips)
{
    GTEST_SKIP() << "skipped on purpose";
}

TEST(ProbeEach, ExitsEarlyWithZero)
{
    std::exit(0);
}

TEST(ProbeEach, Passes)
{
    SUCCEED();
}

TEST(ProbeAllSkip, First)
{
    GTEST_SKIP() << "skipped on purpose";
}

TEST(ProbeAllSkip, Second)
{
    GTEST_SKIP() << "skipped on purpose";
}

TEST(ProbeMixed, Passes)
{
    SUCCEED();
}

TEST(ProbeMixed, Skips)
{
    GTEST_SKIP() << "skipped on purpose";
}

TEST(ProbeEarlyExit, ExitsWithZero)
{
    std::exit(0);
}

TEST(ProbeEarlyExit, NeverRuns)
{
    SUCCEED();
}

TEST(ProbeCrash, Passes)
{
    SUCCEED();
}

TEST(ProbeCrash, Aborts)
{
    std::abort();
}

TEST(ProbePasses, First)
{
    SUCCEED();
}

TEST(ProbePasses, Second)
{
    SUCCEED();
}

TEST(ProbePasses, DISABLED_WouldFail)
{
    FAIL() << "a disabled case ran";
}

TEST(DISABLED_ProbeDisabled, WouldFail)
{
    FAIL() << "a disabled suite ran";
}

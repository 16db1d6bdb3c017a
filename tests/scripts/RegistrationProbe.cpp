// A GoogleTest program whose cases end each way a case can end, registered
// through the project's own registration in a test folder of its own: the
// registration check runs CTest there and compares its verdicts and the
// summary of the run. Built twice: the twin (HV_PROBE_TWIN) holds only a
// suite named as one of the first program's.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#ifdef HV_PROBE_TWIN

TEST(ProbeShared, Passes)
{
    SUCCEED();
}

#else

TEST(ProbeShared, Skips)
{
    GTEST_SKIP() << "skipped on purpose";
}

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

// 77 is CTest's skip code: a program's own status must never reach CTest.
TEST(ProbeEach, ExitsWith77)
{
    std::exit(77);
}

// Far longer than the probe's timeout: only the timeout ends it.
TEST(ProbeEach, Hangs)
{
    std::this_thread::sleep_for(std::chrono::seconds(120));
}

TEST(ProbeAssert, Passes)
{
    SUCCEED();
}

TEST(ProbeAssert, FailsAnAssertion)
{
    EXPECT_EQ(1, 2);
}

// GoogleTest skips the cases of a suite whose set-up failed and ends with
// status 1; its JSON report shows the skips and no failure.
class ProbeSuiteSetUp : public testing::Test {
protected:
    static void SetUpTestSuite() { FAIL() << "the suite's set-up failed on purpose"; }
};

TEST_F(ProbeSuiteSetUp, First)
{
    SUCCEED();
}

TEST_F(ProbeSuiteSetUp, Second)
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

// A crash after a skip and a failure: without a report, the output tells
// how the cases before the crash ended.
TEST(ProbeCrashAfterOthers, Skips)
{
    GTEST_SKIP() << "skipped on purpose";
}

TEST(ProbeCrashAfterOthers, FailsAnAssertion)
{
    EXPECT_EQ(1, 2);
}

TEST(ProbeCrashAfterOthers, Aborts)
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

#endif

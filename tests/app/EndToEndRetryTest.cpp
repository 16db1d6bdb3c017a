// The end-to-end harness's count of steps tried again: a case may need a
// few on a loaded machine, and fails once it needs one more.
#include "tests/app/EndToEnd.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#if defined(HV_CONSOLE_PATH) && defined(HV_RUN_SCRIPT)

TEST(HarnessRetries, ARetryPastTheBudgetFailsTheCaseThatNeededIt)
{
    for (int i = 0; i < E2ERetryBudget; ++i)
        E2ERetry("a step within the budget");
    EXPECT_NONFATAL_FAILURE(E2ERetry("one step too many"), "steps had to be tried again; the last: one step too many");
}

#endif

/*
 * Checks that listeners are called in the order they were added, and that one may remove itself
 * during its own call.
 */
#include "base/UpdateNotifier.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

TEST(UpdateNotifier, CallsInOrderAndSurvivesSelfRemoval)
{
    struct TListener : IUpdateListener {
        TListener(std::string& log, char n, TUpdateNotifier* removeFrom = nullptr)
            : Log(log), Name(n), RemoveFrom(removeFrom)
        {
        }
        void UpdateNotify() override
        {
            Log += Name;
            if (RemoveFrom)
                RemoveFrom->RemoveListener(this);
        }
        std::string& Log;
        char Name;
        TUpdateNotifier* RemoveFrom;
    };
    std::string log;
    TUpdateNotifier n;
    auto a = std::make_shared<TListener>(log, 'a');
    n.AddListener(a);
    // Removing itself drops the notifier's reference, so the object must be kept alive until
    // UpdateNotify returns, and 'c' must still get its turn.
    n.AddListener(std::make_shared<TListener>(log, 'b', &n)); // held only by the notifier
    n.AddListener(std::make_shared<TListener>(log, 'c'));
    n.Notify();
    EXPECT_EQ(log, "abc");
    n.Notify();
    EXPECT_EQ(log, "abcac");
    n.RemoveListener(a.get());
    // Only the local pointer is left, so the notifier kept no copy.
    EXPECT_EQ(a.use_count(), 1);
}

// A request freed by another thread while the connection's thread handles
// its reply stays until that reply is handled; the handling thread sees that
// the free was asked for.
#include "serverfeed/client/KvtClient.h"
#include "serverfeed/client/KvtInfoRequests.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

bool InPool(TRequestPool& pool, const TRequest* r)
{
    std::lock_guard lock(pool.Lock());
    for (const auto& p : pool.Items())
        if (p.get() == r)
            return true;
    return false;
}

TEST(RequestDispatch, AFreeFromAnotherThreadWaitsUntilTheReplyIsHandled)
{
    TKvtClient client;
    TRequestPool& pool = client.Pool();
    TRequest* handled = pool.Add(std::make_unique<TGetAddressRequest>(pool, kvt::cmdGetAddress));
    TRequest* other = pool.Add(std::make_unique<TGetAddressRequest>(pool, kvt::cmdGetAddress));
    {
        std::lock_guard lock(pool.Lock());
        pool.BeginDispatch(handled);
    }
    EXPECT_TRUE(pool.StillDispatching(handled));
    EXPECT_FALSE(pool.StillDispatching(other));
    std::thread([&] {
        pool.Free(handled);
        pool.Free(other);
    }).join();
    EXPECT_TRUE(InPool(pool, handled)) << "still read by the connection's thread";
    EXPECT_FALSE(InPool(pool, other)) << "a request not being handled goes at once";
    EXPECT_FALSE(pool.StillDispatching(handled)) << "the free was asked for";
    pool.EndDispatch();
    EXPECT_FALSE(InPool(pool, handled)) << "freed once its reply is handled";

    // Freed by the connection's thread itself while it handles it: at once,
    // and the end of the reply frees nothing more.
    TRequest* own = pool.Add(std::make_unique<TGetAddressRequest>(pool, kvt::cmdGetAddress));
    TRequest* kept = pool.Add(std::make_unique<TGetAddressRequest>(pool, kvt::cmdGetAddress));
    {
        std::lock_guard lock(pool.Lock());
        pool.BeginDispatch(own);
    }
    pool.Free(own);
    EXPECT_FALSE(InPool(pool, own));
    EXPECT_FALSE(pool.StillDispatching(own));
    pool.EndDispatch();
    EXPECT_TRUE(InPool(pool, kept));
}

} // namespace

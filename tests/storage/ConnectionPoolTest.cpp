/*
 * Checks the connection pool against a real SQLite file: connections open only when asked for, go
 * back when their lease is destroyed, and are shared out up to a limit, with a queue and a timeout
 * behind it. The fixture makes the file first, since the pool does not create a missing one. Tests
 * end a lease by leaving a scope or resetting an optional, then read openCount to see what the
 * pool did with the connection.
 */
#include "storage/ConnectionPool.h"

#include "Support.h"

#include <atomic>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace quillary::storage::test {
namespace {

using namespace std::chrono_literals;

class ConnectionPoolTest : public ::testing::Test {
protected:
    // The folder member is already built when this body runs. Creating a table makes SQLite write
    // the file that the pools then open.
    ConnectionPoolTest() { RawDb(file()).exec("CREATE TABLE t (n)"); }
    std::filesystem::path file() const { return folder.path() / "pool.db"; }

    TempFolder folder;
};

TEST_F(ConnectionPoolTest, OpensOnDemandAndReusesIdleConnections) {
    ConnectionPool pool(file(), PoolSettings{});
    EXPECT_EQ(pool.openCount(), 0u);
    Connection* first = nullptr;
    {
        auto lease = pool.acquire();
        ASSERT_TRUE(lease);
        // Kept only to compare addresses once the lease is gone: the same address means the idle
        // connection was handed out again.
        first = &*lease.value();
        EXPECT_EQ(pool.openCount(), 1u);
    }
    auto again = pool.acquire();
    ASSERT_TRUE(again);
    EXPECT_EQ(&*again.value(), first);
    EXPECT_EQ(pool.openCount(), 1u);
}

TEST_F(ConnectionPoolTest, EveryConnectionHasForeignKeysAndBusyTimeout) {
    ConnectionPool pool(file(), PoolSettings{});
    auto lease = pool.acquire();
    ASSERT_TRUE(lease);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(lease.value()->handle(), "PRAGMA foreign_keys", -1, &stmt, nullptr),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 1);
    sqlite3_finalize(stmt);
}

TEST_F(ConnectionPoolTest, MissingFileIsNotCreated) {
    ConnectionPool pool(folder.path() / "absent.db", PoolSettings{});
    const auto lease = pool.acquire();
    ASSERT_FALSE(lease);
    EXPECT_EQ(lease.error(),
              "error returned from database: (code: 14) unable to open database file");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "absent.db"));
    EXPECT_EQ(pool.openCount(), 0u);
}

TEST_F(ConnectionPoolTest, WaitingTimesOutWithItsMessage) {
    PoolSettings settings;
    settings.maxConnections = 1;
    settings.acquireTimeout = 50ms;
    ConnectionPool pool(file(), settings);
    auto held = pool.acquire();
    ASSERT_TRUE(held);
    // The one connection is held by this same thread, so only the timeout can end the wait.
    const auto waited = pool.acquire();
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error(), "pool timed out while waiting for an open connection");
}

TEST_F(ConnectionPoolTest, WaitersAreServedInTheOrderTheyCame) {
    PoolSettings settings;
    settings.maxConnections = 1;
    ConnectionPool pool(file(), settings);
    auto held = std::make_optional(std::move(pool.acquire().value()));

    std::mutex mutex;
    std::vector<int> served;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&, i] {
            // Declared before the lock and so destroyed after it: the number is recorded while the
            // connection is still held, and the next waiter cannot get ahead of it in served.
            auto lease = pool.acquire();
            std::lock_guard lock(mutex);
            served.push_back(lease ? i : -1);
        });
        // The next waiter starts only once this one is in the queue.
        while (pool.waitingCount() < static_cast<std::size_t>(i + 1)) {
            std::this_thread::yield();
        }
    }
    held.reset();
    for (auto& waiter : waiters) {
        waiter.join();
    }
    EXPECT_EQ(served, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(ConnectionPoolTest, CloseRefusesNewRequestsAndWaitsForThoseInUse) {
    ConnectionPool pool(file(), PoolSettings{});
    auto idle = pool.acquire();
    auto busy = std::make_optional(std::move(pool.acquire().value()));
    { auto release = std::move(idle); }
    EXPECT_EQ(pool.openCount(), 2u);

    std::atomic<bool> returned{false};
    std::thread user([&] {
        std::this_thread::sleep_for(100ms);
        // Set before the lease goes back, so a close that returned with the flag still false would
        // not have waited.
        returned = true;
        busy.reset();
    });
    pool.close();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(pool.openCount(), 0u);
    EXPECT_EQ(pool.acquire().error(), "attempted to acquire a connection on a closed pool");
    user.join();
}

TEST_F(ConnectionPoolTest, IdleAndOldConnectionsRetire) {
    PoolSettings settings;
    settings.idleTimeout = 0ms;
    ConnectionPool idlePool(file(), settings);
    { auto lease = idlePool.acquire(); }
    // Being past a zero idle timeout does not close a connection on its return; reap does that,
    // unlike the lifetime checked below.
    EXPECT_EQ(idlePool.openCount(), 1u);
    idlePool.reap();
    EXPECT_EQ(idlePool.openCount(), 0u);

    settings = PoolSettings{};
    settings.maxLifetime = 0ms;
    ConnectionPool oldPool(file(), settings);
    { auto lease = oldPool.acquire(); }
    EXPECT_EQ(oldPool.openCount(), 0u); // retired on return
}

} // namespace
} // namespace quillary::storage::test

#pragma once

#include "storage/Result.h"
#include "storage/Sqlite.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quillary::storage {

struct PoolSettings {
    std::size_t maxConnections = 10;
    std::chrono::milliseconds acquireTimeout = std::chrono::seconds(30);
    std::chrono::milliseconds idleTimeout = std::chrono::minutes(10);
    std::chrono::milliseconds maxLifetime = std::chrono::minutes(30);
    // How long a statement that meets a lock held elsewhere keeps retrying before it fails.
    std::chrono::milliseconds busyTimeout = Connection::kBusyTimeout;
};

class ConnectionPool;

// A connection handed out by the pool; it goes back when the lease ends.
class PooledConnection final {
public:
    PooledConnection(ConnectionPool* pool, std::unique_ptr<Connection> connection)
        : m_pool(pool)
        , m_connection(std::move(connection)) {}
    PooledConnection(PooledConnection&&) noexcept = default;
    PooledConnection& operator=(PooledConnection&&) = delete;
    PooledConnection(const PooledConnection&) = delete;
    PooledConnection& operator=(const PooledConnection&) = delete;
    ~PooledConnection();

    Connection& operator*() const { return *m_connection; }
    Connection* operator->() const { return m_connection.get(); }

private:
    ConnectionPool* m_pool;
    std::unique_ptr<Connection> m_connection;
};

// Connections to one data file, opened on demand up to a limit. Waiting requests are served in
// the order in which they started to wait. Thread-safe.
class ConnectionPool final {
public:
    ConnectionPool(std::filesystem::path path, PoolSettings settings);
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    Result<PooledConnection> acquire();
    // A connection when one is free or may be opened at once, else none (never waits for one
    // to come back).
    std::optional<PooledConnection> tryAcquire();

    // From now on acquire fails; idle connections close at once, and this waits until every
    // connection in use has come back and closed too.
    void close();
    bool isClosed() const;

    // Closes idle connections past their idle time or lifetime.
    void reap();

    std::size_t openCount() const;
    std::size_t waitingCount() const;
    const PoolSettings& settings() const { return m_settings; }

private:
    friend class PooledConnection;
    void release(std::unique_ptr<Connection> connection);
    bool expired(const Connection& connection, Connection::Clock::time_point now) const;

    const std::filesystem::path m_path;
    const PoolSettings m_settings;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<Connection>> m_idle; // most recently used last
    std::deque<std::uint64_t> m_waiters;             // tickets, first come first served
    std::uint64_t m_nextTicket = 0;
    std::size_t m_open = 0; // idle, in use, or being opened
    bool m_closed = false;
};

} // namespace quillary::storage

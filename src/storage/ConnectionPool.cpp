/*
 * Lends out connections to one data file and takes them back when their leases end. acquire()
 * queues a ticket and, once first in line, reuses an idle connection or opens another. A lease's
 * destructor passes its connection to release(), which puts it back among the idle ones or closes
 * it. One mutex guards the idle list, the queue and the open count, while slow work on connections
 * runs mostly outside it. The count falls after a connection has closed, and close() relies on
 * that when it waits for zero.
 */
#include "storage/ConnectionPool.h"

#include "storage/Messages.h"

#include <algorithm>
#include <sqlite3.h>

namespace quillary::storage {

PooledConnection::~PooledConnection() {
    // A lease that was moved from holds null and gives nothing back, so a connection returns once.
    if (m_connection) {
        m_pool->release(std::move(m_connection));
    }
}

ConnectionPool::ConnectionPool(std::filesystem::path path, PoolSettings settings)
    : m_path(std::move(path))
    , m_settings(settings) {
}

ConnectionPool::~ConnectionPool() {
    // Blocks until outstanding leases have ended, so their pool pointers stay valid. A thread
    // still holding a lease must not destroy the pool, or the wait never ends.
    close();
}

bool ConnectionPool::expired(const Connection& connection,
                             Connection::Clock::time_point now) const {
    // Reaching either limit is enough: with the default settings, a connection opened 30 minutes
    // ago is expired even if it was used a second ago.
    return now - connection.openedAt() >= m_settings.maxLifetime ||
           now - connection.lastUsed() >= m_settings.idleTimeout;
}

std::optional<PooledConnection> ConnectionPool::tryAcquire() {
    {
        std::lock_guard lock(m_mutex);
        // Refusing while others wait keeps a newcomer from jumping the queue.
        if (m_closed || !m_waiters.empty() ||
            (m_idle.empty() && m_open >= m_settings.maxConnections)) {
            return std::nullopt;
        }
    }
    auto lease = acquire();
    if (!lease) {
        return std::nullopt;
    }
    return std::move(lease).value();
}

Result<PooledConnection> ConnectionPool::acquire() {
    std::unique_lock lock(m_mutex);
    if (m_closed) {
        return Error{std::string(messages::kPoolClosed)};
    }
    // Fixed once, so retries after an unusable connection share the same time allowance.
    const auto deadline = std::chrono::steady_clock::now() + m_settings.acquireTimeout;
    const std::uint64_t ticket = m_nextTicket++;
    m_waiters.push_back(ticket);
    const auto leaveQueue = [&] {
        m_waiters.erase(std::find(m_waiters.begin(), m_waiters.end(), ticket));
        m_changed.notify_all();
    };
    // Gives back a slot that turned out unusable; called without the lock.
    const auto dropSlot = [&] {
        // Leaves the lock held, as the loop's next round expects.
        lock.lock();
        --m_open;
        m_changed.notify_all();
    };

    for (;;) {
        if (m_closed) {
            leaveQueue();
            return Error{std::string(messages::kPoolClosed)};
        }
        // With a limit of 10 and 10 open, the first in line needs an idle connection; with 9 open
        // and none idle, it may open the tenth.
        if (m_waiters.front() == ticket &&
            (!m_idle.empty() || m_open < m_settings.maxConnections)) {
            std::unique_ptr<Connection> idle;
            if (!m_idle.empty()) {
                // Taking the most recently used one lets the others age towards the idle timeout.
                idle = std::move(m_idle.back());
                m_idle.pop_back();
            } else {
                // Reserved before unlocking, so threads opening at the same time cannot exceed the
                // limit together.
                ++m_open;
            }
            // Checking, closing and opening connections happen outside the lock.
            leaveQueue();
            lock.unlock();
            if (idle) {
                bool usable = false;
                try {
                    usable = !expired(*idle, Connection::Clock::now()) && idle->ping();
                } catch (...) {
                }
                if (usable) {
                    return PooledConnection(this, std::move(idle));
                }
                // Closed before its slot is given up, so the count never runs below what is really
                // open.
                idle.reset();
                dropSlot();
                m_waiters.push_front(ticket); // still first in line: look again
                continue;
            }
            try {
                auto opened = Connection::open(m_path, m_settings.busyTimeout);
                if (opened) {
                    return PooledConnection(this, std::move(opened).value());
                }
                dropSlot();
                return std::move(opened).takeError();
            } catch (const std::exception& e) {
                dropSlot();
                return Error{messages::io(e.what())};
            }
        }
        if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= deadline) {
            // Leaving wakes the others, since the next ticket may now be first and able to
            // proceed.
            leaveQueue();
            return Error{std::string(messages::kPoolTimedOut)};
        }
    }
}

void ConnectionPool::release(std::unique_ptr<Connection> connection) {
    // A transaction left open would swallow the work of whoever takes the connection next.
    if (!sqlite3_get_autocommit(connection->handle())) {
        sqlite3_exec(connection->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    connection->touch();
    {
        std::lock_guard lock(m_mutex);
        if (!m_closed &&
            Connection::Clock::now() - connection->openedAt() < m_settings.maxLifetime) {
            m_idle.push_back(std::move(connection));
            // Wakes all waiters because only the front ticket may act; waking a single one could
            // pick the wrong thread.
            m_changed.notify_all();
            return;
        }
    }
    connection.reset(); // closed outside the lock, and before close() may return
    std::lock_guard lock(m_mutex);
    --m_open;
    m_changed.notify_all();
}

void ConnectionPool::close() {
    std::vector<std::unique_ptr<Connection>> idle;
    std::unique_lock lock(m_mutex);
    m_closed = true;
    idle.swap(m_idle);
    lock.unlock();
    const std::size_t count = idle.size();
    idle.clear();
    lock.lock();
    // Lowered after the idle connections have closed. A repeated call finds none, subtracts 0 and
    // just waits.
    m_open -= count;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_open == 0; });
}

bool ConnectionPool::isClosed() const {
    std::lock_guard lock(m_mutex);
    return m_closed;
}

void ConnectionPool::reap() {
    std::vector<std::unique_ptr<Connection>> retired;
    {
        std::lock_guard lock(m_mutex);
        const auto now = Connection::Clock::now();
        // Stable, so the survivors keep their order and the most recently used stays last.
        auto keep = std::stable_partition(m_idle.begin(), m_idle.end(),
                                          [&](const auto& c) { return !expired(*c, now); });
        std::move(keep, m_idle.end(), std::back_inserter(retired));
        m_idle.erase(keep, m_idle.end());
    }
    if (retired.empty()) {
        return;
    }
    const std::size_t count = retired.size();
    retired.clear();
    // Until this point the retired connections still count as open, which holds back a concurrent
    // close().
    std::lock_guard lock(m_mutex);
    m_open -= count;
    m_changed.notify_all();
}

std::size_t ConnectionPool::openCount() const {
    std::lock_guard lock(m_mutex);
    return m_open;
}

std::size_t ConnectionPool::waitingCount() const {
    std::lock_guard lock(m_mutex);
    return m_waiters.size();
}

} // namespace quillary::storage

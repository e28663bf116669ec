#pragma once

#include "Fixtures.h"
#include "state/Mirror.h"
#include "state/Store.h"
#include "state/Synchroniser.h"
#include "storage/Migrations.h"
#include "storage/Support.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace quillary::state::test {

using storage::test::ManualExecutor;
using storage::test::RawDb;
using storage::test::TempFolder;

// One run of the program's state side on a real data folder: the service, the mirror, the
// store and the synchroniser, with answers delivered when the test pumps them.
class Session {
public:
    Session(const std::filesystem::path& folder, bool withDatabase = true)
        : m_service(storage::programMigrations(), std::ref(m_executor),
                    storage::test::optionsFor(folder))
        , m_mirror(folder, [this](const std::string& line) { diagnostics.push_back(line); })
        , store(env.env())
        , sync(store, withDatabase ? &m_service : nullptr, m_mirror, std::ref(m_executor),
               [this](const std::string& line) { diagnostics.push_back(line); }) {
        sync.setStatementObserver(
            [this](const std::string& query) { statements.push_back(query); });
        sync.start();
        pumpUntil([this] { return !store.state().isLoading; });
    }
    ~Session() { close(); }

    // Delivers answers until `ready` holds.
    template <typename Ready> void pumpUntil(Ready ready) {
        for (int i = 0; i < 20000 && !ready(); ++i) {
            if (m_executor.runAll() == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        ASSERT_TRUE(ready());
    }

    // Everything asked so far has landed and been answered, and the mirror is on disk.
    void settle() {
        // Statements wait for the copy that holds their changes; answers bring more copies.
        pumpUntil([this] {
            m_mirror.flush();
            m_executor.runAll();
            return sync.settled() || sync.waitingForCopy();
        });
        bool done = false;
        m_service.select(std::string(storage::kMainDatabase), "SELECT 1", storage::Json::array(),
                         [&done](storage::Result<storage::Rows>) { done = true; });
        pumpUntil([&] { return done; });
        m_executor.runAll();
        m_mirror.flush();
    }

    // Delivers what the service and the mirror answered so far, once.
    void deliver() { m_executor.runAll(); }
    Mirror& mirror() { return m_mirror; }

    void close() {
        if (m_closed) {
            return;
        }
        m_closed = true;
        sync.flush();
        settle();
        m_mirror.flush();
        m_service.shutdown();
        m_executor.runAll();
    }

    std::size_t count(const char* query) const {
        return static_cast<std::size_t>(std::count(statements.begin(), statements.end(), query));
    }

    std::vector<std::string> statements;
    std::vector<std::string> diagnostics;

private:
    ManualExecutor m_executor;
    storage::DatabaseService m_service;
    Mirror m_mirror;

public:
    TestEnv env;
    AppProvider store;
    Synchroniser sync;

private:
    bool m_closed = false;
};

} // namespace quillary::state::test

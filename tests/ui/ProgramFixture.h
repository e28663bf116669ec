/*
 * Builds the working program around a given data folder, shows its window and waits until the
 * store has finished loading. Changes made in the window go through the store to the synchroniser
 * and from there to the database service and the mirror; a save failure comes back to the window
 * as the banner's text. The query helpers start an asynchronous select and run the event loop
 * until its callback has fired, so a test reads them like plain functions. Taking the program
 * apart follows a fixed order, and building a second one on the same folder shows what was really
 * stored.
 */
#pragma once

// The window's root layout over the real store, synchroniser, mirror and database service in a
// data folder, wired as the program wires them, for tests that follow a change from the window
// into the data file.

#include "state/Mirror.h"
#include "state/Synchroniser.h"
#include "storage/Migrations.h"
#include "ui/QtExecutor.h"
#include "ui/frame/RootLayout.h"
#include "ui/widgets/SaveBanner.h"

#include <QTest>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace quillary::ui {

struct Program {
    explicit Program(const std::filesystem::path& folder) {
        storage::DatabaseService::Options options;
        // Captures the folder by value, because the service may ask for it after the constructor's
        // reference has gone.
        options.dataFolder = [folder]() -> storage::Result<std::filesystem::path> {
            return folder;
        };
        options.pool.maxConnections = 1; // a setting made through it holds for every request
        service = std::make_unique<storage::DatabaseService>(storage::programMigrations(),
                                                             qtExecutor(&context), options);
        mirror = std::make_unique<state::Mirror>(folder, [](const std::string&) {});
        mirror->setRetryDelay(std::chrono::milliseconds(50));
        sync = std::make_unique<state::Synchroniser>(
            store, service.get(), *mirror, qtExecutor(&context), [](const std::string&) {});
        root = std::make_unique<RootLayout>(store);
        // As the program wires them.
        sync->setSaveStateHandler(
            [this](const std::optional<std::string>& cause) { root->setSaveFailure(cause); });
        // Ignores the delay asked for and retries after 50 ms to keep tests short. With context as
        // receiver, a timer still pending when it is destroyed never fires.
        sync->setScheduler([this](std::chrono::milliseconds, std::function<void()> retry) {
            QTimer::singleShot(50, &context, std::move(retry));
        });
        root->resize(1400, 1000);
        root->show();
        // Started after both handlers are set, so that a failure during the first load already has
        // somewhere to go.
        sync->start();
        // An EXPECT, because gtest's ASSERT macros return from the function and cannot be used in
        // a constructor.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !store.state().isLoading; }, 10000));
    }
    // The order matters. The save-state handler uses root, so it is cleared right after the window
    // goes and before flush() can report anything; the service stops last because the flush still
    // needs it.
    ~Program() {
        root.reset();
        sync->setSaveStateHandler({});
        sync->setScheduler({});
        sync->flush();
        service->shutdown();
    }

    QString banner() const { return root->saveBanner()->text(); }
    // Gives -1 when the query fails or times out, which no real count can be mistaken for.
    int rows() const {
        bool done = false;
        int count = -1;
        service->select(std::string(storage::kMainDatabase), "SELECT count(*) AS n FROM entries",
                        storage::Json::array(), [&](storage::Result<storage::Rows> r) {
                            if (r && !r.value().empty()) {
                                count = static_cast<int>(r.value()[0].at("n").get<double>());
                            }
                            done = true;
                        });
        // The callback writes to locals by reference, so the function must not return before it
        // has run.
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
        return count;
    }

    // The first value of the first row `query` gives, as text ("" for none).
    std::string text(const std::string& query) const {
        bool done = false;
        std::string value;
        service->select(std::string(storage::kMainDatabase), query, storage::Json::array(),
                        [&](storage::Result<storage::Rows> r) {
                            if (r && !r.value().empty() && !r.value()[0].empty()) {
                                const auto& v = r.value()[0].begin().value();
                                // Numbers are read as integers, so 1.5 would come back as "1";
                                // null and other kinds give the empty string.
                                value = v.is_string()   ? v.get<std::string>()
                                        : v.is_number() ? std::to_string(v.get<long long>())
                                                        : std::string();
                            }
                            done = true;
                        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
        return value;
    }

    // Declared first so that it outlives the members below, whose executors and timers are bound
    // to it.
    QObject context;
    state::AppProvider store;
    std::unique_ptr<storage::DatabaseService> service;
    std::unique_ptr<state::Mirror> mirror;
    std::unique_ptr<state::Synchroniser> sync;
    std::unique_ptr<RootLayout> root;
};

} // namespace quillary::ui

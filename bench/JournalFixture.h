#pragma once

#include "state/Mirror.h"
#include "state/Store.h"
#include "state/Synchroniser.h"
#include "storage/DatabaseService.h"

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>

namespace quillary::bench {

// An executor whose tasks run when the benchmark pumps it, on the pumping thread.
class Queue final {
public:
    void operator()(std::function<void()> task);
    void pumpUntil(const std::function<bool()>& ready);

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
};

// A data folder holding a migrated data file with `entries` entries, 20 projects and 500 log
// records, made once per size under the system's temporary folder and kept between runs.
const std::filesystem::path& journalFolder(std::size_t entries);

// The same folder with the mirror a previous run left beside the data file; the folder.
const std::filesystem::path& journalWithMirror(std::size_t entries);

// Runs `work` in a child process and waits for it: this process stays as it was, so whatever
// `work` allocates never lands in a heap a later measurement would reuse. False when the child
// could not be made or did not end well.
bool inChild(const std::function<void()>& work);

// One start of the state side in `folder`: service, mirror, store, synchroniser.
struct Running {
    explicit Running(const std::filesystem::path& folder);
    // Runs the start-up load and returns once "SET_LOADING" false has been dispatched.
    void load();
    // Stores everything and waits until the database has confirmed it, so that the copy of the
    // journal is left unmarked.
    void settle();

    Queue queue;
    storage::DatabaseService service;
    state::Mirror mirror;
    state::AppProvider store;
    state::Synchroniser sync;
};

} // namespace quillary::bench

#pragma once

#include "state/Arena.h"
#include "state/Mirror.h"
#include "state/SqlDatabase.h"
#include "state/Store.h"
#include "state/Warmer.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

namespace quillary::state {

namespace sql {
class EntryRows;
class ProjectRows;
} // namespace sql

// The last written version of one record list, with an index by id kept up to date as it
// changes, and the comparison that finds what a new version of the list changed.
template <typename Record> class ListSnapshot final {
public:
    using Ptr = std::shared_ptr<const Record>;
    using List = std::vector<Ptr>;

    struct Changes {
        // Records to write, in list order; `second` is true for a record new to the list.
        std::vector<std::pair<Ptr, bool>> written;
        List deleted; // in the order of the old list
        bool empty() const { return written.empty() && deleted.empty(); }
    };

    void reset(Shared<List> list);
    // What `current` changed against the snapshot; `current` becomes the snapshot.
    Changes adopt(const Shared<List>& current);

private:
    void buildIndex();

    Shared<List> m_list = std::make_shared<const List>();
    std::unordered_map<std::string, Ptr> m_index; // by id; built on first need
    bool m_indexed = false;
};

// Keeps the store and storage in step: fills the store at start-up from the database (or from
// the mirror when the database cannot be used), then writes every change of the entries and
// projects to the database and the whole stored state to the mirror.
//
// Lives on the interface thread; the service answers there through its executor.
class Synchroniser final {
public:
    using Diagnostic = Mirror::Diagnostic;

    // `service` may be null: then there is no database and the mirror is all there is.
    Synchroniser(AppProvider& store, storage::DatabaseService* service, Mirror& mirror,
                 storage::Executor executor, Diagnostic diagnostic);
    ~Synchroniser();
    Synchroniser(const Synchroniser&) = delete;
    Synchroniser& operator=(const Synchroniser&) = delete;

    // Opens the database and runs the start-up load; "SET_LOADING" false ends it.
    void start();

    // Brings the mirror up to the current state and waits until it is on disk, and sends what
    // waited for it; for the exit.
    void flush();
    // Whether every change asked for so far has been answered by storage.
    bool settled() const;
    // Whether changes wait for a copy of the state that could not be written (they go with the
    // next copy that is, or at the exit).
    bool waitingForCopy() const;

    bool databaseOpen() const { return m_db.has_value(); }
    // Told of every statement this sends, before it goes (for diagnostics and tests).
    void setStatementObserver(std::function<void(const std::string&)> observer) {
        m_observer = std::move(observer);
    }
    bool databaseInUse() const { return m_inUse; }

    // Told, once per burst of failures, when a change could not be saved (the database or the
    // local copy refused it), with the cause. The change stays in the marked local copy.
    void setSaveFailedHandler(std::function<void(const std::string& cause)> handler) {
        m_onSaveFailed = std::move(handler);
    }

private:
    struct Loaded;
    void onDatabaseLoaded(storage::Result<SqlDatabase> db);
    // Where the start-up reads put their rows, shared with the threads that fill them.
    struct ReadTargets {
        std::shared_ptr<sql::EntryRows> entries;
        std::shared_ptr<sql::EntryRows> laterEntries;
        std::shared_ptr<sql::ProjectRows> projects;
    };
    // Sends the start-up reads (from the thread that opened the database).
    static void readJournal(const SqlDatabase& db, std::weak_ptr<Synchroniser*> weak,
                            const ReadTargets& targets);
    void readMirror(bool tagsOnly);
    void maybeFinishLoad();
    void finishFromDatabase();
    void finishFromMirror();
    void dispatchCustomTags(const std::vector<std::string>& tags);
    void onStateChanged(const AppState& previous, const AppState& current);
    // Compares the lists with the snapshots and gathers the statements that store the changes;
    // whether the copy was written (the statements then wait for it).
    bool run(const AppState& state);
    void writeMirror(const AppState& state);
    // Gathers a statement into the transaction of the dispatch being handled, or sends it at
    // once in one of its own outside a dispatch or when `alone` (a reply's own statement). A record
    // write (`counted`) is tracked until answered: the mirror's mark comes off only once the
    // database has confirmed everything.
    void issue(const char* query, storage::Json values,
               SqlDatabase::Done<storage::ExecuteResult> done = {}, bool counted = false,
               bool alone = false);
    // Queues what was gathered as one transaction; with `afterCopy` it is sent once the local
    // copy holding its changes (and the mark) is settled, so a copy never holds less than the
    // database and a copy holding more is always marked.
    void queueGathered(bool afterCopy);
    void onCopySettled(std::uint64_t copy, const std::optional<std::string>& error);
    void sendReady();
    void onWriteAnswered(const std::optional<std::string>& failure);
    void reportFailure(const std::string& cause);
    void watchStorage(AppProvider::Stored done);
    void settleWatchers();
    template <typename Record> void write(const std::shared_ptr<const Record>& record, bool insert);

    AppProvider& m_store;
    storage::DatabaseService* m_service;
    Mirror& m_mirror;
    storage::Executor m_executor;
    Diagnostic m_diagnostic;
    std::function<void(const std::string&)> m_observer;

    std::optional<SqlDatabase> m_db;
    bool m_inUse = false;
    bool m_unsynced = false;       // the mirror holds changes the database lacks
    bool m_writeFailed = false;    // a write of records failed: the mirror keeps its mark
    std::size_t m_outstanding = 0; // record writes sent and not yet answered
    int m_subscription = -1;
    std::shared_ptr<Synchroniser*> m_self; // replies that outlive this find it gone

    struct Transaction {
        std::uint64_t id = 0;
        std::vector<storage::DatabaseService::Statement> statements;
        std::vector<SqlDatabase::Done<storage::ExecuteResult>> replies;
        std::uint64_t afterCopy = 0; // the copy of the state it waits for (0: none)
    };
    Transaction m_gathering;
    std::deque<Transaction> m_queue; // sent in order, each once it is ready
    std::uint64_t m_nextTransaction = 0;
    std::uint64_t m_copiesAsked = 0;   // copies of the state asked of the mirror
    std::uint64_t m_copiesSettled = 0; // of which settled, stored or not
    std::uint64_t m_copiesStored = 0;  // the newest stored: what waits for it may go
    struct Watcher {
        std::uint64_t copies;
        std::optional<std::string> error;
        AppProvider::Stored done;
    };
    std::vector<Watcher> m_watchers;
    std::function<void(const std::string&)> m_onSaveFailed;
    bool m_failureReported = false; // in this burst of failures

    std::unique_ptr<Loaded> m_loaded;
    std::optional<ArenaWarmup> m_arenaWarmup; // while the load builds records
    MirrorContent m_written; // what the mirror was last asked to hold
    std::thread m_reader;
    ListSnapshot<Entry> m_entries;
    ListSnapshot<Project> m_projects;
    Warmer m_warmer; // last: stops before the rest goes
};

} // namespace quillary::state

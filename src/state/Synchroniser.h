#pragma once

#include "state/Arena.h"
#include "state/Mirror.h"
#include "state/SqlDatabase.h"
#include "state/Store.h"
#include "state/Warmer.h"

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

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
    // What the start-up load kept aside, if anything: the local copy it could not read (its
    // name, and whether it was another kind of file), with whether the journal then came up
    // empty (nothing could refill an empty data file); and a change log it could not trust
    // whole.
    struct KeptAside {
        std::string file; // empty when only a log was kept
        bool journalEmpty = false;
        bool foreign = false;
        std::optional<Mirror::ReadResult::KeptLog> log;
    };
    const std::optional<KeptAside>& keptAside() const { return m_keptAside; }
    // Told of every statement this sends, before it goes (for diagnostics and tests).
    void setStatementObserver(std::function<void(const std::string&)> observer) {
        m_observer = std::move(observer);
    }
    bool databaseInUse() const { return m_inUse; }

    // Told when changes stop being saved (the local copy or the database refused them), with
    // the cause, and again with nothing once everything asked for is saved again. Meanwhile the
    // changes wait in memory and are tried again.
    using SaveState = std::function<void(const std::optional<std::string>& cause)>;
    void setSaveStateHandler(SaveState handler) { m_onSaveState = std::move(handler); }
    // Why changes are not being saved now, if they are not.
    const std::optional<std::string>& saveFailure() const { return m_reportedFailure; }
    // Whether some change made this run is not yet on disk anywhere (the local copy holding it
    // has not been written): closing now would lose it.
    bool unsavedChanges() const { return m_copiesStored < m_copiesAsked; }

    // Runs `retry` after `delay` on the interface thread; without one, database writes that
    // failed are not tried again during the run (the marked copy carries them to the next start).
    using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()>)>;
    void setScheduler(Scheduler scheduler) { m_schedule = std::move(scheduler); }
    static constexpr std::chrono::milliseconds kRetryDelay{3000};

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
    void noteKeptAside(const Mirror::ReadResult& read, bool journalEmpty);
    // Replaces the custom tags in the database with `tags`.
    void writeCustomTags(const std::vector<std::string>& tags);
    void onStateChanged(const AppState& previous, const AppState& current);
    // Compares the lists with the snapshots and gathers the statements that store the changes;
    // whether the copy was written (the statements then wait for it).
    bool run(const AppState& state);
    void writeMirror(const AppState& state);
    // Gathers a statement into the transaction of the dispatch being handled, or sends it at
    // once in one of its own outside a dispatch or when `alone` (a reply's own statement). A record
    // write (`counted`) is tracked until answered: the mirror's mark comes off only once the
    // database has confirmed everything.
    // A record write names its record (`dirty`, with whether it is a project), so that a failure
    // has it written again.
    struct RecordKey {
        bool project = false;
        std::string id;
    };
    void issue(const char* query, storage::Json values,
               SqlDatabase::Done<storage::ExecuteResult> done = {}, bool counted = false,
               bool alone = false, std::optional<RecordKey> record = std::nullopt);
    // Queues what was gathered as one transaction; with `afterCopy` it is sent once the local
    // copy holding its changes (and the mark) is settled, so a copy never holds less than the
    // database and a copy holding more is always marked.
    void queueGathered(bool afterCopy);
    void onCopySettled(std::uint64_t copy, const std::optional<std::string>& error);
    void sendReady();
    void onWriteAnswered(const std::optional<std::string>& failure);
    // A record whose write failed: written again, as it then stands, by the next retry.
    void markDirty(bool project, const std::string& id);
    void retryWrites();
    void reportFailure(const std::string& cause);
    void updateSaveState();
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
    SaveState m_onSaveState;
    Scheduler m_schedule;
    std::optional<std::string> m_copyFailure;     // the newest copy could not be written
    std::optional<std::string> m_databaseFailure; // a record write failed and waits for a retry
    std::optional<std::string> m_reportedFailure;
    std::unordered_set<std::string> m_dirtyEntries;
    std::unordered_set<std::string> m_dirtyProjects;
    bool m_retryScheduled = false;
    bool m_tagsDirty = false; // the custom tags failed to reach the database
    // What the database lacks of the copy while it is marked: written into the mark whenever a
    // whole copy is, since that copy's change lines no longer say it.
    std::shared_ptr<const Owed> m_owed;

    std::optional<KeptAside> m_keptAside;
    std::unique_ptr<Loaded> m_loaded;
    std::optional<ArenaWarmup> m_arenaWarmup; // while the load builds records
    MirrorContent m_written;                  // what the mirror was last asked to hold
    std::thread m_reader;
    ListSnapshot<Entry> m_entries;
    ListSnapshot<Project> m_projects;
    Warmer m_warmer; // last: stops before the rest goes
};

} // namespace quillary::state

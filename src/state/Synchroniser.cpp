#include "state/Synchroniser.h"

#include "state/Ids.h"
#include "state/Statements.h"
#include "storage/Migrations.h"

#include <unordered_set>

namespace quillary::state {

namespace {

constexpr int kRowExists = 1555; // SQLITE_CONSTRAINT_PRIMARYKEY

template <typename List>
typename List::value_type findById(const List& list, const std::string& id) {
    for (const auto& record : list) {
        if (record->id == id) {
            return record;
        }
    }
    return nullptr;
}

// Brings the records the database may lack to what the copy holds of them: one the copy holds
// takes its place in the loaded list (or joins it at its head), one the copy no longer holds
// leaves it, so that a deletion or an undone creation that was saved stays so. Every other
// record stays as the database holds it. With `everything`, each record of the copy that
// differs from the database's is owed too. Nothing leaves unless `mayLeave`: a copy read only in
// part cannot tell a deleted record from one it could not read.
template <typename Record>
std::shared_ptr<std::vector<std::shared_ptr<const Record>>>
carryOver(const std::vector<std::shared_ptr<const Record>>& fromDatabase,
          const std::vector<std::shared_ptr<const Record>>& fromCopy,
          const std::unordered_set<std::string>& owed, bool everything, bool mayLeave,
          std::size_t& carried) {
    std::unordered_map<std::string_view, std::size_t> position;
    position.reserve(fromDatabase.size());
    for (std::size_t i = 0; i < fromDatabase.size(); ++i) {
        position.emplace(fromDatabase[i]->id, i);
    }
    auto merged = std::make_shared<std::vector<std::shared_ptr<const Record>>>(fromDatabase);
    std::vector<std::shared_ptr<const Record>> added;
    std::unordered_set<std::string_view> inCopy;
    for (const auto& record : fromCopy) {
        inCopy.insert(record->id);
        if (!everything && !owed.count(record->id)) {
            continue;
        }
        const auto found = position.find(record->id);
        if (found == position.end()) {
            added.push_back(record);
            ++carried;
            continue;
        }
        auto& current = (*merged)[found->second];
        if (!(*current == *record)) {
            current = record;
            ++carried;
        }
    }
    if (mayLeave) {
        std::unordered_set<std::string_view> leaving;
        for (const auto& id : owed) {
            if (!inCopy.count(id) && position.count(id)) {
                leaving.insert(id);
            }
        }
        if (!leaving.empty()) {
            carried += leaving.size();
            std::erase_if(*merged,
                          [&leaving](const auto& record) { return leaving.count(record->id) > 0; });
        }
    }
    merged->insert(merged->begin(), added.begin(), added.end());
    return merged;
}

// The ids of what one comparison with the snapshot found changed.
template <typename Changes>
void noteChanged(const Changes& changes, std::unordered_set<std::string>& ids) {
    for (const auto& written : changes.written) {
        ids.insert(written.first->id);
    }
    for (const auto& record : changes.deleted) {
        ids.insert(record->id);
    }
}

} // namespace

template <typename Record> void ListSnapshot<Record>::reset(Shared<List> list) {
    m_list = std::move(list);
    m_index.clear();
    m_indexed = false;
}

template <typename Record> void ListSnapshot<Record>::buildIndex() {
    m_index.clear();
    m_index.reserve(m_list->size());
    for (const auto& record : *m_list) {
        m_index.emplace(record->id, record);
    }
    m_indexed = true;
}

template <typename Record>
typename ListSnapshot<Record>::Changes ListSnapshot<Record>::adopt(const Shared<List>& current) {
    Changes changes;
    const List& now = *current;
    const List& before = *m_list;
    // Most changes leave the two lists aligned record for record; the walk compares pointers
    // and looks records up by id only where the alignment breaks.
    std::size_t j = 0;
    std::size_t accounted = 0; // old records found again in the new list
    for (std::size_t i = 0; i < now.size(); ++i) {
        const Ptr& record = now[i];
        if (j < before.size() && before[j] == record) {
            ++j;
            ++accounted;
            continue;
        }
        if (j + 1 < before.size() && before[j + 1] == record) {
            j += 2; // before[j] left the list, or moved: settled below
            ++accounted;
            continue;
        }
        if (!m_indexed) {
            buildIndex();
        }
        const auto found = m_index.find(record->id);
        if (found == m_index.end()) {
            changes.written.emplace_back(record, true);
            continue;
        }
        ++accounted;
        if (found->second != record) {
            if (!(*found->second == *record)) {
                changes.written.emplace_back(record, false);
            }
            found->second = record; // the next walk compares against this one
        }
        if (j < before.size() && before[j]->id == record->id) {
            ++j;
        }
    }
    if (accounted < before.size()) {
        std::unordered_set<std::string_view> kept;
        kept.reserve(now.size());
        for (const auto& record : now) {
            kept.insert(record->id);
        }
        for (const auto& record : before) {
            if (!kept.count(record->id)) {
                changes.deleted.push_back(record);
            }
        }
    }

    if (m_indexed) {
        for (const auto& [record, inserted] : changes.written) {
            if (inserted) {
                m_index.emplace(record->id, record);
            }
        }
        for (const auto& record : changes.deleted) {
            m_index.erase(record->id);
        }
    }
    m_list = current;
    return changes;
}

template class ListSnapshot<Entry>;
template class ListSnapshot<Project>;

struct Synchroniser::Loaded {
    enum class Db { Pending, NotOpen, Failed, Rows } db = Db::Pending;
    int readsLeft = 4;
    std::optional<std::string> readError;
    // The entries come in two halves, read side by side; the later half joins the first once
    // both are in.
    std::shared_ptr<sql::EntryRows> entries = std::make_shared<sql::EntryRows>();
    std::shared_ptr<sql::EntryRows> laterEntries = std::make_shared<sql::EntryRows>();
    const std::string& entriesError() const {
        return entries->error().empty() ? laterEntries->error() : entries->error();
    }
    std::shared_ptr<sql::ProjectRows> projects = std::make_shared<sql::ProjectRows>();
    storage::Rows log;
    storage::Rows customTags;
    bool mirrorDone = false;
    bool mirrorFull = false;
    Mirror::ReadResult mirror;
};

Synchroniser::Synchroniser(AppProvider& store, storage::DatabaseService* service, Mirror& mirror,
                           storage::Executor executor, Diagnostic diagnostic)
    : m_store(store)
    , m_service(service)
    , m_mirror(mirror)
    , m_executor(std::move(executor))
    , m_diagnostic(std::move(diagnostic))
    , m_self(std::make_shared<Synchroniser*>(this)) {
}

Synchroniser::~Synchroniser() {
    m_self.reset();
    if (m_subscription >= 0) {
        m_store.unsubscribe(m_subscription);
    }
    m_store.env().insertLog = nullptr;
    m_store.env().clearLog = nullptr;
    m_store.setStorageWatch({});
    if (m_reader.joinable()) {
        m_reader.join();
    }
    flush();
}

void Synchroniser::flush() {
    const AppState& state = m_store.state();
    // The custom tags and the log reach the mirror with the next change of records; at the end
    // there is no next change, so they are written now rather than lost.
    if (!state.isLoading &&
        (state.customTags != m_written.customTags || state.crashLog != m_written.crashLog)) {
        writeMirror(state);
    }
    m_mirror.flush();
    // The interface thread may not take the copy's answer any more: what waited for it goes now,
    // stored or not (the database may still have room for it).
    m_copiesSettled = m_copiesAsked;
    m_copiesStored = m_copiesAsked;
    sendReady();
}

bool Synchroniser::waitingForCopy() const {
    return !m_queue.empty() && m_queue.front().afterCopy > m_copiesStored &&
           m_copiesSettled == m_copiesAsked;
}

bool Synchroniser::settled() const {
    return m_outstanding == 0 && m_queue.empty() && m_gathering.statements.empty() &&
           m_copiesSettled == m_copiesAsked;
}

void Synchroniser::writeMirror(const AppState& state) {
    m_written = MirrorContent{state.entries, state.projects, state.crashLog, state.customTags};
    const std::uint64_t copy = ++m_copiesAsked;
    std::weak_ptr<Synchroniser*> weak = m_self;
    if (!m_unsynced) {
        m_owed.reset(); // the database has everything
    }
    m_mirror.write(
        m_written, m_unsynced,
        [weak, executor = m_executor, copy](const std::optional<std::string>& error) {
            executor([weak, copy, error] {
                if (auto self = weak.lock()) {
                    (*self)->onCopySettled(copy, error);
                }
            });
        },
        m_unsynced ? (m_owed ? m_owed : std::make_shared<const Owed>()) : nullptr);
}

void Synchroniser::onCopySettled(std::uint64_t copy, const std::optional<std::string>& error) {
    m_copiesSettled = std::max(m_copiesSettled, copy);
    if (error) {
        // What waits for this copy stays: the database never gets ahead of the copy on disk.
        // The mirror tries the copy again (or a newer one), and what waits goes with it.
        m_copyFailure = *error;
        reportFailure(*error);
    } else {
        m_copiesStored = std::max(m_copiesStored, copy);
        m_copyFailure.reset();
    }
    updateSaveState();
    sendReady();
    settleWatchers();
}

void Synchroniser::start() {
    m_loaded = std::make_unique<Loaded>();
    m_arenaWarmup.emplace();
    m_subscription = m_store.subscribe([this](const AppState& previous, const AppState& current) {
        onStateChanged(previous, current);
    });
    m_store.setStorageWatch([this](AppProvider::Stored done) { watchStorage(std::move(done)); });
    std::error_code ec;
    readMirror(!std::filesystem::exists(m_mirror.pendingMark(), ec));
    if (!m_service) {
        m_loaded->db = Loaded::Db::NotOpen;
        maybeFinishLoad();
        return;
    }
    std::weak_ptr<Synchroniser*> weak = m_self;
    // The journal is asked for as soon as the file is open, on the opening thread: the
    // interface thread may still be busy building the window.
    SqlDatabase::load(
        *m_service, std::string(storage::kMainDatabase),
        [weak](storage::Result<SqlDatabase> db) {
            if (auto self = weak.lock()) {
                (*self)->onDatabaseLoaded(std::move(db));
            }
        },
        [weak,
         targets = ReadTargets{m_loaded->entries, m_loaded->laterEntries, m_loaded->projects}](
            const SqlDatabase& db) { readJournal(db, weak, targets); });
}

void Synchroniser::readMirror(bool tagsOnly) {
    if (m_reader.joinable()) {
        m_reader.join();
    }
    std::weak_ptr<Synchroniser*> weak = m_self;
    // Read off the interface thread: the copy of a large journal is large.
    m_reader = std::thread([this, weak, tagsOnly] {
        auto result = std::make_shared<Mirror::ReadResult>(m_mirror.read(tagsOnly));
        m_executor([weak, result] {
            if (auto self = weak.lock()) {
                Synchroniser& s = **self;
                s.m_loaded->mirrorFull = result->full;
                s.m_loaded->mirror = std::move(*result);
                s.m_loaded->mirrorDone = true;
                s.maybeFinishLoad();
            }
        });
    });
}

void Synchroniser::onDatabaseLoaded(storage::Result<SqlDatabase> db) {
    if (!db) {
        m_diagnostic("Failed to init DB: " + db.error());
        m_loaded->db = Loaded::Db::NotOpen;
        maybeFinishLoad();
        return;
    }
    m_db = std::move(db).value(); // the reads went out already (readJournal)
}

void Synchroniser::readJournal(const SqlDatabase& db, std::weak_ptr<Synchroniser*> weak,
                               const ReadTargets& targets) {
    // The three reads go out together; each answer counts down, the last one goes on. The
    // answers are taken on the interface thread.
    const auto answered = [weak](const std::optional<std::string>& error) {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        Loaded& loaded = *(*self)->m_loaded;
        if (error && !loaded.readError) {
            loaded.readError = error;
        }
        if (--loaded.readsLeft == 0) {
            EntryList& later = loaded.laterEntries->list();
            loaded.entries->list().insert(loaded.entries->list().end(),
                                          std::make_move_iterator(later.begin()),
                                          std::make_move_iterator(later.end()));
            later.clear();
            loaded.db = Loaded::Db::Rows;
            (*self)->maybeFinishLoad();
        }
    };
    const auto counted = [answered](storage::Result<std::size_t> r) {
        answered(r ? std::nullopt : std::optional<std::string>(r.error()));
    };
    // Records are built on the service's threads as the rows are stepped, the two halves of the
    // entries side by side.
    std::vector<storage::ReadPart> halves;
    halves.push_back({sql::kReadEntriesUpTo, storage::Json::array(),
                      [rows = targets.entries](const storage::RowView& row) { (*rows)(row); }});
    halves.push_back(
        {sql::kReadEntriesAfter, storage::Json::array(),
         [rows = targets.laterEntries](const storage::RowView& row) { (*rows)(row); }});
    db.selectEachParts(sql::kEntriesMiddle, std::move(halves), counted);
    db.selectEach(
        sql::kReadProjects, storage::Json::array(),
        [rows = targets.projects](const storage::RowView& row) { (*rows)(row); }, counted);
    db.select(sql::kReadCustomTags, storage::Json::array(),
              [weak, answered](storage::Result<storage::Rows> r) {
                  auto self = weak.lock();
                  if (self && r) {
                      (*self)->m_loaded->customTags = std::move(r).value();
                  }
                  answered(r ? std::nullopt : std::optional<std::string>(r.error()));
              });
    db.select(sql::kReadLog, storage::Json::array(),
              [weak, answered](storage::Result<storage::Rows> r) {
                  auto self = weak.lock();
                  if (self && r) {
                      (*self)->m_loaded->log = std::move(r).value();
                  }
                  answered(r ? std::nullopt : std::optional<std::string>(r.error()));
              });
}

void Synchroniser::maybeFinishLoad() {
    Loaded& loaded = *m_loaded;
    if (!loaded.mirrorDone || loaded.db == Loaded::Db::Pending) {
        return;
    }
    if (loaded.db == Loaded::Db::Rows) {
        if (loaded.readError) {
            m_diagnostic("Failed to load data: " + *loaded.readError);
            loaded.db = Loaded::Db::Failed;
        } else if (!loaded.mirrorFull && loaded.entries->list().empty() &&
                   loaded.projects->list().empty() && loaded.log.empty()) {
            // An empty database (made anew, or found empty) beside a copy that may hold the
            // journal: the whole copy is read, to be carried into it.
            loaded.mirrorDone = false;
            readMirror(false);
            return;
        } else {
            finishFromDatabase();
            return;
        }
    }
    if (!loaded.mirrorFull) {
        loaded.mirrorDone = false;
        readMirror(false); // the mirror path needs the whole copy
        return;
    }
    finishFromMirror();
}

void Synchroniser::finishFromDatabase() {
    Loaded& loaded = *m_loaded;
    const std::string& error =
        !loaded.entriesError().empty() ? loaded.entriesError() : loaded.projects->error();
    if (!error.empty()) {
        loaded.readError = error;
        loaded.db = Loaded::Db::Rows;
        maybeFinishLoad(); // reports it and goes the mirror's way
        return;
    }
    EntryList entries = std::move(loaded.entries->list());
    auto projects = std::make_shared<const ProjectList>(std::move(loaded.projects->list()));
    CrashLog log;
    log.reserve(loaded.log.size());
    for (auto& row : loaded.log) {
        log.push_back(std::make_shared<const CrashLogEntry>(sql::logFromRow(row)));
    }

    Shared<EntryList> stateEntries;
    Shared<EntryList> storedEntries; // what the database holds: the snapshot to compare with
    Shared<ProjectList> stateProjects = projects;
    // Made anew (or found empty): no records and no event log either; a journal emptied by its
    // user still holds the log of the deletions.
    const bool emptyDatabase = entries.empty() && projects->empty() && loaded.log.empty();
    if ((loaded.mirror.pending || emptyDatabase) && loaded.mirrorFull) {
        storedEntries = std::make_shared<const EntryList>(std::move(entries));
        std::size_t carried = 0;
        // An empty database takes every record of the copy; otherwise exactly what the copy
        // says the database lacks.
        const Owed& owed = loaded.mirror.owed;
        const bool everything = emptyDatabase || owed.everything;
        const bool mayLeave = loaded.mirror.copyRead && !loaded.mirror.keptAside;
        stateEntries = carryOver(*storedEntries, *loaded.mirror.content.entries, owed.entries,
                                 everything, mayLeave, carried);
        stateProjects = carryOver(*projects, *loaded.mirror.content.projects, owed.projects,
                                  everything, mayLeave, carried);
        if (carried > 0) {
            m_diagnostic("Carried " + std::to_string(carried) +
                         (loaded.mirror.pending
                              ? " records saved while the database was not in use into it"
                              : " records from the local state into an empty database"));
        }
        m_unsynced = true; // until the database has confirmed them
    }

    // From here the event log reaches the crashlog table. After a failed load the file is not
    // written at all: what it holds may be all that is left of someone's journal.
    m_store.env().insertLog = [this](const CrashLogEntry& record) {
        issue(sql::kInsertLog, sql::insertValues(record));
    };
    m_store.env().clearLog = [this] { issue(sql::kClearLog, storage::Json::array()); };

    if (stateEntries) {
        m_store.dispatch(actions::SetEntries{*stateEntries});
    } else {
        // Handed over rather than copied: a copy touches every record once more.
        m_store.dispatch(
            actions::SetEntries{{}, std::make_shared<const EntryList>(std::move(entries))});
        storedEntries = m_store.state().entries; // the same records
    }
    m_store.dispatch(actions::SetProjects{*stateProjects});
    m_store.dispatch(actions::SetCrashLog{std::move(log)});
    // The copy is written before the database: its tags are the newest, unless there was no
    // copy of ours to read them from.
    std::vector<std::string> storedTags;
    for (const auto& row : loaded.customTags) {
        if (const auto name = row.find("name"); name != row.end() && name->is_string()) {
            storedTags.push_back(name->get<std::string>());
        }
    }
    dispatchCustomTags(loaded.mirror.copyRead ? *loaded.mirror.content.customTags : storedTags);
    m_entries.reset(storedEntries);
    m_projects.reset(projects);
    m_inUse = true;
    if (*m_store.state().customTags != storedTags) {
        writeCustomTags(*m_store.state().customTags);
    }
    noteKeptAside(loaded.mirror, m_store.state().entries->empty() && projects->empty());
    m_loaded.reset();
    m_arenaWarmup.reset();
    m_store.dispatch(actions::SetLoading{false});
    m_warmer.warm(m_store.state().entries);
}

void Synchroniser::noteKeptAside(const Mirror::ReadResult& read, bool journalEmpty) {
    if (!read.keptAside && !read.keptLog) {
        return;
    }
    m_keptAside = KeptAside{read.keptAside.value_or(std::string()), journalEmpty, read.foreignCopy,
                            read.keptLog};
}

void Synchroniser::finishFromMirror() {
    const MirrorContent content = m_loaded->mirror.content;
    m_unsynced = m_loaded->mirror.pending;
    m_store.dispatch(actions::SetEntries{*content.entries});
    m_store.dispatch(actions::SetProjects{*content.projects});
    m_store.dispatch(actions::SetCrashLog{*content.crashLog});
    dispatchCustomTags(*content.customTags);
    m_entries.reset(content.entries);
    m_projects.reset(content.projects);
    m_inUse = false;
    if (m_unsynced) {
        // Still owed, and more with every change of this run.
        m_owed = std::make_shared<const Owed>(m_loaded->mirror.owed);
    }
    noteKeptAside(m_loaded->mirror, content.entries->empty() && content.projects->empty());
    m_loaded.reset();
    m_arenaWarmup.reset();
    m_store.dispatch(actions::SetLoading{false});
    m_warmer.warm(m_store.state().entries);
}

void Synchroniser::dispatchCustomTags(const std::vector<std::string>& tags) {
    for (const auto& tag : tags) {
        m_store.dispatch(actions::AddCustomTag{tag});
    }
}

void Synchroniser::writeCustomTags(const std::vector<std::string>& tags) {
    std::weak_ptr<Synchroniser*> weak = m_self;
    const auto done = [weak](storage::Result<storage::ExecuteResult> r) {
        auto self = weak.lock();
        if (self && !r) {
            (*self)->m_tagsDirty = true; // written again, as they then stand, by the retry
            (*self)->markDirty(false, {});
        }
    };
    issue(sql::kClearCustomTags, storage::Json::array(), done, true);
    for (std::size_t i = 0; i < tags.size(); ++i) {
        issue(sql::kInsertCustomTag, storage::Json::array({static_cast<std::int64_t>(i), tags[i]}),
              done, true);
    }
}

void Synchroniser::onStateChanged(const AppState& previous, const AppState& current) {
    bool copied = false;
    if (!current.isLoading && m_inUse && m_db && previous.customTags != current.customTags &&
        *previous.customTags != *current.customTags) {
        writeCustomTags(*current.customTags);
    }
    if (!current.isLoading) {
        if (previous.isLoading || previous.entries != current.entries ||
            previous.projects != current.projects) {
            copied = run(current);
        } else if (previous.customTags != current.customTags) {
            writeMirror(current); // tags live nowhere else
            copied = true;
        }
    }
    // What this action stores (its records, its event-log record) is one transaction.
    queueGathered(copied);
}

bool Synchroniser::run(const AppState& state) {
    const auto entries = m_entries.adopt(state.entries);
    const auto projects = m_projects.adopt(state.projects);
    const bool changed = !entries.empty() || !projects.empty();
    if (m_inUse && m_db) {
        // Projects first: no entry is ever stored before the project it names.
        for (const auto& [project, inserted] : projects.written) {
            write(project, inserted);
        }
        for (const auto& [entry, inserted] : entries.written) {
            write(entry, inserted);
        }
        for (const auto& entry : entries.deleted) {
            issue(sql::kDeleteEntry, storage::Json::array({entry->id}), {}, true, false,
                  RecordKey{false, entry->id});
        }
        for (const auto& project : projects.deleted) {
            issue(sql::kDeleteProject, storage::Json::array({project->id}), {}, true, false,
                  RecordKey{true, project->id});
        }
    }
    if (changed) {
        // The copy holds what the database does not yet: marked until it has confirmed it all.
        m_unsynced = true;
        auto owed = m_owed ? std::make_shared<Owed>(*m_owed) : std::make_shared<Owed>();
        noteChanged(entries, owed->entries);
        noteChanged(projects, owed->projects);
        m_owed = std::move(owed);
    } else if (m_inUse && m_unsynced && m_outstanding == 0 && !m_writeFailed) {
        m_unsynced = false; // nothing was sent, nothing is owed
    }
    writeMirror(state);
    return true;
}

void Synchroniser::issue(const char* query, storage::Json values,
                         SqlDatabase::Done<storage::ExecuteResult> done, bool counted, bool alone,
                         std::optional<RecordKey> record) {
    if (m_observer) {
        m_observer(query);
    }
    std::weak_ptr<Synchroniser*> weak = m_self;
    if (counted) {
        ++m_outstanding;
    }
    done = [weak, done = std::move(done), counted,
            record = std::move(record)](storage::Result<storage::ExecuteResult> r) {
        // Failures the reply makes good itself (a row that is already there) are healed by
        // the statement it sends; anything else leaves the database short.
        std::optional<std::string> failure;
        if (!r && r.failure().sqliteCode != kRowExists) {
            failure = r.error();
        }
        if (done) {
            done(std::move(r));
        }
        if (auto self = weak.lock()) {
            if (failure && record) {
                (*self)->markDirty(record->project, record->id);
            }
            if (counted) {
                (*self)->onWriteAnswered(failure);
            } else if (failure) {
                // An event-log record: it stays in the local copy's log.
                (*self)->m_diagnostic("Failed to save an event-log record to the database: " +
                                      *failure);
                (*self)->m_databaseFailure = *failure;
                (*self)->updateSaveState();
                (*self)->markDirty(false, {});
            }
        }
    };
    if (alone) {
        Transaction own;
        own.id = ++m_nextTransaction;
        own.statements.push_back({query, std::move(values)});
        own.replies.push_back(std::move(done));
        m_queue.push_back(std::move(own));
        sendReady();
        return;
    }
    m_gathering.statements.push_back({query, std::move(values)});
    m_gathering.replies.push_back(std::move(done));
    if (!m_store.dispatching()) {
        queueGathered(false); // outside a dispatch: it goes at once
    }
}

void Synchroniser::queueGathered(bool afterCopy) {
    if (m_gathering.statements.empty()) {
        settleWatchers();
        return;
    }
    Transaction transaction = std::exchange(m_gathering, Transaction{});
    transaction.id = ++m_nextTransaction;
    transaction.afterCopy = afterCopy ? m_copiesAsked : 0;
    m_queue.push_back(std::move(transaction));
    sendReady();
}

void Synchroniser::sendReady() {
    while (!m_queue.empty() && m_queue.front().afterCopy <= m_copiesStored && m_db) {
        Transaction transaction = std::move(m_queue.front());
        m_queue.pop_front();
        m_db->executeAll(std::move(transaction.statements), std::move(transaction.replies));
    }
}

void Synchroniser::onWriteAnswered(const std::optional<std::string>& failure) {
    --m_outstanding;
    if (failure) {
        if (!m_writeFailed) {
            m_writeFailed = true;
            m_diagnostic("Failed to save a change to the database: " + *failure);
        }
        m_databaseFailure = *failure;
    }
    if (failure || (m_unsynced && m_outstanding == 0 && !m_writeFailed)) {
        // Either the mirror now holds what the database lacks (it takes the mark), or the
        // database has caught up (the mark comes off).
        m_unsynced = m_writeFailed;
        writeMirror(m_store.state());
    }
    if (m_outstanding == 0 && !m_writeFailed && m_dirtyEntries.empty() && m_dirtyProjects.empty()) {
        m_databaseFailure.reset();
    }
    updateSaveState();
    settleWatchers();
}

void Synchroniser::markDirty(bool project, const std::string& id) {
    if (!id.empty()) {
        (project ? m_dirtyProjects : m_dirtyEntries).insert(id);
    }
    if (!m_schedule || m_retryScheduled) {
        return;
    }
    m_retryScheduled = true;
    std::weak_ptr<Synchroniser*> weak = m_self;
    m_schedule(kRetryDelay, [weak] {
        if (auto self = weak.lock()) {
            (*self)->retryWrites();
        }
    });
}

void Synchroniser::retryWrites() {
    m_retryScheduled = false;
    if (!m_db || !m_inUse) {
        return;
    }
    if (m_outstanding > 0 || !m_queue.empty()) {
        markDirty(false, {}); // once the writes under way are answered
        return;
    }
    const auto entries = std::exchange(m_dirtyEntries, {});
    const auto projects = std::exchange(m_dirtyProjects, {});
    m_writeFailed = false;
    if (std::exchange(m_tagsDirty, false)) {
        writeCustomTags(*m_store.state().customTags);
    }
    if (entries.empty() && projects.empty() && m_gathering.statements.empty()) {
        m_databaseFailure.reset();
        updateSaveState();
        settleWatchers();
        return;
    }
    // Each record as it now stands: an update that finds no row becomes an insert, and a record
    // no longer in the store leaves the database. Projects first, as in every run.
    const AppState& state = m_store.state();
    for (const auto& id : projects) {
        if (const auto project = findById(*state.projects, id)) {
            write(project, false);
        }
    }
    for (const auto& id : entries) {
        if (const auto entry = findById(*state.entries, id)) {
            write(entry, false);
        } else {
            issue(sql::kDeleteEntry, storage::Json::array({id}), {}, true, false,
                  RecordKey{false, id});
        }
    }
    for (const auto& id : projects) {
        if (!findById(*state.projects, id)) {
            issue(sql::kDeleteProject, storage::Json::array({id}), {}, true, false,
                  RecordKey{true, id});
        }
    }
    queueGathered(false);
}

void Synchroniser::reportFailure(const std::string& cause) {
    // A change waiting for this copy is not said to be saved.
    for (auto& watcher : m_watchers) {
        if (!watcher.error && watcher.copies > m_copiesStored) {
            watcher.error = cause;
        }
    }
}

void Synchroniser::updateSaveState() {
    const std::optional<std::string> now = m_copyFailure ? m_copyFailure : m_databaseFailure;
    if (now == m_reportedFailure) {
        return;
    }
    m_reportedFailure = now;
    if (m_onSaveState) {
        m_onSaveState(now);
    }
}

void Synchroniser::watchStorage(AppProvider::Stored done) {
    m_watchers.push_back(Watcher{m_copiesAsked, std::nullopt, std::move(done)});
    settleWatchers();
}

void Synchroniser::settleWatchers() {
    if (m_watchers.empty()) {
        return;
    }
    std::vector<Watcher> due;
    std::erase_if(m_watchers, [&](Watcher& watcher) {
        // Saved once the copy holding it is on disk: the database is brought up to it from
        // there, now or at the next start. While saving fails, nothing is said to be saved.
        if (watcher.copies <= m_copiesStored) {
            if (!watcher.error && m_reportedFailure) {
                watcher.error = m_reportedFailure;
            }
        } else if (!watcher.error) {
            return false;
        }
        due.push_back(std::move(watcher));
        return true;
    });
    for (auto& watcher : due) {
        if (watcher.done) {
            watcher.done(watcher.error);
        }
    }
}

namespace {

template <typename Record> struct Sql;
template <> struct Sql<Entry> {
    static constexpr const char* insert = sql::kInsertEntry;
    static constexpr const char* update = sql::kUpdateEntry;
    static const EntryList& list(const AppState& s) { return *s.entries; }
};
template <> struct Sql<Project> {
    static constexpr const char* insert = sql::kInsertProject;
    static constexpr const char* update = sql::kUpdateProject;
    static const ProjectList& list(const AppState& s) { return *s.projects; }
};

} // namespace

// A write that finds the database other than the snapshot says (an earlier insert that failed,
// a row that is already there) is followed by the statement that makes the row match the
// record as it now stands in the store, so nothing the user did is missing at the next start.
template <typename Record>
void Synchroniser::write(const std::shared_ptr<const Record>& record, bool insert) {
    std::weak_ptr<Synchroniser*> weak = m_self;
    const auto heal = [weak, id = record->id](bool asInsert) {
        auto self = weak.lock();
        if (!self || !(*self)->m_db) {
            return;
        }
        Synchroniser& s = **self;
        if (const auto current = findById(Sql<Record>::list(s.m_store.state()), id)) {
            s.issue(asInsert ? Sql<Record>::insert : Sql<Record>::update,
                    asInsert ? sql::insertValues(*current) : sql::updateValues(*current), {}, true,
                    true, RecordKey{std::is_same_v<Record, Project>, id});
        }
    };
    if (insert) {
        issue(
            Sql<Record>::insert, sql::insertValues(*record),
            [heal](storage::Result<storage::ExecuteResult> r) {
                if (!r && r.failure().sqliteCode == kRowExists) {
                    heal(false);
                }
            },
            true, false, RecordKey{std::is_same_v<Record, Project>, record->id});
    } else {
        issue(
            Sql<Record>::update, sql::updateValues(*record),
            [heal](storage::Result<storage::ExecuteResult> r) {
                if (r && r.value().rowsAffected == 0) {
                    heal(true);
                }
            },
            true, false, RecordKey{std::is_same_v<Record, Project>, record->id});
    }
}

} // namespace quillary::state

/*
 * Works out the next application state from the present one and an action, leaving the present one
 * as it was. appReducer hands the action to the matching overload of Reduce, which copies the
 * state and puts new lists in place of those that change; the other lists and records stay shared
 * between the two states. Handlers that look up a record by id go through entryAction or
 * projectAction, which return the state as it is when the id is unknown. Changes worth telling
 * pass through logged, which adds a record to the head of the event log through logEvent. Time,
 * new ids and the hooks that store or clear the log come from ReducerEnv.
 */
#include "state/Reducer.h"

#include "state/Dates.h"
#include "state/Ids.h"

#include <algorithm>
#include <unordered_set>

namespace quillary::state {

namespace {

using namespace actions;

constexpr std::string_view kInfo = "info";
// The level for a deletion refused because the entry is pinned; the other events here are logged
// as kInfo.
constexpr std::string_view kWarn = "warn";

std::string quoted(const std::string& title) {
    return "\"" + title + "\"";
}

// Gives list.size() when no record has the id, so the result must be compared with the size before
// it is used as an index. It walks the list from the start, and the first match wins.
template <typename List> std::size_t indexOf(const List& list, const std::string& id) {
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const auto& record) { return record->id == id; });
    return it == list.end() ? list.size() : static_cast<std::size_t>(it - list.begin());
}

// A changed copy of a shared record.
template <typename Record, typename Change>
std::shared_ptr<const Record> changed(const Record& record, Change&& change) {
    // The copy can be changed only inside this function; it is const once returned. States that
    // still hold the original go on seeing its old values, which is what lets them share records.
    auto copy = std::make_shared<Record>(record);
    change(*copy);
    return copy;
}

// Copies the list's pointers, not the records, so the cost is one pointer for each record. `index`
// must be below the size: it is not checked here.
template <typename List>
Shared<List> replacedAt(const List& list, std::size_t index,
                        typename List::value_type replacement) {
    auto copy = std::make_shared<List>(list);
    (*copy)[index] = std::move(replacement);
    return copy;
}

// One overload for each kind of action. Handlers read the state before the action from m_state and
// write to the copy `s` they are given, so inside a handler m_state still shows the old lists even
// after `s` has changed.
class Reduce {
public:
    Reduce(const AppState& state, const ReducerEnv& env)
        : m_state(state)
        , m_env(env) {}

    AppState operator()(const SetView& a) {
        return with([&](AppState& s) { s.view = a.view; });
    }
    AppState operator()(const SetSort& a) {
        return with([&](AppState& s) { s.sortMode = a.mode; });
    }
    AppState operator()(const SetSearch& a) {
        return with([&](AppState& s) { s.searchQuery = a.query; });
    }
    AppState operator()(const SetActiveTag& a) {
        return with([&](AppState& s) { s.activeTag = a.tag; });
    }
    AppState operator()(const SetActiveProject& a) {
        return with([&](AppState& s) { s.activeProjectId = a.projectId; });
    }
    AppState operator()(const SetEntries& a) {
        return with([&](AppState& s) {
            // A list that is already shared is taken as it is, without a copy; otherwise a new
            // list is made from the action's own entries.
            s.entries = a.shared ? a.shared : std::make_shared<EntryList>(a.entries);
        });
    }
    AppState operator()(const SetProjects& a) {
        return with([&](AppState& s) { s.projects = std::make_shared<ProjectList>(a.projects); });
    }
    AppState operator()(const SetCrashLog& a) {
        return with([&](AppState& s) { s.crashLog = std::make_shared<CrashLog>(a.records); });
    }
    AppState operator()(const SetLoading& a) {
        return with([&](AppState& s) { s.isLoading = a.loading; });
    }

    AppState operator()(const AddCustomTag& a) {
        const auto& tags = *m_state.customTags;
        // A tag already there returns the state unchanged, with nothing logged. The comparison is
        // exact, so tags that differ in case are two tags.
        if (std::find(tags.begin(), tags.end(), a.tag) != tags.end()) {
            return m_state;
        }
        return logged("ADD_TAG", "Добавлен тег: " + quoted(a.tag), kInfo, [&](AppState& s) {
            auto next = std::make_shared<std::vector<std::string>>(tags);
            next->push_back(a.tag);
            s.customTags = std::move(next);
        });
    }
    AppState operator()(const RemoveCustomTag& a) {
        return logged("REMOVE_TAG", "Удалён тег: " + quoted(a.tag), kInfo, [&](AppState& s) {
            // Only the list of custom tags changes. Entries that carry the tag keep it.
            auto next = std::make_shared<std::vector<std::string>>(*m_state.customTags);
            next->erase(std::remove(next->begin(), next->end(), a.tag), next->end());
            s.customTags = std::move(next);
        });
    }

    AppState operator()(const AddEntry& a) {
        return logged(
            "ADD_ENTRY", "Создана запись: " + quoted(a.entry->title), kInfo, [&](AppState& s) {
                auto next = std::make_shared<EntryList>();
                next->reserve(m_state.entries->size() + 1);
                // The new entry goes first and the others follow in their old order. The entry
                // stored may be a copy under another id, so the action's entry is not pushed
                // directly.
                next->push_back(withUniqueId(*m_state.entries, a.entry));
                next->insert(next->end(), m_state.entries->begin(), m_state.entries->end());
                s.entries = std::move(next);
            });
    }
    AppState operator()(const UpdateEntry& a) {
        return logged("UPDATE_ENTRY", "Обновлена запись: " + quoted(a.entry->title), kInfo,
                      [&](AppState& s) {
                          // Ids are unique: the one entry with the id is found in one walk.
                          const auto& list = *m_state.entries;
                          const auto index = indexOf(list, a.entry->id);
                          // With an unknown id the entries stay the same shared list, while the
                          // log record is still added.
                          if (index != list.size()) {
                              s.entries = replacedAt(list, index, a.entry);
                          }
                      });
    }
    AppState operator()(const DeleteEntry& a) {
        return entryAction(a.id, [&](const Entry& e) {
            // A pinned entry stays where it is: the only change is a warning in the log, made with
            // a change that does nothing.
            if (e.pinned) {
                return logged("DELETE_BLOCKED", "Попытка удалить закреплённую запись", kWarn,
                              [](AppState&) {});
            }
            // Moving to the trash clears archived, and ArchiveEntry clears deleted, so an entry
            // handled by these two is in one place at a time. updatedAt is not touched.
            return changeEntry(e, "DELETE_ENTRY", "В корзину: " + quoted(e.title), [](Entry& x) {
                x.deleted = true;
                x.archived = false;
            });
        });
    }
    AppState operator()(const PermanentlyDeleteEntry& a) {
        return entryAction(a.id, [&](const Entry& e) {
            if (e.pinned) {
                return logged("PERM_DELETE_BLOCKED", "Попытка удалить закреплённую запись", kWarn,
                              [](AppState&) {});
            }
            // The entry need not be in the trash first; being pinned is the one thing that stops
            // this.
            return logged("PERMANENTLY_DELETE", "Удалена навсегда: " + quoted(e.title), kInfo,
                          [&](AppState& s) {
                              s.entries = without(*m_state.entries,
                                                  [&](const EntryPtr& x) { return x->id == a.id; });
                          });
        });
    }
    AppState operator()(const ArchiveEntry& a) {
        // Unlike deleting, archiving does not look at pinned.
        return entryAction(a.id, [&](const Entry& e) {
            return changeEntry(e, "ARCHIVE_ENTRY", "В архив: " + quoted(e.title), [](Entry& x) {
                x.archived = true;
                x.deleted = false;
            });
        });
    }
    AppState operator()(const RestoreEntry& a) {
        return entryAction(a.id, [&](const Entry& e) {
            // Clears both flags, so the same action brings an entry back from the archive and from
            // the trash.
            return changeEntry(e, "RESTORE_ENTRY", "Восстановлена: " + quoted(e.title),
                               [](Entry& x) {
                                   x.archived = false;
                                   x.deleted = false;
                               });
        });
    }
    AppState operator()(const PinEntry& a) {
        // The pinned flag set here is what DeleteEntry, PermanentlyDeleteEntry and EmptyTrash look
        // at before they remove an entry.
        return entryAction(a.id, [&](const Entry& e) {
            return changeEntry(e, "PIN_ENTRY", "Закреплена запись",
                               [](Entry& x) { x.pinned = true; });
        });
    }
    AppState operator()(const UnpinEntry& a) {
        return entryAction(a.id, [&](const Entry& e) {
            return changeEntry(e, "UNPIN_ENTRY", "Откреплена запись",
                               [](Entry& x) { x.pinned = false; });
        });
    }
    AppState operator()(const MoveEntry& a) {
        return entryAction(a.entryId, [&](const Entry& e) {
            const std::string now = m_env.now();
            // Built before logged is called, because the project and column that reorder needs are
            // the entry's after the move. An absent projectId or columnId in the action keeps the
            // entry's own, so a move can change the column alone, but cannot take an entry out of
            // its project.
            const EntryPtr moved = changed(e, [&](Entry& x) {
                if (a.projectId) {
                    x.projectId = a.projectId;
                }
                if (a.columnId) {
                    x.columnId = a.columnId;
                }
                x.updatedAt = now;
            });
            return logged("MOVE_ENTRY", "Перемещена запись", kInfo, [&](AppState& s) {
                const auto& list = *m_state.entries;
                s.entries = replacedAt(list, indexOf(list, e.id), moved);
                // An order means something only inside a column of a project. Without both ids the
                // entry is moved and no column's order is changed.
                if (a.order && moved->projectId && moved->columnId) {
                    reorder(s, *moved->projectId, *moved->columnId, e.id, *a.order);
                }
            });
        });
    }

    // The target column takes the order given; the moved card leaves the others' orders.
    void reorder(AppState& s, const std::string& projectId, const std::string& columnId,
                 const std::string& entryId, const std::vector<std::string>& order) const {
        const auto& projects = *m_state.projects;
        const auto index = indexOf(projects, projectId);
        if (index == projects.size()) {
            return;
        }
        // A full copy of the project, columns included, since the one in the list is shared with
        // other states and must not change.
        Project project = *projects[index];
        bool found = false;
        for (Column& column : project.columns) {
            if (column.id == columnId) {
                // An empty list still gives the column an order, with no ids in it.
                column.order = orderOf(order);
                found = true;
            } else if (column.order) {
                // Rebuilt without the moved card: "c1 c2 c3" becomes "c1 c3" when c2 moves away.
                // The ids are copied into strings because orderedIds gives views into the very
                // order that is assigned below. A column without an order is left without one.
                std::vector<std::string> kept;
                for (const std::string_view id : orderedIds(column)) {
                    if (id != entryId) {
                        kept.emplace_back(id);
                    }
                }
                column.order = orderOf(kept);
            }
        }
        // When the project has no such column, the edits to the other columns are thrown away with
        // the copy. When the orders come out as they were, the list of projects stays the same
        // shared one.
        if (found && project.columns != projects[index]->columns) {
            s.projects =
                replacedAt(projects, index, std::make_shared<const Project>(std::move(project)));
        }
    }
    AppState operator()(const EmptyTrash&) {
        // A pinned entry can be in the trash, because DeleteProject sends a project's entries
        // there without looking at pinned. Such an entry is kept.
        const auto trashedEntry = [](const EntryPtr& e) { return e->deleted && !e->pinned; };
        const auto trashedProject = [](const ProjectPtr& p) { return p->deleted; };
        const auto& entries = *m_state.entries;
        const auto& projects = *m_state.projects;
        // Counted first because the log text needs the numbers, and because a list is rebuilt only
        // when something in it goes. An empty trash is logged too, with two zeros.
        const auto n = std::count_if(entries.begin(), entries.end(), trashedEntry);
        const auto m = std::count_if(projects.begin(), projects.end(), trashedProject);
        return logged("EMPTY_TRASH",
                      "Очищена корзина: " + std::to_string(n) + " записей, " + std::to_string(m) +
                          " проектов",
                      kInfo, [&](AppState& s) {
                          if (n > 0) {
                              s.entries = without(entries, trashedEntry);
                          }
                          if (m > 0) {
                              s.projects = without(projects, trashedProject);
                          }
                      });
    }

    AppState operator()(const AddProject& a) {
        return logged(
            "ADD_PROJECT", "Создан проект: " + quoted(a.project->title), kInfo, [&](AppState& s) {
                auto next = std::make_shared<ProjectList>();
                next->reserve(m_state.projects->size() + 1);
                next->push_back(withUniqueId(*m_state.projects, a.project));
                next->insert(next->end(), m_state.projects->begin(), m_state.projects->end());
                // Read from the stored project and not from the action's, since withUniqueId may
                // have given it a new id. This has to come before the next line, which moves
                // `next` away.
                s.activeProjectId = next->front()->id;
                s.projects = std::move(next);
            });
    }
    AppState operator()(const UpdateProject& a) {
        return logged("UPDATE_PROJECT", "Обновлён проект: " + quoted(a.project->title), kInfo,
                      [&](AppState& s) {
                          const auto& list = *m_state.projects;
                          const auto index = indexOf(list, a.project->id);
                          // As with entries, a project that is not in the list is not added by an
                          // update.
                          if (index != list.size()) {
                              s.projects = replacedAt(list, index, a.project);
                          }
                      });
    }
    AppState operator()(const DeleteProject& a) {
        return projectAction(a.id, [&](const Project& p, std::size_t index) {
            return logged(
                "DELETE_PROJECT", "В корзину проект: " + quoted(p.title), kInfo, [&](AppState& s) {
                    // The index comes from projectAction's search in the same m_state list, so it
                    // is valid here and no second walk is needed.
                    s.projects = replacedAt(*m_state.projects, index, changed(p, [](Project& x) {
                        x.deleted = true;
                        x.archived = false;
                    }));
                    // Its entries go to the trash with their other flags as they are.
                    auto entries = std::make_shared<EntryList>(*m_state.entries);
                    // Tells whether an entry was changed. If none was, the copied list is dropped
                    // and the state keeps the old shared one.
                    bool any = false;
                    for (auto& entry : *entries) {
                        // projectId is optional, and an absent one is equal to no id, so entries
                        // outside projects are passed over. Entries already in the trash are
                        // skipped too, which saves copying them.
                        if (entry->projectId == p.id && !entry->deleted) {
                            entry = changed(*entry, [](Entry& x) { x.deleted = true; });
                            any = true;
                        }
                    }
                    if (any) {
                        s.entries = std::move(entries);
                    }
                    // A project in the trash cannot stay the selected one.
                    clearActiveProject(s, p.id);
                });
        });
    }
    AppState operator()(const PermanentlyDeleteProject& a) {
        return projectAction(a.id, [&](const Project& p, std::size_t) {
            return logged(
                "PERM_DELETE_PROJECT", "Удалён навсегда: " + quoted(p.title), kInfo,
                [&](AppState& s) {
                    // `p` is a reference to a record held by m_state, so it stays good while `s`
                    // gets a list without it.
                    s.projects = without(*m_state.projects,
                                         [&](const ProjectPtr& x) { return x->id == p.id; });
                    const auto& entries = *m_state.entries;
                    const auto ofProject = [&](const EntryPtr& e) { return e->projectId == p.id; };
                    // The project's entries go with it, pinned or not and in the trash or not. The
                    // check comes first because without makes a new list even when nothing is
                    // dropped.
                    if (std::any_of(entries.begin(), entries.end(), ofProject)) {
                        s.entries = without(entries, ofProject);
                    }
                });
        });
    }
    AppState operator()(const ArchiveProject& a) {
        return projectAction(a.id, [&](const Project& p, std::size_t index) {
            return logged(
                "ARCHIVE_PROJECT", "В архив: " + quoted(p.title), kInfo, [&](AppState& s) {
                    // The project's flags alone change; its entries are not archived with it. The
                    // selection is cleared below, as it is when a project is deleted.
                    s.projects = replacedAt(*m_state.projects, index, changed(p, [](Project& x) {
                        x.archived = true;
                        x.deleted = false;
                    }));
                    clearActiveProject(s, p.id);
                });
        });
    }
    AppState operator()(const RestoreProject& a) {
        return projectAction(a.id, [&](const Project& p, std::size_t index) {
            return logged(
                "RESTORE_PROJECT", "Восстановлен: " + quoted(p.title), kInfo, [&](AppState& s) {
                    // Clears the project's own flags only. Entries that DeleteProject sent to the
                    // trash stay there until they are restored themselves.
                    s.projects = replacedAt(*m_state.projects, index, changed(p, [](Project& x) {
                        x.archived = false;
                        x.deleted = false;
                    }));
                });
        });
    }

    AppState operator()(const ClearLog&) {
        // The hook may be unset, and is then skipped.
        if (m_env.clearLog) {
            m_env.clearLog();
        }
        // Uses with and not logged: logged builds the log from the old state after the change has
        // run, so it would bring back the records just cleared.
        return with([](AppState& s) { s.crashLog = std::make_shared<const CrashLog>(); });
    }
    AppState operator()(const ImportData& a) {
        // Ids stay unique: a record whose id the journal (or the file, earlier) already has is
        // left out, and the journal's own record is kept.
        const auto merged = [](const auto& imported, const auto& existing) {
            using List = std::decay_t<decltype(existing)>;
            // Holds views of the ids, not copies. The records they belong to are kept alive by the
            // two lists for as long as the set is used.
            std::unordered_set<std::string_view> seen;
            seen.reserve(imported.size() + existing.size());
            // The journal's ids go in before any imported one, which is why its own record wins.
            // With a and b in the journal, an import of b, c, c adds only the first c, and the
            // result is c, a, b.
            for (const auto& record : existing) {
                seen.insert(record->id);
            }
            auto next = std::make_shared<List>();
            next->reserve(imported.size() + existing.size());
            for (const auto& record : imported) {
                if (seen.insert(record->id).second) {
                    next->push_back(record);
                }
            }
            // Imported records come first, in the order of the import, and the journal's own
            // follow in theirs.
            next->insert(next->end(), existing.begin(), existing.end());
            return next;
        };
        return logged("IMPORT", "Импортировано: " + std::to_string(a.entries.size()) + " записей",
                      kInfo, [&](AppState& s) {
                          s.entries = merged(a.entries, *m_state.entries);
                          s.projects = merged(a.projects, *m_state.projects);
                      });
    }

    AppState operator()(const Undo& a) { return restore(a.restored, "UNDO", "Отменено: "); }
    AppState operator()(const Redo& a) { return restore(a.restored, "REDO", "Повторено: "); }

private:
    // The lists a step of the history gives back, with one event-log record saying so.
    AppState restore(const std::optional<Restored>& restored, std::string_view code,
                     std::string_view said) const {
        // With nothing to give back the state is returned as it is, and nothing is logged.
        if (!restored) {
            return m_state;
        }
        return logged(code, std::string(said) + restored->details, kInfo, [&](AppState& s) {
            // A step carries only the lists it changed; a null one leaves the present list in
            // place.
            if (restored->entries) {
                s.entries = restored->entries;
            }
            if (restored->projects) {
                s.projects = restored->projects;
            }
            if (restored->customTags) {
                s.customTags = restored->customTags;
            }
            // Needs a flag of its own because having no active project is itself a value to go
            // back to, and so cannot also stand for an unchanged selection.
            if (restored->selectionChanged) {
                s.activeProjectId = restored->activeProjectId;
            }
        });
    }

    // For changes that leave no record in the log. Copying the state copies the pointers to its
    // lists, not the lists.
    template <typename Change> AppState with(Change&& change) const {
        AppState next = m_state;
        change(next);
        return next;
    }

    // The state changed by `change`, with one event-log record at the head of the log.
    template <typename Change>
    AppState logged(std::string_view code, std::string details, std::string_view level,
                    Change&& change) const {
        AppState next = m_state;
        change(next);
        // Comes after the change and starts from the old state's log, so whatever `change` did to
        // crashLog is replaced. A handler must not write the log itself.
        next.crashLog = logEvent(m_state, code, std::move(details), level, m_env);
        return next;
    }

    // Runs `act` on the entry with `id`; with no such entry nothing changes and nothing is logged.
    template <typename Act> AppState entryAction(const std::string& id, Act&& act) const {
        const auto& list = *m_state.entries;
        const auto index = indexOf(list, id);
        // `act` gets a reference to the record in the old state, which stays good for the whole
        // call. It returns the full next state, so `act` decides what is logged.
        return index == list.size() ? m_state : act(*list[index]);
    }
    // The same for projects, but `act` also gets the index, so that handlers can replace the
    // project without looking for it again.
    template <typename Act> AppState projectAction(const std::string& id, Act&& act) const {
        const auto& list = *m_state.projects;
        const auto index = indexOf(list, id);
        return index == list.size() ? m_state : act(*list[index], index);
    }

    // Replaces one entry with a changed copy and logs it at the info level. `entry` must come from
    // m_state's list, as it does through entryAction, because the index found here is used without
    // a check.
    template <typename Change>
    AppState changeEntry(const Entry& entry, std::string_view code, std::string details,
                         Change&& change) const {
        return logged(code, std::move(details), kInfo, [&](AppState& s) {
            const auto& list = *m_state.entries;
            s.entries = replacedAt(list, indexOf(list, entry.id), changed(entry, change));
        });
    }

    // Keeps the order of the records that stay. It always makes a new list, so a caller that wants
    // to keep the shared one must find out first whether anything will be dropped.
    template <typename List, typename Drop>
    static Shared<List> without(const List& list, Drop&& drop) {
        auto next = std::make_shared<List>();
        next->reserve(list.size());
        std::copy_if(list.begin(), list.end(), std::back_inserter(*next),
                     [&](const auto& record) { return !drop(record); });
        return next;
    }

    // Ids stay unique: a new record whose id is taken (it cannot happen with ids from
    // generateId, but nothing may be lost if it does) is kept under a fresh one.
    template <typename List>
    typename List::value_type withUniqueId(const List& list,
                                           const typename List::value_type& record) const {
        if (indexOf(list, record->id) == list.size()) {
            return record;
        }
        // The action's record is not touched: the new id goes to a copy. Callers have to use the
        // returned record from here on, as AddProject does for the selection.
        return changed(*record, [&](auto& copy) { copy.id = m_env.newId(); });
    }

    // Leaves the selection alone when another project, or none, is active.
    static void clearActiveProject(AppState& s, const std::string& id) {
        if (s.activeProjectId == id) {
            s.activeProjectId.reset();
        }
    }

    // References only: the state and the environment must outlive this object. appReducer makes it
    // as a temporary that lasts for one visit.
    const AppState& m_state;
    const ReducerEnv& m_env;
};

} // namespace

ReducerEnv defaultReducerEnv() {
    // insertLog and clearLog are not set here, so with this environment the event log lives in the
    // state alone. A caller that stores the log elsewhere adds them.
    ReducerEnv env;
    env.now = [] { return nowTimestamp(); };
    env.newId = [] { return generateId(); };
    return env;
}

Shared<CrashLog> logEvent(const AppState& state, std::string_view action, std::string details,
                          std::string_view level, const ReducerEnv& env) {
    auto record = std::make_shared<const CrashLogEntry>(CrashLogEntry{
        env.newId(), env.now(), std::string(action), std::move(details), std::string(level)});
    // Called while the next state is still being made, before the record is in any list.
    if (env.insertLog) {
        env.insertLog(*record);
    }
    const auto& current = *state.crashLog;
    auto next = std::make_shared<CrashLog>();
    // Leaves one place for the new record. The newest come first, so the oldest drop off the end:
    // were the limit 5 and the log full, the first 4 would be kept and the new one put before
    // them. The limit must be at least 1, since 0 - 1 wraps round in an unsigned type.
    const std::size_t kept = std::min(current.size(), kLogLimit - 1);
    next->reserve(kept + 1);
    next->push_back(std::move(record));
    // A new list is filled instead of the current one being changed, because earlier states still
    // share that one.
    next->insert(next->end(), current.begin(), current.begin() + static_cast<std::ptrdiff_t>(kept));
    return next;
}

AppState appReducer(const AppState& state, const Action& action, const ReducerEnv& env) {
    // std::visit picks the overload by the type the action holds. A kind of action that Reduce
    // cannot take does not compile, so a new one cannot be forgotten here.
    return std::visit(Reduce(state, env), action);
}

} // namespace quillary::state

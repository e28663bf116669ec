/*
 * Runs actions through the reducer one by one and keeps the undo history in step with the state.
 * Dispatch queues an action; the outermost call drains the queue, replaces the state, then tells
 * state listeners and after them history listeners. Changes to the record lists become history
 * steps, either singly through record or as one step when the outermost Operation ends. All of
 * this shares one state and one history without locks.
 */
#include "state/Store.h"

#include <stdexcept>
#include <utility>

namespace quillary::state {

AppProvider::AppProvider(ReducerEnv env)
    : m_env(std::move(env)) {
}

void AppProvider::dispatch(Action action) {
    m_pending.push_back(std::move(action));
    // A call from a listener only queues; the loop already running further up the stack picks the
    // action up.
    if (m_dispatching) {
        return;
    }
    m_dispatching = true;
    try {
        while (!m_pending.empty()) {
            Action next = std::move(m_pending.front());
            m_pending.pop_front();
            // An undo or redo takes what it restores from the history as the state now stands.
            std::optional<HistoryChange::Kind> travel;
            // Looked up when its turn comes, not at the call, so actions queued earlier count. An
            // undo that already carries its lists skips this and is treated by record as a plain
            // action, which clears the history if the lists change.
            if (auto* undo = std::get_if<actions::Undo>(&next); undo && !undo->restored) {
                undo->restored = m_history.undoFrom(m_state);
                travel = HistoryChange::Kind::Undone;
            } else if (auto* redo = std::get_if<actions::Redo>(&next); redo && !redo->restored) {
                redo->restored = m_history.redoFrom(m_state);
                travel = HistoryChange::Kind::Redone;
            }
            // Made in full before it replaces the state: a reducer that throws changes nothing.
            AppState reduced = appReducer(m_state, next, m_env);
            const HistoryStep* told = nullptr;
            if (travel == HistoryChange::Kind::Undone) {
                if (std::get<actions::Undo>(next).restored) {
                    // The history moves only after the reducer has succeeded. The step just undone
                    // is then the next one to redo, which is how it is found for the listeners.
                    m_history.undone();
                    told = m_history.nextRedo();
                }
            } else if (travel == HistoryChange::Kind::Redone) {
                if (std::get<actions::Redo>(next).restored) {
                    m_history.redone();
                    told = m_history.nextUndo();
                }
            } else if (record(next, m_state, reduced)) {
                travel = HistoryChange::Kind::Recorded;
                told = m_history.nextUndo();
            }
            AppState previous = std::exchange(m_state, std::move(reduced));
            // Listeners may come and go while being told.
            const auto listeners = m_listeners;
            // The loop runs over a copy, so a listener removed during the round may still be
            // called once more.
            for (const auto& [id, listener] : listeners) {
                listener(previous, m_state);
            }
            if (told) {
                tellHistory(*travel, *told);
            }
        }
    } catch (...) {
        // The actions still waiting are dropped, and the flag is reset so that later dispatches
        // work. If a listener threw, the new state stays in place.
        m_pending.clear();
        m_dispatching = false;
        throw;
    }
    m_dispatching = false;
}

bool AppProvider::record(const Action& action, const AppState& before, const AppState& after) {
    const bool listsChanged = before.entries != after.entries ||
                              before.projects != after.projects ||
                              before.customTags != after.customTags;
    if (!listsChanged) {
        return false;
    }
    // The start-up load is not a change of the user's; lists put in place as a whole make the
    // history meaningless.
    if (before.isLoading || after.isLoading ||
        std::holds_alternative<actions::SetEntries>(action) ||
        std::holds_alternative<actions::SetProjects>(action) ||
        std::holds_alternative<actions::Undo>(action) ||
        std::holds_alternative<actions::Redo>(action)) {
        // This comes before the operation test, so replacing a whole list inside an operation
        // still clears the older steps.
        if (!before.isLoading) {
            m_history.clear();
        }
        return false;
    }
    if (m_operationDepth > 0) {
        return false; // the operation is one step, taken when it ends
    }
    // The text comes from the newest log record, but only if this action changed the log;
    // otherwise an older action's text would be attached to the step.
    const std::string details = after.crashLog != before.crashLog && !after.crashLog->empty()
                                    ? after.crashLog->front()->details
                                    : std::string();
    const std::string code(std::visit([](const auto& a) { return a.type; }, action));
    auto step = History::stepBetween(before, after, code, details);
    if (!step) {
        return false;
    }
    m_history.push(std::move(*step));
    return true;
}

void AppProvider::tellHistory(HistoryChange::Kind kind, const HistoryStep& step) {
    // The words are copied before anyone is told, so a listener that changes the history does not
    // alter what the next one receives.
    const HistoryChange change{kind, step.code, step.details};
    const auto listeners = m_historyListeners;
    for (const auto& [id, listener] : listeners) {
        listener(change);
    }
}

void AppProvider::undo() {
    dispatch(actions::Undo{});
}

void AppProvider::redo() {
    dispatch(actions::Redo{});
}

int AppProvider::subscribeHistory(HistoryListener listener) {
    // Both kinds of listener draw from one counter, so an id is not shared between them.
    const int id = m_nextListener++;
    m_historyListeners.emplace(id, std::move(listener));
    return id;
}

void AppProvider::unsubscribeHistory(int id) {
    m_historyListeners.erase(id);
}

AppProvider::Operation::Operation(AppProvider& store, std::string code, std::string details)
    : m_store(store) {
    // Two nested operations take the depth from 0 to 1 to 2 and back; only the first stores its
    // start and its words, and those of the inner one are ignored.
    if (m_store.m_operationDepth++ == 0) {
        m_store.m_operationStart = m_store.m_state;
        m_store.m_operationCode = std::move(code);
        m_store.m_operationDetails = std::move(details);
    }
}

AppProvider::Operation::~Operation() {
    if (--m_store.m_operationDepth > 0) {
        return;
    }
    // Resets the stored start, so the old lists are not held until the next operation.
    AppState start = std::exchange(m_store.m_operationStart, AppState{});
    if (start.isLoading || m_store.m_state.isLoading) {
        return;
    }
    // Compares only the start with the end, so the steps between are merged. Actions still queued
    // at this point are not included and are recorded on their own later.
    auto step = History::stepBetween(start, m_store.m_state, std::move(m_store.m_operationCode),
                                     std::move(m_store.m_operationDetails));
    if (!step) {
        return;
    }
    m_store.m_history.push(std::move(*step));
    m_store.tellHistory(HistoryChange::Kind::Recorded, *m_store.m_history.nextUndo());
}

int AppProvider::subscribe(Listener listener) {
    const int id = m_nextListener++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void AppProvider::unsubscribe(int id) {
    m_listeners.erase(id);
}

AppContext useApp(AppProvider* provider) {
    if (!provider) {
        throw std::logic_error("useApp must be used within AppProvider");
    }
    // The context refers to the provider's own state and keeps a plain pointer to it, so the
    // provider must outlive the context. The reference shows later states too, not a snapshot.
    return AppContext{provider->state(),
                      [provider](Action action) { provider->dispatch(std::move(action)); }};
}

} // namespace quillary::state

#pragma once

#include "state/Reducer.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>

namespace quillary::state {

// The store: holds the state, applies actions one at a time in the order of dispatch, and tells
// its listeners after each change. Lives on the interface thread; not thread-safe.
class AppProvider final {
public:
    explicit AppProvider(ReducerEnv env = defaultReducerEnv());
    AppProvider(const AppProvider&) = delete;
    AppProvider& operator=(const AppProvider&) = delete;

    const AppState& state() const { return m_state; }

    // An action dispatched by a listener while others are being told is applied after them.
    void dispatch(Action action);

    using Listener = std::function<void(const AppState& previous, const AppState& current)>;
    int subscribe(Listener listener);
    void unsubscribe(int id);

    // The reducer's surroundings; the synchroniser connects the event log's database side.
    ReducerEnv& env() { return m_env; }

    // Whether actions are being applied and their listeners told right now.
    bool dispatching() const { return m_dispatching; }

    // Calls `done` once everything dispatched so far has reached storage, with the cause when
    // some of it could not be saved; at once when nothing stores the state (no storage is
    // connected). For messages that say something was saved.
    using Stored = std::function<void(const std::optional<std::string>& error)>;
    void afterStored(Stored done) {
        if (m_afterStored) {
            m_afterStored(std::move(done));
        } else if (done) {
            done(std::nullopt);
        }
    }
    void setStorageWatch(std::function<void(Stored)> watch) { m_afterStored = std::move(watch); }

    // The history of changes to the records. Every action that changes entries, projects or
    // custom tags after the start-up load is a step (or part of one, inside an Operation);
    // undo() and redo() dispatch "UNDO" and "REDO", which go the way of every other action.
    // Both do nothing when there is nothing to take back or to do again.
    void undo();
    void redo();
    bool canUndo() const { return m_history.canUndo(); }
    bool canRedo() const { return m_history.canRedo(); }
    const History& history() const { return m_history; }
    // Drops every step: nothing can be undone or redone until the next change.
    void forgetHistory() { m_history.clear(); }

    // Told of every step taken, undone or redone, after the state listeners.
    struct HistoryChange {
        enum class Kind { Recorded, Undone, Redone } kind = Kind::Recorded;
        std::string code;    // the step's action code, or its operation's
        std::string details; // the step's event-log text
    };
    using HistoryListener = std::function<void(const HistoryChange&)>;
    int subscribeHistory(HistoryListener listener);
    void unsubscribeHistory(int id);

    // Several actions dispatched for one user operation, undone and redone as one step with
    // the operation's own code and text. Operations may nest; the outermost one counts.
    class Operation final {
    public:
        Operation(AppProvider& store, std::string code, std::string details);
        ~Operation();
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

    private:
        AppProvider& m_store;
    };

private:
    // Takes a step for an action that changed the record lists; whether it did.
    bool record(const Action& action, const AppState& before, const AppState& after);
    void tellHistory(HistoryChange::Kind kind, const HistoryStep& step);

    ReducerEnv m_env;
    AppState m_state;
    std::map<int, Listener> m_listeners;
    int m_nextListener = 0;
    std::deque<Action> m_pending;
    bool m_dispatching = false;
    std::function<void(Stored)> m_afterStored;
    History m_history;
    std::map<int, HistoryListener> m_historyListeners;
    // The outermost operation under way: its depth, the state it started from, its words.
    int m_operationDepth = 0;
    AppState m_operationStart;
    std::string m_operationCode;
    std::string m_operationDetails;
};

// What a view gets from the store.
struct AppContext {
    const AppState& state;
    std::function<void(Action)> dispatch;
};

// Fails with "useApp must be used within AppProvider" when there is no store.
AppContext useApp(AppProvider* provider);

} // namespace quillary::state

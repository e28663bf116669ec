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

private:
    ReducerEnv m_env;
    AppState m_state;
    std::map<int, Listener> m_listeners;
    int m_nextListener = 0;
    std::deque<Action> m_pending;
    bool m_dispatching = false;
    std::function<void(Stored)> m_afterStored;
};

// What a view gets from the store.
struct AppContext {
    const AppState& state;
    std::function<void(Action)> dispatch;
};

// Fails with "useApp must be used within AppProvider" when there is no store.
AppContext useApp(AppProvider* provider);

} // namespace quillary::state

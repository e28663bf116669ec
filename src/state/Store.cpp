#include "state/Store.h"

#include <stdexcept>
#include <utility>

namespace quillary::state {

AppProvider::AppProvider(ReducerEnv env)
    : m_env(std::move(env)) {
}

void AppProvider::dispatch(Action action) {
    m_pending.push_back(std::move(action));
    if (m_dispatching) {
        return;
    }
    m_dispatching = true;
    try {
        while (!m_pending.empty()) {
            Action next = std::move(m_pending.front());
            m_pending.pop_front();
            // Made in full before it replaces the state: a reducer that throws changes nothing.
            AppState reduced = appReducer(m_state, next, m_env);
            AppState previous = std::exchange(m_state, std::move(reduced));
            // Listeners may come and go while being told.
            const auto listeners = m_listeners;
            for (const auto& [id, listener] : listeners) {
                listener(previous, m_state);
            }
        }
    } catch (...) {
        m_pending.clear();
        m_dispatching = false;
        throw;
    }
    m_dispatching = false;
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
    return AppContext{provider->state(),
                      [provider](Action action) { provider->dispatch(std::move(action)); }};
}

} // namespace quillary::state

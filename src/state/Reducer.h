#pragma once

#include "state/Actions.h"

#include <functional>
#include <string>
#include <string_view>

namespace quillary::state {

// What the reducer needs from outside: the clock, new ids, and the event log's database side.
struct ReducerEnv {
    std::function<std::string()> now;   // a timestamp
    std::function<std::string()> newId; // an id from generateId
    // Set while the database is open; writes are sent, never waited for.
    std::function<void(const CrashLogEntry&)> insertLog;
    std::function<void()> clearLog;
};

// The system clock and generateId, no database.
ReducerEnv defaultReducerEnv();

// The event log with one new record at its head, cut to the newest 500; the record goes to the
// database at once when the database is open.
Shared<CrashLog> logEvent(const AppState& state, std::string_view action, std::string details,
                          std::string_view level, const ReducerEnv& env);

// The next state. Never changes `state`; records the action leaves alone are shared, not copied.
AppState appReducer(const AppState& state, const Action& action, const ReducerEnv& env);

} // namespace quillary::state

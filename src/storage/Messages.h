/*
 * Builds the storage layer's failure texts: fixed ones are constants, and those that carry a name,
 * code or detail are put together by small functions that return a new string. Nothing here keeps
 * state.
 */
#pragma once

#include <string>
#include <string_view>

// Every failure text of the storage layer, word for word. Callers and stored diagnostics
// compare against these, so they never change.
namespace quillary::storage::messages {

inline std::string invalidConnectionUrl(std::string_view db) {
    // The view is copied into a string first, because + does not join a literal with a
    // string_view.
    return "invalid connection url: " + std::string(db);
}
inline std::string notLoaded(std::string_view db) {
    return "database " + std::string(db) + " not loaded";
}
inline constexpr std::string_view kNoConfigPath = "No App config path was found!";
inline constexpr std::string_view kCannotCreateConfigDir = "Couldn't create app config dir";
inline constexpr std::string_view kPathNotText =
    "Problem creating fully qualified path to Database file!";
// Code 5 with the text "database is locked" gives "error returned from database: (code: 5)
// database is locked".
inline std::string database(int code, std::string_view message) {
    return "error returned from database: (code: " + std::to_string(code) + ") " +
           std::string(message);
}
inline constexpr std::string_view kPoolTimedOut =
    "pool timed out while waiting for an open connection";
inline constexpr std::string_view kPoolClosed =
    "attempted to acquire a connection on a closed pool";
inline constexpr std::string_view kWorkerCrashed =
    "attempted to communicate with a crashed background worker";
inline std::string io(std::string_view error) {
    return "error communicating with database: " + std::string(error);
}
inline std::string protocol(std::string_view detail) {
    return "encountered unexpected or invalid data: " + std::string(detail);
}

} // namespace quillary::storage::messages

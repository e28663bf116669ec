#pragma once

#include "state/Records.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillary::state {

template <typename T> using Shared = std::shared_ptr<const T>;

// The one source of truth of the interface. The record lists are shared and never changed in
// place: an action that changes a list puts a new one in its place, so "was it replaced" is a
// pointer comparison and an action that touches no list copies none.
struct AppState {
    Shared<EntryList> entries = std::make_shared<const EntryList>();
    Shared<ProjectList> projects = std::make_shared<const ProjectList>();
    Shared<CrashLog> crashLog = std::make_shared<const CrashLog>();
    Shared<std::vector<std::string>> customTags =
        std::make_shared<const std::vector<std::string>>();
    std::string view = "entries";
    std::string sortMode = "newest";
    std::string searchQuery;
    std::optional<std::string> activeTag;
    std::optional<std::string> activeProjectId;
    bool isLoading = true;
};

inline constexpr std::size_t kLogLimit = 500;

} // namespace quillary::state

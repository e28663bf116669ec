#pragma once

#include "state/AppState.h"
#include "state/History.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

// One small struct per action; `type` is the action's code.
namespace quillary::state::actions {

// Selection and loading
struct SetView {
    static constexpr std::string_view type = "SET_VIEW";
    std::string view;
};
struct SetSort {
    static constexpr std::string_view type = "SET_SORT";
    std::string mode;
};
struct SetSearch {
    static constexpr std::string_view type = "SET_SEARCH";
    std::string query;
};
struct SetActiveTag {
    static constexpr std::string_view type = "SET_ACTIVE_TAG";
    std::optional<std::string> tag;
};
struct SetActiveProject {
    static constexpr std::string_view type = "SET_ACTIVE_PROJECT";
    std::optional<std::string> projectId;
};
struct SetEntries {
    static constexpr std::string_view type = "SET_ENTRIES";
    EntryList entries;
    // A list to take as it is instead of `entries`, when given: the journal's whole list is
    // handed over without a copy, which would touch every record once more.
    Shared<EntryList> shared = nullptr;
};
struct SetProjects {
    static constexpr std::string_view type = "SET_PROJECTS";
    ProjectList projects;
};
struct SetCrashLog {
    static constexpr std::string_view type = "SET_CRASHLOG";
    CrashLog records;
};
struct SetLoading {
    static constexpr std::string_view type = "SET_LOADING";
    bool loading = false;
};

// Tags
struct AddCustomTag {
    static constexpr std::string_view type = "ADD_CUSTOM_TAG";
    std::string tag;
};
struct RemoveCustomTag {
    static constexpr std::string_view type = "REMOVE_CUSTOM_TAG";
    std::string tag;
};

// Entries
struct AddEntry {
    static constexpr std::string_view type = "ADD_ENTRY";
    EntryPtr entry;
};
struct UpdateEntry {
    static constexpr std::string_view type = "UPDATE_ENTRY";
    EntryPtr entry;
};
struct DeleteEntry {
    static constexpr std::string_view type = "DELETE_ENTRY";
    std::string id;
};
struct PermanentlyDeleteEntry {
    static constexpr std::string_view type = "PERMANENTLY_DELETE_ENTRY";
    std::string id;
};
struct ArchiveEntry {
    static constexpr std::string_view type = "ARCHIVE_ENTRY";
    std::string id;
};
struct RestoreEntry {
    static constexpr std::string_view type = "RESTORE_ENTRY";
    std::string id;
};
struct PinEntry {
    static constexpr std::string_view type = "PIN_ENTRY";
    std::string id;
};
struct UnpinEntry {
    static constexpr std::string_view type = "UNPIN_ENTRY";
    std::string id;
};
struct MoveEntry {
    static constexpr std::string_view type = "MOVE_ENTRY";
    std::string entryId;
    std::optional<std::string> projectId; // none keeps the entry's own
    std::optional<std::string> columnId;  // none keeps the entry's own
    // The target column's card ids in their new order, the moved one included; none keeps the
    // order as it is.
    std::optional<std::vector<std::string>> order;
};
struct EmptyTrash {
    static constexpr std::string_view type = "EMPTY_TRASH";
};

// Projects
struct AddProject {
    static constexpr std::string_view type = "ADD_PROJECT";
    ProjectPtr project;
};
struct UpdateProject {
    static constexpr std::string_view type = "UPDATE_PROJECT";
    ProjectPtr project;
};
struct DeleteProject {
    static constexpr std::string_view type = "DELETE_PROJECT";
    std::string id;
};
struct PermanentlyDeleteProject {
    static constexpr std::string_view type = "PERMANENTLY_DELETE_PROJECT";
    std::string id;
};
struct ArchiveProject {
    static constexpr std::string_view type = "ARCHIVE_PROJECT";
    std::string id;
};
struct RestoreProject {
    static constexpr std::string_view type = "RESTORE_PROJECT";
    std::string id;
};

// Log and import
struct ClearLog {
    static constexpr std::string_view type = "CLEAR_LOG";
};
struct ImportData {
    static constexpr std::string_view type = "IMPORT_DATA";
    EntryList entries;
    ProjectList projects;
};

// History: the store fills in what the step restores when it applies the action.
struct Undo {
    static constexpr std::string_view type = "UNDO";
    std::optional<Restored> restored; // none: there was nothing to undo
};
struct Redo {
    static constexpr std::string_view type = "REDO";
    std::optional<Restored> restored;
};

} // namespace quillary::state::actions

namespace quillary::state {

using Action = std::variant<
    actions::SetView, actions::SetSort, actions::SetSearch, actions::SetActiveTag,
    actions::SetActiveProject, actions::SetEntries, actions::SetProjects, actions::SetCrashLog,
    actions::SetLoading, actions::AddCustomTag, actions::RemoveCustomTag, actions::AddEntry,
    actions::UpdateEntry, actions::DeleteEntry, actions::PermanentlyDeleteEntry,
    actions::ArchiveEntry, actions::RestoreEntry, actions::PinEntry, actions::UnpinEntry,
    actions::MoveEntry, actions::EmptyTrash, actions::AddProject, actions::UpdateProject,
    actions::DeleteProject, actions::PermanentlyDeleteProject, actions::ArchiveProject,
    actions::RestoreProject, actions::ClearLog, actions::ImportData, actions::Undo, actions::Redo>;

} // namespace quillary::state

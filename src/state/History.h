#pragma once

#include "state/AppState.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillary::state {

// What one change did to a record list: the records it took out, at their places in the list
// before, and the records it put in, at their places in the list after (a record replaced is
// one of each). Holds only those records; the rest of the list is not copied.
template <typename Record> struct ListDelta {
    using Ptr = std::shared_ptr<const Record>;
    using List = std::vector<Ptr>;
    std::vector<std::pair<std::uint32_t, Ptr>> removed;  // ascending places in the list before
    std::vector<std::pair<std::uint32_t, Ptr>> inserted; // ascending places in the list after

    bool empty() const { return removed.empty() && inserted.empty(); }

    // What turned `before` into `after`. Records equal field by field count as unchanged.
    static ListDelta between(const List& before, const List& after);
    // The list before, from the list after; nothing when `after` is not what the change left.
    std::optional<List> undo(const List& after) const;
    // The list after, from the list before; nothing when `before` is not what the change found.
    std::optional<List> redo(const List& before) const;
};

// One step of the history: what a user operation (one action, or several taken as one)
// changed, with the words the event log used for it.
struct HistoryStep {
    std::string code;    // the action's code, or the operation's for several actions
    std::string details; // its event-log text: "Отменено: " + details when it is undone
    ListDelta<Entry> entries;
    ListDelta<Project> projects;
    // The custom tags before and after, when the step changed them.
    Shared<std::vector<std::string>> tagsBefore;
    Shared<std::vector<std::string>> tagsAfter;
    // The shown project before and after, when the step changed it.
    bool selectionChanged = false;
    std::optional<std::string> selectedBefore;
    std::optional<std::string> selectedAfter;
    // The memory the step keeps to itself while it can be undone, and while it can be redone:
    // the records the live state no longer holds, and the places.
    std::size_t undoBytes = 0;
    std::size_t redoBytes = 0;

    bool empty() const {
        return entries.empty() && projects.empty() && !tagsBefore && !selectionChanged;
    }
};

// What the state became when a step was taken back or done again.
struct Restored {
    Shared<EntryList> entries;    // none: as they are
    Shared<ProjectList> projects; // none: as they are
    Shared<std::vector<std::string>> customTags;
    bool selectionChanged = false;
    std::optional<std::string> activeProjectId;
    std::string details; // the step's event-log text
};

// The steps that can be undone, newest last, and those that can be redone after an undo. Keeps
// at most kMaxSteps steps and about kMaxBytes of what they alone hold, the oldest dropped first;
// the newest step is kept whatever it holds.
class History final {
public:
    static constexpr std::size_t kMaxSteps = 200;
    static constexpr std::size_t kMaxBytes = std::size_t{64} << 20;

    // The step from `before` to `after`, or nothing when the record lists are the same.
    static std::optional<HistoryStep> stepBetween(const AppState& before, const AppState& after,
                                                  std::string code, std::string details);

    // A new step; the steps that could be redone are dropped.
    void push(HistoryStep step);
    bool canUndo() const { return !m_done.empty(); }
    bool canRedo() const { return !m_undone.empty(); }
    const HistoryStep* nextUndo() const { return m_done.empty() ? nullptr : &m_done.back(); }
    const HistoryStep* nextRedo() const { return m_undone.empty() ? nullptr : &m_undone.back(); }

    // What undoing the newest step makes of `state`; nothing when there is no step, or when the
    // state is not what the step left (the history is then forgotten).
    std::optional<Restored> undoFrom(const AppState& state);
    std::optional<Restored> redoFrom(const AppState& state);
    // The undo or redo computed last has taken effect: the step moves to the other side.
    void undone();
    void redone();

    void clear();
    std::size_t size() const { return m_done.size(); }
    std::size_t redoSize() const { return m_undone.size(); }
    std::size_t bytes() const { return m_bytes; }

private:
    void trim();

    std::deque<HistoryStep> m_done;    // oldest first
    std::vector<HistoryStep> m_undone; // the next to redo last
    std::size_t m_bytes = 0;
};

} // namespace quillary::state

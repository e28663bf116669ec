/*
 * Works out what a change did to the entry and project lists, the custom tags and the selection,
 * and later turns that difference back into whole lists. stepBetween compares two states and push
 * stores the step with its memory cost. Undoing takes two calls: undoFrom computes the restored
 * parts and leaves the step where it is, then undone moves it across once the result is in effect;
 * redoFrom and redone mirror this. m_bytes must equal the undoBytes of the steps in m_done plus
 * the redoBytes of those in m_undone, so each move between the two swaps one figure for the other.
 */
#include "state/History.h"

#include <unordered_set>

namespace quillary::state {

namespace {

// What a record costs in memory, near enough to keep the history within its budget.
std::size_t recordBytes(const Entry& entry) {
    std::size_t bytes = sizeof(Entry) + 64 + entry.title.size() + entry.content.bytes().size();
    for (const auto& tag : entry.tags) {
        bytes += sizeof(std::string) + tag.size();
    }
    return bytes;
}

std::size_t recordBytes(const Project& project) {
    std::size_t bytes = sizeof(Project) + 64 + project.title.size() + project.description.size();
    for (const auto& column : project.columns) {
        bytes += sizeof(Column) + column.title.size() + column.order.value_or("").size();
    }
    return bytes;
}

constexpr std::size_t kPlaceBytes = sizeof(std::pair<std::uint32_t, EntryPtr>);

// Counts the records alone; stepBetween adds the cost of the places themselves through
// kPlaceBytes.
template <typename Places> std::size_t heldBytes(const Places& places) {
    std::size_t bytes = 0;
    for (const auto& [place, record] : places) {
        bytes += recordBytes(*record);
    }
    return bytes;
}

// `list` with the records at the places `out` takes out (checked to be those records), and
// `in` put in at their places in the result.
template <typename Ptr>
std::optional<std::vector<Ptr>> applied(const std::vector<Ptr>& list,
                                        const std::vector<std::pair<std::uint32_t, Ptr>>& out,
                                        const std::vector<std::pair<std::uint32_t, Ptr>>& in) {
    // Also keeps the unsigned subtraction for the size below from wrapping round.
    if (out.size() > list.size()) {
        return std::nullopt;
    }
    for (const auto& [place, record] : out) {
        // Compares pointers, not fields: an equal copy in that place is still refused. The bounds
        // test must come first, since the place may lie past the end of a shorter list.
        if (place >= list.size() || list[place] != record) {
            return std::nullopt;
        }
    }
    const std::size_t size = list.size() - out.size() + in.size();
    std::vector<Ptr> result;
    result.reserve(size);
    std::size_t from = 0;
    auto skip = out.begin();
    auto put = in.begin();
    while (result.size() < size) {
        // Places in `in` count positions in the result, so an insertion due now goes before any
        // old record. With list [A, B, C], B out at 1, X in at 0 and Y in at 2, the size is 4 and
        // the result is X, A, Y, C.
        if (put != in.end() && put->first == result.size()) {
            result.push_back(put->second);
            ++put;
            continue;
        }
        // Places in `out` count positions in the old list, hence the comparison with `from`. A
        // loop, because neighbouring records may all have been taken out.
        while (skip != out.end() && skip->first == from) {
            ++skip;
            ++from;
        }
        if (from >= list.size()) {
            return std::nullopt; // places past the end: not this step's list
        }
        result.push_back(list[from++]);
    }
    return result;
}

} // namespace

// Walks both lists once, looking one record ahead. Each turn advances at least one index, and both
// deltas come out in ascending order of place, which applied relies on.
template <typename Record>
ListDelta<Record> ListDelta<Record>::between(const List& before, const List& after) {
    ListDelta delta;
    std::unordered_set<const Record*> kept; // the records of `after`, once a walk needs them
    std::size_t i = 0;
    std::size_t j = 0;
    // The lists mostly stay aligned record for record; a record replaced keeps its place, new
    // ones come at the head, and records that go leave gaps.
    while (i < before.size() && j < after.size()) {
        const Ptr& old = before[i];
        const Ptr& now = after[j];
        if (old == now) {
            ++i;
            ++j;
        } else if (old->id == now->id) {
            // Reached only for two different objects with one id, so the field-by-field comparison
            // is spared for records that are shared.
            if (!(*old == *now)) {
                delta.removed.emplace_back(i, old);
                delta.inserted.emplace_back(j, now);
            }
            ++i;
            // One new record ahead of `old`: from [A, B] to [N, A, B], N is inserted at 0 and the
            // walk is aligned again.
            ++j;
        } else if (j + 1 < after.size() && after[j + 1] == old) {
            delta.inserted.emplace_back(j++, now);
        } else if (i + 1 < before.size() && before[i + 1] == now) {
            delta.removed.emplace_back(i++, old);
        } else {
            // Neither neighbour settles it, so ask whether `old` survives anywhere in `after`. The
            // set is filled once per call at most, which keeps long runs of changes from searching
            // the list again for each record.
            if (kept.empty()) {
                kept.reserve(after.size());
                for (const auto& record : after) {
                    kept.insert(record.get());
                }
            }
            if (kept.count(old.get())) {
                delta.inserted.emplace_back(j++, now);
            } else {
                delta.removed.emplace_back(i++, old);
            }
        }
    }
    for (; i < before.size(); ++i) {
        delta.removed.emplace_back(i, before[i]);
    }
    for (; j < after.size(); ++j) {
        delta.inserted.emplace_back(j, after[j]);
    }
    return delta;
}

// Undo and redo are the same operation with the roles swapped: what was inserted is taken out by
// its places in `after`, and what was removed goes back to its places in the result.
template <typename Record>
std::optional<typename ListDelta<Record>::List> ListDelta<Record>::undo(const List& after) const {
    return applied(after, inserted, removed);
}

template <typename Record>
std::optional<typename ListDelta<Record>::List> ListDelta<Record>::redo(const List& before) const {
    return applied(before, removed, inserted);
}

// The member bodies live in this source file, so each record type used elsewhere needs its
// instantiation here.
template struct ListDelta<Entry>;
template struct ListDelta<Project>;

std::optional<HistoryStep> History::stepBetween(const AppState& before, const AppState& after,
                                                std::string code, std::string details) {
    HistoryStep step;
    // The lists are shared pointers: an untouched list is recognised without walking it.
    if (before.entries != after.entries) {
        step.entries = ListDelta<Entry>::between(*before.entries, *after.entries);
    }
    if (before.projects != after.projects) {
        step.projects = ListDelta<Project>::between(*before.projects, *after.projects);
    }
    if (before.customTags != after.customTags && *before.customTags != *after.customTags) {
        step.tagsBefore = before.customTags;
        step.tagsAfter = after.customTags;
    }
    if (before.activeProjectId != after.activeProjectId) {
        step.selectionChanged = true;
        step.selectedBefore = before.activeProjectId;
        step.selectedAfter = after.activeProjectId;
    }
    // A change to the custom tags alone still makes a step.
    if (step.entries.empty() && step.projects.empty() && !step.tagsBefore) {
        return std::nullopt; // a change of selection alone is not undone
    }
    step.code = std::move(code);
    step.details = std::move(details);
    const std::size_t places =
        kPlaceBytes * (step.entries.removed.size() + step.entries.inserted.size() +
                       step.projects.removed.size() + step.projects.inserted.size());
    const std::size_t tags =
        step.tagsBefore ? sizeof(std::string) * (step.tagsBefore->size() + step.tagsAfter->size())
                        : 0;
    // While the step can be undone, the live state holds the inserted records, so only the removed
    // ones are charged; for redo it is the reverse. A deleted entry thus weighs its full text in
    // undoBytes but only its place in redoBytes.
    step.undoBytes = places + tags + sizeof(HistoryStep) + step.details.size() +
                     heldBytes(step.entries.removed) + heldBytes(step.projects.removed);
    step.redoBytes = places + tags + sizeof(HistoryStep) + step.details.size() +
                     heldBytes(step.entries.inserted) + heldBytes(step.projects.inserted);
    return step;
}

void History::push(HistoryStep step) {
    // Steps waiting for redo were counted by redoBytes, so that is the figure to give back before
    // they are dropped.
    for (const auto& undone : m_undone) {
        m_bytes -= undone.redoBytes;
    }
    m_undone.clear();
    // Must be read before the step is moved from.
    m_bytes += step.undoBytes;
    m_done.push_back(std::move(step));
    trim();
}

void History::trim() {
    // Stopping at one step keeps the newest even when it alone exceeds kMaxBytes.
    while (m_done.size() > 1 && (m_done.size() > kMaxSteps || m_bytes > kMaxBytes)) {
        m_bytes -= m_done.front().undoBytes;
        m_done.pop_front();
    }
}

std::optional<Restored> History::undoFrom(const AppState& state) {
    if (m_done.empty()) {
        return std::nullopt;
    }
    const HistoryStep& step = m_done.back();
    Restored restored;
    if (!step.entries.empty()) {
        auto list = step.entries.undo(*state.entries);
        if (!list) {
            // Destroys the step that `step` refers to, so nothing may read it afterwards. A list
            // already restored is discarded with it: the caller gets the whole step or nothing.
            clear();
            return std::nullopt;
        }
        restored.entries = std::make_shared<const EntryList>(std::move(*list));
    }
    if (!step.projects.empty()) {
        auto list = step.projects.undo(*state.projects);
        if (!list) {
            clear();
            return std::nullopt;
        }
        restored.projects = std::make_shared<const ProjectList>(std::move(*list));
    }
    restored.customTags = step.tagsBefore;
    // The selection goes back only if it is still the one the step left; if another project has
    // been chosen since, that choice stands.
    if (step.selectionChanged && state.activeProjectId == step.selectedAfter) {
        restored.selectionChanged = true;
        restored.activeProjectId = step.selectedBefore;
    }
    restored.details = step.details;
    return restored;
}

std::optional<Restored> History::redoFrom(const AppState& state) {
    if (m_undone.empty()) {
        return std::nullopt;
    }
    const HistoryStep& step = m_undone.back();
    Restored restored;
    if (!step.entries.empty()) {
        auto list = step.entries.redo(*state.entries);
        if (!list) {
            clear();
            return std::nullopt;
        }
        restored.entries = std::make_shared<const EntryList>(std::move(*list));
    }
    if (!step.projects.empty()) {
        auto list = step.projects.redo(*state.projects);
        if (!list) {
            clear();
            return std::nullopt;
        }
        restored.projects = std::make_shared<const ProjectList>(std::move(*list));
    }
    restored.customTags = step.tagsAfter;
    if (step.selectionChanged && state.activeProjectId == step.selectedBefore) {
        restored.selectionChanged = true;
        restored.activeProjectId = step.selectedAfter;
    }
    restored.details = step.details;
    return restored;
}

// Call after undoFrom has succeeded and its result is in place; calling it alone would move the
// step without changing any state.
void History::undone() {
    if (m_done.empty()) {
        return;
    }
    HistoryStep step = std::move(m_done.back());
    m_done.pop_back();
    m_bytes = m_bytes - step.undoBytes + step.redoBytes;
    m_undone.push_back(std::move(step));
}

void History::redone() {
    if (m_undone.empty()) {
        return;
    }
    HistoryStep step = std::move(m_undone.back());
    m_undone.pop_back();
    // Subtracting first cannot wrap, since the total already includes this step's redoBytes.
    m_bytes = m_bytes - step.redoBytes + step.undoBytes;
    m_done.push_back(std::move(step));
    trim();
}

void History::clear() {
    m_done.clear();
    m_undone.clear();
    m_bytes = 0;
}

} // namespace quillary::state

#pragma once

#include "state/AppState.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The calendar's arithmetic, without widgets: the 42 days a month shows, and which live entries
// belong to which day.
namespace quillary::ui::calendar {

inline constexpr int kCells = 42; // six weeks, Monday first

struct CivilDay {
    int year = 1970;
    int month = 1; // 1..12
    int day = 1;

    bool operator==(const CivilDay&) const = default;
};

// Days counted from 1970-01-01 in the proleptic Gregorian calendar, and back.
std::int64_t dayNumber(const CivilDay& day);
CivilDay civilDay(std::int64_t dayNumber);
int daysInMonth(int year, int month);
// YYYY-MM-DD (a year below 1000 is padded to four digits).
std::string dayKey(const CivilDay& day);
// The day a text of the exact form YYYY-MM-DD names; nothing for any other text.
std::optional<std::int64_t> dayNumberOf(std::string_view key);
// The part of a timestamp or scheduled date before "T"; the whole text when it has none.
std::string_view datePart(std::string_view text);

struct Cell {
    CivilDay date;
    std::string key;
    bool outside = false; // a day of the month before or after the shown one
};
using MonthGrid = std::array<Cell, kCells>;

// The grid of `month` of `year`: the days of the month before that fill its first week, the
// month's days, then days of the month after until there are 42.
MonthGrid monthGrid(int year, int month);

// Where each live entry (neither archived nor in the trash) stands, by day: on the day of its
// creation (the UTC date written in `createdAt`, compared with the day as text, as the journal
// always has) and on its scheduled day. Built in one pass over the list, so that choosing a
// day or another month afterwards only looks up. Positions are into the list it was built from,
// in store order.
class DayIndex final {
public:
    DayIndex() = default;
    explicit DayIndex(state::Shared<state::EntryList> entries);
    // Indexes another list, reusing the memory of the last one: at 100 000 entries, fresh
    // buffers cost as much in page faults as the pass itself.
    void rebuild(state::Shared<state::EntryList> entries);

    // Lets go of the list, so that an old one is freed by whoever replaced it; the index is
    // empty until rebuilt.
    void release();

    const state::Shared<state::EntryList>& entries() const { return m_entries; }
    // The positions of the entries of the day `key` (as a cell names it), in store order.
    std::vector<std::uint32_t> positionsOf(std::string_view key) const;
    state::EntryList entriesOf(std::string_view key) const;

private:
    std::span<const std::uint32_t> plainDay(std::int64_t day) const;

    state::Shared<state::EntryList> m_entries;
    // Distinct days in ascending order; the positions of day m_days[i] are
    // m_positions[m_starts[i] .. m_starts[i + 1]).
    std::vector<std::int32_t> m_days;
    std::vector<std::uint32_t> m_starts;
    std::vector<std::uint32_t> m_positions;
    // Dates not written in the plain form (an import may bring anything); matched as text.
    std::vector<std::pair<std::string, std::uint32_t>> m_odd;
    // Working space of the build, kept for the next one.
    std::vector<std::int32_t> m_workDays;
    std::vector<std::uint32_t> m_workPositions;
    std::vector<std::uint32_t> m_workSlots;
};

// The live entries of each of the 42 days `month` of `year` shows, in store order: what the
// view works out again after a change of the entries. `index` is rebuilt for `entries`.
std::array<state::EntryList, kCells> calendarDays(const state::Shared<state::EntryList>& entries,
                                                  int year, int month, DayIndex& index);

} // namespace quillary::ui::calendar

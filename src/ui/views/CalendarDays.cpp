/*
 * Turns dates into day numbers, lays out a month as a grid of days starting on Monday, and finds
 * the entries that belong to each day. DayIndex::rebuild() passes once over the journal and groups
 * entry positions by day in flat sorted arrays; date texts that name no real day go to m_odd.
 * positionsOf() looks a key up in both, entriesOf() turns positions into entries, and
 * calendarDays() rebuilds the index and then asks it for each cell. Positions refer to the list
 * held in m_entries, so they are good only until the next rebuild().
 */
#include "ui/views/CalendarDays.h"

#include "state/Civil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <numeric>

namespace quillary::ui::calendar {

namespace {

int digit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

constexpr std::int32_t kNotPlain = std::numeric_limits<std::int32_t>::min();
constexpr std::size_t kAhead = 8;

// Reads the day of a text that starts with a plain YYYY-MM-DD (the whole text, or followed by
// "T"), remembering the month last read: a journal's neighbouring entries mostly share one, so
// most reads compare eight bytes and two digits.
struct MonthCache {
    std::uint64_t prefix = 0;       // "YYYY-MM-" as read
    std::int32_t first = kNotPlain; // the month's first day, or kNotPlain when no month
    int length = 0;
    bool known = false;

    std::int32_t dayOf(std::string_view text) {
        if (text.size() < 10 || (text.size() > 10 && text[10] != 'T')) {
            return kNotPlain;
        }
        std::uint64_t head = 0;
        // memcpy reads the bytes at any alignment, and since the number is only compared for
        // equality the byte order does not matter. The size check above guarantees that the eight
        // bytes are there.
        std::memcpy(&head, text.data(), sizeof head);
        if (!known || head != prefix) {
            known = true;
            prefix = head;
            // A prefix that is no month is remembered too, with first left at kNotPlain, so its
            // repeats are refused without parsing again.
            first = kNotPlain;
            length = 0;
            int year = 0;
            bool digits = text[4] == '-' && text[7] == '-';
            for (int i = 0; i < 4 && digits; ++i) {
                const int d = digit(text[static_cast<std::size_t>(i)]);
                digits = d >= 0;
                year = year * 10 + d;
            }
            const int m1 = digit(text[5]);
            const int m2 = digit(text[6]);
            const int month = m1 * 10 + m2;
            if (digits && m1 >= 0 && m2 >= 0 && month >= 1 && month <= 12) {
                first = static_cast<std::int32_t>(dayNumber({year, month, 1}));
                length = daysInMonth(year, month);
            }
        }
        const int tens = digit(text[8]);
        const int units = digit(text[9]);
        const int day = tens * 10 + units;
        if (first == kNotPlain || tens < 0 || units < 0 || day < 1 || day > length) {
            return kNotPlain;
        }
        // For 2024-02-29 the month's first day is 19754 and its length 29, giving 19754 + 29 - 1 =
        // 19782. 2023-02-29 is refused above, as that length is 28.
        return first + day - 1;
    }
};

// A dense table of days is used while the days span at most this many per position; beyond
// that (dates scattered over centuries) the positions are sorted instead.
constexpr std::int64_t kDenseSlack = 8;

} // namespace

std::int64_t dayNumber(const CivilDay& d) {
    return state::daysFromCivil(d.year, static_cast<unsigned>(d.month),
                                static_cast<unsigned>(d.day));
}

CivilDay civilDay(std::int64_t days) {
    const state::CivilDate date = state::civilFromDays(days);
    return {static_cast<int>(date.year), static_cast<int>(date.month), static_cast<int>(date.day)};
}

int daysInMonth(int year, int month) {
    return static_cast<int>(state::daysInMonth(year, static_cast<unsigned>(month)));
}

std::string dayKey(const CivilDay& d) {
    char text[24];
    const int length = std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return std::string(text, static_cast<std::size_t>(std::max(0, length)));
}

// Strict: exactly ten characters, dashes in place and a day that exists, so "2024-3-5" and
// "2023-02-29" give nullopt. The month's range is tested before daysInMonth() is asked about it.
std::optional<std::int64_t> dayNumberOf(std::string_view key) {
    if (key.size() != 10 || key[4] != '-' || key[7] != '-') {
        return std::nullopt;
    }
    int year = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = digit(key[static_cast<std::size_t>(i)]);
        if (d < 0) {
            return std::nullopt;
        }
        year = year * 10 + d;
    }
    const int m1 = digit(key[5]);
    const int m2 = digit(key[6]);
    const int d1 = digit(key[8]);
    const int d2 = digit(key[9]);
    if (m1 < 0 || m2 < 0 || d1 < 0 || d2 < 0) {
        return std::nullopt;
    }
    const int month = m1 * 10 + m2;
    const int day = d1 * 10 + d2;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
        return std::nullopt;
    }
    return dayNumber({year, month, day});
}

std::string_view datePart(std::string_view text) {
    const auto t = text.find('T');
    return t == std::string_view::npos ? text : text.substr(0, t);
}

// March 2024 starts on day 19783: 19783 + 3 is 4 more than a multiple of 7, so the 1st is a Friday
// and the grid begins four days earlier, on Monday 26 February. Rounding the division down keeps
// the offset within 0 to 6 for months before 1970 too.
MonthGrid monthGrid(int year, int month) {
    const std::int64_t first = dayNumber({year, month, 1});
    // 1970-01-01 was a Thursday: Monday 0 … Sunday 6.
    const auto offset = static_cast<int>(first + 3 - state::floorDiv(first + 3, 7) * 7);
    MonthGrid grid;
    for (int i = 0; i < kCells; ++i) {
        Cell& cell = grid[static_cast<std::size_t>(i)];
        cell.date = civilDay(first - offset + i);
        cell.key = dayKey(cell.date);
        cell.outside = cell.date.month != month || cell.date.year != year;
    }
    return grid;
}

DayIndex::DayIndex(state::Shared<state::EntryList> entries) {
    rebuild(std::move(entries));
}

// Drops the hold on the entry list. The work vectors keep their memory for the next rebuild.
void DayIndex::release() {
    rebuild(nullptr);
}

// Collects pairs of day and position, then groups them by day. Afterwards m_days[i] owns
// m_positions from m_starts[i] up to m_starts[i + 1], so m_starts has one element more than
// m_days, even when there are no days.
void DayIndex::rebuild(state::Shared<state::EntryList> entries) {
    m_entries = std::move(entries);
    m_days.clear();
    m_starts.clear();
    m_positions.clear();
    m_odd.clear();
    if (!m_entries) {
        m_starts.push_back(0);
        return;
    }
    const state::EntryList& list = *m_entries;
    // The one pass over the journal: each live entry's creation and scheduled days as numbers.
    std::vector<std::int32_t>& days = m_workDays;
    std::vector<std::uint32_t>& positions = m_workPositions;
    days.clear();
    positions.clear();
    days.reserve(list.size() + list.size() / 4);
    positions.reserve(days.capacity());
    std::int32_t low = std::numeric_limits<std::int32_t>::max();
    std::int32_t high = std::numeric_limits<std::int32_t>::min();
    const auto plain = [&](std::int32_t d, std::uint32_t position) {
        days.push_back(d);
        positions.push_back(position);
        low = std::min(low, d);
        high = std::max(high, d);
    };
    // A text that names no real day is kept by its date part, so that it can still be looked up by
    // that same text; an empty one is dropped.
    const auto odd = [&](std::string_view text, std::uint32_t position) {
        const std::string_view part = datePart(text);
        if (const auto day = dayNumberOf(part)) {
            plain(static_cast<std::int32_t>(*day), position);
        } else if (!part.empty()) {
            m_odd.emplace_back(std::string(part), position);
        }
    };
    // Creation and scheduled dates get a cache each, as they would push each other's month out of
    // a shared one.
    MonthCache createdMonth;
    MonthCache scheduledMonth;
    const std::size_t count = list.size();
    for (std::size_t i = 0; i < count; ++i) {
        // The journal's records lie all over the heap: ask for the ones a few steps ahead now,
        // so that their loads overlap instead of each waiting its turn.
        if (i + kAhead < count) {
            const state::Entry* ahead = list[i + kAhead].get();
            __builtin_prefetch(&ahead->createdAt);
            __builtin_prefetch(&ahead->deleted);
            __builtin_prefetch(&ahead->scheduledDate);
        }
        const state::Entry& entry = *list[i];
        if (entry.archived || entry.deleted) {
            continue;
        }
        const auto position = static_cast<std::uint32_t>(i);
        const std::int32_t created = createdMonth.dayOf(entry.createdAt);
        if (created != kNotPlain) {
            plain(created, position);
        } else {
            odd(entry.createdAt, position);
        }
        if (!entry.scheduledDate) {
            continue;
        }
        const std::int32_t scheduled = scheduledMonth.dayOf(*entry.scheduledDate);
        if (scheduled != kNotPlain) {
            if (scheduled != created) { // the same day lists the entry once
                plain(scheduled, position);
            }
        } else if (datePart(*entry.scheduledDate) != datePart(entry.createdAt)) {
            odd(*entry.scheduledDate, position);
        }
    }
    if (days.empty()) {
        m_starts.push_back(0);
        return;
    }
    m_positions.resize(days.size());
    const std::int64_t span = static_cast<std::int64_t>(high) - low + 1;
    // 1000 pairs may span 8 * 1000 + 4096 = 12096 days, about 33 years, before sorting takes over.
    // The added constant lets a small journal use the table as well.
    if (span <= kDenseSlack * static_cast<std::int64_t>(days.size()) + 4096) {
        // Counting sort: stable, so each day keeps the store order.
        std::vector<std::uint32_t>& slot = m_workSlots;
        slot.assign(static_cast<std::size_t>(span) + 1, 0);
        for (const std::int32_t d : days) {
            // Counted one slot up, so that the running sum leaves each day's start in its own
            // slot. Days 5, 7, 5 give the slots 0, 2, 0, 1 and then 0, 2, 2, 3: day 5 starts at 0
            // and day 7 at 2.
            ++slot[static_cast<std::size_t>(d - low) + 1];
        }
        for (std::size_t d = 0; d + 1 < slot.size(); ++d) {
            // The count has to be tested before the sum below overwrites it.
            if (slot[d + 1] != 0) {
                m_days.push_back(static_cast<std::int32_t>(low + static_cast<std::int64_t>(d)));
                m_starts.push_back(slot[d]);
            }
            slot[d + 1] += slot[d];
        }
        m_starts.push_back(static_cast<std::uint32_t>(days.size()));
        for (std::size_t i = 0; i < days.size(); ++i) {
            // Each slot now serves as its day's write cursor. With positions 0, 1, 2 for the days
            // 5, 7, 5 the result is 0, 2, 1.
            m_positions[slot[static_cast<std::size_t>(days[i] - low)]++] = positions[i];
        }
    } else {
        std::vector<std::uint32_t> order(days.size());
        std::iota(order.begin(), order.end(), 0u);
        // Stable, so the positions of one day stay ascending, as the merge in positionsOf() needs.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return days[a] < days[b]; });
        for (std::size_t i = 0; i < order.size(); ++i) {
            const std::int32_t d = days[order[i]];
            if (m_days.empty() || m_days.back() != d) {
                m_days.push_back(d);
                m_starts.push_back(static_cast<std::uint32_t>(i));
            }
            m_positions[i] = positions[order[i]];
        }
        m_starts.push_back(static_cast<std::uint32_t>(days.size()));
    }
}

// A binary search over the sorted days. The returned view points into m_positions and must not be
// used after the next rebuild().
std::span<const std::uint32_t> DayIndex::plainDay(std::int64_t day) const {
    const auto it = std::lower_bound(m_days.begin(), m_days.end(), day);
    if (it == m_days.end() || *it != day) {
        return {};
    }
    const auto i = static_cast<std::size_t>(it - m_days.begin());
    return std::span<const std::uint32_t>(m_positions)
        .subspan(m_starts[i], m_starts[i + 1] - m_starts[i]);
}

std::vector<std::uint32_t> DayIndex::positionsOf(std::string_view key) const {
    std::vector<std::uint32_t> found;
    if (const auto day = dayNumberOf(key)) {
        const auto plain = plainDay(*day);
        found.assign(plain.begin(), plain.end());
    }
    if (m_odd.empty()) {
        return found;
    }
    std::vector<std::uint32_t> odd;
    for (const auto& [text, position] : m_odd) {
        if (text == key) {
            odd.push_back(position);
        }
    }
    if (odd.empty()) {
        return found;
    }
    std::vector<std::uint32_t> merged;
    // std::merge needs both inputs ascending. They are, because rebuild() walks the list from the
    // front and keeps that order within a day and in m_odd.
    std::merge(found.begin(), found.end(), odd.begin(), odd.end(), std::back_inserter(merged));
    merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
    return merged;
}

state::EntryList DayIndex::entriesOf(std::string_view key) const {
    state::EntryList out;
    if (!m_entries) {
        return out;
    }
    for (const std::uint32_t position : positionsOf(key)) {
        out.push_back((*m_entries)[position]);
    }
    return out;
}

std::array<state::EntryList, kCells> calendarDays(const state::Shared<state::EntryList>& entries,
                                                  int year, int month, DayIndex& index) {
    // Rebuilt on every call, even for the same entries, and the index holds on to them until
    // release() or the next rebuild. An entry created on one day and scheduled for another appears
    // under both when both are in the grid.
    index.rebuild(entries);
    const MonthGrid grid = monthGrid(year, month);
    std::array<state::EntryList, kCells> days;
    for (int i = 0; i < kCells; ++i) {
        days[static_cast<std::size_t>(i)] = index.entriesOf(grid[static_cast<std::size_t>(i)].key);
    }
    return days;
}

} // namespace quillary::ui::calendar

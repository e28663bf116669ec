/*
 * Picks the entries whose reminders are due or should be notified now, and keeps on disk which
 * were already notified. Days are the first ten characters of a timestamp, compared as text, which
 * orders YYYY-MM-DD correctly. toNotify only reads the Delivered set, so its caller has to load it
 * first, then add each notified entry and save, or the next call returns the same entry again.
 */
#include "state/Reminders.h"

#include "state/Dates.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace quillary::state::reminders {

namespace {

constexpr int kKeptDays = 7;

// The day `days` before `day` (YYYY-MM-DD), by the civil calendar.
std::string daysBefore(std::string_view day, int days) {
    // Noon is just a point inside the day: 2024-03-10 less 7 days gives 2024-03-03. A day that
    // does not parse comes back unchanged.
    const auto millis = parseTimestamp(std::string(day) + "T12:00:00.000Z");
    if (!millis) {
        return std::string(day);
    }
    return formatTimestamp(*millis - std::int64_t{days} * 86400000).substr(0, 10);
}

} // namespace

bool reminds(const Entry& entry) {
    return entry.reminder.value_or(false) && !entry.archived && !entry.deleted &&
           entry.scheduledDate && entry.scheduledDate->size() >= 10;
}

std::vector<Due> due(const EntryList& entries, std::string_view today) {
    std::vector<Due> found;
    for (const auto& entry : entries) {
        if (reminds(*entry)) {
            const std::string_view day = std::string_view(*entry->scheduledDate).substr(0, 10);
            if (day <= today) {
                found.push_back(Due{entry, day < today});
            }
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const Due& a, const Due& b) {
        return a.entry->scheduledDate->substr(0, 10) < b.entry->scheduledDate->substr(0, 10);
    });
    return found;
}

std::vector<EntryPtr> toNotify(const EntryList& entries, std::string_view today, int minute,
                               int chosenMinute, const Delivered& delivered) {
    std::vector<EntryPtr> found;
    // With 540 chosen, minute 539 yields nothing, while 540 or any later minute yields today's
    // undelivered entries, so a late start still notifies.
    if (minute < chosenMinute) {
        return found;
    }
    for (const auto& entry : entries) {
        if (reminds(*entry) && std::string_view(*entry->scheduledDate).substr(0, 10) == today &&
            !delivered.has(today, entry->id)) {
            found.push_back(entry);
        }
    }
    return found;
}

int localMinuteOfDay(std::int64_t millis) {
    const std::string clock = localClockTime(millis); // HH:MM:SS
    if (clock.size() < 5) {
        return 0;
    }
    // "09:05:30" gives 9 * 60 + 5 = 545.
    return std::stoi(clock.substr(0, 2)) * 60 + std::stoi(clock.substr(3, 2));
}

Delivered::Delivered(std::filesystem::path file)
    : m_file(std::move(file)) {
}

void Delivered::load() {
    m_sent.clear();
    std::ifstream in(m_file);
    std::string line;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        // The day must fill exactly ten characters and the id must not be empty; other lines are
        // skipped.
        if (tab == 10 && tab + 1 < line.size()) {
            m_sent.emplace(line.substr(0, tab), line.substr(tab + 1));
        }
    }
}

bool Delivered::has(std::string_view day, std::string_view id) const {
    return m_sent.count({std::string(day), std::string(id)}) > 0;
}

void Delivered::add(std::string_view day, std::string_view id) {
    m_sent.emplace(std::string(day), std::string(id));
}

bool Delivered::save(std::string_view today) {
    const std::string oldest = daysBefore(today, kKeptDays);
    // Saving on 2024-03-10 keeps 2024-03-03 and drops 2024-03-02, in memory too, even if the write
    // then fails.
    std::erase_if(m_sent, [&](const auto& sent) { return sent.first < oldest; });
    std::filesystem::path temporary = m_file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const auto& [day, id] : m_sent) {
            out << day << '\t' << id << '\n';
        }
        out.flush();
        // Returning before the rename leaves the previous file as it was.
        if (!out) {
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, m_file, ec);
    return !ec;
}

} // namespace quillary::state::reminders

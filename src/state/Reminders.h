#pragma once

#include "state/Records.h"

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What an entry's reminder promises: on its scheduled day, at the time of day the user chose, one
// notification; and, in the window, a list of what is due.
namespace quillary::state::reminders {

// The time of day reminders are delivered at unless the user chose another, in minutes.
inline constexpr int kDefaultMinute = 9 * 60;

// An entry whose reminder is on, live (neither archived nor in the trash), scheduled on a day.
bool reminds(const Entry& entry);

struct Due {
    EntryPtr entry;
    bool overdue = false; // its day has passed
};
// The live reminders of `today` (YYYY-MM-DD) and of the days before it: earliest day first, in
// the store's order within a day.
std::vector<Due> due(const EntryList& entries, std::string_view today);

// The days and entries already notified, kept in a small file of its own beside the data file:
// one line per delivery, "YYYY-MM-DD<TAB>id". Read whole, written whole (a temporary file renamed
// over the old), days older than a week dropped as it is written.
class Delivered final {
public:
    explicit Delivered(std::filesystem::path file);

    // What the file holds; a missing or unreadable file holds nothing.
    void load();
    bool has(std::string_view day, std::string_view id) const;
    void add(std::string_view day, std::string_view id);
    // Writes the file; false (the deliveries kept in memory) when it cannot.
    bool save(std::string_view today);

    const std::filesystem::path& file() const { return m_file; }

private:
    std::filesystem::path m_file;
    std::set<std::pair<std::string, std::string>> m_sent;
};

// The reminders of `today` to notify now: `minute` (of the local day) has reached the chosen
// time, and each entry once per day.
std::vector<EntryPtr> toNotify(const EntryList& entries, std::string_view today, int minute,
                               int chosenMinute, const Delivered& delivered);

// Minutes since local midnight of `millis`.
int localMinuteOfDay(std::int64_t millis);

} // namespace quillary::state::reminders

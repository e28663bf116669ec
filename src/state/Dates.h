#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillary::state {

// Milliseconds since the Unix epoch, UTC.
std::int64_t nowMillis();

// The timestamp form: YYYY-MM-DDTHH:MM:SS.sssZ, UTC, always 24 characters.
std::string formatTimestamp(std::int64_t millis);
std::string nowTimestamp();

// Reads an ISO 8601 date-time (the timestamp form, and the other forms an import may bring:
// without milliseconds, with an offset instead of Z); nothing when it cannot be read.
std::optional<std::int64_t> parseTimestamp(std::string_view text);

// The user's local calendar and clock (ICU's default time zone).
std::string localDayKey(std::int64_t millis);    // YYYY-MM-DD
std::string localDateTime(std::int64_t millis);  // DD.MM.YYYY, HH:MM:SS
std::string localClockTime(std::int64_t millis); // HH:MM:SS, 24-hour

// Russian CLDR date forms in local time, from ICU's pattern generator.
enum class DateStyle {
    ShortWithYear,   // skeleton yMMMd:   "5 янв. 2026 г."
    Short,           // skeleton MMMd:    "5 янв."
    LongWithWeekday, // skeleton yMMMMEd: "пн, 5 января 2026 г." (also the clock's date line)
    Long,            // skeleton yMMMMd:  "5 января 2026 г."
    Full,            // skeleton yMMMMEEEEd: "пятница, 18 декабря 2026 г."
};
std::string formatLocalDate(std::int64_t millis, DateStyle style);
// A calendar day (YYYY-MM-DD) in one of those forms, the same day in every zone; the key itself
// when it names no day.
std::string formatDayKey(std::string_view dayKey, DateStyle style);

// Makes `zoneId` (an IANA name such as "Asia/Tokyo") the local time zone; for tests and for a
// platform that tells the program its zone by other means.
void setLocalTimeZone(std::string_view zoneId);

} // namespace quillary::state

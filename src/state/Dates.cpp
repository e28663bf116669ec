#include "state/Dates.h"

#include "state/Civil.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

namespace quillary::state {

namespace {

constexpr std::int64_t kMillisPerDay = 86'400'000;

// Bumped whenever the program changes the local time zone, so that every thread drops the zone
// and formatters it cached for the previous one.
std::atomic<std::uint64_t> g_zoneGeneration{0};

struct CivilTime {
    CivilDate date;
    unsigned hour;
    unsigned minute;
    unsigned second;
    unsigned milli;
};

// The calendar date and clock reading of `millis` shifted by `offsetMillis` (a zone's offset,
// well under a day). Days and time of day are kept apart so no sum can overflow.
CivilTime civilFromMillis(std::int64_t millis, std::int64_t offsetMillis) {
    std::int64_t days = floorDiv(millis, kMillisPerDay);
    std::int64_t ofDay = millis - days * kMillisPerDay + offsetMillis;
    days += floorDiv(ofDay, kMillisPerDay);
    ofDay -= floorDiv(ofDay, kMillisPerDay) * kMillisPerDay;
    const auto ms = static_cast<unsigned>(ofDay);
    return {civilFromDays(days), ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, ms % 1000};
}

// ---- Writing ------------------------------------------------------------------------------

void appendDigits(std::string& out, std::uint64_t value, int width) {
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = count; i < width; ++i) {
        out.push_back('0');
    }
    while (count > 0) {
        out.push_back(digits[--count]);
    }
}

// At least four digits; a year before year 0 keeps its sign.
void appendYear(std::string& out, std::int64_t year) {
    if (year < 0) {
        out.push_back('-');
        appendDigits(out, static_cast<std::uint64_t>(-(year + 1)) + 1, 4);
    } else {
        appendDigits(out, static_cast<std::uint64_t>(year), 4);
    }
}

// ---- Reading ------------------------------------------------------------------------------

class Reader {
public:
    explicit Reader(std::string_view text)
        : m_text(text) {}

    bool atEnd() const { return m_pos == m_text.size(); }

    bool skip(char c) {
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    char peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }

    // Exactly `count` decimal digits.
    std::optional<unsigned> digits(int count) {
        unsigned value = 0;
        for (int i = 0; i < count; ++i) {
            if (m_pos >= m_text.size() || m_text[m_pos] < '0' || m_text[m_pos] > '9') {
                return std::nullopt;
            }
            value = value * 10 + static_cast<unsigned>(m_text[m_pos++] - '0');
        }
        return value;
    }

    // A run of one or more digits read as a decimal fraction, in milliseconds; digits beyond
    // the third are dropped (toward the earlier time, as ISO 8601 truncation does).
    std::optional<unsigned> fractionMillis() {
        unsigned millis = 0;
        int count = 0;
        while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
            if (count < 3) {
                millis = millis * 10 + static_cast<unsigned>(m_text[m_pos] - '0');
            }
            ++count;
            ++m_pos;
        }
        if (count == 0) {
            return std::nullopt;
        }
        for (int i = count; i < 3; ++i) {
            millis *= 10;
        }
        return millis;
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

// The zone designator: Z, ±HH:MM or ±HHMM, as an offset east of UTC in milliseconds.
std::optional<std::int64_t> readOffset(Reader& reader) {
    if (reader.skip('Z')) {
        return 0;
    }
    const char sign = reader.peek();
    if (sign != '+' && sign != '-') {
        return std::nullopt;
    }
    reader.skip(sign);
    const auto hours = reader.digits(2);
    const bool colon = reader.skip(':');
    const auto minutes = reader.digits(2);
    (void)colon; // both spellings, with and without the colon, are accepted
    if (!hours || !minutes || *hours > 23 || *minutes > 59) {
        return std::nullopt;
    }
    const std::int64_t offset = (*hours * 60 + *minutes) * 60'000LL;
    return sign == '-' ? -offset : offset;
}

// ---- Local time ---------------------------------------------------------------------------

const icu::Locale& russian() {
    static const icu::Locale locale("ru");
    return locale;
}

// The current thread's copy of the default zone, replaced after setLocalTimeZone.
const icu::TimeZone& localZone() {
    struct Cache {
        std::uint64_t generation = 0;
        std::unique_ptr<icu::TimeZone> zone;
    };
    thread_local Cache cache;
    const std::uint64_t generation = g_zoneGeneration.load(std::memory_order_acquire);
    if (!cache.zone || cache.generation != generation) {
        cache.zone.reset(icu::TimeZone::createDefault());
        cache.generation = generation;
    }
    return *cache.zone;
}

// The local zone's offset from UTC at `millis`, daylight saving time included.
std::int64_t localOffsetMillis(std::int64_t millis) {
    std::int32_t raw = 0;
    std::int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    localZone().getOffset(static_cast<UDate>(millis), false, raw, dst, status);
    return U_SUCCESS(status) ? static_cast<std::int64_t>(raw) + dst : 0;
}

CivilTime localCivil(std::int64_t millis) {
    return civilFromMillis(millis, localOffsetMillis(millis));
}

constexpr std::array<const char16_t*, 5> kSkeletons{u"yMMMd", u"MMMd", u"yMMMMEd", u"yMMMMd",
                                                    u"yMMMMEEEEd"};

// Building ICU's pattern generator and formatters takes far longer than formatting, so each
// thread keeps one formatter per style until the local zone changes.
icu::SimpleDateFormat* localDateFormat(DateStyle style) {
    struct Cache {
        std::uint64_t generation = 0;
        std::unique_ptr<icu::DateTimePatternGenerator> generator;
        std::array<std::unique_ptr<icu::SimpleDateFormat>, kSkeletons.size()> formats;
    };
    thread_local Cache cache;
    const std::uint64_t generation = g_zoneGeneration.load(std::memory_order_acquire);
    if (cache.generation != generation) {
        for (auto& format : cache.formats) {
            format.reset();
        }
        cache.generation = generation;
    }
    const auto index = static_cast<std::size_t>(style);
    if (index >= cache.formats.size()) {
        return nullptr;
    }
    if (cache.formats[index]) {
        return cache.formats[index].get();
    }
    UErrorCode status = U_ZERO_ERROR;
    if (!cache.generator) {
        cache.generator.reset(icu::DateTimePatternGenerator::createInstance(russian(), status));
        if (U_FAILURE(status)) {
            cache.generator.reset();
            return nullptr;
        }
    }
    const icu::UnicodeString pattern =
        cache.generator->getBestPattern(icu::UnicodeString(kSkeletons[index]), status);
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, russian(), status);
    // A purely Gregorian calendar (no Julian dates before 1582), as the day keys use.
    auto calendar = std::make_unique<icu::GregorianCalendar>(localZone(), russian(), status);
    calendar->setGregorianChange(U_DATE_MIN, status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    format->adoptCalendar(calendar.release());
    cache.formats[index] = std::move(format);
    return cache.formats[index].get();
}

} // namespace

std::int64_t nowMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string formatTimestamp(std::int64_t millis) {
    // The form has room for four-digit years only, so times outside years 0000..9999 are
    // written as the nearest time inside them.
    static constexpr std::int64_t first = daysFromCivil(0, 1, 1) * kMillisPerDay;
    static constexpr std::int64_t last = daysFromCivil(10000, 1, 1) * kMillisPerDay - 1;
    const CivilTime t = civilFromMillis(std::clamp(millis, first, last), 0);
    std::string text;
    text.reserve(24);
    appendYear(text, t.date.year);
    text.push_back('-');
    appendDigits(text, t.date.month, 2);
    text.push_back('-');
    appendDigits(text, t.date.day, 2);
    text.push_back('T');
    appendDigits(text, t.hour, 2);
    text.push_back(':');
    appendDigits(text, t.minute, 2);
    text.push_back(':');
    appendDigits(text, t.second, 2);
    text.push_back('.');
    appendDigits(text, t.milli, 3);
    text.push_back('Z');
    return text;
}

std::string nowTimestamp() {
    return formatTimestamp(nowMillis());
}

// Accepts YYYY-MM-DDTHH:MM:SS, optionally with a fraction of a second (any number of digits,
// read to the millisecond) and a zone designator (Z, ±HH:MM or ±HHMM); a time without a
// designator is read as UTC. A bare date YYYY-MM-DD is midnight UTC. Every field must be in
// range: no month 13, no 30 February, no hour 24, no leap second.
std::optional<std::int64_t> parseTimestamp(std::string_view text) {
    // The form this program writes, YYYY-MM-DDTHH:MM:SS.sssZ, read at once: a journal sorts and
    // groups by it on every change.
    if (text.size() == 24 && text[4] == '-' && text[7] == '-' && text[10] == 'T' &&
        text[13] == ':' && text[16] == ':' && text[19] == '.' && text[23] == 'Z') {
        static constexpr int kDigits[] = {0,  1,  2,  3,  5,  6,  8,  9, 11,
                                          12, 14, 15, 17, 18, 20, 21, 22};
        bool digits = true;
        for (const int at : kDigits) {
            digits = digits && text[at] >= '0' && text[at] <= '9';
        }
        if (digits) {
            const auto number = [&](int from, int count) {
                unsigned value = 0;
                for (int i = from; i < from + count; ++i) {
                    value = value * 10 + static_cast<unsigned>(text[i] - '0');
                }
                return value;
            };
            const unsigned year = number(0, 4), month = number(5, 2), day = number(8, 2);
            const unsigned hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
            if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
                minute > 59 || second > 59) {
                return std::nullopt;
            }
            return daysFromCivil(year, month, day) * kMillisPerDay +
                   ((hour * 60LL + minute) * 60 + second) * 1000 + number(20, 3);
        }
    }
    Reader reader(text);
    const auto year = reader.digits(4);
    const bool dash1 = reader.skip('-');
    const auto month = reader.digits(2);
    const bool dash2 = reader.skip('-');
    const auto day = reader.digits(2);
    if (!year || !dash1 || !month || !dash2 || !day) {
        return std::nullopt;
    }
    if (*month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month)) {
        return std::nullopt;
    }
    const std::int64_t midnight = daysFromCivil(*year, *month, *day) * kMillisPerDay;
    if (reader.atEnd()) {
        return midnight;
    }
    if (!reader.skip('T')) {
        return std::nullopt;
    }
    const auto hour = reader.digits(2);
    const bool colon1 = reader.skip(':');
    const auto minute = reader.digits(2);
    const bool colon2 = reader.skip(':');
    const auto second = reader.digits(2);
    if (!hour || !colon1 || !minute || !colon2 || !second) {
        return std::nullopt;
    }
    if (*hour > 23 || *minute > 59 || *second > 59) {
        return std::nullopt;
    }
    unsigned millis = 0;
    if (reader.skip('.')) {
        const auto fraction = reader.fractionMillis();
        if (!fraction) {
            return std::nullopt;
        }
        millis = *fraction;
    }
    std::int64_t offset = 0;
    if (!reader.atEnd()) {
        const auto read = readOffset(reader);
        if (!read || !reader.atEnd()) {
            return std::nullopt;
        }
        offset = *read;
    }
    return midnight + ((*hour * 60LL + *minute) * 60 + *second) * 1000 + millis - offset;
}

std::string localDayKey(std::int64_t millis) {
    const CivilDate date = localCivil(millis).date;
    std::string text;
    text.reserve(10);
    appendYear(text, date.year);
    text.push_back('-');
    appendDigits(text, date.month, 2);
    text.push_back('-');
    appendDigits(text, date.day, 2);
    return text;
}

std::string localDateTime(std::int64_t millis) {
    const CivilDate date = localCivil(millis).date;
    std::string text;
    text.reserve(20);
    appendDigits(text, date.day, 2);
    text.push_back('.');
    appendDigits(text, date.month, 2);
    text.push_back('.');
    appendYear(text, date.year);
    text.append(", ");
    text.append(localClockTime(millis));
    return text;
}

std::string localClockTime(std::int64_t millis) {
    const CivilTime t = localCivil(millis);
    std::string text;
    text.reserve(8);
    appendDigits(text, t.hour, 2);
    text.push_back(':');
    appendDigits(text, t.minute, 2);
    text.push_back(':');
    appendDigits(text, t.second, 2);
    return text;
}

std::string formatLocalDate(std::int64_t millis, DateStyle style) {
    icu::SimpleDateFormat* format = localDateFormat(style);
    if (format == nullptr) {
        return localDayKey(millis); // no ICU data: the plain day key still names the day
    }
    icu::UnicodeString formatted;
    format->format(static_cast<UDate>(millis), formatted);
    std::string text;
    formatted.toUTF8String(text);
    return text;
}

std::string formatDayKey(std::string_view dayKey, DateStyle style) {
    const auto noon = parseTimestamp(std::string(dayKey.substr(0, 10)) + "T12:00:00.000Z");
    if (dayKey.size() != 10 || !noon) {
        return std::string(dayKey);
    }
    // An instant of that day in the local zone: noon UTC for zones up to 12 hours from UTC, an
    // hour before the UTC midnight for those further east.
    for (const std::int64_t millis : {*noon, *noon - std::int64_t{13} * 3'600'000}) {
        if (localDayKey(millis) == dayKey) {
            return formatLocalDate(millis, style);
        }
    }
    return std::string(dayKey);
}

// The zone is replaced before the generation moves on, so a thread that sees the new
// generation also finds the new zone when it makes its copy. ICU answers an unknown name with
// its "Etc/Unknown" zone, which keeps UTC.
void setLocalTimeZone(std::string_view zoneId) {
    const icu::UnicodeString id = icu::UnicodeString::fromUTF8(
        icu::StringPiece(zoneId.data(), static_cast<int32_t>(zoneId.size())));
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(id));
    g_zoneGeneration.fetch_add(1, std::memory_order_acq_rel);
}

} // namespace quillary::state

/*
 * Checks how times become text and back, in UTC and in the local calendar. The timestamp tests
 * work on milliseconds since 1970 and need no zone: tables of known pairs, a seeded random
 * comparison and a list of texts to refuse. The calendar tests set the zone first and then format,
 * since the result depends on that shared setting; their fixture puts the earlier zone back so
 * that one test's choice does not reach the next. Expected texts are compared whole, down to
 * punctuation and special spaces.
 */
#include "state/Dates.h"

#include <cstdint>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <unicode/timezone.h>
#include <unicode/unistr.h>
#include <vector>

namespace quillary::state {
namespace {

// Tests that read the local calendar choose their own zone and give back the one they found.
class LocalZoneTest : public testing::Test {
protected:
    // ICU hands over a new zone object that the caller must delete, hence the unique_ptr. Only its
    // ID is kept, because setLocalTimeZone takes a name.
    void SetUp() override {
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
        icu::UnicodeString id;
        zone->getID(id);
        id.toUTF8String(m_savedZone);
    }
    // GoogleTest calls this even after a failed ASSERT or an exception in the test body, so the
    // zone is put back on those paths too.
    void TearDown() override { setLocalTimeZone(m_savedZone); }

private:
    std::string m_savedZone;
};

// 2026-01-05 00:30 in Tokyo, still 4 January in UTC.
constexpr std::int64_t kTokyoAfterMidnight = 1'767'540'600'000;

// ---- Timestamps ---------------------------------------------------------------------------

TEST(Timestamp, WritesUtcAndReadsItBack) {
    // The negative rows catch division that rounds toward zero: -1 must borrow from the day before
    // and give 23:59:59.999 on 31 December, while -86'400'000 falls exactly on a midnight. The
    // year 2000 row is a leap day in a century year divisible by 400. The last two rows are the
    // first and last moments that four-digit years can hold.
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "1970-01-01T00:00:00.000Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
        {-86'400'000, "1969-12-31T00:00:00.000Z"},
        {951'782'400'123, "2000-02-29T00:00:00.123Z"},
        {kTokyoAfterMidnight, "2026-01-04T15:30:00.000Z"},
        {-2'208'988'800'000, "1900-01-01T00:00:00.000Z"},
        {-62'167'219'200'000, "0000-01-01T00:00:00.000Z"},
        {253'402'300'799'999, "9999-12-31T23:59:59.999Z"},
    };
    for (const auto& [millis, text] : cases) {
        EXPECT_EQ(formatTimestamp(millis), text);
        EXPECT_EQ(parseTimestamp(text), millis) << text;
    }
}

TEST(Timestamp, TimesBeyondFourDigitYearsAreWrittenAtTheNearestEnd) {
    // One millisecond past the last row of the table above, so the limit itself is tested. The
    // INT64 extremes also show that the range must be cut before any arithmetic that could
    // overflow.
    EXPECT_EQ(formatTimestamp(253'402'300'800'000), "9999-12-31T23:59:59.999Z");
    EXPECT_EQ(formatTimestamp(INT64_MAX), "9999-12-31T23:59:59.999Z");
    EXPECT_EQ(formatTimestamp(INT64_MIN), "0000-01-01T00:00:00.000Z");
}

TEST(Timestamp, NowIsTheCurrentTime) {
    // The two readings bracket the timestamp, so the order of these three calls matters. Whole
    // milliseconds must survive the trip through text: if the text were cut to seconds, the value
    // could fall below the first reading.
    const std::int64_t before = nowMillis();
    const std::optional<std::int64_t> now = parseTimestamp(nowTimestamp());
    const std::int64_t after = nowMillis();
    ASSERT_TRUE(now.has_value());
    EXPECT_LE(before, *now);
    EXPECT_LE(*now, after);
    EXPECT_GT(before, 1'767'225'600'000); // later than 2026-01-01: the clock is the real one
}

TEST(ParseTimestamp, ReadsTheFormsAnImportMayBring) {
    constexpr std::int64_t base = 1'767'573'000'000; // 2026-01-05T00:30:00.000Z
    // Offsets are subtracted to reach UTC: 09:30 at +09:00 is 00:30Z, and 19:30 on the 4th at
    // -05:00 is the same instant. Fractions are read by place, so .5 means 500 ms and .12 means
    // 120 ms; digits past the third are dropped, not rounded (.123999 gives 123). A bare date is
    // midnight UTC, half an hour before base.
    const std::vector<std::pair<std::string, std::int64_t>> cases = {
        {"2026-01-05T00:30:00.000Z", base},
        {"2026-01-05T00:30:00Z", base},
        {"2026-01-05T00:30:00", base}, // no designator: UTC
        {"2026-01-05T09:30:00+09:00", base},
        {"2026-01-05T09:30:00+0900", base},
        {"2026-01-04T19:30:00-05:00", base},
        {"2026-01-05T00:30:00+00:00", base},
        {"2026-01-05T00:30:00.5Z", base + 500},
        {"2026-01-05T00:30:00.12Z", base + 120},
        {"2026-01-05T00:30:00.123999Z", base + 123},
        {"2026-01-05T00:30:00.007+01:00", base + 7 - 3'600'000},
        {"2026-01-05", base - 1'800'000},
        {"2024-02-29T12:00:00Z", 1'709'208'000'000},
        {"2000-02-29", 951'782'400'000},
        {"1969-12-31T23:59:59.999Z", -1},
    };
    for (const auto& [text, millis] : cases) {
        EXPECT_EQ(parseTimestamp(text), millis) << text;
    }
}

// The program's own form is read by a shortcut; spelt with "+00:00" it takes the general
// reader. Both must agree on every field, in range or not.
TEST(ParseTimestamp, OwnFormReadsAsTheGeneralReaderReadsIt) {
    // A fixed seed keeps the draws the same from run to run with the same library.
    std::mt19937 random(3);
    const auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    for (int i = 0; i < 20000; ++i) {
        char text[32];
        // Each range after the year reaches just past the valid values, such as month 0 and 13 or
        // hour 24, so refusals are compared as well as values: two empty results count as equal.
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", pick(0, 9999),
                      pick(0, 13), pick(0, 32), pick(0, 24), pick(0, 60), pick(0, 60),
                      pick(0, 999));
        const std::string own = std::string(text) + "Z";
        ASSERT_EQ(parseTimestamp(own), parseTimestamp(std::string(text) + "+00:00")) << own;
    }
    // Has the length and punctuation of the program's own form, with a letter among the
    // milliseconds, which the random texts never contain.
    EXPECT_FALSE(parseTimestamp("2026-01-05T10:00:00.0a0Z"));
    EXPECT_FALSE(parseTimestamp("2026-02-29T10:00:00.000Z"));
    EXPECT_EQ(parseTimestamp("2024-02-29T00:00:00.000Z"), parseTimestamp("2024-02-29"));
}

TEST(ParseTimestamp, RejectsWhatIsNotATime) {
    // Many entries are one step away from an accepted form: a missing digit, a stray space, a
    // lower-case z, an offset without minutes. 24:00:00 and second 60 are refused as well, and
    // 1900 had no 29 February because century years need to divide by 400. The last text uses
    // full-width digits, which are several bytes each in UTF-8.
    const std::vector<std::string> cases = {
        "",
        "yesterday",
        "2026",
        "2026-01",
        "2026-1-05",
        "2026/01/05",
        "26-01-05",
        " 2026-01-05",
        "2026-01-05 ",
        "2026-00-10",
        "2026-13-01",
        "2026-01-00",
        "2026-01-32",
        "2026-04-31",
        "2025-02-29",
        "1900-02-29",
        "2026-01-05T",
        "2026-01-05 10:00:00Z",
        "2026-01-05T10:00Z",
        "2026-01-05T1:00:00Z",
        "2026-01-05T24:00:00Z",
        "2026-01-05T23:60:00Z",
        "2026-01-05T23:59:60Z",
        "2026-01-05T10:00:00.Z",
        "2026-01-05T10:00:00,5Z",
        "2026-01-05T10:00:00z",
        "2026-01-05T10:00:00ZZ",
        "2026-01-05T10:00:00Z junk",
        "2026-01-05T10:00:00+09",
        "2026-01-05T10:00:00+9:00",
        "2026-01-05T10:00:00+09:0",
        "2026-01-05T10:00:00+24:00",
        "2026-01-05T10:00:00+09:60",
        "2026-01-05T10:00:00 +09:00",
        "-2026-01-05T10:00:00Z",
        "２０２６-01-05",
    };
    for (const std::string& text : cases) {
        EXPECT_EQ(parseTimestamp(text), std::nullopt) << text;
    }
}

// ---- Local calendar -----------------------------------------------------------------------

TEST_F(LocalZoneTest, ShortlyAfterLocalMidnightTheLocalDayIsAlreadyTheNextOne) {
    setLocalTimeZone("Asia/Tokyo");
    EXPECT_EQ(formatTimestamp(kTokyoAfterMidnight), "2026-01-04T15:30:00.000Z");
    EXPECT_EQ(localDayKey(kTokyoAfterMidnight), "2026-01-05");
    EXPECT_EQ(localDateTime(kTokyoAfterMidnight), "05.01.2026, 00:30:00");
    EXPECT_EQ(localClockTime(kTokyoAfterMidnight), "00:30:00");
    // The last millisecond before local midnight still belongs to the 4th.
    const std::int64_t beforeMidnight = kTokyoAfterMidnight - 30 * 60'000 - 1;
    // This instant is 23:59:59.999 in Tokyo. The clock must drop the milliseconds: rounding up
    // would show the next day's midnight beside the 4th's day key.
    EXPECT_EQ(localDayKey(beforeMidnight), "2026-01-04");
    EXPECT_EQ(localClockTime(beforeMidnight), "23:59:59");
}

TEST_F(LocalZoneTest, FollowsTheZoneIncludingDaylightSavingTime) {
    struct Case {
        const char* zone;
        const char* utc;
        const char* dayKey;
        const char* dateTime;
    };
    // The two March rows are one second apart in UTC but jump from 01:59:59 to 03:00:00, since
    // Berlin skips the hour between. Etc/GMT-3 has its sign reversed by convention and lies three
    // hours ahead of UTC. Its year checks the padding to four digits, and that the Gregorian
    // calendar is carried back before 1582, where ICU's default calendar would switch to the
    // Julian one.
    const Case cases[] = {
        // Berlin is one hour ahead in winter, two in summer.
        {"Europe/Berlin", "2026-01-01T22:30:00Z", "2026-01-01", "01.01.2026, 23:30:00"},
        {"Europe/Berlin", "2026-07-01T22:30:00Z", "2026-07-02", "02.07.2026, 00:30:00"},
        {"Europe/Berlin", "2026-03-29T00:59:59Z", "2026-03-29", "29.03.2026, 01:59:59"},
        {"Europe/Berlin", "2026-03-29T01:00:00Z", "2026-03-29", "29.03.2026, 03:00:00"},
        // West of UTC the local day ends later.
        {"America/New_York", "2026-01-05T03:00:00Z", "2026-01-04", "04.01.2026, 22:00:00"},
        {"Europe/Moscow", "2026-12-31T21:00:00Z", "2027-01-01", "01.01.2027, 00:00:00"},
        // Before 1970 the millisecond count is negative.
        {"Asia/Tokyo", "1969-12-31T15:00:00Z", "1970-01-01", "01.01.1970, 00:00:00"},
        {"Asia/Tokyo", "1969-12-31T14:59:59.999Z", "1969-12-31", "31.12.1969, 23:59:59"},
        {"Etc/GMT-3", "0999-03-01T00:00:00Z", "0999-03-01", "01.03.0999, 03:00:00"},
    };
    for (const Case& c : cases) {
        setLocalTimeZone(c.zone);
        // A mistyped time in the table makes value() throw and fails the test, instead of
        // comparing some other instant.
        const std::int64_t millis = parseTimestamp(c.utc).value();
        EXPECT_EQ(localDayKey(millis), c.dayKey) << c.zone << " " << c.utc;
        EXPECT_EQ(localDateTime(millis), c.dateTime) << c.zone << " " << c.utc;
    }
}

// ICU 72's Russian forms; it puts a narrow no-break space (U+202F) before "г.".
TEST_F(LocalZoneTest, RussianDateFormsAreInLocalTime) {
    setLocalTimeZone("Asia/Tokyo");
    const std::pair<DateStyle, std::string> cases[] = {
        {DateStyle::ShortWithYear, "5 янв. 2026\u202Fг."},
        {DateStyle::Short, "5 янв."},
        {DateStyle::LongWithWeekday, "пн, 5 января 2026\u202Fг."},
        {DateStyle::Long, "5 января 2026\u202Fг."},
    };
    for (const auto& [style, text] : cases) {
        EXPECT_EQ(formatLocalDate(kTokyoAfterMidnight, style), text);
    }
}

// A calendar day is the same day however far the local zone lies from UTC.
TEST_F(LocalZoneTest, ADayKeyNamesItsOwnDayInEveryZone) {
    // The zones reach from UTC-11 to UTC+14, so no fixed UTC hour would do for the key. Midnight
    // UTC shown in Pago Pago would be the 17th, and noon UTC shown in Kiritimati would already be
    // the 19th.
    for (const char* zone :
         {"UTC", "Pacific/Pago_Pago", "Pacific/Kiritimati", "Asia/Tokyo", "America/New_York"}) {
        SCOPED_TRACE(zone);
        setLocalTimeZone(zone);
        EXPECT_EQ(formatDayKey("2026-12-18", DateStyle::Full), "пятница, 18 декабря 2026\u202Fг.");
        EXPECT_EQ(formatDayKey("2027-01-01", DateStyle::Long), "1 января 2027\u202Fг.");
    }
    // A key that names no real day comes back unchanged, rather than rolling over to 3 March.
    EXPECT_EQ(formatDayKey("2026-02-31", DateStyle::Full), "2026-02-31") << "no such day";
    EXPECT_EQ(formatDayKey("завтра", DateStyle::Full), "завтра");
}

TEST_F(LocalZoneTest, DateFormsAgreeWithTheDayKeyLongAgo) {
    setLocalTimeZone("UTC");
    const std::int64_t millis = parseTimestamp("1500-03-01T12:00:00Z").value();
    // Both forms must use the same calendar: in the Julian one this day would be 20 February 1500.
    EXPECT_EQ(localDayKey(millis), "1500-03-01");
    EXPECT_EQ(formatLocalDate(millis, DateStyle::LongWithWeekday), "чт, 1 марта 1500\u202Fг.");
}

TEST_F(LocalZoneTest, ChangingTheZoneReachesEveryThread) {
    setLocalTimeZone("Asia/Tokyo");
    // A worker formats before and after the zone changes: what it cached for Tokyo must go.
    std::promise<std::string> firstDone;
    std::promise<void> zoneChanged;
    std::shared_future<void> zoneChangedSeen = zoneChanged.get_future().share();
    std::promise<std::string> secondDone;
    std::thread worker([&] {
        firstDone.set_value(formatLocalDate(kTokyoAfterMidnight, DateStyle::Short) + " " +
                            localClockTime(kTokyoAfterMidnight));
        zoneChangedSeen.wait();
        secondDone.set_value(formatLocalDate(kTokyoAfterMidnight, DateStyle::Short) + " " +
                             localClockTime(kTokyoAfterMidnight));
    });
    // Blocks until the worker has formatted in Tokyo time, so the zone cannot change before that
    // thread has had a chance to cache anything.
    const std::string first = firstDone.get_future().get();
    setLocalTimeZone("America/New_York");
    // Released only after the new zone is set; the other way round, the worker could still format
    // in Tokyo time.
    zoneChanged.set_value();
    const std::string second = secondDone.get_future().get();
    worker.join();
    EXPECT_EQ(first, "5 янв. 00:30:00");
    // 15:30 UTC less five hours is 10:30, back on the 4th. Both the date and the clock must
    // change, as they are formatted by separate functions.
    EXPECT_EQ(second, "4 янв. 10:30:00");
    // The thread that changed the zone must see it too.
    EXPECT_EQ(formatLocalDate(kTokyoAfterMidnight, DateStyle::Short), "4 янв.");
}

} // namespace
} // namespace quillary::state

/*
 * Generates journal rows from a small pseudo-random generator, as JSON arrays whose order follows
 * the columns of the insert statements. Every draw advances one shared state, so a row depends on
 * its index and on all the calls made before it: the same content comes back only from the same
 * seed and the same sequence of calls.
 */
#include "SyntheticJournal.h"

#include <array>
#include <cstdio>

namespace quillary::bench {

namespace {

// Adding, removing or reordering words changes the generated text for every seed.
constexpr std::array<const char*, 24> kWords = {
    "сборка",  "тест",   "миграция", "индекс",  "запрос", "ошибка", "релиз",  "ветка",
    "коммит",  "ревью",  "профиль",  "память",  "поток",  "кэш",    "схема",  "журнал",
    "latency", "deploy", "refactor", "cleanup", "fix",    "api",    "parser", "worker"};
constexpr std::array<const char*, 5> kTags = {"bug", "feature", "idea", "important", "urgent"};

} // namespace

// Zero is a fixed point of xorshift and would yield zeros forever, so a zero seed becomes 1.
SyntheticJournal::SyntheticJournal(std::uint32_t seed)
    : m_state(seed ? seed : 1) {
}

std::uint32_t SyntheticJournal::next() {
    // xorshift32: fast, and the same sequence on every machine
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return m_state;
}

std::string SyntheticJournal::paragraph(std::size_t words) {
    std::string text;
    for (std::size_t i = 0; i < words; ++i) {
        if (i) {
            text += ' ';
        }
        text += kWords[next() % kWords.size()];
    }
    return text;
}

storage::Json SyntheticJournal::entryValues(std::size_t index) {
    char stamp[32];
    const unsigned day = 1 + index % 28;
    const unsigned second = static_cast<unsigned>(index % 60);
    // Days stop at 28 to be valid in every month. Index 100 gives 2026-05-17T10:40:40.000Z.
    std::snprintf(stamp, sizeof stamp, "2026-%02u-%02uT10:%02u:%02u.000Z",
                  static_cast<unsigned>(1 + index % 12), day, static_cast<unsigned>(index % 60),
                  second);
    std::string content = "<h2>" + paragraph(4) + "</h2>";
    // The size is in UTF-8 bytes, where a Cyrillic letter takes two. It is checked before each
    // round, so the content ends somewhat past 1000.
    while (content.size() < 1000) {
        content += "<p>" + paragraph(12) + " <strong>" + paragraph(2) + "</strong></p>";
        if (next() % 4 == 0) {
            content += "<ul><li>" + paragraph(5) + "</li><li>" + paragraph(6) + "</li></ul>";
        }
        if (next() % 6 == 0) {
            content += "<pre><code>for (auto&amp; x : xs) { use(x); }</code></pre>";
        }
    }
    storage::Json tags = storage::Json::array();
    // Zero to two tags, and the same one may come up twice.
    for (std::uint32_t i = next() % 3; i > 0; --i) {
        tags.push_back(kTags[next() % kTags.size()]);
    }
    // About a third of the entries belong to a project. Only these draw a project number, from 0
    // to 19, matching the 20 projects the fixture inserts.
    const bool inProject = next() % 3 == 0;
    // The index ahead of the "x" keeps ids unique whatever number is drawn. Braces evaluate left
    // to right, so reordering these values shifts the later draws.
    return storage::Json::array({
        "e" + std::to_string(index) + "x" + std::to_string(next() % 100000),
        paragraph(3 + next() % 5),
        content,
        tags,
        inProject ? storage::Json("p" + std::to_string(next() % 20)) : storage::Json(nullptr),
        inProject ? storage::Json("todo") : storage::Json(nullptr),
        stamp,
        stamp,
        next() % 20 == 0 ? 1 : 0,
        next() % 10 == 0 ? 1 : 0,
        next() % 25 == 0 ? 1 : 0,
        next() % 8 == 0 ? 1 : 0,
        next() % 5 == 0 ? storage::Json("2026-12-24") : storage::Json(nullptr),
    });
}

storage::Json SyntheticJournal::projectValues(std::size_t index) {
    storage::Json columns = storage::Json::array();
    for (int c = 0; c < 6; ++c) {
        columns.push_back({{"id", "col" + std::to_string(c) + "x" + std::to_string(next() % 1000)},
                           {"title", paragraph(2)},
                           {"color", "#3b82f6"},
                           {"pinned", c == 0}});
    }
    // The columns go in as JSON text, not as a nested array. Among 20 projects, the flag set by
    // index % 7 is 1 for 0, 7 and 14.
    return storage::Json::array({"p" + std::to_string(index), paragraph(3), "", "#06b6d4",
                                 columns.dump(), "2026-01-01T09:00:00.000Z",
                                 "2026-02-01T09:00:00.000Z", 0, index % 7 == 0 ? 1 : 0, 0});
}

storage::Json SyntheticJournal::logValues(std::size_t index) {
    char stamp[32];
    // Records are one minute apart: index 1500 is day 2 at 01:00. The stamps repeat after 28 days,
    // or 40320 records.
    std::snprintf(stamp, sizeof stamp, "2026-05-%02uT%02u:%02u:00.000Z",
                  static_cast<unsigned>(1 + index / 1440 % 28),
                  static_cast<unsigned>(index / 60 % 24), static_cast<unsigned>(index % 60));
    return storage::Json::array({"log" + std::to_string(index), stamp, "UPDATE_ENTRY",
                                 "Обновлена запись: \"" + paragraph(3) + "\"", "info"});
}

} // namespace quillary::bench

/*
 * Checks that an id is the time in milliseconds written in base 36, followed by seven random
 * base-36 digits. A given time tests the prefix against known values, the clock tests the default,
 * and several threads at one fixed time test the random part alone.
 */
#include "state/Ids.h"

#include "state/Dates.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quillary::state {
namespace {

const std::regex kRandomPart("[0-9a-z]{7}");

TEST(GenerateId, StartsWithTheTimeInBase36) {
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "0"},     {35, "z"},
        {36, "10"},   {1'767'571'200'000, "mk0e96o0"}, // 2026-01-05T00:00:00.000Z
        {-36, "-10"},
    };
    // The prefix has no fixed width: 35 gives the one digit z, 36 gives 10, and a negative time
    // keeps its minus sign.
    for (const auto& [millis, prefix] : cases) {
        const std::string id = generateId(millis);
        ASSERT_EQ(id.size(), prefix.size() + 7) << id;
        EXPECT_EQ(id.substr(0, prefix.size()), prefix) << id;
        EXPECT_TRUE(std::regex_match(id.substr(prefix.size()), kRandomPart)) << id;
    }
}

TEST(GenerateId, UsesTheCurrentTime) {
    const std::int64_t before = nowMillis();
    const std::string id = generateId();
    const std::int64_t after = nowMillis();
    // Present times take eight digits, which last until 36^8 milliseconds, in the year 2059.
    ASSERT_TRUE(std::regex_match(id, std::regex("[0-9a-z]{8}[0-9a-z]{7}"))) << id;
    const std::int64_t millis = std::stoll(id.substr(0, 8), nullptr, 36);
    EXPECT_LE(before, millis);
    EXPECT_LE(millis, after);
}

// Ids made in the same millisecond differ by their random part alone: threads must not share
// or repeat a random sequence, and every base-36 digit must be able to appear.
TEST(GenerateId, RandomPartDiffersAcrossThreadsAndUsesEveryDigit) {
    constexpr int threads = 4;
    constexpr int perThread = 250;
    std::vector<std::vector<std::string>> made(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // Each thread appends only to its own vector, and the outer one is sized beforehand, so no
        // lock is needed; the results are read after the joins.
        workers.emplace_back([&made, t] {
            for (int i = 0; i < perThread; ++i) {
                made[t].push_back(generateId(1'767'571'200'000));
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    std::set<std::string> unique;
    std::set<char> digits;
    for (const auto& ids : made) {
        for (const std::string& id : ids) {
            unique.insert(id);
            digits.insert(id.begin() + 8, id.end());
        }
    }
    EXPECT_EQ(unique.size(), static_cast<std::size_t>(threads * perThread));
    // 1000 ids give 7000 random digits, about 194 for each of the 36, so a missing one points to
    // the generator and not to chance.
    EXPECT_EQ(digits.size(), 36u);
}

} // namespace
} // namespace quillary::state

#include "state/Ids.h"

#include "state/Dates.h"

#include <array>
#include <random>
#include <string_view>

namespace quillary::state {

namespace {

constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr int kRandomDigits = 7;

constexpr std::uint64_t power(std::uint64_t base, int exponent) {
    std::uint64_t result = 1;
    for (int i = 0; i < exponent; ++i) {
        result *= base;
    }
    return result;
}

// Each thread draws from its own engine, seeded separately, so threads neither share state
// nor repeat one another's digits.
std::mt19937_64& engine() {
    thread_local std::mt19937_64 generator = [] {
        std::random_device device;
        std::array<std::random_device::result_type, 8> seed{};
        for (auto& word : seed) {
            word = device();
        }
        std::seed_seq sequence(seed.begin(), seed.end());
        return std::mt19937_64(sequence);
    }();
    return generator;
}

void appendBase36(std::string& out, std::uint64_t value, int width) {
    char digits[16];
    int count = 0;
    do {
        digits[count++] = kDigits[value % 36];
        value /= 36;
    } while (value != 0);
    for (int i = count; i < width; ++i) {
        out.push_back('0');
    }
    while (count > 0) {
        out.push_back(digits[--count]);
    }
}

} // namespace

std::string generateId() {
    return generateId(nowMillis());
}

// A time before 1970 keeps its minus sign, as the number it is.
std::string generateId(std::int64_t millis) {
    std::string id;
    id.reserve(24);
    if (millis < 0) {
        id.push_back('-');
    }
    const std::uint64_t magnitude = millis < 0 ? static_cast<std::uint64_t>(-(millis + 1)) + 1
                                               : static_cast<std::uint64_t>(millis);
    appendBase36(id, magnitude, 1);
    // One draw covers all seven digits, each equally likely.
    std::uniform_int_distribution<std::uint64_t> random(0, power(36, kRandomDigits) - 1);
    appendBase36(id, random(engine()), kRandomDigits);
    return id;
}

} // namespace quillary::state

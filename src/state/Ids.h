#pragma once

#include <cstdint>
#include <string>

namespace quillary::state {

// The time in milliseconds in base 36 (0-9, a-z, no leading zeros), then seven random base-36
// digits: about fifteen characters, unique in practice.
std::string generateId();
std::string generateId(std::int64_t millis);

} // namespace quillary::state

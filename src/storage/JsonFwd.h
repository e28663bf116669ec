#pragma once

// The JSON value's name without the JSON library itself: headers that only pass values along
// include this, and the sources that build or read them include "storage/Types.h".
#include <nlohmann/json_fwd.hpp>

namespace quillary::storage {

// Values exchanged with the caller keep the order of their keys (a row's columns stay in order).
using Json = nlohmann::ordered_json;

} // namespace quillary::storage

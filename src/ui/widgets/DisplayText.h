#pragma once

#include "state/Records.h"

#include <QString>
#include <string_view>

namespace quillary::ui {

// `text` as a view lays it out: its first state::kDisplayChars characters, followed by an
// ellipsis when it goes on. Laying out, eliding or converting the whole of a text of many
// megabytes would hold up the window for seconds.
QString displayText(std::string_view text);

// An entry's title as views show it.
QString displayTitle(const state::Entry& entry);

} // namespace quillary::ui

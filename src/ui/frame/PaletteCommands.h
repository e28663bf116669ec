#pragma once

#include "state/Store.h"
#include "ui/dialogs/SwitcherItems.h"

#include <vector>

namespace quillary::ui {

class RootLayout;

// The command palette's commands as the window stands now, in the order they are listed with
// nothing typed: what the header does (create, the views, the sort modes, the tag filter,
// export and import), the event log's export and clearing, emptying the trash, and undo and
// redo while there is something to take back or do again. Each does what its button or key
// does, through the same code, and shows its key when it has one.
std::vector<SwitcherItem> paletteCommands(RootLayout& root, state::AppProvider& store);

} // namespace quillary::ui

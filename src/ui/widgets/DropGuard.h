#pragma once

namespace quillary::ui {

// Files dragged in from outside the program change nothing anywhere: every drag that carries
// file or link addresses is refused, whatever text comes with it, before any widget sees it.
// Text dragged on its own is left to the widgets. Installed once for the whole application;
// later calls do nothing.
void refuseOutsideFiles();

} // namespace quillary::ui

#pragma once

namespace quillary::ui {

// Makes every scroll area that has no interface of its own (the archive and the trash, the board,
// the event log, dialogs and the header's scrolling parts) answer assistive technology through an
// interface whose children are checked against what the area shows now.
//
// Qt's own interface hands out child(index) unchecked, and its children are the viewport and
// whichever scroll bars and corner show: when a list shrinks below its viewport its scroll bar
// hides, and a screen reader that counted the bar a moment before asks for a child past the end
// (the accessibility bridge passes the index on unchecked too), which read a pointer from beyond
// the list and ended the program. Once, after the application object exists and before the first
// scroll area is made; later calls do nothing.
void installScrollAreaAccessibility();

} // namespace quillary::ui

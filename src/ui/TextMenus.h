#pragma once

class QApplication;

namespace quillary::ui {

// Every text field's right-click menu (line edits, text areas including the rich-text editor's,
// spin and date boxes, selectable labels) becomes the theme's dark one, in Russian, with each
// action's key: one filter on the application replaces Qt's own menus, which are light, in the
// platform's language and differ from field to field. A widget that wants a menu of its own
// sets another context-menu policy (or handles the event itself before it reaches the
// application) and is left alone. Installing twice installs once.
void installTextMenus(QApplication& app);

} // namespace quillary::ui

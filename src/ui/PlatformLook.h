#pragma once

class QApplication;
class QFileDialog;
class QWidget;

namespace quillary::ui {

// What Qt itself shows (its dialogs' words, context menus, tooltips) in the program's language
// and theme. Called once the application exists and before any widget is made, so that every
// widget is built with the translations in place.
void applyPlatformLook(QApplication& app);

// Loads Qt's own Russian translations from where Qt keeps them; the program runs on (in English
// where Qt speaks) when they are not installed. Gives whether they were loaded. Loads once.
bool loadQtTranslations(QApplication& app);

// The chooser of a file to import: Qt's own dialog rather than the desktop's, so that it is dark
// like the program and speaks Russian through Qt's translations.
QFileDialog* importChooser(QWidget* parent);

} // namespace quillary::ui

#pragma once

#include <QKeySequence>
#include <QString>
#include <vector>

// Every key of the program in one place: the shortcuts are made from these, and the key sheet
// and the command palette show them as written here.
namespace quillary::ui::keys {

// Across the window (outside text fields where the key would type).
inline constexpr const char* kSwitcher = "Ctrl+P";
inline constexpr const char* kSwitcherAlt = "Ctrl+O";
inline constexpr const char* kPalette = "Ctrl+Shift+P";
inline constexpr const char* kNewEntry = "Ctrl+N";
inline constexpr const char* kNewProject = "Ctrl+Shift+N";
inline constexpr const char* kSearch = "Ctrl+F";
// The views in the header's order: entries, calendar, projects, archive, trash, event log.
inline constexpr const char* kViews[6] = {"Ctrl+1", "Ctrl+2", "Ctrl+3",
                                          "Ctrl+4", "Ctrl+5", "Ctrl+6"};
inline constexpr const char* kViewIds[6] = {"entries", "calendar", "projects",
                                            "archive", "trash",    "crashlog"};
inline constexpr const char* kPreviousProject = "Alt+Left";
inline constexpr const char* kNextProject = "Alt+Right";
inline constexpr const char* kKeySheet = "F1";
inline constexpr const char* kKeySheetAlt = "Ctrl+/";
inline constexpr const char* kUndo = "Ctrl+Z";
inline constexpr const char* kRedo = "Ctrl+Shift+Z";
inline constexpr const char* kRedoAlt = "Ctrl+Y";

// In the entry viewer.
inline constexpr const char* kViewerEdit = "E";
inline constexpr const char* kViewerPin = "P";
inline constexpr const char* kViewerArchive = "A";
inline constexpr const char* kViewerTrash = "Delete";
inline constexpr const char* kNextHit = "F3";
inline constexpr const char* kPreviousHit = "Shift+F3";

// In the entry editor's text; the toolbar's tooltips name them.
inline constexpr const char* kBold = "Ctrl+B";
inline constexpr const char* kItalic = "Ctrl+I";
inline constexpr const char* kUnderline = "Ctrl+U";
inline constexpr const char* kLink = "Ctrl+K";
inline constexpr const char* kPlainText = "Ctrl+0";
inline constexpr const char* kSave = "Ctrl+S";
inline constexpr const char* kCalendar = "Alt+Down";
inline QKeySequence sequence(const char* keys) {
    return QKeySequence(QString::fromLatin1(keys), QKeySequence::PortableText);
}

// What a key does, as the key sheet lists it.
struct Line {
    QString keys; // "Ctrl+P", or two alternatives "F1 / Ctrl+/"
    QString what;
};
struct Section {
    QString title;
    std::vector<Line> lines;
};

// The key sheet's sections, in order.
std::vector<Section> sheet();

} // namespace quillary::ui::keys

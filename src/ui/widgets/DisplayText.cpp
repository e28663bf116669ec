/*
 * Cuts a text to its leading characters before converting it from UTF-8, so the cost does not grow
 * with the whole text.
 */
#include "ui/widgets/DisplayText.h"

#include "state/DisplayText.h"

namespace quillary::ui {

QString displayText(std::string_view text) {
    const std::string_view shown = state::leadingChars(text);
    QString result = QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
    // Both sizes are in bytes; a shorter lead means something was cut, and only then is the
    // ellipsis added.
    if (shown.size() < text.size()) {
        result += QChar(0x2026);
    }
    return result;
}

QString displayTitle(const state::Entry& entry) {
    return displayText(entry.title);
}

} // namespace quillary::ui

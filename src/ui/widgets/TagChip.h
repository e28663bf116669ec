#pragma once

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>
#include <string_view>

class QPainter;

namespace quillary::ui {

// A tag drawn as a small rounded chip in the tag's colour: its colour from the built-in table
// (slate-300 for any other tag) as text, that colour faintly as fill and a little stronger as
// border. Cards show a tag icon and the bare name; the viewer shows "#" and the name.
struct TagChipLook {
    int paddingX;
    bool withIcon;
    bool withHash;
    int textSize = 10;
    int lineHeight = 15; // the text's line, 1.5 times its size
    int paddingY = 2;
    int iconSize = 8;
    int iconGap = 4;
    bool bordered = true;
};
inline constexpr TagChipLook kCardChip{6, true, false};
inline constexpr TagChipLook kViewerChip{8, false, true};
// The board's cards: smaller, and without a border.
inline constexpr TagChipLook kKanbanChip{4, true, false, 8, 12, 2, 6, 3, false};

class TagChip final {
public:
    TagChip(std::string_view tag, const TagChipLook& look);

    QSize size() const { return m_size; }
    const QString& label() const { return m_label; }
    QColor colour() const { return m_colour; }
    void paint(QPainter& painter, QPoint topLeft) const;

    QFont font() const;

private:
    const TagChipLook& m_look;
    QString m_label;
    QColor m_colour;
    QSize m_size;
};

// Chips laid out in rows `width` wide with `gap` between them, wrapping; returns each chip's
// top-left corner and the height they take together.
struct ChipFlow {
    std::vector<QPoint> positions;
    int height = 0;
};
ChipFlow flowChips(const std::vector<TagChip>& chips, int width, int gap);

} // namespace quillary::ui

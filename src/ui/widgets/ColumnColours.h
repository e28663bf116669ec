#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <array>

namespace quillary::ui {

// The colours a column is offered, in the order they are shown, each with the name assistive
// technology reads for it.
struct NamedColour {
    const char* value; // "#rrggbb"
    const char* name;  // UTF-8
};

inline constexpr std::array<NamedColour, 8> kColumnColours = {{
    {"#ef4444", "Красный"},
    {"#f59e0b", "Янтарный"},
    {"#22c55e", "Зелёный"},
    {"#3b82f6", "Синий"},
    {"#8b5cf6", "Фиолетовый"},
    {"#ec4899", "Розовый"},
    {"#64748b", "Серый"},
    {"#06b6d4", "Голубой"},
}};

// The name of one of the column colours, or the colour's own "#rrggbb" for any other.
QString columnColourName(const QString& value);

// A column's colour as a round dot that can be pressed to change it: the dot of a chip in the
// column manager or of a tile in the new-project dialog. The keyboard shows as a cyan ring.
class ColourButton final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ColourButton)

public:
    ColourButton(int diameter, const QString& name, QWidget* parent = nullptr);

    void setColour(const QColor& colour);
    QColor colour() const { return m_colour; }
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_diameter;
    QColor m_colour;
};

} // namespace quillary::ui

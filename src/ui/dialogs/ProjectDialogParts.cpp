/*
 * Draws and wires the pieces the new project dialog is put together from: column tiles, colour
 * dots, the adder's frame and the look of its text field. A tile keeps a copy of its column for
 * display and answers its buttons by emitting the column's id, leaving it to the receiver to
 * change the list. A dot keeps its colour both as the text it was given and as a parsed colour for
 * painting. Tiles and dots paint themselves from their current state, inside boxes whose sizes
 * come from the constants below.
 */
#include "ui/dialogs/ProjectDialogParts.h"

#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"

#include <QBoxLayout>
#include <QPainter>

namespace quillary::ui {

namespace {

constexpr int kTilePadX = 12;
constexpr int kTilePadY = 8;
constexpr int kTileGap = 8;
constexpr int kTileDot = 12;
constexpr int kTileLine = 16; // 12 px text
constexpr int kTileRadius = 8;
constexpr int kDot = 24;
constexpr int kDotGap = 6;
constexpr qreal kChosenScale = 1.1;
constexpr int kRingWidth = 2;

// Names what pressing the toggle will do, not the state it is in: a pinned column gets the name
// for unpinning.
QString pinName(bool pinned) {
    return pinned ? QStringLiteral("Открепить столбец") : QStringLiteral("Закрепить столбец");
}

} // namespace

// Copies the column, so later changes to the caller's list do not show here by themselves; a
// colour change has to come through `setColour()`.
ColumnTile::ColumnTile(const state::Column& column, QWidget* parent)
    : QWidget(parent)
    , m_column(column)
    , m_colour(new ColourButton(kTileDot, QStringLiteral("Изменить цвет"), this)) {
    setAccessibleName(QString::fromStdString(column.title));
    setToolTip(accessibleName());
    // Three tiles share a row equally, whatever their titles.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kTilePadX, kTilePadY, kTilePadX, kTilePadY);
    row->setSpacing(kTileGap);
    m_colour->setColour(QColor(QString::fromStdString(column.color)));
    row->addWidget(m_colour);
    row->addStretch(1); // the title is painted here
    m_pin = new IconToggle({QStringLiteral("pin-off"), QStringLiteral("pin"), palette::slate600,
                            palette::amber400, palette::amber400},
                           pinName(column.pinned), this);
    m_pin->setCheckable(true);
    // Set before `toggled` is connected, so building a tile that is already pinned emits no
    // `pinnedChanged`.
    m_pin->setChecked(column.pinned);
    m_remove = new IconToggle(
        {QStringLiteral("x"), QString(), palette::slate600, palette::red400, palette::red400},
        QStringLiteral("Удалить столбец"), this);
    row->addWidget(m_pin);
    row->addWidget(m_remove);
    // `toggled`, not `clicked`: assistive technology flips the toggle without a click.
    connect(m_pin, &QAbstractButton::toggled, this, [this](bool pinned) {
        // The copy, the name and the tooltip are brought up to date before the signal, so whoever
        // receives it finds the tile already in its new state.
        m_column.pinned = pinned;
        m_pin->setAccessibleName(pinName(pinned));
        m_pin->setToolTip(pinName(pinned));
        emit pinnedChanged(m_column.id, pinned);
    });
    // The tile does not remove itself; it stays until the receiver of the signal takes it away.
    connect(m_remove, &QAbstractButton::clicked, this,
            [this] { emit removeRequested(m_column.id); });
    connect(m_colour, &QAbstractButton::clicked, this,
            [this] { emit colourRequested(m_column.id); });
}

// Emits nothing, so the dialog can call it in answer to a colour choice without setting off
// another round.
void ColumnTile::setColour(const QString& colour) {
    m_column.color = colour.toStdString();
    m_colour->setColour(QColor(colour));
}

QSize ColumnTile::sizeHint() const {
    // Comes to 24 + 12 + 24 + 32 + 60 = 152 wide and 16 + 16 = 32 high. The Ignored policy sets
    // the width aside, so in a row it is the height that counts.
    return {2 * kTilePadX + kTileDot + 3 * kTileGap + 2 * 16 + 60, 2 * kTilePadY + kTileLine};
}

QSize ColumnTile::minimumSizeHint() const {
    // No least width, so narrow tiles shorten their title instead of widening the panel.
    return {0, sizeHint().height()};
}

void ColumnTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette::at(palette::slate700, 50), 1));
    p.setBrush(palette::at(palette::slate900, 30));
    // Half a pixel in on each side, so the 1 px outline covers whole pixels and stays inside the
    // widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kTileRadius, kTileRadius);
    const int left = kTilePadX + kTileDot + kTileGap;
    // Runs from 12 + 12 + 8 = 32 to one gap before the pin: with the pin at x = 150 the title gets
    // 150 - 8 - 32 = 110. In a very narrow tile the width stops at 0 instead of going negative.
    const QRect title(left, 0, std::max(0, m_pin->x() - kTileGap - left), height());
    const QFont text = theme::font(theme::Family::Sans, 12);
    p.setFont(text);
    p.setPen(palette::slate300);
    // The title is read back from the accessible name, so changing that name also changes what is
    // painted.
    p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(text).elidedText(accessibleName(), Qt::ElideRight, title.width()));
}

// `colour()` gives back the text exactly as it came in, which the dialog compares with its chosen
// value.
ColourDot::ColourDot(const QString& colour, QWidget* parent)
    : QAbstractButton(parent)
    , m_value(colour)
    , m_colour(colour) {
    setCheckable(true);
    setAccessibleName(colour);
    setToolTip(colour);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
}

// Each dot's box holds the gap that follows it, so the chosen dot can grow and wear its ring
// without the row moving.
QSize ColourDot::sizeHint() const {
    return {kDot + kDotGap, kDot + kDotGap};
}

void ColourDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    // A plain dot has radius 12, the chosen one 12 × 1.1 = 13.2; both fit the 30 px box, so the
    // widget never has to resize.
    const qreal radius = kDot / 2.0 * (isChecked() ? kChosenScale : 1.0);
    p.setPen(Qt::NoPen);
    p.setBrush(m_colour);
    p.drawEllipse(centre, radius, radius);
    if (isChecked()) {
        const qreal ring = kRingWidth * kChosenScale;
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette::white, ring));
        // A pen is centred on its path, so the path lies half the ring's width out, at 13.2 + 1.1
        // = 14.3, and the ring's inner edge meets the dot.
        p.drawEllipse(centre, radius + ring / 2, radius + ring / 2);
    } else if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette::at(palette::cyan400, 30), 1));
        p.drawEllipse(centre, radius + 2, radius + 2);
    }
    if (isChecked() && hasFocus()) {
        // The ring already fills the room around the chosen dot: the keyboard mark goes inside.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette::at(palette::slate900, 60), 1));
        // At 13.2 - 3 = 10.2 the mark falls on the dot's own colour, hence the dark ink.
        p.drawEllipse(centre, radius - 3, radius - 3);
    }
}

// Uses the same outline, corner radius and half-pixel inset as the tiles, over a fainter fill.
void AdderBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette::at(palette::slate700, 50), 1));
    p.setBrush(palette::at(palette::slate900, 20));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kTileRadius, kTileRadius);
}

void styleColumnField(QLineEdit* field) {
    field->setFont(theme::font(theme::Family::Sans, 14));
    field->setStyleSheet(
        QStringLiteral("QLineEdit { color: #ffffff; background: #0a0d16; border: 1px solid #151c2c;"
                       " border-radius: 8px; padding: 5px 10px; }"
                       "QLineEdit:focus { border-color: #00b7d7; }"));
    // The style sheet names no placeholder colour, so that ink is given through the palette.
    QPalette colours = field->palette();
    colours.setColor(QPalette::PlaceholderText, palette::at(palette::white, 50));
    field->setPalette(colours);
}

} // namespace quillary::ui

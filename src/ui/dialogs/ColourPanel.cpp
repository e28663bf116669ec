/*
 * Draws a small grid of colour buttons and reports the one clicked. The two value lists feed a
 * panel, which makes one swatch per value and hands a click on to the callback with that swatch's
 * value string. The highlight list is derived from the text list, so the order of the text colours
 * matters to both. Values stay strings throughout and become colours just for painting.
 */
#include "ui/dialogs/ColourPanel.h"

#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"

#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace quillary::ui {

namespace {

constexpr int kSwatch = 24;
constexpr int kGap = 4;
constexpr int kPadding = 8;
constexpr int kColumns = 6;
// Each swatch sits in a cell as wide as itself and the gap, so it can grow into the gap.
constexpr int kCell = kSwatch + kGap;

QColor colourOf(const QString& value) {
    // Values are written #rrggbbaa; Qt reads eight digits as #aarrggbb.
    if (value.size() == 9) {
        // "#f8717140" is split into "#f87171" and alpha 0x40 = 64; read whole, Qt would take f8 as
        // the alpha.
        QColor colour = QColor::fromString(QStringView(value).left(7));
        colour.setAlpha(QStringView(value).mid(7).toInt(nullptr, 16));
        return colour;
    }
    return QColor::fromString(value);
}

} // namespace

const QStringList& textColours() {
    // The first two entries must stay white and grey: the highlights skip them by position.
    static const QStringList values{"#ffffff", "#94a3b8", "#f87171", "#fb923c",
                                    "#fbbf24", "#a3e635", "#4ade80", "#22d3ee",
                                    "#60a5fa", "#a78bfa", "#f472b6", "#ec4899"};
    return values;
}

const QStringList& highlightColours() {
    static const QStringList values = [] {
        QStringList v{QString::fromUtf16(kTransparent)};
        // Ten of the twelve text colours remain, so with "transparent" in front the list has
        // eleven values.
        for (const QString& colour : textColours().mid(2)) {
            v.push_back(colour + QStringLiteral("40"));
        }
        return v;
    }();
    return values;
}

Swatch::Swatch(QString value, const QString& name, QWidget* parent)
    : QAbstractButton(parent)
    , m_value(std::move(value)) {
    setToolTip(name);
    setAccessibleName(name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
}

QSize Swatch::sizeHint() const {
    return {kCell, kCell};
}

void Swatch::enterEvent(QEnterEvent* event) {
    // Painting looks at the pointer's position, so the swatch must be repainted when the pointer
    // comes or goes.
    update();
    QAbstractButton::enterEvent(event);
}

void Swatch::leaveEvent(QEvent* event) {
    update();
    QAbstractButton::leaveEvent(event);
}

void Swatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Grown, the square is 26.4 px wide, which still fits the 28 px cell and is not clipped.
    const qreal side = (underMouse() || hasFocus()) ? kSwatch * 1.1 : kSwatch;
    const QRectF square(QPointF((width() - side) / 2, (height() - side) / 2), QSizeF(side, side));
    QPainterPath path;
    path.addRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), theme::kRadiusSmall,
                        theme::kRadiusSmall);
    if (m_value == QStringView(kTransparent)) {
        QLinearGradient gradient(square.topLeft(), square.bottomRight());
        gradient.setColorAt(0, palette::slate700);
        gradient.setColorAt(1, palette::slate600);
        p.fillPath(path, gradient);
    } else {
        p.fillPath(path, colourOf(m_value));
    }
    p.strokePath(path, QPen(palette::slate600, 1));
}

ColourPanel::ColourPanel(const QStringList& values, std::function<void(const QString&)> onChoose,
                         QWidget* parent)
    : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    // A swatch at rest leaves 2 px of its cell free on each side, so a margin of 6 px puts the
    // visible squares 8 px from the panel's edge.
    const int inset = kPadding - kGap / 2;
    grid->setContentsMargins(inset, inset, inset, inset);
    grid->setSpacing(0);
    for (int i = 0; i < values.size(); ++i) {
        const QString& value = values[i];
        const QString name = value == QStringView(kTransparent) ? QStringLiteral("Убрать") : value;
        auto* swatch = new Swatch(value, name, this);
        // Value 7 lands in row 1, column 1, counting from 0.
        grid->addWidget(swatch, i / kColumns, i % kColumns);
        // The callback and the value are captured by copy, because the constructor's arguments are
        // gone by the time of a click.
        connect(swatch, &QAbstractButton::clicked, this, [onChoose, value] { onChoose(value); });
    }
    // Twelve values make two rows: 6 * 28 + 12 = 180 px wide and 2 * 28 + 12 = 68 px high.
    setFixedSize(grid->sizeHint());
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(15);
    shadow->setOffset(0, 6);
    shadow->setColor(palette::at(palette::black, 25));
    setGraphicsEffect(shadow);
    // Hidden explicitly, the panel does not appear along with its parent; whoever owns it has to
    // show it.
    hide();
}

QList<Swatch*> ColourPanel::swatches() const {
    return findChildren<Swatch*>();
}

// A press between the swatches stays in the panel: it is not one outside the toolbar.
void ColourPanel::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void ColourPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(palette::slate800);
    p.setPen(QPen(palette::slate600, 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::kRadiusLarge,
                      theme::kRadiusLarge);
}

} // namespace quillary::ui

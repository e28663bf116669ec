/*
 * Lets the user settle on one colour through a grid of swatches or a text field, with the field's
 * text as the source everything else is derived from. Checking a swatch writes its value into the
 * field, the field's textChanged runs follow(), and follow() sets the stored colour, the field's
 * look, the accept button, the checked swatch and the preview. choose() stores a callback and
 * fills the field before opening the dialog. Both ways out drop that callback and hide the dialog;
 * accepting calls it last, with a copy of the colour.
 */
#include "ui/widgets/ColourChooser.h"

#include "ui/theme/Button.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"
#include "ui/widgets/ColumnColours.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalBlocker>

namespace quillary::ui {

namespace {

constexpr int kPadding = 20;
constexpr int kGap = 12;
constexpr int kSwatch = 40;
constexpr int kSwatchGap = 8;
constexpr int kPerRow = 4;
// 2 * 20 + 4 * 40 + 3 * 8 + 2 = 226: the last 2 is the extra pixel that the column's left and
// right margins carry on top of kPadding.
constexpr int kPanelWidth = 2 * kPadding + kPerRow * kSwatch + (kPerRow - 1) * kSwatchGap + 2;

// HexRgb leaves the alpha out, so a translucent colour would come out opaque here.
QString css(const QColor& colour) {
    return colour.name(QColor::HexRgb);
}

// "#rrggbb" in either case, with nothing around it but spaces; lower-case, or empty when the
// text holds no such colour.
QString hexOf(const QString& text) {
    // The pattern is anchored at both ends, so the spaces have to go first: " #EF4444 " gives
    // "#ef4444", while "#fff" and "red" give an empty string.
    static const QRegularExpression pattern(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    const QString trimmed = text.trimmed();
    return pattern.match(trimmed).hasMatch() ? trimmed.toLower() : QString();
}

// The colour the field holds, as a square beside it; empty while the field holds none.
class Preview final : public QWidget {
public:
    // The string is read through the pointer at each paint. It has to outlive the painting, and a
    // change to it shows only after update(), which follow() calls.
    Preview(const QString* colour, QWidget* parent)
        : QWidget(parent)
        , m_colour(colour) {
        setFixedSize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette::slate600, 1));
        p.setBrush(m_colour->isEmpty() ? QColor(Qt::transparent) : QColor(*m_colour));
        // Half a pixel inward puts the 1 px pen on pixel centres, so the border stays sharp and
        // inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::kRadiusMedium,
                          theme::kRadiusMedium);
    }

private:
    const QString* m_colour; // the chooser's own
};

} // namespace

// One colour of the grid: a rounded square; the chosen one wears a white ring, the one with the
// keyboard a cyan one around it. Its accessible name is the colour's name.
class ChooserSwatch final : public QAbstractButton {
public:
    ChooserSwatch(const NamedColour& colour, QWidget* parent)
        : QAbstractButton(parent)
        , m_value(QString::fromLatin1(colour.value)) {
        setCheckable(true);
        setAccessibleName(QString::fromUtf8(colour.name));
        setToolTip(accessibleName());
        setAccessibleDescription(m_value);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(kSwatch, kSwatch);
        theme::leaveEnterToDialog(this); // Enter on a colour chooses it and is done
    }

    const QString& value() const { return m_value; }
    // Gets the Qt::Key of a plain arrow press. While it is empty, arrows go on to QAbstractButton.
    std::function<void(int key)> onArrow;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 3 px left free on each side hold the focus ring, so a 40 px swatch shows a 34 px
        // square.
        const QRectF area = QRectF(rect()).adjusted(3, 3, -3, -3);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(m_value));
        p.drawRoundedRect(area, theme::kRadiusMedium, theme::kRadiusMedium);
        if (isChecked()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(palette::white, 2));
            // The 2 px pen runs 1 px inside the edge and so covers the outer 2 px of the fill, not
            // the space kept for the focus ring.
            p.drawRoundedRect(area.adjusted(1, 1, -1, -1), theme::kRadiusSmall,
                              theme::kRadiusSmall);
        }
        if (hasFocus()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(palette::cyan400, 1.5));
            p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75),
                              theme::kRadiusLarge, theme::kRadiusLarge);
        }
    }
    // A press chooses; it never leaves the colour unchosen.
    void nextCheckState() override { setChecked(true); }
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (onArrow && event->modifiers() == Qt::NoModifier) {
                onArrow(event->key());
                return;
            }
            break;
        default:
            break;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    QString m_value;
};

ColourChooser::ColourChooser(QWidget* window, const QString& heading)
    : DialogFrame(window, kPanelWidth, 0.9, 60, theme::kRadiusExtraLarge) {
    QWidget* face = panel();
    face->setAccessibleName(heading);
    auto* column = new QVBoxLayout(face);
    column->setContentsMargins(kPadding + 1, kPadding, kPadding + 1, kPadding);
    column->setSpacing(kGap + 4);

    auto* title = new QLabel(heading, face);
    title->setFont(theme::font(theme::Family::Sans, 14, 600));
    QPalette ink = title->palette();
    ink.setColor(QPalette::WindowText, palette::cyan400);
    title->setPalette(ink);
    column->addWidget(title);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(kSwatchGap);
    for (const NamedColour& colour : kColumnColours) {
        auto* swatch = new ChooserSwatch(colour, face);
        const int index = static_cast<int>(m_swatches.size());
        // The index counts row by row: 5 goes to row 1, column 1.
        grid->addWidget(swatch, index / kPerRow, index % kPerRow);
        m_swatches.push_back(swatch);
        // `toggled`, not `clicked`: assistive technology checks a swatch without a click.
        connect(swatch, &QAbstractButton::toggled, this, [this, swatch](bool chosen) {
            // This reads m_hex, which is created further down, so no swatch may be checked before
            // the field exists. A field that already holds this colour keeps its spelling:
            // "#EF4444" is not rewritten.
            if (chosen && hexOf(m_hex->text()) != swatch->value()) {
                m_hex->setText(swatch->value());
            } else if (!chosen && m_colour == swatch->value()) {
                // Checking it again emits toggled once more, but the field then already matches
                // and the exchange ends there.
                swatch->setChecked(true); // the colour in the field stays chosen
            }
        });
        swatch->onArrow = [this, index](int key) { moveAmongSwatches(index, key); };
    }
    column->addLayout(grid);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_preview = new Preview(&m_colour, face);
    row->addWidget(m_preview);
    m_hex = new QLineEdit(face);
    m_hex->setAccessibleName(QStringLiteral("Код цвета"));
    m_hex->setToolTip(m_hex->accessibleName());
    m_hex->setPlaceholderText(QStringLiteral("#rrggbb"));
    m_hex->setFont(theme::font(theme::Family::Mono, 14));
    m_hex->setMaxLength(16);
    QPalette placeholder = m_hex->palette();
    placeholder.setColor(QPalette::PlaceholderText, palette::at(palette::white, 50));
    m_hex->setPalette(placeholder);
    // `textChanged`, not key presses: assistive technology sets the text without typing it.
    connect(m_hex, &QLineEdit::textChanged, this, &ColourChooser::follow);
    row->addWidget(m_hex, 1);
    column->addLayout(row);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = new theme::Button(&theme::ghostButton(), QString(), QStringLiteral("Отмена"), face);
    m_done = new theme::Button(&theme::primaryButton(), QStringLiteral("check"),
                               QStringLiteral("Готово"), face);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_done);
    column->addLayout(buttons);
    connect(m_cancel, &QAbstractButton::clicked, this, &ColourChooser::cancel);
    connect(m_done, &QAbstractButton::clicked, this, &ColourChooser::done);

    // setTabOrder() links pairs, so the whole chain is built in one list: the swatches, the field,
    // then the two buttons.
    std::vector<QWidget*> order(m_swatches.begin(), m_swatches.end());
    order.insert(order.end(), {m_hex, m_cancel, m_done});
    for (std::size_t i = 1; i < order.size(); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
    // Sets the starting state by hand, because an empty field has emitted no textChanged yet. It
    // comes last since follow() uses the swatches, the field, the preview and the accept button.
    follow(QString());
}

ColourChooser::~ColourChooser() = default;

// Setting the text runs follow() at once, so the loop below already finds the matching swatch
// checked. "#EF4444" goes in as "#ef4444" and focuses the first swatch; "#123456" matches none and
// the field gets the focus. Text that is no colour goes in as it stands, and accepting stays
// disabled.
void ColourChooser::choose(const QString& current, std::function<void(const QString&)> onChosen) {
    m_onChosen = std::move(onChosen);
    m_hex->setText(hexOf(current).isEmpty() ? current : hexOf(current));
    QWidget* focus = m_hex;
    for (ChooserSwatch* swatch : m_swatches) {
        if (swatch->isChecked()) {
            focus = swatch;
        }
    }
    open(focus);
}

void ColourChooser::cancel() {
    m_onChosen = nullptr;
    hide();
}

QString ColourChooser::colour() const {
    return m_colour;
}

QAbstractButton* ColourChooser::swatch(int index) const {
    return index >= 0 && index < swatchCount() ? m_swatches[index] : nullptr;
}

QAbstractButton* ColourChooser::doneButton() const {
    return m_done;
}

QAbstractButton* ColourChooser::cancelButton() const {
    return m_cancel;
}

void ColourChooser::follow(const QString& text) {
    // Set before the rest, because the preview and the toggled handler both read m_colour.
    m_colour = hexOf(text);
    const bool valid = !m_colour.isEmpty();
    // Red only for what cannot be a colour; an empty field just waits.
    const QColor ink = valid || text.isEmpty() ? palette::white : palette::red400;
    const QColor border = valid || text.isEmpty() ? palette::slate600 : palette::red400;
    m_hex->setStyleSheet(
        QStringLiteral("QLineEdit { color: %1; background: %2;"
                       " border: 1px solid %3; border-radius: 8px;"
                       " padding: 5px 10px; }"
                       "QLineEdit:focus { border-color: %4; }")
            .arg(css(ink), css(palette::slate900), css(border),
                 css(valid || text.isEmpty() ? palette::cyan500 : palette::red400)));
    m_hex->setAccessibleDescription(valid ? columnColourName(m_colour) : QString());
    m_done->setEnabled(valid);
    for (ChooserSwatch* swatch : m_swatches) {
        const bool chosen = swatch->value() == m_colour;
        if (swatch->isChecked() != chosen) {
            // The field leads here and the swatches only follow, so their toggled signal must not
            // come back as a new choice.
            const QSignalBlocker quiet(swatch);
            swatch->setChecked(chosen);
            swatch->update();
        }
    }
    m_preview->update();
}

// Left and Right run through the whole grid and wrap; Up and Down stop at its edge. With eight
// swatches, Left from 0 gives (0 + 8 - 1) % 8 = 7, Up from 5 gives 1, and Down from 5 stays, as 9
// is past the end.
void ColourChooser::moveAmongSwatches(int from, int key) {
    const int count = swatchCount();
    int to = from;
    if (key == Qt::Key_Left) {
        to = (from + count - 1) % count;
    } else if (key == Qt::Key_Right) {
        to = (from + 1) % count;
    } else if (key == Qt::Key_Up) {
        to = from - kPerRow >= 0 ? from - kPerRow : from;
    } else if (key == Qt::Key_Down) {
        to = from + kPerRow < count ? from + kPerRow : from;
    }
    m_swatches[to]->setFocus(Qt::TabFocusReason);
    // Emits toggled, which is how the colour reaches the field.
    m_swatches[to]->setChecked(true);
}

void ColourChooser::done() {
    // Enter gets here even while the accept button is disabled, so the check is needed here too.
    if (m_colour.isEmpty()) {
        return;
    }
    const QString chosen = m_colour;
    // The callback is taken out and the dialog hidden before the call, so the callback may itself
    // call choose(): its new callback is not wiped and the reopened dialog is not hidden. The copy
    // of the colour stays the same even if the field changes meanwhile.
    const auto onChosen = std::move(m_onChosen);
    m_onChosen = nullptr;
    hide();
    if (onChosen) {
        onChosen(chosen);
    }
}

void ColourChooser::keyPressEvent(QKeyEvent* event) {
    // Goes through cancel() so that the stored callback is dropped along with the dialog.
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter on "Отмена" is that button's; anywhere else it means "Готово".
        if (focusWidget() == m_cancel) {
            cancel();
        } else {
            done();
        }
        return;
    }
    DialogFrame::keyPressEvent(event);
}

} // namespace quillary::ui

/*
 * Builds and paints the widgets of the archive and the trash; the shelf given at construction
 * picks colours, texts and buttons. Commands leave through callbacks: a click hands the row's or
 * card's current record and the command to the handler, and nothing here changes a record itself.
 * Entry cards are measured before they are painted: ShelfCardLayout fixes the elided title,
 * wrapped lines, chip positions and heights, and ShelfEntryCard draws from it. Measuring and
 * painting walk the same constants in the same order, so a change to a gap or line height on one
 * side must be made on the other.
 */
#include "ui/views/ShelfItems.h"

#include "state/Dates.h"
#include "ui/theme/Button.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/views/EntryCard.h"
#include "ui/widgets/DisplayText.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>

namespace quillary::ui {

namespace {

// Sizes are in pixels, except kExcerptLength, which is passed on as a text length. Line heights
// are fixed boxes in which text is centred vertically, so the heights of rows do not follow the
// font's own metrics.
constexpr int kHeadingIcon = 20;
constexpr int kHeadingGap = 12;
constexpr int kHeadingLine = 28; // 18 px text
constexpr int kSectionLine = 16; // 12 px text
constexpr int kEmptyIcon = 40;
constexpr int kEmptyGap = 12;
constexpr int kEmptyLine = 20; // 14 px text
constexpr int kNoticePadding = 8;
constexpr int kNoticeIcon = 14;
constexpr int kNoticeGap = 8;
constexpr int kNoticeLine = 16; // 12 px text
constexpr int kBorder = 1;
// Padding lies inside the border, so content starts at kBorder + kPadding = 17 px from each edge.
constexpr int kPadding = 16; // rows and cards
constexpr int kRadius = 8;
constexpr int kTitleLine = 20; // 14 px text
constexpr int kMetaGap = 4;
constexpr int kMetaLine = 15; // 10 px text keeps the surrounding 1.5
constexpr int kClockIcon = 10;
constexpr int kClockGap = 4;
constexpr int kMetaPartGap = 8;
constexpr int kButtonGap = 8;
constexpr int kPinIcon = 12;
constexpr int kTitleRowGap = 8;
constexpr int kBadgePadX = 6;
constexpr int kBadgeHeight = 16;
constexpr int kExcerptGap = 8;
constexpr int kExcerptLine = 16; // 12 px text
constexpr int kExcerptLength = 100;
constexpr int kChipsGap = 8;
constexpr int kChipGap = 4;
constexpr int kButtonsGap = 12;

QFont headingFont() {
    return theme::font(theme::Family::Sans, 18, 600);
}
QFont smallFont() {
    return theme::font(theme::Family::Sans, 12);
}
QFont titleFont() {
    return theme::font(theme::Family::Sans, 14, 600);
}
QFont metaFont() {
    return theme::font(theme::Family::Sans, 10);
}
QFont badgeFont() {
    return theme::font(theme::Family::Sans, 9, 600);
}

const QString kBadge = QStringLiteral("ЗАКРЕПЛЕНА");

// The height every button of the named styles takes (11 px text, 5 px padding, 1 px border).
int buttonHeight() {
    QFont f = theme::font(theme::Family::Sans, theme::ButtonMetrics::textSize,
                          theme::ButtonMetrics::weight);
    const int content = std::max(theme::ButtonMetrics::iconSize, QFontMetrics(f).height());
    return content + 2 * theme::ButtonMetrics::paddingY + 2;
}

// The last 2 px are the badge's left and right borders. The card layout subtracts this width from
// the title's room and the painter shifts the title by it, so both must take it from here.
int badgeWidth() {
    return QFontMetrics(badgeFont()).horizontalAdvance(kBadge) + 2 * kBadgePadX + 2;
}

QColor shelfColour(Shelf shelf) {
    return shelf == Shelf::Archive ? palette::amber400 : palette::red400;
}

QString shelfIcon(Shelf shelf) {
    return shelf == Shelf::Archive ? QStringLiteral("archive") : QStringLiteral("trash-2");
}

// The button becomes a child of `parent`, which deletes it; the raw pointers kept by the widgets
// below therefore need no clean-up of their own. Pass `name` when `text` is empty, or the button
// is left without a tooltip and a readable name from here.
theme::Button* makeButton(QWidget* parent, const theme::ButtonStyle& style, const QString& icon,
                          const QString& text, const QString& name = {}) {
    auto* button = new theme::Button(&style, icon, text, parent);
    if (!name.isEmpty()) {
        // Icon only: the tooltip says what it does, and so does its accessible name.
        button->setToolTip(name);
        button->setAccessibleName(name);
    }
    return button;
}

// The rectangle is drawn half a pixel inside `rect`, so that the 1 px pen, centred on its path,
// covers whole pixels and is not cut off at the widget's edge. The painter keeps the brush, pen
// and antialiasing set here; callers set their own pen before drawing text.
void paintFrame(QPainter& p, const QRect& rect, const QColor& border) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(palette::at(palette::slate800, 60));
    p.setPen(QPen(border, kBorder));
    p.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

// A timestamp that cannot be parsed is shown as it is stored, so the row still has something in
// the date's place.
QString projectDate(const std::string& createdAt) {
    const auto millis = state::parseTimestamp(createdAt);
    if (!millis) {
        return QString::fromStdString(createdAt);
    }
    // "DD.MM.YYYY, HH:MM:SS": the day part alone.
    return QString::fromStdString(state::localDateTime(*millis)).left(10);
}

} // namespace

int shelfColumns(int windowWidth) {
    if (windowWidth >= 1024) {
        return 3;
    }
    return windowWidth >= 768 ? 2 : 1;
}

QString shelfCounts(int entries, int projects) {
    return QStringLiteral("%1 записей, %2 проектов").arg(entries).arg(projects);
}

// A linear search in button order. It gives null for a command the shelf does not offer, such as
// Read in the trash, so callers must check the result unless they know the shelf.
theme::Button* ShelfButtons::find(ShelfCommand command) const {
    for (const auto& [c, button] : buttons) {
        if (c == command) {
            return button;
        }
    }
    return nullptr;
}

// --- heading ---

ShelfHeading::ShelfHeading(Shelf shelf, std::function<void()> onEmptyTrash, QWidget* parent)
    : QWidget(parent)
    , m_shelf(shelf) {
    // paintEvent draws this accessible name as the visible heading, so changing it changes what is
    // on the screen too.
    setAccessibleName(shelf == Shelf::Archive ? QStringLiteral("Архив")
                                              : QStringLiteral("Корзина"));
    // In the archive m_clear stays null and the callback is dropped; every later use of m_clear
    // tests for that.
    if (shelf == Shelf::Trash) {
        m_clear = makeButton(this, theme::redButton(), QStringLiteral("trash-2"),
                             QStringLiteral("Очистить корзину"));
        m_clear->hide();
        connect(m_clear, &QAbstractButton::clicked, this, [onEmptyTrash = std::move(onEmptyTrash)] {
            if (onEmptyTrash) {
                onEmptyTrash();
            }
        });
    }
    // Gives the counts and the accessible description a valid text before the first real numbers
    // arrive, and leaves the clear button hidden.
    setCounts(0, 0);
}

int ShelfHeading::rowHeight() {
    return std::max(kHeadingLine, buttonHeight());
}

void ShelfHeading::setCounts(int entries, int projects) {
    m_counts = shelfCounts(entries, projects);
    setAccessibleDescription(m_counts);
    if (m_clear) {
        // Either kind of record is enough to show the button: 0 entries and 1 project give 1 > 0.
        // It disappears only when both counts are zero.
        m_clear->setVisible(entries + projects > 0);
    }
    update();
}

void ShelfHeading::resizeEvent(QResizeEvent* event) {
    if (m_clear) {
        const QSize hint = m_clear->sizeHint();
        m_clear->setGeometry(width() - hint.width(), (height() - hint.height()) / 2, hint.width(),
                             hint.height());
    }
    QWidget::resizeEvent(event);
}

void ShelfHeading::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor colour = shelfColour(m_shelf);
    p.drawPixmap(0, (height() - kHeadingIcon) / 2,
                 theme::icon(shelfIcon(m_shelf), colour, kHeadingIcon, 2.0, devicePixelRatioF()));
    int x = kHeadingIcon + kHeadingGap;
    const QFont font = headingFont();
    p.setFont(font);
    p.setPen(colour);
    const QString name = accessibleName();
    const int nameWidth = QFontMetrics(font).horizontalAdvance(name);
    // The box is a pixel wider than the measured name, which leaves slack against clipping at its
    // right edge.
    p.drawText(QRect(x, 0, nameWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    x += nameWidth + kHeadingGap;
    // The counts end before the button only while it is shown; otherwise they may run to the
    // widget's edge. They are the part that gives way in a narrow heading: the name keeps its full
    // width and the counts are elided.
    const int right = m_clear && m_clear->isVisible() ? m_clear->x() - kHeadingGap : width();
    p.setFont(smallFont());
    p.setPen(palette::slate500);
    p.drawText(QRect(x, 0, std::max(0, right - x), height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(smallFont()).elidedText(m_counts, Qt::ElideRight, right - x));
}

// --- captions ---

ShelfCaption::ShelfCaption(Kind kind, const QString& text, const QString& iconName, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_text(text)
    , m_icon(iconName) {
    setAccessibleName(text);
}

// A section label is 16 px high; the empty state is 40 + 12 + 20 = 72 px, the same three steps
// paintEvent uses to place the text below the icon.
int ShelfCaption::rowHeight() const {
    return m_kind == Kind::Section ? kSectionLine : kEmptyIcon + kEmptyGap + kEmptyLine;
}

void ShelfCaption::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_kind == Kind::Section) {
        p.setFont(theme::wider(smallFont()));
        p.setPen(palette::slate500);
        // Only the painted text is upper-cased; text() and the accessible name keep the spelling
        // they were given.
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, m_text.toUpper());
        return;
    }
    p.setOpacity(0.3);
    p.drawPixmap((width() - kEmptyIcon) / 2, 0,
                 theme::icon(m_icon, palette::slate500, kEmptyIcon, 2.0, devicePixelRatioF()));
    // Opacity applies to everything the painter draws, so it is restored before the text; without
    // this the caption would be as faint as the icon.
    p.setOpacity(1.0);
    p.setFont(theme::font(theme::Family::Sans, 14));
    p.setPen(palette::slate500);
    p.drawText(QRect(0, kEmptyIcon + kEmptyGap, width(), kEmptyLine), Qt::AlignCenter, m_text);
}

// --- notice ---

ShelfNotice::ShelfNotice(QWidget* parent)
    : QWidget(parent) {
}

// A new count can change how the text wraps. This only repaints, so whoever lays out the notice
// has to ask heightFor again and resize it.
void ShelfNotice::setPinnedCount(int count) {
    m_text =
        QStringLiteral("%1 закреплённых записей нельзя удалить, пока не откреплены").arg(count);
    setAccessibleName(m_text);
    update();
}

// The text's width is the full width less 2 * 9 px of border and padding, 14 px of icon and 8 px
// of gap: 300 px leave 260. paintEvent reaches the same number from textLeft = 31 and wraps with
// the same arguments; if the two differed, the painted lines would not fit the measured height.
int ShelfNotice::heightFor(int width) const {
    const int textWidth = width - 2 * (kBorder + kNoticePadding) - kNoticeIcon - kNoticeGap;
    // At least one line is counted, so a notice without text yet is still 18 + 16 = 34 px high and
    // has room for its icon.
    const auto lines = std::max<qsizetype>(1, wrapLines(m_text, smallFont(), textWidth, 3).size());
    return 2 * (kBorder + kNoticePadding) + static_cast<int>(lines) * kNoticeLine;
}

void ShelfNotice::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(palette::at(palette::amber500, 5));
    p.setPen(QPen(palette::at(palette::amber500, 30), kBorder));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    const int left = kBorder + kNoticePadding;
    const int top = kBorder + kNoticePadding;
    // The icon is centred on the first line, not on the whole notice, and stays at the top when
    // the text wraps.
    p.drawPixmap(left, top + (kNoticeLine - kNoticeIcon) / 2,
                 theme::icon(QStringLiteral("triangle-alert"), palette::amber400, kNoticeIcon, 2.0,
                             devicePixelRatioF()));
    const int textLeft = left + kNoticeIcon + kNoticeGap;
    const int textWidth = width() - textLeft - left;
    p.setFont(smallFont());
    p.setPen(palette::amber400);
    int y = top;
    for (const auto& line : wrapLines(m_text, smallFont(), textWidth, 3)) {
        p.drawText(QRect(textLeft, y, textWidth, kNoticeLine), Qt::AlignLeft | Qt::AlignVCenter,
                   line);
        y += kNoticeLine;
    }
}

// --- project row ---

ShelfProjectRow::ShelfProjectRow(
    Shelf shelf, state::ProjectPtr project,
    std::function<void(const state::ProjectPtr&, ShelfCommand)> onCommand, QWidget* parent)
    : QWidget(parent)
    , m_shelf(shelf) {
    // Buttons are stored in the order they are added, and resizeEvent and paintEvent rely on that
    // order. The click handler reads m_project when it runs, so a row reused through setProject
    // sends its present project. The local copy keeps the handler's reference from changing if
    // setProject is called during the command.
    auto add = [&](ShelfCommand command, theme::Button* button) {
        m_buttons.buttons.emplace_back(command, button);
        connect(button, &QAbstractButton::clicked, this, [this, command, onCommand] {
            if (onCommand) {
                const state::ProjectPtr project = m_project; // the handler may replace this row
                onCommand(project, command);
            }
        });
    };
    add(ShelfCommand::Restore, makeButton(this, theme::greenButton(), QStringLiteral("rotate-ccw"),
                                          QStringLiteral("Восстановить")));
    if (shelf == Shelf::Archive) {
        add(ShelfCommand::Trash, makeButton(this, theme::redButton(), QStringLiteral("trash-2"),
                                            QStringLiteral("В корзину")));
    } else {
        add(ShelfCommand::Archive, makeButton(this, theme::amberButton(), QStringLiteral("archive"),
                                              QStringLiteral("В архив")));
        add(ShelfCommand::DeleteForever,
            makeButton(this, theme::redButton(), QStringLiteral("trash-2"),
                       QStringLiteral("Удалить навсегда")));
    }
    setProject(std::move(project));
}

int ShelfProjectRow::rowHeight() {
    // The text block is 20 + 4 + 15 = 39 px; the taller of it and a button gets 2 * 17 px around
    // it, so a row is never below 73 px.
    return std::max(kTitleLine + kMetaGap + kMetaLine, buttonHeight()) + 2 * (kBorder + kPadding);
}

// The project must not be null: it is dereferenced at once. The buttons depend on the shelf alone,
// so they are left untouched when a row is given another project.
void ShelfProjectRow::setProject(state::ProjectPtr project) {
    m_project = std::move(project);
    m_date = projectDate(m_project->createdAt);
    // An empty text stands for "no column count": the description and paintEvent test for it
    // instead of asking for the shelf again.
    m_columns = m_shelf == Shelf::Archive
                    ? QStringLiteral("%1 столбцов").arg(m_project->columns.size())
                    : QString();
    setAccessibleName(QString::fromStdString(m_project->title));
    setAccessibleDescription(m_columns.isEmpty() ? m_date
                                                 : m_date + QStringLiteral(", ") + m_columns);
    update();
}

// Works from the right edge through the buttons in reverse, so the first one added ends up
// leftmost. In an 800 px row with buttons 90 and 110 px wide, `right` starts at 783, the last
// button goes to x = 673 and the first to x = 575.
void ShelfProjectRow::resizeEvent(QResizeEvent* event) {
    int right = width() - kBorder - kPadding;
    for (auto it = m_buttons.buttons.rbegin(); it != m_buttons.buttons.rend(); ++it) {
        const QSize hint = it->second->sizeHint();
        right -= hint.width();
        it->second->setGeometry(right, (height() - hint.height()) / 2, hint.width(), hint.height());
        right -= kButtonGap;
    }
    QWidget::resizeEvent(event);
}

void ShelfProjectRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintFrame(p, rect(), palette::at(palette::slate700, 50));
    const int left = kBorder + kPadding;
    // The first button is the leftmost one, so its x bounds the text; with x = 575 the text ends
    // at 567 and has 550 px of room. The constructor always adds a Restore button, so front()
    // exists.
    const int right = m_buttons.buttons.front().second->x() - kButtonGap;
    const int room = std::max(0, right - left);
    const int top = (height() - (kTitleLine + kMetaGap + kMetaLine)) / 2;
    p.setFont(titleFont());
    p.setPen(palette::slate200);
    p.drawText(QRect(left, top, room, kTitleLine), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(titleFont())
                   .elidedText(QString::fromStdString(m_project->title).simplified(),
                               Qt::ElideRight, room));
    const int metaTop = top + kTitleLine + kMetaGap;
    p.drawPixmap(left, metaTop + (kMetaLine - kClockIcon) / 2,
                 theme::icon(QStringLiteral("clock"), palette::slate500, kClockIcon, 2.0,
                             devicePixelRatioF()));
    p.setFont(metaFont());
    p.setPen(palette::slate500);
    const QFontMetrics metrics(metaFont());
    int x = left + kClockIcon + kClockGap;
    p.drawText(QRect(x, metaTop, std::max(0, right - x), kMetaLine),
               Qt::AlignLeft | Qt::AlignVCenter, m_date);
    if (!m_columns.isEmpty()) {
        // The column count starts where the measured date ends, plus a gap. Both are cut at
        // `right`, so in a narrow row the count is lost before the date.
        x += metrics.horizontalAdvance(m_date) + kMetaPartGap;
        p.drawText(QRect(x, metaTop, std::max(0, right - x), kMetaLine),
                   Qt::AlignLeft | Qt::AlignVCenter, m_columns);
    }
}

// --- entry card ---

ShelfCardLayout::ShelfCardLayout(Shelf shelf, state::EntryPtr e, int w)
    : entry(std::move(e))
    , width(w) {
    // Kept at 1 px or more, so that wrapping and the chip flow never get a zero or negative width.
    const int inner = std::max(1, width - 2 * (kBorder + kPadding));
    int titleRoom = inner;
    // Reserves exactly what the card's paintEvent draws before the title: the pin's 12 + 8 = 20 px
    // in the archive, or the badge and the same gap in the trash. In a 300 px card, `inner` is 266
    // and a pinned archive title gets 246.
    if (entry->pinned) {
        titleRoom -= (shelf == Shelf::Archive ? kPinIcon : badgeWidth()) + kTitleRowGap;
    }
    title =
        QFontMetrics(titleFont())
            .elidedText(displayTitle(*entry).simplified(), Qt::ElideRight, std::max(0, titleRoom));
    // From here y is the bottom of the content so far. The excerpt and the chips add their gap
    // only when they exist: a card with neither has its buttons at 17 + 20 + 12 = 49 px, one with
    // two excerpt lines at 37 + 8 + 32 + 12 = 89 px.
    int y = kBorder + kPadding + kTitleLine;
    excerpt =
        wrapLines(EntryCard::excerptOf(entry->plainText(), kExcerptLength), smallFont(), inner, 2);
    if (!excerpt.isEmpty()) {
        y += kExcerptGap + static_cast<int>(excerpt.size()) * kExcerptLine;
    }
    chips.reserve(entry->tags.size());
    for (const auto& tag : entry->tags) {
        chips.emplace_back(tag, kShelfChip);
    }
    if (!chips.empty()) {
        // The positions are kept beside the chips under the same indices; paintEvent pairs the two
        // by index, so neither may be reordered alone.
        flow = flowChips(chips, inner, kChipGap);
        y += kChipsGap + flow.height;
    }
    buttonsTop = y + kButtonsGap;
    height = buttonsTop + buttonHeight() + kPadding + kBorder;
}

// The layout must not be null and must have been made for the same shelf, because the title's room
// depends on whether a pin or a badge stands before it.
ShelfEntryCard::ShelfEntryCard(Shelf shelf, std::shared_ptr<const ShelfCardLayout> layout,
                               std::function<void(const state::EntryPtr&, ShelfCommand)> onCommand,
                               QWidget* parent)
    : QWidget(parent)
    , m_shelf(shelf)
    , m_layout(std::move(layout)) {
    // The entry is read from the layout at the time of the click, so a card that was given another
    // layout acts on the entry it shows now.
    auto add = [&](ShelfCommand command, theme::Button* button) {
        m_buttons.buttons.emplace_back(command, button);
        connect(button, &QAbstractButton::clicked, this, [this, command, onCommand] {
            if (onCommand) {
                const state::EntryPtr entry = m_layout->entry; // the handler may replace the card
                onCommand(entry, command);
            }
        });
    };
    // Both branches add exactly three buttons, two labelled ones and then the icon-only one.
    // placeButtons addresses them by position, so a button added or moved here needs a change
    // there.
    if (shelf == Shelf::Archive) {
        add(ShelfCommand::Read,
            makeButton(this, theme::cyanButton(), QString(), QStringLiteral("Читать")));
        add(ShelfCommand::Restore,
            makeButton(this, theme::greenButton(), QStringLiteral("rotate-ccw"),
                       QStringLiteral("Восстановить")));
        add(ShelfCommand::Trash, makeButton(this, theme::redButton(), QStringLiteral("trash-2"),
                                            QString(), QStringLiteral("В корзину")));
    } else {
        add(ShelfCommand::Restore,
            makeButton(this, theme::greenButton(), QStringLiteral("rotate-ccw"),
                       QStringLiteral("Восстановить")));
        add(ShelfCommand::Archive, makeButton(this, theme::amberButton(), QStringLiteral("archive"),
                                              QStringLiteral("В архив")));
        add(ShelfCommand::DeleteForever,
            makeButton(this, theme::redButton(), QStringLiteral("trash-2"), QString(),
                       QStringLiteral("Удалить навсегда")));
    }
    // Must come after the buttons are added: in the trash it looks up the delete button and uses
    // it without a null check.
    updateState();
}

// Layouts are compared by pointer, so the same object costs nothing, while an equal but newly made
// one is applied in full. The card does not resize itself; its size has to be set from the layout
// by its owner.
void ShelfEntryCard::setCardLayout(std::shared_ptr<const ShelfCardLayout> layout) {
    if (layout == m_layout) {
        return;
    }
    m_layout = std::move(layout);
    updateState();
    // The new layout can move the button row while the widget keeps its size, and then no resize
    // event would come to place the buttons.
    placeButtons();
    update();
}

bool ShelfEntryCard::showsBadge() const {
    return m_shelf == Shelf::Trash && entry()->pinned;
}

bool ShelfEntryCard::showsPin() const {
    return m_shelf == Shelf::Archive && entry()->pinned;
}

QColor ShelfEntryCard::borderColour() const {
    return showsBadge() ? palette::at(palette::amber500, 30) : palette::at(palette::slate700, 50);
}

// Brings the accessible texts and the delete button in line with the current entry. The
// description joins the pin word, the tags and the shown excerpt lines, for example "закреплена,
// #a, #b, text", and skips parts that are absent.
void ShelfEntryCard::updateState() {
    const state::Entry& e = *entry();
    setAccessibleName(displayTitle(e));
    QStringList description;
    if (e.pinned) {
        description << QStringLiteral("закреплена");
    }
    for (const auto& tag : e.tags) {
        description << QLatin1Char('#') + QString::fromStdString(tag);
    }
    const QString excerpt = m_layout->excerpt.join(QLatin1Char(' '));
    if (!excerpt.isEmpty()) {
        description << excerpt;
    }
    setAccessibleDescription(description.join(QStringLiteral(", ")));

    if (m_shelf == Shelf::Trash) {
        // A pinned entry stays in the trash until it is unpinned: its delete does nothing.
        theme::Button* remove = button(ShelfCommand::DeleteForever);
        const bool blocked = e.pinned;
        // "Blocked" and "enabled" being equal means the button is in the wrong state: pinned but
        // still enabled, or unpinned but still disabled. When they differ nothing is done, so
        // repeated updates do not install a new effect each time. A new button starts enabled, so
        // an unpinned entry keeps the red style from the constructor.
        if (blocked == remove->isEnabled()) {
            remove->setEnabled(!blocked);
            remove->setStyle(blocked ? &theme::ghostButton() : &theme::redButton());
            remove->setCursor(blocked ? Qt::ArrowCursor : Qt::PointingHandCursor);
            if (blocked) {
                auto* faded = new QGraphicsOpacityEffect(remove);
                faded->setOpacity(0.4);
                // The button takes ownership of the effect; setting null in the other branch
                // deletes it and restores full opacity.
                remove->setGraphicsEffect(faded);
            } else {
                remove->setGraphicsEffect(nullptr);
            }
        }
    }
}

void ShelfEntryCard::resizeEvent(QResizeEvent* event) {
    placeButtons();
    QWidget::resizeEvent(event);
}

void ShelfEntryCard::placeButtons() {
    // Two labelled buttons share the row; the icon-only one keeps its own width.
    const int left = kBorder + kPadding;
    const int inner = width() - 2 * left;
    const int height = buttonHeight();
    theme::Button* icon = m_buttons.buttons.back().second;
    const int iconWidth = icon->sizeHint().width();
    // In a 300 px card with a 26 px icon button, `inner` is 266 and each half is (266 - 26 - 16) /
    // 2 = 112: the buttons start at 17, 137 and 257. An odd pixel left by the division widens the
    // gap before the icon button. In a card too narrow for all three, the labelled buttons shrink
    // to zero width rather than a negative one.
    const int half = std::max(0, (inner - iconWidth - 2 * kButtonGap) / 2);
    const int top = m_layout->buttonsTop;
    m_buttons.buttons[0].second->setGeometry(left, top, half, height);
    m_buttons.buttons[1].second->setGeometry(left + half + kButtonGap, top, half, height);
    icon->setGeometry(left + inner - iconWidth, top, iconWidth, height);
}

// Repeats the vertical walk of ShelfCardLayout's constructor with the same gaps and conditions.
// The texts were elided and wrapped for the layout's width, so the widget has to be that wide for
// them to fit.
void ShelfEntryCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintFrame(p, rect(), borderColour());
    const ShelfCardLayout& l = *m_layout;
    const int left = kBorder + kPadding;
    int y = kBorder + kPadding;
    int x = left;
    if (showsPin()) {
        p.drawPixmap(x, y + (kTitleLine - kPinIcon) / 2,
                     theme::icon(QStringLiteral("pin"), palette::amber400, kPinIcon, 2.0,
                                 devicePixelRatioF()));
        x += kPinIcon + kTitleRowGap;
    } else if (showsBadge()) {
        // Half a pixel in on each side, like the card's frame, so the outline fills the
        // badgeWidth() by 16 px box exactly; that box sits (20 - 16) / 2 = 2 px below the top of
        // the title line.
        const QRectF badge(x + 0.5, y + (kTitleLine - kBadgeHeight) / 2 + 0.5, badgeWidth() - 1,
                           kBadgeHeight - 1);
        p.setBrush(palette::at(palette::amber500, 10));
        p.setPen(QPen(palette::at(palette::amber500, 30), 1));
        p.drawRoundedRect(badge, 4, 4);
        p.setFont(badgeFont());
        p.setPen(palette::amber400);
        p.drawText(badge, Qt::AlignCenter, kBadge);
        x += badgeWidth() + kTitleRowGap;
    }
    p.setFont(titleFont());
    p.setPen(palette::slate200);
    // With the widget at the layout's width, this room equals the titleRoom the title was elided
    // for: the inner width less the pin or badge and its gap.
    p.drawText(QRect(x, y, width() - left - x, kTitleLine), Qt::AlignLeft | Qt::AlignVCenter,
               l.title);
    y += kTitleLine;
    if (!l.excerpt.isEmpty()) {
        y += kExcerptGap;
        p.setFont(smallFont());
        p.setPen(palette::slate400);
        for (const auto& line : l.excerpt) {
            p.drawText(QRect(left, y, width() - 2 * left, kExcerptLine),
                       Qt::AlignLeft | Qt::AlignVCenter, line);
            y += kExcerptLine;
        }
    }
    if (!l.chips.empty()) {
        y += kChipsGap;
        for (std::size_t i = 0; i < l.chips.size(); ++i) {
            // Flow positions are relative to the chip area, so the content's left edge and the
            // current y are added. y is not advanced afterwards, since the buttons below are child
            // widgets that paint themselves.
            l.chips[i].paint(p, QPoint(left, y) + l.flow.positions[i]);
        }
    }
}

} // namespace quillary::ui

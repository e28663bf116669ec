/*
 * Shows one entry for reading, with buttons and single keys to pin, archive, edit or delete it.
 * The viewer keeps the entry's id and looks the entry up in the store for each action, while
 * m_shown remembers the version on screen. A change in the store's entries leads through the
 * subscription to refresh(), which renews the head, the details and, once the viewer is visible,
 * the content. Before that the content waits for fillPanel(), which can use the HTML sanitised on
 * another thread since the constructor. Closing, editing and messages are left to the owner's
 * callbacks.
 */
#include "ui/dialogs/EntryViewer.h"

#include "state/Dates.h"
#include "ui/frame/Keys.h"
#include "ui/theme/Button.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/widgets/ContentView.h"
#include "ui/widgets/DisplayText.h"
#include "ui/widgets/TagChip.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShortcut>

namespace quillary::ui {

namespace {

using namespace state::actions;

constexpr int kMaxWidth = 768;
constexpr qreal kMaxHeightShare = 0.85;
constexpr int kDetailIcon = 12;
constexpr int kDetailLine = 16; // 12 px text
constexpr int kIconGap = 6;
constexpr int kGroupGap = 12;
// Also the vertical gap between wrapped lines.
constexpr int kChipGap = 4;
constexpr int kContentPadX = 20;
constexpr int kContentPadY = 16;

// The details row: the creation time, the tag chips and the reminder, wrapping as needed.
class DetailsRow final : public QWidget {
public:
    explicit DetailsRow(QWidget* parent)
        : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setEntry(const state::Entry& entry) {
        const auto millis = state::parseTimestamp(entry.createdAt);
        m_time = millis ? QString::fromStdString(state::localDateTime(*millis))
                        : QString::fromStdString(entry.createdAt.str());
        m_chips.clear();
        for (const auto& tag : entry.tags) {
            m_chips.emplace_back(tag, kViewerChip);
        }
        m_reminder = entry.reminder.value_or(false);
        // The row is painted, not made of labels, so assistive technology gets its text from this
        // joined name.
        QStringList spoken{m_time};
        for (const auto& chip : m_chips) {
            spoken << chip.label();
        }
        if (m_reminder) {
            spoken << QStringLiteral("Напоминание");
        }
        setAccessibleName(spoken.join(QStringLiteral(", ")));
        updateGeometry();
        update();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width).height + 2 * 8 + 1; }
    QSize sizeHint() const override { return QSize(kMaxWidth, heightForWidth(kMaxWidth)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(0, height() - 1, width(), 1), palette::at(palette::slate700, 50));
        const Placement placed = place(width());
        const qreal dpr = devicePixelRatioF();
        const QFont text = theme::font(theme::Family::Sans, 12);
        p.setFont(text);
        auto drawGroup = [&](QPoint at, const QString& icon, const QColor& ink,
                             const QString& label) {
            const int lineTop = at.y() + (placed.lineHeight(at.y()) - kDetailLine) / 2;
            p.drawPixmap(at.x(), lineTop + (kDetailLine - kDetailIcon) / 2,
                         theme::icon(icon, ink, kDetailIcon, 2.0, dpr));
            p.setPen(ink);
            p.drawText(QRect(at.x() + kDetailIcon + kIconGap, lineTop, width(), kDetailLine),
                       Qt::AlignLeft | Qt::AlignVCenter, label);
        };
        const QPoint origin(20, 8);
        // Walks placed.positions in the order in which place() built its items: the time, each
        // chip, then the reminder. A new order there needs the same order here.
        std::size_t item = 0;
        drawGroup(origin + placed.positions[item++], QStringLiteral("clock"), palette::slate500,
                  m_time);
        for (const auto& chip : m_chips) {
            const QPoint at = origin + placed.positions[item++];
            const int lineTop = at.y() + (placed.lineHeight(at.y()) - chip.size().height()) / 2;
            chip.paint(p, QPoint(at.x(), lineTop));
            // Puts the row's font back for the reminder, whatever chip.paint() left on the shared
            // painter.
            p.setFont(text);
        }
        if (m_reminder) {
            drawGroup(origin + placed.positions[item], QStringLiteral("bell"), palette::amber400,
                      QStringLiteral("Напоминание"));
        }
    }

private:
    struct Placement {
        std::vector<QPoint> positions;
        std::vector<std::pair<int, int>> lines; // top and height of each line
        int height = 0;
        int lineHeight(int top) const {
            for (const auto& [y, h] : lines) {
                if (y == top) {
                    return h;
                }
            }
            return kDetailLine;
        }
    };

    // Items in a row 12 px apart (chips 4 px apart), wrapping within the row's padding.
    Placement place(int width) const {
        const QFontMetrics metrics(theme::font(theme::Family::Sans, 12));
        std::vector<std::pair<int, int>> items; // width, gap before
        items.emplace_back(kDetailIcon + kIconGap + metrics.horizontalAdvance(m_time), 0);
        for (std::size_t i = 0; i < m_chips.size(); ++i) {
            items.emplace_back(m_chips[i].size().width(), i == 0 ? kGroupGap : kChipGap);
        }
        if (m_reminder) {
            items.emplace_back(kDetailIcon + kIconGap +
                                   metrics.horizontalAdvance(QStringLiteral("Напоминание")),
                               kGroupGap);
        }
        // With `width` 240 the room is 200. A time item 120 wide ends at x = 120; a chip of 50
        // needs 120 + 12 + 50 = 182 and fits at x = 132; the next chip of 40 would need 182 + 4 +
        // 40 = 226, so it starts a new line at x = 0. If chips are 20 high, that line's y is 20 +
        // 4 = 24 and the total height 44.
        const int room = std::max(1, width - 2 * 20);
        const int chipHeight = m_chips.empty() ? kDetailLine : m_chips.front().size().height();
        Placement placed;
        int x = 0;
        int y = 0;
        int line = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto [w, gap] = items[i];
            // Item 0 is the time, items 1 to m_chips.size() are the chips, and the one after them
            // is the reminder.
            const int h = (i > 0 && i <= m_chips.size()) ? chipHeight : kDetailLine;
            // The x > 0 test lets an item wider than the row stand at the start of a line instead
            // of leaving an empty line before it. A wrapped item loses its gap.
            if (x > 0 && x + gap + w > room) {
                placed.lines.emplace_back(y, line);
                y += line + kChipGap;
                x = 0;
                line = 0;
            } else if (x > 0) {
                x += gap;
            }
            placed.positions.emplace_back(x, y);
            x += w;
            line = std::max(line, h);
        }
        placed.lines.emplace_back(y, line);
        placed.height = y + line;
        return placed;
    }

    QString m_time;
    std::vector<TagChip> m_chips;
    bool m_reminder = false;
};

} // namespace

EntryViewer::EntryViewer(state::AppProvider& store, std::string entryId, Actions actions,
                         QWidget* window)
    : DialogFrame(window, kMaxWidth, kMaxHeightShare)
    , m_store(store)
    , m_id(std::move(entryId))
    , m_actions(std::move(actions)) {
    // Parsing and sanitising a long entry takes a few milliseconds that need not wait for the
    // widgets below: the other core does it meanwhile.
    if ((m_sanitising = entry())) {
        // The lambda holds its own pointer to the entry, so the text stays alive for the worker
        // even if the store replaces the entry meanwhile. m_sanitising also records which version
        // the result belongs to.
        m_sanitised = std::async(std::launch::async, [content = m_sanitising] {
            return sanitiseHtml(content->content.str());
        });
    }
    auto* column = new QVBoxLayout(panel());
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    m_head = new DialogBand(Qt::BottomEdge, palette::slate700, panel());
    auto* head = new QHBoxLayout(m_head);
    head->setContentsMargins(20, 12, 20, 12);
    head->setSpacing(8);
    m_pinMark = new QLabel(m_head);
    m_pinMark->setPixmap(
        theme::icon(QStringLiteral("pin"), palette::amber400, 14, 2.0, devicePixelRatioF()));
    m_pinMark->setAccessibleName(QStringLiteral("закреплена"));
    head->addWidget(m_pinMark);
    m_title = new QLabel(m_head);
    m_title->setWordWrap(true);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(theme::font(theme::Family::Sans, 16, 600));
    QPalette ink = m_title->palette();
    ink.setColor(QPalette::WindowText, palette::slate200);
    m_title->setPalette(ink);
    head->addWidget(m_title, 1);
    m_close = new theme::Button(&theme::ghostButton(), QStringLiteral("x"),
                                QStringLiteral("Закрыть"), m_head);
    head->addWidget(m_close, 0, Qt::AlignTop);
    column->addWidget(m_head);

    m_details = new DetailsRow(panel());
    column->addWidget(m_details);

    auto* contentArea = new QWidget(panel());
    auto* contentBox = new QVBoxLayout(contentArea);
    contentBox->setContentsMargins(kContentPadX, kContentPadY, kContentPadX, kContentPadY);
    m_content = new ContentView(contentArea);
    contentBox->addWidget(m_content);
    column->addWidget(contentArea, 1);

    m_footer = new DialogBand(Qt::TopEdge, palette::slate700, panel());
    auto* footer = new QHBoxLayout(m_footer);
    footer->setContentsMargins(20, 12, 20, 12);
    footer->setSpacing(8);
    m_pin = new theme::Button(&theme::amberButton(), QStringLiteral("pin"),
                              QStringLiteral("Закрепить"), m_footer);
    m_archive = new theme::Button(&theme::amberButton(), QStringLiteral("archive"),
                                  QStringLiteral("В архив"), m_footer);
    m_edit = new theme::Button(&theme::blueButton(), QStringLiteral("pencil"),
                               QStringLiteral("Изменить"), m_footer);
    m_delete = new theme::Button(&theme::redButton(), QStringLiteral("trash-2"),
                                 QStringLiteral("Удалить"), m_footer);
    footer->addWidget(m_pin);
    footer->addWidget(m_archive);
    footer->addWidget(m_edit);
    footer->addStretch(1);
    footer->addWidget(m_delete);
    column->addWidget(m_footer);

    connect(m_close, &QAbstractButton::clicked, this, [this] { m_actions.onClose(); });
    connect(m_pin, &QAbstractButton::clicked, this, &EntryViewer::togglePin);
    connect(m_archive, &QAbstractButton::clicked, this, &EntryViewer::archive);
    connect(m_edit, &QAbstractButton::clicked, this, &EntryViewer::edit);
    connect(m_delete, &QAbstractButton::clicked, this, &EntryViewer::remove);
    addKeys();

    m_subscription =
        m_store.subscribe([this](const state::AppState& previous, const state::AppState& current) {
            if (previous.entries != current.entries) {
                refresh();
            }
        });
    // Fills everything but the content, as the viewer is not visible yet. It has to run before
    // open() so that m_shown is set when fillPanel() needs it.
    refresh();
    open(m_content);
}

EntryViewer::~EntryViewer() {
    // The subscription's callback holds `this`, so it goes first. The worker is then waited for;
    // valid() is false when none was started or fillPanel() already took its result, and such a
    // future must not be waited on.
    m_store.unsubscribe(m_subscription);
    if (m_sanitised.valid()) {
        m_sanitised.wait();
    }
}

// Searched anew each time, because an updated entry is a new object under the same id and a kept
// pointer would show the old state. Null once the id is gone.
state::EntryPtr EntryViewer::entry() const {
    for (const auto& e : *m_store.state().entries) {
        if (e->id == m_id) {
            return e;
        }
    }
    return nullptr;
}

QAbstractButton* EntryViewer::button(const QString& label) const {
    for (theme::Button* b : {m_close, m_pin, m_archive, m_edit, m_delete}) {
        if (b->text() == label) {
            return b;
        }
    }
    return nullptr;
}

void EntryViewer::refresh() {
    const state::EntryPtr current = entry();
    if (!current || current == m_shown) {
        return; // a vanished entry is closed by whoever opened the viewer
    }
    // Worked out before m_shown is replaced, or the new entry would be compared with itself. On
    // the first run nothing is shown yet, which counts as changed.
    const bool contentChanged = !m_shown || m_shown->content != current->content;
    m_shown = current;
    m_pinMark->setVisible(current->pinned);
    m_title->setText(displayTitle(*current));
    markTitleHits();
    // m_details is the DetailsRow made in the constructor; the type is local to this file, hence
    // the cast.
    static_cast<DetailsRow*>(m_details)->setEntry(*current);
    m_pin->setText(current->pinned ? QStringLiteral("Открепить") : QStringLiteral("Закрепить"));
    m_pin->setIconName(current->pinned ? QStringLiteral("pin-off") : QStringLiteral("pin"));
    // Content is laid out at the width it is shown at: until the viewer is up, it waits.
    if (isVisible()) {
        if (contentChanged) {
            m_content->setContent(current->content.str());
            markContentHits();
        }
        relayout();
    }
}

void EntryViewer::fillPanel() {
    if (!m_shown) {
        return;
    }
    // get() waits for the worker if it is still busy and empties the future, so a later call takes
    // the other branch. That branch also serves when the entry was replaced after the constructor,
    // since the prepared result then belongs to an older version.
    if (m_sanitised.valid() && m_sanitising == m_shown) {
        m_content->setContent(m_sanitised.get());
    } else {
        m_content->setContent(m_shown->content.str());
    }
}

// The head and the details can wrap, so both are measured for the inner width; the footer is a
// single row and its size hint will do. With `limit` 700 and `fixed` 120 the content is offered
// 700 - 120 - 32 = 548; if it needs 300, the panel asks for 120 + 32 + 300 = 452. In a very low
// window the room stops at 0 rather than going negative.
int EntryViewer::panelHeight(int width, int limit) const {
    const int inner = width - 2;
    const int fixed = 2 + layoutHeight(m_head->layout(), inner) + m_details->heightForWidth(inner) +
                      m_footer->sizeHint().height();
    const int room = std::max(0, limit - fixed - 2 * kContentPadY);
    return fixed + 2 * kContentPadY + m_content->contentHeight(m_content->width(), room);
}

void EntryViewer::addKeys() {
    // Single keys do what the buttons do, guards and messages included: nothing here types.
    const auto key = [this](const char* keys, void (EntryViewer::*act)()) {
        auto* shortcut = new QShortcut(keys::sequence(keys), this);
        // Fires only while the focus is within the viewer, so these keys do nothing while the user
        // types elsewhere in the window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, act);
    };
    key(keys::kViewerEdit, &EntryViewer::edit);
    key(keys::kViewerPin, &EntryViewer::togglePin);
    key(keys::kViewerArchive, &EntryViewer::archive);
    key(keys::kViewerTrash, &EntryViewer::remove);
}

// Goes by the store's present state, not by the button's label. Label, icon and pin mark follow
// through the subscription and refresh(), so nothing is set here, and the viewer stays open.
void EntryViewer::togglePin() {
    const state::EntryPtr current = entry();
    if (!current) {
        return;
    }
    if (current->pinned) {
        m_store.dispatch(UnpinEntry{current->id});
        m_actions.showToast(QStringLiteral("Запись откреплена"), QStringLiteral("info"));
    } else {
        m_store.dispatch(PinEntry{current->id});
        m_actions.showToast(QStringLiteral("Запись закреплена"), QStringLiteral("info"));
    }
}

void EntryViewer::archive() {
    const state::EntryPtr current = entry();
    if (!current) {
        return;
    }
    m_store.dispatch(ArchiveEntry{current->id});
    // Copied before onClose, which may destroy the viewer together with m_actions; the message
    // comes after the closing.
    const auto toast = m_actions.showToast;
    m_actions.onClose();
    toast(QStringLiteral("Запись отправлена в архив"), QStringLiteral("info"));
}

void EntryViewer::edit() {
    if (const state::EntryPtr current = entry()) {
        m_actions.onEdit(*current);
    }
}

// A pinned entry is refused with a warning and the viewer stays open; archive() has no such check.
// Otherwise the order is the same as there: dispatch, copy the callback, close, then the message.
void EntryViewer::remove() {
    const state::EntryPtr current = entry();
    if (!current) {
        return;
    }
    if (current->pinned) {
        m_actions.showToast(
            QStringLiteral("Нельзя удалить закреплённую запись. Сначала открепите."),
            QStringLiteral("warn"));
        return;
    }
    m_store.dispatch(DeleteEntry{current->id});
    const auto toast = m_actions.showToast;
    m_actions.onClose();
    toast(QStringLiteral("Запись перемещена в корзину"), QStringLiteral("info"));
}

} // namespace quillary::ui

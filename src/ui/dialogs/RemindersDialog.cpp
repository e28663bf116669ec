/*
 * Builds the list of due reminders and, when a reminder service is given, the settings under it.
 * The constructor makes the fixed widgets once and subscribes to the store; refresh() then
 * rebuilds the rows from the store's state each time the entries or projects change. "Готово" does
 * not touch its row: it dispatches a changed entry, and the subscription brings the list up to
 * date. The time field and the toggle write straight to the service. The dialog does not close
 * itself here but asks for it through the onClose action.
 */
#include "ui/dialogs/RemindersDialog.h"

#include "state/Dates.h"
#include "state/Reminders.h"
#include "ui/frame/ReminderService.h"
#include "ui/theme/Button.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStyle>
#include <QTime>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

namespace quillary::ui {

namespace {

constexpr int kWidth = 560;
constexpr int kPadding = 24;

// The colour goes into the label's own copy of the palette, under WindowText, the role a QLabel
// draws its text with.
QLabel* label(const QString& text, int size, int weight, const QColor& ink, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(theme::font(theme::Family::Sans, size, weight));
    QPalette colours = l->palette();
    colours.setColor(QPalette::WindowText, ink);
    l->setPalette(colours);
    return l;
}

QString notifyLabel(bool on) {
    return on ? QStringLiteral("Уведомления включены") : QStringLiteral("Уведомления выключены");
}

// "5 мар. 2026 г." of a day key, read at noon so that no zone moves it to another day.
QString dayText(const std::string& day) {
    // Only the date part counts, so "2026-03-05" and "2026-03-05T08:30:00.000Z" are both read as
    // "2026-03-05T12:00:00.000Z".
    const auto millis = state::parseTimestamp(day.substr(0, 10) + "T12:00:00.000Z");
    // A key that does not parse is shown as it stands, so the row still says something about its
    // day.
    return millis ? QString::fromStdString(
                        state::formatLocalDate(*millis, state::DateStyle::ShortWithYear))
                  : QString::fromStdString(day);
}

} // namespace

// The store is kept by reference and the service as a plain pointer. Both are used by handlers for
// as long as the dialog lives, so both must outlive it.
RemindersDialog::RemindersDialog(QWidget* window, state::AppProvider& store,
                                 ReminderService* service, std::function<std::string()> today,
                                 Actions actions)
    : DialogFrame(window, kWidth, 0.85, 60, theme::kRadiusLarge)
    , m_store(store)
    , m_service(service)
    , m_today(std::move(today))
    , m_actions(std::move(actions)) {
    QWidget* face = panel();
    auto* column = new QVBoxLayout(face);
    column->setContentsMargins(kPadding, kPadding - 4, kPadding, kPadding);
    column->setSpacing(12);

    auto* head = new QHBoxLayout;
    head->addWidget(label(QStringLiteral("Напоминания"), 16, 600, palette::cyan400, face), 1);
    m_close = new theme::Button(&theme::ghostButton(), QStringLiteral("x"),
                                QStringLiteral("Закрыть"), face);
    head->addWidget(m_close);
    column->addLayout(head);

    auto* body = new DialogBody;
    m_list = new QVBoxLayout(body);
    m_list->setContentsMargins(0, 0, 8, 0);
    m_list->setSpacing(8);
    // The note keeps index 0 of m_list even while it is hidden. refresh() counts on that when it
    // inserts the rows between the note and m_more.
    m_empty = label(QStringLiteral("На сегодня напоминаний нет"), 13, 400, palette::slate200, body);
    m_list->addWidget(m_empty);
    m_more = label(QString(), 12, 400, palette::slate300, body);
    m_list->addWidget(m_more);
    // Takes the spare height, so that a few rows stay together at the top.
    m_list->addStretch(1);
    column->addWidget(scrollingBody(body, face), 1);

    // Without a service m_time and m_notify stay null: open() tests m_time for that, and
    // applyTime() is connected only in here.
    if (m_service) {
        auto* settings = new QHBoxLayout;
        settings->setSpacing(8);
        settings->addWidget(
            label(QStringLiteral("Напоминать в"), 13, 400, palette::slate200, face));
        m_time = new QLineEdit(face);
        m_time->setPlaceholderText(QStringLiteral("ЧЧ:ММ"));
        m_time->setAccessibleName(QStringLiteral("Напоминать в"));
        m_time->setFixedWidth(72);
        m_time->setFont(theme::font(theme::Family::Mono, 13));
        // The `invalid` property is set by applyTime(). Its rule stands after the focus rule
        // because the two are equally specific and the later one wins: the red border shows even
        // while the field is being typed in.
        m_time->setStyleSheet(
            QStringLiteral("QLineEdit { background: rgba(5, 8, 13, 128); color: #ffffff;"
                           " border: 1px solid #1c2938; border-radius: 6px; padding: 4px 8px; }"
                           "QLineEdit:focus { border-color: rgba(0, 183, 215, 128); }"
                           "QLineEdit[invalid=\"true\"] { border-color: #ff6568; }"));
        // The service counts minutes from midnight: 545 gives 545 / 60 = 9 and 545 % 60 = 5, shown
        // as "09:05".
        const int minute = m_service->reminderMinute();
        // Filled before textChanged is connected, so showing the stored time does not write it
        // back to the service.
        m_time->setText(QTime(minute / 60, minute % 60).toString(QStringLiteral("HH:mm")));
        settings->addWidget(m_time);
        settings->addStretch(1);
        auto* notify = new theme::Button(&theme::ghostButton(), QStringLiteral("bell"),
                                         notifyLabel(m_service->notifying()), face);
        notify->setCheckable(true);
        // Also set before its signal is connected: the opening state must not reach setNotifying()
        // as if the user had switched it.
        notify->setChecked(m_service->notifying());
        m_notify = notify;
        settings->addWidget(m_notify);
        column->addLayout(settings);
        // Typed, or set through assistive technology: a whole time is kept at once.
        connect(m_time, &QLineEdit::textChanged, this, &RemindersDialog::applyTime);
        connect(m_notify, &QAbstractButton::toggled, this, [this, notify](bool on) {
            notify->setText(notifyLabel(on));
            m_service->setNotifying(on);
        });
    }

    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (m_actions.onClose) {
            m_actions.onClose();
        }
    });
    m_subscription =
        m_store.subscribe([this](const state::AppState& previous, const state::AppState& current) {
            // These comparisons look at the handles, not at the contents, so a change elsewhere in
            // the state leaves the rows and the focus alone. Projects count because a row shows
            // its project's title.
            if (previous.entries != current.entries || previous.projects != current.projects) {
                refresh();
            }
        });
    // The first fill; the handler above acts only on later changes.
    refresh();
}

// The store's handler holds `this`, so it has to be gone before the dialog is.
RemindersDialog::~RemindersDialog() {
    m_store.unsubscribe(m_subscription);
}

// Chooses the widget to open on: the time field if asked for and present, else the first row's
// "Открыть", else the close button, which is there even with no rows. The casts give the three
// pointers one common type.
void RemindersDialog::open(bool settings) {
    DialogFrame::open(settings && m_time ? static_cast<QWidget*>(m_time)
                      : !m_rows.empty()  ? static_cast<QWidget*>(m_rows.front().open)
                                         : static_cast<QWidget*>(m_close));
}

void RemindersDialog::applyTime(const QString& text) {
    const QTime time = QTime::fromString(text.trimmed(), QStringLiteral("H:mm"));
    // The shortest whole time, such as "9:05", has four characters. With "9:0" in the field
    // nothing is stored yet.
    const bool valid = time.isValid() && text.trimmed().size() >= 4;
    // An empty field is not marked as wrong, but it is not stored either: the service keeps its
    // last valid time.
    m_time->setProperty("invalid", !valid && !text.isEmpty());
    // A style sheet does not look at a changed dynamic property by itself; polishing again makes
    // the `invalid` rule take effect or let go.
    m_time->style()->unpolish(m_time);
    m_time->style()->polish(m_time);
    if (valid && m_service) {
        // The reverse of the split in the constructor: "9:05" becomes 9 * 60 + 5 = 545.
        m_service->setReminderMinute(time.hour() * 60 + time.minute());
    }
}

void RemindersDialog::refresh() {
    // A row's button with the keyboard goes with its row: the keyboard moves on to the same
    // button of the row that takes its place (the next one), not out of the list.
    std::optional<std::size_t> focusedRow;
    bool focusedDone = false;
    // The place is remembered as an index, since the row's widgets do not outlive the rebuild.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].open->hasFocus() || m_rows[i].done->hasFocus()) {
            focusedRow = i;
            focusedDone = m_rows[i].done->hasFocus();
        }
    }
    if (focusedRow) {
        m_close->setFocus(Qt::OtherFocusReason); // out of the rows while they are replaced
    }
    for (Row& row : m_rows) {
        // A row's own "Готово" may be what is being handled.
        row.widget->hide();
        // The deletion waits for the event loop, while the hiding takes effect at once, so old and
        // new rows are not seen together.
        row.widget->deleteLater();
    }
    m_rows.clear();
    const state::AppState& s = m_store.state();
    const std::string today = m_today();
    const auto due = state::reminders::due(*s.entries, today);
    QWidget* body = m_empty->parentWidget();
    // Limits the widgets built, not the count told: with 130 due, 100 rows are made and m_more
    // says 100 of 130.
    const std::size_t shown = std::min<std::size_t>(due.size(), kShownRows);
    for (std::size_t i = 0; i < shown; ++i) {
        const state::Entry& entry = *due[i].entry;
        auto* widget = new QWidget(body);
        auto* line = new QHBoxLayout(widget);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        QLabel* title = label(QString::fromStdString(std::string(entry.displayTitle())), 13, 600,
                              palette::defaultText, widget);
        title->setWordWrap(true);
        // Only an overdue row reads scheduledDate, and it relies on due() reporting no entry as
        // overdue without one.
        QString when = due[i].overdue
                           ? QStringLiteral("Просрочено · ") + dayText(*entry.scheduledDate)
                           : QStringLiteral("Сегодня");
        // A project id that matches no project adds nothing to the line.
        if (entry.projectId) {
            for (const auto& project : *s.projects) {
                if (project->id == *entry.projectId) {
                    when += QStringLiteral(" · ") + QString::fromStdString(project->title);
                }
            }
        }
        QLabel* whenLabel =
            label(when, 12, 400, due[i].overdue ? palette::red400 : palette::amber400, widget);
        text->addWidget(title);
        text->addWidget(whenLabel);
        line->addLayout(text, 1);
        auto* open = new theme::Button(&theme::ghostButton(), QStringLiteral("eye"),
                                       QStringLiteral("Открыть"), widget);
        auto* finished = new theme::Button(&theme::ghostButton(), QStringLiteral("check"),
                                           QStringLiteral("Готово"), widget);
        // Each row's buttons say whose they are.
        open->setAccessibleDescription(title->text());
        finished->setAccessibleDescription(title->text());
        line->addWidget(open);
        line->addWidget(finished);
        // The handler captures the EntryPtr by value because `entry` is only a reference into what
        // this call looked up. "Готово" needs just the id: done() finds the entry as it is at the
        // time of the click.
        const state::EntryPtr held = due[i].entry;
        connect(open, &QAbstractButton::clicked, this, [this, held] {
            if (m_actions.open) {
                m_actions.open(*held);
            }
        });
        connect(finished, &QAbstractButton::clicked, this, [this, id = entry.id] { done(id); });
        // Row i goes to index i + 1, behind the empty note. Old rows still waiting for deletion
        // may sit in the layout too; the new ones go in ahead of them, and so above m_more.
        m_list->insertWidget(static_cast<int>(i) + 1, widget);
        m_rows.push_back(Row{widget, title, whenLabel, open, finished});
    }
    m_empty->setVisible(due.empty());
    m_more->setVisible(due.size() > shown);
    m_more->setText(QStringLiteral("Показаны первые %1 из %2").arg(shown).arg(due.size()));
    if (isVisible()) {
        relayout();
    }
    if (focusedRow) {
        if (m_rows.empty()) {
            m_close->setFocus(Qt::OtherFocusReason);
        } else {
            // If the last of three rows had the focus and is gone, the index 2 is held to 1, now
            // the last row.
            const Row& next = m_rows[std::min(*focusedRow, m_rows.size() - 1)];
            (focusedDone ? next.done : next.open)->setFocus(Qt::OtherFocusReason);
        }
    }
}

// Turns the reminder off on a copy, since the stored entry is shared with the state and with the
// rows' handlers. The rest of the entry, its date included, stays; an id no longer in the store
// does nothing.
void RemindersDialog::done(const std::string& id) {
    for (const auto& entry : *m_store.state().entries) {
        if (entry->id == id) {
            auto changed = std::make_shared<state::Entry>(*entry);
            changed->reminder = false;
            changed->updatedAt = state::nowTimestamp();
            m_store.dispatch(state::actions::UpdateEntry{std::move(changed)});
            return;
        }
    }
}

// `row` must be below rowCount(). at() throws otherwise, for a negative number too, as the cast
// makes it a huge index.
QString RemindersDialog::rowText(int row) const {
    const Row& r = m_rows.at(static_cast<std::size_t>(row));
    return r.title->text() + QStringLiteral(" — ") + r.when->text();
}

// Buttons are found by their visible Russian label; any other text gives null.
QAbstractButton* RemindersDialog::rowButton(int row, const QString& label) const {
    const Row& r = m_rows.at(static_cast<std::size_t>(row));
    return label == QStringLiteral("Открыть")  ? r.open
           : label == QStringLiteral("Готово") ? r.done
                                               : nullptr;
}

// A plain Escape ends here even without an onClose action and does not reach the frame; with a
// modifier it goes to the frame like other keys.
void RemindersDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_actions.onClose) {
            m_actions.onClose();
        }
        return;
    }
    DialogFrame::keyPressEvent(event);
}

} // namespace quillary::ui

/*
 * Turns the store's state into one of three stacked pages: no live project, none chosen, or a page
 * with the title bar, the column manager and the board. refresh() does this from scratch; the
 * store subscription marks the view stale when projects, entries or the active project change, and
 * refreshes at once if the view is visible, otherwise showEvent() catches up. Buttons and board
 * callbacks don't touch the page's data themselves: they dispatch actions or call the owner's
 * callbacks, and the result comes back through the subscription. m_shown and m_shownEntries
 * remember what the board was last given, so an unchanged board is not set again.
 */
#include "ui/views/projects/ProjectsView.h"

#include "ui/theme/Button.h"
#include "ui/theme/Effects.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Palette.h"
#include "ui/views/projects/BoardDrag.h"
#include "ui/views/projects/ColumnManager.h"
#include "ui/views/projects/KanbanBoard.h"
#include "ui/widgets/EmptyState.h"

#include <QBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QStackedLayout>

namespace quillary::ui {

namespace {

constexpr int kBarPadX = 16;
// The bar's lower border takes one more pixel, so the layout's bottom margin is 9 against 8 at the
// top.
constexpr int kBarPadY = 8;
constexpr int kBarGap = 8;

// Used both to paint the title and to work out the bar's minimum height; the two must agree or the
// title could be cut off.
QFont barTitleFont() {
    return theme::font(theme::Family::Sans, 14, 600);
}

// The project bar: its fill and lower border, the title in the room the buttons leave.
class ProjectBar final : public QWidget {
public:
    using QWidget::QWidget;

    void setTitle(const QString& title) {
        if (title != m_title) {
            m_title = title;
            setAccessibleName(title);
            update();
        }
    }
    // The button must be a child of the bar and the leftmost one, since its x() is read as the
    // right limit of the title.
    void setFirstButton(QWidget* button) { m_first = button; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette::at(palette::slate800, 30));
        p.fillRect(QRect(0, height() - 1, width(), 1), palette::at(palette::slate700, 50));
        // With the first button at x = 300 the title ends at 292 and gets 292 - 16 = 276 px. In a
        // very narrow bar the width stops at 0 instead of going negative.
        const int right = m_first ? m_first->x() - kBarGap : width() - kBarPadX;
        const QRect room(kBarPadX, 0, std::max(0, right - kBarPadX), height() - 1);
        const QFont font = barTitleFont();
        p.setFont(font);
        p.setPen(palette::slate300);
        p.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(font).elidedText(m_title, Qt::ElideRight, room.width()));
    }

private:
    QString m_title;
    QWidget* m_first = nullptr;
};

} // namespace

ProjectsView::ProjectsView(state::AppProvider& store, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_actions(std::move(actions)) {
    m_stack = new QStackedLayout(this);
    m_none = new EmptyState(QStringLiteral("settings"), QStringLiteral("Проектов пока нет"),
                            QString(), this);
    m_choose = new EmptyState(QString(), QStringLiteral("Выберите проект"), QString(), this);
    m_stack->addWidget(m_none);
    m_stack->addWidget(m_choose);

    m_page = new QWidget(this);
    auto* column = new QVBoxLayout(m_page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new ProjectBar(m_page);
    m_bar = bar;
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(kBarPadX, kBarPadY, kBarPadX, kBarPadY + 1);
    barRow->setSpacing(kBarGap);
    // The stretch pushes the buttons to the right edge and leaves the free room on the left, where
    // the bar paints its title.
    barRow->addStretch(1);
    m_columnsButton = new theme::Button(&theme::blueButton(), QStringLiteral("settings"),
                                        QStringLiteral("Столбцы"), bar);
    m_archiveButton = new theme::Button(&theme::amberButton(), QStringLiteral("archive"),
                                        QStringLiteral("В архив"), bar);
    m_deleteButton = new theme::Button(&theme::redButton(), QStringLiteral("trash-2"),
                                       QStringLiteral("Удалить"), bar);
    barRow->addWidget(m_columnsButton);
    barRow->addWidget(m_archiveButton);
    barRow->addWidget(m_deleteButton);
    bar->setFirstButton(m_columnsButton);
    bar->setMinimumHeight(QFontMetrics(barTitleFont()).height() + 2 * kBarPadY + 1);
    column->addWidget(bar);

    m_manager = new ColumnManager(m_store, m_page);
    m_manager->hide();
    column->addWidget(m_manager);

    KanbanBoard::Actions boardActions;
    boardActions.onSelectEntry = [this](const state::Entry& entry) {
        if (m_actions.onSelectEntry) {
            m_actions.onSelectEntry(entry);
        }
    };
    // The project is read when the callback runs, not when it is built, so the new entry goes to
    // whichever project is shown then. No date is passed.
    boardActions.onCreateEntry = [this](const std::string& columnId) {
        if (m_actions.onCreateEntry && m_shown) {
            m_actions.onCreateEntry(std::nullopt, m_shown->id, columnId);
        }
    };
    boardActions.onMoveEntry = [this](const std::string& entryId, const std::string& projectId,
                                      const std::string& columnId, std::vector<std::string> order) {
        m_store.dispatch(state::actions::MoveEntry{entryId, projectId, columnId, std::move(order)});
    };
    m_board = new KanbanBoard(std::move(boardActions), m_page);
    column->addWidget(m_board, 1);
    m_stack->addWidget(m_page);

    connect(m_columnsButton, &QAbstractButton::clicked, this, [this] { toggleManager(); });
    connect(m_archiveButton, &QAbstractButton::clicked, this, [this] { archive(); });
    connect(m_deleteButton, &QAbstractButton::clicked, this, [this] { remove(); });

    // The callback captures this, so the id is kept for the destructor to unsubscribe with.
    m_subscription =
        m_store.subscribe([this](const state::AppState& previous, const state::AppState& current) {
            if (current.view == "projects" && previous.view != "projects") {
                // Entering the view again starts its own state afresh.
                m_managerFor.reset();
                m_manager->reset();
                // Needed even when no data changed: the manager may still be on screen from the
                // last visit, and refresh() is what hides it once m_managerFor is empty.
                m_stale = true;
            }
            if (previous.projects != current.projects || previous.entries != current.entries ||
                previous.activeProjectId != current.activeProjectId) {
                m_stale = true;
            }
            // A hidden view just keeps the flag, so a run of changes made meanwhile costs one
            // refresh when it is shown.
            if (m_stale && isVisible()) {
                refresh();
            }
        });
    // The subscription reacts to changes, so the state that already exists has to be read here
    // once.
    refresh();
}

ProjectsView::~ProjectsView() {
    m_store.unsubscribe(m_subscription);
}

QString ProjectsView::showing() const {
    QWidget* current = m_stack->currentWidget();
    if (current == m_none) {
        return QStringLiteral("none");
    }
    return current == m_choose ? QStringLiteral("choose") : QStringLiteral("board");
}

bool ProjectsView::columnManagerShown() const {
    // Asks for the manager's own hidden flag rather than isVisible(), so the answer holds even
    // while the whole view is off screen.
    return !m_manager->isHidden();
}

theme::Button* ProjectsView::barButton(const QString& label) const {
    for (auto* button : {m_columnsButton, m_archiveButton, m_deleteButton}) {
        if (button->text() == label) {
            return button;
        }
    }
    return nullptr;
}

state::EntryList ProjectsView::boardEntries(const state::EntryList& entries,
                                            const std::string& projectId) {
    state::EntryList shown;
    for (const auto& entry : entries) {
        if (!entry->archived && !entry->deleted && entry->projectId == projectId) {
            shown.push_back(entry);
        }
    }
    return shown;
}

// Archived and deleted entries don't count: a pinned entry that has been archived does not hold
// its project back. A pinned column counts even with no entries in it.
bool ProjectsView::hasPinnedContent(const state::Project& project,
                                    const state::EntryList& entries) {
    for (const auto& column : project.columns) {
        if (column.pinned) {
            return true;
        }
    }
    for (const auto& entry : entries) {
        if (entry->pinned && !entry->archived && !entry->deleted &&
            entry->projectId == project.id) {
            return true;
        }
    }
    return false;
}

void ProjectsView::refresh() {
    m_stale = false;
    const state::AppState& state = m_store.state();
    bool anyLive = false;
    state::ProjectPtr shown;
    for (const auto& project : *state.projects) {
        if (project->archived || project->deleted) {
            continue;
        }
        anyLive = true;
        // Archived and deleted projects were skipped above, so an active id that points at one of
        // them leaves nothing shown, the same as no active id.
        if (state.activeProjectId && project->id == *state.activeProjectId) {
            shown = project;
        }
    }
    if (!shown) {
        // Forgetting both makes the next shown project differ from m_shown, so the board, emptied
        // here, is filled again even if the same project returns. m_managerFor is kept, so the
        // manager reopens with that project.
        m_shown.reset();
        m_shownEntries.reset();
        m_board->setBoard(nullptr, {});
        m_manager->hide();
        m_stack->setCurrentWidget(anyLive ? m_choose : m_none);
        return;
    }
    // Both comparisons must come before the members are overwritten, or the board would never be
    // seen as changed.
    const bool sameProject = m_shown == shown;
    const bool sameEntries = m_shownEntries == state.entries;
    m_shown = shown;
    m_shownEntries = state.entries;
    static_cast<ProjectBar*>(m_bar)->setTitle(QString::fromStdString(shown->title));
    // The manager is tied to a project id: opened for A, it hides while B is shown and is back
    // when A is, unless the view was entered anew in between.
    const bool managerOpen = m_managerFor && *m_managerFor == shown->id;
    if (managerOpen) {
        m_manager->setProject(shown);
    }
    m_manager->setVisible(managerOpen);
    // Opening or closing the manager also lands here with the same project and entries, and then
    // the board is left alone.
    if (!sameProject || !sameEntries) {
        m_board->setBoard(shown, boardEntries(*state.entries, shown->id));
    }
    m_stack->setCurrentWidget(m_page);
}

void ProjectsView::toggleManager() {
    if (!m_shown) {
        return;
    }
    // A second press for the same project closes the manager; an id left from another project is
    // replaced, which opens it for this one.
    if (m_managerFor && *m_managerFor == m_shown->id) {
        m_managerFor.reset();
    } else {
        m_managerFor = m_shown->id;
    }
    refresh();
}

void ProjectsView::archive() {
    if (m_shown) {
        m_store.dispatch(state::actions::ArchiveProject{m_shown->id});
    }
}

void ProjectsView::remove() {
    if (!m_shown) {
        return;
    }
    // Checked against the store's current entries, not the board's. Pinned content ends the
    // attempt with a warning, if a toast callback was given, and nothing is dispatched.
    if (hasPinnedContent(*m_shown, *m_store.state().entries)) {
        if (m_actions.showToast) {
            m_actions.showToast(QStringLiteral("Нельзя удалить проект с закреплённым содержимым."),
                                QStringLiteral("warn"));
        }
        return;
    }
    m_store.dispatch(state::actions::DeleteProject{m_shown->id});
}

void ProjectsView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // The two empty states stand on the theme's background, the board on a flat fill.
    if (showing() != QLatin1String("board")) {
        theme::paintBackground(p, event->rect());
    } else {
        p.fillRect(event->rect(), palette::slate900);
    }
}

void ProjectsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_stale) {
        refresh();
    }
}

} // namespace quillary::ui

#include "ui/frame/RootLayout.h"

#include "state/Dates.h"
#include "state/Exchange.h"
#include "state/Reminders.h"
#include "ui/PlatformLook.h"
#include "ui/dialogs/EntryEditor.h"
#include "ui/dialogs/EntryViewer.h"
#include "ui/dialogs/KeySheet.h"
#include "ui/dialogs/NewProjectDialog.h"
#include "ui/dialogs/QuickSwitcher.h"
#include "ui/dialogs/RemindersDialog.h"
#include "ui/dialogs/UnsavedDialog.h"
#include "ui/frame/Files.h"
#include "ui/frame/Header.h"
#include "ui/frame/KeptAsideNotice.h"
#include "ui/frame/Keys.h"
#include "ui/frame/LoadingScreen.h"
#include "ui/frame/PaletteCommands.h"
#include "ui/frame/Toast.h"
#include "ui/frame/UndoOffers.h"
#include "ui/frame/WindowUndo.h"
#include "ui/theme/Button.h"
#include "ui/theme/Palette.h"
#include "ui/views/ArchiveView.h"
#include "ui/views/CalendarView.h"
#include "ui/views/EntriesView.h"
#include "ui/views/EventLogView.h"
#include "ui/views/TrashView.h"
#include "ui/views/projects/BoardDrag.h"
#include "ui/views/projects/ColumnManager.h"
#include "ui/views/projects/KanbanBoard.h"
#include "ui/views/projects/KanbanColumn.h"
#include "ui/views/projects/ProjectsView.h"
#include "ui/widgets/DropGuard.h"
#include "ui/widgets/SaveBanner.h"
#include "ui/widgets/ScrollAreaAccessible.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace quillary::ui {

namespace {

constexpr std::array<const char*, 6> kKnownViews = {"entries", "calendar", "projects",
                                                    "archive", "trash",    "crashlog"};

// Until the views are built, each has an empty area of the window colour.
class Placeholder final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), palette::slate900); }
};

} // namespace

RootLayout::RootLayout(state::AppProvider& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store) {
    // Before the first scroll area of the window is made.
    installScrollAreaAccessibility();
    refuseOutsideFiles();
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, palette::slate900);
    setPalette(colours);
    m_loading = new LoadingScreen(this);
    m_pickFile = [this] {
        const std::unique_ptr<QFileDialog> chooser(importChooser(this));
        return chooser->exec() == QDialog::Accepted && !chooser->selectedFiles().isEmpty()
                   ? chooser->selectedFiles().constFirst()
                   : QString();
    };
    m_toast = new Toast(this);
    m_subscription =
        m_store.subscribe([this](const state::AppState& previous, const state::AppState& current) {
            onStateChanged(previous, current);
        });
    m_historySubscription = m_store.subscribeHistory(
        [this](const state::AppProvider::HistoryChange& change) { onHistory(change); });
    addKeys();
    m_fieldUndo = new FieldUndo(this, [this] { return undoHeldBack(); });
    theme::pressButtonsWithEnter();
    if (!m_store.state().isLoading) {
        showBody();
    } else {
        // The loading screen shows at once; the rest of the window is built behind it while the
        // journal is read, so that the journal appears as soon as it is there.
        QTimer::singleShot(0, this, [this] { buildBody(); });
    }
}

RootLayout::~RootLayout() {
    m_store.unsubscribe(m_subscription);
    m_store.unsubscribeHistory(m_historySubscription);
    if (m_body && !m_bodyShown) {
        delete m_body; // built, never taken in
    }
}

void RootLayout::resizeEvent(QResizeEvent* event) {
    m_loading->setGeometry(rect());
    if (m_body) {
        m_body->setGeometry(rect());
    }
    if (m_viewer) {
        m_viewer->setGeometry(rect());
    }
    if (m_editor) {
        m_editor->setGeometry(rect());
    }
    if (m_newProject) {
        m_newProject->setGeometry(rect());
    }
    if (m_unsaved) {
        m_unsaved->setGeometry(rect());
    }
    if (m_keySheet && m_keySheet->isVisible()) {
        m_keySheet->setGeometry(rect());
    }
    if (m_reminders) {
        m_reminders->setGeometry(rect());
    }
    QWidget::resizeEvent(event);
}

std::vector<QWidget*> RootLayout::tabStops() const {
    const auto takesTab = [](QWidget* w) {
        return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
    };
    // The body's stops in the chain's order, the toast's last whatever their place in it.
    std::vector<QWidget*> stops;
    if (!m_body) {
        return stops;
    }
    for (QWidget* w = m_body->nextInFocusChain(); w != m_body; w = w->nextInFocusChain()) {
        if (m_body->isAncestorOf(w) && takesTab(w)) {
            stops.push_back(w);
        }
    }
    if (m_toast->isVisible()) {
        for (QWidget* w : {static_cast<QWidget*>(m_toast->offerButton()),
                           static_cast<QWidget*>(m_toast->closeButton())}) {
            if (takesTab(w)) {
                stops.push_back(w);
            }
        }
    }
    return stops;
}

bool RootLayout::focusNextPrevChild(bool next) {
    QWidget* from = QApplication::focusWidget();
    if (!m_bodyShown || !from || !(m_body->isAncestorOf(from) || m_toast->isAncestorOf(from))) {
        return QWidget::focusNextPrevChild(next);
    }
    const std::vector<QWidget*> stops = tabStops();
    const auto at = std::find(stops.begin(), stops.end(), from);
    if (at == stops.end()) {
        return QWidget::focusNextPrevChild(next);
    }
    const auto count = static_cast<std::ptrdiff_t>(stops.size());
    const auto index = ((at - stops.begin()) + (next ? 1 : -1) + count) % count;
    stops[static_cast<std::size_t>(index)]->setFocus(next ? Qt::TabFocusReason
                                                          : Qt::BacktabFocusReason);
    return true;
}

void RootLayout::onStateChanged(const state::AppState& previous, const state::AppState& current) {
    if (current.isLoading) {
        return;
    }
    if (!m_bodyShown) {
        showBody();
        return;
    }
    if (previous.view != current.view) {
        route(current.view);
    }
    if (previous.entries != current.entries) {
        countDue();
    }
    // Where the user went, for the quick switcher's recent places.
    if (previous.view != current.view || previous.activeProjectId != current.activeProjectId) {
        m_recent.note(SwitcherItem::Kind::View, current.view);
        if (current.view == "projects" && current.activeProjectId) {
            m_recent.note(SwitcherItem::Kind::Project, *current.activeProjectId);
        }
    }
    // A viewed entry that is gone closes the viewer.
    if (m_root.viewedEntry && previous.entries != current.entries) {
        const auto& list = *current.entries;
        const bool exists = std::any_of(
            list.begin(), list.end(), [&](const auto& e) { return e->id == *m_root.viewedEntry; });
        if (!exists) {
            closeViewer();
        }
    }
}

void RootLayout::showBody() {
    buildBody();
    m_bodyShown = true;
    m_body->setParent(this);
    m_loading->hide();
    m_body->setGeometry(rect());
    // Routed before it shows, so that only the view in use is shown (and brought up to date).
    route(m_store.state().view);
    m_body->show();
    m_toast->bringToFront();
    countDue();
    // A new day (midnight, a resumed machine, another time zone) changes what is due.
    m_dayWatch = new QTimer(this);
    m_dayWatch->setInterval(60 * 1000);
    m_dayWatch->setTimerType(Qt::VeryCoarseTimer);
    connect(m_dayWatch, &QTimer::timeout, this, &RootLayout::countDue);
    m_dayWatch->start();
}

void RootLayout::buildBody() {
    if (m_body) {
        return;
    }
    // Built apart from the window until the journal is there: while the loading screen shows,
    // the window holds no header and no views, not even hidden ones.
    m_body = new QWidget;
    m_body->setPalette(palette());
    m_body->setFont(font());
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    Header::Actions actions;
    actions.onCreateEntry = [this] { onCreateEntry(); };
    actions.onCreateProject = [this] { onCreateProject(); };
    actions.showToast = [this](const QString& message, const QString& type) {
        toastAfterSaving(message, type);
    };
    actions.exportJson = [this] { exportJson(); };
    actions.exportTxt = [this] { exportTxt(); };
    actions.import = [this] { import(); };
    actions.leaveSearch = [this] { focusView(); };
    actions.openReminders = [this] { openReminders(); };
    m_header = new Header(m_store, std::move(actions), m_body);
    column->addWidget(m_header);
    m_banner = new SaveBanner(m_body);
    m_banner->setNotice(m_notice);
    m_banner->setFailure(m_saveFailure);
    column->addWidget(m_banner);
    m_viewArea = new QWidget(m_body);
    m_views = new QStackedLayout(m_viewArea);
    m_entries = new EntriesView(
        m_store, [this](const state::Entry& entry) { onSelectEntry(entry); }, m_viewArea);
    m_views->addWidget(m_entries);
    ProjectsView::Actions projectActions;
    projectActions.onSelectEntry = [this](const state::Entry& entry) { onSelectEntry(entry); };
    projectActions.onCreateEntry = [this](std::optional<std::string> date,
                                          std::optional<std::string> projectId,
                                          std::optional<std::string> columnId) {
        onCreateEntry(std::move(date), std::move(projectId), std::move(columnId));
    };
    projectActions.showToast = [this](const QString& message, const QString& type) {
        toastAfterSaving(message, type);
    };
    m_projects = new ProjectsView(m_store, std::move(projectActions), m_viewArea);
    m_views->addWidget(m_projects);
    EventLogView::Actions logActions;
    logActions.showToast = [this](const QString& message, const QString& type) {
        toastAfterSaving(message, type);
    };
    m_eventLog = new EventLogView(m_store, std::move(logActions), m_viewArea);
    m_eventLog->setDownloadsFolder(m_downloads);
    m_views->addWidget(m_eventLog);
    auto toast = [this](const QString& message, const QString& type) {
        toastAfterSaving(message, type);
    };
    m_archive = new ArchiveView(
        m_store, {[this](const state::Entry& entry) { onSelectEntry(entry); }, toast}, m_viewArea);
    m_views->addWidget(m_archive);
    m_trash = new TrashView(m_store, {toast}, m_viewArea);
    m_views->addWidget(m_trash);
    CalendarView::Actions calendarActions;
    calendarActions.onSelectEntry = [this](const state::Entry& entry) { onSelectEntry(entry); };
    calendarActions.onCreateEntry = [this](std::optional<std::string> date,
                                           std::optional<std::string> projectId,
                                           std::optional<std::string> columnId) {
        onCreateEntry(std::move(date), std::move(projectId), std::move(columnId));
    };
    m_calendar = new CalendarView(m_store, std::move(calendarActions), m_viewArea);
    m_views->addWidget(m_calendar);
    m_otherView = new Placeholder(m_viewArea);
    m_views->addWidget(m_otherView);
    column->addWidget(m_viewArea, 1);
    m_body->setGeometry(rect());
    if (m_headerReady) {
        m_headerReady(m_header);
    }
    // Styled and laid out now, while there is time: showing it then costs little.
    m_body->ensurePolished();
    column->activate();
}

void RootLayout::route(const std::string& view) {
    const bool known = std::any_of(kKnownViews.begin(), kKnownViews.end(),
                                   [&](const char* id) { return view == id; });
    m_routed = known ? QString::fromStdString(view) : QStringLiteral("entries");
    m_viewArea->setAccessibleName(m_routed);
    // The views still to be built are an empty area.
    QWidget* shown = m_otherView;
    if (m_routed == QLatin1String("entries")) {
        shown = m_entries;
    } else if (m_routed == QLatin1String("projects")) {
        shown = m_projects;
    } else if (m_routed == QLatin1String("crashlog")) {
        shown = m_eventLog;
    } else if (m_routed == QLatin1String("archive")) {
        shown = m_archive;
    } else if (m_routed == QLatin1String("trash")) {
        shown = m_trash;
    } else if (m_routed == QLatin1String("calendar")) {
        shown = m_calendar;
    }
    m_views->setCurrentWidget(shown);
}

void RootLayout::setDownloadsFolder(QString folder) {
    m_downloads = std::move(folder);
    if (m_eventLog) {
        m_eventLog->setDownloadsFolder(m_downloads);
    }
}

void RootLayout::showToast(const QString& message, const QString& type) {
    m_toast->showMessage(message, type);
}

void RootLayout::toastAfterSaving(const QString& message, const QString& type) {
    if (type != QLatin1String("info")) {
        showToast(message, type);
        return;
    }
    // The first message after a change that offers "Отменить" is the one that tells of it.
    std::optional<std::uint64_t> offered;
    if (m_offer && !m_offer->told) {
        m_offer->told = true;
        offered = m_offer->step;
    }
    QPointer<RootLayout> self(this);
    m_store.afterStored([self, message, type, offered](const std::optional<std::string>& error) {
        // A failure is told by the banner, for as long as it lasts.
        if (!self || error) {
            return;
        }
        Toast::Offer offer;
        // Only while the change is still the newest: pressing it is Ctrl+Z.
        if (offered && *offered == self->m_steps) {
            offer.label = QStringLiteral("Отменить");
            offer.act = [self, step = *offered] {
                if (self && self->m_steps == step) {
                    self->undo();
                }
            };
        }
        self->m_toast->showMessage(message, type, std::move(offer));
    });
}

void RootLayout::undo() {
    if (!undoHeldBack() && m_store.canUndo()) {
        m_store.undo();
    }
}

void RootLayout::redo() {
    if (!undoHeldBack() && m_store.canRedo()) {
        m_store.redo();
    }
}

void RootLayout::addKeys() {
    const auto key = [this](const char* keys, std::function<void()> act) {
        auto* shortcut = new QShortcut(keys::sequence(keys), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(act));
    };
    const auto unlessDialog = [this](std::function<void()> act) {
        return [this, act = std::move(act)] {
            if (!dialogOpen()) {
                act();
            }
        };
    };
    // A text field takes these first while it has typing of its own to take back (FieldUndo).
    key(keys::kUndo, [this] { undo(); });
    key(keys::kRedo, [this] { redo(); });
    key(keys::kRedoAlt, [this] { redo(); });
    key(keys::kNewEntry, unlessDialog([this] { newEntryHere(); }));
    key(keys::kNewProject, unlessDialog([this] { onCreateProject(); }));
    key(keys::kSearch, unlessDialog([this] { focusSearch(); }));
    for (int i = 0; i < 6; ++i) {
        key(keys::kViews[i], unlessDialog([this, i] { showView(keys::kViewIds[i]); }));
    }
    key(keys::kPreviousProject, unlessDialog([this] { stepProject(-1); }));
    key(keys::kNextProject, unlessDialog([this] { stepProject(1); }));
    key(keys::kSwitcher, [this] { openSwitcher(); });
    key(keys::kSwitcherAlt, [this] { openSwitcher(); });
    key(keys::kPalette, [this] { openPalette(); });
    key(keys::kKeySheet, [this] { showKeySheet(); });
    key(keys::kKeySheetAlt, [this] { showKeySheet(); });
}

bool RootLayout::dialogOpen() const {
    return m_viewer || m_editor || m_newProject || m_unsaved || m_reminders ||
           (m_keySheet && m_keySheet->isVisible()) || !m_bodyShown || m_store.state().isLoading;
}

void RootLayout::newEntryHere() {
    const state::AppState& s = m_store.state();
    if (s.view == "projects" && m_projects && m_projects->shownProject()) {
        // The column that has the keyboard: the one its focus lies in.
        std::optional<std::string> column;
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
            if (auto* kanban = qobject_cast<KanbanColumn*>(w)) {
                if (!kanban->isLoose()) {
                    column = kanban->column().id;
                }
                break;
            }
        }
        onCreateEntry(std::nullopt, m_projects->shownProject()->id, std::move(column));
        return;
    }
    onCreateEntry();
}

void RootLayout::focusSearch() {
    if (!m_header) {
        return;
    }
    if (m_store.state().view != "entries") {
        m_store.dispatch(state::actions::SetView{"entries"});
    }
    m_header->searchBox()->setFocus(Qt::ShortcutFocusReason);
    m_header->searchBox()->selectAll();
}

void RootLayout::showView(const std::string& view) {
    if (m_store.state().view != view) {
        m_store.dispatch(state::actions::SetView{view});
    }
    focusView();
}

void RootLayout::stepProject(int step) {
    // The tabs: the live projects in the store's order.
    std::vector<std::string> tabs;
    for (const auto& p : *m_store.state().projects) {
        if (!p->archived && !p->deleted) {
            tabs.push_back(p->id);
        }
    }
    if (tabs.empty()) {
        return;
    }
    const auto& active = m_store.state().activeProjectId;
    const auto at = std::find(tabs.begin(), tabs.end(), active.value_or(std::string()));
    std::size_t next = 0;
    if (at != tabs.end()) {
        const auto count = static_cast<std::ptrdiff_t>(tabs.size());
        next = static_cast<std::size_t>(((at - tabs.begin()) + step + count) % count);
    } else if (step < 0) {
        next = tabs.size() - 1;
    }
    if (m_store.state().view != "projects") {
        m_store.dispatch(state::actions::SetView{"projects"});
    }
    m_store.dispatch(state::actions::SetActiveProject{tabs[next]});
}

void RootLayout::showKeySheet() {
    if (!m_bodyShown) {
        return;
    }
    if (m_keySheet && m_keySheet->isVisible()) {
        m_keySheet->hide();
        return;
    }
    if (!m_keySheet) {
        m_keySheet = new KeySheet(this);
    }
    // Over the editor, the sheet opens at the editor's own keys.
    m_keySheet->open(m_editor ? QStringLiteral("Редактор") : QString());
    m_toast->bringToFront();
}

void RootLayout::setClock(std::function<std::int64_t()> clock) {
    m_clock = std::move(clock);
    countDue();
}

void RootLayout::countDue() {
    if (!m_header) {
        return;
    }
    const std::int64_t now = m_clock ? m_clock() : state::nowMillis();
    m_header->setDueCount(static_cast<int>(
        state::reminders::due(*m_store.state().entries, state::localDayKey(now)).size()));
}

void RootLayout::openReminders(bool settings) {
    if (!m_bodyShown || undoHeldBack()) {
        return;
    }
    closeViewer();
    closeReminders();
    RemindersDialog::Actions actions;
    actions.onClose = [this] { closeReminders(); };
    actions.open = [this](const state::Entry& entry) {
        closeReminders();
        onSelectEntry(entry);
    };
    m_reminders = new RemindersDialog(
        this, m_store, m_reminderService,
        [this] { return state::localDayKey(m_clock ? m_clock() : state::nowMillis()); },
        std::move(actions));
    m_reminders->open(settings);
    m_toast->bringToFront();
}

void RootLayout::bringWindowForward() {
    QWidget* frame = window();
    if (frame->isMinimized()) {
        // Back to how it stood before: a window minimised while maximised comes back maximised.
        frame->setWindowState(frame->windowState() & ~Qt::WindowMinimized);
        frame->show();
    }
    frame->raise();
    frame->activateWindow();
}

void RootLayout::openFromReminder(const QString& entryId) {
    bringWindowForward();
    if (!m_bodyShown || undoHeldBack()) {
        return;
    }
    const std::string id = entryId.toStdString();
    for (const auto& entry : *m_store.state().entries) {
        if (entry->id == id) {
            closeReminders();
            onSelectEntry(*entry);
            return;
        }
    }
}

void RootLayout::closeReminders() {
    if (m_reminders) {
        // It may be inside one of its own button handlers.
        m_reminders->hide();
        m_reminders->deleteLater();
        m_reminders = nullptr;
    }
}

void RootLayout::focusView() {
    QWidget* view = m_views ? m_views->currentWidget() : nullptr;
    if (!view) {
        return;
    }
    for (QWidget* stop : tabStops()) {
        if (stop == view || view->isAncestorOf(stop)) {
            stop->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    view->setFocus(Qt::OtherFocusReason);
}

bool RootLayout::undoHeldBack() const {
    // A card being dragged is put down (or back) first: the board under it stays as it was.
    const bool dragging = m_projects && m_projects->board() && m_projects->board()->drag() &&
                          m_projects->board()->drag()->active();
    return m_editor || m_newProject || m_unsaved || m_store.state().isLoading || dragging;
}

void RootLayout::onHistory(const state::AppProvider::HistoryChange& change) {
    using Kind = state::AppProvider::HistoryChange::Kind;
    ++m_steps;
    // Typing from before this change is older than it: Ctrl+Z in a field now reaches the change.
    if (m_fieldUndo) {
        m_fieldUndo->forgetTyping({m_editor, m_newProject});
    }
    m_offer.reset();
    m_toast->withdrawOffer(); // it offered to take back what is no longer the newest change
    if (change.kind != Kind::Recorded) {
        toastAfterSaving(undoMessage(change.kind == Kind::Undone, change.details),
                         QStringLiteral("info"));
        return;
    }
    const QString text = undoOfferText(change, m_store);
    if (text.isEmpty()) {
        return;
    }
    m_offer = PendingOffer{m_steps, text, false};
    // A view that tells of the change does so before control comes back here; otherwise the
    // change gets a message of its own.
    QTimer::singleShot(0, this, [this, step = m_steps] {
        if (m_offer && m_offer->step == step && !m_offer->told) {
            toastAfterSaving(m_offer->text, QStringLiteral("info"));
        }
    });
}

void RootLayout::setSaveFailure(const std::optional<std::string>& cause) {
    m_saveFailure = cause;
    if (m_banner) {
        m_banner->setFailure(cause);
    }
}

void RootLayout::noticeKeptAside(const QString& file, bool journalEmpty) {
    showNotice(keptCopyNotice(file, journalEmpty));
}

void RootLayout::showNotice(const QString& text) {
    m_notice = text;
    if (m_banner) {
        m_banner->setNotice(m_notice);
    }
}

void RootLayout::askBeforeClosing(const std::string& cause, std::function<void()> closeAnyway) {
    if (m_unsaved) {
        m_unsaved->open();
        return;
    }
    UnsavedDialog::Actions actions;
    actions.exportJournal = [this] { return writeJsonExport(); };
    actions.closeAnyway = std::move(closeAnyway);
    m_unsaved = new UnsavedDialog(this, saveFailureText(cause), std::move(actions));
    m_unsaved->setGeometry(rect());
    m_unsaved->open();
}

void RootLayout::onCreateEntry(std::optional<std::string> defaultDate,
                               std::optional<std::string> defaultProjectId,
                               std::optional<std::string> defaultColumnId) {
    m_root.editedEntry.reset();
    m_root.defaultDate = std::move(defaultDate);
    m_root.defaultProjectId = std::move(defaultProjectId);
    m_root.defaultColumnId = std::move(defaultColumnId);
    openEditor();
}

void RootLayout::onSelectEntry(const state::Entry& entry) {
    closeViewer();
    m_recent.note(SwitcherItem::Kind::Entry, entry.id);
    m_root.viewedEntry = entry.id;
    EntryViewer::Actions actions;
    actions.onClose = [this] { closeViewer(); };
    actions.onEdit = [this](const state::Entry& edited) { onEdit(edited); };
    actions.showToast = [this](const QString& message, const QString& type) {
        toastAfterSaving(message, type);
    };
    m_viewer = new EntryViewer(m_store, entry.id, std::move(actions), this);
    // Opened from a search of the entries view, the viewer shows where the search found it.
    if (m_routed == QLatin1String("entries") && !m_store.state().searchQuery.empty()) {
        m_viewer->showSearchHits(m_store.state().searchQuery);
    }
    m_toast->bringToFront();
}

void RootLayout::closeViewer() {
    m_root.viewedEntry.reset();
    if (m_viewer) {
        // The viewer may be inside one of its own button handlers.
        m_viewer->hide();
        m_viewer->deleteLater();
        m_viewer = nullptr;
    }
}

void RootLayout::onEdit(const state::Entry& entry) {
    closeViewer();
    m_root.editedEntry = std::make_shared<const state::Entry>(entry);
    m_root.defaultDate.reset();
    m_root.defaultProjectId.reset();
    m_root.defaultColumnId.reset();
    openEditor();
}

void RootLayout::openEditor() {
    if (m_editor) {
        m_editor->hide();
        m_editor->deleteLater();
    }
    m_root.editorOpen = true;
    EntryEditor::Actions actions;
    actions.onClose = [this] { closeEditor(); };
    actions.showToast = [this](const QString& message, const QString& type) {
        toastAfterSaving(message, type);
    };
    m_editor =
        new EntryEditor(m_store, m_root.editedEntry,
                        {m_root.defaultDate, m_root.defaultProjectId, m_root.defaultColumnId},
                        std::move(actions), this);
    m_toast->bringToFront();
}

void RootLayout::closeEditor() {
    m_root.editorOpen = false;
    m_root.editedEntry.reset();
    m_root.defaultDate.reset();
    m_root.defaultProjectId.reset();
    m_root.defaultColumnId.reset();
    if (m_editor) {
        // The editor may be inside one of its own button handlers.
        m_editor->hide();
        m_editor->deleteLater();
        m_editor = nullptr;
    }
}

void RootLayout::onCreateProject() {
    closeNewProject();
    m_root.newProjectOpen = true;
    NewProjectDialog::Actions actions;
    actions.onClose = [this] { closeNewProject(); };
    actions.showToast = [this](const QString& message, const QString& type) {
        toastAfterSaving(message, type);
    };
    m_newProject = new NewProjectDialog(m_store, std::move(actions), this);
    m_toast->bringToFront();
}

void RootLayout::closeNewProject() {
    m_root.newProjectOpen = false;
    if (m_newProject) {
        // The dialog may be inside one of its own button handlers.
        m_newProject->hide();
        m_newProject->deleteLater();
        m_newProject = nullptr;
    }
}

void RootLayout::exportJson() {
    writeJsonExport();
    showToast(QString::fromUtf8(state::kJsonExportDone.data()), QStringLiteral("info"));
}

QString RootLayout::writeJsonExport() {
    const auto file = state::exportJson(m_store.state(), state::nowMillis());
    return saveExport(file, m_downloads.isEmpty() ? downloadsFolder() : m_downloads);
}

void RootLayout::exportTxt() {
    const auto file = state::exportTxt(m_store.state(), state::nowMillis());
    saveExport(file, m_downloads.isEmpty() ? downloadsFolder() : m_downloads);
    showToast(QString::fromUtf8(state::kTxtExportDone.data()), QStringLiteral("info"));
}

// One import whose file is read on a worker thread, alive from the pick until the outcome is
// back, as a child of the layout. The worker hands its outcome over through the gate, which
// closes when this goes: an outcome that arrives after the layout is gone is dropped, and
// nothing of the layout is ever touched from the worker. The busy pointer lasts as long.
class ImportRun final : public QObject {
public:
    struct Gate {
        std::mutex mutex;
        ImportRun* receiver = nullptr;
    };

    explicit ImportRun(QObject* parent)
        : QObject(parent)
        , m_gate(std::make_shared<Gate>()) {
        m_gate->receiver = this;
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    }
    ~ImportRun() override {
        {
            const std::lock_guard lock(m_gate->mutex);
            m_gate->receiver = nullptr;
        }
        endBusy();
    }

    std::shared_ptr<Gate> gate() const { return m_gate; }
    void endBusy() {
        if (std::exchange(m_busy, false)) {
            QGuiApplication::restoreOverrideCursor();
        }
    }

    // From any thread: runs `done` on the receiver's thread, if the receiver is still there.
    static void deliver(const std::shared_ptr<Gate>& gate, std::function<void()> done) {
        const std::lock_guard lock(gate->mutex);
        if (gate->receiver) {
            QMetaObject::invokeMethod(gate->receiver, std::move(done), Qt::QueuedConnection);
        }
    }

private:
    std::shared_ptr<Gate> m_gate;
    bool m_busy = true;
};

void RootLayout::import() {
    if (m_importRun) {
        return; // one at a time
    }
    const QString path = m_pickFile ? m_pickFile() : QString();
    if (path.isEmpty() || m_importRun) {
        return; // nothing picked, or another import began while the chooser was open
    }
    m_importRun = new ImportRun(this);
    if (m_header) {
        m_header->setImportBusy(true);
    }
    auto read = [gate = m_importRun->gate(), file = QFileInfo(path).filesystemFilePath(), this] {
        auto outcome = std::make_shared<state::ImportOutcome>(state::readImport(file));
        // Runs on the interface thread, and only while the run (a child of this) exists.
        ImportRun::deliver(gate, [this, outcome] {
            m_importRun->endBusy();
            m_importRun->deleteLater();
            m_importRun = nullptr;
            if (m_header) {
                m_header->setImportBusy(false);
            }
            finishImport(std::move(*outcome));
        });
    };
    try {
        std::thread(read).detach();
    } catch (const std::system_error&) {
        read(); // no thread to be had: read here rather than not at all
    }
}

void RootLayout::finishImport(state::ImportOutcome outcome) {
    const QString message = QString::fromStdString(outcome.notice.message);
    const QString type = QString::fromStdString(outcome.notice.type);
    if (!outcome.action) {
        showToast(message, type);
        return;
    }
    m_store.dispatch(std::move(*outcome.action));
    // The import is announced once it is stored; a failure to store it is told instead.
    QPointer<RootLayout> self(this);
    m_store.afterStored([self, message, type](const std::optional<std::string>& error) {
        // A failure is told by the banner, for as long as it lasts.
        if (self && !error) {
            self->showToast(message, type);
        }
    });
}

// ---- The quick switcher and the command palette ----------------------------------------------

void RootLayout::openSwitcher() {
    openQuickSwitcher(false);
}

void RootLayout::openPalette() {
    openQuickSwitcher(true);
}

void RootLayout::openQuickSwitcher(bool commands) {
    if (!m_bodyShown || undoHeldBack()) {
        return;
    }
    if (!m_switcher) {
        m_switcher = new QuickSwitcher(this, [this](const SwitcherItem& item) { goTo(item); });
    }
    if (!commands) {
        // At 100 000 entries the best fifty are all anyone reads.
        constexpr std::size_t kShown = 50;
        m_switcher->open(QuickSwitcher::Mode::Places, [this](const QString& typed) {
            return findPlaces(m_store.state(), typed, m_recent, kShown);
        });
    } else {
        // The commands as things stand now: undo and redo only while they can act.
        m_switcher->open(QuickSwitcher::Mode::Commands,
                         [commands = paletteCommands(*this, m_store)](const QString& typed) {
                             return findCommands(commands, typed);
                         });
    }
    m_toast->bringToFront();
}

void RootLayout::goTo(const SwitcherItem& item) {
    using Kind = SwitcherItem::Kind;
    const state::AppState& s = m_store.state();
    switch (item.kind) {
    case Kind::Entry:
        for (const auto& entry : *s.entries) {
            if (entry->id == item.id) {
                onSelectEntry(*entry); // noted as recent there
                return;
            }
        }
        return;
    case Kind::Project: {
        state::ProjectPtr project;
        for (const auto& candidate : *s.projects) {
            if (candidate->id == item.id) {
                project = candidate; // held: the dispatches below replace the state
            }
        }
        if (!project) {
            return;
        }
        closeViewer();
        // Only a live project has a board; one put away is found where it lies.
        if (project->deleted) {
            m_store.dispatch(state::actions::SetView{"trash"});
        } else if (project->archived) {
            m_store.dispatch(state::actions::SetView{"archive"});
        } else {
            m_store.dispatch(state::actions::SetView{"projects"});
            m_store.dispatch(state::actions::SetActiveProject{project->id});
        }
        m_recent.note(Kind::Project, project->id);
        return;
    }
    case Kind::View:
        closeViewer();
        m_store.dispatch(state::actions::SetView{item.id});
        return;
    case Kind::Command:
        if (item.act) {
            item.act();
        }
        return;
    }
}

} // namespace quillary::ui

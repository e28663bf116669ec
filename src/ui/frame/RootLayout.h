#pragma once

#include "state/Store.h"
#include "ui/dialogs/SwitcherItems.h"
#include "ui/dialogs/UnsavedDialog.h"

#include <QPointer>
#include <QWidget>

class QStackedLayout;
#include <functional>
#include <optional>

namespace quillary::state {
struct ImportOutcome;
}

namespace quillary::ui {

class EntriesView;
class EntryEditor;
class EntryViewer;
class NewProjectDialog;
class QuickSwitcher;
class ProjectsView;
class EventLogView;
class FieldUndo;
class ArchiveView;
class CalendarView;
class TrashView;
class Header;
class ImportRun;
class KeySheet;
class ReminderService;
class RemindersDialog;
class LoadingScreen;
class Toast;
class SaveBanner;
class UnsavedDialog;

// Fills the main window: the loading screen until the journal is read, then the header over
// the current view, with the dialog layer and the toast floating above.
class RootLayout final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RootLayout)

public:
    explicit RootLayout(state::AppProvider& store, QWidget* parent = nullptr);
    ~RootLayout() override;

    // What the views and dialogs are handed.
    void showToast(const QString& message, const QString& type = QStringLiteral("info"));
    // A message that says a change was made ("info") is shown once the change is on disk, and
    // not at all while changes cannot be saved; warnings and errors are shown at once. The
    // message that tells of a change that is easily regretted (to the trash or the archive,
    // deleted for good, a card dragged, a column removed) offers "Отменить"; such a change that
    // no view tells of gets a message of its own.
    void toastAfterSaving(const QString& message, const QString& type);

    // Takes back the newest change of the records, or does again the one taken back last (the
    // keys Ctrl+Z, and Ctrl+Shift+Z or Ctrl+Y, outside text fields and in a field without
    // typing of its own since the last change of the records). Not while the entry editor
    // or the new-project dialog is open, nor while a card is dragged: what they show could be
    // changed under them.
    void undo();
    void redo();

    // The window's other keys (ui/Keys.h), each doing what its control does. None acts while a
    // dialog is open, but the key sheet, which opens over any of them.
    // Ctrl+N: a new entry; on the board, in the column that has the keyboard (or in none).
    void newEntryHere();
    // Ctrl+F: the keyboard to the search box, its text selected (the entries view is shown,
    // where what it finds is).
    void focusSearch();
    // Ctrl+1 … Ctrl+6.
    void showView(const std::string& view);
    // Alt+Left / Alt+Right: the previous or next of the project tabs, on the board.
    void stepProject(int step);
    // F1, Ctrl+/: every key on one sheet.
    void showKeySheet();
    KeySheet* keySheet() const { return m_keySheet; }
    // The keyboard to the shown view's first item.
    void focusView();

    // Reminders: what is due, under the header's bell, and the service that notifies (none when
    // there is no data folder; the list still works). The clock says what day it is.
    void setReminders(ReminderService* service) { m_reminderService = service; }
    void setClock(std::function<std::int64_t()> clock);
    void openReminders(bool settings = false);
    RemindersDialog* remindersDialog() const { return m_reminders; }
    // Brings the number of due reminders up to date (the day may have changed).
    void countDue();
    // A reminder's notification was chosen: the window comes forward with the entry's viewer
    // (only the window, while the editor or the new-project dialog is open).
    void openFromReminder(const QString& entryId);
    // The window comes to the front, restored first if it was minimised, with what it showed.
    void bringWindowForward();

    // Changes cannot be saved, for this cause (or, with none, they can again): the banner says so.
    void setSaveFailure(const std::optional<std::string>& cause);
    SaveBanner* saveBanner() const { return m_banner; }
    // The start-up load kept an unreadable copy of the journal aside under `file` (and the
    // journal is empty for want of it): the banner says where it is, until the user hides it.
    void noticeKeptAside(const QString& file, bool journalEmpty);
    // Says what the start-up load kept aside (a copy, a change log), until hidden.
    void showNotice(const QString& text);
    // Asks whether to close although changes could not be saved (offering to save the journal
    // to a file first); `closeAnyway` closes the window.
    void askBeforeClosing(const std::string& cause, std::function<void()> closeAnyway);
    UnsavedDialog* unsavedDialog() const { return m_unsaved; }
    void onCreateEntry(std::optional<std::string> defaultDate = std::nullopt,
                       std::optional<std::string> defaultProjectId = std::nullopt,
                       std::optional<std::string> defaultColumnId = std::nullopt);
    void onSelectEntry(const state::Entry& entry);
    void onEdit(const state::Entry& entry);
    void onCreateProject();

    // The interface state that is not the store's.
    struct RootState {
        bool editorOpen = false;
        state::EntryPtr editedEntry;
        std::optional<std::string> defaultDate;
        std::optional<std::string> defaultProjectId;
        std::optional<std::string> defaultColumnId;
        std::optional<std::string> viewedEntry;
        bool newProjectOpen = false;
    };
    const RootState& rootState() const { return m_root; }

    // None while the loading screen shows.
    Header* header() const { return m_bodyShown ? m_header : nullptr; }
    Toast* toast() const { return m_toast; }
    QWidget* viewArea() const { return m_viewArea; }
    EntriesView* entriesView() const { return m_entries; }
    ProjectsView* projectsView() const { return m_projects; }
    EventLogView* eventLogView() const { return m_eventLog; }
    ArchiveView* archiveView() const { return m_archive; }
    CalendarView* calendarView() const { return m_calendar; }
    TrashView* trashView() const { return m_trash; }
    // The open entry viewer, if any.
    EntryViewer* viewer() const { return m_viewer; }
    // The open entry editor, if any.
    EntryEditor* editor() const { return m_editor; }
    // The open new-project dialog, if any.
    NewProjectDialog* newProjectDialog() const { return m_newProject; }
    // The view shown below the header ("entries" for an unknown id).
    QString routedView() const { return m_routed; }

    // Where exports go, and how an import file is picked (a file dialog unless told otherwise).
    void setDownloadsFolder(QString folder);
    void setFilePicker(std::function<QString()> picker) { m_pickFile = std::move(picker); }
    // Called once the header exists (after loading), for the window's own chrome to join it.
    void setHeaderReady(std::function<void(Header*)> ready) { m_headerReady = std::move(ready); }

    void exportJson();
    void exportTxt();
    // Writes the JSON export; its path, or nothing when it could not be written.
    QString writeJsonExport();
    // Picks a file, then reads and judges it on a worker thread while the window carries on;
    // the header's "Импорт" button waits meanwhile, and a second import is not started.
    void import();
    // An import's file is being read.
    bool importRunning() const { return m_importRun != nullptr; }

    // The quick switcher (Ctrl+P, Ctrl+O): entries, projects and views by their titles; and the
    // command palette (Ctrl+Shift+P). Neither while undo is held back: the entry editor or the
    // new-project dialog is open, or a card is dragged.
    void openSwitcher();
    void openPalette();
    // Made the first time it opens.
    QuickSwitcher* switcher() const { return m_switcher; }
    // The entries, projects and views opened last, newest first.
    const RecentPlaces& recentPlaces() const { return m_recent; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Tab goes through the header, then the view, then the toast while it shows, and round.
    bool focusNextPrevChild(bool next) override;

private:
    void onStateChanged(const state::AppState& previous, const state::AppState& current);
    void onHistory(const state::AppProvider::HistoryChange& change);
    bool undoHeldBack() const;
    bool dialogOpen() const;
    // Where Tab stops in the window: the header, the view, then the toast while it shows.
    std::vector<QWidget*> tabStops() const;
    void addKeys();
    void showBody();
    // The header and the views, built hidden.
    void buildBody();
    void route(const std::string& view);
    void closeViewer();
    void openEditor();
    void closeEditor();
    void closeNewProject();
    void closeReminders();
    // What an import does once its file has been read and judged.
    void finishImport(state::ImportOutcome outcome);
    void openQuickSwitcher(bool commands);
    // Opens what was chosen in the quick switcher, or runs the command.
    void goTo(const SwitcherItem& item);

    state::AppProvider& m_store;
    int m_subscription = -1;
    int m_historySubscription = -1;
    // The newest change that offers "Отменить", until a message has told of it.
    struct PendingOffer {
        std::uint64_t step = 0;
        QString text;
        bool told = false;
    };
    std::optional<PendingOffer> m_offer;
    std::uint64_t m_steps = 0; // changes of the history so far: an offer holds for its own
    RootState m_root;
    LoadingScreen* m_loading = nullptr;
    QWidget* m_body = nullptr;
    bool m_bodyShown = false;
    Header* m_header = nullptr;
    QWidget* m_viewArea = nullptr;
    QStackedLayout* m_views = nullptr;
    EntriesView* m_entries = nullptr;
    ProjectsView* m_projects = nullptr;
    EventLogView* m_eventLog = nullptr;
    ArchiveView* m_archive = nullptr;
    CalendarView* m_calendar = nullptr;
    TrashView* m_trash = nullptr;
    QWidget* m_otherView = nullptr;
    EntryViewer* m_viewer = nullptr;
    EntryEditor* m_editor = nullptr;
    NewProjectDialog* m_newProject = nullptr;
    KeySheet* m_keySheet = nullptr;
    RemindersDialog* m_reminders = nullptr;
    ReminderService* m_reminderService = nullptr;
    std::function<std::int64_t()> m_clock;
    QTimer* m_dayWatch = nullptr;
    Toast* m_toast = nullptr;
    SaveBanner* m_banner = nullptr;
    std::optional<std::string> m_saveFailure;
    QString m_notice;
    QPointer<UnsavedDialog> m_unsaved;
    QString m_routed;
    QString m_downloads;
    std::function<QString()> m_pickFile;
    ImportRun* m_importRun = nullptr; // while an import's file is read
    std::function<void(Header*)> m_headerReady;
    QuickSwitcher* m_switcher = nullptr;
    RecentPlaces m_recent;
    FieldUndo* m_fieldUndo = nullptr; // the undo keys in text fields
};

} // namespace quillary::ui

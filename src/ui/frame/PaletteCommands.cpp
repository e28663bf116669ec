/*
 * Builds the command palette's list from the state of the window and the store at the moment of
 * the call. Nothing runs while the list is built: each item carries a closure that later calls the
 * window, dispatches an action to the store or works on an open view. Commands that depend on a
 * condition are left out when it does not hold, so the list has to be built again once the state
 * changes. The closures hold references and plain pointers, so the items must not be run after the
 * window, store or view they point to is gone.
 */
#include "ui/frame/PaletteCommands.h"

#include "state/Reference.h"
#include "ui/frame/Keys.h"
#include "ui/frame/RootLayout.h"
#include "ui/theme/Button.h"
#include "ui/views/EventLogView.h"
#include "ui/views/TrashView.h"

namespace quillary::ui {

namespace {

using namespace state::actions;

// Fills in the fields shared by the palette's items. Without a key the text stays empty, as for
// the sort modes and tags.
SwitcherItem command(QString title, const char* icon, std::function<void()> act,
                     const char* keys = nullptr) {
    SwitcherItem item;
    item.kind = SwitcherItem::Kind::Command;
    item.title = std::move(title);
    item.icon = QString::fromLatin1(icon);
    item.keys = keys ? QString::fromLatin1(keys) : QString();
    item.act = std::move(act);
    return item;
}

// Passes the length explicitly because a string_view need not end in a null character.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

std::vector<SwitcherItem> paletteCommands(RootLayout& root, state::AppProvider& store) {
    std::vector<SwitcherItem> commands;
    const state::AppState& s = store.state();
    commands.push_back(command(
        QStringLiteral("Новая запись"), "file-text", [&root] { root.onCreateEntry(); },
        keys::kNewEntry));
    commands.push_back(command(
        QStringLiteral("Новый проект"), "folder-kanban", [&root] { root.onCreateProject(); },
        keys::kNewProject));
    // The index also picks the shortcut from kViews, so both arrays must keep the same order and
    // kViewNames may not outgrow the six keys.
    for (std::size_t i = 0; i < std::size(kViewNames); ++i) {
        // A string of its own for the closure to copy, as the loop is long over when the command
        // runs.
        const std::string view = kViewNames[i].id;
        commands.push_back(command(
            QStringLiteral("Раздел: ") + QString::fromUtf8(kViewNames[i].title), "chevron-right",
            [&store, view] { store.dispatch(SetView{view}); }, keys::kViews[i]));
    }
    // Matched to SORT_MODES by position: a new sort mode needs an icon at the same index, or the
    // loop below reads past the end.
    const std::array<const char*, 5> sortIcons = {"arrow-down", "arrow-up", "arrow-down-a-z",
                                                  "arrow-up-a-z", "tag"};
    for (std::size_t i = 0; i < state::SORT_MODES.size(); ++i) {
        const std::string mode(state::SORT_MODES[i].mode);
        commands.push_back(command(QStringLiteral("Сортировка: ") + qs(state::SORT_MODES[i].label),
                                   sortIcons[i],
                                   [&store, mode] { store.dispatch(SetSort{mode}); }));
    }
    // An empty optional, not an empty string, stands for no tag filter.
    commands.push_back(command(QStringLiteral("Тег: Все"), "tag",
                               [&store] { store.dispatch(SetActiveTag{std::nullopt}); }));
    // Built-in tags come first, then the user's own in their stored order; both become the same
    // kind of command.
    std::vector<std::string> tags;
    for (const auto& colour : state::TAG_COLORS) {
        tags.emplace_back(colour.tag);
    }
    tags.insert(tags.end(), s.customTags->begin(), s.customTags->end());
    for (const auto& tag : tags) {
        commands.push_back(command(QStringLiteral("Тег: #") + QString::fromStdString(tag), "tag",
                                   [&store, tag] { store.dispatch(SetActiveTag{tag}); }));
    }
    commands.push_back(
        command(QStringLiteral("Экспорт JSON"), "download", [&root] { root.exportJson(); }));
    commands.push_back(
        command(QStringLiteral("Экспорт TXT"), "download", [&root] { root.exportTxt(); }));
    // Checked only while building, so an import that starts later does not remove the command from
    // a list already made.
    if (!root.importRunning()) {
        commands.push_back(command(QStringLiteral("Импорт"), "upload", [&root] { root.import(); }));
    }
    // A null pointer means there is no log view to act on, so its two commands are left out.
    if (EventLogView* log = root.eventLogView()) {
        commands.push_back(
            command(QStringLiteral("Журнал: экспорт"), "download", [log] { log->exportLog(); }));
        commands.push_back(command(QStringLiteral("Журнал: очистить"), "trash-2", [log] {
            // Looks the button up by its visible label when the command runs, so the label here
            // must match the view's; if none is found, nothing happens.
            if (auto* clear = log->button(QStringLiteral("Очистить"))) {
                clear->click();
            }
        }));
    }
    if (TrashView* trash = root.trashView()) {
        commands.push_back(command(QStringLiteral("Очистить корзину"), "trash-2",
                                   [trash] { trash->emptyTrash(); }));
    }
    // Undo and redo are tested separately, so either, both or neither may be listed.
    if (store.canUndo()) {
        commands.push_back(command(
            QStringLiteral("Отменить"), "undo-2", [&root] { root.undo(); }, keys::kUndo));
    }
    if (store.canRedo()) {
        commands.push_back(command(
            QStringLiteral("Повторить"), "redo-2", [&root] { root.redo(); }, keys::kRedo));
    }
    commands.push_back(
        command(QStringLiteral("Напоминания"), "bell", [&root] { root.openReminders(); }));
    // Opens the same reminders as the command above, with true passed to ask for the settings.
    commands.push_back(command(QStringLiteral("Настройки напоминаний"), "settings",
                               [&root] { root.openReminders(true); }));
    commands.push_back(command(
        QStringLiteral("Горячие клавиши"), "info", [&root] { root.showKeySheet(); },
        keys::kKeySheet));
    return commands;
}

} // namespace quillary::ui

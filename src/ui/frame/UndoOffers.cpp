/*
 * Chooses the sentence that goes with an undoable change, from the change's code. Removals and
 * archiving have fixed texts; a moved card and a removed column are described from the records
 * held in the history's next undo step. An empty string means there is nothing to say.
 */
#include "ui/frame/UndoOffers.h"

#include "ui/views/projects/ColumnManager.h"

#include <algorithm>

namespace quillary::ui {

QString undoOfferText(const state::AppProvider::HistoryChange& change,
                      const state::AppProvider& store) {
    const std::string& code = change.code;
    if (code == "DELETE_ENTRY") {
        return QStringLiteral("Запись перемещена в корзину");
    }
    if (code == "ARCHIVE_ENTRY") {
        return QStringLiteral("Запись отправлена в архив");
    }
    if (code == "PERMANENTLY_DELETE_ENTRY") {
        return QStringLiteral("Запись удалена навсегда");
    }
    if (code == "EMPTY_TRASH") {
        return QStringLiteral("Корзина очищена");
    }
    if (code == "DELETE_PROJECT") {
        return QStringLiteral("Проект перемещён в корзину");
    }
    if (code == "ARCHIVE_PROJECT") {
        return QStringLiteral("Проект отправлен в архив");
    }
    if (code == "PERMANENTLY_DELETE_PROJECT") {
        return QStringLiteral("Проект удалён навсегда");
    }
    // The step is taken to be the one this change made, and that is not checked here, so the call
    // belongs before another change or an undo replaces it at the top.
    const state::HistoryStep* step = store.history().nextUndo();
    if (!step) {
        return {};
    }
    const auto& projects = *store.state().projects;
    const auto projectOf = [&](const std::optional<std::string>& id) -> state::ProjectPtr {
        const auto found = std::find_if(projects.begin(), projects.end(),
                                        [&](const auto& p) { return id && p->id == *id; });
        return found == projects.end() ? nullptr : *found;
    };
    if (code == "MOVE_ENTRY") {
        // Only the board's drags move entries.
        for (const auto& [place, entry] : step->entries.inserted) {
            // Looks in the current projects for the column the card is in now. When no project or
            // column matches, the general sentence after the loop is used.
            if (const auto project = projectOf(entry->projectId)) {
                for (const auto& column : project->columns) {
                    if (entry->columnId == column.id) {
                        return QStringLiteral("Карточка перемещена в «%1»")
                            .arg(QString::fromStdString(column.title));
                    }
                }
            }
        }
        return QStringLiteral("Карточка перемещена");
    }
    // Both lists are checked because front() on an empty one is undefined; if either is empty, the
    // result is the empty string.
    if (code == kRemoveColumn && !step->projects.removed.empty() &&
        !step->projects.inserted.empty()) {
        // The column the project had before and has no more, and the cards it left on the board.
        const state::Project& before = *step->projects.removed.front().second;
        const state::Project& after = *step->projects.inserted.front().second;
        QString title;
        for (const auto& column : before.columns) {
            // Columns are compared by id, so a renamed one still counts as present. Before A, B, C
            // and after A, C gives the title of B.
            if (std::none_of(after.columns.begin(), after.columns.end(),
                             [&](const state::Column& c) { return c.id == column.id; })) {
                title = QString::fromStdString(column.title);
            }
        }
        const auto cards = std::count_if(
            step->entries.inserted.begin(), step->entries.inserted.end(), [&](const auto& placed) {
                const state::Entry& e = *placed.second;
                // Archived and deleted entries may be in the step too, but are left out of the
                // number.
                return e.projectId == after.id && !e.archived && !e.deleted;
            });
        const QString removed = QStringLiteral("Столбец «%1» удалён").arg(title);
        // The number is filled in before the two parts are joined, so a "%1" within the column's
        // title is left as it is. Three cards add "Карточек в «Без столбца»: 3"; none adds
        // nothing.
        return cards > 0 ? removed + QStringLiteral(". Карточек в «Без столбца»: %1").arg(cards)
                         : removed;
    }
    return {};
}

} // namespace quillary::ui

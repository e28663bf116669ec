#pragma once

// A journal with something on every shelf, for the archive and trash tests and pictures.

#include "BoardFixtures.h"

#include <string>
#include <vector>

namespace quillary::ui::test {

inline state::ProjectPtr shelved(std::string id, std::string title,
                                 std::vector<state::Column> columns, bool archived, bool deleted,
                                 std::string createdAt = "2026-01-05T10:00:00.000Z") {
    // The dereference copies the project, so the flags can be set on a local value before it is
    // shared again as const.
    state::Project p = *project(std::move(id), std::move(title), std::move(columns));
    p.archived = archived;
    p.deleted = deleted;
    p.createdAt = std::move(createdAt);
    return std::make_shared<const state::Project>(std::move(p));
}

// Two archived and one trashed project; archived entries (one pinned), trashed entries (one
// pinned, one archived before its project went to the trash) and a live one.
inline state::ProjectList shelfProjects() {
    // The creation dates follow neither the list order nor its reverse: pa is the newest, then pt,
    // then pb.
    return {
        shelved("pa", "Старый сайт",
                {column("todo", "К выполнению", "#3b82f6"), column("doing", "В работе", "#f59e0b"),
                 column("done", "Готово", "#10b981")},
                true, false),
        shelved("pb", "Исследование кэша", {column("todo", "К выполнению", "#3b82f6")}, true, false,
                "2025-11-20T08:15:00.000Z"),
        shelved("pt", "Прототип бота", {column("todo", "К выполнению", "#3b82f6")}, false, true,
                "2025-12-01T12:00:00.000Z"),
    };
}

inline state::EntryList shelfEntries() {
    // The flags are independent: t3 has both, so counting archived alone gives three, and archived
    // but not deleted gives two. Designated initialisers must keep the order in which the struct
    // declares its fields.
    return {
        entry({.id = "a1",
               .title = "Разбор падения сборки",
               .content = "<p>Сборка падала из-за устаревшего кэша зависимостей; очистка кэша и "
                          "закрепление версии инструмента решили дело.</p>",
               .tags = {"bug", "backend"},
               .pinned = true,
               .archived = true}),
        entry({.id = "a2",
               .title = "Заметки по миграции",
               .content = "<p>Перенос таблиц прошёл без простоя.</p>",
               .archived = true}),
        entry({.id = "t1",
               .title = "Черновик письма команде",
               .content = "<p>Не забыть про дежурства.</p>",
               .tags = {"идея"},
               .pinned = true,
               .deleted = true}),
        entry({.id = "t2", .title = "Старый план спринта", .content = "", .deleted = true}),
        entry({.id = "t3",
               .title = "Сценарии диалогов",
               .content = "<p>Приветствие, помощь, отказ.</p>",
               .archived = true,
               .deleted = true,
               .projectId = "pt",
               .columnId = "todo"}),
        entry({.id = "l1", .title = "Живая запись", .content = "<p>Текст.</p>"}),
    };
}

} // namespace quillary::ui::test

/*
 * Builds immutable project and entry records with fixed ids, colours and dates, and sends pointer
 * and key events straight to widgets. A test puts the sample project and the sample cards into the
 * store together: cards refer to their project and column by id, so the ids in both must agree.
 * Order matters as well, since tests name columns by index and expect cards in list order.
 */
#pragma once

// A project with a few columns and cards, for the board's tests and pictures.

#include "EntryFixtures.h"
#include "state/Records.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quillary::ui::test {

// A press, move or release of the primary button at `pos`, as the pointer gives it.
inline void mouse(QWidget* widget, QEvent::Type type, QPointF pos, Qt::MouseButtons held) {
    // In Qt a move has no button of its own and tells what is down through `held` alone, while a
    // press or release names the left button. By the same convention `held` includes that button
    // for a press and leaves it out for its release.
    QMouseEvent event(type, pos, widget->mapToGlobal(pos),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
    // Delivered at once, so the widget has handled the event when this returns.
    QApplication::sendEvent(widget, &event);
}

// A key pressed where the keyboard is.
inline void key(int code) {
    QWidget* target = QApplication::focusWidget();
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, static_cast<Qt::Key>(code));
}

inline state::Column column(std::string id, std::string title, std::string colour,
                            bool pinned = false) {
    // The last field is the column's card order. Left unset, it makes the column show its cards in
    // store order.
    return state::Column{std::move(id), std::move(title), std::move(colour), pinned, std::nullopt};
}

inline state::ProjectPtr project(std::string id, std::string title,
                                 std::vector<state::Column> columns) {
    state::Project p;
    p.id = std::move(id);
    p.title = std::move(title);
    p.color = "#06b6d4";
    p.columns = std::move(columns);
    p.createdAt = "2026-01-05T10:00:00.000Z";
    // Copied after createdAt is set, so the project counts as never changed.
    p.updatedAt = p.createdAt;
    // The record is const. To vary it, a test copies it, edits the copy and wraps that again.
    return std::make_shared<const state::Project>(std::move(p));
}

// A card of project `projectId` in column `columnId`.
inline state::EntryPtr card(std::string id, std::string title, std::string projectId,
                            std::string columnId, std::vector<std::string> tags = {},
                            bool pinned = false, std::string content = {}) {
    // Fields not named here, such as archived and deleted, keep the defaults of EntryFields.
    return entry(EntryFields{.id = std::move(id),
                             .title = std::move(title),
                             .content = std::move(content),
                             .tags = std::move(tags),
                             .pinned = pinned,
                             .projectId = std::move(projectId),
                             .columnId = std::move(columnId)});
}

// "Сервис" with four columns (the last one pinned) and cards in the first three.
inline state::ProjectPtr sampleProject() {
    // "done" is the one pinned column and has no sample card, so the board also has an empty
    // column.
    return project(
        "p1", "Сервис уведомлений",
        {column("todo", "К выполнению", "#3b82f6"), column("doing", "В работе", "#f59e0b"),
         column("review", "На проверке", "#8b5cf6"), column("done", "Готово", "#10b981", true)});
}

inline state::EntryList sampleCards() {
    return {
        card("a", "Очередь повторных отправок", "p1", "todo", {"backend", "bug"}, true,
             "<p>Письма, не ушедшие с первого раза, ждут в очереди с растущей паузой.</p>"),
        card("b", "Шаблоны писем", "p1", "todo", {"frontend"}, false,
             "<p>Разметка для трёх видов уведомлений.</p>"),
        card("c", "Метрики доставки", "p1", "todo", {}, false, ""),
        card("d", "Подписка на события", "p1", "doing", {"feature", "api"}, false,
             "<p>Клиенты подписываются на изменения через веб-хуки; каждое событие подписано "
             "ключом клиента, повторы отбрасываются по идентификатору.</p>"),
        card("e", "Ограничение частоты", "p1", "doing", {"performance"}, false,
             "<p>Не больше десяти писем в минуту на адрес.</p>"),
        card("f", "Ревью схемы базы", "p1", "review", {"database"}, false,
             "<p>Индексы по адресату и времени.</p>"),
    };
}

} // namespace quillary::ui::test

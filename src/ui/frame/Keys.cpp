/*
 * Builds the text of the key sheet as titled sections of key and description pairs. Most key texts
 * come from the constants in the header, joined by a small helper, so a changed shortcut shows
 * here without an edit. Rows for typed marks, board keys and some ranges are plain literals and
 * have to be kept in step by hand.
 */
#include "ui/frame/Keys.h"

namespace quillary::ui::keys {

namespace {

// Joins one or two key names for display: kSwitcher and kSwitcherAlt give "Ctrl+P / Ctrl+O", while
// a lone kPalette gives "Ctrl+Shift+P". The names are read as Latin-1, so keys shown as arrows or
// Cyrillic words can't pass through here and are written as QStringLiteral in the sheet.
QString keysOf(const char* first, const char* second = nullptr) {
    QString text = QString::fromLatin1(first);
    if (second) {
        text += QStringLiteral(" / ") + QString::fromLatin1(second);
    }
    return text;
}

} // namespace

// Builds a fresh copy on each call, in display order. The row "Ctrl+1 … Ctrl+6" does not read
// kViews, and the editor's undo row and "F4" are literals too, so a change to those keys needs an
// edit here as well. The helper takes two names at most, which is why the row for bold, italic and
// underline appends its third key itself.
std::vector<Section> sheet() {
    return {
        {QStringLiteral("Везде"),
         {
             {keysOf(kSwitcher, kSwitcherAlt),
              QStringLiteral("Перейти к записи, проекту или разделу")},
             {keysOf(kPalette), QStringLiteral("Команды")},
             {keysOf(kNewEntry), QStringLiteral("Новая запись (на доске — в выбранном столбце)")},
             {keysOf(kNewProject), QStringLiteral("Новый проект")},
             {keysOf(kSearch), QStringLiteral("Поиск записей; Esc очищает, второй Esc — выход")},
             {QStringLiteral("Ctrl+1 … Ctrl+6"),
              QStringLiteral("Записи, Календарь, Проекты, Архив, Корзина, Журнал")},
             {keysOf(kPreviousProject, kNextProject),
              QStringLiteral("Предыдущий / следующий проект")},
             {keysOf(kUndo), QStringLiteral("Отменить последнее изменение")},
             {keysOf(kRedo, kRedoAlt), QStringLiteral("Повторить отменённое")},
             {keysOf(kKeySheet, kKeySheetAlt), QStringLiteral("Эта справка")},
         }},
        {QStringLiteral("Просмотр записи"),
         {
             {keysOf(kViewerEdit), QStringLiteral("Изменить")},
             {keysOf(kViewerPin), QStringLiteral("Закрепить / открепить")},
             {keysOf(kViewerArchive), QStringLiteral("В архив")},
             {keysOf(kViewerTrash), QStringLiteral("В корзину")},
             {keysOf(kNextHit, kPreviousHit), QStringLiteral("Следующее / предыдущее совпадение")},
         }},
        {QStringLiteral("Редактор"),
         {
             {keysOf(kBold, kItalic) + QStringLiteral(" / ") + QString::fromLatin1(kUnderline),
              QStringLiteral("Жирный, курсив, подчёркнутый")},
             {keysOf(kLink), QStringLiteral("Ссылка")},
             {keysOf(kPlainText), QStringLiteral("Обычный текст")},
             {keysOf(kSave), QStringLiteral("Сохранить")},
             {QStringLiteral("Ctrl+Z / Ctrl+Shift+Z"),
              QStringLiteral("Отменить / повторить в тексте")},
             {QStringLiteral("# / ## / ###"),
              QStringLiteral("В начале абзаца, затем пробел: заголовок 1, 2, 3")},
             {QStringLiteral("- / *"),
              QStringLiteral("В начале абзаца, затем пробел: маркированный список")},
             {QStringLiteral("1."),
              QStringLiteral("В начале абзаца, затем пробел: нумерованный список")},
             {QStringLiteral(">"), QStringLiteral("В начале абзаца, затем пробел: цитата")},
             {QStringLiteral("```"), QStringLiteral("В начале абзаца: блок кода")},
             {keysOf(kCalendar, "F4"), QStringLiteral("Календарь в поле даты")},
         }},
        {QStringLiteral("Доска"),
         {
             {QStringLiteral("Enter"), QStringLiteral("Открыть карточку")},
             {QStringLiteral("Пробел"), QStringLiteral("Поднять / опустить карточку")},
             {QStringLiteral("← ↑ → ↓"), QStringLiteral("Перенести поднятую карточку")},
             {QStringLiteral("Esc"), QStringLiteral("Вернуть карточку на место")},
         }},
    };
}

} // namespace quillary::ui::keys

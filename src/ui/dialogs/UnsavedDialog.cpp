/*
 * Offers a last way out when changes could not be saved: export the journal and then close, or
 * close at once. The constructor hands the text and both button callbacks to the base dialog, and
 * each path ends in closeAnyway.
 */
#include "ui/dialogs/UnsavedDialog.h"

#include "ui/theme/Palette.h"

namespace quillary::ui {

// The callbacks capture this and read m_actions on a press, not here, so it does not matter that
// the base is built before m_actions.
UnsavedDialog::UnsavedDialog(QWidget* window, const QString& cause, Actions actions)
    : ChoiceDialog(window, QStringLiteral("Изменения не сохранены"), palette::red400,
                   QStringLiteral("Последние изменения не удалось сохранить: %1. Если выйти "
                                  "сейчас, они будут потеряны. Журнал можно сохранить в файл "
                                  "JSON в папке загрузок и импортировать позже.")
                       .arg(cause),
                   {QStringLiteral("Сохранить в файл и выйти"), QStringLiteral("download"),
                    [this] { exportAndClose(); }},
                   {QStringLiteral("Выйти без сохранения"), QString(),
                    [this] {
                        if (m_actions.closeAnyway) {
                            m_actions.closeAnyway();
                        }
                    }})
    , m_actions(std::move(actions)) {
}

void UnsavedDialog::exportAndClose() {
    // An unset callback gives an empty path and is treated like a failed write, so the dialog
    // stays open.
    const QString path = m_actions.exportJournal ? m_actions.exportJournal() : QString();
    if (path.isEmpty()) {
        // Nowhere to put it either: the user chooses again, told why.
        setMessage(QStringLiteral("Файл экспорта тоже не удалось записать. Освободите место на "
                                  "диске и попробуйте снова, или выйдите без сохранения."));
        return;
    }
    hide();
    if (m_actions.closeAnyway) {
        m_actions.closeAnyway();
    }
}

} // namespace quillary::ui

#pragma once

#include "ui/widgets/ChoiceDialog.h"

namespace quillary::ui {

// Asked when the window is closed while changes could not be saved: they would be lost. The
// journal can be saved to a file first ("Сохранить в файл и выйти": the JSON export, into the
// downloads folder), closed all the same ("Выйти без сохранения"), or kept open ("Отмена").
class UnsavedDialog final : public ChoiceDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UnsavedDialog)

public:
    struct Actions {
        // Writes the export; the file's path, or nothing when it could not be written.
        std::function<QString()> exportJournal;
        std::function<void()> closeAnyway;
    };
    UnsavedDialog(QWidget* window, const QString& cause, Actions actions);

    theme::Button* exportButton() const { return acceptButton(); }
    theme::Button* discardButton() const { return otherButton(); }

private:
    void exportAndClose();

    Actions m_actions;
};

} // namespace quillary::ui

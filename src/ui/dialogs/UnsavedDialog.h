#pragma once

#include "ui/widgets/DialogFrame.h"

#include <functional>

class QLabel;

namespace quillary::ui {

namespace theme {
class Button;
}

// Asked when the window is closed while changes could not be saved: they would be lost. The
// journal can be saved to a file first ("Сохранить в файл и выйти": the JSON export, into the
// downloads folder), closed all the same ("Выйти без сохранения"), or kept open ("Отмена").
class UnsavedDialog final : public DialogFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UnsavedDialog)

public:
    struct Actions {
        // Writes the export; the file's path, or nothing when it could not be written.
        std::function<QString()> exportJournal;
        std::function<void()> closeAnyway;
    };
    UnsavedDialog(QWidget* window, const QString& cause, Actions actions);

    void open();

    QLabel* message() const { return m_message; }
    theme::Button* exportButton() const { return m_export; }
    theme::Button* discardButton() const { return m_discard; }
    theme::Button* cancelButton() const { return m_cancel; }

private:
    void exportAndClose();

    Actions m_actions;
    QLabel* m_message;
    theme::Button* m_export;
    theme::Button* m_discard;
    theme::Button* m_cancel;
};

} // namespace quillary::ui

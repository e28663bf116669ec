#pragma once

#include "state/Store.h"
#include "ui/widgets/DialogFrame.h"

#include <functional>
#include <optional>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QScrollArea;

namespace quillary::ui {

class ChoiceDialog;

class DateField;
class RichTextEditor;
class TagToggle;
namespace theme {
class Button;
}

// Writes a new entry or changes one: title, built-in tags, content, scheduled day, reminder,
// project and column. Every field takes its value once, when the editor opens; nothing reaches
// the store until "Сохранить". Closes only through its own buttons.
class EntryEditor final : public DialogFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EntryEditor)

public:
    struct Defaults {
        std::optional<std::string> date;
        std::optional<std::string> projectId;
        std::optional<std::string> columnId;
    };
    struct Actions {
        std::function<void()> onClose;
        std::function<void(const QString& message, const QString& type)> showToast;
    };

    EntryEditor(state::AppProvider& store, state::EntryPtr entry, Defaults defaults,
                Actions actions, QWidget* window);
    ~EntryEditor() override;

    // "Сохранить": refuses an empty title, else dispatches and closes.
    void save();
    // "Закрыть": closes at once when nothing was changed, else asks "Сохранить изменения?".
    void close();
    // Whether a field differs from what the editor opened with.
    bool changed() const;
    // The question asked on closing, while it is there.
    ChoiceDialog* question() const { return m_question; }

    // The controls, for tests and assistive technology alike.
    QAbstractButton* button(const QString& label) const;
    QLineEdit* titleField() const { return m_title; }
    TagToggle* tagToggle(const std::string& tag) const;
    RichTextEditor* richText() const { return m_rich; }
    DateField* dateField() const { return m_date; }
    QAbstractButton* reminderToggle() const;
    QComboBox* projectList() const { return m_projects; }
    QComboBox* columnList() const { return m_columns; }

    // The fields as they stand.
    const std::vector<std::string>& tags() const { return m_tags; }
    const std::string& projectId() const { return m_projectId; }
    const std::string& columnId() const { return m_columnId; }
    bool reminder() const { return m_reminderOn; }

protected:
    int panelHeight(int width, int limit) const override;

private:
    QWidget* buildHead(const QString& heading);
    QWidget* buildBody();
    void toggleTag(const std::string& tag, bool on);
    void setReminder(bool on);
    void fillProjects();
    void fillColumns();
    state::ProjectPtr liveProject(const std::string& id) const;
    struct Fields {
        QString title;
        std::vector<std::string> tags;
        std::optional<std::string> date;
        bool reminder = false;
        std::string projectId;
        std::string columnId;
        bool operator==(const Fields&) const = default;
    };
    Fields fields() const;

    state::AppProvider& m_store;
    state::EntryPtr m_entry;
    Actions m_actions;
    std::string m_initialContent;
    std::vector<std::string> m_tags;
    std::string m_projectId;
    std::string m_columnId;
    bool m_reminderOn = false;

    QWidget* m_head = nullptr;
    QScrollArea* m_body = nullptr;
    QWidget* m_bodyContent = nullptr;
    QLineEdit* m_title = nullptr;
    std::vector<TagToggle*> m_toggles;
    RichTextEditor* m_rich = nullptr;
    DateField* m_date = nullptr;
    theme::Button* m_reminder = nullptr;
    QComboBox* m_projects = nullptr;
    QComboBox* m_columns = nullptr;
    theme::Button* m_save = nullptr;
    theme::Button* m_close = nullptr;
    Fields m_opened;
    ChoiceDialog* m_question = nullptr;
};

} // namespace quillary::ui

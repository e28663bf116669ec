#pragma once

#include "state/Store.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QLineEdit;

namespace quillary::ui {

// The code under which removing a column (its cards let go of it, then the project loses it) is
// one step of the history.
inline constexpr const char* kRemoveColumn = "REMOVE_COLUMN";

class ColourChooser;
namespace columns {
class Chip;
class ChipRows;
} // namespace columns
namespace theme {
class Button;
}

// The panel under the project bar that edits the shown project's columns: a name field, a colour
// swatch and "Добавить" for a new column, then the columns as chips that are renamed, pinned and
// removed in place. A chip's dot opens the colour chooser for its column, as the swatch does for
// the new column. What is typed, the colour chosen and the title being edited stay while the
// user switches projects; reset() forgets them.
//
// Every change is dispatched to the store as a whole project (or entry) with `updatedAt` now;
// the panel follows the store through setProject(), which its owner calls after every change.
class ColumnManager final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ColumnManager)

public:
    explicit ColumnManager(state::AppProvider& store, QWidget* parent = nullptr);
    ~ColumnManager() override;

    // The project whose columns are shown and changed. Chips are kept per column id, so a
    // control that has the keyboard keeps it through the change.
    void setProject(state::ProjectPtr project);
    const state::ProjectPtr& project() const { return m_project; }
    // Forgets the new column's name and colour and any title being edited.
    void reset();

    // The controls, for tests and assistive technology alike.
    QLineEdit* nameField() const { return m_name; }
    QAbstractButton* swatch() const { return m_swatch; }
    QAbstractButton* addButton() const;
    int chipCount() const { return static_cast<int>(m_chips.size()); }
    QWidget* chip(int index) const;
    // The shown control of the chip at `index` that does `action`: the title (by the column's
    // title), "Изменить цвет", "Закрепить столбец" / "Открепить столбец", "Удалить столбец"
    // (each named with the column's title after it, "Удалить столбец «Готово»"), and while
    // renaming "Переименовать" and "Отменить".
    QAbstractButton* chipButton(int index, const QString& action) const;
    // The title field of the chip being renamed, when it is shown.
    QLineEdit* editField() const;
    // Opened by the swatch and the chips' dots; none before the first opening.
    ColourChooser* colourChooser() const;

    QString newColour() const { return m_newColour; }
    const std::optional<std::string>& editingColumnId() const { return m_editingColumn; }
    QString editText() const { return m_editText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Where the keyboard goes once the chips are shown anew: where it was (or, when its chip
    // went away, to the chip now in that place), to a chip's title, or into the title field.
    enum class Focus { Keep, Title, EditField };

    void showColumns(Focus focus = Focus::Keep, const std::string& focusColumn = {});
    void orderTabs();
    bool editingHere() const;
    columns::Chip* chipFor(const std::string& columnId) const;
    // The shown project as the store has it now: a change is always built on the newest copy.
    state::ProjectPtr currentProject() const;
    void commit(state::Project project);
    void follow();

    // The new column's colour when `columnId` is empty, else that column's.
    void chooseColour(const std::string& columnId);
    void recolour(const std::string& projectId, const std::string& columnId, const QString& colour);
    void addColumn();
    void startEditing(const std::string& columnId);
    void stopEditing();
    void rename();
    void setPinned(const std::string& columnId);
    void removeColumn(const std::string& columnId);

    state::AppProvider& m_store;
    state::ProjectPtr m_project;

    QString m_newName;
    QString m_newColour;
    // The column being renamed, and the project it belongs to: two projects may share column
    // ids, and the edit belongs to the one where it began.
    std::optional<std::string> m_editingColumn;
    std::string m_editingProject;
    QString m_editText;

    QLineEdit* m_name = nullptr;
    QAbstractButton* m_swatch = nullptr;
    theme::Button* m_add = nullptr;
    columns::ChipRows* m_rows = nullptr;
    std::vector<columns::Chip*> m_chips;
    // A child of the window, so that it covers the whole of it; gone with the panel.
    QPointer<ColourChooser> m_chooser;
};

} // namespace quillary::ui

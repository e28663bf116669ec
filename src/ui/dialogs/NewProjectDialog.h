#pragma once

#include "state/Store.h"
#include "ui/widgets/DialogFrame.h"

#include <QString>
#include <functional>
#include <vector>

class QAbstractButton;
class QGridLayout;
class QLabel;
class QLineEdit;
class QScrollArea;

namespace quillary::ui {

class ColourChooser;
class ColumnTile;
class ColourDot;
namespace theme {
class Button;
}

// Names a new project and shapes its columns, starting from the default ones. Everything it
// holds is set afresh each time it opens; closes only through its own buttons.
class NewProjectDialog final : public DialogFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NewProjectDialog)

public:
    struct Actions {
        std::function<void()> onClose;
        std::function<void(const QString& message, const QString& type)> showToast;
    };

    NewProjectDialog(state::AppProvider& store, Actions actions, QWidget* window);
    ~NewProjectDialog() override;

    // The controls by their labels or accessible names, for tests and assistive technology
    // alike; the first match in the order they are shown.
    QAbstractButton* button(const QString& label) const;
    // The colour button, pin toggle or remove cross (by accessible name) of the tile at `index`.
    QAbstractButton* tileButton(int index, const QString& name) const;
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* columnField() const { return m_columnName; }
    QLabel* columnsHeading() const { return m_heading; }
    // The chooser a tile's colour button opens; none before the first opening.
    ColourChooser* colourChooser() const { return m_chooser; }
    const std::vector<state::Column>& columns() const { return m_columns; }
    QString newColumnColour() const { return m_newColour; }

protected:
    int panelHeight(int width, int limit) const override;

private:
    QWidget* buildHead();
    QWidget* buildBody();
    QWidget* buildAdder(QWidget* parent);
    QWidget* buildFooter();
    void showColumns();
    void setPinned(const std::string& columnId, bool pinned);
    void removeColumn(const std::string& columnId);
    void chooseColour(const std::string& columnId);
    void addColumn();
    void create();
    void orderTabs();

    state::AppProvider& m_store;
    Actions m_actions;
    std::vector<state::Column> m_columns;
    QString m_nameText;
    QString m_newColumnText;
    QString m_newColour;
    QWidget* m_head = nullptr;
    QScrollArea* m_body = nullptr;
    QWidget* m_bodyContent = nullptr;
    QWidget* m_footer = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_heading = nullptr;
    QWidget* m_columnsPart = nullptr;
    QWidget* m_tileArea = nullptr;
    QGridLayout* m_tileGrid = nullptr;
    std::vector<ColumnTile*> m_tiles;
    QLineEdit* m_columnName = nullptr;
    theme::Button* m_add = nullptr;
    std::vector<ColourDot*> m_dots;
    theme::Button* m_close = nullptr;
    theme::Button* m_cancel = nullptr;
    theme::Button* m_create = nullptr;
    ColourChooser* m_chooser = nullptr; // in the window, over the dialog; goes with the dialog
};

} // namespace quillary::ui

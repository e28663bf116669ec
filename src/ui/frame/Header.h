#pragma once

#include "state/Store.h"

#include <QWidget>
#include <functional>

class QAbstractButton;
class QHBoxLayout;
class QLineEdit;
class QScrollArea;

namespace quillary::ui {

class FlatButton;
class PopupList;
class TagPill;
namespace theme {
class Button;
}

// The application's control surface: brand, search, view switcher, archive/trash/log, the
// create menu, the tag filter with the custom-tag adder, the sort menu, export and import, and
// (in the projects view) the project tabs.
class Header final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Header)

public:
    struct Actions {
        std::function<void()> onCreateEntry;
        std::function<void()> onCreateProject;
        std::function<void(const QString& message, const QString& type)> showToast;
        std::function<void()> exportJson;
        std::function<void()> exportTxt;
        std::function<void()> import;
        // Escape in the empty search box: the keyboard goes to the view.
        std::function<void()> leaveSearch;
        // The bell: the list of what is due.
        std::function<void()> openReminders;
    };

    Header(state::AppProvider& store, Actions actions, QWidget* parent = nullptr);
    ~Header() override;

    // Where the clock and the window controls go, at the right end of the first row.
    QHBoxLayout* chromeSlot() const { return m_chrome; }
    // Call after adding to the chrome slot, so Tab reaches it in its place.
    void chromeChanged() { orderTabs(); }
    // While an import's file is read, "Импорт" waits: it shows a clock and cannot be pressed.
    void setImportBusy(bool busy);

    // For tests and the accessibility tree: the controls by what they show.
    QLineEdit* searchBox() const { return m_search; }
    // The bell, "Напоминания": the number of due reminders is its description and its badge.
    QAbstractButton* bell() const { return m_bell; }
    void setDueCount(int count);
    int dueCount() const;
    QAbstractButton* button(const QString& label) const;
    TagPill* tagPill(const QString& label) const;
    QLineEdit* tagField() const { return m_tagField; }
    PopupList* sortList() const { return m_sortList; }
    PopupList* createList() const { return m_createList; }
    QWidget* projectRow() const { return m_projectRow; }
    // The narrowest the header can be with every control whole. The custom tags are left out:
    // there are as many as the user made, and they may run past the tag row's end at any width.
    int narrowestWidth() const;
    // Where a press never moves the window: the search box, the view switcher and the create
    // menu (with its open list and that list's click-catcher).
    QList<QWidget*> noDragZones() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildFirstRow(QHBoxLayout* row);
    void buildSecondRow(QHBoxLayout* row);
    void refresh(const state::AppState& previous, const state::AppState& current, bool all);
    void rebuildTags(const state::AppState& s);
    void rebuildProjects(const state::AppState& s);
    void openTagAdder(bool open);
    // The project row as high as its tabs, and its scroll bar's height more when it shows.
    void fitProjectRow();
    // Tab goes through the header left to right, row by row, rebuilt pills included.
    void orderTabs();
    void confirmTag();
    void dispatch(state::Action action) { m_store.dispatch(std::move(action)); }

    state::AppProvider& m_store;
    Actions m_actions;
    int m_subscription = -1;

    QLineEdit* m_search = nullptr;
    QAbstractButton* m_bell = nullptr;
    std::vector<std::pair<std::string, FlatButton*>> m_views;
    theme::Button* m_archive = nullptr;
    theme::Button* m_trash = nullptr;
    theme::Button* m_log = nullptr;
    theme::Button* m_create = nullptr;
    theme::Button* m_sort = nullptr;
    PopupList* m_createList = nullptr;
    PopupList* m_sortList = nullptr;
    QHBoxLayout* m_firstRow = nullptr;
    QWidget* m_tagRow = nullptr;
    QHBoxLayout* m_chrome = nullptr;
    QHBoxLayout* m_tags = nullptr;
    QWidget* m_tagAdder = nullptr;
    QAbstractButton* m_tagOpener = nullptr;
    QLineEdit* m_tagField = nullptr;
    QWidget* m_projectRow = nullptr;
    QHBoxLayout* m_projectTabs = nullptr;
};

} // namespace quillary::ui

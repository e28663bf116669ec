#pragma once

#include "state/AppState.h"

#include <QList>
#include <QString>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace quillary::ui {

// One line of the quick switcher or of the command palette.
struct SwitcherItem {
    enum class Kind { Entry, Project, View, Command };
    Kind kind = Kind::Command;
    std::string id; // the entry's, the project's or the view's
    QString title;
    QString place; // where it is: "Запись", "Архив", "Корзина", "Проект", "Раздел"
    QString keys;              // a command's key, as the key sheet writes it
    QString icon;              // the theme's icon name
    QList<int> marks;          // where the typed letters fell in the title (UTF-16 positions)
    std::function<void()> act; // a command's deed
};

// The places opened last, newest first, a few of them: what the switcher offers before
// anything is typed.
class RecentPlaces final {
public:
    struct Place {
        SwitcherItem::Kind kind;
        std::string id;
        bool operator==(const Place&) const = default;
    };
    static constexpr std::size_t kKept = 8;

    void note(SwitcherItem::Kind kind, std::string id);
    const std::deque<Place>& places() const { return m_places; }

private:
    std::deque<Place> m_places;
};

// The six views in the header's order: their ids and their titles.
struct ViewName {
    const char* id;
    const char* title;
};
extern const ViewName kViewNames[6];

// What the switcher lists for `typed`: entries (live, archived, trashed), projects and views
// whose titles hold the typed letters in order, the best `limit` of them, best first. With
// nothing typed: the recent places that still exist, then the views.
std::vector<SwitcherItem> findPlaces(const state::AppState& state, const QString& typed,
                                     const RecentPlaces& recents, std::size_t limit);

// The commands whose titles hold the typed letters in order, best first; all of them in their
// own order with nothing typed.
std::vector<SwitcherItem> findCommands(const std::vector<SwitcherItem>& commands,
                                       const QString& typed);

} // namespace quillary::ui

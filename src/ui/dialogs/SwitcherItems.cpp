/*
 * Builds the lines of the quick switcher and of the command palette and picks them by the typed
 * letters. findPlaces and findCommands follow the same path: the text becomes a FuzzyQuery, each
 * candidate's score is offered to a FuzzyBest under a plain number, and the ranked numbers are
 * turned back into SwitcherItem lines. The positions of the matched letters are worked out only
 * for the lines that made the list. With nothing typed no ranking takes place, and findPlaces
 * falls back on the places kept by RecentPlaces.
 */
#include "ui/dialogs/SwitcherItems.h"

#include "state/Fuzzy.h"
#include "state/Text.h"
#include "ui/widgets/DisplayText.h"

#include <algorithm>

namespace quillary::ui {

// The ids are compared as text in viewIcon and recentPlaces, so a change to one must be made there
// and wherever a view is noted. The order here is also the order in which recentPlaces appends the
// views.
const ViewName kViewNames[6] = {
    {"entries", "Записи"}, {"calendar", "Календарь"}, {"projects", "Проекты"},
    {"archive", "Архив"},  {"trash", "Корзина"},      {"crashlog", "Журнал"},
};

namespace {

using Kind = SwitcherItem::Kind;

// "entries" has no branch of its own: it gets the last icon, as does an id not listed here.
const char* viewIcon(std::string_view view) {
    if (view == "calendar") {
        return "calendar";
    }
    if (view == "projects") {
        return "folder-kanban";
    }
    if (view == "archive") {
        return "archive";
    }
    if (view == "trash") {
        return "trash-2";
    }
    if (view == "crashlog") {
        return "shield";
    }
    return "file-text";
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which gives one per
// character: "Архив" is 10 bytes and counts 5.
std::size_t codePoints(std::string_view utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// A compact title is not UTF-8, so its size is the count; the UTF-8 rule would skip its bytes from
// 0x80 to 0xBF.
std::size_t codePoints(state::SearchTextView lowered) {
    return lowered.compact() ? lowered.bytes().size() : codePoints(lowered.bytes());
}

// Positions in characters of the lower-cased title as positions in the title shown. Lower-casing
// keeps the count of characters but for a few letters outside Russian and English; a title
// where it did not is shown without marks rather than with wrong ones.
QList<int> marksIn(const QString& shown, const std::vector<int>& positions, std::size_t lowered) {
    QList<int> marks;
    std::vector<int> utf16; // the first unit of each character shown
    // A surrogate pair takes one entry, so the index in utf16 is a character's number. For "😀ab"
    // the table is {0, 2, 3}, and the character at position 1 is found at unit 2.
    for (int i = 0; i < shown.size(); ++i) {
        utf16.push_back(i);
        if (shown[i].isHighSurrogate() && i + 1 < shown.size()) {
            ++i;
        }
    }
    // Both sides are counts of characters, not of UTF-16 units: "😀ab" counts 3 here although its
    // size() is 4.
    if (utf16.size() < lowered) {
        return marks;
    }
    for (const int position : positions) {
        const auto at = static_cast<std::size_t>(position);
        if (at >= utf16.size()) {
            continue;
        }
        marks.append(utf16[at]);
        // Both halves of a pair are marked, because the list paints runs unit by unit and would
        // otherwise split the pair between two fonts.
        if (shown[utf16[at]].isHighSurrogate()) {
            marks.append(utf16[at] + 1);
        }
    }
    return marks;
}

// Deleted is tested before archived, so an entry that is both is shown as in the trash. The marks
// stay empty; findPlaces fills them in after a match.
SwitcherItem entryItem(const state::Entry& entry) {
    SwitcherItem item;
    item.kind = Kind::Entry;
    item.id = entry.id;
    item.title = displayTitle(entry);
    item.place = entry.deleted    ? QStringLiteral("Корзина")
                 : entry.archived ? QStringLiteral("Архив")
                                  : QStringLiteral("Запись");
    item.icon = QStringLiteral("file-text");
    return item;
}

SwitcherItem projectItem(const state::Project& project) {
    SwitcherItem item;
    item.kind = Kind::Project;
    item.id = project.id;
    item.title = QString::fromStdString(project.title);
    item.place = project.deleted    ? QStringLiteral("Корзина")
                 : project.archived ? QStringLiteral("Архив")
                                    : QStringLiteral("Проект");
    item.icon = QStringLiteral("folder-kanban");
    return item;
}

SwitcherItem viewItem(const ViewName& view) {
    SwitcherItem item;
    item.kind = Kind::View;
    item.id = view.id;
    item.title = QString::fromUtf8(view.title);
    item.place = QStringLiteral("Раздел");
    item.icon = QString::fromLatin1(viewIcon(view.id));
    return item;
}

// Looks each recent place up in the current state, so one whose entry or project is gone simply
// gives no line, and titles and places are as they are now. Recents of the trash view and one
// entry give the trash, that entry, then the other five views.
std::vector<SwitcherItem> recentPlaces(const state::AppState& state, const RecentPlaces& recents,
                                       std::size_t limit) {
    std::vector<SwitcherItem> items;
    for (const auto& place : recents.places()) {
        if (place.kind == Kind::Entry) {
            for (const auto& entry : *state.entries) {
                if (entry->id == place.id) {
                    items.push_back(entryItem(*entry));
                    break;
                }
            }
        } else if (place.kind == Kind::Project) {
            for (const auto& project : *state.projects) {
                if (project->id == place.id) {
                    items.push_back(projectItem(*project));
                    break;
                }
            }
        } else if (place.kind == Kind::View) {
            for (const auto& view : kViewNames) {
                if (place.id == view.id) {
                    items.push_back(viewItem(view));
                }
            }
        }
    }
    // A view already among the recents is not added a second time. The views come last, so they
    // are the first to go when the list is cut to the limit.
    for (const auto& view : kViewNames) {
        const bool listed = std::any_of(items.begin(), items.end(), [&](const SwitcherItem& item) {
            return item.kind == Kind::View && item.id == view.id;
        });
        if (!listed) {
            items.push_back(viewItem(view));
        }
    }
    if (items.size() > limit) {
        items.resize(limit);
    }
    return items;
}

} // namespace

// The equal place is erased before the new one goes to the front, so a place opened again moves up
// instead of appearing twice. One call adds at most one place, so dropping one from the back is
// enough to keep the size within kKept.
void RecentPlaces::note(SwitcherItem::Kind kind, std::string id) {
    Place place{kind, std::move(id)};
    std::erase(m_places, place);
    m_places.push_front(std::move(place));
    if (m_places.size() > kKept) {
        m_places.pop_back();
    }
}

std::vector<SwitcherItem> findPlaces(const state::AppState& state, const QString& typed,
                                     const RecentPlaces& recents, std::size_t limit) {
    const state::FuzzyQuery query(typed.toStdString());
    if (query.empty()) {
        return recentPlaces(state, recents, limit);
    }
    // Entries, projects and views share one run of numbers in FuzzyBest. With 10 entries and 3
    // projects, projectsFrom is 10 and viewsFrom is 13, so 11 means projects[1] and 15 means
    // kViewNames[2].
    const auto& entries = *state.entries;
    const auto& projects = *state.projects;
    state::FuzzyBest best(limit);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const state::Entry& entry = *entries[i];
        const state::SearchTextView title = entry.text().title();
        // A packed title has a byte per character; for another, the bound leaves length out.
        if (!best.couldTake(query.bestPossible(title.compact() ? title.bytes().size() : 0))) {
            continue;
        }
        const auto score = query.score(title);
        // The real score is tested again, since the bound above may have been too hopeful; the
        // date and the display title are then fetched only for an entry that can still get in.
        if (score && best.couldTake(*score)) {
            best.offer(*score, entry.updatedAt.view(), entry.displayTitle(), i);
        }
    }
    const std::size_t projectsFrom = entries.size();
    for (std::size_t i = 0; i < projects.size(); ++i) {
        const state::Project& project = *projects[i];
        if (const auto score = query.scoreTitle(project.title)) {
            best.offer(*score, project.updatedAt, project.title, projectsFrom + i);
        }
    }
    const std::size_t viewsFrom = projectsFrom + projects.size();
    for (std::size_t i = 0; i < std::size(kViewNames); ++i) {
        if (const auto score = query.scoreTitle(kViewNames[i].title)) {
            best.offer(*score, {}, kViewNames[i].title, viewsFrom + i);
        }
    }
    std::vector<SwitcherItem> items;
    // The tests run in rising order, so each branch knows its number is not below the start of its
    // range and the unsigned subtraction cannot wrap.
    for (const std::size_t id : best.ranked()) {
        if (id < projectsFrom) {
            const state::Entry& entry = *entries[id];
            SwitcherItem item = entryItem(entry);
            const state::SearchTextView title = entry.text().title();
            if (const auto found = query.match(title)) {
                item.marks = marksIn(item.title, found->positions, codePoints(title));
            }
            items.push_back(std::move(item));
        } else if (id < viewsFrom) {
            const state::Project& project = *projects[id - projectsFrom];
            SwitcherItem item = projectItem(project);
            // Needed only for its count of characters: the positions refer to the lower-cased
            // title, and marksIn compares the two lengths.
            const std::string lowered = state::toLowerText(project.title);
            if (const auto found = query.matchTitle(project.title)) {
                item.marks = marksIn(item.title, found->positions, codePoints(lowered));
            }
            items.push_back(std::move(item));
        } else {
            const ViewName& view = kViewNames[id - viewsFrom];
            SwitcherItem item = viewItem(view);
            if (const auto found = query.matchTitle(view.title)) {
                // The view titles are plain Cyrillic, one UTF-16 unit per character, so size()
                // serves as the count of characters.
                item.marks = marksIn(item.title, found->positions, item.title.size());
            }
            items.push_back(std::move(item));
        }
    }
    return items;
}

std::vector<SwitcherItem> findCommands(const std::vector<SwitcherItem>& commands,
                                       const QString& typed) {
    const state::FuzzyQuery query(typed.toStdString());
    if (query.empty()) {
        return commands;
    }
    // The UTF-8 titles are kept because each may be read twice, once for the score and once for
    // the marks. They stand at the same index as their commands.
    std::vector<std::string> titles;
    titles.reserve(commands.size());
    for (const auto& command : commands) {
        titles.push_back(command.title.toStdString());
    }
    // Room for every command, so a match is not lost for want of space.
    state::FuzzyBest best(commands.size());
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (const auto score = query.scoreTitle(titles[i])) {
            best.offer(*score, {}, titles[i], i);
        }
    }
    std::vector<SwitcherItem> found;
    for (const std::size_t i : best.ranked()) {
        // A copy, so the marks do not touch the caller's commands; the copy keeps the command's
        // act.
        SwitcherItem item = commands[i];
        if (const auto match = query.matchTitle(titles[i])) {
            item.marks =
                marksIn(item.title, match->positions, codePoints(state::toLowerText(titles[i])));
        }
        found.push_back(std::move(item));
    }
    return found;
}

} // namespace quillary::ui

/*
 * Keeps a flat table of rows with their tops in content coordinates, and turns the part of it near
 * the viewport into child widgets. New content or another column count rebuilds the table; these,
 * a resize and a scroll then go through layoutVisible, which measures the nearby card rows,
 * corrects the tops and the bar's range, and lastly makes, places and drops widgets. The index
 * maps tie a record's id to its place in the lists, so they must match the lists before rows, tab
 * order or focus are worked out. Focus works the other way round: a button focused by keyboard
 * scrolls its row into view.
 */
#include "ui/views/ShelfList.h"

#include "ui/theme/Button.h"
#include "ui/theme/Effects.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"
#include "ui/widgets/LazyLayout.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <unordered_set>

namespace quillary::ui {

namespace {

constexpr int kPadding = 24;
constexpr int kHeadingBelow = 24;
constexpr int kEmptyBelowHeading = 80;
constexpr int kLabelBelow = 12;
constexpr int kProjectGap = 8;
constexpr int kSectionGap = 24;
constexpr int kCardGap = 12;   // between cards, both ways
constexpr int kPrefetch = 200; // rows this far outside the viewport are made too
// Checked only when new content arrives, so scrolling through a longer list can take the cache
// past this number.
constexpr std::size_t kLayoutCacheLimit = 4000;

} // namespace

// The pieces made here are children of the viewport, which owns them, so their geometry is in
// viewport coordinates and has to be set again after each scroll.
ShelfList::ShelfList(Shelf shelf, Actions actions, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_shelf(shelf)
    , m_actions(std::move(actions))
    , m_heading(new ShelfHeading(
          shelf,
          [this] {
              // ShelfView sets this action for the trash only, and calling an empty std::function
              // throws.
              if (m_actions.onEmptyTrash) {
                  m_actions.onEmptyTrash();
              }
          },
          viewport()))
    , m_empty(new ShelfCaption(
          ShelfCaption::Kind::Empty,
          shelf == Shelf::Archive ? QStringLiteral("Архив пуст") : QStringLiteral("Корзина пуста"),
          shelf == Shelf::Archive ? QStringLiteral("archive") : QStringLiteral("trash-2"),
          viewport()))
    , m_projectsLabel(
          new ShelfCaption(ShelfCaption::Kind::Section, QStringLiteral("Проекты"), {}, viewport()))
    , m_entriesLabel(
          new ShelfCaption(ShelfCaption::Kind::Section, QStringLiteral("Записи"), {}, viewport())) {
    if (shelf == Shelf::Trash) {
        m_notice = new ShelfNotice(viewport());
        // The buttons of rows and cards are watched as they are made. This one exists from the
        // start, and without the filter tabbing to it would not bring the heading back into view.
        if (m_heading->clearButton()) {
            m_heading->clearButton()->installEventFilter(this);
        }
    }
    setFrameShape(QFrame::NoFrame);
    // Only the buttons inside take the focus; keys they leave alone (Page Up/Down, Home, End,
    // the arrows) come up here and scroll.
    setFocusPolicy(Qt::NoFocus);
    // The content is laid out to the viewport's width, so there is nothing to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // On the bar alone: a sheet on the area would restyle every row and card made inside it.
    verticalScrollBar()->setStyleSheet(theme::scrollBarStyle());
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(48);
    // Puts at least the heading into the table before the first layout: rowAtY and m_tops.back()
    // rely on the table never being empty.
    rebuildRows();
}

ShelfList::~ShelfList() = default;

// Replaces both lists in one step and carries the keyboard focus over to the new content.
void ShelfList::setContent(state::ProjectList projects, state::EntryList entries, int pinnedCount) {
    // Taken before anything changes: focusSpot looks up the live widgets in the index maps, which
    // must still describe the old lists.
    const std::optional<FocusSpot> spot = focusSpot();
    // While this is set, eventFilter ignores focus changes, so none of them scrolls a table that
    // is half replaced.
    m_updating = true;
    m_projects = std::move(projects);
    m_entries = std::move(entries);
    m_pinnedCount = pinnedCount;
    m_projectIndex.clear();
    m_entryIndex.clear();
    for (std::size_t i = 0; i < m_projects.size(); ++i) {
        // If an id were repeated, emplace would keep its first place.
        m_projectIndex.emplace(m_projects[i]->id, static_cast<int>(i));
    }
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        m_entryIndex.emplace(m_entries[i]->id, static_cast<int>(i));
    }
    // Layouts are keyed by the entry's address and hold the entry, so those of replaced entries
    // stay here until the cache is emptied. Emptying it costs only building the needed layouts
    // again.
    if (m_layouts.size() > kLayoutCacheLimit) {
        m_layouts.clear();
    }
    m_heading->setCounts(entryCount(), projectCount());
    if (m_notice) {
        // Comes before rebuildRows, which asks the notice for its height.
        m_notice->setPinnedCount(m_pinnedCount);
    }
    rebuildRows();
    layoutVisible();
    m_updating = false;
    if (spot) {
        const auto& index = spot->kind == RowKind::Project ? m_projectIndex : m_entryIndex;
        // A record still listed has kept its widget through placeWidgets, and the focus with it,
        // so only a lost record or the heading is handled. m_updating is already false here, so
        // the button that takes the focus scrolls into view.
        if (spot->kind == RowKind::Heading || !index.contains(spot->id)) {
            restoreFocus(*spot);
        }
    }
    viewport()->update();
}

void ShelfList::setColumns(int columns) {
    // The count divides in columnWidth and rowOfEntry and is the step of the loop in rebuildRows,
    // which would not end with zero.
    columns = std::max(1, columns);
    if (columns == m_columns) {
        return;
    }
    m_columns = columns;
    rebuildRows();
    layoutVisible();
    viewport()->update();
}

int ShelfList::contentWidth() const {
    return std::max(1, viewport()->width() - 2 * kPadding);
}

// With a viewport 1000 wide and 3 columns, the content is 952 wide, the two gaps take 24, and each
// card gets 928 / 3 = 309. The remainder stays free on the right.
int ShelfList::columnWidth() const {
    return std::max(1, (contentWidth() - (m_columns - 1) * kCardGap) / m_columns);
}

// Builds the table from the lists, the column count and the viewport's width. Only card rows start
// unmeasured, at the estimated height; the others know their height now, which keeps them away
// from measureRow, where a project's index would be taken for an entry's.
void ShelfList::rebuildRows() {
    m_rows.clear();
    // Remembered so that layoutPass can tell when the table was built for another width.
    m_layoutWidth = viewport()->width();
    m_rows.push_back({RowKind::Heading, 0, 0, 0, ShelfHeading::rowHeight(), true});
    if (m_projects.empty() && m_entries.empty()) {
        m_rows.push_back({RowKind::Empty, kEmptyBelowHeading, 0, 0, m_empty->rowHeight(), true});
    }
    if (!m_projects.empty()) {
        m_rows.push_back(
            {RowKind::ProjectsLabel, kHeadingBelow, 0, 0, m_projectsLabel->rowHeight(), true});
        for (int i = 0; i < projectCount(); ++i) {
            m_rows.push_back({RowKind::Project, i == 0 ? kLabelBelow : kProjectGap, i, 1,
                              ShelfProjectRow::rowHeight(), true});
        }
    }
    if (!m_entries.empty()) {
        m_rows.push_back({RowKind::EntriesLabel, m_projects.empty() ? kHeadingBelow : kSectionGap,
                          0, 0, m_entriesLabel->rowHeight(), true});
        if (m_notice && m_pinnedCount > 0) {
            m_rows.push_back(
                {RowKind::Notice, kLabelBelow, 0, 0, m_notice->heightFor(contentWidth()), true});
        }
        // Set only when there are entries, so rowOfEntry has no meaning for an empty list.
        m_firstCardRow = static_cast<int>(m_rows.size());
        // Seven entries in 3 columns give rows starting at 0, 3 and 6 with 3, 3 and 1 cards.
        for (int i = 0; i < entryCount(); i += m_columns) {
            m_rows.push_back({RowKind::Cards, kCardGap, i, std::min(m_columns, entryCount() - i),
                              m_estimate, false});
        }
    }
    recomputeTops();
}

// Must follow every change of a row's height or of the table itself, since each top depends on all
// the rows above. A heading 40 high starts at 24, so a label after it with a gap of 24 starts at
// 24 + 40 + 24 = 88.
void ShelfList::recomputeTops() {
    m_tops.resize(m_rows.size() + 1);
    int y = kPadding;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        y += m_rows[i].gapBefore;
        m_tops[i] = y;
        y += m_rows[i].height;
    }
    m_tops.back() = y + kPadding;
}

// Finds the last row starting at or above y, so a gap counts to the row before it. The closing
// content height is left out of the search. With rows at 24, 88 and 130, y = 100 gives row 1, y =
// -200 is clamped to row 0, and a y past the end gives the last row.
int ShelfList::rowAtY(int y) const {
    const auto end = m_tops.begin() + static_cast<std::ptrdiff_t>(m_rows.size());
    const auto it = std::upper_bound(m_tops.begin(), end, y);
    return std::max(0, static_cast<int>(it - m_tops.begin()) - 1);
}

int ShelfList::rowOfProject(int index) const {
    // The projects' rows follow the heading and the label.
    return 2 + index;
}

// With the first card row at 5 and 3 columns, entry 7 is in row 5 + 7 / 3 = 7.
int ShelfList::rowOfEntry(int index) const {
    return m_firstCardRow + index / m_columns;
}

// Builds a layout on first use and again when the width no longer fits, which is how layouts made
// for another column count are replaced. The returned reference survives later insertions into the
// map but not its clearing.
const std::shared_ptr<const ShelfCardLayout>& ShelfList::cardLayout(int index) {
    const state::EntryPtr& entry = m_entries[static_cast<std::size_t>(index)];
    auto& slot = m_layouts[entry.get()];
    // The layout holds its entry, so the address cannot stand for another entry meanwhile.
    if (!slot || slot->entry != entry || slot->width != columnWidth()) {
        slot = std::make_shared<const ShelfCardLayout>(m_shelf, entry, columnWidth());
    }
    return slot;
}

// For card rows only. The tallest card sets the height of the whole row; the caller must then run
// recomputeTops. With an estimate of 150 and a row 310 high, the next estimate is (1050 + 310) / 8
// = 170, used from the next rebuildRows on.
void ShelfList::measureRow(Row& row) {
    int height = 0;
    for (int i = row.first; i < row.first + row.count; ++i) {
        height = std::max(height, cardLayout(i)->height);
    }
    row.height = height;
    row.measured = true;
    // Rows not yet seen are counted at about the height of those seen so far.
    m_estimate = (m_estimate * 7 + height) / 8;
}

// Repeats the pass until none of its steps has resized the viewport, and only then places widgets,
// so they are put by settled tops and widths.
void ShelfList::layoutVisible() {
    if (m_inLayout) {
        // Showing or hiding the scroll bar resized the viewport: lay out again when done.
        m_relayout = true;
        return;
    }
    m_inLayout = true;
    do {
        m_relayout = false;
        layoutPass();
    } while (m_relayout);
    m_inLayout = false;
    placeWidgets();
}

void ShelfList::layoutPass() {
    if (viewport()->width() != m_layoutWidth) {
        // These layouts were made for the old width. A change of height alone keeps both them and
        // the table.
        m_layouts.clear();
        rebuildRows();
    }
    painted::measureNearViewport(
        verticalScrollBar(), viewport()->height(), kPrefetch, m_tops,
        [this](int y) { return rowAtY(y); },
        painted::measuringOnce(m_rows, [this](Row& row) { measureRow(row); }),
        [this] {
            // New heights shift all the rows below, so the tops come first and the bar's range,
            // which is read from the last of them, second.
            recomputeTops();
            updateScrollBar();
        },
        [this] { return m_relayout; });
    updateScrollBar();
}

void ShelfList::updateScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    // Content 1500 high in a viewport of 900 scrolls up to 600; content that fits gives 0.
    const int maximum = std::max(0, m_tops.back() - viewport()->height());
    const bool changed = maximum != bar->maximum();
    {
        // The content follows the bar's value where it is placed; no scrolling from here.
        const QSignalBlocker blocker(bar);
        bar->setRange(0, maximum);
        bar->setPageStep(viewport()->height());
    }
    // Outside layoutVisible, the resize this can cause runs a whole layout before the call returns
    // and may rebuild m_rows, so references to rows must be taken again afterwards.
    if (changed) {
        // Tells the area to show or hide the bar, which the blocked signal would not.
        emit bar->rangeChanged(0, maximum);
    }
}

// Widgets are kept by id, not by record object: an edited project arrives as a new object but
// keeps its widget, and with it the focus on its buttons.
ShelfProjectRow* ShelfList::projectWidget(int index) {
    const state::ProjectPtr& project = m_projects[static_cast<std::size_t>(index)];
    auto& widget = m_projectWidgets[project->id];
    if (!widget) {
        widget = new ShelfProjectRow(m_shelf, project, m_actions.onProject, viewport());
        watchButtons(widget->buttons());
    } else if (widget->project() != project) {
        widget->setProject(project);
    }
    return widget;
}

ShelfEntryCard* ShelfList::cardWidget(int index) {
    const auto& layout = cardLayout(index);
    auto& widget = m_cardWidgets[layout->entry->id];
    if (!widget) {
        widget = new ShelfEntryCard(m_shelf, layout, m_actions.onEntry, viewport());
        watchButtons(widget->buttons());
    } else {
        widget->setCardLayout(layout);
    }
    return widget;
}

void ShelfList::watchButtons(const ShelfButtons& buttons) {
    for (const auto& [command, button] : buttons.buttons) {
        button->installEventFilter(this);
    }
}

// Brings the widgets in line with the table and the bar's current value. It measures nothing
// itself, so heights and tops must be up to date.
void ShelfList::placeWidgets() {
    const int scroll = verticalScrollBar()->value();
    // May be negative near the top; rowAtY then gives the first row.
    const int first = rowAtY(scroll - kPrefetch);
    const int last = rowAtY(scroll + viewport()->height() + kPrefetch);
    const int left = kPadding;
    auto rowRect = [&](int r) {
        return QRect(left, m_tops[static_cast<std::size_t>(r)] - scroll, contentWidth(),
                     m_rows[static_cast<std::size_t>(r)].height);
    };
    auto cardRect = [&](int index) {
        const int r = rowOfEntry(index);
        const int column = index % m_columns;
        return QRect(left + column * (columnWidth() + kCardGap),
                     m_tops[static_cast<std::size_t>(r)] - scroll, columnWidth(),
                     m_rows[static_cast<std::size_t>(r)].height);
    };

    // The few fixed pieces are always placed; they cost nothing out of view.
    std::vector<std::pair<RowKind, QWidget*>> fixed{{RowKind::Heading, m_heading},
                                                    {RowKind::Empty, m_empty},
                                                    {RowKind::ProjectsLabel, m_projectsLabel},
                                                    {RowKind::EntriesLabel, m_entriesLabel}};
    if (m_notice) {
        fixed.emplace_back(RowKind::Notice, m_notice);
    }
    for (const auto& [kind, widget] : fixed) {
        // Each of these kinds has at most one row, so the first match is the one; a kind without a
        // row hides its widget.
        const auto row = std::find_if(m_rows.begin(), m_rows.end(),
                                      [kind](const Row& r) { return r.kind == kind; });
        if (row == m_rows.end()) {
            widget->hide();
        } else {
            widget->setGeometry(rowRect(static_cast<int>(row - m_rows.begin())));
            widget->show();
        }
    }

    std::unordered_set<std::string> wanted;
    bool created = false;
    for (int r = first; r <= last; ++r) {
        const Row& row = m_rows[static_cast<std::size_t>(r)];
        if (row.kind == RowKind::Project) {
            // A larger map after the call means that a widget was made, and the tab order must
            // then be renewed.
            const std::size_t before = m_projectWidgets.size();
            ShelfProjectRow* widget = projectWidget(row.first);
            created |= m_projectWidgets.size() != before;
            widget->setGeometry(rowRect(r));
            widget->show();
            wanted.insert(widget->project()->id);
        } else if (row.kind == RowKind::Cards) {
            for (int i = row.first; i < row.first + row.count; ++i) {
                const std::size_t before = m_cardWidgets.size();
                ShelfEntryCard* widget = cardWidget(i);
                created |= m_cardWidgets.size() != before;
                widget->setGeometry(cardRect(i));
                widget->show();
                wanted.insert(widget->entry()->id);
            }
        }
    }

    // Out of range: dropped, unless it holds the focus and its record is still shown.
    QWidget* focus = QApplication::focusWidget();
    bool dropped = false;
    auto sweep = [&](auto& widgets, const auto& index, auto&& place) {
        for (auto it = widgets.begin(); it != widgets.end();) {
            if (wanted.contains(it->first)) {
                ++it;
                continue;
            }
            const auto at = index.find(it->first);
            // The focused widget is moved to its true place outside the viewport and given its
            // current record, so Tab goes on from there and a key press still reaches it.
            if (at != index.end() && focus && it->second->isAncestorOf(focus)) {
                place(it->second, at->second);
                ++it;
                continue;
            }
            if (focus && it->second->isAncestorOf(focus)) {
                // Its record has left: the focus is placed anew once the shelf is laid out,
                // rather than wandering down the chain while the widgets are being swept.
                focus->clearFocus();
                focus = nullptr;
            }
            // Later: this may run inside one of the widget's own button presses.
            it->second->hide();
            it->second->deleteLater();
            it = widgets.erase(it);
            dropped = true;
        }
    };
    sweep(m_projectWidgets, m_projectIndex, [&](ShelfProjectRow* widget, int index) {
        if (widget->project() != m_projects[static_cast<std::size_t>(index)]) {
            widget->setProject(m_projects[static_cast<std::size_t>(index)]);
        }
        widget->setGeometry(rowRect(rowOfProject(index)));
    });
    sweep(m_cardWidgets, m_entryIndex, [&](ShelfEntryCard* widget, int index) {
        widget->setCardLayout(cardLayout(index));
        widget->setGeometry(cardRect(index));
    });
    // Runs after the sweeps, so each remaining widget has its id in an index map and the at()
    // calls in updateTabOrder find it.
    if (created || dropped) {
        updateTabOrder();
    }
}

void ShelfList::updateTabOrder() {
    // Widgets made while scrolling join the end of the window's focus chain: put their buttons
    // back in reading order, the heading's first.
    std::vector<std::pair<int, const ShelfButtons*>> live;
    live.reserve(m_projectWidgets.size() + m_cardWidgets.size());
    for (const auto& [id, widget] : m_projectWidgets) {
        live.emplace_back(m_projectIndex.at(id), &widget->buttons());
    }
    for (const auto& [id, widget] : m_cardWidgets) {
        // Entries are numbered after the projects: with 3 projects, entry 2 sorts as 5.
        live.emplace_back(projectCount() + m_entryIndex.at(id), &widget->buttons());
    }
    std::sort(live.begin(), live.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    QWidget* previous = m_heading->clearButton();
    for (const auto& [order, buttons] : live) {
        for (const auto& [command, button] : buttons->buttons) {
            // Without a clear button the first live button simply starts the chain.
            if (previous) {
                QWidget::setTabOrder(previous, button);
            }
            previous = button;
        }
    }
}

// Scrolls as little as needed to show the row, or just `part` of it, with kPadding to spare.
// `part` is relative to the row's top, where the row's widgets begin too.
void ShelfList::ensureRowVisible(int r, const QRect& part) {
    QScrollBar* bar = verticalScrollBar();
    // Measuring the rows on the way may move the row again: settle in a few steps.
    for (int pass = 0; pass < 4; ++pass) {
        if (!m_rows[static_cast<std::size_t>(r)].measured) {
            measureRow(m_rows[static_cast<std::size_t>(r)]);
            recomputeTops();
            updateScrollBar(); // may lay the rows out anew
        }
        // Taken only now, as updateScrollBar may have rebuilt the table. The row's number still
        // holds, because a new width changes neither the columns nor the number of rows.
        const Row& row = m_rows[static_cast<std::size_t>(r)];
        int top = m_tops[static_cast<std::size_t>(r)];
        int bottom = top + row.height;
        if (part.isValid()) {
            // QRect::bottom() is the last line inside the rectangle, hence the 1.
            bottom = top + part.bottom() + 1;
            top += part.top();
        }
        int scroll = bar->value();
        // In a viewport 500 high at scroll 0, a row from 700 to 850 gives 850 + 24 - 500 = 374.
        if (bottom + kPadding > scroll + viewport()->height()) {
            scroll = bottom + kPadding - viewport()->height();
        }
        // Tested after the bottom, so the top wins when the row is taller than the viewport.
        if (top - kPadding < scroll) {
            scroll = top - kPadding;
        }
        scroll = std::clamp(scroll, 0, bar->maximum());
        // A rebuild above leaves the row unmeasured again; its height is then only an estimate and
        // another pass is needed.
        if (scroll == bar->value() && row.measured) {
            break;
        }
        {
            // Blocked so that the move does not also lay out through scrollContentsBy;
            // layoutVisible is called once below instead.
            const QSignalBlocker blocker(bar);
            bar->setValue(scroll);
        }
        layoutVisible();
    }
    // The loop can end on its first pass without placing anything, while projectRow and entryCard
    // expect the widget to exist on return.
    placeWidgets();
    viewport()->update();
}

// Gives null for an index outside the list.
ShelfProjectRow* ShelfList::projectRow(int index) {
    if (index < 0 || index >= projectCount()) {
        return nullptr;
    }
    ensureRowVisible(rowOfProject(index));
    return m_projectWidgets.at(m_projects[static_cast<std::size_t>(index)]->id);
}

ShelfEntryCard* ShelfList::entryCard(int index) {
    if (index < 0 || index >= entryCount()) {
        return nullptr;
    }
    ensureRowVisible(rowOfEntry(index));
    return m_cardWidgets.at(m_entries[static_cast<std::size_t>(index)]->id);
}

void ShelfList::scrollToTop() {
    // Not blocked here: the change of value reaches scrollContentsBy, which does the layout.
    verticalScrollBar()->setValue(0);
}

// Gives nothing when the focus is outside the viewport, so that setContent never draws it in from
// elsewhere. The index maps must match the live widgets, as at() throws on an unknown id.
std::optional<ShelfList::FocusSpot> ShelfList::focusSpot() const {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !viewport()->isAncestorOf(focus)) {
        return std::nullopt;
    }
    auto slotOf = [focus](const ShelfButtons& buttons) {
        for (std::size_t i = 0; i < buttons.buttons.size(); ++i) {
            if (buttons.buttons[i].second == focus) {
                return static_cast<int>(i);
            }
        }
        return 0;
    };
    for (const auto& [id, widget] : m_projectWidgets) {
        if (widget->isAncestorOf(focus)) {
            return FocusSpot{RowKind::Project, id, m_projectIndex.at(id),
                             slotOf(widget->buttons())};
        }
    }
    for (const auto& [id, widget] : m_cardWidgets) {
        if (widget->isAncestorOf(focus)) {
            return FocusSpot{RowKind::Cards, id, m_entryIndex.at(id), slotOf(widget->buttons())};
        }
    }
    // The focus is inside the viewport but in no row or card: the default spot stands for the
    // heading.
    return FocusSpot{};
}

void ShelfList::restoreFocus(const FocusSpot& spot) {
    auto focusIn = [](const ShelfButtons& buttons, int slot) {
        // The new record may offer fewer buttons: slot 2 of two buttons becomes 1. At least one
        // button is required, or the upper bound would fall below 0.
        slot = std::clamp(slot, 0, static_cast<int>(buttons.buttons.size()) - 1);
        QWidget* target = buttons.buttons[static_cast<std::size_t>(slot)].second;
        if (!target->isEnabled()) {
            target = buttons.buttons.front().second;
        }
        target->setFocus(Qt::OtherFocusReason);
    };
    // The record in the same place takes the focus; failing that, the nearest one before it.
    if (spot.kind == RowKind::Cards && entryCount() > 0) {
        focusIn(entryCard(std::min(spot.index, entryCount() - 1))->buttons(), spot.button);
    } else if (spot.kind == RowKind::Project && projectCount() > 0) {
        focusIn(projectRow(std::min(spot.index, projectCount() - 1))->buttons(), spot.button);
    } else if (spot.kind == RowKind::Project && entryCount() > 0) {
        focusIn(entryCard(0)->buttons(), 0);
    } else if (spot.kind == RowKind::Cards && projectCount() > 0) {
        focusIn(projectRow(projectCount() - 1)->buttons(), 0);
    } else if (m_heading->clearButton() && m_heading->clearButton()->isVisible()) {
        m_heading->clearButton()->setFocus(Qt::OtherFocusReason);
    } else if (QWidget* view = parentWidget()) {
        // Nothing left to press: the focus stays with the view rather than leaving for the
        // next view's controls.
        view->setFocus(Qt::OtherFocusReason);
    }
}

bool ShelfList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        auto* button = qobject_cast<QWidget*>(watched);
        // Mouse focus is left out because the button is already under the pointer, and scrolling
        // would move it away in the middle of a click.
        if (button && !m_updating && reason != Qt::MouseFocusReason &&
            reason != Qt::PopupFocusReason) {
            // A button reached by the keyboard scrolls into view with its row or card.
            QWidget* owner = button->parentWidget();
            const QRect part(button->pos(), button->size());
            if (owner == m_heading) {
                ensureRowVisible(0);
            } else if (auto* row = qobject_cast<ShelfProjectRow*>(owner)) {
                // Looked up with find, since a dropped widget lives on until its deferred deletion
                // and its record may be gone by then.
                if (const auto it = m_projectIndex.find(row->project()->id);
                    it != m_projectIndex.end()) {
                    ensureRowVisible(rowOfProject(it->second), part);
                }
            } else if (auto* card = qobject_cast<ShelfEntryCard*>(owner)) {
                if (const auto it = m_entryIndex.find(card->entry()->id);
                    it != m_entryIndex.end()) {
                    ensureRowVisible(rowOfEntry(it->second), part);
                }
            }
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void ShelfList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    layoutVisible();
    viewport()->update();
}

// The offsets are not needed: placeWidgets works out each position from the bar's value, and rows
// coming into range need widgets anyway.
void ShelfList::scrollContentsBy(int, int) {
    layoutVisible();
    viewport()->update();
}

void ShelfList::paintEvent(QPaintEvent* event) {
    // The grid stays in place while the content scrolls over it.
    QPainter p(viewport());
    theme::paintBackground(p, event->rect());
}

} // namespace quillary::ui

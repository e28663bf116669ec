// The calendar's list of a day as assistive technology sees it: a list whose children are the
// cards, each a push button named by the entry's title that opens the entry when pressed. Cards
// are painted, so their interfaces are made on demand, kept while their entry is shown, and
// dropped with it.

#include "ui/views/CalendarDayList.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QScrollBar>
#include <unordered_set>

namespace quillary::ui {

namespace {

// One painted card as a push button, tied to its entry and not to a place in the list. Questions
// about the card's text, place or state go through index() first, and a card whose entry is gone
// answers as invalid, with empty texts and an empty rectangle. The QPointer clears itself when the
// list is destroyed, so a client may hold the card longer than the list lives.
class DayCardAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    DayCardAccessible(CalendarDayList* grid, state::EntryPtr entry, int index)
        : m_grid(grid)
        , m_entry(std::move(entry))
        , m_index(index) {}

    // The card's place now: lists change under a client that holds on to a card.
    int index() const {
        if (!m_grid) {
            return -1;
        }
        // The remembered place is tried first, bounds before access because the list may have
        // shrunk. If an entry inserted above moved this one from 2 to 3, the scan below finds the
        // new place and stores it.
        if (m_index >= 0 && m_index < m_grid->cardCount() && m_grid->card(m_index) == m_entry) {
            return m_index;
        }
        for (int i = 0; i < m_grid->cardCount(); ++i) {
            if (m_grid->card(i) == m_entry) {
                return m_index = i;
            }
        }
        // The stored -1 only skips the quick check; the next call scans again, so an entry that
        // comes back is found.
        return m_index = -1;
    }

    bool isValid() const override { return index() >= 0; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return m_grid ? QAccessible::queryAccessibleInterface(m_grid.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::Button; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text type) const override {
        const int i = index();
        if (i < 0) {
            return {};
        }
        if (type == QAccessible::Name) {
            return QString::fromStdString(m_entry->title);
        }
        if (type == QAccessible::Description) {
            return m_grid->cardDescription(i);
        }
        return {};
    }

    QRect rect() const override {
        const int i = index();
        if (i < 0) {
            return {};
        }
        // cardRect() is in viewport coordinates, so the viewport and not the list widget does the
        // mapping to the screen.
        const QRect local = m_grid->cardRect(i);
        return QRect(m_grid->viewport()->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        const int i = index();
        if (i < 0) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        // Cards are not widgets: the list holds the keyboard focus, and its current index says
        // which card has it.
        s.focused = m_grid->hasFocus() && m_grid->currentIndex() == i;
        const QRect r = m_grid->cardRect(i);
        s.offscreen = !r.intersects(m_grid->viewport()->rect());
        s.invisible = !m_grid->isVisible();
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The two base classes lie at different addresses within the object and a void pointer
        // carries no type, so the cast to the action interface has to be made before it is
        // returned.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    void doAction(const QString& name) override {
        const int i = index();
        if (i < 0) {
            return;
        }
        if (name == setFocusAction()) {
            // Both steps are needed, as state() reports a focused card only when the list has the
            // focus and the card is current.
            m_grid->setFocus(Qt::OtherFocusReason);
            m_grid->setCurrentIndex(i);
        } else if (name == pressAction()) {
            m_grid->activate(i);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    const state::EntryPtr& entry() const { return m_entry; }

private:
    QPointer<CalendarDayList> m_grid;
    state::EntryPtr m_entry;
    mutable int m_index;
};

// The list itself, with the cards as its children. They are fetched through accessibleCard(),
// which makes an interface on the first request, so merely counting the children creates nothing.
class DayListAccessible final : public QAccessibleWidget {
public:
    explicit DayListAccessible(CalendarDayList* grid)
        : QAccessibleWidget(grid, QAccessible::List) {}

    CalendarDayList* grid() const { return static_cast<CalendarDayList*>(widget()); }
    int childCount() const override { return grid()->cardCount(); }
    QAccessibleInterface* child(int index) const override {
        return index >= 0 && index < childCount() ? grid()->accessibleCard(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* card = dynamic_cast<const DayCardAccessible*>(child);
        return card ? card->index() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint local = grid()->viewport()->mapFromGlobal(QPoint(x, y));
        // A point in a gap or in the padding belongs to no card, and the answer is then null.
        const int i = grid()->cardAt(local);
        return i >= 0 ? grid()->accessibleCard(i) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const int i = grid()->currentIndex();
        return grid()->hasFocus() && i >= 0 ? grid()->accessibleCard(i) : nullptr;
    }
};

QAccessibleInterface* dayListFactory(const QString&, QObject* object) {
    if (auto* grid = qobject_cast<CalendarDayList*>(object)) {
        return new DayListAccessible(grid);
    }
    return nullptr;
}

} // namespace

void installCalendarDayListAccessibility() {
    // The static is initialised once, so repeated calls do not register the factory twice.
    static const bool installed = [] {
        QAccessible::installFactory(&dayListFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// Gives the card's interface, making and registering it on first use. The map is keyed by the
// entry's address and also stores the EntryPtr, which keeps that address from being reused by
// another entry while the key exists. After a reorder the same interface is found again and
// corrects its own index.
QAccessibleInterface* CalendarDayList::accessibleCard(int index) {
    if (index < 0 || index >= cardCount()) {
        return nullptr;
    }
    const state::EntryPtr& entry = card(index);
    auto it = m_accessible.find(entry.get());
    if (it == m_accessible.end()) {
        auto* iface = new DayCardAccessible(this, entry, index);
        it = m_accessible
                 .emplace(entry.get(),
                          std::pair{entry, QAccessible::registerAccessibleInterface(iface)})
                 .first;
    }
    return QAccessible::accessibleInterface(it->second.second);
}

// Without `all`, the interfaces of entries still in m_cards are kept, so m_cards must already hold
// the new list when this runs.
void CalendarDayList::dropAccessibleCards(bool all) {
    if (m_accessible.empty()) {
        return;
    }
    std::unordered_set<const state::Entry*> shown;
    if (!all) {
        for (const auto& entry : m_cards) {
            shown.insert(entry.get());
        }
    }
    for (auto it = m_accessible.begin(); it != m_accessible.end();) {
        if (all || !shown.contains(it->first)) {
            QAccessible::deleteAccessibleInterface(it->second.second);
            it = m_accessible.erase(it);
        } else {
            ++it;
        }
    }
}

void CalendarDayList::notifyFocus() {
    // With no assistive client active, no interface is made just for the event.
    if (!QAccessible::isActive() || !hasFocus() || m_current < 0) {
        return;
    }
    QAccessibleEvent event(accessibleCard(m_current), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

} // namespace quillary::ui

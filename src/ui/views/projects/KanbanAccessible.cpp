// A column's card list as assistive technology sees it: a list whose children are the cards,
// each a push button named by the entry's title, described as movable, that opens the entry when
// pressed. Cards are painted, so their interfaces are made on demand, kept while their entry is
// in the column, and dropped with it.

#include "ui/views/projects/KanbanColumn.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QScrollBar>
#include <unordered_set>

namespace quillary::ui {

namespace {

// One painted card, identified by its entry object rather than by its position. The stored index
// is only a hint, so methods that need the position call index() first, and a result of 0 or more
// also guarantees that m_list is not null.
class CardAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    CardAccessible(KanbanCardList* list, state::EntryPtr entry, int index)
        : m_list(list)
        , m_entry(std::move(entry))
        , m_index(index) {}

    // The card's place now: lists change under a client that holds on to a card.
    int index() const {
        if (!m_list) {
            return -1;
        }
        // The common case: the card has not moved since the last call, so no search is needed. The
        // range check comes first because the list may have shrunk.
        if (m_index >= 0 && m_index < m_list->cardCount() && m_list->card(m_index) == m_entry) {
            return m_index;
        }
        // The comparison is by pointer, so an entry replaced by a new object with the same id is
        // not found and this interface becomes invalid.
        for (int i = 0; i < m_list->cardCount(); ++i) {
            if (m_list->card(i) == m_entry) {
                return m_index = i;
            }
        }
        return m_index = -1;
    }

    bool isValid() const override { return index() >= 0; }
    // There is no QObject behind a card, so Qt cannot tie this interface's lifetime to one;
    // dropAccessibleCards has to delete it explicitly.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return m_list ? QAccessible::queryAccessibleInterface(m_list.data()) : nullptr;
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
            return m_list->cardDescription(i);
        }
        return {};
    }

    QRect rect() const override {
        const int i = index();
        if (i < 0) {
            return {};
        }
        // The card rectangle is relative to the viewport, while accessibility clients expect
        // screen coordinates.
        const QRect local = m_list->cardRect(i);
        return QRect(m_list->viewport()->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        const int i = index();
        if (i < 0) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        // A card never holds the widget focus itself. It counts as focused when the list has the
        // focus and this card is the current one.
        s.focused = m_list->hasFocus() && m_list->currentIndex() == i;
        const QRect r = m_list->cardRect(i);
        s.offscreen = !r.intersects(m_list->viewport()->rect());
        s.invisible = !m_list->isVisible();
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters: with two base classes the action part sits at its own address, and the
        // void pointer must point to that part.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    void doAction(const QString& name) override {
        // The position is looked up at the time of the call, so an action requested on a card that
        // has since moved still reaches the same entry.
        const int i = index();
        if (i < 0) {
            return;
        }
        if (name == setFocusAction()) {
            m_list->setFocus(Qt::OtherFocusReason);
            m_list->setCurrentIndex(i);
        } else if (name == pressAction()) {
            m_list->activate(i);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    const state::EntryPtr& entry() const { return m_entry; }

private:
    // Becomes null when the list is destroyed, after which index() returns -1 and the card reports
    // itself invalid.
    QPointer<KanbanCardList> m_list;
    state::EntryPtr m_entry;
    // Mutable because the const index() stores the position it finds.
    mutable int m_index;
};

class CardListAccessible final : public QAccessibleWidget {
public:
    explicit CardListAccessible(KanbanCardList* list)
        : QAccessibleWidget(list, QAccessible::List) {}

    KanbanCardList* list() const { return static_cast<KanbanCardList*>(widget()); }
    int childCount() const override { return list()->cardCount(); }
    QAccessibleInterface* child(int index) const override {
        return index >= 0 && index < childCount() ? list()->accessibleCard(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // An interface of some other kind casts to null and yields -1.
        const auto* card = dynamic_cast<const CardAccessible*>(child);
        return card ? card->index() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint local = list()->viewport()->mapFromGlobal(QPoint(x, y));
        const int i = list()->cardAt(local);
        return i >= 0 ? list()->accessibleCard(i) : nullptr;
    }
    // Answers with the current card only while the list has the focus, matching the focused state
    // the card itself reports.
    QAccessibleInterface* focusChild() const override {
        const int i = list()->currentIndex();
        return list()->hasFocus() && i >= 0 ? list()->accessibleCard(i) : nullptr;
    }
};

// Qt asks installed factories in turn, and returning null leaves objects that are not card lists
// to the others.
QAccessibleInterface* cardListFactory(const QString&, QObject* object) {
    if (auto* list = qobject_cast<KanbanCardList*>(object)) {
        return new CardListAccessible(list);
    }
    return nullptr;
}

} // namespace

void installKanbanAccessibility() {
    // The static initialiser runs once, so repeated calls do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(&cardListFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// Creates the interface on the first request and returns the same one afterwards. The map is keyed
// by the entry's address and also stores the entry pointer next to the interface id, so the
// address cannot be reused by another entry while the record exists.
QAccessibleInterface* KanbanCardList::accessibleCard(int index) {
    if (index < 0 || index >= cardCount()) {
        return nullptr;
    }
    const state::EntryPtr& entry = card(index);
    auto it = m_accessible.find(entry.get());
    if (it == m_accessible.end()) {
        auto* iface = new CardAccessible(this, entry, index);
        it = m_accessible
                 .emplace(entry.get(),
                          std::pair{entry, QAccessible::registerAccessibleInterface(iface)})
                 .first;
    }
    return QAccessible::accessibleInterface(it->second.second);
}

// Deletes the interfaces of entries that are no longer in m_cards, or every one when `all` is set.
// It must run after m_cards has its new content, since that is what decides which ones stay.
void KanbanCardList::dropAccessibleCards(bool all) {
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
            // Erasing returns the next iterator; advancing the erased one would be invalid.
            it = m_accessible.erase(it);
        } else {
            ++it;
        }
    }
}

void KanbanCardList::notifyFocus() {
    // Without an active accessibility client this returns before accessibleCard would create an
    // interface nobody asked for.
    if (!QAccessible::isActive() || !hasFocus() || m_current < 0) {
        return;
    }
    QAccessibleEvent event(accessibleCard(m_current), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

} // namespace quillary::ui

#pragma once

#include "state/Records.h"
#include "ui/widgets/DisplayText.h"
#include "ui/widgets/PaintedItemAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <unordered_map>
#include <unordered_set>

// Lists whose cards are painted rather than built as widgets (the entries grid, a board column,
// a calendar day) as assistive technology sees them: a list whose children are the cards, each a
// push button named by the entry's title, described by the list, that opens the entry when
// pressed. The interfaces are made on demand, kept while their entry is listed, and dropped with
// it.
//
// A list type gives: cardCount(), card(i) (an EntryPtr), cardRect(i) in its viewport, cardAt(),
// cardDescription(i), currentIndex(), setCurrentIndex(i), activate(i), accessibleCard(i).
namespace quillary::ui::painted {

template <class List>
class CardAccessible final : public PaintedItemAccessible, public QAccessibleActionInterface {
public:
    CardAccessible(List* list, state::EntryPtr entry, int index)
        : PaintedItemAccessible(list)
        , m_list(list)
        , m_entry(std::move(entry))
        , m_index(index) {}

    // The card's place now: lists change under a client that holds on to a card.
    int index() const {
        if (!m_list) {
            return -1;
        }
        if (m_index >= 0 && m_index < m_list->cardCount() && m_list->card(m_index) == m_entry) {
            return m_index;
        }
        for (int i = 0; i < m_list->cardCount(); ++i) {
            if (m_list->card(i) == m_entry) {
                return m_index = i;
            }
        }
        return m_index = -1;
    }

    bool isValid() const override { return index() >= 0; }
    QAccessible::Role role() const override { return QAccessible::Button; }

    QString text(QAccessible::Text type) const override {
        const int i = index();
        if (i < 0) {
            return {};
        }
        if (type == QAccessible::Name) {
            return displayTitle(*m_entry);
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
        s.focused = m_list->hasFocus() && m_list->currentIndex() == i;
        s.offscreen = !m_list->cardRect(i).intersects(m_list->viewport()->rect());
        s.invisible = !m_list->isVisible();
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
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
            m_list->setFocus(Qt::OtherFocusReason);
            m_list->setCurrentIndex(i);
        } else if (name == pressAction()) {
            m_list->activate(i);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<List> m_list;
    state::EntryPtr m_entry;
    mutable int m_index;
};

template <class List> class ListAccessible final : public QAccessibleWidget {
public:
    explicit ListAccessible(List* list)
        : QAccessibleWidget(list, QAccessible::List) {}

    List* list() const { return static_cast<List*>(widget()); }
    int childCount() const override { return list()->cardCount(); }
    QAccessibleInterface* child(int index) const override {
        return index >= 0 && index < childCount() ? list()->accessibleCard(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* card = dynamic_cast<const CardAccessible<List>*>(child);
        return card ? card->index() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint local = list()->viewport()->mapFromGlobal(QPoint(x, y));
        const int i = list()->cardAt(local);
        return i >= 0 ? list()->accessibleCard(i) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const int i = list()->currentIndex();
        return list()->hasFocus() && i >= 0 ? list()->accessibleCard(i) : nullptr;
    }
};

// Makes every List answer assistive technology as above; once per type, before the first one.
template <class List> void installAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
            if (auto* list = qobject_cast<List*>(object)) {
                return new ListAccessible<List>(list);
            }
            return nullptr;
        });
        return true;
    }();
    Q_UNUSED(installed);
}

// The interfaces a list has made for its cards, by entry.
class CardInterfaces final {
public:
    CardInterfaces() = default;
    CardInterfaces(const CardInterfaces&) = delete;
    CardInterfaces& operator=(const CardInterfaces&) = delete;
    ~CardInterfaces() { clear(); }

    // The interface of card `index` of `list`, made now if there is none yet.
    template <class List> QAccessibleInterface* of(List* list, int index) {
        if (index < 0 || index >= list->cardCount()) {
            return nullptr;
        }
        const state::EntryPtr& entry = list->card(index);
        auto it = m_ids.find(entry.get());
        if (it == m_ids.end()) {
            auto* card = new CardAccessible<List>(list, entry, index);
            it = m_ids
                     .emplace(entry.get(),
                              std::pair{entry, QAccessible::registerAccessibleInterface(card)})
                     .first;
        }
        return QAccessible::accessibleInterface(it->second.second);
    }

    // Drops the interfaces of entries no longer listed.
    void keepOnly(const state::EntryList& listed) {
        if (m_ids.empty()) {
            return;
        }
        std::unordered_set<const state::Entry*> kept;
        for (const auto& entry : listed) {
            kept.insert(entry.get());
        }
        std::erase_if(m_ids, [&](const auto& item) {
            if (kept.contains(item.first)) {
                return false;
            }
            QAccessible::deleteAccessibleInterface(item.second.second);
            return true;
        });
    }

    void clear() {
        for (const auto& [entry, id] : m_ids) {
            QAccessible::deleteAccessibleInterface(id.second);
        }
        m_ids.clear();
    }

private:
    std::unordered_map<const state::Entry*, std::pair<state::EntryPtr, QAccessible::Id>> m_ids;
};

// Tells assistive technology that the keyboard is on the list's current card.
template <class List> void notifyFocus(List* list) {
    if (!QAccessible::isActive() || !list->hasFocus() || list->currentIndex() < 0) {
        return;
    }
    QAccessibleEvent event(list->accessibleCard(list->currentIndex()), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

} // namespace quillary::ui::painted

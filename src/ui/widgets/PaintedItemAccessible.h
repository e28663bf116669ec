#pragma once

// What every item painted inside a list widget (a row, a card) answers alike to assistive
// technology: it is a leaf with no object of its own, in its list's window, under its list's own
// interface, and its text is not set from outside. Each kind of item adds its role, text,
// place, state and actions.

#include <QAccessible>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace quillary::ui {

class PaintedItemAccessible : public QAccessibleInterface {
public:
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return m_owner ? m_owner->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return m_owner ? QAccessible::queryAccessibleInterface(m_owner.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

protected:
    explicit PaintedItemAccessible(QWidget* owner)
        : m_owner(owner) {}

private:
    QPointer<QWidget> m_owner;
};

} // namespace quillary::ui

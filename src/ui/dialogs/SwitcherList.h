#pragma once

#include "ui/dialogs/SwitcherItems.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <functional>
#include <vector>

namespace quillary::ui {

// The lines under the quick switcher's field, painted row by row: only the rows in view are
// drawn, and no row is a widget. Assistive technology reads it as a list whose items are named
// by their title and place, with a command's key as their description; pressing an item
// chooses it.
class SwitcherList final : public QAbstractScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SwitcherList)

public:
    explicit SwitcherList(QWidget* parent = nullptr);
    ~SwitcherList() override;

    void setItems(std::vector<SwitcherItem> items);
    void setOnActivate(std::function<void(int row)> activate) { m_activate = std::move(activate); }

    int count() const { return static_cast<int>(m_items.size()); }
    const SwitcherItem& item(int row) const { return m_items[static_cast<std::size_t>(row)]; }
    int currentRow() const { return m_current; }
    // Selects `row` (clamped to the list) and scrolls it into view.
    void setCurrentRow(int row);
    // Moves the selection by `rows`, or by a page for a page's key.
    void step(int rows);
    void activate(int row);
    QRect rowRect(int row) const; // in the viewport
    int rowAt(QPoint viewportPos) const;
    QAccessibleInterface* accessibleRow(int row);
    // What assistive technology reads for a row.
    QString rowName(int row) const;

    QSize sizeHint() const override;
    static constexpr int kRowHeight = 40;
    static constexpr int kRowsShown = 8;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void paintRow(QPainter& p, int row, const QRect& rect) const;
    void updateScrollRange();
    void dropAccessibleRows();

    std::vector<SwitcherItem> m_items;
    int m_current = -1;
    int m_pressed = -1;
    std::function<void(int)> m_activate;
    std::vector<QAccessible::Id> m_accessible; // by row, 0 for none made yet
};

} // namespace quillary::ui

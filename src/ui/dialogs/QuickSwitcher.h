#pragma once

#include "ui/dialogs/SwitcherItems.h"
#include "ui/widgets/DialogFrame.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;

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

// The quick switcher (Ctrl+P, Ctrl+O) and the command palette (Ctrl+Shift+P): one field over a
// list of what answers it, in the dialogs' frame. The keyboard stays in the field: the arrows
// move the selection, Enter chooses it, Escape closes, and the focus goes back where it was.
// What is listed comes from the finder it is opened with, asked again at every change of the
// field, typed or set through the accessibility interface.
class QuickSwitcher final : public DialogFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickSwitcher)

public:
    enum class Mode { Places, Commands };
    using Finder = std::function<std::vector<SwitcherItem>(const QString& typed)>;

    // `onChoose` is told of the item chosen, after the switcher has closed.
    QuickSwitcher(QWidget* window, std::function<void(const SwitcherItem&)> onChoose);

    // Opens with an empty field in `mode` (or turns to it, already open).
    void open(Mode mode, Finder find);
    Mode mode() const { return m_mode; }
    QLineEdit* field() const { return m_field; }
    SwitcherList* list() const { return m_list; }
    // Closes, and tells of the item on `row`.
    void choose(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    std::function<void(const SwitcherItem&)> m_onChoose;
    Finder m_find;
    Mode m_mode = Mode::Places;
    QLineEdit* m_field;
    SwitcherList* m_list;
    QLabel* m_hint;
};

} // namespace quillary::ui

/*
 * Shows switcher lines as rows painted straight onto the viewport, with no widget per row.
 * setItems replaces the rows and selects the first; rowRect and rowAt translate between rows and
 * viewport points using the scroll bar's value, and painting, mouse and accessibility all rely on
 * them. Keys and accessible actions move the selection through setCurrentRow, while choosing a row
 * by any means ends in activate, which calls the m_activate callback. For assistive technology
 * each row gets an object on demand, whose id is kept in m_accessible at the row's index, so that
 * vector must stay as long as m_items.
 */
#include "ui/dialogs/SwitcherList.h"

#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"
#include "ui/widgets/PaintedItemAccessible.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

namespace quillary::ui {

namespace {

constexpr int kWidth = 560; // the quick switcher's
constexpr int kInset = 6;   // of a row's fill inside the list
constexpr int kIconSize = 16;
// Counted from the left edge of the row's fill. The icon starts at 14 and is 16 wide, which leaves
// 14 pixels before the title.
constexpr int kTitleLeft = 44; // where a row's title starts

// ---- Accessibility --------------------------------------------------------------------------

class RowAccessible final : public PaintedItemAccessible, public QAccessibleActionInterface {
public:
    // Holds the list and an index, not the item, so each answer is read from the list at the time
    // of the question.
    RowAccessible(SwitcherList* list, int row)
        : PaintedItemAccessible(list)
        , m_list(list)
        , m_row(row) {}

    // False once the list is destroyed or the row lies past its end. The methods that read the row
    // test this first, because a client may still hold the object by then.
    bool isValid() const override { return m_list && m_row < m_list->count(); }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QString text(QAccessible::Text type) const override {
        if (!isValid()) {
            return {};
        }
        if (type == QAccessible::Name) {
            return m_list->rowName(m_row);
        }
        if (type == QAccessible::Description) {
            return m_list->item(m_row).keys;
        }
        return {};
    }
    // rowRect is in viewport coordinates and follows the scrolling; accessibility wants screen
    // coordinates.
    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        const QRect local = m_list->rowRect(m_row);
        return QRect(m_list->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        s.selected = m_list->currentRow() == m_row;
        // A row is no widget and cannot hold the keyboard itself, so the current row counts as
        // focused while the list has the focus.
        s.focused = s.selected && m_list->hasFocus();
        // rowRect also answers for rows scrolled away; their rectangle then lies outside the
        // viewport.
        s.offscreen = !m_list->rowRect(m_row).intersects(m_list->viewport()->rect());
        s.invisible = !m_list->isVisible();
        return s;
    }
    // The cast to the action interface must come before the pointer turns into void*: it is the
    // second base class and its address differs from that of the object.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    // Press takes the same way as a click or Enter. The focus action selects the row and scrolls
    // it into view, but does not move the keyboard focus to the list.
    void doAction(const QString& name) override {
        if (!isValid()) {
            return;
        }
        if (name == pressAction()) {
            m_list->activate(m_row);
        } else if (name == setFocusAction()) {
            m_list->setCurrentRow(m_row);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    int row() const { return m_row; }

private:
    // Becomes null when the list is destroyed, which isValid() relies on.
    QPointer<SwitcherList> m_list;
    int m_row;
};

// Presents the list to assistive technology with its rows as children. It keeps no rows of its
// own: they come from accessibleRow, so asking twice for the same row gives the same object.
class ListAccessible final : public QAccessibleWidget {
public:
    explicit ListAccessible(SwitcherList* list)
        : QAccessibleWidget(list, QAccessible::List) {}

    SwitcherList* list() const { return static_cast<SwitcherList*>(widget()); }
    int childCount() const override { return list()->count(); }
    QAccessibleInterface* child(int index) const override { return list()->accessibleRow(index); }
    // The cast gives null for an object that is not a row, and the answer is then -1, as it is for
    // a row no longer valid.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* row = dynamic_cast<const RowAccessible*>(child);
        return row && row->isValid() ? row->row() : -1;
    }
    // A point beside the rows makes rowAt return -1, for which accessibleRow returns null.
    QAccessibleInterface* childAt(int x, int y) const override {
        const int row = list()->rowAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        return list()->accessibleRow(row);
    }
    QAccessibleInterface* focusChild() const override {
        return list()->hasFocus() ? list()->accessibleRow(list()->currentRow()) : nullptr;
    }
};

// Qt offers objects of other classes to an installed factory too; null leaves them to the other
// factories.
QAccessibleInterface* listFactory(const QString&, QObject* object) {
    if (auto* list = qobject_cast<SwitcherList*>(object)) {
        return new ListAccessible(list);
    }
    return nullptr;
}

// ---- Painting -------------------------------------------------------------------------------

QColor placeColour(const QString& place) {
    // These words must match the ones entryItem and projectItem write into place; a changed word
    // there would quietly lose its colour here.
    if (place == QLatin1String("Архив")) {
        return palette::amber400;
    }
    if (place == QLatin1String("Корзина")) {
        return palette::red400;
    }
    return palette::slate200;
}

// The title from `x` within `width`, elided at its end, the typed letters in the accent.
void paintTitle(QPainter& p, const SwitcherItem& item, int x, int baseline, int width,
                bool current) {
    const QFont plain = theme::font(theme::Family::Sans, 14, 400);
    const QFont marked = theme::font(theme::Family::Sans, 14, 700);
    const QColor ink = current ? palette::white : palette::defaultText;
    // Measured in the bold font, normally the wider one, so that a mix of plain and bold runs
    // still fits the width.
    QString shown = QFontMetrics(marked).elidedText(item.title, Qt::ElideRight, width);
    const bool elided = shown != item.title;
    if (elided) {
        // What remains is the beginning of the title, so the positions in marks still point at the
        // right letters.
        shown.chop(1); // the ellipsis, drawn after the runs
    }
    int i = 0;
    while (i < shown.size()) {
        // Neighbouring letters of the same kind are drawn as one run. "Архив" with marks 0 and 2
        // is drawn as "А", "р", "х", "ив", each starting where the one before it ended.
        const bool isMarked = item.marks.contains(i);
        int end = i + 1;
        while (end < shown.size() && item.marks.contains(end) == isMarked) {
            ++end;
        }
        const QString run = shown.mid(i, end - i);
        p.setFont(isMarked ? marked : plain);
        p.setPen(isMarked ? palette::cyan400 : ink);
        p.drawText(x, baseline, run);
        x += QFontMetrics(p.font()).horizontalAdvance(run);
        i = end;
    }
    if (elided) {
        p.setFont(plain);
        p.setPen(ink);
        p.drawText(x, baseline, QStringLiteral("…"));
    }
}

} // namespace

// ---- SwitcherList ---------------------------------------------------------------------------

SwitcherList::SwitcherList(QWidget* parent)
    : QAbstractScrollArea(parent) {
    // The static runs its initialiser once, so the factory is installed with the first list and
    // not again with later ones.
    static const bool installed = [] {
        QAccessible::installFactory(&listFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setFrameShape(QFrame::NoFrame);
    // Tab reaches it; a click chooses at once and leaves the keyboard in the field.
    setFocusPolicy(Qt::TabFocus);
    // Rows are as wide as the viewport and long titles are elided, so there is nothing to scroll
    // sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setStyleSheet(theme::scrollBarStyle());
    verticalScrollBar()->setSingleStep(kRowHeight);
    viewport()->setAutoFillBackground(false);
    // Without tracking, move events come only while a button is held, and the pointer could not
    // select a row by hovering.
    viewport()->setMouseTracking(true);
    setMinimumHeight(2 * kRowHeight);
}

// The row objects are registered with QAccessible, which does not drop them along with the list's
// fields; they have to be deleted by id.
SwitcherList::~SwitcherList() {
    dropAccessibleRows();
}

QSize SwitcherList::sizeHint() const {
    return {kWidth, kRowsShown * kRowHeight + 2 * kInset};
}

// The old row objects go first, since their indexes belong to the old items. The ids are then
// reset to one zero per new item before accessibleRow can be called below. A press under way is
// forgotten, so its release cannot activate a new row that happens to have the same index.
void SwitcherList::setItems(std::vector<SwitcherItem> items) {
    dropAccessibleRows();
    m_items = std::move(items);
    m_accessible.assign(m_items.size(), 0);
    m_current = m_items.empty() ? -1 : 0;
    m_pressed = -1;
    updateScrollRange();
    verticalScrollBar()->setValue(0);
    setAccessibleDescription(m_items.empty() ? QStringLiteral("Ничего не найдено") : QString());
    viewport()->update();
    // The best answer is read out as the letters are typed.
    if (QAccessible::isActive() && m_current >= 0) {
        // Reached only while assistive technology is active; otherwise no row object is made just
        // for typing.
        QAccessibleEvent selected(accessibleRow(m_current), QAccessible::Selection);
        QAccessible::updateAccessibility(&selected);
    }
}

// Zero marks a row whose object was never asked for. This leaves m_accessible empty, while
// accessibleRow indexes it by row, so the caller must refill it at once or be on its way out.
void SwitcherList::dropAccessibleRows() {
    for (const QAccessible::Id id : m_accessible) {
        if (id != 0) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }
    m_accessible.clear();
}

// Makes the row's object at the first request and registers it. From then on QAccessible owns it
// and the list keeps only the id, through which later calls find the same object.
QAccessibleInterface* SwitcherList::accessibleRow(int row) {
    if (row < 0 || row >= count()) {
        return nullptr;
    }
    QAccessible::Id& id = m_accessible[static_cast<std::size_t>(row)];
    if (id == 0) {
        id = QAccessible::registerAccessibleInterface(new RowAccessible(this, row));
    }
    return QAccessible::accessibleInterface(id);
}

// An archived item titled "План" is read as "План, Архив". The row is not checked here; the caller
// must pass one that exists.
QString SwitcherList::rowName(int row) const {
    const SwitcherItem& shown = item(row);
    return shown.place.isEmpty() ? shown.title : shown.title + QStringLiteral(", ") + shown.place;
}

// The inverse of rowAt. It takes the scroll value off the row's place in the content, so a row
// scrolled past the top gets a negative y.
QRect SwitcherList::rowRect(int row) const {
    return {0, kInset + row * kRowHeight - verticalScrollBar()->value(), viewport()->width(),
            kRowHeight};
}

int SwitcherList::rowAt(QPoint viewportPos) const {
    const int y = viewportPos.y() + verticalScrollBar()->value() - kInset;
    // A negative y is refused before the division, which rounds towards zero: -3 would otherwise
    // count as row 0.
    if (y < 0 || viewportPos.x() < 0 || viewportPos.x() >= viewport()->width()) {
        return -1;
    }
    const int row = y / kRowHeight;
    return row < count() ? row : -1;
}

// Accepts a row outside the list and clamps it, which the page keys rely on. The empty list must
// be turned away first, because std::clamp needs an upper bound that is not below the lower one.
void SwitcherList::setCurrentRow(int row) {
    if (m_items.empty()) {
        return;
    }
    row = std::clamp(row, 0, count() - 1);
    m_current = row;
    // Into view, whole.
    const int top = kInset + row * kRowHeight;
    QScrollBar* bar = verticalScrollBar();
    // The inset is brought into view with the row, so the first row scrolls right back to 0 and
    // the last one to the very end of the range. A row already in view leaves the scroll bar
    // alone.
    if (top - kInset < bar->value()) {
        bar->setValue(top - kInset);
    } else if (top + kRowHeight + kInset > bar->value() + viewport()->height()) {
        bar->setValue(top + kRowHeight + kInset - viewport()->height());
    }
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleEvent selected(accessibleRow(row), QAccessible::Selection);
        QAccessible::updateAccessibility(&selected);
        // Focus is announced only if the list holds the keyboard, the same condition under which
        // the row reports itself as focused.
        if (hasFocus()) {
            QAccessibleEvent focused(accessibleRow(row), QAccessible::Focus);
            QAccessible::updateAccessibility(&focused);
        }
    }
}

void SwitcherList::step(int rows) {
    if (m_items.empty()) {
        return;
    }
    // From the last row down goes round to the first, and back.
    const int next = m_current + rows;
    // Only single steps wrap. With 3 rows and the last one current, step(1) goes to row 0, while a
    // page step down is clamped and stays on row 2.
    if (std::abs(rows) == 1 && (next < 0 || next >= count())) {
        setCurrentRow(next < 0 ? count() - 1 : 0);
        return;
    }
    setCurrentRow(next);
}

// Clicks, Enter and the accessible press all meet here. The range test covers an m_current of -1
// in an empty list, and the last test a callback that was not set.
void SwitcherList::activate(int row) {
    if (row >= 0 && row < count() && m_activate) {
        m_activate(row);
    }
}

// Depends on the number of rows and on the viewport's height, so both setItems and resizeEvent
// call it. When everything fits, the range is 0 to 0.
void SwitcherList::updateScrollRange() {
    const int content = 2 * kInset + count() * kRowHeight;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
}

void SwitcherList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

void SwitcherList::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    if (m_items.empty()) {
        p.setFont(theme::font(theme::Family::Sans, 13));
        p.setPen(palette::slate200);
        p.drawText(viewport()->rect(), Qt::AlignCenter, QStringLiteral("Ничего не найдено"));
        return;
    }
    const QRect exposed = event->rect();
    // rowAt gives -1 when the exposed part starts in the inset above the first row, or below the
    // last one; painting then starts from row 0.
    const int first = std::max(0, rowAt(QPoint(0, exposed.top())));
    for (int row = first; row < count(); ++row) {
        const QRect rect = rowRect(row);
        // Rows go downwards, so the first one below the exposed part ends the work.
        if (rect.top() > exposed.bottom()) {
            break;
        }
        paintRow(p, row, rect);
    }
}

// Works from both ends: the icon at the left, then the key or the place at the right, and the
// title last in the space left between them.
void SwitcherList::paintRow(QPainter& p, int row, const QRect& rect) const {
    const SwitcherItem& shown = item(row);
    const bool current = row == m_current;
    const QRect fill = rect.adjusted(kInset, 1, -kInset, -1);
    if (current) {
        p.setPen(Qt::NoPen);
        p.setBrush(palette::at(palette::cyan500, 12));
        p.drawRoundedRect(fill, theme::kRadiusMedium, theme::kRadiusMedium);
        p.setBrush(palette::cyan400);
        p.drawRoundedRect(QRect(fill.left(), fill.top() + 8, 3, fill.height() - 16), 1.5, 1.5);
    }
    const QColor iconInk = current ? palette::cyan400 : palette::slate200;
    p.drawPixmap(fill.left() + 14, rect.center().y() - kIconSize / 2 + 1,
                 theme::icon(shown.icon, iconInk, kIconSize, 2.0, devicePixelRatioF()));

    // What stands at the right: a command's key in a small frame, or the place.
    int right = fill.right() - 12;
    // The key wins over the place: an item with both shows only the key.
    if (!shown.keys.isEmpty()) {
        const QFont mono = theme::font(theme::Family::Mono, 11, 500);
        const int textWidth = QFontMetrics(mono).horizontalAdvance(shown.keys);
        const QRect chip(right - textWidth - 12, rect.center().y() - 10, textWidth + 12, 20);
        p.setPen(QPen(palette::slate600, 1));
        p.setBrush(palette::slate900);
        // Half a pixel inwards puts the one-pixel line on whole pixels; on the bare edge,
        // antialiasing would smear it over two.
        p.drawRoundedRect(QRectF(chip).adjusted(0.5, 0.5, -0.5, -0.5), theme::kRadiusSmall,
                          theme::kRadiusSmall);
        p.setFont(mono);
        p.setPen(palette::slate200);
        p.drawText(chip, Qt::AlignCenter, shown.keys);
        right = chip.left() - 12;
    } else if (!shown.place.isEmpty()) {
        const QFont small = theme::font(theme::Family::Sans, 12, 500);
        const int textWidth = QFontMetrics(small).horizontalAdvance(shown.place);
        p.setFont(small);
        p.setPen(placeColour(shown.place));
        p.drawText(QRect(right - textWidth, rect.top(), textWidth, rect.height()),
                   Qt::AlignVCenter | Qt::AlignRight, shown.place);
        right -= textWidth + 12;
    }
    const QFontMetrics metrics(theme::font(theme::Family::Sans, 14));
    // Puts the middle of the letters on the middle of the row: with an ascent of 15 and a descent
    // of 4 the baseline is 6 pixels below the centre.
    const int baseline = rect.center().y() + (metrics.ascent() - metrics.descent()) / 2 + 1;
    // With the fill from 6 to 500 and a key 30 wide, the frame starts at 446, right becomes 434
    // and the title gets 434 - 6 - 44 = 384 pixels.
    paintTitle(p, shown, fill.left() + kTitleLeft, baseline, right - fill.left() - kTitleLeft,
               current);
}

void SwitcherList::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
        step(-1);
        break;
    case Qt::Key_Down:
        step(1);
        break;
    case Qt::Key_PageUp:
        step(-kRowsShown);
        break;
    case Qt::Key_PageDown:
        step(kRowsShown);
        break;
    case Qt::Key_Home:
        setCurrentRow(0);
        break;
    // In an empty list this passes -1, which setCurrentRow ignores.
    case Qt::Key_End:
        setCurrentRow(count() - 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        activate(m_current);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        // Leaves before accept() below, so the base class decides what becomes of a key not used
        // here.
        return;
    }
    event->accept();
}

void SwitcherList::mousePressEvent(QMouseEvent* event) {
    // Remembers the row for the release; another button, or a press beside the rows, leaves -1.
    m_pressed = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : -1;
    event->accept();
}

void SwitcherList::mouseMoveEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint());
    // With a button held the selection stays put, so dragging across the rows does not change it.
    if (row >= 0 && row != m_current && event->buttons() == Qt::NoButton) {
        m_current = row; // the pointer selects without scrolling
        viewport()->update();
    }
}

void SwitcherList::mouseReleaseEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint());
    // Only a release on the row that was pressed counts: pressing row 2 and letting go over row 3
    // does nothing. The test for row >= 0 is needed because outside the rows both values are -1
    // and would be equal.
    if (event->button() == Qt::LeftButton && row >= 0 && row == m_pressed) {
        activate(row);
    }
    m_pressed = -1;
}

} // namespace quillary::ui

#pragma once

#include "state/Records.h"
#include "ui/views/projects/DragGeometry.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QStringList>

class QKeyEvent;
class QTimer;
class QVariantAnimation;
class QWidget;

namespace quillary::ui {

class KanbanBoard;
class KanbanCardList;

// Moving a card across the board, with the pointer or the keyboard. A press on a card waits
// until the pointer has gone more than 5 px before it lifts the card (a shorter press opens the
// entry); Space or Enter lifts the focused card. While a card is lifted a copy of it floats
// above the window, the card itself stays dimmed in its column (which makes room for it where it
// would go), and the drop target is the one whose centre lies nearest the copy's. Arrow keys
// carry the copy from target to target; release, Space, Enter or Tab drop it; Escape, a resize
// or the window being hidden put it back. Each step is told to assistive technology.
class BoardDrag final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BoardDrag)

public:
    enum class Phase { Idle, Pending, Dragging, Settling };

    explicit BoardDrag(KanbanBoard* board);
    ~BoardDrag() override;

    Phase phase() const { return m_phase; }
    // A press waiting to become a drag, or a drag under way.
    bool active() const { return m_phase == Phase::Pending || m_phase == Phase::Dragging; }
    bool byKeyboard() const { return m_keyboard; }
    // The card lifted, from the start of the drag until its drop; empty otherwise.
    QString draggedId() const;
    // The drop target the copy is over (a column's or an entry's id), empty when none.
    QString overId() const { return m_overId; }
    // The copy's rectangle in the window's coordinates, and the widget that shows it.
    QRectF copyRect() const { return QRectF(m_copyTopLeft, m_size); }
    QWidget* copy() const;
    // What was said to assistive technology, oldest first.
    const QStringList& announcements() const { return m_announcements; }

    void pointerPress(KanbanCardList* list, int index, QPointF globalPos);
    void pointerMove(QPointF globalPos);
    void pointerRelease(QPointF globalPos);
    // Keys given to a card list: Space or Enter lifts its current card. True when taken.
    bool keyPress(KanbanCardList* list, QKeyEvent* event);
    // Puts the card back, dispatching nothing.
    void cancel();
    // Ends the copy's glide at once.
    void finishSettling();
    // The board's content moved under the copy by (dx, dy) in `list` (or in the board itself
    // when `list` is none).
    void contentScrolled(KanbanCardList* list, int dx, int dy);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start(bool keyboard);
    bool dragKey(QKeyEvent* event);
    void step(drag::Arrow arrow);
    void placeCopy();
    void updateOver(bool announceEveryChange);
    void drop();
    void settle();
    void finish();
    void autoScroll();
    void listen(bool on);
    void announce(const QString& message);
    QString titleOf() const;

    KanbanBoard* m_board;
    Phase m_phase = Phase::Idle;
    bool m_keyboard = false;
    state::EntryPtr m_entry;
    QPointer<KanbanCardList> m_origin;
    QPointF m_pressGlobal;
    QPointF m_lastGlobal;
    drag::Heading m_heading;
    QPointF m_grabOffset; // from the copy's top-left corner to the pointer
    QPointF m_copyTopLeft;
    QSizeF m_size;
    QString m_overId;
    QString m_overColumn;
    QPointer<KanbanCardList> m_anchor; // the list whose scrolling carries a keyboard copy
    QPointF m_boardRemainder;
    qreal m_listRemainder = 0;
    QPointer<KanbanCardList> m_scrolledList;
    QTimer* m_autoScroll;
    QVariantAnimation* m_glide;
    QPointer<KanbanCardList> m_hiddenIn;
    QPointer<QWidget> m_copy;
    QWidget* m_announcer = nullptr;
    QStringList m_announcements;
    bool m_listening = false;
};

} // namespace quillary::ui

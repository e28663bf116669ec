#pragma once

#include "state/Records.h"
#include "ui/views/projects/DragGeometry.h"
#include "ui/views/projects/KanbanBoard.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QStringList>

class QKeyEvent;
class QTimer;
class QVariantAnimation;
class QWidget;

namespace quillary::ui {

class KanbanCardList;

// Moving a card across the board, with the pointer or the keyboard. A press on a card waits
// until the pointer has gone more than 5 px before it lifts the card (a shorter press opens the
// entry); Space lifts the focused card and Enter opens it. While a card is lifted a copy of it
// floats above the window, the card itself stays dimmed in its column (which makes room for it
// where it would go), and the drop target is the column the copy is over, or the nearest of its
// cards (drag::dropTarget). Arrow keys carry the copy from target to target, and the target they
// reach is the one dropped on; release, Space, Enter or Tab drop it, at the place among the
// target column's cards the copy shows; Escape, a resize or the window being hidden put it
// back. A drop where the card was taken from changes nothing. The loose column and its cards
// are targets like the others, so that the copy can rest there, but a drop on them puts the card
// back. Each step is told to assistive technology.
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
    // The place among the target column's cards, counted from 0, that a drop now would give
    // the card; -1 without a target.
    int place() const { return m_place; }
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
    // How much of a change of target or place is told: nothing, a change of column or place,
    // or every step (the arrows).
    enum class Speech { Quiet, OnChange, EveryStep };
    // Settles the target (`chosen`, else the one the arrows chose last for a keyboard drag, else
    // the one under the copy), the card's place there and the gap in its own column.
    void aimAt(std::optional<KanbanBoard::Target> chosen, Speech speech);
    int placeFor(const KanbanBoard::Target& target) const;
    int countAfterDrop(const KanbanBoard::Target& target) const;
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
    KanbanBoard::Target m_target;
    QString m_overId;
    int m_place = -1;
    QString m_spokenColumn; // what the last message about the place said
    int m_spokenPlace = -1;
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

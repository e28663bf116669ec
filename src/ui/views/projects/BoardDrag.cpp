/*
 * Carries one card at a time through the phases Idle, Pending, Dragging and Settling, then back to
 * Idle. A pointer press waits in Pending, while a keyboard lift goes straight to Dragging; both
 * pass through start(), which measures the card and shows the floating copy. Each move, arrow step
 * or scroll then ends in aimAt(), which stores the target and place that drop() later reads.
 * drop() and cancel() hand over to settle(), whose glide ends in finish(), where the drag's state
 * is cleared. Positions of the copy are in window coordinates, and an application-wide event
 * filter is on from the press or lift until the drag is over.
 */
#include "ui/views/projects/BoardDrag.h"

#include "ui/theme/Effects.h"
#include "ui/theme/Styles.h"
#include "ui/views/projects/KanbanBoard.h"
#include "ui/views/projects/KanbanColumn.h"
#include "ui/widgets/DisplayText.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

namespace quillary::ui {

namespace {

constexpr int kGlideMs = 250;
constexpr int kShadow = 14; // room around the copy for its shadow

// The card that follows the drag, floating over the whole window.
class DragCopy final : public QWidget {
public:
    explicit DragCopy(QWidget* window)
        : QWidget(window) {
        // The copy lies under the pointer during a drag, so mouse events have to pass through it
        // to the widgets below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    void setEntry(state::EntryPtr entry) {
        m_entry = std::move(entry);
        update();
    }
    void place(const QRectF& card) {
        // The rectangle is widened to whole pixels, then by the shadow margin that paintEvent
        // takes off again. A 100 by 50 card at (10.5, 20) becomes 101 by 50 at (10, 20), and the
        // widget 129 by 78 at (-4, 6).
        setGeometry(card.toAlignedRect().adjusted(-kShadow, -kShadow, kShadow, kShadow));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_entry) {
            return;
        }
        QPainter painter(this);
        const QRect card = rect().adjusted(kShadow, kShadow, -kShadow, -kShadow);
        painter.setOpacity(0.9);
        theme::paintGlow(painter, QRectF(card).translated(0, 4), KanbanCard::kRadius,
                         QColor(0, 0, 0, 150), kShadow);
        KanbanCard::paintCopy(painter, card, *m_entry);
    }

private:
    state::EntryPtr m_entry;
};

// Where spoken messages come from: an invisible spot of the board whose name is the message.
class Announcer final : public QWidget {
public:
    explicit Announcer(QWidget* parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(0, 0, 1, 1);
        setAccessibleDescription(QStringLiteral("Сообщения о перемещении карточек"));
    }

    void say(const QString& message) {
        // The name is set before the events go out, because it carries the message that they point
        // assistive technology to.
        setAccessibleName(message);
        if (QAccessible::isActive()) {
            QAccessibleEvent changed(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&changed);
            QAccessibleEvent alert(this, QAccessible::Alert);
            QAccessible::updateAccessibility(&alert);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {}
};

std::optional<drag::Arrow> arrowOf(int key) {
    switch (key) {
    case Qt::Key_Up:
        return drag::Arrow::Up;
    case Qt::Key_Down:
        return drag::Arrow::Down;
    case Qt::Key_Left:
        return drag::Arrow::Left;
    case Qt::Key_Right:
        return drag::Arrow::Right;
    default:
        return std::nullopt;
    }
}

// Qt reports Shift+Tab as a key of its own, Key_Backtab. As dragKey takes both Tab keys, they drop
// a carried card instead of moving the focus.
bool isDropKey(int key) {
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter ||
           key == Qt::Key_Tab || key == Qt::Key_Backtab;
}

// Key_Return is the main key and Key_Enter the one on the keypad.
bool isEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The ids of `list`'s cards once `entryId` stands at `place` among them, taken out of its old
// place when it was one of them.
std::vector<std::string> orderAfterDrop(const KanbanCardList& list, const std::string& entryId,
                                        int place) {
    std::vector<std::string> order;
    order.reserve(static_cast<std::size_t>(list.cardCount()) + 1);
    for (int i = 0; i < list.cardCount(); ++i) {
        if (list.card(i)->id != entryId) {
            order.push_back(list.card(i)->id);
        }
    }
    // The place counts positions with the card already taken out, so it may equal the size, which
    // means the end. Moving A to place 2 in A, B, C leaves B, C and gives B, C, A.
    place = std::clamp(place, 0, static_cast<int>(order.size()));
    order.insert(order.begin() + place, entryId);
    return order;
}

// A negative card index means the target is the column itself, so the column's id is given instead
// of an entry's.
QString idOf(const KanbanBoard::Target& target) {
    if (!target.column) {
        return {};
    }
    if (target.card < 0) {
        return QString::fromStdString(target.column->column().id);
    }
    return QString::fromStdString(target.column->list()->card(target.card)->id);
}

} // namespace

BoardDrag::BoardDrag(KanbanBoard* board)
    : QObject(board)
    , m_board(board)
    , m_autoScroll(new QTimer(this))
    , m_glide(new QVariantAnimation(this)) {
    m_autoScroll->setInterval(drag::kAutoScrollIntervalMs);
    connect(m_autoScroll, &QTimer::timeout, this, [this] { autoScroll(); });
    m_glide->setDuration(kGlideMs);
    m_glide->setEasingCurve(theme::standardEase());
    connect(m_glide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Values that arrive outside Settling are ignored, so the glide cannot move a copy that a
        // drag is steering.
        if (m_phase == Phase::Settling) {
            m_copyTopLeft = value.toPointF();
            placeCopy();
        }
    });
    connect(m_glide, &QVariantAnimation::finished, this, [this] { finish(); });
    // Beside the board, not in it: a scroll area shows assistive technology only its viewport
    // and bars, so a spot inside it would never be heard.
    m_announcer = new Announcer(board->parentWidget() != nullptr ? board->parentWidget() : board);
}

BoardDrag::~BoardDrag() {
    listen(false);
    // The copy is a child of the window, not of this object, so it would stay behind if it were
    // not deleted here. If the window was destroyed first the QPointer is null, and deleting null
    // does nothing.
    delete m_copy;
}

QWidget* BoardDrag::copy() const {
    return m_copy;
}

QString BoardDrag::draggedId() const {
    return m_phase == Phase::Dragging && m_entry ? QString::fromStdString(m_entry->id) : QString();
}

QString BoardDrag::titleOf() const {
    return m_entry ? displayTitle(*m_entry) : QString();
}

void BoardDrag::announce(const QString& message) {
    m_announcements << message;
    static_cast<Announcer*>(m_announcer)->say(message);
}

void BoardDrag::pointerPress(KanbanCardList* list, int index, QPointF globalPos) {
    // A press during the glide ends it at once, which brings the phase back to Idle and lets the
    // new press count. A press while another is pending or a card is carried is ignored by the
    // next check.
    if (m_phase == Phase::Settling) {
        finishSettling();
    }
    if (m_phase != Phase::Idle || index < 0 || index >= list->cardCount()) {
        return;
    }
    m_phase = Phase::Pending;
    m_keyboard = false;
    m_origin = list;
    // The entry is kept rather than its index, because the list can change before the drag starts;
    // start() and pointerRelease() look the index up again by id.
    m_entry = list->card(index);
    m_pressGlobal = globalPos;
    m_lastGlobal = globalPos;
    m_heading = {};
    // Listening starts with the press, not the lift, so that Escape or a resize can call off a
    // drag that is still pending.
    listen(true);
}

void BoardDrag::pointerMove(QPointF globalPos) {
    if (m_phase == Phase::Pending && !m_keyboard) {
        if (!drag::pastActivation(m_pressGlobal, globalPos)) {
            return;
        }
        start(false);
    }
    // The move that passes the threshold goes on from here as an ordinary move. The phase is
    // tested again because start() falls back to Idle when the card is no longer in its list.
    if (m_phase != Phase::Dragging || m_keyboard) {
        return;
    }
    m_heading = drag::nextHeading(m_heading, m_lastGlobal, globalPos);
    m_lastGlobal = globalPos;
    QWidget* top = m_board->window();
    // mapFromGlobal is given a whole point, so the fraction lost in rounding is added back. With
    // the window's left edge at 100, a pointer at x = 200.6 rounds to 201, maps to 101 and gets
    // -0.4 back, which gives 100.6.
    m_copyTopLeft = QPointF(top->mapFromGlobal(globalPos.toPoint())) +
                    (globalPos - globalPos.toPoint()) - m_grabOffset;
    placeCopy();
    aimAt(std::nullopt, Speech::OnChange);
    if (!m_autoScroll->isActive()) {
        m_autoScroll->start();
    }
}

void BoardDrag::pointerRelease(QPointF) {
    if (m_keyboard) {
        return;
    }
    if (m_phase == Phase::Pending) {
        // A press that did not travel far enough is a press of the card.
        m_phase = Phase::Idle;
        listen(false);
        // Both are held locally because activate() runs last, when the drag is already idle and
        // m_entry is cleared; whatever it opens then finds no drag pending.
        const state::EntryPtr entry = m_entry;
        KanbanCardList* list = m_origin;
        m_entry.reset();
        if (list && entry) {
            list->activate(list->indexOf(entry->id));
        }
        return;
    }
    if (m_phase == Phase::Dragging) {
        drop();
    }
}

bool BoardDrag::keyPress(KanbanCardList* list, QKeyEvent* event) {
    if (m_phase == Phase::Dragging) {
        return dragKey(event);
    }
    if (m_phase != Phase::Idle && m_phase != Phase::Settling) {
        return false;
    }
    const int key = event->key();
    if (key != Qt::Key_Space && !isEnter(key)) {
        return false;
    }
    // Repeats are taken but do nothing. Otherwise a Space still held down after dropping a card
    // would lift it again.
    if (event->isAutoRepeat() || list->currentIndex() < 0) {
        return true;
    }
    // The old drag has to be finished before the fields are filled below, since finish() clears
    // m_entry and m_origin.
    if (m_phase == Phase::Settling) {
        finishSettling();
    }
    event->accept();
    if (isEnter(key)) {
        // Enter opens the card, as a press does; Space lifts it.
        list->activate(list->currentIndex());
        return true;
    }
    m_keyboard = true;
    m_origin = list;
    m_entry = list->card(list->currentIndex());
    // Scrolling comes before start(), which measures where the card stands in the window. The
    // phase is still Idle here, so contentScrolled() ignores these scrolls.
    list->ensureVisible(list->currentIndex(), false);
    m_board->revealRect(m_board->cardWindowRect(m_entry->id));
    // Turned on before start(), because start() turns it off again when the card cannot be lifted.
    listen(true);
    start(true);
    return true;
}

void BoardDrag::start(bool keyboard) {
    KanbanCardList* list = m_origin;
    // The card may have left the list, or the list itself may be gone, since the press; the drag
    // then ends before anything is shown.
    const int index = list && m_entry ? list->indexOf(m_entry->id) : -1;
    if (index < 0) {
        m_phase = Phase::Idle;
        listen(false);
        return;
    }
    m_keyboard = keyboard;
    m_phase = Phase::Dragging;
    QWidget* top = m_board->window();
    const QRect local = list->cardRect(index);
    // cardRect() is relative to the list's viewport, so the viewport's offset in the window is
    // added.
    const QRectF home(QRectF(local).translated(list->viewport()->mapTo(top, QPoint())));
    m_size = home.size();
    m_copyTopLeft = home.topLeft();
    if (!keyboard) {
        // Measured from the press, not from the pointer's present position, so the card keeps the
        // point by which it was grabbed. Pressed at (130, 215) with its corner at (100, 200), the
        // offset is (30, 15), and a pointer at (140, 215) puts the corner at (110, 200).
        m_grabOffset = QPointF(top->mapFromGlobal(m_pressGlobal.toPoint())) +
                       (m_pressGlobal - m_pressGlobal.toPoint()) - home.topLeft();
    }
    m_boardRemainder = {};
    m_listRemainder = 0;
    m_anchor = keyboard ? list : nullptr;
    // One copy serves drag after drag, hidden in between. It is made anew only when there is none
    // yet or the board now belongs to another window.
    if (!m_copy || m_copy->parentWidget() != top) {
        delete m_copy;
        m_copy = new DragCopy(top);
    }
    auto* copy = static_cast<DragCopy*>(m_copy.data());
    copy->setEntry(m_entry);
    placeCopy();
    copy->show();
    copy->raise();
    list->setDragged(index);
    m_target = {};
    m_overId.clear();
    m_place = -1;
    // The message is said whole: where the card hovers is told from the next step on.
    announce(keyboard ? QStringLiteral("Карточка «%1» поднята. Стрелки — переместить, Пробел или "
                                       "Enter — опустить, Escape — отменить.")
                            .arg(titleOf())
                      : QStringLiteral("Карточка «%1» поднята.").arg(titleOf()));
    // The quiet call still records the column and place as spoken, so the first pointer moves over
    // the starting place are not announced. A keyboard drag starts with the card itself as target,
    // which gives its own index as the place and opens no gap.
    aimAt(keyboard ? std::optional(KanbanBoard::Target{list->column(), index}) : std::nullopt,
          Speech::Quiet);
}

bool BoardDrag::dragKey(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        cancel();
        return true;
    }
    // In a pointer drag only Escape is taken; other keys go on to the widget they were meant for.
    if (!m_keyboard) {
        return false;
    }
    if (const auto arrow = arrowOf(key)) {
        step(*arrow);
        return true;
    }
    if (isDropKey(key)) {
        // The Space that lifted the card repeats while it is held, and without this test it would
        // drop the card straight away.
        if (!event->isAutoRepeat()) {
            drop();
        }
        return true;
    }
    return true; // nothing else happens while a card is carried
}

void BoardDrag::step(drag::Arrow arrow) {
    std::vector<drag::Droppable> droppables;
    std::vector<KanbanBoard::Target> targets;
    // The two vectors run in parallel: the index chosen among the droppables picks the matching
    // board target below.
    m_board->gatherTargets(droppables, targets);
    QStringList later;
    if (m_origin && m_entry) {
        for (int i = m_origin->indexOf(m_entry->id) + 1; i < m_origin->cardCount(); ++i) {
            later << QString::fromStdString(m_origin->card(i)->id);
        }
    }
    const auto next = drag::keyboardStep(copyRect(), arrow, droppables, m_overId, later);
    if (!next) {
        return;
    }
    const KanbanBoard::Target& target = targets[static_cast<std::size_t>(next->target)];
    m_copyTopLeft = next->topLeft;
    placeCopy();
    // Resting on a card, the copy rides with that list's scrolling. Resting on a column itself it
    // has no anchor, and only scrolling of the whole board carries it.
    m_anchor = target.card >= 0 ? target.column->list() : nullptr;
    // The target is settled before anything scrolls, because contentScrolled() keeps the stored
    // target of a keyboard drag and would otherwise work with the old one.
    aimAt(target, Speech::EveryStep);
    // Bring the new place into view: the board sideways, the column's list up or down.
    m_board->revealRect(copyRect());
    if (target.card >= 0) {
        KanbanCardList* list = target.column->list();
        // Read after the board's reveal, which can shift the viewport within the window. The list
        // is given the rectangle in its viewport's coordinates, hence the subtraction.
        const QPoint origin = list->viewport()->mapTo(m_board->window(), QPoint());
        list->revealRect(copyRect().translated(-QPointF(origin)).toAlignedRect());
    }
}

void BoardDrag::placeCopy() {
    if (m_copy) {
        static_cast<DragCopy*>(m_copy.data())->place(copyRect());
    }
}

void BoardDrag::aimAt(std::optional<KanbanBoard::Target> chosen, Speech speech) {
    // A keyboard drag without a new choice keeps this target; only its place and the gap are
    // worked out again.
    KanbanBoard::Target target = m_target;
    if (chosen) {
        target = *chosen;
    } else if (!m_keyboard) {
        std::vector<drag::Droppable> droppables;
        std::vector<KanbanBoard::Target> targets;
        m_board->gatherTargets(droppables, targets);
        const int nearest = drag::dropTarget(copyRect(), droppables);
        target = nearest >= 0 ? targets[static_cast<std::size_t>(nearest)] : KanbanBoard::Target{};
    }
    const bool changed = target.column != m_target.column || target.card != m_target.card;
    m_target = target;
    m_overId = idOf(target);
    const int place = placeFor(target);
    // The place can change while the target stays the same, as when the copy slides along a column
    // without being over one of its cards.
    const bool moved = changed || place != m_place;
    m_place = place;
    // The dragged card's own column makes room where the card would go.
    if (m_origin) {
        const bool own = target.column && target.column->list() == m_origin;
        const int from = m_entry ? m_origin->indexOf(m_entry->id) : -1;
        // Passing -1 closes the gap, both when the copy is over another column and when it is back
        // over its starting place. A card taken from place 1 opens a gap at place 3, and none at
        // place 1.
        m_origin->setArrangement(own && place != from ? place : -1);
    }
    // Over no column nothing is said and the last spoken place is kept, so coming back to it with
    // the pointer is not announced again.
    if (!target.column) {
        return;
    }
    const QString column = target.column->title();
    const bool news = column != m_spokenColumn || place != m_spokenPlace;
    // An arrow step is told whenever the target or place changed, even if the message would read
    // the same as the last; pointer moves and scrolls are told only when the column title or place
    // differs from what was last recorded. Quiet gives false in both cases.
    const bool say = speech == Speech::EveryStep ? moved : speech == Speech::OnChange && news;
    m_spokenColumn = column;
    m_spokenPlace = place;
    if (!say) {
        return;
    }
    // The loose column has place -1, which the ordinary message would read out as place 0, so it
    // gets a message without a number.
    if (target.column->isLoose()) {
        announce(QStringLiteral("над столбцом «%1», сюда карточку не опустить").arg(column));
        return;
    }
    announce(QStringLiteral("над столбцом «%1», место %2 из %3")
                 .arg(column, QString::number(place + 1), QString::number(countAfterDrop(target))));
}

int BoardDrag::placeFor(const KanbanBoard::Target& target) const {
    // The loose column takes no drops, so it has no place to give.
    if (!target.column || !m_entry || target.column->isLoose()) {
        return -1;
    }
    KanbanCardList* list = target.column->list();
    // In its own column the card goes into the gap, which opens at the target card's place;
    // the arrows put the copy onto a card, so in another column it goes before that card.
    if (target.card >= 0 && (list == m_origin || m_keyboard)) {
        // In its own column this index is also the card's final place. With A dragged onto C in A,
        // B, C it is 2, and orderAfterDrop() puts A at index 2 of B, C, behind C.
        return target.card;
    }
    const QPointF origin = list->viewport()->mapTo(m_board->window(), QPoint());
    // The dragged card is left out, so the place is counted among the cards it will join, just as
    // orderAfterDrop() counts it. The rectangles are moved into window coordinates to match
    // copyRect().
    std::vector<QRectF> others;
    others.reserve(static_cast<std::size_t>(list->cardCount()));
    for (int i = 0; i < list->cardCount(); ++i) {
        if (list->card(i)->id != m_entry->id) {
            others.push_back(QRectF(list->cardRect(i)).translated(origin));
        }
    }
    return drag::placeAmong(copyRect(), others);
}

int BoardDrag::countAfterDrop(const KanbanBoard::Target& target) const {
    if (!target.column) {
        return 0;
    }
    KanbanCardList* list = target.column->list();
    // A column of 3 cards still has 3 after a move within it, but 4 after taking a card from
    // elsewhere.
    return list->cardCount() + (list == m_origin ? 0 : 1);
}

void BoardDrag::contentScrolled(KanbanCardList* list, int dx, int dy) {
    if (m_phase != Phase::Dragging) {
        return;
    }
    // A carried copy rides with what it sits on; a copy under the pointer stays there.
    if (m_keyboard && (list == nullptr || list == m_anchor)) {
        m_copyTopLeft += QPointF(dx, dy);
        placeCopy();
    }
    // With the pointer still, the content has moved under the copy, so another card or column may
    // now be the target.
    aimAt(std::nullopt, Speech::OnChange);
}

void BoardDrag::drop() {
    m_autoScroll->stop();
    if (!m_keyboard) {
        aimAt(std::nullopt, Speech::Quiet); // where the pointer let go
    }
    // The drop is read into locals before the board is touched, because moving the entry can
    // change the lists. The count in particular adds 1 for a card that has yet to arrive, which
    // would be one too many afterwards.
    const state::EntryPtr entry = m_entry;
    const KanbanBoard::Target target = m_target;
    const int place = m_place;
    KanbanCardList* into = target.column ? target.column->list() : nullptr;
    const bool own = into && into == m_origin;
    const int from = own && entry ? into->indexOf(entry->id) : -1;
    const int count = countAfterDrop(target);
    const auto where = m_board->dropPlace(target);
    std::vector<std::string> order;
    // A place of -1 is clamped to 0 here, but that order goes unused, as the check on the place
    // returns first.
    if (into && entry) {
        order = orderAfterDrop(*into, entry->id, place);
    }
    if (m_origin) {
        m_origin->setDragged(-1);
    }
    // Set before the entry is moved: contentScrolled() and the resize handling act only on a drag
    // under way, so changes caused by the move cannot re-aim or cancel it.
    m_phase = Phase::Settling;
    if (!where || !entry || place < 0) {
        announce(target.column && target.column->isLoose()
                     ? QStringLiteral("Карточка «%1» не перемещена: в столбец «%2» карточку не "
                                      "опустить.")
                           .arg(titleOf(), target.column->title())
                     : QStringLiteral("Карточка «%1» не перемещена: под ней нет столбца.")
                           .arg(titleOf()));
        settle();
        return;
    }
    const auto* column = m_board->column(where->second);
    const QString columnTitle = column ? column->title() : target.column->title();
    const QString at = QString::number(place + 1);
    if (own && place == from) {
        // Put down where it was taken from: nothing changes, nothing is written.
        announce(QStringLiteral("Карточка «%1» осталась в столбце «%2», место %3 из %4")
                     .arg(titleOf(), columnTitle, at, QString::number(count)));
        settle();
        return;
    }
    m_board->moveEntry(entry->id, where->first, where->second, std::move(order));
    announce(QStringLiteral("Карточка «%1» перемещена в столбец «%2», место %3 из %4")
                 .arg(titleOf(), columnTitle, at, QString::number(count)));
    // settle() asks the board where the card stands, so it has to follow moveEntry() for the copy
    // to glide to the new place.
    settle();
}

void BoardDrag::cancel() {
    // Nothing has been lifted or announced yet, so there is no copy to bring back and nothing to
    // say.
    if (m_phase == Phase::Pending) {
        m_phase = Phase::Idle;
        m_entry.reset();
        listen(false);
        return;
    }
    if (m_phase != Phase::Dragging) {
        return;
    }
    m_autoScroll->stop();
    if (m_origin) {
        m_origin->setDragged(-1);
    }
    m_phase = Phase::Settling;
    announce(QStringLiteral("Карточка «%1»: перемещение отменено.").arg(titleOf()));
    settle();
}

void BoardDrag::settle() {
    // The copy glides to where the card now stands, which stays empty until it arrives.
    QRectF home = m_entry ? m_board->cardWindowRect(m_entry->id) : QRectF();
    int index = -1;
    KanbanCardList* list = m_entry ? m_board->listOf(m_entry->id, &index) : nullptr;
    if (list) {
        // The real card is hidden while the copy glides towards it, so that it is not seen twice.
        // m_hiddenIn remembers the list for finish(), which shows the card again.
        list->setHiddenEntry(list->card(index).get());
        m_hiddenIn = list;
        if (m_keyboard) {
            // The keyboard stays with the card in its new place.
            list->setFocus(Qt::OtherFocusReason);
            list->setCurrentIndex(index);
            // Making the card current can scroll the list, so the end of the glide is measured
            // again.
            home = m_board->cardWindowRect(m_entry->id);
        }
    }
    // Without a card on the board or a visible copy there is nothing to glide, and the drag ends
    // at once.
    if (home.isNull() || !m_copy || !m_copy->isVisible()) {
        finish();
        return;
    }
    m_glide->stop();
    m_glide->setStartValue(m_copyTopLeft);
    m_glide->setEndValue(home.topLeft());
    m_glide->start();
}

void BoardDrag::finishSettling() {
    if (m_phase == Phase::Settling) {
        // Stopping an animation early does not emit finished, so finish() has to be called
        // directly.
        m_glide->stop();
        finish();
    }
}

void BoardDrag::finish() {
    if (m_phase == Phase::Idle) {
        return;
    }
    m_glide->stop();
    m_autoScroll->stop();
    if (m_copy) {
        m_copy->hide();
    }
    // Undoes the hiding from settle(); without it the card would stay invisible in its list.
    if (m_hiddenIn) {
        m_hiddenIn->setHiddenEntry(nullptr);
    }
    m_hiddenIn = nullptr;
    m_phase = Phase::Idle;
    m_entry.reset();
    m_origin = nullptr;
    m_anchor = nullptr;
    m_target = {};
    m_overId.clear();
    m_place = -1;
    m_spokenColumn.clear();
    m_spokenPlace = -1;
    listen(false);
}

void BoardDrag::autoScroll() {
    if (m_phase != Phase::Dragging || m_keyboard) {
        m_autoScroll->stop();
        return;
    }
    QWidget* top = m_board->window();
    // A pointer held still near an edge sends no moves, so each tick uses the last known position
    // and the scrolling goes on. The fraction is restored as in pointerMove().
    const QPointF pointer = QPointF(top->mapFromGlobal(m_lastGlobal.toPoint())) +
                            (m_lastGlobal - m_lastGlobal.toPoint());
    // Lists are scrolled only vertically and pass no horizontal bar, which gives a horizontal
    // range of 0 to 0.
    auto positionOf = [](QScrollBar* h, QScrollBar* v) {
        drag::ScrollPosition p;
        p.value = QPointF(h ? h->value() : 0, v->value());
        p.minimum = QPointF(h ? h->minimum() : 0, v->minimum());
        p.maximum = QPointF(h ? h->maximum() : 0, v->maximum());
        return p;
    };
    // The board sideways and up or down.
    const QPointF boardStep = drag::autoScrollStep(
        m_board->areaWindowRect(), pointer, m_heading,
        positionOf(m_board->horizontalScrollBar(), m_board->verticalScrollBar()));
    // Scroll bars take whole numbers, so the fraction is carried to the next tick. Steps of 0.4
    // add up to 0.4, 0.8 and 1.2; the third scrolls by 1 and keeps 0.2. The cast cuts towards
    // zero, so negative steps work the same way.
    m_boardRemainder += boardStep;
    const int bx = static_cast<int>(m_boardRemainder.x());
    const int by = static_cast<int>(m_boardRemainder.y());
    m_boardRemainder -= QPointF(bx, by);
    if (bx != 0) {
        m_board->horizontalScrollBar()->setValue(m_board->horizontalScrollBar()->value() + bx);
    }
    if (by != 0) {
        m_board->verticalScrollBar()->setValue(m_board->verticalScrollBar()->value() + by);
    }
    // The column list under the pointer, up or down.
    KanbanCardList* under = nullptr;
    // The viewports are measured after the board has scrolled, so the list found is the one under
    // the pointer now.
    for (auto* column : m_board->columns()) {
        KanbanCardList* list = column->list();
        const QRectF area(QRect(list->viewport()->mapTo(top, QPoint()), list->viewport()->size()));
        if (area.contains(pointer)) {
            under = list;
            const QPointF listStep = drag::autoScrollStep(
                area, pointer, m_heading, positionOf(nullptr, list->verticalScrollBar()));
            // A fraction left over from one list is not carried into another.
            if (under != m_scrolledList) {
                m_scrolledList = under;
                m_listRemainder = 0;
            }
            m_listRemainder += listStep.y();
            const int ly = static_cast<int>(m_listRemainder);
            m_listRemainder -= ly;
            if (ly != 0) {
                list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + ly);
            }
            break;
        }
    }
}

void BoardDrag::listen(bool on) {
    // Callers may ask for the state that already holds, as finish() does after other steps; the
    // filter is changed only when the state does.
    if (on == m_listening) {
        return;
    }
    m_listening = on;
    if (on) {
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
    }
}

bool BoardDrag::eventFilter(QObject* watched, QEvent* event) {
    QWidget* top = m_board->window();
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Hide:
        // The board's geometry changed under the drag: it is put back.
        if (watched == top && active()) {
            cancel();
        }
        break;
    // Switching to another window does not end the drag, unlike hiding or resizing this one.
    case QEvent::WindowDeactivate:
        break;
    case QEvent::KeyPress:
        if (m_phase == Phase::Dragging) {
            return dragKey(static_cast<QKeyEvent*>(event));
        }
        if (m_phase == Phase::Pending && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            cancel();
            return true;
        }
        break;
    case QEvent::ShortcutOverride:
        // Once this event is accepted, Qt delivers the key as an ordinary KeyPress, which the case
        // above passes to dragKey().
        if (m_phase == Phase::Dragging) {
            event->accept(); // keys go to the drag, not to shortcuts
            return true;
        }
        break;
    case QEvent::ContextMenu:
        if (m_phase == Phase::Dragging) {
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A press while a card is carried by the keyboard does not also press something.
        if (m_phase == Phase::Dragging && m_keyboard) {
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

} // namespace quillary::ui

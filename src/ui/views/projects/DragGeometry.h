#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The geometry behind dragging cards on the kanban board: when a press becomes a drag, which
// drop target the drag copy is over, where an arrow key sends the copy, and how fast an area
// scrolls while the pointer rests near its edge. Pure functions of rectangles and points in one
// shared coordinate system (y grows downwards), so the board's widgets only gather rectangles and
// apply the answers.
namespace quillary::ui::drag {

// A drop target of the board: a column or a card, named by the column's or the entry's id.
// Lists of them hold only targets whose rectangle is known, in the order the targets were
// registered; that order settles ties.
struct Droppable {
    QString id;
    QRectF rect;
    // For a card, the index in the same list of the column it stands in; -1 for a column.
    int column = -1;
};

// How far the pointer may wander from where it was pressed before the press becomes a drag.
inline constexpr qreal kActivationDistance = 5.0;

// True once `now` lies more than kActivationDistance from `pressed`, measured in a straight line
// (not per axis). A move of exactly that distance is still a press.
bool pastActivation(QPointF pressed, QPointF now);

// The target whose rectangle's centre lies nearest, in a straight line, to the centre of
// `dragged` (the drag copy's rectangle), however far that is; among equal distances the first
// in the list. -1 for an empty list.
int closestCenter(const QRectF& dragged, const std::vector<Droppable>& droppables);

// The target a drop would go to. While the centre of `dragged` lies inside a column's rectangle
// only that column and its cards compete, by closestCenter: a tall or empty column whose own
// centre is far away still takes what is dropped into it, rather than a neighbour's card whose
// centre happens to lie nearer. Outside every column all targets compete. -1 for an empty list.
int dropTarget(const QRectF& dragged, const std::vector<Droppable>& droppables);

// The place a drop at `copy` takes among a column's cards: the number of `cards` (the column's
// rectangles of the cards other than the dragged one, top to bottom) whose centre lies above
// the copy's centre. So a copy over the upper half of a card goes before it, over the lower
// half after it, and below the last card at the end.
int placeAmong(const QRectF& copy, const std::vector<QRectF>& cards);

// The target nearest to `copy` by corners: the mean of the distances between the four pairs of
// corresponding corners (top-left to top-left and so on), compared after rounding to four
// decimal places; among equal means the first in the list. When the nearest is `currentId` (the
// target the copy is over now) and the list holds another target, the next nearest is returned
// instead, so that a key press always gets the copy somewhere new. -1 for an empty list.
int closestCorners(const QRectF& copy, const std::vector<Droppable>& droppables,
                   const QString& currentId = QString());

enum class Arrow { Up, Down, Left, Right };

// Where one arrow key press sends the drag copy.
struct KeyboardStep {
    int target = -1; // index into the droppables the copy now goes to
    QPointF topLeft; // the copy's new top-left corner
};

// One arrow key press during a keyboard drag. The candidates are the targets lying in the
// arrow's direction, judged by their top edge against the copy's top for Up and Down and by
// their left edge against the copy's left for Left and Right, strictly; the caller passes every
// target the copy may rest on, one that refuses drops included. Among them closestCorners picks
// the target, skipping `currentId` as it does. The copy's top-left corner goes onto the
// target's; for a target among `laterInColumn` (the ids of the cards standing after the dragged
// card in its own column) the copy instead keeps the target's left edge and sits so that both
// bottom edges meet. Nothing when no target lies that way: the copy stays.
std::optional<KeyboardStep> keyboardStep(const QRectF& copy, Arrow arrow,
                                         const std::vector<Droppable>& droppables,
                                         const QString& currentId,
                                         const QStringList& laterInColumn = {});

// Which way the pointer last went along each axis during the drag: -1 towards smaller
// coordinates (left, up), +1 towards larger ones, 0 when it has not moved along that axis yet.
struct Heading {
    int x = 0;
    int y = 0;
};

// The heading after the pointer moved from `from` to `to`; an axis without movement keeps its
// previous direction, so a purely sideways move near the bottom edge keeps scrolling down.
Heading nextHeading(Heading previous, QPointF from, QPointF to);

// A scroll area's offsets with their limits, per axis (x horizontal, y vertical).
struct ScrollPosition {
    QPointF value;
    QPointF minimum;
    QPointF maximum;
};

inline constexpr int kAutoScrollIntervalMs = 5;
inline constexpr qreal kAutoScrollBand = 0.2;     // share of the area's width or height
inline constexpr qreal kAutoScrollMaxStep = 10.0; // px per interval, reached at the very edge

// The change of `scroll` for one auto-scroll interval while the pointer is at `pointer` over
// `area` (the visible rectangle of a column's card list or of the board). Along each axis the
// area scrolls only when the pointer lies within the outer band at one edge and `heading` points
// towards that edge; the step grows linearly from 0 at the band's inner border to
// kAutoScrollMaxStep at the edge. A pointer outside `area` scrolls nothing. The step is
// fractional (the caller keeps the remainder between intervals) and never takes the offsets
// past their limits.
QPointF autoScrollStep(const QRectF& area, QPointF pointer, Heading heading,
                       const ScrollPosition& scroll);

} // namespace quillary::ui::drag

/*
 * Answers the geometric questions of a card drag with free functions that keep no state between
 * calls. Pointer drags go through dropTarget, which compares centres and falls back on
 * closestCenter, while keyboard steps filter targets by direction and then rank them by corner
 * distance. Targets are passed around as indices into the caller's list, so that list must not
 * change between asking and using an answer. Auto-scrolling treats the horizontal and vertical
 * axes as two independent runs of the same calculation.
 */
#include "ui/views/projects/DragGeometry.h"

#include <QLineF>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace quillary::ui::drag {
namespace {

qreal distance(QPointF a, QPointF b) {
    return QLineF(a, b).length();
}

// The mean corner distance in whole ten-thousandths, so that two targets whose means agree to
// four decimal places compare equal instead of being told apart by rounding noise.
long long cornerScore(const QRectF& a, const QRectF& b) {
    const qreal sum = distance(a.topLeft(), b.topLeft()) + distance(a.topRight(), b.topRight()) +
                      distance(a.bottomLeft(), b.bottomLeft()) +
                      distance(a.bottomRight(), b.bottomRight());
    // A copy of equal size shifted by (3, 4) has four distances of 5, so the score is 50000. Means
    // of 5.00001 and 5.00003 both round to 50000 as well and count as a tie.
    return std::llround(sum / 4 * 10000);
}

// `indices` into `droppables`, nearest to `copy` by corners first; equal scores keep the order
// they came in, which is the order of registration.
std::vector<int> rankByCorners(const QRectF& copy, const std::vector<Droppable>& droppables,
                               std::vector<int> indices) {
    // Scores are stored by droppable index, not by position in `indices`. Slots of targets that
    // are not candidates stay 0, but the sort never reads them.
    std::vector<long long> scores(droppables.size());
    for (int i : indices) {
        scores[i] = cornerScore(copy, droppables[i].rect);
    }
    std::stable_sort(indices.begin(), indices.end(),
                     [&](int a, int b) { return scores[a] < scores[b]; });
    return indices;
}

// Gives -1 only when there are no candidates. With ranked indices {4, 1} and droppable 4 being the
// current one, the answer is 1; if 4 is the sole candidate it is returned even though it is
// current.
int nearestByCorners(const QRectF& copy, const std::vector<Droppable>& droppables,
                     std::vector<int> indices, const QString& currentId) {
    const std::vector<int> ranked = rankByCorners(copy, droppables, std::move(indices));
    if (ranked.empty()) {
        return -1;
    }
    if (ranked.size() > 1 && droppables[ranked[0]].id == currentId) {
        return ranked[1];
    }
    return ranked[0];
}

// The comparisons are strict, so a target whose top equals the copy's top lies neither up nor
// down. That keeps a target the copy is already aligned with out of the candidates on that axis.
bool liesTowards(Arrow arrow, const QRectF& copy, const QRectF& target) {
    switch (arrow) {
    case Arrow::Up:
        return target.top() < copy.top();
    case Arrow::Down:
        return target.top() > copy.top();
    case Arrow::Left:
        return target.left() < copy.left();
    case Arrow::Right:
        return target.left() > copy.left();
    }
    return false;
}

int sign(qreal value) {
    return (value > 0) - (value < 0);
}

// One axis of the area under the pointer, with the scroll offset along it.
struct Axis {
    qreal pointer;
    qreal low; // the area's edges
    qreal high;
    int heading;
    qreal value; // the scroll offset and its limits
    qreal minimum;
    qreal maximum;
};

// The signed scroll change along one axis. With edges 0 and 500 the band is 100, so a pointer at
// 450 heading forwards gives 10 * 50 / 100 = 5; if only 3 remain before the maximum, the result is
// 3.
qreal axisStep(const Axis& axis) {
    const qreal band = (axis.high - axis.low) * kAutoScrollBand;
    // An area without extent has no band, and the divisions below would otherwise divide by zero.
    if (band <= 0) {
        return 0;
    }
    if (axis.heading > 0 && axis.pointer >= axis.high - band) {
        const qreal step = kAutoScrollMaxStep * (axis.pointer - (axis.high - band)) / band;
        // The inner max keeps the upper bound from dropping below 0 when the offset is already
        // past its limit, because std::clamp requires ordered bounds.
        return std::clamp(step, qreal(0), std::max(qreal(0), axis.maximum - axis.value));
    }
    if (axis.heading < 0 && axis.pointer <= axis.low + band) {
        const qreal step = kAutoScrollMaxStep * (axis.low + band - axis.pointer) / band;
        return -std::clamp(step, qreal(0), std::max(qreal(0), axis.value - axis.minimum));
    }
    return 0;
}

} // namespace

bool pastActivation(QPointF pressed, QPointF now) {
    return distance(pressed, now) > kActivationDistance;
}

int closestCenter(const QRectF& dragged, const std::vector<Droppable>& droppables) {
    int best = -1;
    qreal bestDistance = 0;
    for (int i = 0; i < int(droppables.size()); ++i) {
        const qreal d = distance(dragged.center(), droppables[i].rect.center());
        // The negative `best` admits the first target whatever its distance; after that only a
        // strictly smaller distance replaces it, which leaves ties with the earlier one.
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

int dropTarget(const QRectF& dragged, const std::vector<Droppable>& droppables) {
    const QPointF centre = dragged.center();
    for (int c = 0; c < int(droppables.size()); ++c) {
        // Cards are passed over here because only a column can claim the drop. If column
        // rectangles overlap, the first in the list that holds the centre wins.
        if (droppables[c].column >= 0 || !droppables[c].rect.contains(centre)) {
            continue;
        }
        int best = -1;
        qreal bestDistance = 0;
        for (int i = 0; i < int(droppables.size()); ++i) {
            // The column competes alongside its own cards, so `best` is set even when the column
            // is empty.
            if (i != c && droppables[i].column != c) {
                continue;
            }
            const qreal d = distance(centre, droppables[i].rect.center());
            if (best < 0 || d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        return best;
    }
    return closestCenter(dragged, droppables);
}

// With card centres at 50, 150 and 250, a copy centred at 160 gets place 2. A card centred exactly
// level with the copy is not counted, so the copy goes before it.
int placeAmong(const QRectF& copy, const std::vector<QRectF>& cards) {
    const qreal middle = copy.center().y();
    return static_cast<int>(std::count_if(cards.begin(), cards.end(), [&](const QRectF& card) {
        return card.center().y() < middle;
    }));
}

int closestCorners(const QRectF& copy, const std::vector<Droppable>& droppables,
                   const QString& currentId) {
    std::vector<int> all(droppables.size());
    std::iota(all.begin(), all.end(), 0);
    return nearestByCorners(copy, droppables, std::move(all), currentId);
}

std::optional<KeyboardStep> keyboardStep(const QRectF& copy, Arrow arrow,
                                         const std::vector<Droppable>& droppables,
                                         const QString& currentId,
                                         const QStringList& laterInColumn) {
    std::vector<int> candidates;
    for (int i = 0; i < int(droppables.size()); ++i) {
        if (liesTowards(arrow, copy, droppables[i].rect)) {
            candidates.push_back(i);
        }
    }
    const int target = nearestByCorners(copy, droppables, std::move(candidates), currentId);
    if (target < 0) {
        return std::nullopt;
    }
    const Droppable& chosen = droppables[target];
    // For a copy 60 high and a target spanning 200 to 300, the copy's top becomes 240 here,
    // against 200 in the ordinary case below.
    if (laterInColumn.contains(chosen.id)) {
        return KeyboardStep{target,
                            QPointF(chosen.rect.left(), chosen.rect.bottom() - copy.height())};
    }
    return KeyboardStep{target, chosen.rect.topLeft()};
}

Heading nextHeading(Heading previous, QPointF from, QPointF to) {
    const QPointF moved = to - from;
    return {moved.x() != 0 ? sign(moved.x()) : previous.x,
            moved.y() != 0 ? sign(moved.y()) : previous.y};
}

QPointF autoScrollStep(const QRectF& area, QPointF pointer, Heading heading,
                       const ScrollPosition& scroll) {
    // A pointer exactly on an edge still counts as inside, which is where the step reaches its
    // maximum.
    if (pointer.x() < area.left() || pointer.x() > area.right() || pointer.y() < area.top() ||
        pointer.y() > area.bottom()) {
        return {};
    }
    const Axis horizontal{pointer.x(),      area.left(),        area.right(),      heading.x,
                          scroll.value.x(), scroll.minimum.x(), scroll.maximum.x()};
    const Axis vertical{pointer.y(),      area.top(),         area.bottom(),     heading.y,
                        scroll.value.y(), scroll.minimum.y(), scroll.maximum.y()};
    return {axisStep(horizontal), axisStep(vertical)};
}

} // namespace quillary::ui::drag

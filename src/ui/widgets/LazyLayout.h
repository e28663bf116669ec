#pragma once

#include <QScrollBar>
#include <QSignalBlocker>
#include <cstddef>
#include <vector>

namespace quillary::ui::painted {

// Measures what lies near the viewport of a list whose items count at an estimated height until
// measured: the items from `reach` px above the viewport to `reach` px below it, again and again
// while measuring moves them, keeping the item at the viewport's top where it was on screen.
//
// `tops` holds each item's top in content coordinates (kept up to date by `relayout`);
// `itemAt(y)` is the item at content height y; `measure(item)` measures an item not measured
// yet and says whether it did; `relayout()` places the items and sizes the scroll bar anew;
// `stop()` ends the passes early.
template <typename ItemAt, typename Measure, typename Relayout, typename Stop>
void measureNearViewport(QScrollBar* bar, int viewportHeight, int reach,
                         const std::vector<int>& tops, ItemAt itemAt, Measure measure,
                         Relayout relayout, Stop stop) {
    const auto topOf = [&tops](int item) { return tops[static_cast<std::size_t>(item)]; };
    for (int pass = 0; pass < 16 && !stop(); ++pass) {
        const int scroll = bar->value();
        const int anchor = itemAt(scroll);
        const int offset = scroll - topOf(anchor);
        bool measured = false;
        const int last = itemAt(scroll + viewportHeight + reach);
        for (int item = itemAt(scroll - reach); item <= last; ++item) {
            measured = measure(item) || measured;
        }
        if (!measured) {
            break;
        }
        relayout();
        const QSignalBlocker blocker(bar);
        bar->setValue(topOf(anchor) + offset);
    }
}

// The `measure` of a list of rows that carry a `measured` flag: each row is measured once.
template <typename Rows, typename MeasureRow>
auto measuringOnce(Rows& rows, MeasureRow measureRow) {
    return [&rows, measureRow](int r) {
        auto& row = rows[static_cast<std::size_t>(r)];
        if (row.measured) {
            return false;
        }
        measureRow(row);
        return true;
    };
}

template <typename ItemAt, typename Measure, typename Relayout>
void measureNearViewport(QScrollBar* bar, int viewportHeight, int reach,
                         const std::vector<int>& tops, ItemAt itemAt, Measure measure,
                         Relayout relayout) {
    measureNearViewport(bar, viewportHeight, reach, tops, itemAt, measure, relayout,
                        [] { return false; });
}

} // namespace quillary::ui::painted

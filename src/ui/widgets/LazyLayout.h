#pragma once

#include <QScrollBar>
#include <QSignalBlocker>

namespace quillary::ui::painted {

// Measures what lies near the viewport of a list whose items count at an estimated height until
// measured: the items from `reach` px above the viewport to `reach` px below it, again and again
// while measuring moves them, keeping the item at the viewport's top where it was on screen.
//
// `itemAt(y)` is the item at content height y, `topOf(item)` its top; `measure(first, last)`
// measures the unmeasured items of that range and says whether there were any; `relayout()`
// places the items and sizes the scroll bar anew; `stop()` ends the passes early.
template <typename ItemAt, typename TopOf, typename Measure, typename Relayout, typename Stop>
void measureNearViewport(QScrollBar* bar, int viewportHeight, int reach, ItemAt itemAt,
                         TopOf topOf, Measure measure, Relayout relayout, Stop stop) {
    for (int pass = 0; pass < 16 && !stop(); ++pass) {
        const int scroll = bar->value();
        const int anchor = itemAt(scroll);
        const int offset = scroll - topOf(anchor);
        if (!measure(itemAt(scroll - reach), itemAt(scroll + viewportHeight + reach))) {
            break;
        }
        relayout();
        const QSignalBlocker blocker(bar);
        bar->setValue(topOf(anchor) + offset);
    }
}

template <typename ItemAt, typename TopOf, typename Measure, typename Relayout>
void measureNearViewport(QScrollBar* bar, int viewportHeight, int reach, ItemAt itemAt,
                         TopOf topOf, Measure measure, Relayout relayout) {
    measureNearViewport(bar, viewportHeight, reach, itemAt, topOf, measure, relayout,
                        [] { return false; });
}

} // namespace quillary::ui::painted

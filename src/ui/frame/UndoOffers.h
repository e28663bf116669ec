#pragma once

#include "state/Store.h"

#include <QString>

namespace quillary::ui {

// What the toast says of a change that can be taken back with "Отменить", where no view says it
// itself: the trash emptied, a card moved into «…», a column removed and how many cards it left;
// nothing for a change no toast offers to undo.
QString undoOfferText(const state::AppProvider::HistoryChange& change,
                      const state::AppProvider& store);

} // namespace quillary::ui

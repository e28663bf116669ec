#pragma once

#include "state/Synchroniser.h"

#include <QString>

namespace quillary::ui {

// What the window says of files the start-up load could not trust and kept in the data folder:
// the copy of the journal it could not read (or that was another kind of file), and a change
// log it could read only in part, that was written for another copy, or that was empty.
QString keptAsideNotice(const state::Synchroniser::KeptAside& kept);

// The notice for an unreadable copy alone.
QString keptCopyNotice(const QString& file, bool journalEmpty);

} // namespace quillary::ui

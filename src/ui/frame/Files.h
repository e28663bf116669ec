#pragma once

#include "state/Exchange.h"

#include <QString>

namespace quillary::ui {

// The user's Downloads folder: $XDG_DOWNLOAD_DIR, else ~/Downloads (the platform's own on
// other systems).
QString downloadsFolder();

// Saves an export in `folder` under its suggested name, never over an existing file: " (1)",
// " (2)", … go before the extension, as browsers do. Gives the path written, or an empty text.
QString saveExport(const state::ExportFile& file, const QString& folder);

} // namespace quillary::ui

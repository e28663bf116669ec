#pragma once

#include <QFont>

namespace quillary::ui::theme {

enum class Family { Sans, Mono };

// Registers the fonts carried inside the program ("Inter", "JetBrains Mono"); once per run,
// before the first widget; the sans family becomes the default font. Without them the platform's
// interface font and a generic monospace
// face stand in, at the same sizes.
void loadFonts();

// A font of `family` at `pixelSize` and `weight` (400 normal, 500 medium, 600 semibold, 700 bold).
QFont font(Family family, int pixelSize, int weight = 400);

// Letter spacing: wider is 0.05 em, widest 0.1 em.
QFont wider(QFont font);
QFont widest(QFont font);

} // namespace quillary::ui::theme

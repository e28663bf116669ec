/*
 * Registers the files under the font resource folder and builds the theme's fonts, sized in
 * pixels. loadFonts() sets the application's default through font(), so the QGuiApplication must
 * exist by then; wider() and widest() take a font by value and return a spaced copy.
 */
#include "ui/theme/Fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>

namespace quillary::ui::theme {

void loadFonts() {
    static const bool loaded = [] {
        const QDir fonts(QStringLiteral(":/fonts"));
        for (const QString& file : fonts.entryList(QDir::Files)) {
            QFontDatabase::addApplicationFont(fonts.filePath(file));
        }
        // Whatever sets no font of its own shows in the sans family at the base size.
        QGuiApplication::setFont(font(Family::Sans, 16));
        return true;
    }();
    (void)loaded;
}

QFont font(Family family, int pixelSize, int weight) {
    QFont f;
    if (family == Family::Mono) {
        f.setFamilies({QStringLiteral("JetBrains Mono"), QStringLiteral("monospace")});
        f.setStyleHint(QFont::Monospace);
    } else {
        f.setFamilies({QStringLiteral("Inter")});
        f.setStyleHint(QFont::SansSerif);
    }
    f.setPixelSize(pixelSize);
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

QFont wider(QFont f) {
    // Works from a size in pixels: 16 px gives 0.8 px of spacing. A font sized in points reports
    // pixelSize() as -1.
    f.setLetterSpacing(QFont::AbsoluteSpacing, f.pixelSize() * 0.05);
    return f;
}

QFont widest(QFont f) {
    f.setLetterSpacing(QFont::AbsoluteSpacing, f.pixelSize() * 0.1);
    return f;
}

} // namespace quillary::ui::theme

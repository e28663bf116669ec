/*
 * Picks the folder for exports and writes an export there under a free name. The file is built
 * through QSaveFile, so the final name appears on commit, and a failure at any step comes back as
 * an empty path.
 */
#include "ui/frame/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace quillary::ui {

QString downloadsFolder() {
    const QString xdg = qEnvironmentVariable("XDG_DOWNLOAD_DIR");
    // A relative value is ignored, since it would depend on the working directory.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) {
        return xdg;
    }
    const QString standard = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return standard.isEmpty() ? QDir::home().filePath(QStringLiteral("Downloads")) : standard;
}

QString saveExport(const state::ExportFile& file, const QString& folder) {
    QDir dir(folder);
    // Creates the folder and its missing parents, and succeeds if it is already there.
    if (!dir.mkpath(QStringLiteral("."))) {
        return {};
    }
    const QString name = QString::fromStdString(file.fileName);
    const QFileInfo info(name);
    // Splits at the last dot: "a.b.json" gives "a.b" and "json", so the second try is "a.b
    // (1).json".
    const QString base = info.completeBaseName();
    const QString suffix =
        info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    for (int n = 0; n < 10000; ++n) {
        const QString candidate =
            dir.filePath(n == 0 ? name : QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix));
        if (QFileInfo::exists(candidate)) {
            continue;
        }
        QSaveFile out(candidate);
        if (!out.open(QIODevice::WriteOnly)) {
            return {};
        }
        const auto size = static_cast<qint64>(file.content.size());
        if (out.write(file.content.data(), size) != size || !out.flush()) {
            out.cancelWriting(); // a file cut short is no export
            return {};
        }
        // Another program may have taken the name meanwhile: never write over it.
        if (QFileInfo::exists(candidate)) {
            out.cancelWriting();
            continue;
        }
        // Commit renames the temporary file, and can itself fail.
        return out.commit() ? candidate : QString();
    }
    return {};
}

} // namespace quillary::ui

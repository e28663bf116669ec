/*
 * Turns a report of files set aside at start-up into one line of Russian text for the user. The
 * copy of the journal and the change log are judged separately, so the result may hold either
 * notice, both, or be empty when neither was kept. The wording for an unreadable copy has its own
 * function, which can also be called without a full report.
 */
#include "ui/frame/KeptAsideNotice.h"

namespace quillary::ui {

namespace {

QString keptLogNotice(const state::Mirror::ReadResult::KeptLog& log) {
    using Why = state::Mirror::ReadResult::KeptLog::Why;
    const QString file = QString::fromStdString(log.file);
    switch (log.why) {
    case Why::Empty:
        return QStringLiteral("Файл последних изменений журнала оказался пустым. Он сохранён в "
                              "папке данных как «%1».")
            .arg(file);
    case Why::Unmatched:
        // The file name is filled in last, so a "%1" inside the name is not taken for a
        // placeholder by a later arg().
        return QStringLiteral("Найден файл изменений от другой копии журнала: применено "
                              "изменений — %1, не прочитано — %2. Он сохранён в папке данных "
                              "как «%3».")
            .arg(log.applied)
            .arg(log.unreadable)
            .arg(file);
    // Leaves the switch instead of returning, so the text below also serves a value outside the
    // three cases.
    case Why::Damaged:
        break;
    }
    return QStringLiteral("Файл последних изменений журнала повреждён: применено изменений — %1, "
                          "не прочитано — %2. Он сохранён в папке данных как «%3».")
        .arg(log.applied)
        .arg(log.unreadable)
        .arg(file);
}

} // namespace

QString keptCopyNotice(const QString& file, bool journalEmpty) {
    // The parentheses matter: arg() applies to the last literal alone, the one that holds "%1".
    return (journalEmpty ? QStringLiteral("Журнал пуст: копию журнала не удалось прочитать. ")
                         : QStringLiteral("Копию журнала не удалось прочитать. ")) +
           QStringLiteral("Она сохранена в папке данных как «%1».").arg(file);
}

QString keptAsideNotice(const state::Synchroniser::KeptAside& kept) {
    QStringList parts;
    if (!kept.file.empty()) {
        const QString file = QString::fromStdString(kept.file);
        parts << (kept.foreign
                      ? QStringLiteral("На месте копии журнала был другой файл JSON. Он сохранён в "
                                       "папке данных как «%1».")
                            .arg(file)
                      : keptCopyNotice(file, kept.journalEmpty));
    }
    if (kept.log) {
        parts << keptLogNotice(*kept.log);
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace quillary::ui

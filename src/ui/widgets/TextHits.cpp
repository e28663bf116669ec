/*
 * Turns search matches, which are found in UTF-8 bytes, into ranges Qt can use. textHits does this
 * for a plain string, giving UTF-16 offsets and lengths. documentHits first flattens a document
 * into one string while noting where each unit came from, passes it to textHits, and maps the
 * results back to document positions.
 */
#include "ui/widgets/TextHits.h"

#include <QTextBlock>
#include <QTextDocument>

namespace quillary::ui {

std::vector<TextHit> textHits(const state::SearchHits& hits, QStringView text, std::size_t limit) {
    std::vector<TextHit> found;
    if (hits.empty() || text.isEmpty()) {
        return found;
    }
    const QByteArray utf8 = text.toUtf8();
    const std::vector<state::TextSpan> spans =
        hits.in(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), limit);
    if (spans.empty()) {
        return found;
    }
    // Byte offsets back to UTF-16 ones, walking the text once: the spans come in order.
    qsizetype unit = 0;
    std::size_t byte = 0;
    // Keeps its place between calls and moves only forward, so targets must not decrease. In
    // "aя😀b" the emoji is bytes 3 to 7, which become units 2 to 4: a hit from 2 with length 2.
    const auto unitAt = [&](std::size_t target) {
        while (byte < target && unit < text.size()) {
            const char16_t c = text[unit].unicode();
            if (QChar::isHighSurrogate(c) && unit + 1 < text.size() &&
                QChar::isLowSurrogate(text[unit + 1].unicode())) {
                byte += 4;
                unit += 2;
            } else {
                byte += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
                unit += 1;
            }
        }
        return static_cast<int>(unit);
    };
    found.reserve(spans.size());
    for (const state::TextSpan& span : spans) {
        const int from = unitAt(span.from);
        const int to = unitAt(span.from + span.length);
        found.push_back({from, to - from});
    }
    return found;
}

std::vector<TextHit> documentHits(const state::SearchHits& hits, const QTextDocument& document) {
    std::vector<TextHit> found;
    if (hits.empty()) {
        return found;
    }
    // The text as search reads it, and the document position of each of its units.
    QString text;
    std::vector<int> positions;
    // Blocks are joined with nothing between them, and positions gains one entry for each unit
    // added to text, so the two stay the same length.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString own = block.text();
        for (qsizetype i = 0; i < own.size(); ++i) {
            const QChar c = own[i];
            if (c == QChar::ObjectReplacementCharacter || c == QChar::LineSeparator) {
                continue;
            }
            // One unit replaces one unit here, so the positions still line up.
            text += c == QChar::Nbsp ? QChar(u' ') : c;
            positions.push_back(block.position() + static_cast<int>(i));
        }
    }
    for (const TextHit& hit : textHits(hits, text)) {
        const int first = positions[static_cast<std::size_t>(hit.from)];
        // The end comes from the last unit's own position, since characters left out of the text
        // still count in the document. For "a", an embedded object and "b", the hit "ab" has
        // positions 0 and 2, so its length is 3.
        const int last = positions[static_cast<std::size_t>(hit.from + hit.length - 1)];
        found.push_back({first, last + 1 - first});
    }
    return found;
}

} // namespace quillary::ui

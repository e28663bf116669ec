#pragma once

#include "state/SearchHits.h"

#include <QString>
#include <QStringView>
#include <limits>
#include <vector>

class QTextDocument;

namespace quillary::ui {

// A search hit in a shown text: where it starts and how long it is, in UTF-16 units.
struct TextHit {
    int from = 0;
    int length = 0;
    bool operator==(const TextHit&) const = default;
};

// Where the query of `hits` occurs in `text`, in order.
std::vector<TextHit> textHits(const state::SearchHits& hits, QStringView text,
                              std::size_t limit = std::numeric_limits<std::size_t>::max());

// The same in a document, as positions of the document. The document is read as search reads
// an entry's content: its blocks run together with nothing between them, and pictures and line
// breaks count for nothing, so a hit may run on from one paragraph into the next.
std::vector<TextHit> documentHits(const state::SearchHits& hits, const QTextDocument& document);

} // namespace quillary::ui

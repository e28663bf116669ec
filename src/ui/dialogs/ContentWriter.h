#pragma once

#include "ui/dialogs/ContentReader.h"

#include <string>

class QTextDocument;

namespace quillary::ui {

// Writes a content document as the stored HTML fragment, in the fixed forms entries keep:
// div paragraphs, b/i/u/strike, font colours, highlight spans, h1–h3, ul/ol, blockquote, hr,
// code, pre blocks and links. Only what the user gave is written: the look an element takes
// from the content style (a heading's colour, a quote's italics, a link's underline) is not.
// An image is written with the data: address it came from (`images.sources`), and its size only
// when the content gave it one other than the picture's own; an image without an address (a
// blocked picture's placeholder) is left out together with its alt text.
std::string writeContent(const QTextDocument& document, const ContentImages& images = {});

} // namespace quillary::ui

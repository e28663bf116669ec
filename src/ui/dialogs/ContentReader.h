#pragma once

#include "ui/widgets/ContentView.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QTextFormat>
#include <string_view>

class QTextDocument;

namespace quillary::ui {

// Marks what the rich-text engine alone would never need to know: which characters stand for
// an image that was never loaded (the placeholder picture and its alt text).
inline constexpr int kBlockedImageProperty = QTextFormat::UserProperty + 0x62; // char formats
// On an unloaded image's placeholder: the element the content gave, written back as it was.
inline constexpr int kHeldImageProperty = QTextFormat::UserProperty + 0x63;

// The pictures a piece of content brought, by the names its document uses, and for each the
// data: address it was given as, so that writing the content back loses none of it.
struct ContentImages {
    QHash<QString, QImage> pictures;
    QHash<QString, QString> sources;
    QHash<QString, QString> elements; // the <img> as the content gave it

    void add(ContentImages&& other);
};

// Loads an HTML fragment into `document` (made ready by prepareContentDocument) exactly as the
// content view shows it: through the allow-list, then the finishing pass. `generation` keeps
// the names of this load's pictures apart from earlier ones in the same document.
ContentImages readContent(QTextDocument& document, std::string_view html, int generation);

// The formats Qt gives each content element, taken from reading it, so that what a command
// makes looks exactly like what reading the written markup makes.
struct ContentLooks {
    struct Block {
        QTextBlockFormat block;
        QTextCharFormat chars;
    };
    Block paragraph;
    Block heading[3];
    Block quote;
    Block code;
    Block rule;
    Block listItem;
    QTextListFormat bulleted;
    QTextListFormat numbered;
    QTextCharFormat inlineCode;
    QTextCharFormat link;
};
const ContentLooks& contentLooks();

} // namespace quillary::ui

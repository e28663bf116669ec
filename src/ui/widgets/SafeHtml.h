#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>
#include <string_view>

namespace quillary::ui {

// An entry's stored HTML rewritten for Qt's rich-text engine: only allow-listed elements,
// attributes and style declarations, every text re-escaped, and no address in it that Qt could
// fetch or read. The only images it refers to are the ones listed here and the placeholder.
struct SafeHtml {
    struct Image {
        QString name; // the <img src> the html uses for it
        QImage image;
        QString source;  // the data: address the content gave it as
        QString element; // for editing: the element as the content gave it
    };
    QString html;
    QList<Image> images;
    // For editing, for each image shown as the placeholder, in the order of the html: the
    // element as the content gave it (its address, alt text and size), to be written back.
    QList<QString> held;
    // For editing: each element the editor cannot edit, as the content gave it (the source
    // bytes where they stand whole, else the element written out again). The html shows the
    // n-th as an image named kOpaqueObjectPrefix + n, in a block of its own for a block element.
    QList<QString> opaque;
    QList<bool> opaqueBlock;
};

// What the rewritten html is for. For showing, everything the allow-list lets through is
// shown in the forms Qt knows. For editing, an element the editor could not write back as it
// was read (an unknown element, a table, an attribute the allow-list hides, …) is not given to
// Qt at all but kept whole in `opaque`.
enum class HtmlPurpose { Showing, Editing };

inline constexpr char16_t kOpaqueObjectPrefix[] = u"content-object:";

// The highlight a <mark> shows with; the editor writes text with exactly this background back
// as <mark>.
QColor markColour();

// The name the html gives the small picture that stands in for an image it will not load; the
// document showing the html supplies the picture itself.
inline constexpr char16_t kImagePlaceholderName[] = u"content-image:placeholder";
inline constexpr int kImagePlaceholderSize = 14;

// Embedded (data:) images are decoded only when they are PNG, JPEG, GIF, WebP or BMP by their
// first bytes, whatever type the address declares; the others, and those beyond these, are
// shown as the placeholder.
inline constexpr qsizetype kMaxImageBytes = 8 * 1024 * 1024;
inline constexpr qint64 kMaxImagePixels = 25'000'000;

// What decoding the embedded images of one content may take, all of them together. Pictures
// past either are shown as the placeholder.
struct ImageBudget {
    qint64 pixels = 64'000'000;
    std::chrono::milliseconds time{3000};
};

// Rewrites `html`. `generation` goes into the images' names so that a document showing one
// entry after another never mistakes an earlier entry's picture for the new one's.
SafeHtml sanitiseHtml(std::string_view html, int generation = 0, ImageBudget budget = {},
                      HtmlPurpose purpose = HtmlPurpose::Showing);

// Whether `url` may be handed to the system: http, https and mailto only.
bool isOpenableLink(const QUrl& url);

} // namespace quillary::ui

#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>
#include <string_view>

namespace quillary::ui {

// An entry's stored HTML rewritten for Qt's rich-text engine: only allow-listed elements,
// attributes and style declarations, every text re-escaped, and no address in it that Qt could
// fetch or read. The only images it refers to are the ones listed here and the placeholder.
struct SafeHtml {
    struct Image {
        QString name; // the <img src> the html uses for it
        QImage image;
        QString source; // the data: address the content gave it as
    };
    QString html;
    QList<Image> images;
};

// The name the html gives the small picture that stands in for an image it will not load; the
// document showing the html supplies the picture itself.
inline constexpr char16_t kImagePlaceholderName[] = u"content-image:placeholder";
inline constexpr int kImagePlaceholderSize = 14;

// Embedded (data:) images beyond these are shown as the placeholder.
inline constexpr qsizetype kMaxImageBytes = 8 * 1024 * 1024;
inline constexpr qint64 kMaxImagePixels = 25'000'000;

// Rewrites `html`. `generation` goes into the images' names so that a document showing one
// entry after another never mistakes an earlier entry's picture for the new one's.
SafeHtml sanitiseHtml(std::string_view html, int generation = 0);

// Whether `url` may be handed to the system: http, https and mailto only.
bool isOpenableLink(const QUrl& url);

} // namespace quillary::ui

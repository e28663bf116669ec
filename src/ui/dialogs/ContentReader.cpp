#include "ui/dialogs/ContentReader.h"

#include "ui/widgets/ContentView.h"
#include "ui/widgets/SafeHtml.h"

#include <QBuffer>
#include <QImageReader>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <gumbo.h>
#include <memory>
#include <vector>

namespace quillary::ui {

namespace {

const QColor kAltTextColour{0x47, 0x55, 0x69}; // the allow-list's colour for an image's alt

// Where gumbo's tree holds images the allow-list never shows: those are skipped so that the
// remaining data: images line up with the pictures it kept.
bool hidesImages(const GumboNode* node) {
    if (node->v.element.tag_namespace != GUMBO_NAMESPACE_HTML) {
        return true;
    }
    switch (node->v.element.tag) {
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_AUDIO:
    case GUMBO_TAG_CANVAS:
    case GUMBO_TAG_MAP:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_BUTTON:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_APPLET:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_HEAD:
        return true;
    default:
        return false;
    }
}

// The data: addresses of the fragment's images, in document order.
std::vector<QString> dataImageSources(std::string_view html) {
    std::vector<QString> sources;
    if (html.find("data:") == std::string_view::npos) {
        return sources;
    }
    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = GUMBO_TAG_BODY;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
    if (output == nullptr) {
        return sources;
    }
    std::vector<const GumboNode*> stack{output->root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT || hidesImages(node)) {
            continue;
        }
        const GumboTag tag = node->v.element.tag;
        if (tag == GUMBO_TAG_IMG || tag == GUMBO_TAG_IMAGE) {
            const GumboAttribute* src = gumbo_get_attribute(&node->v.element.attributes, "src");
            if (src != nullptr) {
                const QString value = QString::fromUtf8(src->value).trimmed();
                if (value.startsWith(QLatin1StringView("data:"), Qt::CaseInsensitive)) {
                    sources.push_back(value);
                }
            }
            continue;
        }
        const GumboVector& children = node->v.element.children;
        for (unsigned int i = children.length; i > 0; --i) {
            stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
        }
    }
    gumbo_destroy_output(&options, output);
    return sources;
}

QSize declaredSize(const QString& dataUrl) {
    const qsizetype comma = dataUrl.indexOf(u',');
    QByteArray bytes = QByteArray::fromBase64(dataUrl.mid(comma + 1).toLatin1());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).size();
}

// Pairs each picture the allow-list kept with the address it came from. Images it refused
// (too big, not a picture) are skipped by comparing sizes.
QHash<QString, QString> matchSources(const SafeHtml& safe, std::string_view html) {
    QHash<QString, QString> matched;
    if (safe.images.isEmpty()) {
        return matched;
    }
    const std::vector<QString> sources = dataImageSources(html);
    std::size_t next = 0;
    for (const SafeHtml::Image& image : safe.images) {
        while (next < sources.size()) {
            const QString& source = sources[next++];
            if (declaredSize(source) == image.image.size()) {
                matched.insert(image.name, source);
                break;
            }
        }
    }
    return matched;
}

// Numbered lists lose their style in the finishing pass; the mark keeps the difference.
void markNumberedLists(QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextList* list = block.textList();
        if (list == nullptr || list->item(0) != block) {
            continue;
        }
        QTextListFormat format = list->format();
        const auto style = format.style();
        const bool numbered =
            style == QTextListFormat::ListDecimal || style == QTextListFormat::ListLowerAlpha ||
            style == QTextListFormat::ListUpperAlpha || style == QTextListFormat::ListLowerRoman ||
            style == QTextListFormat::ListUpperRoman;
        if (numbered) {
            format.setProperty(kNumberedListProperty, true);
            list->setFormat(format);
        }
    }
}

// The placeholder of an image that was not loaded, the space after it and its grey alt text
// are the reader's own; the writer leaves them out.
void markBlockedImages(QTextDocument& document) {
    QTextCursor cursor(&document);
    QTextCharFormat mark;
    mark.setProperty(kBlockedImageProperty, true);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        int from = -1;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const bool placeholder =
                format.isImageFormat() &&
                format.toImageFormat().name() == QStringView(kImagePlaceholderName);
            const bool alt = from >= 0 && !format.isImageFormat() &&
                             (format.foreground().color() == kAltTextColour ||
                              fragment.text() == QString(QChar::Nbsp));
            if (placeholder) {
                from = from < 0 ? fragment.position() : from;
            } else if (!alt && from >= 0) {
                cursor.setPosition(from);
                cursor.setPosition(fragment.position(), QTextCursor::KeepAnchor);
                cursor.mergeCharFormat(mark);
                from = -1;
            }
        }
        if (from >= 0) {
            cursor.setPosition(from);
            cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(mark);
        }
    }
}

} // namespace

void ContentImages::add(ContentImages&& other) {
    pictures.insert(other.pictures);
    sources.insert(other.sources);
}

ContentImages readContent(QTextDocument& document, std::string_view html, int generation) {
    SafeHtml safe = sanitiseHtml(html, generation);
    ContentImages images;
    images.sources = matchSources(safe, html);
    for (SafeHtml::Image& image : safe.images) {
        images.pictures.insert(image.name, std::move(image.image));
    }
    document.setHtml(safe.html);
    markNumberedLists(document);
    finishContentDocument(document);
    markBlockedImages(document);
    return images;
}

const ContentLooks& contentLooks() {
    static const ContentLooks looks = [] {
        ContentLooks l;
        QTextDocument document;
        prepareContentDocument(document);
        readContent(document,
                    "<div>p</div><h1>1</h1><h2>2</h2><h3>3</h3><blockquote>q</blockquote>"
                    "<pre><code>c</code></pre><hr><ul><li>u</li></ul><ol><li>o</li></ol>"
                    "<div>x<code>i</code><a href=\"https://a.b\">a</a></div>",
                    0);
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            const QTextBlockFormat format = block.blockFormat();
            const ContentLooks::Block look{format, block.begin().atEnd()
                                                       ? block.charFormat()
                                                       : block.begin().fragment().charFormat()};
            if (format.headingLevel() >= 1 && format.headingLevel() <= 3) {
                l.heading[format.headingLevel() - 1] = look;
            } else if (format.boolProperty(kCodeBlockProperty)) {
                l.code = look;
            } else if (format.boolProperty(kQuoteBlockProperty)) {
                l.quote = look;
            } else if (format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) {
                l.rule = look;
            } else if (QTextList* list = block.textList()) {
                l.listItem = look;
                (list->format().boolProperty(kNumberedListProperty) ? l.numbered : l.bulleted) =
                    list->format();
            } else if (block.text() == QLatin1StringView("p")) {
                l.paragraph = look;
            } else if (block.text().startsWith(u'x')) {
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    const QTextCharFormat chars = it.fragment().charFormat();
                    if (chars.isAnchor()) {
                        l.link = chars;
                    } else if (it.fragment().text() == QLatin1StringView("i")) {
                        l.inlineCode = chars;
                    }
                }
            }
        }
        return l;
    }();
    return looks;
}

} // namespace quillary::ui

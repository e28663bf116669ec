/*
 * Turns an HTML fragment into an editable document, and keeps beside it what the document cannot
 * hold itself. The sanitiser's output is loaded first; then elements it kept whole become single
 * object characters carrying their markup, and placeholders of unloaded images are marked and
 * given their original element. The writer relies on these character properties and on the
 * returned picture tables to give the content back. The sample formats for editing commands are
 * obtained by sending a small fragment through the same reading path, once, on first use.
 */
#include "ui/dialogs/ContentReader.h"

#include "ui/widgets/ContentView.h"
#include "ui/widgets/SafeHtml.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

namespace quillary::ui {

namespace {

const QColor kAltTextColour{0x47, 0x55, 0x69}; // the allow-list's colour for an image's alt

// The placeholder of an image that was not loaded, the space after it and its grey alt text
// are the reader's own; the writer leaves them out, and writes in their place the element each
// placeholder carries (`held`, in the order of the document).
void markBlockedImages(QTextDocument& document, const QList<QString>& held) {
    QTextCursor cursor(&document);
    QTextCharFormat mark;
    mark.setProperty(kBlockedImageProperty, true);
    // Neighbouring characters of equal format share one fragment, so positions are gathered
    // character by character. They stay valid below, as changing formats neither adds nor removes
    // characters.
    std::vector<int> placeholders;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat() &&
                format.toImageFormat().name() == QStringView(kImagePlaceholderName)) {
                for (int i = 0; i < it.fragment().length(); ++i) {
                    placeholders.push_back(it.fragment().position() + i);
                }
            }
        }
    }
    // The k-th placeholder gets the k-th held element; if the two counts differ, the surplus on
    // either side is left alone.
    for (std::size_t k = 0; k < placeholders.size() && k < std::size_t(held.size()); ++k) {
        QTextCharFormat element;
        element.setProperty(kHeldImageProperty, held[qsizetype(k)]);
        cursor.setPosition(placeholders[k]);
        cursor.setPosition(placeholders[k] + 1, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(element);
    }
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Start of the current run of placeholder, space and alt text, or -1 outside one. With the
        // placeholder at 10, the space at 11, alt text at 12 to 15 and ordinary text from 16,
        // positions 10 up to but not including 16 are marked.
        int from = -1;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const bool placeholder =
                format.isImageFormat() &&
                format.toImageFormat().name() == QStringView(kImagePlaceholderName);
            // Grey text or a lone no-break space counts as the reader's own just when it follows a
            // placeholder; the same grey elsewhere is content.
            const bool alt = from >= 0 && !format.isImageFormat() &&
                             (format.foreground().color() == kAltTextColour ||
                              fragment.text() == QString(QChar::Nbsp));
            if (placeholder) {
                // A second placeholder inside a run must not move its start.
                from = from < 0 ? fragment.position() : from;
            } else if (!alt && from >= 0) {
                cursor.setPosition(from);
                cursor.setPosition(fragment.position(), QTextCursor::KeepAnchor);
                cursor.mergeCharFormat(mark);
                from = -1;
            }
        }
        // The run reached the end of the block. The block's length includes its separator, hence
        // the 1 taken off.
        if (from >= 0) {
            cursor.setPosition(from);
            cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(mark);
        }
    }
}

// What the sanitiser kept whole comes in as pictures named after it; each becomes one object
// character that carries the markup, in the formats of the text around it.
void markOpaque(QTextDocument& document, const QList<QString>& markup, const QList<bool>& block) {
    if (markup.isEmpty()) {
        return;
    }
    const QString prefix = QString::fromUtf16(kOpaqueObjectPrefix);
    std::vector<std::pair<int, QTextCharFormat>> changes;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat()) {
                continue;
            }
            const QString name = format.toImageFormat().name();
            if (!name.startsWith(prefix)) {
                continue;
            }
            bool ok = false;
            // What follows the prefix is an index into `markup`: a picture named with the prefix
            // and 2 stands for markup[2]. A name with no number or one out of range stays a
            // picture.
            const qsizetype index = name.mid(prefix.size()).toLongLong(&ok);
            if (!ok || index < 0 || index >= markup.size()) {
                continue;
            }
            QTextCharFormat object = format;
            // Copying the picture's format keeps the other properties, such as a link around it;
            // just the picture's own go.
            object.clearProperty(QTextFormat::ImageName);
            object.clearProperty(QTextFormat::ImageWidth);
            object.clearProperty(QTextFormat::ImageHeight);
            object.setObjectType(kOpaqueObjectType);
            object.setProperty(kOpaqueMarkupProperty, markup[index]);
            object.setProperty(kOpaqueBlockProperty, block.value(index));
            if (!block.value(index) && object.verticalAlignment() == QTextCharFormat::AlignNormal) {
                object.setVerticalAlignment(QTextCharFormat::AlignBaseline);
            }
            for (int i = 0; i < it.fragment().length(); ++i) {
                // Changes are collected first and applied after the walk, because setting a format
                // can split or join the very fragments being walked.
                changes.emplace_back(it.fragment().position() + i, object);
            }
        }
    }
    QTextCursor cursor(&document);
    for (const auto& [position, format] : changes) {
        cursor.setPosition(position);
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        // The format is set, not merged: merging cannot remove a property, so the picture's name
        // and size would survive.
        cursor.setCharFormat(format);
    }
}

} // namespace

void ContentImages::add(ContentImages&& other) {
    // Entries under the same name are replaced, so the loads being combined need different
    // generations.
    pictures.insert(other.pictures);
    sources.insert(other.sources);
    elements.insert(other.elements);
}

ContentImages readContent(QTextDocument& document, std::string_view html, int generation) {
    SafeHtml safe = sanitiseHtml(html, generation, {}, HtmlPurpose::Editing);
    ContentImages images;
    // The name is the shared key of the three tables and the one the document's pictures carry.
    for (SafeHtml::Image& image : safe.images) {
        images.pictures.insert(image.name, std::move(image.image));
        images.sources.insert(image.name, std::move(image.source));
        images.elements.insert(image.name, std::move(image.element));
    }
    // This replaces the whole document, so all marking has to come after it.
    document.setHtml(safe.html);
    markOpaque(document, safe.opaque, safe.opaqueBlock);
    finishContentDocument(document);
    markBlockedImages(document, safe.held);
    // A rule holds no text: one that ends the content gets a paragraph after it to write in, as
    // one the editor draws does. The writer leaves it out while it stays empty.
    const QTextBlock last = document.lastBlock();
    // Just the last block matters: a rule in the middle already has a block after it.
    if (last.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) {
        QTextCursor cursor(&document);
        cursor.movePosition(QTextCursor::End);
        const ContentLooks::Block& paragraph = contentLooks().paragraph;
        cursor.insertBlock(paragraph.block, paragraph.chars);
    }
    return images;
}

const ContentLooks& contentLooks() {
    static const ContentLooks looks = [] {
        ContentLooks l;
        QTextDocument document;
        prepareContentDocument(document);
        // The sample must not end with a rule: readContent would then call contentLooks() while
        // this static is still being initialised, which is undefined behaviour.
        readContent(document,
                    "<div>p</div><h1>1</h1><h2>2</h2><h3>3</h3><blockquote>q</blockquote>"
                    "<pre><code>c</code></pre><hr><ul><li>u</li></ul><ol><li>o</li></ol>"
                    "<div>x<code>i</code><a href=\"https://a.b\">a</a></div>",
                    0);
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            const QTextBlockFormat format = block.blockFormat();
            // A block without text, such as the rule, has no fragment to take a character format
            // from, so its own is used.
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
                // From here on blocks are told apart by the sample's letters: "p" is the
                // paragraph, and the block starting with "x" supplies the link and, by its text
                // "i", the inline code. Changing the sample means changing these tests.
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

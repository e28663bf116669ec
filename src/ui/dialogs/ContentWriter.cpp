/*
 * Writes an editor document back as an HTML fragment, the reverse of readContent. The main loop
 * walks the top-level blocks and hands each to the routine for its kind; those that consume
 * several blocks (code, quotes, tables) return the block to go on from. Text from the other kinds
 * goes through one inline routine, which compares each run's format with the tags now open and
 * writes the difference. A format that merely repeats what the surrounding element's style gives
 * is left out, so that style does not turn into markup. Open lists outlive a single block and are
 * closed before a block of another kind is written.
 */
#include "ui/dialogs/ContentWriter.h"

#include "ui/dialogs/ContentReader.h"
#include "ui/widgets/ContentView.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <vector>

namespace quillary::ui {

namespace {

// Inline code has no mark of its own in a character format; it is recognised by this being the
// first font family.
const QString kMonoFamily = QStringLiteral("JetBrains Mono");

// The look content elements take from the content style; a char showing only this says nothing
// of its own. Kept in step with contentStyleSheet().
const QColor kHeadingColours[3] = {QColor(0x06, 0xb6, 0xd4), QColor(0x22, 0xd3, 0xee),
                                   QColor(0x67, 0xe8, 0xf9)};
// Weight of each heading level, level 1 first; text counts as bold only above its heading's
// weight.
const int kHeadingWeights[6] = {700, 600, 500, 600, 600, 600};
const QColor kQuoteColour{0x94, 0xa3, 0xb8};
const QColor kLinkColours[2] = {QColor(0x06, 0xb6, 0xd4), QColor(0x22, 0xd3, 0xee)};
const QColor kCodeColour{0x67, 0xe8, 0xf9};

// Inline elements, outermost first: every run opens them in this order, so nesting is the
// same however the formats were applied.
enum class Tag { Link, Font, Span, Mark, Bold, Italic, Underline, Strike, Sub, Sup, Code };

// One inline element: `value` is a link's address or a colour and is empty for the rest. Equality
// covers both members, so two links with different addresses are different elements.
struct Open {
    Tag tag;
    QString value;
    bool operator==(const Open&) const = default;
};

// What the surrounding block contributes to the look of its text, so that it is not written a
// second time.
struct Context {
    int heading = 0; // 1–6, or 0
    bool quote = false;
};

bool isCode(const QTextBlockFormat& format) {
    return format.boolProperty(kCodeBlockProperty);
}

bool isQuote(const QTextBlockFormat& format) {
    return format.boolProperty(kQuoteBlockProperty) ||
           format.intProperty(QTextFormat::BlockQuoteLevel) > 0;
}

bool isRule(const QTextBlockFormat& format) {
    return format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
}

int headingOf(const QTextBlockFormat& format) {
    // The clamp keeps the level usable as an index: heading - 1 stays within the six weights.
    return std::clamp(format.headingLevel(), 0, 6);
}

bool isOpaque(const QTextCharFormat& format) {
    // Both are required, since the object type without markup would leave nothing to write.
    return format.objectType() == kOpaqueObjectType && format.hasProperty(kOpaqueMarkupProperty);
}

bool isOpaqueBlockObject(const QTextCharFormat& format) {
    return isOpaque(format) && format.boolProperty(kOpaqueBlockProperty);
}

// Whether a paragraph holds an element kept whole that stands as a block: it is written as that
// element, with what was typed around it in paragraphs of its own.
bool holdsOpaqueBlock(const QTextBlock& block) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (isOpaqueBlockObject(it.fragment().charFormat())) {
            return true;
        }
    }
    return false;
}

// A block that holds only an unloaded image's placeholder and no element to write back for it:
// written, it would say nothing.
bool onlyBlocked(const QTextBlock& block) {
    // A block's length counts its separator, so an empty block has length 1 and is not a blocked
    // one.
    if (block.length() <= 1) {
        return false;
    }
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        // One fragment that is not blocked, or that holds an element to write back, is enough to
        // keep the block.
        if (!format.boolProperty(kBlockedImageProperty) || format.hasProperty(kHeldImageProperty)) {
            return false;
        }
    }
    return true;
}

bool isEmptyLine(const QTextBlock& block) {
    const QString text = block.text();
    // A lone line separator looks like an empty line and is treated as one.
    return text.isEmpty() || text == QString(QChar::LineSeparator) || onlyBlocked(block);
}

// An ordinary empty paragraph: what follows a code block to hold the caret.
bool isPlainEmpty(const QTextBlock& block) {
    const QTextBlockFormat format = block.blockFormat();
    return block.isValid() && isEmptyLine(block) && block.textList() == nullptr &&
           headingOf(format) == 0 && !isQuote(format) && !isCode(format) && !isRule(format);
}

QString colourName(const QColor& colour) {
    QString name = colour.name(QColor::HexRgb);
    if (colour.alpha() != 255) {
        // Alpha goes last, as CSS wants it: alpha 64 on #f87171 gives #f8717140, and alpha 5 is
        // padded to 05.
        name += QStringLiteral("%1").arg(colour.alpha(), 2, 16, QLatin1Char('0'));
    }
    return name;
}

void escape(QString& out, QStringView text) {
    // Each character is looked at once, so the ampersands written here are not escaped again.
    // Double quotes are included because attribute values go through this as well.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1StringView("&amp;");
            break;
        case '<':
            out += QLatin1StringView("&lt;");
            break;
        case '>':
            out += QLatin1StringView("&gt;");
            break;
        case '"':
            out += QLatin1StringView("&quot;");
            break;
        case 0xA0:
            out += QLatin1StringView("&nbsp;");
            break;
        default:
            out += c;
        }
    }
}

// Collects the output in one string while walking the document. It serves for one document,
// because write() moves that string out at the end, and it keeps only a reference to the images,
// which must outlive it.
class Writer final {
public:
    explicit Writer(const ContentImages& images)
        : m_images(images) {}

    QString write(const QTextDocument& document);

private:
    QTextBlock writeCode(QTextBlock block);
    QTextBlock writeQuote(QTextBlock block);
    void writeListItem(const QTextBlock& block);
    void closeLists(int keep = 0);
    void writeBlock(const QTextBlock& block, const Context& context);
    // The block's content from `from` to `to` (document positions; the whole block by default).
    void writeInline(const QTextBlock& block, const Context& context, int from = -1, int to = -1);
    void writeSplit(const QTextBlock& block);
    QTextBlock writeTable(const QTextTable& table);
    std::vector<Open> wanted(const QTextCharFormat& format, const Context& context) const;
    void moveTo(const std::vector<Open>& wanted);
    void writeImage(const QTextImageFormat& format);

    struct OpenList {
        const QTextList* list;
        // Whether the last item still lacks its end tag; it is left open in case a deeper list has
        // to go inside it.
        bool itemOpen;
    };

    const ContentImages& m_images;
    QString m_out;
    // Inline elements now open in the output, outermost first; empty again whenever a block's text
    // is finished.
    std::vector<Open> m_open;
    // Lists now open, innermost last.
    std::vector<OpenList> m_lists;
};

// A lone paragraph holding just a line break is not empty content: the test below asks for no text
// at all, so that one is written as a division with a break.
QString Writer::write(const QTextDocument& document) {
    QTextBlock block = document.begin();
    // A document holding one empty paragraph is empty content.
    if (!block.next().isValid() && block.text().isEmpty() && block.textList() == nullptr &&
        headingOf(block.blockFormat()) == 0 && !isQuote(block.blockFormat()) &&
        !isCode(block.blockFormat()) && !isRule(block.blockFormat())) {
        return {};
    }
    while (block.isValid()) {
        const QTextBlockFormat format = block.blockFormat();
        if (QTextTable* table = QTextCursor(block).currentTable()) {
            closeLists();
            block = writeTable(*table);
            // Qt keeps a paragraph after every table, and one before a table that opens the
            // document: the empty one is its own, not the content's.
            if (isPlainEmpty(block)) {
                block = block.next();
            }
            continue;
        }
        if (isPlainEmpty(block) && !block.next().isValid() && block.previous().isValid() &&
            isRule(block.previous().blockFormat())) {
            break; // the paragraph a rule at the end is given to write in
        }
        if (isPlainEmpty(block) && block.next().isValid() &&
            QTextCursor(block.next()).currentTable() != nullptr) {
            block = block.next();
            continue;
        }
        // Only an ordinary list item leaves the lists open; any other block would otherwise end up
        // inside the last item.
        if (block.textList() == nullptr || isCode(format) || isQuote(format)) {
            closeLists();
        }
        // Code is tested before quote, so a block that is both is written as code. The search for
        // a quote's end stops at such a block for the same reason.
        if (isCode(format)) {
            block = writeCode(block);
        } else if (isQuote(format)) {
            block = writeQuote(block);
        } else if (block.textList() != nullptr) {
            writeListItem(block);
            block = block.next();
        } else {
            // Just plain paragraphs are split around a whole element; headings and rules are
            // written as one block.
            if (holdsOpaqueBlock(block) && !isRule(format) && headingOf(format) == 0) {
                writeSplit(block);
            } else if (!onlyBlocked(block)) {
                writeBlock(block, {});
            }
            block = block.next();
        }
    }
    closeLists();
    return std::move(m_out);
}

// A run of code blocks is one code block; its lines keep their breaks as typed.
QTextBlock Writer::writeCode(QTextBlock block) {
    // The text is taken without its character formats, so colours or bold inside code are not
    // written. Two blocks "a" and "b" give one code element with a line feed between them.
    m_out += QLatin1StringView("<pre><code>");
    bool first = true;
    for (; block.isValid() && isCode(block.blockFormat()); block = block.next()) {
        if (!first) {
            m_out += u'\n';
        }
        first = false;
        QString text = block.text();
        text.replace(QChar::LineSeparator, u'\n');
        // Pictures and other objects are one such character each and have no text to show in code.
        text.remove(QChar::ObjectReplacementCharacter);
        escape(m_out, text);
    }
    m_out += QLatin1StringView("</code></pre>");
    // One empty paragraph after the code is consumed here and written in this form, not as the
    // division the main loop would make of it.
    if (isPlainEmpty(block)) {
        m_out += QLatin1StringView("<p><br></p>");
        block = block.next();
    }
    return block;
}

QTextBlock Writer::writeQuote(QTextBlock block) {
    // The end of the quote is looked up first, because a single paragraph is written straight into
    // the element while several each get an element of their own.
    QTextBlock last = block;
    while (last.next().isValid() && isQuote(last.next().blockFormat()) &&
           !isCode(last.next().blockFormat())) {
        last = last.next();
    }
    m_out += QLatin1StringView("<blockquote>");
    const int heading = headingOf(block.blockFormat());
    if (block == last && heading == 0) {
        writeInline(block, {0, true});
    } else {
        for (QTextBlock b = block;; b = b.next()) {
            // Each block brings its own heading level, so headings and paragraphs can be mixed in
            // one quote.
            writeBlock(b, {headingOf(b.blockFormat()), true});
            if (b == last) {
                break;
            }
        }
    }
    m_out += QLatin1StringView("</blockquote>");
    return last.next();
}

void Writer::writeSplit(const QTextBlock& block) {
    int from = block.position();
    // Writes the text gathered since the last whole element. An empty stretch gives nothing, so
    // two neighbouring elements have no empty division between them. "ab", an element and "cd"
    // come out as a division, the element and a second division.
    const auto text = [&](int to) {
        if (to > from) {
            m_out += QLatin1StringView("<div>");
            writeInline(block, {}, from, to);
            m_out += QLatin1StringView("</div>");
        }
    };
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        if (!isOpaqueBlockObject(format)) {
            continue;
        }
        const QString chars = fragment.text();
        for (int i = 0; i < chars.size(); ++i) {
            // Text typed next to the element can carry its format; it is passed over here and
            // remains part of the stretch being gathered.
            if (chars[i] != QChar::ObjectReplacementCharacter) {
                continue;
            }
            text(fragment.position() + i);
            m_out += format.stringProperty(kOpaqueMarkupProperty);
            from = fragment.position() + i + 1;
        }
    }
    // The rest after the last element, without the block's separator.
    text(block.position() + block.length() - 1);
}

// A table as rows of cells; a cell's paragraphs, when it has more than one, as divisions.
QTextBlock Writer::writeTable(const QTextTable& table) {
    const QTextDocument* document = table.document();
    m_out += QLatin1StringView("<table><tbody>");
    for (int row = 0; row < table.rows(); ++row) {
        m_out += QLatin1StringView("<tr>");
        for (int column = 0; column < table.columns(); ++column) {
            const QTextTableCell cell = table.cellAt(row, column);
            // A spanning cell is returned for each place it covers. One that starts in column 0
            // and spans two comes back for column 1 with column() still 0, and is skipped there.
            if (!cell.isValid() || cell.row() != row || cell.column() != column) {
                continue; // covered by a cell spanning it
            }
            m_out += QLatin1StringView("<td");
            if (cell.columnSpan() > 1) {
                m_out += QStringLiteral(" colspan=\"%1\"").arg(cell.columnSpan());
            }
            if (cell.rowSpan() > 1) {
                m_out += QStringLiteral(" rowspan=\"%1\"").arg(cell.rowSpan());
            }
            m_out += u'>';
            const QTextBlock first = document->findBlock(cell.firstPosition());
            const QTextBlock last = document->findBlock(cell.lastPosition());
            if (first == last) {
                // An empty cell stays empty, while one with just a line break keeps that break.
                if (!isEmptyLine(first) || first.text() == QString(QChar::LineSeparator)) {
                    writeInline(first, {});
                }
            } else {
                for (QTextBlock b = first; b.isValid(); b = b.next()) {
                    m_out += QLatin1StringView("<div>");
                    writeInline(b, {});
                    m_out += QLatin1StringView("</div>");
                    if (b == last) {
                        break;
                    }
                }
            }
            m_out += QLatin1StringView("</td>");
        }
        m_out += QLatin1StringView("</tr>");
    }
    m_out += QLatin1StringView("</tbody></table>");
    // The block after the table, from which the main loop goes on.
    return document->findBlock(table.lastPosition() + 1);
}

void Writer::closeLists(int keep) {
    // Closes from the innermost list outwards until `keep` are left; an open item has to end
    // before its list does.
    while (int(m_lists.size()) > keep) {
        const OpenList& open = m_lists.back();
        if (open.itemOpen) {
            m_out += QLatin1StringView("</li>");
        }
        const bool numbered = open.list->format().boolProperty(kNumberedListProperty);
        m_out += numbered ? QLatin1StringView("</ol>") : QLatin1StringView("</ul>");
        m_lists.pop_back();
    }
}

// Lists nest by indent: a deeper list opens inside the item before it.
void Writer::writeListItem(const QTextBlock& block) {
    const QTextList* list = block.textList();
    const int indent = list->format().indent();
    // Leaves the lists that are at least as deep as this one but not it. For A in a list of indent
    // 1, B in one of indent 2 and C in the first list again, B's list opens inside A's item; at C
    // it is closed, then A's item, and C becomes the second item of the first list.
    while (!m_lists.empty() && m_lists.back().list != list &&
           m_lists.back().list->format().indent() >= indent) {
        closeLists(int(m_lists.size()) - 1);
    }
    if (m_lists.empty() || m_lists.back().list != list) {
        const bool numbered = list->format().boolProperty(kNumberedListProperty);
        m_out += numbered ? QLatin1StringView("<ol>") : QLatin1StringView("<ul>");
        m_lists.push_back({list, false});
    } else if (m_lists.back().itemOpen) {
        // Only now is it certain that no deeper list follows in the previous item, so its end tag
        // is written here.
        m_out += QLatin1StringView("</li>");
    }
    m_out += QLatin1StringView("<li>");
    m_lists.back().itemOpen = true;
    const int heading = headingOf(block.blockFormat());
    // A heading used as a list item keeps its level as an element inside the item.
    if (heading > 0) {
        writeBlock(block, {heading, false});
    } else {
        writeInline(block, {});
    }
}

void Writer::writeBlock(const QTextBlock& block, const Context& context) {
    // A rule has neither text nor an end tag, so nothing more of the block is written.
    if (isRule(block.blockFormat())) {
        m_out += QLatin1StringView("<hr>");
        return;
    }
    const QString tag =
        context.heading > 0 ? QStringLiteral("h%1").arg(context.heading) : QStringLiteral("div");
    const int heading = headingOf(block.blockFormat());
    // The text is compared with the block's own heading level, so the heading's colour and weight
    // are not repeated inside it.
    const Context inner{heading, context.quote};
    const QString name = heading > 0 ? QStringLiteral("h%1").arg(heading) : tag;
    m_out += u'<' + name + u'>';
    writeInline(block, inner);
    m_out += QLatin1StringView("</") + name + u'>';
}

void Writer::writeInline(const QTextBlock& block, const Context& context, int from, int to) {
    const int blockEnd = block.position() + block.length() - 1;
    // An element with no content collapses in a browser, so an empty line gets a break to keep its
    // height. A given range skips this, as its caller passes only stretches that are not empty.
    if (from < 0 && isEmptyLine(block)) {
        m_out += QLatin1StringView("<br>");
        return;
    }
    // Keeps the range inside the block; the end leaves out the block's separator.
    from = std::max(from, block.position());
    to = to < 0 ? blockEnd : std::min(to, blockEnd);
    bool afterSpace = true; // a space here would be folded away: at the start of a line, or
                            // after a space written as one
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.position() + fragment.length() <= from || fragment.position() >= to) {
            continue;
        }
        // The part of the fragment in the range, as offsets into it.
        const int first = std::max(0, from - fragment.position());
        // For a fragment at 20 of length 10 and the range 25 to 40, `first` is 5 and `end` is 10.
        const int end = std::min(fragment.length(), to - fragment.position());
        const QTextCharFormat format = fragment.charFormat();
        // The space and alt text after a placeholder carry the mark too and are dropped here; only
        // the placeholder itself can write something.
        if (format.boolProperty(kBlockedImageProperty)) {
            // The image the placeholder stands for goes back as the content gave it.
            if (format.isImageFormat() && format.hasProperty(kHeldImageProperty)) {
                moveTo(wanted(format, context));
                for (int i = first; i < end; ++i) {
                    m_out += format.stringProperty(kHeldImageProperty);
                }
            }
            continue;
        }
        if (isOpaque(format)) {
            // Only the object character stands for the element; text typed in its format
            // (which a cursor can carry on) is text.
            moveTo(wanted(format, context));
            const QString text = fragment.text().mid(first, end - first);
            for (const QChar c : text) {
                if (c == QChar::ObjectReplacementCharacter) {
                    m_out += format.stringProperty(kOpaqueMarkupProperty);
                } else {
                    escape(m_out, QStringView(&c, 1));
                }
            }
            // An element stands before whatever comes next, so a following space is not at the
            // start of a line.
            afterSpace = false;
            continue;
        }
        moveTo(wanted(format, context));
        if (format.isImageFormat()) {
            // Equal pictures side by side share a fragment, one character for each.
            for (int i = first; i < end; ++i) {
                writeImage(format.toImageFormat());
            }
            continue;
        }
        const QString text = fragment.text();
        for (qsizetype i = first; i < end; ++i) {
            const QChar c = text[i];
            if (c == QChar::LineSeparator) {
                m_out += QLatin1StringView("<br>");
                afterSpace = true; // a new line starts
            } else if (c == QChar::ObjectReplacementCharacter) {
                // An object that is neither a picture nor a kept element has no written form.
                continue;
            } else if (c == u' ') {
                // HTML folds a run of spaces into one and drops them at a line's ends: such a
                // space is written as a no-break space, as browsers' editors write it.
                const bool last = fragment.position() + int(i) == to - 1;
                const bool folded = afterSpace || last;
                m_out += folded ? QLatin1StringView("&nbsp;") : QLatin1StringView(" ");
                afterSpace = !folded;
            } else {
                escape(m_out, QStringView(&c, 1));
                afterSpace = false;
            }
        }
    }
    // Closes what the last run left open, before the caller writes the block's end tag.
    moveTo({});
}

std::vector<Open> Writer::wanted(const QTextCharFormat& format, const Context& context) const {
    // Filled in the order of Tag; moveTo compares position by position, so a different order would
    // close and reopen elements needlessly.
    std::vector<Open> tags;
    const bool link = format.isAnchor() && !format.anchorHref().isEmpty();
    // A picture inside code may carry the family too, but is not code itself.
    const bool code =
        !format.isImageFormat() && format.fontFamilies().toStringList().value(0) == kMonoFamily;
    if (link) {
        tags.push_back({Tag::Link, format.anchorHref()});
    }
    if (format.hasProperty(QTextFormat::ForegroundBrush) &&
        format.foreground().style() != Qt::NoBrush) {
        const QColor colour = format.foreground().color();
        // Colours that the element's style gives already. #22d3ee in a level 2 heading gets no
        // font element, while the same colour in a plain paragraph does.
        const bool styled = (context.heading > 0 && context.heading <= 3 &&
                             colour == kHeadingColours[context.heading - 1]) ||
                            (context.quote && colour == kQuoteColour) ||
                            (link && (colour == kLinkColours[0] || colour == kLinkColours[1])) ||
                            (code && colour == kCodeColour);
        // A fully transparent colour is passed over; for others the alpha is dropped, as the font
        // element takes red, green and blue only.
        if (!styled && colour.alpha() > 0) {
            tags.push_back({Tag::Font, colour.name(QColor::HexRgb)});
        }
    }
    if (format.hasProperty(QTextFormat::BackgroundBrush) &&
        format.background().style() != Qt::NoBrush && format.background().color().alpha() > 0) {
        const QColor background = format.background().color();
        // The highlighter's standard colour has an element of its own; any other background is
        // written with its alpha.
        if (background == markColour()) {
            tags.push_back({Tag::Mark, {}});
        } else {
            tags.push_back({Tag::Span, colourName(background)});
        }
    }
    const int base = context.heading > 0 ? kHeadingWeights[context.heading - 1] : 400;
    // In a plain paragraph 600 is bold. In a level 2 heading, itself 600, it is not, but 700 is;
    // in a level 1 heading 700 says nothing new.
    if (format.fontWeight() >= 600 && format.fontWeight() > base) {
        tags.push_back({Tag::Bold, {}});
    }
    // Italics in a quote and the underline of a link are taken as the style's, so neither is
    // written.
    if (format.fontItalic() && !context.quote) {
        tags.push_back({Tag::Italic, {}});
    }
    if (format.fontUnderline() && !link) {
        tags.push_back({Tag::Underline, {}});
    }
    if (format.fontStrikeOut()) {
        tags.push_back({Tag::Strike, {}});
    }
    if (format.verticalAlignment() == QTextCharFormat::AlignSubScript) {
        tags.push_back({Tag::Sub, {}});
    } else if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript) {
        tags.push_back({Tag::Sup, {}});
    }
    if (code) {
        tags.push_back({Tag::Code, {}});
    }
    return tags;
}

void Writer::moveTo(const std::vector<Open>& wanted) {
    // Counts the outer elements that can stay open. From bold, italic to bold, underline only
    // italic is closed. From bold, italic to italic alone the first element already differs, so
    // both are closed and italic is opened again, which keeps the nesting valid.
    std::size_t same = 0;
    while (same < m_open.size() && same < wanted.size() && m_open[same] == wanted[same]) {
        ++same;
    }
    // Indexed by Tag, so the names must stay in the order of that enumeration.
    static const char* const kNames[] = {"a", "font",   "span", "mark", "b",   "i",
                                         "u", "strike", "sub",  "sup",  "code"};
    while (m_open.size() > same) {
        m_out += QLatin1StringView("</") +
                 QLatin1StringView(kNames[static_cast<int>(m_open.back().tag)]) + u'>';
        m_open.pop_back();
    }
    for (std::size_t i = same; i < wanted.size(); ++i) {
        const Open& open = wanted[i];
        switch (open.tag) {
        case Tag::Link:
            m_out += QLatin1StringView("<a href=\"");
            // An address can hold any character and is escaped; the colour values below consist of
            // a hash sign and hex digits and need none.
            escape(m_out, open.value);
            m_out += QLatin1StringView("\" target=\"_blank\" rel=\"noopener noreferrer\">");
            break;
        case Tag::Font:
            m_out += QLatin1StringView("<font color=\"") + open.value + QLatin1StringView("\">");
            break;
        case Tag::Span:
            m_out += QLatin1StringView("<span style=\"background-color: ") + open.value +
                     QLatin1StringView("\">");
            break;
        default:
            m_out += u'<' + QLatin1StringView(kNames[static_cast<int>(open.tag)]) + u'>';
        }
        m_open.push_back(open);
    }
}

void Writer::writeImage(const QTextImageFormat& format) {
    // A name stored as a property takes precedence over the picture's own, and is the one the
    // image tables are searched by.
    const QString name = format.hasProperty(kImageNameProperty)
                             ? format.stringProperty(kImageNameProperty)
                             : format.name();
    if (const auto given = m_images.elements.constFind(name);
        given != m_images.elements.constEnd()) {
        m_out += *given; // the editor does not resize pictures: the element stands as it came
        return;
    }
    const QString source = m_images.sources.value(name);
    if (source.isEmpty()) {
        return; // never loaded, so nothing of it is worth keeping
    }
    m_out += QLatin1StringView("<img src=\"");
    escape(m_out, source);
    m_out += u'"';
    // The stored size, where there is one, wins over the format's; fractions are cut off.
    const int width =
        int(format.hasProperty(kImageWidthProperty) ? format.doubleProperty(kImageWidthProperty)
                                                    : format.width());
    const int height =
        int(format.hasProperty(kImageHeightProperty) ? format.doubleProperty(kImageHeightProperty)
                                                     : format.height());
    // A size is written only if both sides are known and differ from the picture's own: a 400 by
    // 300 picture shown at 200 by 150 gets both attributes, one shown at 400 by 300 gets none.
    if (width > 0 && height > 0 && QSize(width, height) != m_images.pictures.value(name).size()) {
        m_out += QStringLiteral(" width=\"%1\" height=\"%2\"").arg(width).arg(height);
    }
    m_out += u'>';
}

} // namespace

std::string writeContent(const QTextDocument& document, const ContentImages& images) {
    // A new Writer for each call means no open tags or lists carry over. `images` has to cover all
    // loads that went into the document, since a picture found in neither the element nor the
    // source table is left out; the result is UTF-8.
    return Writer(images).write(document).toStdString();
}

} // namespace quillary::ui

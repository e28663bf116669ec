/*
 * Carries out the rich-text editor's commands on a document through a text cursor: headings,
 * quotes, lists, code blocks, links, clearing of formatting, and markers typed at the start of a
 * line. A block's kind is spread over its heading level, its custom properties and its list, while
 * its characters carry that kind's colour, weight and size themselves, so a change of kind has to
 * rewrite both. The looks come from contentLooks(), which keeps edited content like content that
 * was read. typedShortcut() only recognises a marker; applyShortcut() removes it and runs the
 * matching command. Links are found as a LinkSpan first, and the functions that change or remove
 * one work on that span.
 */
#include "ui/dialogs/RichTextCommands.h"

#include "ui/widgets/ContentView.h"

#include <QTextDocumentFragment>
#include <QTextList>

namespace quillary::ui::richtext {

namespace {

const QString kMonoFamily = QStringLiteral("JetBrains Mono");
constexpr qreal kItemGap = 4; // below a list item; kept in step with the content style sheet

// The look reading gives the characters of a block of `block`'s kind.
const ContentLooks::Block& lookOf(const QTextBlock& block) {
    const ContentLooks& looks = contentLooks();
    const QTextBlockFormat format = block.blockFormat();
    // Deeper headings share the third look: level 5 is held to 3 and reads heading[2].
    const int level = std::min(format.headingLevel(), 3);
    // The order of the tests settles mixed blocks: a heading inside a quote gets the heading's
    // look, and a quoted list item the quote's.
    if (format.boolProperty(kCodeBlockProperty)) {
        return looks.code;
    }
    if (level > 0) {
        return looks.heading[level - 1];
    }
    if (format.boolProperty(kQuoteBlockProperty)) {
        return looks.quote;
    }
    return block.textList() != nullptr ? looks.listItem : looks.paragraph;
}

// `format` with what `look` gave it replaced by what `base` gives. A property the user set to
// the look's own value goes too: the markup could not have told them apart either.
QTextCharFormat swapLook(QTextCharFormat format, const QTextCharFormat& look,
                         const QTextCharFormat& base) {
    const QMap<int, QVariant> given = look.properties();
    for (auto it = given.cbegin(); it != given.cend(); ++it) {
        // A value other than the look's did not come from it and stays. When a quote becomes a
        // paragraph, the quote's own colour is replaced, but a word in a colour of its own keeps
        // it.
        if (format.property(it.key()) != it.value()) {
            continue;
        }
        if (base.hasProperty(it.key())) {
            format.setProperty(it.key(), base.property(it.key()));
        } else {
            format.clearProperty(it.key());
        }
    }
    // The second pass only fills gaps: what `base` gives and the format still lacks. Values that
    // survived the first pass are not overwritten.
    const QMap<int, QVariant> wanted = base.properties();
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        if (!format.hasProperty(it.key())) {
            format.setProperty(it.key(), it.value());
        }
    }
    // The swap can leave a link with no colour, and it would then be painted like ordinary text.
    if (format.isAnchor() && !format.hasProperty(QTextFormat::ForegroundBrush)) {
        format.setForeground(contentLooks().link.foreground());
    }
    return format;
}

// Sets `change(format)` on every character of [from, to) in `block`, fragment by fragment.
template <typename Change>
void restyleRange(const QTextBlock& block, int from, int to, Change change) {
    // Changes are gathered first and applied after the walk, because setting a format can split or
    // join the very fragments the iterator is going through.
    std::vector<std::pair<QTextCursor, QTextCharFormat>> changes;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        // Each fragment is cut to the range: for [5, 12) over fragments 0-8 and 8-20, the parts
        // are 5-8 and 8-12. Fragments outside it come out empty and are skipped, as are images,
        // whose format is what makes them images.
        const int start = std::max(from, f.position());
        const int end = std::min(to, f.position() + f.length());
        if (start >= end || f.charFormat().isImageFormat()) {
            continue;
        }
        QTextCursor part(block);
        part.setPosition(start);
        part.setPosition(end, QTextCursor::KeepAnchor);
        changes.emplace_back(part, change(f.charFormat()));
    }
    for (auto& [part, format] : changes) {
        part.setCharFormat(format);
    }
}

// A list or quotation cut short by a block that left it ends and starts again as a read one
// does: with the list's or quotation's own margin.
void closeBlocksAround(const QTextBlock& block) {
    const ContentLooks& looks = contentLooks();
    // A heading inside a quotation is left out, as it keeps the margins of a heading.
    const auto isPlainQuote = [](const QTextBlock& b) {
        return b.blockFormat().boolProperty(kQuoteBlockProperty) &&
               b.blockFormat().headingLevel() == 0;
    };
    if (const QTextBlock above = block.previous(); above.isValid()) {
        // The block above is now the last of its group and the block below the first. If the
        // middle one of items A, B and C leaves the list, A gets the list's bottom margin and C
        // its top margin.
        QTextBlockFormat format = above.blockFormat();
        if (above.textList() != nullptr) {
            format.setBottomMargin(looks.listItem.block.bottomMargin());
        } else if (isPlainQuote(above)) {
            format.setBottomMargin(looks.quote.block.bottomMargin());
        }
        QTextCursor(above).setBlockFormat(format);
    }
    if (const QTextBlock below = block.next(); below.isValid()) {
        QTextBlockFormat format = below.blockFormat();
        if (below.textList() != nullptr) {
            format.setTopMargin(looks.listItem.block.topMargin());
        } else if (isPlainQuote(below)) {
            format.setTopMargin(looks.quote.block.topMargin());
        }
        QTextCursor(below).setBlockFormat(format);
    }
}

// A new list's items spaced as a read list's are: the list's margin above the first item and
// below the last, the item gap below the others.
void spaceItems(QTextList& list) {
    const QTextBlockFormat& look = contentLooks().listItem.block;
    // Three items get the top margins look, 0, 0 and the bottom margins 4, 4, look. A single item
    // is both first and last and gets both of the list's margins.
    for (int i = 0; i < list.count(); ++i) {
        const QTextBlock item = list.item(i);
        QTextBlockFormat format = item.blockFormat();
        format.setTopMargin(i == 0 ? look.topMargin() : 0);
        format.setBottomMargin(i == list.count() - 1 ? look.bottomMargin() : kItemGap);
        QTextCursor(item).setBlockFormat(format);
    }
}

// True only for a block of no special kind. A horizontal rule is a block too, told by the mere
// presence of its width property, and does not count as a paragraph.
bool isPlainParagraph(const QTextBlock& block) {
    const QTextBlockFormat format = block.blockFormat();
    return block.textList() == nullptr && format.headingLevel() == 0 &&
           !format.boolProperty(kQuoteBlockProperty) &&
           format.intProperty(QTextFormat::BlockQuoteLevel) == 0 &&
           !format.boolProperty(kCodeBlockProperty) &&
           !format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
}

// The span of the link holding the character at `position` of `block`, if any.
LinkSpan linkAround(const QTextBlock& block, int position) {
    LinkSpan span;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const QTextCharFormat format = f.charFormat();
        const bool link = format.isAnchor() && !format.anchorHref().isEmpty();
        // One link can be several fragments, for instance when a word in it is bold. Neighbours
        // with the same address are joined: 10-14 and 14-19 become 10-19. A different address
        // starts a new span.
        if (link && span.end == f.position() && format.anchorHref() == span.address) {
            span.end += f.length();
            continue;
        }
        // A span is tested only once the next fragment has failed to extend it, so the caller gets
        // the whole link. The last span of the block has no next fragment and is tested after the
        // loop.
        if (span.contains(position)) {
            return span;
        }
        span = link ? LinkSpan{f.position(), f.position() + f.length(), format.anchorHref()}
                    : LinkSpan{};
    }
    return span.contains(position) ? span : LinkSpan{};
}

// A character's format outside any link, in the look of the block it stands in.
QTextCharFormat unlinked(QTextCharFormat format, const QTextBlock& block) {
    // Underlining goes with the link, even where the user had underlined the words as well, since
    // both are the same property.
    for (const int property :
         {int(QTextFormat::IsAnchor), int(QTextFormat::AnchorHref), int(QTextFormat::AnchorName),
          int(QTextFormat::FontUnderline), int(QTextFormat::TextUnderlineStyle)}) {
        format.clearProperty(property);
    }
    // The anchor properties must be gone by now, or swapLook() would give the link's colour back
    // to a format left without one.
    return swapLook(format, contentLooks().link, lookOf(block).chars);
}

// Only the link's own properties are set, so bold, italics or the code font stay as they were.
QTextCharFormat linkFormat(QTextCharFormat format, const QString& address) {
    format.setAnchor(true);
    format.setAnchorHref(address);
    format.setForeground(contentLooks().link.foreground());
    format.setFontUnderline(true);
    return format;
}

} // namespace

// Only the first family counts. A format with no families yields an empty string here and is not
// code.
bool isInlineCode(const QTextCharFormat& format) {
    return format.fontFamilies().toStringList().value(0) == kMonoFamily;
}

// The weight text has in this block without the user making it bold; Normal outside headings.
int headingWeight(const QTextBlock& block) {
    const int level = std::min(block.blockFormat().headingLevel(), 3);
    return level > 0 ? contentLooks().heading[level - 1].chars.fontWeight() : QFont::Normal;
}

// Bold has to stand out from its block. In a paragraph, 600 is bold and 500 is not; in a heading
// whose own weight is 600, text at 600 is not bold but 700 is.
bool isBold(const QTextCharFormat& format, const QTextBlock& block) {
    return format.fontWeight() >= QFont::DemiBold && format.fontWeight() > headingWeight(block);
}

// A format with the user's inline formatting gone and the look of where it stands kept.
QTextCharFormat withoutInlineFormatting(QTextCharFormat format, const QTextBlock& block) {
    const ContentLooks& looks = contentLooks();
    // Font family, size and address are not in this list, so inline code stays code and a link
    // stays a link.
    for (const int property :
         {int(QTextFormat::ForegroundBrush), int(QTextFormat::BackgroundBrush),
          int(QTextFormat::FontWeight), int(QTextFormat::FontItalic),
          int(QTextFormat::FontUnderline), int(QTextFormat::TextUnderlineStyle),
          int(QTextFormat::FontStrikeOut)}) {
        format.clearProperty(property);
    }
    // The steps run from the block inwards and later ones win: in a quoted heading, the weight is
    // the heading's, the colour and italics are the quote's, and a link still gets its own colour.
    const int level = std::min(block.blockFormat().headingLevel(), 3);
    if (level > 0) {
        format.setForeground(looks.heading[level - 1].chars.foreground());
        format.setFontWeight(looks.heading[level - 1].chars.fontWeight());
    }
    if (block.blockFormat().boolProperty(kQuoteBlockProperty)) {
        format.setForeground(looks.quote.chars.foreground());
        format.setFontItalic(true);
    }
    // Code inside a link keeps the link's colour, as the link is tested first.
    if (format.isAnchor()) {
        format.setForeground(looks.link.foreground());
        format.setFontUnderline(true);
    } else if (isInlineCode(format)) {
        format.setForeground(looks.inlineCode.foreground());
    }
    return format;
}

void clearInlineFormatting(QTextCursor& cursor) {
    if (!cursor.hasSelection()) {
        // With nothing selected no existing text changes, only the format that typing goes on
        // with.
        cursor.setCharFormat(withoutInlineFormatting(cursor.charFormat(), cursor.block()));
        return;
    }
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    forEachSelectedBlock(cursor, [&](const QTextBlock& block, const QTextCursor&) {
        std::vector<std::pair<QTextCursor, QTextCharFormat>> changes;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // A fragment only partly selected changes only in its selected part.
            const int from = std::max(start, f.position());
            const int to = std::min(end, f.position() + f.length());
            if (from >= to || f.charFormat().isImageFormat()) {
                continue;
            }
            QTextCursor part(cursor.document());
            part.setPosition(from);
            part.setPosition(to, QTextCursor::KeepAnchor);
            changes.emplace_back(part, withoutInlineFormatting(f.charFormat(), block));
        }
        // Applied after the walk for the same reason as in restyleRange(): the iterator must not
        // see its fragments change.
        for (auto& [part, format] : changes) {
            part.setCharFormat(format);
        }
    });
}

// Gives every character of `block` the look of the block kind: its colour where the user gave
// none, and the given weight, size and italics.
void restyleBlock(const QTextBlock& block, const QTextCharFormat& look, const QColor& previous) {
    QTextCursor cursor(block);
    std::vector<std::pair<QTextCursor, QTextCharFormat>> changes;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        QTextCharFormat format = f.charFormat();
        if (format.isImageFormat()) {
            continue;
        }
        // `previous` is the colour of the heading the block used to be. Text still in it is taken
        // to have it from the heading and gets the new colour below; other colours stay. An
        // invalid colour switches this step off.
        if (previous.isValid() && format.foreground().color() == previous) {
            format.clearForeground();
        }
        // Links and inline code have colours of their own kind, so the block's colour is not put
        // over them.
        if (!format.hasProperty(QTextFormat::ForegroundBrush) && !format.isAnchor() &&
            !isInlineCode(format)) {
            format.setForeground(look.foreground());
        }
        for (const int property : {int(QTextFormat::FontWeight), int(QTextFormat::FontPixelSize),
                                   int(QTextFormat::FontItalic)}) {
            // Properties the look does not set are left alone, and inline code keeps its own size
            // even in a heading.
            if (look.hasProperty(property) &&
                !(property == QTextFormat::FontPixelSize && isInlineCode(format))) {
                format.setProperty(property, look.property(property));
            }
        }
        QTextCursor part = cursor;
        part.setPosition(f.position());
        part.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
        changes.emplace_back(part, format);
    }
    for (auto& [part, format] : changes) {
        part.setCharFormat(format);
    }
    // An empty block has no fragments, so without this what is typed into it later would miss the
    // new look.
    QTextCharFormat blockChars = block.charFormat();
    blockChars.merge(look);
    cursor.setBlockCharFormat(blockChars);
}

// `level` must be 1 to 3, as it picks the look directly. The new format starts from the block's
// own, so a heading made inside a quote or a list stays there.
void makeHeading(QTextCursor& cursor, int level) {
    const ContentLooks::Block& look = contentLooks().heading[level - 1];
    forEachSelectedBlock(cursor, [&](const QTextBlock& block, QTextCursor& part) {
        // Read before the new level is set: restyleBlock() needs the old heading's colour to tell
        // it from colours the user chose.
        const int old = std::min(block.blockFormat().headingLevel(), 3);
        QTextBlockFormat format = block.blockFormat();
        format.setHeadingLevel(level);
        format.setTopMargin(look.block.topMargin());
        format.setBottomMargin(look.block.bottomMargin());
        part.setBlockFormat(format);
        restyleBlock(block, look.chars,
                     old > 0 ? contentLooks().heading[old - 1].chars.foreground().color()
                             : QColor());
    });
}

void makeQuote(QTextCursor& cursor) {
    const ContentLooks::Block& look = contentLooks().quote;
    const QTextBlock first = cursor.document()->findBlock(cursor.selectionStart());
    const QTextBlock last = cursor.document()->findBlock(cursor.selectionEnd());
    forEachSelectedBlock(cursor, [&](const QTextBlock& block, QTextCursor& part) {
        QTextBlockFormat format = block.blockFormat();
        // Only the first block of a quotation gets its top margin. Three paragraphs quoted
        // together get the top margins look, 0, 0 and the bottom margins 0, 0, look; directly
        // under an existing quote the first one gets 0 as well.
        const bool joinsAbove =
            block != first || (block.previous().isValid() &&
                               block.previous().blockFormat().boolProperty(kQuoteBlockProperty));
        format.setProperty(kQuoteBlockProperty, true);
        format.setLeftMargin(look.block.leftMargin());
        if (block.blockFormat().headingLevel() == 0) {
            format.setTopMargin(joinsAbove ? 0 : look.block.topMargin());
            format.setBottomMargin(block == last ? look.block.bottomMargin() : 0);
        }
        part.setBlockFormat(format);
        if (block.blockFormat().headingLevel() == 0) {
            // Just colour and italics are passed on, so bold words and font sizes survive the
            // change into a quote.
            QTextCharFormat chars;
            chars.setForeground(look.chars.foreground());
            chars.setFontItalic(true);
            restyleBlock(block, chars, QColor());
        }
    });
}

// Three outcomes: a list of the wanted kind is taken off the selected blocks, a list of the other
// kind is converted, and where there is none a new list is made.
void toggleList(QTextCursor& cursor, bool numbered) {
    QTextList* list = cursor.currentList();
    if (list != nullptr && list->format().boolProperty(kNumberedListProperty) == numbered) {
        forEachSelectedBlock(cursor, [&](const QTextBlock& block, QTextCursor& part) {
            // Looked up for each block, as the selection may also hold blocks outside any list.
            if (QTextList* own = block.textList()) {
                own->remove(block);
                QTextBlockFormat format = block.blockFormat();
                // A block removed from a QTextList keeps the list's indent as its own; 0 brings it
                // back to the margin.
                format.setIndent(0);
                part.setBlockFormat(format);
            }
        });
    } else if (list != nullptr) {
        QTextListFormat format = list->format();
        format.setProperty(kNumberedListProperty, numbered);
        // The format belongs to the list as a whole, so items outside the selection change kind
        // too.
        list->setFormat(format);
    } else {
        spaceItems(
            *cursor.createList(numbered ? contentLooks().numbered : contentLooks().bulleted));
    }
}

// Puts a block of `look` where the caret is, followed by an empty paragraph for the caret. An
// empty caret block becomes the new block; text around the caret stays in blocks of its own
// kind on either side, so a heading or quote split by the insertion stays one.
void insertBlock(QTextCursor& cursor, const ContentLooks::Block& look, const QString& text) {
    cursor.removeSelectedText();
    // Taken after the selection is removed, so it describes the block that is left around the
    // caret.
    const QTextBlockFormat around = cursor.blockFormat();
    const QTextCharFormat aroundChars = cursor.blockCharFormat();
    const QTextBlock block = cursor.block();
    const bool atStart = cursor.position() == block.position();
    // A block's length counts its separator: "abc" at position 10 has length 4, so its end is 10 +
    // 4 - 1 = 13.
    const bool atEnd = cursor.position() == block.position() + block.length() - 1;
    const bool empty = block.text().isEmpty();
    // An empty heading or quote stays what it is; the new block goes after it.
    const bool plain = around.headingLevel() == 0 && !around.boolProperty(kQuoteBlockProperty);
    if (empty && plain) {
        cursor.setBlockFormat(look.block);
        cursor.setBlockCharFormat(look.chars);
    } else if (atStart && !empty) {
        // Splitting at the start pushes all the text into a lower block of the old kind. The caret
        // then steps back to the empty block above, which becomes the new one.
        cursor.insertBlock(around, aroundChars);
        cursor.movePosition(QTextCursor::PreviousBlock);
        cursor.setBlockFormat(look.block);
        cursor.setBlockCharFormat(look.chars);
    } else {
        // In the middle of "ab|cd" this moves "cd" into the new block for a moment. `text` goes in
        // before it, and the second split at the end of the function gives "cd" a block of the old
        // kind again.
        cursor.insertBlock(look.block, look.chars);
    }
    if (!text.isEmpty()) {
        cursor.insertText(text, look.chars);
    }
    if (atStart && !empty) {
        cursor.movePosition(QTextCursor::NextBlock);
    } else if (atEnd) {
        // Nothing followed the caret, so an ordinary paragraph comes next, even after a heading or
        // a quote.
        cursor.insertBlock(contentLooks().paragraph.block, contentLooks().paragraph.chars);
    } else {
        cursor.insertBlock(around, aroundChars);
        cursor.movePosition(QTextCursor::StartOfBlock);
    }
}

void makeParagraph(QTextCursor& cursor) {
    const ContentLooks::Block& plain = contentLooks().paragraph;
    // The blocks are gathered before any is changed, as the loop below also alters lists and
    // neighbouring blocks. Horizontal rules are left out and stay rules.
    std::vector<QTextBlock> blocks;
    forEachSelectedBlock(cursor, [&](const QTextBlock& block, const QTextCursor&) {
        if (!block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) {
            blocks.push_back(block);
        }
    });
    for (const QTextBlock& block : blocks) {
        // Has to be copied before the block leaves its list and loses its format, because lookOf()
        // judges the kind by exactly those.
        const QTextCharFormat look = lookOf(block).chars;
        // The empty paragraph that held the caret after a code block is an ordinary one now.
        if (const QTextBlock next = block.next();
            block.blockFormat().boolProperty(kCodeBlockProperty) && next.isValid() &&
            isPlainParagraph(next) &&
            (next.text().isEmpty() || next.text() == QString(QChar::LineSeparator))) {
            // A lone line separator counts as empty here. A following paragraph with real text
            // keeps its format.
            QTextCursor(next).setBlockFormat(plain.block);
        }
        // Leaving the list comes before the new block format, which then overwrites the indent
        // left over from the list.
        if (QTextList* list = block.textList()) {
            list->remove(block);
        }
        QTextCursor part(block);
        part.setBlockFormat(plain.block);
        // The end leaves out the block's separator. Formatting the user gave, such as a colour
        // unlike the old look's, survives the swap.
        restyleRange(
            block, block.position(), block.position() + block.length() - 1,
            [&](const QTextCharFormat& format) { return swapLook(format, look, plain.chars); });
        part.setBlockCharFormat(plain.chars);
        // Needs the block to be out of its list or quote already. A neighbour that is selected too
        // may get a margin here, but the plain format replaces it on its own turn.
        closeBlocksAround(block);
    }
}

// Only answers the question and changes nothing. It holds for an empty list item or quoted
// paragraph; an empty heading or code block does not count, even inside a quote.
bool leavesBlockOnEnter(const QTextCursor& cursor) {
    const QTextBlock block = cursor.block();
    const QTextBlockFormat format = block.blockFormat();
    return !cursor.hasSelection() && block.text().isEmpty() && format.headingLevel() == 0 &&
           !format.boolProperty(kCodeBlockProperty) &&
           (block.textList() != nullptr || format.boolProperty(kQuoteBlockProperty));
}

// `typed` is not in the document yet: the text before the caret is the marker without it. With
// "##" before the caret a space gives Heading2, and with two backticks a third one gives Code.
Shortcut typedShortcut(const QTextCursor& cursor, const QString& typed) {
    const bool backtick = typed == QLatin1StringView("`");
    if ((!backtick && typed != QLatin1StringView(" ")) || cursor.hasSelection()) {
        return Shortcut::None;
    }
    const QTextBlock block = cursor.block();
    const int length = cursor.position() - block.position();
    // No marker is longer than three characters, so longer text is turned away before it is
    // compared. Text after the caret does not matter, but a caret in inline code or in a block of
    // another kind gets no shortcut.
    if (length == 0 || length > 3 || !isPlainParagraph(block) ||
        isInlineCode(cursor.charFormat())) {
        return Shortcut::None;
    }
    const QString before = block.text().left(length);
    if (backtick) {
        return before == QLatin1StringView("``") ? Shortcut::Code : Shortcut::None;
    }
    static const std::pair<QLatin1StringView, Shortcut> kMarkers[] = {
        {QLatin1StringView("#"), Shortcut::Heading1},
        {QLatin1StringView("##"), Shortcut::Heading2},
        {QLatin1StringView("###"), Shortcut::Heading3},
        {QLatin1StringView("-"), Shortcut::Bulleted},
        {QLatin1StringView("*"), Shortcut::Bulleted},
        {QLatin1StringView("1."), Shortcut::Numbered},
        {QLatin1StringView(">"), Shortcut::Quote},
    };
    for (const auto& [marker, shortcut] : kMarkers) {
        // All the text before the caret has to be the marker: "a#" matches nothing.
        if (before == marker) {
            return shortcut;
        }
    }
    return Shortcut::None;
}

// The caret must stand right behind the marker, as when typedShortcut() recognised it: everything
// from the start of the block to the caret is removed. Not to be called with None, which would
// lose that text without a command.
void applyShortcut(QTextCursor& cursor, Shortcut shortcut) {
    const QTextBlock block = cursor.block();
    const int markerEnd = cursor.position();
    cursor.setPosition(block.position());
    if (shortcut == Shortcut::Code) {
        // The rest of the line goes into the block with the caret at its start.
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        // Counted from the start of the block: for "``abc" with the caret after the second
        // backtick, mid(2) leaves "abc".
        const QString rest = cursor.selectedText().mid(markerEnd - block.position());
        cursor.removeSelectedText();
        insertBlock(cursor, contentLooks().code, rest);
        // insertBlock() leaves the caret in the paragraph after the code block, so it has to go
        // back one.
        cursor.movePosition(QTextCursor::PreviousBlock);
        return;
    }
    cursor.setPosition(markerEnd, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    switch (shortcut) {
    case Shortcut::Heading1:
    case Shortcut::Heading2:
    case Shortcut::Heading3:
        // Relies on the three heading values following each other in the enum: Heading3 gives 2 +
        // 1 = 3.
        makeHeading(cursor, int(shortcut) - int(Shortcut::Heading1) + 1);
        break;
    case Shortcut::Bulleted:
    case Shortcut::Numbered:
        toggleList(cursor, shortcut == Shortcut::Numbered);
        break;
    case Shortcut::Quote:
        makeQuote(cursor);
        break;
    default:
        break;
    }
}

LinkSpan linkAt(const QTextCursor& cursor) {
    const QTextBlock block = cursor.document()->findBlock(cursor.selectionStart());
    if (cursor.hasSelection()) {
        const LinkSpan span = linkAround(block, cursor.selectionStart());
        // A selection counts only if a single link holds all of it; one that runs past the link's
        // end gives an invalid span.
        return span.isValid() && cursor.selectionEnd() <= span.end ? span : LinkSpan{};
    }
    // At either end of a link the caret is outside it, as typing there is.
    const LinkSpan link = linkAround(block, cursor.position());
    // For a link starting at 10, a caret at 10 is still outside and one at 11 is inside.
    return link.start < cursor.position() ? link : LinkSpan{};
}

// Reads through a cursor of its own, so the caller's caret and selection do not move.
QString linkText(QTextDocument* document, const LinkSpan& link) {
    QTextCursor part(document);
    part.setPosition(link.start);
    part.setPosition(link.end, QTextCursor::KeepAnchor);
    return part.selectedText();
}

// With a selection and no `text`, the selected words themselves become the link and keep their
// formatting. Otherwise new text goes in at the caret, replacing any selection, and an empty
// `text` shows the address.
void insertLink(QTextCursor& cursor, const QString& address, const QString& text) {
    if (text.isEmpty() && cursor.hasSelection()) {
        // Done block by block, because restyleRange() walks the fragments of one block only.
        forEachSelectedBlock(cursor, [&](const QTextBlock& block, const QTextCursor& part) {
            restyleRange(
                block, part.selectionStart(), part.selectionEnd(),
                [&](const QTextCharFormat& format) { return linkFormat(format, address); });
        });
        return;
    }
    // Kept from before the insertion, as afterwards the format at the caret would be the link's.
    const QTextCharFormat before = cursor.charFormat();
    cursor.insertText(text.isEmpty() ? address : text, linkFormat(before, address));
    cursor.setCharFormat(before); // typing goes on outside the link
}

void changeLink(QTextCursor& cursor, const LinkSpan& link, const QString& address,
                const QString& text) {
    QTextDocument* document = cursor.document();
    const QTextBlock block = document->findBlock(link.start);
    int end = link.end;
    if (text.isEmpty() || text == linkText(document, link)) {
        // The same words keep whatever formatting they have inside the link.
        restyleRange(block, link.start, link.end, [&](QTextCharFormat format) {
            format.setAnchorHref(address);
            return format;
        });
    } else {
        QTextCursor part(document);
        // A cursor reports the format of the character before it, so one step into the link is
        // needed; at its start the answer would be the text in front. The new words all take the
        // format of the link's first character.
        part.setPosition(link.start + 1);
        QTextCharFormat format = part.charFormat();
        format.setAnchorHref(address);
        part.setPosition(link.start);
        part.setPosition(link.end, QTextCursor::KeepAnchor);
        part.insertText(text, format);
        // The old end no longer fits the new words: a link from 10 to 19 replaced by four
        // characters ends at 14.
        end = link.start + int(text.size());
    }
    cursor.setPosition(end);
    // At the end of the link the caret has picked up the link's format, which is undone for what
    // is typed next.
    cursor.setCharFormat(unlinked(cursor.charFormat(), block)); // typing goes on outside it
}

// The words stay, and so does formatting such as bold that the link did not give. An invalid span
// does nothing, so a result of linkAt() can be passed on unchecked.
void removeLink(QTextCursor& cursor, const LinkSpan& link) {
    if (!link.isValid()) {
        return;
    }
    const QTextBlock block = cursor.document()->findBlock(link.start);
    restyleRange(block, link.start, link.end,
                 [&](const QTextCharFormat& format) { return unlinked(format, block); });
}

} // namespace quillary::ui::richtext

#pragma once

#include "ui/dialogs/ContentReader.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

// The editing commands of the rich-text editor, on a cursor of its document.
namespace quillary::ui::richtext {

bool isInlineCode(const QTextCharFormat& format);
// The weight a heading block gives its text (normal outside headings).
int headingWeight(const QTextBlock& block);
// Bold as the user made it, not as a heading shows it.
bool isBold(const QTextCharFormat& format, const QTextBlock& block);
// The selection (or what is typed next) without bold, italic, underline, strike-through, colour
// or highlight; blocks and links stay.
void clearInlineFormatting(QTextCursor& cursor);
void makeHeading(QTextCursor& cursor, int level);
void makeQuote(QTextCursor& cursor);
void toggleList(QTextCursor& cursor, bool numbered);
// A block of its own (a code block, a line) at the cursor, with `text`, and an empty paragraph
// after it to go on writing in.
void insertBlock(QTextCursor& cursor, const ContentLooks::Block& look, const QString& text);
// Turns the current block(s) into plain paragraphs, exactly as a stored paragraph reads: no
// heading, quotation, list or code left, and none of their look on the characters. Lines stay.
void makeParagraph(QTextCursor& cursor);

// Whether Enter at the caret should take it out of the list or quotation it stands in, rather
// than make another item: the caret is on an empty item or quotation line.
bool leavesBlockOnEnter(const QTextCursor& cursor);

// The kinds of block a paragraph becomes when its line starts with a typed marker.
enum class Shortcut { None, Heading1, Heading2, Heading3, Bulleted, Numbered, Quote, Code };
// What typing `typed` at the caret makes of its block: something only when the caret stands
// in a plain paragraph right after a marker ("#", "##", "###", "-", "*", "1.", ">" before a
// space; "``" before a third backtick) and nothing else.
Shortcut typedShortcut(const QTextCursor& cursor, const QString& typed);
// Takes the marker (all before the caret) away and makes the block `shortcut`'s kind.
void applyShortcut(QTextCursor& cursor, Shortcut shortcut);

// A link in the text: its characters [start, end) and its address.
struct LinkSpan {
    int start = -1;
    int end = -1;
    QString address;

    bool isValid() const { return start < end; }
    bool contains(int position) const { return start <= position && position < end; }
};
// The link the caret stands inside, or the one link holding the whole selection; an invalid
// span when there is none.
LinkSpan linkAt(const QTextCursor& cursor);
QString linkText(QTextDocument* document, const LinkSpan& link);
// A new link at the cursor showing `text`; with no text, the selected words become the link
// (the address is shown when nothing is selected either).
void insertLink(QTextCursor& cursor, const QString& address, const QString& text);
// Gives the whole of `link` a new address and, unless `text` is empty or the same, a new text.
void changeLink(QTextCursor& cursor, const LinkSpan& link, const QString& address,
                const QString& text);
// Makes `link` plain text again, in the look of the block it stands in.
void removeLink(QTextCursor& cursor, const LinkSpan& link);

// Calls `each` with the block and the cursor spanning the selected part of every block the
// selection touches (or the whole block at the caret).
template <typename Each> void forEachSelectedBlock(const QTextCursor& cursor, Each each) {
    QTextDocument* document = cursor.document();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    for (QTextBlock block = document->findBlock(start); block.isValid(); block = block.next()) {
        if (block.position() > end) {
            break;
        }
        QTextCursor part(document);
        part.setPosition(std::max(start, block.position()));
        part.setPosition(std::min(end, block.position() + block.length() - 1),
                         QTextCursor::KeepAnchor);
        each(block, part);
    }
}

// Whether every selected character (or the caret's format) passes `test`.
template <typename Test> bool allSelected(const QTextCursor& cursor, Test test) {
    if (!cursor.hasSelection()) {
        return test(cursor.charFormat(), cursor.block());
    }
    bool all = true;
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    forEachSelectedBlock(cursor, [&](const QTextBlock& block, const QTextCursor&) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.position() + f.length() > start && f.position() < end &&
                !f.charFormat().isImageFormat() && !test(f.charFormat(), block)) {
                all = false;
            }
        }
    });
    return all;
}

// Applies `format(block)` over the selection, or to what is typed next at the caret.
template <typename Format> void mergeSelected(QTextCursor& cursor, Format format) {
    if (!cursor.hasSelection()) {
        cursor.mergeCharFormat(format(cursor.block()));
        return;
    }
    forEachSelectedBlock(cursor, [&](const QTextBlock& block, QTextCursor& part) {
        if (part.hasSelection()) {
            part.mergeCharFormat(format(block));
        }
    });
}

} // namespace quillary::ui::richtext

#include "ui/dialogs/RichTextCommands.h"

#include "ui/widgets/ContentView.h"

#include <QTextDocumentFragment>
#include <QTextList>

namespace quillary::ui::richtext {

namespace {

const QString kMonoFamily = QStringLiteral("JetBrains Mono");

} // namespace

bool isInlineCode(const QTextCharFormat& format) {
    return format.fontFamilies().toStringList().value(0) == kMonoFamily;
}

int headingWeight(const QTextBlock& block) {
    const int level = std::min(block.blockFormat().headingLevel(), 3);
    return level > 0 ? contentLooks().heading[level - 1].chars.fontWeight() : QFont::Normal;
}

bool isBold(const QTextCharFormat& format, const QTextBlock& block) {
    return format.fontWeight() >= QFont::DemiBold && format.fontWeight() > headingWeight(block);
}

// A format with the user's inline formatting gone and the look of where it stands kept.
QTextCharFormat withoutInlineFormatting(QTextCharFormat format, const QTextBlock& block) {
    const ContentLooks& looks = contentLooks();
    for (const int property :
         {int(QTextFormat::ForegroundBrush), int(QTextFormat::BackgroundBrush),
          int(QTextFormat::FontWeight), int(QTextFormat::FontItalic),
          int(QTextFormat::FontUnderline), int(QTextFormat::TextUnderlineStyle),
          int(QTextFormat::FontStrikeOut)}) {
        format.clearProperty(property);
    }
    const int level = std::min(block.blockFormat().headingLevel(), 3);
    if (level > 0) {
        format.setForeground(looks.heading[level - 1].chars.foreground());
        format.setFontWeight(looks.heading[level - 1].chars.fontWeight());
    }
    if (block.blockFormat().boolProperty(kQuoteBlockProperty)) {
        format.setForeground(looks.quote.chars.foreground());
        format.setFontItalic(true);
    }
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
        cursor.setCharFormat(withoutInlineFormatting(cursor.charFormat(), cursor.block()));
        return;
    }
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    forEachSelectedBlock(cursor, [&](const QTextBlock& block, const QTextCursor&) {
        std::vector<std::pair<QTextCursor, QTextCharFormat>> changes;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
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
        if (previous.isValid() && format.foreground().color() == previous) {
            format.clearForeground();
        }
        if (!format.hasProperty(QTextFormat::ForegroundBrush) && !format.isAnchor() &&
            !isInlineCode(format)) {
            format.setForeground(look.foreground());
        }
        for (const int property : {int(QTextFormat::FontWeight), int(QTextFormat::FontPixelSize),
                                   int(QTextFormat::FontItalic)}) {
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
    QTextCharFormat blockChars = block.charFormat();
    blockChars.merge(look);
    cursor.setBlockCharFormat(blockChars);
}

void makeHeading(QTextCursor& cursor, int level) {
    const ContentLooks::Block& look = contentLooks().heading[level - 1];
    forEachSelectedBlock(cursor, [&](const QTextBlock& block, QTextCursor& part) {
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
            QTextCharFormat chars;
            chars.setForeground(look.chars.foreground());
            chars.setFontItalic(true);
            restyleBlock(block, chars, QColor());
        }
    });
}

void toggleList(QTextCursor& cursor, bool numbered) {
    QTextList* list = cursor.currentList();
    if (list != nullptr && list->format().boolProperty(kNumberedListProperty) == numbered) {
        forEachSelectedBlock(cursor, [&](const QTextBlock& block, QTextCursor& part) {
            if (QTextList* own = block.textList()) {
                own->remove(block);
                QTextBlockFormat format = block.blockFormat();
                format.setIndent(0);
                part.setBlockFormat(format);
            }
        });
    } else if (list != nullptr) {
        QTextListFormat format = list->format();
        format.setProperty(kNumberedListProperty, numbered);
        list->setFormat(format);
    } else {
        cursor.createList(numbered ? contentLooks().numbered : contentLooks().bulleted);
    }
}

// Puts a block of `look` where the caret is, followed by an empty paragraph for the caret. An
// empty caret block becomes the new block; text around the caret stays in blocks of its own
// kind on either side, so a heading or quote split by the insertion stays one.
void insertBlock(QTextCursor& cursor, const ContentLooks::Block& look, const QString& text) {
    cursor.removeSelectedText();
    const QTextBlockFormat around = cursor.blockFormat();
    const QTextCharFormat aroundChars = cursor.blockCharFormat();
    const QTextBlock block = cursor.block();
    const bool atStart = cursor.position() == block.position();
    const bool atEnd = cursor.position() == block.position() + block.length() - 1;
    const bool empty = block.text().isEmpty();
    // An empty heading or quote stays what it is; the new block goes after it.
    const bool plain = around.headingLevel() == 0 && !around.boolProperty(kQuoteBlockProperty);
    if (empty && plain) {
        cursor.setBlockFormat(look.block);
        cursor.setBlockCharFormat(look.chars);
    } else if (atStart && !empty) {
        cursor.insertBlock(around, aroundChars);
        cursor.movePosition(QTextCursor::PreviousBlock);
        cursor.setBlockFormat(look.block);
        cursor.setBlockCharFormat(look.chars);
    } else {
        cursor.insertBlock(look.block, look.chars);
    }
    if (!text.isEmpty()) {
        cursor.insertText(text, look.chars);
    }
    if (atStart && !empty) {
        cursor.movePosition(QTextCursor::NextBlock);
    } else if (atEnd) {
        cursor.insertBlock(contentLooks().paragraph.block, contentLooks().paragraph.chars);
    } else {
        cursor.insertBlock(around, aroundChars);
        cursor.movePosition(QTextCursor::StartOfBlock);
    }
}

} // namespace quillary::ui::richtext

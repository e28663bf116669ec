/*
 * Shows sanitised rich text in a browser widget and paints the code boxes, quote bars, inline-code
 * pills and list markers itself, under the text. Content goes through prepareContentDocument(),
 * setHtml(), finishContentDocument() and fitContentImages() in that order: the style sheet has to
 * be there before the parse, and the finishing pass turns what the parse left in the blocks into
 * properties the painting reads. Pictures are looked up by name among those that came with the
 * content, and copies scaled to the text width are cached under names that include their size.
 */
#include "ui/widgets/ContentView.h"

#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"
#include "ui/widgets/SafeHtml.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>
#include <cmath>
#include <memory>
#include <vector>

namespace quillary::ui {

namespace {

constexpr int kBodySize = 15; // 0.95 of 16, to the pixel
// Uses the unrounded 15.2 (0.95 of 16), so a body line is 25.84 px high although the font is 15
// px.
constexpr qreal kBodyLineHeight = 1.7 * 15.2;
constexpr int kMarkerGap = 8;    // between a list marker and its item's text
constexpr int kCodePadding = 16; // inside a code box
constexpr int kAccentBar = 3;    // the left bar of code boxes and quotes
constexpr int kPillPaddingX = 4; // inline code reaches this far past its text
const QColor kCodeFill{0x05, 0x08, 0x0d};
const QColor kCodeBorder{0x15, 0x1c, 0x2c};
const QColor kPillFill = palette::withAlpha(palette::accent, 0x1a);
const QColor kPillBorder = palette::withAlpha(palette::accent, 0x33);
// Has to be the first family in the style sheet's "code" rule, since isInlineCode() recognises
// code by it.
const QString kMonoFamily = QStringLiteral("JetBrains Mono");

// A valid picture for names that have none. It is built once, and the copies handed out share its
// pixel.
QImage transparentImage() {
    static const QImage image = [] {
        QImage i(1, 1, QImage::Format_ARGB32_Premultiplied);
        i.fill(Qt::transparent);
        return i;
    }();
    return image;
}

bool isCodeBlock(const QTextBlockFormat& format) {
    return format.boolProperty(kCodeBlockProperty);
}

bool startsQuote(const QTextBlockFormat& format) {
    return format.intProperty(QTextFormat::BlockQuoteLevel) > 0;
}

bool isQuoteBlock(const QTextBlockFormat& format) {
    return format.boolProperty(kQuoteBlockProperty) || startsQuote(format);
}

bool isInlineCode(const QTextCharFormat& format) {
    // Text inside a <pre> has this font too, so callers have to rule out code blocks first. A
    // picture is excluded because it may carry the font of the text around it.
    return !format.isImageFormat() && format.fontFamilies().toStringList().value(0) == kMonoFamily;
}

// Where a block's lines sit in document coordinates: blockBoundingRect() places the layout,
// the lines are relative to it.
struct Placed {
    QPointF origin;
    const QTextLayout* layout;
};

// Asking for the rectangle makes the layout work its way down to this block, so the lines can be
// read afterwards. The layout pointer stays the document's.
Placed place(const QTextDocument& document, const QTextBlock& block) {
    return {document.documentLayout()->blockBoundingRect(block).topLeft(), block.layout()};
}

// The text area of a run of blocks: left edge of the first line, right edge of the widest
// line box, top of the first line, bottom of the last line's text.
QRectF textArea(const QTextDocument& document, const QTextBlock& first, const QTextBlock& last) {
    // Starts null, and a null rectangle drops out of a union, so the first line sets the area.
    QRectF area;
    for (QTextBlock b = first;; b = b.next()) {
        const Placed p = place(document, b);
        for (int i = 0; i < p.layout->lineCount(); ++i) {
            const QTextLine line = p.layout->lineAt(i);
            area |= QRectF(p.origin.x() + line.x(), p.origin.y() + line.y(), line.width(),
                           line.height());
        }
        if (b == last || !b.isValid()) {
            break;
        }
    }
    return area;
}

void paintCodeBox(QPainter& painter, const QRectF& text) {
    // Undoes the left margin of a <pre>: with text at x = 19 the box starts at 0, the bar takes 0
    // to 3 and the padding 3 to 19.
    const QRectF box =
        text.adjusted(-kCodePadding - kAccentBar, -kCodePadding, kCodePadding, kCodePadding);
    QPainterPath path;
    path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), theme::kRadiusMedium,
                        theme::kRadiusMedium);
    painter.fillPath(path, kCodeFill);
    painter.strokePath(path, QPen(kCodeBorder, 1));
    painter.save();
    // The clip cuts the square bar to the box's rounded corners; restore() lifts it again.
    painter.setClipPath(path);
    painter.fillRect(QRectF(box.left(), box.top(), kAccentBar, box.height()), palette::accent);
    painter.restore();
}

// Neighbouring code fragments are joined into one run first, so code that is partly bold or a link
// gets one pill: fragments 4 to 7 and 7 to 10 give the run 4 to 10. A run that wraps gets a pill
// on each line it touches.
void paintPills(QPainter& painter, const QTextDocument& document, const QTextBlock& block) {
    const Placed p = place(document, block);
    const auto paintRange = [&](int start, int end) {
        for (int i = 0; i < p.layout->lineCount(); ++i) {
            const QTextLine line = p.layout->lineAt(i);
            // Cuts the run to this line: for a run from 10 to 25 and a line holding 0 to 18, this
            // line's pill covers 10 to 18 and the next line's starts at 18.
            const int from = std::max(start, line.textStart());
            const int to = std::min(end, line.textStart() + line.textLength());
            if (from >= to) {
                continue;
            }
            const qreal x1 = line.cursorToX(from);
            const qreal x2 = line.cursorToX(to);
            // In right-to-left text x falls as the position grows, hence the smaller of the two
            // and the absolute width.
            const QRectF pill(p.origin.x() + std::min(x1, x2) - kPillPaddingX,
                              p.origin.y() + line.y() + 1, std::abs(x2 - x1) + 2 * kPillPaddingX,
                              line.height() - 2);
            QPainterPath path;
            path.addRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), theme::kRadiusSmall,
                                theme::kRadiusSmall);
            painter.fillPath(path, kPillFill);
            painter.strokePath(path, QPen(kPillBorder, 1));
        }
    };
    int start = -1;
    int end = -1;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        // Fragments count from the start of the document, text lines from the start of the block.
        const int from = fragment.position() - block.position();
        if (isInlineCode(fragment.charFormat())) {
            // Plain text in between leaves `end` behind, so the next code fragment no longer
            // touches it and closes the earlier run.
            if (start < 0 || from != end) {
                if (start >= 0) {
                    paintRange(start, end);
                }
                start = from;
            }
            end = from + fragment.length();
        }
    }
    // The last run has no later fragment to close it.
    if (start >= 0) {
        paintRange(start, end);
    }
}

// A list item's bullet or number, right-aligned before its first line: the stored forms carry
// none, and a list without them reads as loose paragraphs.
void paintMarker(QPainter& painter, const QTextDocument& document, const QTextBlock& block) {
    const QTextList* list = block.textList();
    const Placed p = place(document, block);
    if (p.layout == nullptr || p.layout->lineCount() == 0) {
        return;
    }
    const QTextLine line = p.layout->lineAt(0);
    // Read from the property, because finishContentDocument() has replaced the list's own style.
    const bool numbered = list->format().boolProperty(kNumberedListProperty);
    // itemNumber() counts from 0, so the third item shows "3.".
    const QString marker =
        numbered ? QString::number(list->itemNumber(block) + 1) + u'.' : QStringLiteral("•");
    const QFont font = block.charFormat().font();
    painter.save();
    painter.setFont(font);
    painter.setPen(numbered ? palette::slate200 : palette::accent);
    // With the text at x = 48 the marker ends at 40 and its box reaches back to -8; a longer
    // number grows to the left.
    const qreal right = p.origin.x() + line.x() - kMarkerGap;
    const QRectF box(right - 48, p.origin.y() + line.y(), 48, line.height());
    painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, marker);
    painter.restore();
}

// Continues a code box: no space between this block and the one above.
bool joinsCode(const QTextBlock& above, const QTextBlock& block) {
    // The margins tell two boxes apart: code blocks with any space between them, such as the
    // margins the style sheet gives a <pre>, are not joined.
    return above.isValid() && isCodeBlock(above.blockFormat()) &&
           isCodeBlock(block.blockFormat()) && above.blockFormat().bottomMargin() == 0 &&
           block.blockFormat().topMargin() == 0;
}

bool joinsQuote(const QTextBlock& above, const QTextBlock& block) {
    // A block that carries a quote level of its own starts a new bar, so two quotes in a row do
    // not run together. The first block of the document has no valid block above and never joins.
    return above.isValid() && isQuoteBlock(above.blockFormat()) &&
           block.blockFormat().boolProperty(kQuoteBlockProperty) &&
           !startsQuote(block.blockFormat());
}

// Whether a line holds a picture or a block kept whole, and is as tall as that, not 1.7 lines.
bool holdsPicture(const QTextBlock& block) {
    // Pictures stand in the text as this character, so most blocks are settled without walking
    // their fragments.
    if (!block.text().contains(QChar::ObjectReplacementCharacter)) {
        return false;
    }
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        if (format.isImageFormat() || format.boolProperty(kOpaqueBlockProperty)) {
            return true;
        }
    }
    return false;
}

// Qt scales headings by a size step on top of the style sheet's pixel size; the pixel size is
// the one meant.
void clearSizeAdjustment(QTextCursor& cursor, const QTextBlock& block) {
    // Collected first and applied afterwards, because changing formats while iterating would alter
    // the fragments being walked.
    std::vector<std::pair<QTextCharFormat, std::pair<int, int>>> changes;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        QTextCharFormat format = it.fragment().charFormat();
        if (format.hasProperty(QTextFormat::FontSizeAdjustment)) {
            format.clearProperty(QTextFormat::FontSizeAdjustment);
            changes.push_back({format, {it.fragment().position(), it.fragment().length()}});
        }
    }
    for (const auto& [format, range] : changes) {
        cursor.setPosition(range.first);
        cursor.setPosition(range.first + range.second, QTextCursor::KeepAnchor);
        // Replaces the format as a whole; merging could not take a property away.
        cursor.setCharFormat(format);
    }
}

} // namespace

// Some numbers here are tied to the painting: the left margin of 19 px on "pre" is kAccentBar +
// kCodePadding (3 + 16), and the same 19 px on "blockquote" is subtracted again in
// paintContentDecorations() to find the bar. Change them together.
QString contentStyleSheet() {
    return QStringLiteral(
        "p { margin-top: 0px; margin-bottom: 8px; }"
        "h1 { color: #06b6d4; font-size: 23px; font-weight: 700;"
        " margin-top: 11px; margin-bottom: 11px; }"
        "h2 { color: #22d3ee; font-size: 19px; font-weight: 600;"
        " margin-top: 8px; margin-bottom: 8px; }"
        "h3 { color: #67e8f9; font-size: 17px; font-weight: 500;"
        " margin-top: 5px; margin-bottom: 5px; }"
        "h4 { font-size: 15px; font-weight: 600; margin-top: 4px; margin-bottom: 4px; }"
        "h5, h6 { font-size: 13px; font-weight: 600; margin-top: 4px; margin-bottom: 4px; }"
        // The box is painted around the text: margins hold 12 px outside it and 16 px inside,
        // less the extra height of the last line at the bottom.
        "pre { color: #a5f3fc; font-family: 'JetBrains Mono', monospace; font-size: 13px;"
        " font-style: normal; line-height: 160%;"
        " margin-top: 28px; margin-bottom: 18px; margin-left: 19px; margin-right: 16px; }"
        "code { color: #67e8f9; font-family: 'JetBrains Mono', monospace; font-size: 13px; }"
        "blockquote { color: #94a3b8; font-style: italic; margin-top: 12px;"
        " margin-bottom: 12px; margin-left: 19px; margin-right: 0px; }"
        "a { color: #06b6d4; text-decoration: underline; }"
        "ul, ol { margin-top: 8px; margin-bottom: 8px; }"
        "li { margin-bottom: 4px; }"
        "hr { background-color: #1e293b; margin-top: 20px; margin-bottom: 20px; }"
        "table { border-color: #1c2938; border-style: solid; margin-top: 8px;"
        " margin-bottom: 8px; }"
        "th { font-weight: 600; }");
}

void prepareContentDocument(QTextDocument& document) {
    // Qt applies this sheet while it parses HTML, so setting it after setHtml() would leave the
    // content unstyled.
    document.setDefaultStyleSheet(contentStyleSheet());
    document.setDefaultFont(theme::font(theme::Family::Sans, kBodySize));
    document.setIndentWidth(24);
    document.setDocumentMargin(0);
    document.setBaseUrl(QUrl());
    QTextOption option = document.defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    // Answers whatever name it is asked for with the transparent pixel.
    document.setResourceProvider([](const QUrl&) { return QVariant(transparentImage()); });
}

// Runs once after each parse. It clears the marks it reads, so a second run would take code blocks
// for body text and give them the body's line height. The single edit block lets the layout take
// all the changes as one.
void finishContentDocument(QTextDocument& document) {
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        // The items of a list share one QTextList: the first item converts it, and the others find
        // the style already undefined and skip it.
        if (QTextList* list = block.textList();
            list != nullptr && list->format().style() != QTextListFormat::ListStyleUndefined) {
            QTextListFormat listFormat = list->format();
            const auto style = listFormat.style();
            if (style != QTextListFormat::ListDisc && style != QTextListFormat::ListCircle &&
                style != QTextListFormat::ListSquare) {
                // Has to be noted before the style is overwritten below, since nothing else would
                // then tell a numbered list from a bulleted one.
                listFormat.setProperty(kNumberedListProperty, true);
            }
            listFormat.setStyle(QTextListFormat::ListStyleUndefined);
            list->setFormat(listFormat);
        }
        if (format.headingLevel() > 0) {
            clearSizeAdjustment(cursor, block);
        }
        // <pre> comes in as lines that never wrap; the sanitiser's quote mark as a user state.
        const bool code = format.nonBreakableLines();
        const bool quote = block.userState() == 2 || startsQuote(format);
        const bool rule = format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
        // setBlockFormat() replaces everything, so the changes are made on a copy that keeps the
        // margins, indents and heading level.
        QTextBlockFormat changed = format;
        // Text runs at 1.7 lines of the body size; setting it here costs less than a
        // style-sheet rule on every element would. Qt's proportional height would multiply the
        // font's own line height instead, so body text gets the height itself; headings, in
        // fonts of their own, keep the proportion.
        if (!code && !rule && !holdsPicture(block)) {
            if (format.headingLevel() > 0) {
                changed.setLineHeight(170, QTextBlockFormat::ProportionalHeight);
            } else {
                changed.setLineHeight(kBodyLineHeight, QTextBlockFormat::FixedHeight);
            }
            if (quote) {
                changed.setProperty(kQuoteBlockProperty, true);
                // -1 is Qt's value for a block with no state; the property carries the mark from
                // here on.
                block.setUserState(-1);
            }
            cursor.setPosition(block.position());
            cursor.setBlockFormat(changed);
            continue;
        }
        // Code, rules and blocks with a picture get here. Code is allowed to wrap, as the view has
        // no horizontal scroll bar, and the property takes over as its mark. Its line height stays
        // the 160% from the style sheet.
        if (code) {
            changed.setNonBreakableLines(false);
            changed.setProperty(kCodeBlockProperty, true);
        }
        if (quote) {
            changed.setProperty(kQuoteBlockProperty, true);
            block.setUserState(-1);
        }
        if (!code && !quote) {
            // A picture's line is as tall as the picture, not 1.7 times.
            changed.setLineHeight(100, QTextBlockFormat::SingleHeight);
        }
        cursor.setPosition(block.position());
        cursor.setBlockFormat(changed);
    }
    cursor.endEditBlock();
}

// `area` is in document coordinates, and the painter has to be shifted to match. Painting starts
// at the block at the top of the area, stepped back to the first block of any box or bar it
// belongs to.
void paintContentDecorations(QPainter& painter, const QTextDocument& document, const QRectF& area) {
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    const int position = layout->hitTest(QPointF(0, area.top()), Qt::FuzzyHit);
    // hitTest() gives -1 when it finds no position; the first block is used then.
    QTextBlock block = document.findBlock(std::max(0, position));
    // A box drawn around the block above reaches into this one's top.
    if (block.previous().isValid()) {
        block = block.previous();
    }
    // A box or bar that starts above the area still shows in it.
    while (block.previous().isValid() &&
           (joinsCode(block.previous(), block) || joinsQuote(block.previous(), block))) {
        block = block.previous();
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (; block.isValid(); block = block.next()) {
        const QRectF bounds = layout->blockBoundingRect(block);
        if (bounds.top() > area.bottom()) {
            break;
        }
        const QTextBlockFormat format = block.blockFormat();
        // Only the first block of a run draws, for the whole run down to its last block; the
        // others would paint the same bar again.
        if (isQuoteBlock(format) && !joinsQuote(block.previous(), block)) {
            QTextBlock last = block;
            while (joinsQuote(last, last.next())) {
                last = last.next();
            }
            const QRectF text = textArea(document, block, last);
            // Takes back the quote's left margin from the style sheet: with a margin of 19 the bar
            // stands at the block's left edge.
            const qreal x = bounds.left() + format.leftMargin() - 19;
            painter.fillRect(QRectF(x, text.top(), kAccentBar, text.height()), palette::accent);
        }
        if (isCodeBlock(format)) {
            if (!joinsCode(block.previous(), block)) {
                QTextBlock last = block;
                while (joinsCode(last, last.next())) {
                    last = last.next();
                }
                paintCodeBox(painter, textArea(document, block, last));
            }
        } else if (bounds.bottom() >= area.top()) {
            // Not for code blocks: their text has the code font throughout, and each line would
            // get a pill inside the box.
            paintPills(painter, document, block);
            if (block.textList() != nullptr) {
                paintMarker(painter, document, block);
            }
        }
    }
    painter.restore();
}

ContentView::ContentView(QWidget* parent)
    : QTextBrowser(parent)
    , m_opener([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    // With both off, the browser neither follows nor opens a link by itself. A click only emits
    // anchorClicked, and the handler below decides.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLayoutDirection(Qt::LeftToRight);
    setSearchPaths({});
    // The thin scroll bar is styled on the bar alone: a style sheet on the whole view would
    // route all of its painting through the style-sheet engine.
    verticalScrollBar()->setStyleSheet(theme::scrollBarStyle());
    // Nothing fills the viewport, so the decorations are painted straight over whatever lies
    // behind the view.
    viewport()->setAutoFillBackground(false);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, palette::defaultText);
    colours.setColor(QPalette::Link, palette::accent);
    setPalette(colours);
    // The format changes made for pictures and hovered links would otherwise pile up as undo
    // steps.
    document()->setUndoRedoEnabled(false);
    prepareContentDocument(*document());
    m_placeholder =
        theme::icon(QStringLiteral("image"), palette::slate400, kImagePlaceholderSize).toImage();

    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (m_opener && isOpenableLink(url)) {
            m_opener(url);
        }
    });
    connect(this, qOverload<const QUrl&>(&QTextBrowser::highlighted), this,
            [this](const QUrl& url) {
                // The pointer can pass straight from one link to the next, so the old one gets its
                // colour back first. An empty URL means that it has left the links.
                if (!m_hoveredLink.isEmpty()) {
                    colourLink(m_hoveredLink, palette::accent);
                }
                // colourLink() compares this string with the stored href, so only links spelled in
                // fully encoded form are recoloured.
                m_hoveredLink = url.isEmpty() ? QString() : url.toString(QUrl::FullyEncoded);
                if (!m_hoveredLink.isEmpty()) {
                    colourLink(m_hoveredLink, palette::accentHover);
                }
            });
}

void ContentView::setContent(std::string_view html) {
    setContent(sanitiseHtml(html, ++m_generation));
}

void ContentView::setContent(SafeHtml safe) {
    m_images.clear();
    m_fitted.clear();
    m_hoveredLink.clear();
    // Makes the next fitImages() run even if the viewport is as wide as it was for the last
    // content.
    m_fittedWidth = -1;
    // Has to come before fitImages() below, which returns at once while m_images is empty and fits
    // only names it finds there.
    for (SafeHtml::Image& image : safe.images) {
        m_images.insert(image.name, std::move(image.image));
    }
    // The new content is built in a document of its own and laid out only once it is shown:
    // finishing it in place would lay much of it out a second time.
    auto* fresh = new QTextDocument(this);
    fresh->setUndoRedoEnabled(false);
    prepareContentDocument(*fresh);
    fresh->setTextWidth(viewport()->width());
    fresh->setHtml(safe.html);
    finishContentDocument(*fresh);
    fitImages(*fresh);
    // The first document belongs to the text control, which drops it; ours are dropped here.
    const QPointer<QTextDocument> previous = document();
    setDocument(fresh);
    // The QPointer is null if setDocument() has already deleted the old document, and the parent
    // tells ours from the text control's.
    if (previous && previous->parent() == this) {
        delete previous.data();
    }
}

void ContentView::setLinkOpener(std::function<void(const QUrl&)> opener) {
    m_opener = std::move(opener);
}

// The result does not exceed `limit`. At the present width the view's own layout is measured; for
// any other width a copy is laid out, so that what is on screen stays untouched.
int ContentView::contentHeight(int width, int limit) const {
    const QMargins margins = contentsMargins();
    const int frame = margins.top() + margins.bottom();
    const int textWidth = width - margins.left() - margins.right();
    if (width == this->width() || textWidth == viewport()->width()) {
        // Qt lays a long document out as it is scrolled into view: asking for the whole height
        // would lay all of it out now. Walk down only until the limit is passed.
        QAbstractTextDocumentLayout* layout = document()->documentLayout();
        // With a limit of 400 and a frame of 2, the first block that ends below 398 settles the
        // answer as 400.
        const int room = limit - frame;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            if (layout->blockBoundingRect(block).bottom() > room) {
                return limit;
            }
        }
        return std::min(limit, frame + int(std::ceil(layout->documentSize().height())));
    }
    const std::unique_ptr<QTextDocument> copy(document()->clone());
    // The copy need not have the real pictures: fitted ones carry their width and height in the
    // text format.
    copy->setResourceProvider([](const QUrl&) { return QVariant(transparentImage()); });
    copy->setTextWidth(textWidth);
    return std::min(limit, frame + int(std::ceil(copy->size().height())));
}

// Tries the fitted copies, the pictures' own names and the placeholder, and last reads the key as
// "name@WxH" and makes that copy. For "a@300x200" at a ratio of 2 it paints 600 by 400 pixels,
// shown as 300 by 200. `fitted` keeps what was made, so the caller has to clear it whenever
// `pictures` changes.
QVariant contentImage(const QString& key, const QHash<QString, QImage>& pictures,
                      QHash<QString, QImage>& fitted, const QImage& placeholder, qreal ratio) {
    if (const auto it = fitted.constFind(key); it != fitted.constEnd()) {
        return *it;
    }
    if (const auto it = pictures.constFind(key); it != pictures.constEnd()) {
        return *it;
    }
    if (key == QStringView(kImagePlaceholderName)) {
        return placeholder;
    }
    // The last "@" separates the size, so a name may contain one itself.
    const qsizetype at = key.lastIndexOf(u'@');
    const auto source = at > 0 ? pictures.constFind(key.left(at)) : pictures.constEnd();
    if (source == pictures.constEnd()) {
        return transparentImage();
    }
    const QStringList size = key.mid(at + 1).split(u'x');
    // A missing or unreadable number counts as 0, which makes the size empty and leads to the
    // transparent pixel.
    const QSize target(int(size.value(0).toInt() * ratio), int(size.value(1).toInt() * ratio));
    if (target.isEmpty()) {
        return transparentImage();
    }
    QImage picture(target, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the picture is copied into the cache and
        // returned.
        QPainter painter(&picture);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        QPainterPath corners;
        corners.addRoundedRect(QRectF(QPointF(), QSizeF(target)), theme::kRadiusMedium * ratio,
                               theme::kRadiusMedium * ratio);
        painter.setClipPath(corners);
        painter.drawImage(QRectF(QPointF(), QSizeF(target)), *source);
    }
    // Set after painting: with the ratio already in place, the painter would scale the pixel
    // coordinates used above a second time.
    picture.setDevicePixelRatio(ratio);
    fitted.insert(key, picture);
    return picture;
}

QVariant ContentView::loadResource(int type, const QUrl& name) {
    // Whatever is not ours gets a valid, empty answer: given nothing, QTextDocument would go
    // on to read the name as a local file.
    if (type != QTextDocument::ImageResource) {
        return QVariant(QString(QLatin1StringView("")));
    }
    return contentImage(name.toString(), m_images, m_fitted, m_placeholder, devicePixelRatioF());
}

void ContentView::paintEvent(QPaintEvent* event) {
    {
        // This painter has to be finished before the base class opens its own on the same
        // viewport, hence the inner scope.
        QPainter painter(viewport());
        const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
        painter.translate(-offset);
        // Scrolled down by 500, an exposed strip starting at 20 becomes document area from 520.
        paintContentDecorations(painter, *document(), QRectF(event->rect()).translated(offset));
    }
    QTextBrowser::paintEvent(event);
}

void ContentView::resizeEvent(QResizeEvent* event) {
    // Comes first, so that the pictures are fitted after the base class has handled the new size.
    QTextBrowser::resizeEvent(event);
    fitImages(*document());
}

// Pictures show at most as wide as the text, keeping their shape; each width gets its own
// smoothly scaled, rounded copy.
void fitContentImages(QTextDocument& document, int available,
                      const QHash<QString, QImage>& pictures) {
    struct Change {
        int position;
        QTextImageFormat format;
    };
    // Gathered first, since applying a format would disturb the fragments being walked.
    std::vector<Change> changes;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat()) {
                continue;
            }
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            // On the first pass the original name and size are stored beside the fitted ones.
            // Later passes scale from those, so a picture grows back when the view widens. Names
            // that are not among the pictures stay as they are.
            if (!format.hasProperty(kImageNameProperty)) {
                if (!pictures.contains(format.name())) {
                    continue;
                }
                format.setProperty(kImageNameProperty, format.name());
                format.setProperty(kImageWidthProperty, format.width());
                format.setProperty(kImageHeightProperty, format.height());
            }
            const qreal width = format.doubleProperty(kImageWidthProperty);
            const qreal height = format.doubleProperty(kImageHeightProperty);
            const qreal room =
                available - block.blockFormat().leftMargin() - block.blockFormat().rightMargin();
            // A picture of 800 by 400 in a room of 600 gets 0.75 and becomes 600 by 300, named
            // "name@600x300". One that fits keeps its size, as does any picture while there is no
            // room at all.
            const qreal scale = width > room && room > 0 ? room / width : 1.0;
            const int w = std::max(1, int(width * scale));
            const int h = std::max(1, int(height * scale));
            const QString name = QStringLiteral("%1@%2x%3")
                                     .arg(format.stringProperty(kImageNameProperty))
                                     .arg(w)
                                     .arg(h);
            // The name includes the size, so an equal name means there is nothing to change and no
            // new layout is caused.
            if (format.name() == name) {
                continue;
            }
            format.setName(name);
            format.setWidth(w);
            format.setHeight(h);
            // Equal pictures standing side by side share one fragment, so each character gets a
            // change of its own.
            for (int i = 0; i < fragment.length(); ++i) {
                changes.push_back({fragment.position() + i, format});
            }
        }
    }
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (const Change& change : changes) {
        cursor.setPosition(change.position);
        cursor.setPosition(change.position + 1, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.format);
    }
    cursor.endEditBlock();
}

void ContentView::fitImages(QTextDocument& document) {
    const int available = viewport()->width();
    // A resize that changes only the height stops here. While the viewport has no width,
    // m_fittedWidth stays as it is and a later resize does the work.
    if (m_images.isEmpty() || available <= 0 || available == m_fittedWidth) {
        return;
    }
    m_fittedWidth = available;
    fitContentImages(document, available, m_images);
}

void ContentView::colourLink(const QString& href, const QColor& colour) {
    // The ranges are gathered before any colour changes, as merging formats can split or join
    // fragments.
    std::vector<std::pair<int, int>> ranges;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QColor now = format.foreground().color();
            // Only the link's own colour changes; a colour the entry gave it stays.
            if (format.anchorHref() == href &&
                (now == palette::accent || now == palette::accentHover)) {
                ranges.emplace_back(fragment.position(), fragment.length());
            }
        }
    }
    // Holds the foreground alone, so merging it leaves the link's font, underline and address as
    // they were.
    QTextCharFormat format;
    format.setForeground(colour);
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    for (const auto& [position, length] : ranges) {
        cursor.setPosition(position);
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    }
    cursor.endEditBlock();
}

} // namespace quillary::ui

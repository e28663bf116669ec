/*
 * Measures and paints the object characters that stand for kept markup in a text document. Both
 * steps read the markup from the character's format and look up a private document for it, built
 * once per distinct markup and cached until the cache is cleared. Measuring lays that document out
 * for the room on the line and stores width and size with it. Painting does no layout of its own,
 * so it shows the document as it was last measured.
 */
#include "ui/dialogs/KeptElements.h"

#include "ui/theme/Fonts.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"
#include "ui/widgets/ContentView.h"
#include "ui/widgets/SafeHtml.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <algorithm>
#include <cmath>

namespace quillary::ui {

namespace {

constexpr int kLabelHeight = 30;
constexpr int kDefaultWidth = 600;

// Takes the name of the leading tag in lower case: "  <Video src=…>" gives "video". Markup that
// doesn't begin with a tag, such as a comment, gives "…".
QString elementName(const QString& markup) {
    static const QRegularExpression name(QStringLiteral("^\\s*<\\s*([A-Za-z][^\\s/>]*)"));
    const QRegularExpressionMatch match = name.match(markup);
    return match.hasMatch() ? match.captured(1).toLower() : QStringLiteral("…");
}

QFont labelFont() {
    return theme::font(theme::Family::Sans, 12);
}

} // namespace

// `width` also records the kind of layout: a block stores its inner width, an inline element the
// negated room. The same markup used both ways is therefore laid out again when the kind changes.
// Room is at least 48, so neither can equal the starting -1.
struct KeptElements::Shown {
    QTextDocument document;
    QHash<QString, QImage> pictures;
    QHash<QString, QImage> fitted;
    QString label;    // for markup of which nothing shows
    qreal width = -1; // the width the document was last laid out at
    QSizeF size;
    bool empty = false;
};

KeptElements::KeptElements(QImage placeholder, QObject* parent)
    : QObject(parent)
    , m_placeholder(std::move(placeholder)) {
}

KeptElements::~KeptElements() = default;

void KeptElements::clear() {
    m_shown.clear();
}

// Identical elements share one entry, keyed by the whole markup. The entry lives on the heap, so
// the reference outlasts later insertions into the hash, but not clear().
KeptElements::Shown& KeptElements::shown(const QString& markup) {
    if (const auto it = m_shown.constFind(markup); it != m_shown.constEnd()) {
        return **it;
    }
    auto shown = std::make_shared<Shown>();
    SafeHtml safe = sanitiseHtml(markup.toStdString());
    for (SafeHtml::Image& image : safe.images) {
        shown->pictures.insert(image.name, std::move(image.image));
    }
    QTextDocument& document = shown->document;
    document.setUndoRedoEnabled(false);
    prepareContentDocument(document);
    Shown* raw = shown.get();
    const QImage placeholder = m_placeholder;
    // Set before the HTML goes in, so that its images can be resolved from the start. The lambda
    // holds a raw pointer because the document belongs to the same entry: a shared one would form
    // a cycle and the entry would never be freed.
    document.setResourceProvider([raw, placeholder](const QUrl& name) {
        return contentImage(name.toString(), raw->pictures, raw->fitted, placeholder, 1.0);
    });
    document.setHtml(safe.html);
    finishContentDocument(document);
    // An image counts as something to show even when there is no text around it.
    shown->empty = document.toPlainText().trimmed().isEmpty() &&
                   !safe.html.contains(QLatin1StringView("<img"));
    shown->label = QStringLiteral("Элемент <%1> сохраняется как есть").arg(elementName(markup));
    return *m_shown.insert(markup, std::move(shown)).value();
}

// Room for the object on its line, after the document's margins, the block's margins and indents,
// and the list's indent. With a text width of 600, a margin of 4 and one list level of 40, it is
// 600 - 8 - 40 = 552. An unset text width falls back to the default, and deep nesting never goes
// below 48.
qreal KeptElements::available(QTextDocument* document, int position) const {
    qreal width = document->textWidth();
    if (width <= 0) {
        width = kDefaultWidth;
    }
    width -= 2 * document->documentMargin();
    const QTextBlock block = document->findBlock(position);
    if (block.isValid()) {
        const QTextBlockFormat format = block.blockFormat();
        width -=
            format.leftMargin() + format.rightMargin() + format.indent() * document->indentWidth();
        if (block.textList() != nullptr) {
            width -= block.textList()->format().indent() * document->indentWidth();
        }
    }
    return std::max<qreal>(width, 48);
}

QSizeF KeptElements::intrinsicSize(QTextDocument* document, int position,
                                   const QTextFormat& format) {
    Shown& kept = shown(format.stringProperty(kOpaqueMarkupProperty));
    const bool block = format.boolProperty(kOpaqueBlockProperty);
    const qreal room = available(document, position);
    // An empty element needs no layout, only its label's width, cut to the room when it stands
    // inline.
    if (kept.empty) {
        const QFontMetricsF metrics(labelFont());
        const qreal label = metrics.horizontalAdvance(kept.label) + 2 * kPadding;
        return {block ? room : std::min(room, label), qreal(kLabelHeight)};
    }
    if (block) {
        const qreal inner = room - 2 * kPadding;
        // The layout asks for sizes often, so the work is repeated only when the width has
        // changed. The size is read last, after both calls that can alter it.
        if (kept.width != inner) {
            kept.document.setTextWidth(inner);
            fitContentImages(kept.document, int(inner), kept.pictures);
            kept.width = inner;
            kept.size = kept.document.size();
        }
        // A block fills its line: with room 552 the content gets 536, and a content height of
        // 100.2 becomes 101 + 16 = 117.
        return {room, std::ceil(kept.size.height()) + 2 * kPadding};
    }
    if (kept.width != -room) { // inline: as wide as its text, at most the line
        // Width -1 lets the lines run unwrapped, which gives the natural width; the smaller of
        // that and the room is then set. Text 120 wide in a room of 500 takes 120, text 800 wide
        // wraps at 500. Rounding up keeps a fraction of a pixel from wrapping the last word.
        kept.document.setTextWidth(-1);
        const qreal ideal = std::ceil(kept.document.idealWidth());
        kept.document.setTextWidth(std::min(ideal, room));
        kept.width = -room;
        kept.size = {std::min(ideal, room), kept.document.size().height()};
    }
    return kept.size;
}

void KeptElements::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                              const QTextFormat& format) {
    Shown& kept = shown(format.stringProperty(kOpaqueMarkupProperty));
    const bool block = format.boolProperty(kOpaqueBlockProperty);
    // The painter is shared with the surrounding document, so its state is restored on both ways
    // out.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (block || kept.empty) {
        QPainterPath frame;
        // Half a pixel inwards, so the one-pixel pen, centred on its path, stays inside the
        // rectangle.
        frame.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), theme::kRadiusSmall,
                             theme::kRadiusSmall);
        painter->setPen(QPen(palette::slate600, 1, Qt::DashLine));
        painter->drawPath(frame);
    }
    if (kept.empty) {
        painter->setFont(labelFont());
        painter->setPen(palette::slate300);
        painter->drawText(rect.adjusted(kPadding, 0, -kPadding, 0),
                          Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, kept.label);
        painter->restore();
        return;
    }
    // The kept document draws from its own origin, so the painter is moved there; a block starts
    // inside its padding, as measured.
    const QPointF origin = rect.topLeft() + (block ? QPointF(kPadding, kPadding) : QPointF());
    painter->translate(origin);
    const QRectF area(QPointF(), rect.size());
    painter->setClipRect(area);
    // Decorations go first, to lie beneath the text.
    paintContentDecorations(*painter, kept.document, area);
    QAbstractTextDocumentLayout::PaintContext context;
    // These colours serve text and links that carry none of their own in the document.
    context.palette.setColor(QPalette::Text, palette::defaultText);
    context.palette.setColor(QPalette::Link, palette::accent);
    context.clip = area;
    kept.document.documentLayout()->draw(painter, context);
    painter->restore();
}

} // namespace quillary::ui

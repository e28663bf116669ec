#include "ui/dialogs/RichTextArea.h"

#include "ui/dialogs/ContentWriter.h"
#include "ui/dialogs/KeptElements.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"
#include "ui/widgets/ContentView.h"
#include "ui/widgets/SafeHtml.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <cmath>
#include <vector>

namespace quillary::ui {

namespace {

const QColor kPlaceholderText{0x47, 0x55, 0x69};

// Keys the editor's commands answer to; the window's own shortcuts must not take them first.
bool isEditorKey(const QKeyEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        return false;
    }
    switch (event->key()) {
    case Qt::Key_B:
    case Qt::Key_I:
    case Qt::Key_U:
    case Qt::Key_K:
    case Qt::Key_0:
    case Qt::Key_Y:
    case Qt::Key_Z:
        return true;
    default:
        return false;
    }
}

} // namespace

RichTextArea::RichTextArea(QWidget* parent)
    : QTextEdit(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLayoutDirection(Qt::LeftToRight);
    setAcceptRichText(true);
    setTabChangesFocus(true);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; }") +
                  theme::scrollBarStyle());
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, palette::defaultText);
    colours.setColor(QPalette::PlaceholderText, kPlaceholderText);
    colours.setColor(QPalette::Link, palette::accent);
    setPalette(colours);
    prepareContentDocument(*document());
    document()->setDocumentMargin(kPadding);
    setMinimumHeight(kMinHeight);
    setMaximumHeight(kMaxHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_placeholder =
        theme::icon(QStringLiteral("image"), palette::slate400, kImagePlaceholderSize).toImage();
    m_kept = new KeptElements(m_placeholder, this);
    document()->documentLayout()->registerHandler(kOpaqueObjectType, m_kept);

    connect(document(), &QTextDocument::contentsChange, this, [this] { contentsChanged(); });
    connect(this, &QTextEdit::currentCharFormatChanged, this,
            [this](const QTextCharFormat& format) { dropBorrowedFormat(format); });
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this](const QSizeF& size) {
                const int height =
                    std::clamp(int(std::ceil(size.height())), kMinHeight, kMaxHeight);
                if (height != m_hintHeight) {
                    m_hintHeight = height;
                    updateGeometry();
                }
            });
}

void RichTextArea::fill(std::string_view html) {
    ++m_quiet;
    document()->setUndoRedoEnabled(false);
    m_kept->clear();
    m_images = readContent(*document(), html, ++m_generation);
    m_fitted.clear();
    m_fittedWidth = -1;
    // An empty area still types at the content's line height.
    if (document()->isEmpty()) {
        QTextBlockFormat format = contentLooks().paragraph.block;
        QTextCursor(document()).setBlockFormat(format);
    }
    fitImages(*document(), true);
    document()->setUndoRedoEnabled(true);
    document()->setModified(false);
    setTextCursor(QTextCursor(document()));
    m_edited = false;
    --m_quiet;
}

void RichTextArea::insertMarkup(std::string_view html) {
    QTextDocument scratch;
    prepareContentDocument(scratch);
    m_images.add(readContent(scratch, html, ++m_generation));
    fitImages(scratch, false);
    if (scratch.isEmpty()) {
        return;
    }
    QTextCursor cursor = textCursor();
    cursor.insertFragment(QTextDocumentFragment(&scratch));
    setTextCursor(cursor);
    ensureCursorVisible();
}

std::string RichTextArea::content() const {
    return writeContent(*document(), m_images);
}

void RichTextArea::contentsChanged() {
    if (m_quiet > 0) {
        return;
    }
    m_edited = true;
    if (m_onEdit) {
        m_onEdit();
    }
}

// After an unloaded image's alt text, typing must not carry on in the alt text's grey: what is
// typed there is the user's and is written.
void RichTextArea::dropBorrowedFormat(const QTextCharFormat& format) {
    const bool kept = format.objectType() == kOpaqueObjectType;
    if ((!format.boolProperty(kBlockedImageProperty) && !kept) || textCursor().hasSelection()) {
        return;
    }
    QTextCharFormat own = format;
    if (kept) {
        // After an element kept whole, what is typed is text in the formats around it.
        own.setObjectType(QTextFormat::NoObject);
        own.clearProperty(QTextFormat::ObjectType);
        own.clearProperty(kOpaqueMarkupProperty);
        own.clearProperty(kOpaqueBlockProperty);
        if (own.verticalAlignment() == QTextCharFormat::AlignBaseline) {
            own.clearProperty(QTextFormat::TextVerticalAlignment);
        }
        setCurrentCharFormat(own);
        return;
    }
    own.clearProperty(kBlockedImageProperty);
    own.clearProperty(kHeldImageProperty);
    own.clearForeground();
    setCurrentCharFormat(own);
}

QSize RichTextArea::sizeHint() const {
    return {QTextEdit::sizeHint().width(), m_hintHeight};
}

QSize RichTextArea::minimumSizeHint() const {
    return {QTextEdit::minimumSizeHint().width(), kMinHeight};
}

QVariant RichTextArea::loadResource(int type, const QUrl& name) {
    // Whatever is not ours gets a valid, empty answer: given nothing, QTextDocument would go
    // on to read the name as a local file.
    if (type != QTextDocument::ImageResource) {
        return QVariant(QString(QLatin1StringView("")));
    }
    return contentImage(name.toString(), m_images.pictures, m_fitted, m_placeholder,
                        devicePixelRatioF());
}

void RichTextArea::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(viewport());
        const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
        painter.translate(-offset);
        paintContentDecorations(painter, *document(), QRectF(event->rect()).translated(offset));
    }
    QTextEdit::paintEvent(event);
}

void RichTextArea::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    // Refitting edits formats; it is done quietly, and only while there is no undo history the
    // refit could get mixed into.
    if (!document()->isUndoAvailable() && !document()->isRedoAvailable()) {
        ++m_quiet;
        const bool modified = document()->isModified();
        document()->setUndoRedoEnabled(false);
        fitImages(*document(), true);
        document()->setUndoRedoEnabled(true);
        document()->setModified(modified);
        --m_quiet;
    }
}

bool RichTextArea::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && isEditorKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QTextEdit::event(event);
}

void RichTextArea::keyPressEvent(QKeyEvent* event) {
    if (m_keys && m_keys(event)) {
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

bool RichTextArea::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasHtml() || source->hasText();
}

void RichTextArea::insertFromMimeData(const QMimeData* source) {
    if (source->hasHtml()) {
        insertMarkup(source->html().toStdString());
    } else if (source->hasText()) {
        textCursor().insertText(source->text());
        ensureCursorVisible();
    }
}

// Copied content carries the stored forms, so pasting it back (here or in another entry)
// goes through the allow-list as any other markup and comes out the same.
QMimeData* RichTextArea::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    const QTextDocumentFragment selection = textCursor().selection();
    QTextDocument scratch;
    QTextCursor(&scratch).insertFragment(selection);
    data->setHtml(QString::fromStdString(writeContent(scratch, m_images)));
    data->setText(selection.toPlainText());
    return data;
}

// Pictures show at most as wide as the text, keeping their shape; each width gets its own
// smoothly scaled, rounded copy.
void RichTextArea::fitImages(QTextDocument& target, bool quiet) {
    const int available = viewport()->width() - 2 * kPadding;
    if (m_images.pictures.isEmpty() || available <= 0 ||
        (quiet && &target == document() && available == m_fittedWidth)) {
        return;
    }
    if (&target == document()) {
        m_fittedWidth = available;
    }
    fitContentImages(target, available, m_images.pictures);
}

} // namespace quillary::ui

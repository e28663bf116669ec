#pragma once

#include "ui/widgets/SafeHtml.h"

#include <QHash>
#include <QImage>
#include <QTextBrowser>
#include <QTextFormat>
#include <functional>
#include <limits>
#include <string_view>

class QPainter;
class QTextDocument;

namespace quillary::ui {

// ---- The look of entry content, shared by the viewer and the editor ------------------------
//
// A document shows content the same way wherever it is: prepareContentDocument() once, then
// after each setHtml() of sanitised content finishContentDocument(), and on every paint of its
// viewport paintContentDecorations() under the text, for what Qt's rich text cannot draw itself
// (code boxes, quote bars, inline code pills).

// Block properties the finishing pass sets, and the editor sets on blocks it formats.
inline constexpr int kCodeBlockProperty = QTextFormat::UserProperty + 0x51;  // bool
inline constexpr int kQuoteBlockProperty = QTextFormat::UserProperty + 0x52; // bool
// On a list's format: whether it is numbered (the finishing pass takes Qt's marker style away).
inline constexpr int kNumberedListProperty = QTextFormat::UserProperty + 0x61;

// The typography of content elements, as Qt's default style sheet of the document.
QString contentStyleSheet();

// Font, style sheet, list indent, text direction and wrapping; no base address, and a resource
// provider that hands out nothing.
void prepareContentDocument(QTextDocument& document);

// Turns what Qt made of the HTML into the content's own block formats: code blocks wrap and
// are marked, quote blocks are marked, lists lose their markers, image lines keep their height.
void finishContentDocument(QTextDocument& document);

// An element the editor keeps whole (SafeHtml::opaque): one character of the document, with the
// markup as it was read and whether it stands as a block of its own.
inline constexpr int kOpaqueObjectType = QTextFormat::UserObject + 1;
inline constexpr int kOpaqueMarkupProperty = QTextFormat::UserProperty + 0x70; // string
inline constexpr int kOpaqueBlockProperty = QTextFormat::UserProperty + 0x71;  // bool

// Draws the code boxes, quote bars and inline code pills of the blocks in `area` (document
// coordinates; the painter translated to match).
void paintContentDecorations(QPainter& painter, const QTextDocument& document, const QRectF& area);

// On a picture shown scaled: the name of the picture it shows and the size the content gave it.
inline constexpr int kImageNameProperty = QTextFormat::UserProperty + 0x63;   // string
inline constexpr int kImageWidthProperty = QTextFormat::UserProperty + 0x64;  // double
inline constexpr int kImageHeightProperty = QTextFormat::UserProperty + 0x65; // double

// Shows every one of `pictures` in `document` at most `available` pixels wide (less its block's
// margins), keeping its shape, under the "@WxH" names `contentImage` answers to.
void fitContentImages(QTextDocument& document, int available,
                      const QHash<QString, QImage>& pictures);

// The picture a content document asks for by `key`: one of the content's own `pictures`, the
// placeholder, one of them scaled to "@WxH" with rounded corners (made once and kept in `fitted`),
// or a transparent pixel for anything else — never nothing, which would make Qt read a file.
QVariant contentImage(const QString& key, const QHash<QString, QImage>& pictures,
                      QHash<QString, QImage>& fitted, const QImage& placeholder, qreal ratio);

// Shows an entry's stored HTML fragment as formatted, inert text: only what the allow-list lets
// through reaches Qt's rich-text engine, nothing in it runs, and nothing is ever fetched from the
// network or read from a file. Activating a link hands http, https and mailto addresses to the
// link opener (the system's browser or mail program unless told otherwise); others do nothing.
class ContentView final : public QTextBrowser {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ContentView)

public:
    explicit ContentView(QWidget* parent = nullptr);

    // Replaces what is shown with `html`, sanitised.
    void setContent(std::string_view html);
    // The same with the sanitising already done (it may be done on any thread, ahead of time).
    void setContent(SafeHtml safe);

    void setLinkOpener(std::function<void(const QUrl&)> opener);

    // The height the whole content takes at `width` (padding included), for a parent that
    // sizes the view to its content up to `limit`: only as much is laid out as that takes.
    int contentHeight(int width, int limit = std::numeric_limits<int>::max()) const;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitImages(QTextDocument& document);
    void colourLink(const QString& href, const QColor& colour);

    std::function<void(const QUrl&)> m_opener;
    QHash<QString, QImage> m_images; // the entry's own pictures, by the names the html uses
    QHash<QString, QImage> m_fitted; // the same, scaled to the width they are shown at
    QImage m_placeholder;
    QString m_hoveredLink;
    int m_generation = 0;
    int m_fittedWidth = -1;
};

} // namespace quillary::ui

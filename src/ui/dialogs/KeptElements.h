#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QTextObjectInterface>
#include <memory>

class QTextDocument;

namespace quillary::ui {

// Draws, in the editor, the elements it keeps whole (one object character each, carrying the
// markup as read): as the content view would show that markup, in a thin frame when it stands
// as a block, or as a small labelled box when nothing of it would show. What is drawn is
// rebuilt from the markup through the allow-list; the markup itself is never given to Qt.
class KeptElements final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
    Q_DISABLE_COPY_MOVE(KeptElements)

public:
    // `placeholder` is the picture shown for an image that is not loaded.
    KeptElements(QImage placeholder, QObject* parent);
    ~KeptElements() override;

    QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                    const QTextFormat& format) override;

    // Forgets what was drawn for earlier content.
    void clear();

    static constexpr int kPadding = 8;

private:
    struct Shown;
    Shown& shown(const QString& markup);
    qreal available(QTextDocument* document, int position) const;

    QHash<QString, std::shared_ptr<Shown>> m_shown;
    QImage m_placeholder;
};

} // namespace quillary::ui

#pragma once

#include "ui/dialogs/ContentReader.h"

#include <QTextEdit>
#include <functional>
#include <string>
#include <string_view>

namespace quillary::ui {

class KeptElements;

// The editable area of the rich-text editor. It shows content exactly as the content view
// does (same allow-list, typography and painted decorations), loads nothing from anywhere, and
// takes pasted markup through the same allow-list. It tells of edits, never of its own filling.
class RichTextArea final : public QTextEdit {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RichTextArea)

public:
    explicit RichTextArea(QWidget* parent = nullptr);

    // Replaces the content with `html` without counting it as an edit; clears undo.
    void fill(std::string_view html);
    // Inserts `html` at the caret, through the allow-list, as an edit.
    void insertMarkup(std::string_view html);
    std::string content() const;

    // Whether anything was edited since the last fill.
    bool isEdited() const { return m_edited; }
    // Called after each edit (a command made of several steps counts once).
    void setOnEdit(std::function<void()> onEdit) { m_onEdit = std::move(onEdit); }
    // Keys the area offers to its owner first; `true` means taken.
    void setKeyHandler(std::function<bool(QKeyEvent*)> handler) { m_keys = std::move(handler); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kMinHeight = 200;
    static constexpr int kMaxHeight = 400;
    static constexpr int kPadding = 16;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    void fitImages(QTextDocument& document, bool quiet);
    void contentsChanged();
    void dropBorrowedFormat(const QTextCharFormat& format);

    std::function<void()> m_onEdit;
    std::function<bool(QKeyEvent*)> m_keys;
    ContentImages m_images;
    KeptElements* m_kept;
    QHash<QString, QImage> m_fitted;
    QImage m_placeholder;
    int m_generation = 0;
    int m_fittedWidth = -1;
    int m_quiet = 0; // while above zero, changes are the area's own
    bool m_edited = false;
    int m_hintHeight = kMinHeight;
};

} // namespace quillary::ui

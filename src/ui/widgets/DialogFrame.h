#pragma once

#include <QPointer>
#include <QWidget>

class QLayout;
class QLineEdit;
class QScrollArea;
class QVariantAnimation;

namespace quillary::ui {

// The frame every dialog sits in: an overlay over the whole window, black at the given opacity
// and fading in, that takes every click, wheel turn and key meant for what lies behind it, and
// a centred panel (slate-800, slate-600 border, 12 px corners unless told otherwise, large shadow)
// sliding up as it opens. The panel is as wide as the window allows up to `maxWidth`; its height
// follows what `panelHeight` asks for, up to `maxHeightShare` of the window. Tab cycles inside the
// panel. Closing is the dialog's own business: neither a click on the overlay nor Escape closes it.
class DialogFrame : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DialogFrame)

public:
    DialogFrame(QWidget* window, int maxWidth, qreal maxHeightShare, int overlayPercent = 70,
                int panelRadius = 12);

    QWidget* panel() const { return m_panel; }
    // Shows the frame over its window, plays the entrances, and focuses `focus`.
    void open(QWidget* focus);
    // Lays the panel out again (after its content changed size).
    void relayout();

protected:
    // The panel's height at `width`, given at most `limit`; the default is the layout's hint.
    virtual int panelHeight(int width, int limit) const;
    // Called by open() once the panel is shown at its full width and greatest height, before
    // it takes its own height: content that lays itself out by width goes in here, laid out once.
    virtual void fillPanel() {}

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_panel;
    int m_maxWidth;
    qreal m_maxHeightShare;
    int m_overlayPercent;
    qreal m_shown = 1.0;
    bool m_filling = false;
    QVariantAnimation* m_fade;
    QPointer<QWidget> m_returnFocus; // where the keyboard was before the dialog opened
};

// A dialog's text field: white text on the panel, slate border turning cyan with the keyboard,
// placeholder in slate-500.
QLineEdit* dialogField(int pixelSize, QWidget* parent);

// The height `layout` wants at `width`, whether or not its height follows its width.
int layoutHeight(const QLayout* layout, int width);

// The part of a dialog that scrolls when the panel is too short for it: transparent over the
// panel, with the thin scroll bar. `content` should be a DialogBody.
QScrollArea* scrollingBody(QWidget* content, QWidget* panel);

// What a scrolling body holds. Its height follows its width, so it asks for no minimum size:
// the scroll area would otherwise hold it to the height it needs at its narrowest.
class DialogBody final : public QWidget {
public:
    using QWidget::QWidget;
    QSize minimumSizeHint() const override { return {0, 0}; }
};

// A row of a dialog with a 1 px line along its top or bottom edge.
class DialogBand final : public QWidget {
public:
    DialogBand(Qt::Edge edge, QColor line, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Edge m_edge;
    QColor m_line;
};

} // namespace quillary::ui

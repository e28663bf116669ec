/*
 * Lays out a message and one button in a window of fixed size, and paints the background and
 * border itself. The button's click is connected to the window's close, and the key handler clicks
 * that same button, so mouse and keyboard take one path. The height is worked out last, when the
 * column holds all it will show.
 */
#include "shell/AlreadyOpenWindow.h"

#include "shell/AppIcon.h"
#include "shell/MainWindow.h"
#include "ui/theme/Button.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quillary::shell {

namespace {

constexpr int kWidth = 420;
constexpr int kPadding = 24;

} // namespace

AlreadyOpenWindow::AlreadyOpenWindow(QWidget* parent)
    : QWidget(parent, Qt::Window) {
    const QString message = QString::fromUtf8(kMessage);
    setWindowTitle(QString::fromUtf8(MainWindow::kTitle));
    setWindowIcon(applicationIcon());
    setAccessibleName(QString::fromUtf8(MainWindow::kTitle));
    setAccessibleDescription(message);
    // Tells Qt not to clear the background first, so paintEvent has to cover the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(20);

    auto* text = new QLabel(message, this);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(ui::theme::font(ui::theme::Family::Sans, 16, 600));
    text->setAccessibleName(message);
    QPalette ink = text->palette();
    ink.setColor(QPalette::WindowText, ui::palette::slate200);
    text->setPalette(ink);
    column->addWidget(text);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_close = new ui::theme::Button(&ui::theme::primaryButton(), QString(),
                                    QStringLiteral("Закрыть"), this);
    m_close->setAccessibleName(QStringLiteral("Закрыть"));
    m_close->setFocusPolicy(Qt::StrongFocus);
    buttons->addWidget(m_close);
    column->addLayout(buttons);
    connect(m_close, &QAbstractButton::clicked, this, &QWidget::close);

    setFixedWidth(kWidth);
    // The message wraps, so its height follows from the width; a layout without such a dependence
    // answers -1, and the size hint is used.
    setFixedHeight(column->heightForWidth(kWidth) > 0 ? column->heightForWidth(kWidth)
                                                      : sizeHint().height());
    m_close->setFocus();
}

void AlreadyOpenWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_close->click();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void AlreadyOpenWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ui::palette::slate800);
    painter.setPen(ui::palette::slate600);
    // A one-pixel pen draws one pixel past the rectangle's width and height: 420 wide is cut to
    // 419 so that the right edge falls on column 419, inside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace quillary::shell

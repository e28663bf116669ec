#pragma once

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace quillary::ui {

// One colour of a colour panel: a 24 px square in a 1 px slate-600 border that grows by 10 %
// under the pointer. "transparent" is drawn as a slate gradient.
class Swatch final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Swatch)

public:
    Swatch(QString value, const QString& name, QWidget* parent = nullptr);

    const QString& value() const { return m_value; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_value;
};

// A small panel of colour swatches in rows of six; choosing one tells `onChoose` its value.
class ColourPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ColourPanel)

public:
    ColourPanel(const QStringList& values, std::function<void(const QString&)> onChoose,
                QWidget* parent = nullptr);

    QList<Swatch*> swatches() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

// The values offered: text colours, and highlights ("transparent" first, then the text
// colours after white and grey with alpha byte 40).
const QStringList& textColours();
const QStringList& highlightColours();
inline constexpr char16_t kTransparent[] = u"transparent";

} // namespace quillary::ui

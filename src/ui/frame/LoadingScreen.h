#pragma once

#include <QWidget>

class QVariantAnimation;

namespace quillary::ui {

// What the window shows until the journal has been read: one pulsing line on the window colour.
class LoadingScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoadingScreen)

public:
    static constexpr auto kText = "Загрузка базы данных...";

    explicit LoadingScreen(QWidget* parent = nullptr);

    // The text's current opacity, between 0.5 and 1.
    qreal textOpacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* m_pulse;
    qreal m_opacity = 1.0;
};

} // namespace quillary::ui

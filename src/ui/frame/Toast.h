#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace quillary::ui {

// What the user is told when a change could not be saved.
inline constexpr const char* kSaveFailed = "Не удалось сохранить изменения";

// The one short notification on screen: bottom right, above everything (open menus included),
// at most 400 px wide with longer messages wrapped, gone after four seconds or at its close
// button. It may offer one action as a button beside the message ("Отменить"); it then stays
// eight seconds. A new one replaces it and gets its own time. Screen readers are told of each
// as an alert.
class Toast final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Toast)

public:
    static constexpr int kLifetimeMs = 4000;
    static constexpr int kOfferLifetimeMs = 8000;
    static constexpr int kMargin = 24;

    // Floats over `window`, which it follows when resized.
    explicit Toast(QWidget* window);

    // What the toast's button is called and does; pressing it closes the toast.
    struct Offer {
        QString label;
        std::function<void()> act;
    };

    // `type` is "info", "warn" or "error"; anything else shows as "info".
    void showMessage(const QString& message, const QString& type = QStringLiteral("info"),
                     Offer offer = {});
    // The offer no longer holds: its button goes, the message stays for the rest of its time.
    void withdrawOffer();

    QString message() const { return m_message; }
    QString type() const { return m_type; }
    int remainingMs() const { return m_life.isActive() ? m_life.remainingTime() : 0; }
    QAbstractButton* closeButton() const { return m_close; }
    // The offer's button, shown while the toast makes one.
    QAbstractButton* offerButton() const { return m_offerButton; }
    bool offering() const { return static_cast<bool>(m_offer.act); }

    QSize sizeHint() const override;
    // Above every other child of the window, its shadow just beneath it.
    void bringToFront();

    // How far the entry has come, 0 to 1, and the scale it gives.
    qreal entered() const { return m_entered; }
    qreal scale() const;
    QWidget* shadow() const { return m_shadow; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QRect restingGeometry() const;
    int textWidth() const;
    QRect textRect() const;
    void place(qreal entered);

    QString m_message;
    QString m_type;
    QTimer m_life;
    QAbstractButton* m_close;
    QAbstractButton* m_offerButton;
    Offer m_offer;
    QGraphicsOpacityEffect* m_opacity;
    QVariantAnimation* m_entry;
    QWidget* m_shadow;
    qreal m_entered = 1.0;
};

} // namespace quillary::ui

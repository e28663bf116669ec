#pragma once

#include <QWidget>

namespace quillary::ui {

// What a view shows when it has nothing to list: an icon in an outlined circle, a line saying
// so and a hint below it, centred in the widget; the icon and the hint may be left out.
// Transparent: the view's background shows.
class EmptyState final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EmptyState)

public:
    EmptyState(QString iconName, QString title, QString hint, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    const QString& hint() const { return m_hint; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    QString m_title;
    QString m_hint;
};

} // namespace quillary::ui

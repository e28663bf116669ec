#pragma once

// What the widget tests do as a user would: typing key by key, pressing through the
// accessibility interface; and the names of the column controls the project dialogs share.

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

namespace quillary::ui::test {

// Types `text` key by key, as a keyboard would; Cyrillic letters have no key codes of their own.
inline void typeKeys(QWidget* field, const QString& text) {
    for (const QChar letter : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(letter));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(letter));
        QApplication::sendEvent(field, &press);
        QApplication::sendEvent(field, &release);
    }
}

// Presses a button as an assistive technology does.
inline void pressAccessibly(QAbstractButton* button) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(iface, nullptr);
    ASSERT_NE(iface->actionInterface(), nullptr);
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

inline const QString kPin = QStringLiteral("Закрепить столбец");
inline const QString kUnpin = QStringLiteral("Открепить столбец");
inline const QString kRemove = QStringLiteral("Удалить столбец");
inline const QString kRecolour = QStringLiteral("Изменить цвет");

} // namespace quillary::ui::test

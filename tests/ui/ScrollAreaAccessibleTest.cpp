#include "ui/widgets/ScrollAreaAccessible.h"

#include <QAccessible>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace quillary::ui {
namespace {

// A plain scroll area's children follow its scroll bar as its content shrinks, and an index past
// them gives nothing; areas with interfaces of their own (a text field) keep Qt's.
TEST(ScrollAreaAccessibleTest, PlainAreasCheckTheirChildrenAndTextFieldsKeepTheirOwn) {
    installScrollAreaAccessibility();
    QWidget window;
    window.resize(300, 400);
    auto* area = new QScrollArea(&window);
    area->setGeometry(0, 0, 300, 200);
    auto* content = new QWidget;
    content->resize(280, 2000);
    area->setWidget(content);
    auto* field = new QTextEdit(&window);
    field->setGeometry(0, 200, 300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QAccessibleInterface* scrolling = QAccessible::queryAccessibleInterface(area);
    ASSERT_EQ(scrolling->childCount(), 2);
    EXPECT_EQ(scrolling->child(1)->object(), area->verticalScrollBar()->parentWidget());
    content->resize(280, 50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !area->verticalScrollBar()->isVisible(); }));
    EXPECT_EQ(scrolling->childCount(), 1);
    EXPECT_EQ(scrolling->child(1), nullptr);
    EXPECT_EQ(scrolling->child(0)->object(), area->viewport());
    const QPoint inside = area->viewport()->mapToGlobal(QPoint(10, 10));
    EXPECT_EQ(scrolling->childAt(inside.x(), inside.y()), scrolling->child(0));

    QAccessibleInterface* text = QAccessible::queryAccessibleInterface(field);
    EXPECT_EQ(text->role(), QAccessible::EditableText);
    EXPECT_NE(text->textInterface(), nullptr);
}

} // namespace
} // namespace quillary::ui

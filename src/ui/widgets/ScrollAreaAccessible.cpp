#include "ui/widgets/ScrollAreaAccessible.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>

namespace quillary::ui {

namespace {

class ScrollAreaAccessible final : public QAccessibleWidget {
public:
    explicit ScrollAreaAccessible(QAbstractScrollArea* area)
        : QAccessibleWidget(area, QAccessible::Client) {}

    bool isValid() const override { return QAccessibleWidget::isValid() && area(); }
    int childCount() const override { return static_cast<int>(shownChildren().size()); }
    QAccessibleInterface* child(int index) const override {
        const QWidgetList children = shownChildren();
        return index >= 0 && index < children.size()
                   ? QAccessible::queryAccessibleInterface(children.at(index))
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) {
            return -1;
        }
        auto* widget = qobject_cast<QWidget*>(child->object());
        return widget ? static_cast<int>(shownChildren().indexOf(widget)) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (QWidget* child : shownChildren()) {
            if (child->rect().contains(child->mapFromGlobal(QPoint(x, y)))) {
                return QAccessible::queryAccessibleInterface(child);
            }
        }
        return nullptr;
    }

private:
    QAbstractScrollArea* area() const { return qobject_cast<QAbstractScrollArea*>(widget()); }

    // What the area shows, in reading order: the viewport, then the scroll bars that show (each
    // in the container the area keeps it in) and the corner widget.
    QWidgetList shownChildren() const {
        QWidgetList children;
        QAbstractScrollArea* scrollArea = area();
        if (!scrollArea) {
            return children;
        }
        if (QWidget* viewport = scrollArea->viewport()) {
            children.append(viewport);
        }
        for (QScrollBar* bar :
             {scrollArea->horizontalScrollBar(), scrollArea->verticalScrollBar()}) {
            if (bar && bar->isVisible() && bar->parentWidget()) {
                children.append(bar->parentWidget());
            }
        }
        if (QWidget* corner = scrollArea->cornerWidget(); corner && corner->isVisible()) {
            children.append(corner);
        }
        return children;
    }
};

// Answers only where Qt's own factory would give its scroll-area interface: the walk up the
// class names reaches these two only for areas no more specific interface claimed (text
// fields and item views are claimed by their own class names first).
QAccessibleInterface* scrollAreaFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("QScrollArea") &&
        className != QLatin1String("QAbstractScrollArea")) {
        return nullptr;
    }
    auto* area = qobject_cast<QAbstractScrollArea*>(object);
    return area ? new ScrollAreaAccessible(area) : nullptr;
}

} // namespace

void installScrollAreaAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&scrollAreaFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace quillary::ui

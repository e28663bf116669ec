/*
 * Replaces the standard context menus of text fields with menus in the program's own look. A
 * filter on the whole application catches each context menu event and works out which field it
 * belongs to. That field is described as a set of flags, fixed at that moment, and commands to run
 * later, so one function can build the menu for line edits, text areas, spin boxes and labels
 * alike. Widgets that are not such fields, or that set their own menu policy, get their events
 * untouched.
 */
#include "ui/TextMenus.h"

#include "ui/theme/Fonts.h"
#include "ui/theme/Styles.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <functional>
#include <optional>

namespace quillary::ui {

namespace {

// What a menu can do with one field, and what the field allows at the moment it opens.
struct Field {
    // The menu's parent; for a spin box this is the box, not the line edit inside it.
    QWidget* widget = nullptr;
    bool editable = false; // the editing actions are listed at all
    bool canUndo = false;
    bool canRedo = false;
    bool hasSelection = false;
    bool canCopy = false; // a password field keeps its selection to itself
    bool canPaste = false;
    bool hasText = false;
    QString link; // the address under the pointer, in a text area
    // A label fills in only copy and selectAll. The others stay empty, and `editable` being false
    // keeps openMenu from listing them.
    std::function<void()> undo, redo, cut, copy, paste, remove, selectAll;
};

bool clipboardHasText() {
    return !QGuiApplication::clipboard()->text().isEmpty();
}

// The editing commands every kind of field answers by the same names, on a field that may be
// gone by the time a menu item is chosen.
template <typename Widget> void bindEditing(Field& field, const QPointer<Widget>& guarded) {
    // Each command holds its own guarded pointer, which turns null when the widget is destroyed,
    // so a late choice does nothing.
    field.undo = [guarded] {
        if (guarded)
            guarded->undo();
    };
    field.redo = [guarded] {
        if (guarded)
            guarded->redo();
    };
    field.cut = [guarded] {
        if (guarded)
            guarded->cut();
    };
    field.copy = [guarded] {
        if (guarded)
            guarded->copy();
    };
    field.paste = [guarded] {
        if (guarded)
            guarded->paste();
    };
}

// `owner` and `selectAll` differ from the edit's own only for a spin box; an empty `selectAll`
// means the edit's own is used.
Field lineEditField(QLineEdit* edit, QWidget* owner, std::function<void()> selectAll) {
    const bool writable = !edit->isReadOnly();
    // Any echo mode but the normal one hides what is typed, so its text must not reach the
    // clipboard.
    const bool plain = edit->echoMode() == QLineEdit::Normal;
    Field field;
    field.widget = owner;
    field.editable = writable;
    field.canUndo = writable && edit->isUndoAvailable();
    field.canRedo = writable && edit->isRedoAvailable();
    field.hasSelection = edit->hasSelectedText();
    field.canCopy = plain && field.hasSelection;
    field.canPaste = writable && clipboardHasText();
    field.hasText = !edit->text().isEmpty();
    QPointer<QLineEdit> guarded(edit);
    bindEditing(field, guarded);
    // With a selection, del() takes exactly the selection.
    field.remove = [guarded] {
        // Without a selection del() would remove the character after the cursor.
        if (guarded && guarded->hasSelectedText()) {
            guarded->del();
        }
    };
    field.selectAll = selectAll ? std::move(selectAll) : [guarded] {
        if (guarded)
            guarded->selectAll();
    };
    return field;
}

// QTextEdit and QPlainTextEdit share these calls without sharing a base that has them.
template <typename Area> Field textAreaField(Area* area, const QPoint& at) {
    const bool writable = !area->isReadOnly();
    // Undo and redo are asked of the document, which keeps the history; the two text area classes
    // give no such answer themselves.
    QTextDocument* document = area->document();
    Field field;
    field.widget = area;
    field.editable = writable;
    field.canUndo = writable && document->isUndoAvailable();
    field.canRedo = writable && document->isRedoAvailable();
    field.hasSelection = area->textCursor().hasSelection();
    field.canCopy = field.hasSelection;
    field.canPaste = writable && area->canPaste();
    field.hasText = !document->isEmpty();
    // Only QTextEdit has anchorAt(), so the call must not even be compiled for QPlainTextEdit.
    if constexpr (std::is_base_of_v<QTextEdit, Area>) {
        // anchorAt() expects viewport coordinates, while the event's position is on the screen.
        field.link = area->anchorAt(area->viewport()->mapFromGlobal(at));
    }
    QPointer<Area> guarded(area);
    bindEditing(field, guarded);
    field.remove = [guarded] {
        // Checked again when the item is chosen: editing through a cursor changes the document
        // even when the widget is read-only.
        if (guarded && !guarded->isReadOnly()) {
            // textCursor() gives a copy, so it is set back after the removal to move the visible
            // cursor too.
            QTextCursor cursor = guarded->textCursor();
            cursor.removeSelectedText();
            guarded->setTextCursor(cursor);
        }
    };
    field.selectAll = [guarded] {
        if (guarded)
            guarded->selectAll();
    };
    return field;
}

Field labelField(QLabel* label) {
    Field field;
    field.widget = label;
    field.hasSelection = label->hasSelectedText();
    field.canCopy = field.hasSelection;
    field.hasText = !label->text().isEmpty();
    QPointer<QLabel> guarded(label);
    // QLabel has no copy command of its own, so the text goes to the clipboard by hand. Without
    // the check for a selection, a late choice could replace the clipboard's content with nothing.
    field.copy = [guarded] {
        if (guarded && guarded->hasSelectedText()) {
            QGuiApplication::clipboard()->setText(guarded->selectedText());
        }
    };
    field.selectAll = [guarded] {
        if (guarded)
            guarded->setSelection(0, static_cast<int>(guarded->text().size()));
    };
    return field;
}

// Any other policy means the widget handles its menu differently, or wants none, and that is
// respected.
bool takesDefaultMenu(const QWidget* widget) {
    return widget->contextMenuPolicy() == Qt::DefaultContextMenu;
}

// The field whose menu the event at `widget` asks for. A text area's clicks arrive at its
// viewport; a spin box's inner line edit passes the event on to the box.
std::optional<Field> fieldAt(QWidget* widget, const QPoint& at) {
    QWidget* owner = widget;
    // The viewport is a plain widget that none of the casts below would recognize, so its scroll
    // area is used for them and for the menu policy. A widget without a parent simply fails this
    // cast.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget->parentWidget());
        area && area->viewport() == widget) {
        owner = area;
    }
    if (!takesDefaultMenu(owner)) {
        return std::nullopt;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(owner)) {
        return lineEditField(edit, edit, {});
    }
    if (auto* area = qobject_cast<QTextEdit*>(owner)) {
        return textAreaField(area, at);
    }
    if (auto* area = qobject_cast<QPlainTextEdit*>(owner)) {
        return textAreaField(area, at);
    }
    if (auto* box = qobject_cast<QAbstractSpinBox*>(owner)) {
        // The box does not give public access to its line edit, so it is looked up among the
        // direct children.
        auto* edit = box->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
        if (!edit) {
            return std::nullopt;
        }
        QPointer<QAbstractSpinBox> guarded(box);
        // The box's own selectAll leaves out the prefix and suffix, which the line edit's would
        // include.
        return lineEditField(edit, box, [guarded] {
            if (guarded)
                guarded->selectAll();
        });
    }
    if (auto* label = qobject_cast<QLabel*>(owner)) {
        // A label whose text cannot be selected offers nothing to copy, so it gets no menu from
        // here.
        if (label->textInteractionFlags() &
            (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)) {
            return labelField(label);
        }
    }
    return std::nullopt;
}

// `run` is connected with the menu as its context, so the connection ends when the menu is
// deleted.
void addAction(QMenu& menu, const QString& name, QKeySequence::StandardKey key, bool enabled,
               std::function<void()> run) {
    QAction* action = menu.addAction(name);
    // The key is shown beside the name; it acts only while the menu itself has the keyboard.
    action->setShortcut(QKeySequence(key));
    action->setShortcutContext(Qt::WidgetShortcut);
    // Some platforms hide shortcuts in context menus by default.
    action->setShortcutVisibleInContextMenu(true);
    action->setEnabled(enabled);
    QObject::connect(action, &QAction::triggered, &menu, std::move(run));
}

void openMenu(const Field& field, const QPoint& at) {
    // As a child of the field the menu goes when the field does; otherwise it deletes itself on
    // closing, and each request builds a new one.
    auto* menu = new QMenu(field.widget);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Rounded corners need a window that shows what lies behind them.
    menu->setAttribute(Qt::WA_TranslucentBackground);
    // The system's frame and shadow follow the square window and would show around the rounded
    // corners. Window flags are set before the menu is shown because changing them hides a visible
    // window.
    menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint |
                         Qt::NoDropShadowWindowHint);
    menu->setObjectName(QStringLiteral("textMenu"));
    menu->setAccessibleName(QStringLiteral("Правка"));
    menu->setFont(theme::font(theme::Family::Sans, theme::menuStyle().textSize));
    menu->setStyleSheet(theme::menuStyleSheet());
    if (field.editable) {
        addAction(*menu, QStringLiteral("Отменить"), QKeySequence::Undo, field.canUndo, field.undo);
        addAction(*menu, QStringLiteral("Повторить"), QKeySequence::Redo, field.canRedo,
                  field.redo);
        menu->addSeparator();
        // Cut follows canCopy because it also fills the clipboard, while the delete item below
        // needs only a selection. In a password field with selected text, cut and copy are
        // therefore greyed out and delete is not.
        addAction(*menu, QStringLiteral("Вырезать"), QKeySequence::Cut, field.canCopy, field.cut);
    }
    addAction(*menu, QStringLiteral("Копировать"), QKeySequence::Copy, field.canCopy, field.copy);
    if (field.editable) {
        addAction(*menu, QStringLiteral("Вставить"), QKeySequence::Paste, field.canPaste,
                  field.paste);
        addAction(*menu, QStringLiteral("Удалить"), QKeySequence::Delete, field.hasSelection,
                  field.remove);
    }
    if (!field.link.isEmpty()) {
        QAction* copyLink = menu->addAction(QStringLiteral("Копировать адрес ссылки"));
        // The address is copied into the handler, since the field description no longer exists
        // when the item is chosen.
        QObject::connect(copyLink, &QAction::triggered, menu,
                         [link = field.link] { QGuiApplication::clipboard()->setText(link); });
    }
    menu->addSeparator();
    addAction(*menu, QStringLiteral("Выделить всё"), QKeySequence::SelectAll, field.hasText,
              field.selectAll);
    // popup() returns at once, without waiting for a choice. This is why the handlers own copies
    // of their commands instead of referring to `field`.
    menu->popup(at);
}

class TextMenuFilter final : public QObject {
    Q_DISABLE_COPY_MOVE(TextMenuFilter)

public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // An application-wide filter sees the events of every object in the interface, so others
        // are let through first. These two tests also make the casts below valid.
        if (event->type() != QEvent::ContextMenu || !watched->isWidgetType()) {
            return false;
        }
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        const auto field = fieldAt(static_cast<QWidget*>(watched), menuEvent->globalPos());
        if (!field) {
            // Returning false lets the event go on to the widget, and from there to its parents. A
            // spin box gets its turn this way after its inner edit.
            return false;
        }
        openMenu(*field, menuEvent->globalPos());
        // Accepting the event and filtering it out keeps the field from opening its standard menu
        // as well, and keeps the event from reaching its parents.
        menuEvent->accept();
        return true;
    }
};

} // namespace

void installTextMenus(QApplication& app) {
    // A second filter would gain nothing, so repeated calls return early. The application owns the
    // filter, and the pointer turns null with it, so a later application object can install its
    // own.
    static QPointer<TextMenuFilter> installed;
    if (installed) {
        return;
    }
    installed = new TextMenuFilter(&app);
    app.installEventFilter(installed);
}

} // namespace quillary::ui

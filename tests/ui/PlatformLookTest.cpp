// Qt's own surfaces in the program's language and theme: the text fields' context menus, the
// tooltips and the import chooser, opened on the real widgets.

#include "ui/PlatformLook.h"

#include "state/Store.h"
#include "ui/dialogs/EditorFields.h"
#include "ui/dialogs/EntryEditor.h"
#include "ui/dialogs/RichTextEditor.h"
#include "ui/frame/Header.h"
#include "ui/frame/RootLayout.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Styles.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolTip>
#include <gtest/gtest.h>

namespace quillary::ui {
namespace {

// The English words Qt's own menus and file dialog use.
const QRegularExpression& englishPlatformWords() {
    // Compiled once and shared by the tests that call it. The word boundaries make this a
    // whole-word, case-sensitive match: "&Copy" is caught because the ampersand is no word
    // character, while "Copying" is not.
    static const QRegularExpression words(QStringLiteral(
        "\\b(Undo|Redo|Cut|Copy|Paste|Delete|Select All|Step up|Step down|Look in|File name|"
        "Files of type|Open|Cancel|Name|Size|Type|Date Modified|Computer|Back|Forward|Parent "
        "Directory|Create New Folder|List View|Detail View|Copy Link Location)\\b"));
    return words;
}

// Lightness is the HSL value from 0 to 255, the mean of the largest and smallest channel: a fill
// of (30, 30, 46) gives 38 and counts as dark, (40, 40, 40) gives 40 and does not.
bool isDark(const QColor& colour) {
    return colour.lightness() < 40;
}

// The colour a grab shows most often: a panel's fill.
QColor mostCommon(const QImage& image) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Translucent pixels are left out, so that blended edges cannot outvote the fill.
            if (qAlpha(pixel) == 255) {
                ++counts[pixel];
            }
        }
    }
    QRgb best = 0;
    // Starts below zero so that the first colour counted replaces it. Between equally frequent
    // colours the hash's order decides, and a picture without opaque pixels comes out as black.
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            best = it.key();
            most = it.value();
        }
    }
    return QColor::fromRgb(best);
}

// Opens the context menu a right click at the middle of `target` opens, as Qt delivers it.
QMenu* openContextMenu(QWidget* target) {
    const QPoint at = target->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    // sendEvent delivers at once, so a menu shown as a popup is already the active one on the next
    // line. No popup, or one that is not a QMenu, gives null.
    QApplication::sendEvent(target, &event);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Compares the whole text exactly, so a mnemonic ampersand in the action's text would prevent the
// match. Gives null when no action fits.
QAction* actionNamed(QMenu* menu, const QString& name) {
    for (QAction* action : menu->actions()) {
        if (action->text() == name) {
            return action;
        }
    }
    return nullptr;
}

// Puts a whole window over a fresh store for each test, so text, selection and undo history never
// carry over. The clipboard and the application's look are shared by the process and do.
class PlatformLookTest : public ::testing::Test {
protected:
    // The look belongs to the application, so it is set once for the suite, before SetUp builds
    // the first window.
    static void SetUpTestSuite() {
        theme::loadFonts();
        applyPlatformLook(*qApp);
    }

    void SetUp() override {
        m_root = std::make_unique<RootLayout>(m_store);
        m_root->resize(1400, 1000);
        m_root->show();
        // Menus and grabs need a window that is on the screen. If this assertion fails, the test
        // body is skipped, so the tests can use m_root without checking it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_root.get()));
        m_store.dispatch(state::actions::SetLoading{false});
        QTest::qWait(50);
    }

    void TearDown() override {
        // A test that stops at a failed assertion can leave its menu open. Popups may be stacked,
        // so they are closed one by one until none is active, and only then does the window go.
        while (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
        m_root.reset();
    }

    // Found by its accessible name, since the header may hold other line edits. Gives null if that
    // name changes, which the callers assert on.
    QLineEdit* searchBox() const {
        for (auto* edit : m_root->header()->findChildren<QLineEdit*>()) {
            if (edit->accessibleName() == QStringLiteral("Поиск записей...")) {
                return edit;
            }
        }
        return nullptr;
    }

    // Declared before the window so that it is destroyed after it: the layout is built over this
    // store.
    state::AppProvider m_store;
    std::unique_ptr<RootLayout> m_root;
};

TEST_F(PlatformLookTest, QtsOwnTranslationsAreLoaded) {
    EXPECT_TRUE(loadQtTranslations(*qApp));
    // "QPlatformTheme" is the context in which Qt looks up its standard button texts. Without a
    // loaded translation translate() returns the source text, here "Cancel", and the comparison
    // fails.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
}

// Every text field of the window opens the same dark Russian menu, each action with its key,
// enabled as the field allows; the field's own text decides what is enabled.
TEST_F(PlatformLookTest, TextFieldsOpenTheDarkRussianMenu) {
    m_root->onCreateEntry();
    QTest::qWait(50);
    EntryEditor* editor = m_root->editor();
    ASSERT_NE(editor, nullptr);
    QLineEdit* search = searchBox();
    ASSERT_NE(search, nullptr);
    QTextEdit* area = editor->richText()->area();
    DateField* date = editor->dateField();
    ASSERT_NE(date, nullptr);
    QLineEdit* dateText = date->findChild<QLineEdit*>();
    ASSERT_NE(dateText, nullptr);

    // The four fields are put into different states on purpose. The selection is what enables
    // cutting, copying and deleting in the search box; setText and setPlainText also clear the
    // undo history, which is why undo and redo are expected to be disabled.
    search->setText(QStringLiteral("релиз"));
    search->selectAll();
    editor->titleField()->clear();
    area->setPlainText(QStringLiteral("Текст записи"));
    // Pasting is expected to be enabled in all four cases, which needs text on the clipboard
    // whatever an earlier test left there.
    QGuiApplication::clipboard()->setText(QStringLiteral("из буфера"));

    // Compared as a whole list below, so the order of the actions counts as well as their names.
    const QStringList all = {QStringLiteral("Отменить"),    QStringLiteral("Повторить"),
                             QStringLiteral("Вырезать"),    QStringLiteral("Копировать"),
                             QStringLiteral("Вставить"),    QStringLiteral("Удалить"),
                             QStringLiteral("Выделить всё")};
    struct Case {
        const char* name;
        // For the rich-text area this is the viewport, because a scroll area receives its pointer
        // events there.
        QWidget* target; // where the click lands
        QStringList enabled;
    };
    const std::vector<Case> cases = {
        {"search box with a selection",
         search,
         {QStringLiteral("Вырезать"), QStringLiteral("Копировать"), QStringLiteral("Вставить"),
          QStringLiteral("Удалить"), QStringLiteral("Выделить всё")}},
        {"empty title field", editor->titleField(), {QStringLiteral("Вставить")}},
        {"rich-text area",
         area->viewport(),
         {QStringLiteral("Вставить"), QStringLiteral("Выделить всё")}},
        {"date field", dateText, {QStringLiteral("Вставить"), QStringLiteral("Выделить всё")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMenu* menu = openContextMenu(c.target);
        ASSERT_NE(menu, nullptr);
        // Lets the menu be laid out and painted before it is grabbed.
        QTest::qWait(20);
        QStringList names;
        QStringList enabled;
        for (QAction* action : menu->actions()) {
            // Separators have neither text nor key and would fail the checks below.
            if (action->isSeparator()) {
                continue;
            }
            names << action->text();
            EXPECT_FALSE(englishPlatformWords().match(action->text()).hasMatch())
                << action->text().toStdString();
            // Both checks are needed: an action can have a key that the menu does not show,
            // because Qt decides the visibility in context menus separately.
            EXPECT_FALSE(action->shortcut().isEmpty()) << action->text().toStdString();
            EXPECT_TRUE(action->isShortcutVisibleInContextMenu());
            if (action->isEnabled()) {
                enabled << action->text();
            }
        }
        EXPECT_EQ(names, all);
        EXPECT_EQ(enabled, c.enabled);
        EXPECT_TRUE(isDark(mostCommon(menu->grab().toImage())));
        // The first check guards against a light theme value, this one against a menu that is dark
        // but not in the program's own fill.
        EXPECT_EQ(mostCommon(menu->grab().toImage()), theme::menuStyle().fill);
        // openContextMenu reads the active popup, so a menu left open here could be taken for the
        // next field's.
        menu->close();
        QTest::qWait(20);
    }
}

// The menu's actions act on the field it was opened on.
TEST_F(PlatformLookTest, TheMenusActionsEditTheirField) {
    QLineEdit* search = searchBox();
    ASSERT_NE(search, nullptr);
    search->setFocus();
    search->setText(QStringLiteral("первый"));
    search->selectAll();
    // An assertion inside the lambda leaves only the lambda, so the test goes on with the next
    // step. trigger() does not close a menu, hence the explicit close.
    const auto choose = [search](const QString& name) {
        QMenu* menu = openContextMenu(search);
        ASSERT_NE(menu, nullptr);
        QAction* action = actionNamed(menu, name);
        ASSERT_NE(action, nullptr) << name.toStdString();
        ASSERT_TRUE(action->isEnabled()) << name.toStdString();
        action->trigger();
        menu->close();
    };
    choose(QStringLiteral("Вырезать"));
    EXPECT_EQ(search->text(), QString());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("первый"));
    choose(QStringLiteral("Вставить"));
    // Pasting twice gives two separate undo steps: undoing once has to bring back one "первый",
    // not the empty field, and redoing has to restore both.
    choose(QStringLiteral("Вставить"));
    EXPECT_EQ(search->text(), QStringLiteral("первыйпервый"));
    choose(QStringLiteral("Отменить"));
    EXPECT_EQ(search->text(), QStringLiteral("первый"));
    choose(QStringLiteral("Повторить"));
    EXPECT_EQ(search->text(), QStringLiteral("первыйпервый"));
    // Pasting leaves nothing selected, so this step also gives the deletion below something to act
    // on.
    choose(QStringLiteral("Выделить всё"));
    EXPECT_EQ(search->selectedText(), QStringLiteral("первыйпервый"));
    choose(QStringLiteral("Удалить"));
    EXPECT_EQ(search->text(), QString());
}

// A field that is only read offers copying alone; a field with a menu of its own keeps it.
TEST_F(PlatformLookTest, ReadOnlyAndOwnMenusAreRespected) {
    // Lives on the stack under a parent. It is destroyed when the test body ends, before TearDown
    // deletes the window, so the parent no longer knows it and does not delete it again.
    QLabel label(QStringLiteral("Изменения не сохраняются"), m_root.get());
    label.setTextInteractionFlags(Qt::TextSelectableByMouse);
    label.show();
    QMenu* menu = openContextMenu(&label);
    ASSERT_NE(menu, nullptr);
    QStringList names;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            names << action->text();
        }
    }
    EXPECT_EQ(names, QStringList({QStringLiteral("Копировать"), QStringLiteral("Выделить всё")}));
    actionNamed(menu, QStringLiteral("Выделить всё"))->trigger();
    menu->close();
    EXPECT_EQ(label.selectedText(), label.text());

    QLineEdit own(m_root.get());
    // With this policy Qt emits customContextMenuRequested instead of calling the field's own menu
    // handler. The null menu shows that nothing was put in its place, the count of 1 that the
    // request still reached the owner.
    own.setContextMenuPolicy(Qt::CustomContextMenu);
    int asked = 0;
    QObject::connect(&own, &QWidget::customContextMenuRequested, [&asked] { ++asked; });
    own.show();
    EXPECT_EQ(openContextMenu(&own), nullptr);
    EXPECT_EQ(asked, 1);
}

TEST_F(PlatformLookTest, ToolTipsAreDark) {
    QWidget* anchor = searchBox();
    ASSERT_NE(anchor, nullptr);
    QToolTip::showText(anchor->mapToGlobal(QPoint(10, 10)), QStringLiteral("Сортировка"), anchor);
    QWidget* tip = nullptr;
    // Qt shows tooltips in a private class, so the tip can only be recognised by its class name
    // among the top-level windows.
    ASSERT_TRUE(QTest::qWaitFor([&tip] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->inherits("QTipLabel") && widget->isVisible()) {
                tip = widget;
            }
        }
        return tip != nullptr;
    }));
    const QImage image = tip->grab().toImage();
    EXPECT_EQ(mostCommon(image), theme::menuStyle().fill);
    QToolTip::hideText();
}

// The chooser is Qt's own dialog, dark, and speaks Russian throughout.
TEST_F(PlatformLookTest, TheImportChooserIsDarkAndRussian) {
    QTemporaryDir folder;
    // One file and one folder make the two rows waited for below, one for each kind of type text
    // that is checked.
    QFile json(folder.filePath(QStringLiteral("журнал.json")));
    ASSERT_TRUE(json.open(QIODevice::WriteOnly));
    json.close();
    QDir(folder.path()).mkdir(QStringLiteral("архив"));
    // The caller takes ownership. The dialog is deleted at the end of the test, before its parent
    // window.
    std::unique_ptr<QFileDialog> chooser(importChooser(m_root.get()));
    chooser->setDirectory(folder.path());
    chooser->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser.get()));
    auto* list = chooser->findChild<QAbstractItemView*>(QStringLiteral("treeView"));
    ASSERT_NE(list, nullptr);
    // The file model reads the folder in the background, so the rows under the root appear some
    // time after the dialog does.
    ASSERT_TRUE(
        QTest::qWaitFor([list] { return list->model()->rowCount(list->rootIndex()) == 2; }, 5000));
    QStringList types;
    for (int row = 0; row < 2; ++row) {
        // Column 2 of Qt's file model is the type, after name and size.
        types << list->model()->index(row, 2, list->rootIndex()).data().toString();
    }
    // Sorted so that the check does not depend on whether the view lists folders first.
    types.sort();
    EXPECT_EQ(types, QStringList({QStringLiteral("Папка"), QStringLiteral("Файл JSON")}));
    EXPECT_TRUE(chooser->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Импорт"));

    // Gathers the texts of labels, buttons and column headings, including tooltips and accessible
    // names, so that one English word left anywhere among them is reported with its text.
    QStringList shown;
    for (auto* label : chooser->findChildren<QLabel*>()) {
        shown << label->text();
    }
    for (auto* button : chooser->findChildren<QAbstractButton*>()) {
        shown << button->text() << button->toolTip() << button->accessibleName();
    }
    for (auto* view : chooser->findChildren<QAbstractItemView*>()) {
        if (QAbstractItemModel* model = view->model()) {
            for (int column = 0; column < model->columnCount(); ++column) {
                shown << model->headerData(column, Qt::Horizontal).toString();
            }
        }
    }
    for (const QString& text : shown) {
        EXPECT_FALSE(englishPlatformWords().match(text).hasMatch()) << text.toStdString();
    }
    // Accepts the button with or without a mnemonic. It also shows that the search above really
    // reached the buttons, since an empty list would pass it.
    EXPECT_TRUE(shown.contains(QStringLiteral("&Открыть")) ||
                shown.contains(QStringLiteral("Открыть")))
        << shown.join(QLatin1Char('|')).toStdString();

    EXPECT_TRUE(isDark(mostCommon(chooser->grab().toImage())));

    // Its file-name field opens the program's menu too.
    auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    QMenu* menu = openContextMenu(name);
    ASSERT_NE(menu, nullptr);
    // Qt's own menu would have the right actions too once translated; the object name tells the
    // program's menu from it.
    EXPECT_EQ(menu->objectName(), QStringLiteral("textMenu"));
    menu->close();
}

} // namespace
} // namespace quillary::ui

/*
 * Shows a rich-text editor: a wrapping toolbar over a text area, two colour panels below the
 * toolbar, and a link dialog made on first use. Formatting actions from buttons, colours, link
 * answers and typed markers meet in command(), which changes a copy of the area's cursor as one
 * undo step, writes it back and reports one change at most. Ctrl shortcuts click the matching
 * button, found by its accessible name, while undo and redo go straight to the area. Edits outside
 * command() pass through edited() to the owner's callback. While a colour panel is open, an
 * application-wide event filter watches for presses elsewhere.
 */
#include "ui/dialogs/RichTextEditor.h"

#include "ui/dialogs/ColourPanel.h"
#include "ui/dialogs/ContentReader.h"
#include "ui/dialogs/LinkDialog.h"
#include "ui/dialogs/RichTextArea.h"
#include "ui/dialogs/RichTextCommands.h"
#include "ui/frame/Keys.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"
#include "ui/widgets/ContentView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QVBoxLayout>

namespace quillary::ui {

namespace {

constexpr int kIconSize = 15;
// The icon plus 6 pixels on each side, 27 in all; it is also the row height that Toolbar::place()
// counts with.
constexpr int kButtonSize = kIconSize + 12;
constexpr int kToolbarPadding = 8;
constexpr int kGap = 2;
constexpr int kSeparatorHeight = 24;
constexpr int kSeparatorMargin = 4; // on each side of a separator's line
constexpr int kRadius = 8;
constexpr int kPanelGap = 4;         // between the toolbar and an open colour panel
constexpr int kHighlightOffset = 32; // the highlight panel sits this much further right

// An icon button of the toolbar; it never takes the keyboard by a click, so the selection in
// the area stays where it is while a command runs. Its tooltip names its key, if it has one.
class ToolButton final : public QAbstractButton {
public:
    ToolButton(QString icon, const QString& name, const char* key, QWidget* parent)
        : QAbstractButton(parent)
        , m_icon(std::move(icon)) {
        // The key is read as Latin-1, so it must not hold other characters; null means the tooltip
        // is the name alone.
        setToolTip(key ? name + QStringLiteral(" · ") + QString::fromLatin1(key) : name);
        // More than a screen reader's label: toolButton() finds a button by this exact text, so a
        // name changed here must change in handleKey() too, or its shortcut stops working.
        setAccessibleName(name);
        setFocusPolicy(Qt::TabFocus); // until the toolbar hands out its one Tab stop
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFixedSize(kButtonSize, kButtonSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Keyboard focus shares the hover look, which is the only sign of where Left and Right
        // have moved to.
        const bool over = underMouse() || hasFocus() || isDown();
        if (over) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), theme::kRadiusSmall, theme::kRadiusSmall);
            p.fillPath(path, palette::at(palette::slate700, 50));
        }
        // The pixmap is asked for at the screen's pixel ratio and drawn into a 15-pixel logical
        // rectangle, so it stays sharp on scaled displays.
        const QPixmap icon = theme::icon(m_icon, over ? palette::cyan400 : palette::slate400,
                                         kIconSize, 2.0, devicePixelRatioF());
        const int offset = (kButtonSize - kIconSize) / 2;
        p.drawPixmap(QRect(offset, offset, kIconSize, kIconSize), icon);
    }
    void enterEvent(QEnterEvent* event) override {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    QString m_icon;
};

// A thin vertical line between groups of buttons. It is 1 + 2 * 4 = 9 pixels wide with the line at
// x = 4, and being no button it stays out of the arrow-key order.
class Separator final : public QWidget {
public:
    explicit Separator(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(1 + 2 * kSeparatorMargin, kSeparatorHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(kSeparatorMargin, 0, 1, height()), palette::slate600);
    }
};

// A row of buttons that wraps onto more rows when it is narrower than they are together. It is
// one Tab stop: the button last used by keyboard takes it, and Left, Right, Home and End move
// between the buttons.
class Toolbar final : public QWidget {
public:
    using QWidget::QWidget;

    // Items are laid out in the order they are added. Buttons are also kept in a list of their
    // own, and the toolbar filters their events to get the arrow keys before QAbstractButton uses
    // them to move focus itself.
    void add(QWidget* item) {
        m_items.push_back(item);
        if (auto* button = qobject_cast<QAbstractButton*>(item)) {
            button->installEventFilter(this);
            m_buttons.push_back(button);
        }
    }
    // Makes the first button the one Tab stop. Called once the buttons stand in the focus chain:
    // Qt places a widget in the chain only after one that Tab can reach.
    void startRoving() {
        for (QAbstractButton* button : m_buttons) {
            button->setFocusPolicy(button == m_buttons.front() ? Qt::TabFocus : Qt::NoFocus);
        }
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    // The width that holds everything in one row: each item brings a gap after it, and the last
    // one is taken off again. Two buttons give 16 + 29 + 29 - 2 = 72; the second starts at 37 and
    // ends at 64, exactly the limit place() allows.
    QSize sizeHint() const override {
        int width = 2 * kToolbarPadding;
        for (const QWidget* item : m_items) {
            width += item->width() + kGap;
        }
        return {width - kGap, place(width, false)};
    }
    // Wide enough for one button between the paddings, 43 pixels, with the height that wrapping at
    // this width needs.
    QSize minimumSizeHint() const override {
        return {kButtonSize + 2 * kToolbarPadding, place(kButtonSize + 2 * kToolbarPadding, false)};
    }

protected:
    // Items are moved only here; the size queries run the same place() without applying it, so the
    // measured height and the real layout cannot drift apart.
    void resizeEvent(QResizeEvent*) override { place(width(), true); }
    // Taken here, so the press does not travel on to the editor as one outside the toolbar.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return QWidget::eventFilter(watched, event);
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        const auto at = std::find(m_buttons.begin(), m_buttons.end(), watched);
        // The keypad flag is ignored because macOS sets it on ordinary arrow keys. With any other
        // modifier the key goes on to the button untouched.
        if (at == m_buttons.end() || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            return QWidget::eventFilter(watched, event);
        }
        const auto count = static_cast<std::ptrdiff_t>(m_buttons.size());
        std::ptrdiff_t next = at - m_buttons.begin();
        switch (key->key()) {
        case Qt::Key_Left:
            // Adding count first keeps the remainder from going negative: from the first of 18
            // buttons, (0 + 18 - 1) % 18 = 17, the last one.
            next = (next + count - 1) % count;
            break;
        case Qt::Key_Right:
            next = (next + 1) % count;
            break;
        case Qt::Key_Home:
            next = 0;
            break;
        case Qt::Key_End:
            next = count - 1;
            break;
        default:
            return QWidget::eventFilter(watched, event);
        }
        moveTabStop(m_buttons[static_cast<std::size_t>(next)]);
        // The key stops here; otherwise the button would handle the arrow as well and move the
        // focus a second time.
        return true;
    }

private:
    // Exactly one button keeps Qt::TabFocus, so Tab comes back to the one last reached by arrow
    // keys. `to` must be one of m_buttons, or no button would be left as a Tab stop.
    void moveTabStop(QAbstractButton* to) {
        for (QAbstractButton* button : m_buttons) {
            button->setFocusPolicy(button == to ? Qt::TabFocus : Qt::NoFocus);
        }
        to->setFocus(Qt::TabFocusReason);
    }

    // Walks the items left to right, starts a new row when the next one would cross the right
    // padding, and returns the height needed. It moves the items only when `apply` is set. One row
    // is 8 + 27 + 8 = 43 high and each further row adds 29.
    int place(int width, bool apply) const {
        int x = kToolbarPadding;
        int y = kToolbarPadding;
        for (QWidget* item : m_items) {
            // The first item of a row stays there even if it is too wide, so a very narrow toolbar
            // does not begin with an empty row.
            if (x > kToolbarPadding && x + item->width() > width - kToolbarPadding) {
                x = kToolbarPadding;
                y += kButtonSize + kGap;
            }
            if (apply) {
                // Centres lower items in the row: a 24-pixel separator sits (27 - 24) / 2 = 1
                // pixel down.
                item->move(x, y + (kButtonSize - item->height()) / 2);
            }
            x += item->width() + kGap;
        }
        return y + kButtonSize + kToolbarPadding;
    }

    std::vector<QWidget*> m_items;
    std::vector<QAbstractButton*> m_buttons;
};

} // namespace

using namespace richtext;

RichTextEditor::RichTextEditor(std::string_view value, const QString& placeholder, QWidget* parent)
    : QWidget(parent)
    , m_area(new RichTextArea(this))
    , m_toolbar(new Toolbar(this)) {
    auto* layout = new QVBoxLayout(this);
    // Leaves room for the one-pixel border that paintEvent() draws around the box.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(1); // the toolbar's bottom border
    layout->addWidget(m_toolbar);
    layout->addWidget(m_area);
    layout->addStretch(1); // given more height than the area takes, the box ends in its fill
    m_toolbar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_area->setPlaceholderText(placeholder);
    // Filled before the edit callback is set, so loading the value is not reported as a change.
    m_area->fill(value);
    m_area->setOnEdit([this] { edited(); });
    m_area->setKeyHandler([this](QKeyEvent* event) { return handleKey(event); });

    // Makes the answer of a colour panel. `highlight` is captured by value because the callback
    // lives on after the constructor returns.
    const auto choose = [this](bool highlight) {
        return [this, highlight](const QString& value) {
            closePanels();
            command([&](QTextCursor& cursor) {
                // The transparent swatch clears all inline formatting, in either panel, not just
                // that panel's colour.
                if (value == QStringView(kTransparent)) {
                    clearInlineFormatting(cursor);
                    return;
                }
                // A nine-character value carries its alpha last, while QColor reads eight hex
                // digits as alpha first, so the two parts are taken separately: "#3366cc80" gives
                // #3366cc with alpha 0x80 = 128.
                QColor colour = QColor::fromString(QStringView(value).left(7));
                if (value.size() == 9) {
                    colour.setAlpha(QStringView(value).mid(7).toInt(nullptr, 16));
                }
                // The format holds one property only, so merging it leaves bold, links and the
                // other colour as they are.
                mergeSelected(cursor, [&](const QTextBlock&) {
                    QTextCharFormat format;
                    highlight ? format.setBackground(colour) : format.setForeground(colour);
                    return format;
                });
            });
        };
    };
    m_textPanel = new ColourPanel(textColours(), choose(false), this);
    m_highlightPanel = new ColourPanel(highlightColours(), choose(true), this);
    buildToolbar();
    m_area->setAccessibleName(QStringLiteral("Текст записи"));
    m_toolbar->setAccessibleName(QStringLiteral("Форматирование"));
    // Tab runs as the eye does: the toolbar's one stop, wherever it is along the toolbar, then
    // into the area.
    QWidget* previous = nullptr;
    // Buttons come in the order they were created, which is their order along the toolbar. The
    // search is limited to m_toolbar, so nothing from the colour panels enters this chain.
    for (QAbstractButton* button : m_toolbar->findChildren<QAbstractButton*>()) {
        if (previous != nullptr) {
            setTabOrder(previous, button);
        }
        previous = button;
    }
    setTabOrder(previous, m_area);
    static_cast<Toolbar*>(m_toolbar)->startRoving();
}

RichTextEditor::~RichTextEditor() {
    if (m_watchingPresses) {
        qApp->removeEventFilter(this);
    }
    // The dialog is made on window(), not on the editor, and its callbacks hold `this`, so it must
    // not outlive the editor. If it was never made, deleting null does nothing.
    delete m_link.data();
}

void RichTextEditor::buildToolbar() {
    // Builds a toggle from a test and a setter. Only when the whole selection passes the test is
    // the format taken off; a partly bold selection becomes bold throughout, and a second click
    // clears it. The setter gets the block because the right value can depend on it.
    const auto toggle = [this](auto test, auto set) {
        return [this, test, set] {
            command([&](QTextCursor& cursor) {
                const bool on = !allSelected(cursor, test);
                mergeSelected(cursor, [&](const QTextBlock& block) { return set(on, block); });
            });
        };
    };
    addButton("bold", "Жирный", keys::kBold,
              toggle([](const QTextCharFormat& f, const QTextBlock& b) { return isBold(f, b); },
                     [](bool on, const QTextBlock& b) {
                         QTextCharFormat f;
                         // Merging cannot remove a property, so "off" must name a weight; inside a
                         // heading that is the heading's own weight, not normal.
                         f.setFontWeight(on ? QFont::Bold : headingWeight(b));
                         return f;
                     }));
    addButton("italic", "Курсив", keys::kItalic,
              toggle([](const QTextCharFormat& f, const QTextBlock&) { return f.fontItalic(); },
                     [](bool on, const QTextBlock&) {
                         QTextCharFormat f;
                         f.setFontItalic(on);
                         return f;
                     }));
    addButton("underline", "Подчёркнутый", keys::kUnderline,
              toggle([](const QTextCharFormat& f, const QTextBlock&) { return f.fontUnderline(); },
                     [](bool on, const QTextBlock&) {
                         QTextCharFormat f;
                         f.setFontUnderline(on);
                         return f;
                     }));
    addButton("strikethrough", "Зачёркнутый",
              toggle([](const QTextCharFormat& f, const QTextBlock&) { return f.fontStrikeOut(); },
                     [](bool on, const QTextBlock&) {
                         QTextCharFormat f;
                         f.setFontStrikeOut(on);
                         return f;
                     }));
    addSeparator();
    addButton("palette", "Цвет текста", [this] { togglePanel(m_textPanel); });
    addButton("highlighter", "Выделение", [this] { togglePanel(m_highlightPanel); });
    addSeparator();
    addButton("pilcrow", "Обычный текст", keys::kPlainText,
              [this] { command([](QTextCursor& cursor) { makeParagraph(cursor); }); });
    for (int level = 1; level <= 3; ++level) {
        addButton(QStringLiteral("heading-%1").arg(level),
                  QStringLiteral("Заголовок %1").arg(level), [this, level] {
                      command([level](QTextCursor& cursor) { makeHeading(cursor, level); });
                  });
    }
    addSeparator();
    addButton("list", "Маркированный список",
              [this] { command([](QTextCursor& cursor) { toggleList(cursor, false); }); });
    addButton("list-ordered", "Нумерованный список",
              [this] { command([](QTextCursor& cursor) { toggleList(cursor, true); }); });
    addButton("quote", "Цитата",
              [this] { command([](QTextCursor& cursor) { makeQuote(cursor); }); });
    addSeparator();
    addButton("code", "Инлайн код", [this] {
        command([](QTextCursor& cursor) {
            const QTextCharFormat before = cursor.charFormat();
            QTextCharFormat code = before;
            // Merged over the caret's format, so italic or a colour set there carries on into the
            // code unless the inline-code look sets the same property.
            code.merge(contentLooks().inlineCode);
            cursor.insertText(QStringLiteral("код"), code);
            cursor.setCharFormat(before); // typing goes on outside the code
        });
    });
    addButton("file-code", "Блок кода", [this] {
        command([](QTextCursor& cursor) {
            QString text = cursor.selection().toPlainText();
            if (text.isEmpty()) {
                text = QStringLiteral("code here");
            }
            // A newline would start a new block, while a line separator breaks the line inside the
            // same one, so several selected paragraphs become one code block.
            text.replace(u'\n', QChar::LineSeparator);
            insertBlock(cursor, contentLooks().code, text);
        });
    });
    addButton("link", "Ссылка", keys::kLink, [this] { openLinkDialog(); });
    addButton("minus", "Линия",
              [this] { command([](QTextCursor& c) { insertBlock(c, contentLooks().rule, {}); }); });
    addSeparator();
    addButton("eraser", "Очистить формат",
              [this] { command([](QTextCursor& cursor) { clearInlineFormatting(cursor); }); });
}

void RichTextEditor::addButton(const QString& icon, const QString& name,
                               std::function<void()> action) {
    addButton(icon, name, nullptr, std::move(action));
}

// The action runs on the button's clicked signal, so a mouse click, the keyboard and click() from
// handleKey() all take the same path.
void RichTextEditor::addButton(const QString& icon, const QString& name, const char* key,
                               std::function<void()> action) {
    auto* button = new ToolButton(icon, name, key, m_toolbar);
    // The cast relies on the constructor making m_toolbar a Toolbar.
    static_cast<Toolbar*>(m_toolbar)->add(button);
    connect(button, &QAbstractButton::clicked, this, std::move(action));
}

void RichTextEditor::addSeparator() {
    static_cast<Toolbar*>(m_toolbar)->add(new Separator(m_toolbar));
}

// Runs `change` on the area's cursor as a single undo step. While it runs, edited() only notes
// that something changed, so a command touching many blocks reports once. `change` must not call
// command() itself: the inner call would clear m_inCommand too early.
void RichTextEditor::command(const std::function<void(QTextCursor&)>& change) {
    m_inCommand = true;
    m_changedInCommand = false;
    QTextCursor cursor = m_area->textCursor();
    cursor.beginEditBlock();
    change(cursor);
    // Qt holds back the document's change signals until the edit block ends, so m_inCommand has to
    // stay set past this call.
    cursor.endEditBlock();
    // textCursor() gave a copy; without handing it back, a new selection or a format set for the
    // next typed character would be lost.
    m_area->setTextCursor(cursor);
    m_inCommand = false;
    m_area->setFocus(Qt::OtherFocusReason);
    // Called last, when the area already has its new cursor and the focus, so the callback sees
    // the finished state. No reported edit means no call.
    if (m_changedInCommand && m_onChange) {
        m_onChange();
    }
}

void RichTextEditor::edited() {
    if (m_inCommand) {
        m_changedInCommand = true;
    } else if (m_onChange) {
        m_onChange();
    }
}

// Returns true when the key has been dealt with and false when the area should handle it as usual.
// Keys without Ctrl, Alt or Meta, Shift included, go to handleTyping().
bool RichTextEditor::handleKey(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (!(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        return handleTyping(event);
    }
    // Ctrl together with Alt is left alone: on Windows AltGr arrives that way, and its characters
    // must still reach the area.
    if (!(mods & Qt::ControlModifier) || (mods & (Qt::AltModifier | Qt::MetaModifier))) {
        return false;
    }
    const bool shift = mods & Qt::ShiftModifier;
    const auto press = [this](const QString& name) {
        if (QAbstractButton* button = toolButton(name)) {
            button->click();
        }
        return true;
    };
    switch (event->key()) {
    case Qt::Key_B:
        // With Shift held the button is not pressed and the result is false, so the area gets the
        // combination.
        return !shift && press(QStringLiteral("Жирный"));
    case Qt::Key_I:
        return !shift && press(QStringLiteral("Курсив"));
    case Qt::Key_U:
        return !shift && press(QStringLiteral("Подчёркнутый"));
    case Qt::Key_K:
        return !shift && press(QStringLiteral("Ссылка"));
    case Qt::Key_0:
        return !shift && press(QStringLiteral("Обычный текст"));
    case Qt::Key_Z:
        // Undo and redo run outside command(), so an edit the area reports for them goes straight
        // to the owner's callback.
        shift ? m_area->redo() : m_area->undo();
        return true;
    case Qt::Key_Y:
        m_area->redo();
        return true;
    default:
        return false;
    }
}

// Enter on an empty list item or quotation line, and the markers typed at the start of a
// paragraph; every other key is the area's.
bool RichTextEditor::handleTyping(QKeyEvent* event) {
    QTextCursor cursor = m_area->textCursor();
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Shift+Enter skips this branch. Returning true also swallows the Enter, so the line becomes a
    // plain paragraph without another one being added.
    if (enter && !(event->modifiers() & Qt::ShiftModifier) && leavesBlockOnEnter(cursor)) {
        command([](QTextCursor& c) { makeParagraph(c); });
        return true;
    }
    const Shortcut shortcut = typedShortcut(cursor, event->text());
    if (shortcut == Shortcut::None) {
        return false;
    }
    // The character goes in as typed and the change of block as an edit of its own, so that
    // Ctrl+Z right after gives back the marker as plain text.
    cursor.insertText(event->text());
    // applyShortcut() removes all that stands before the caret, so the area's caret must already
    // be behind the typed character: for "#" and a space, both go.
    m_area->setTextCursor(cursor);
    command([shortcut](QTextCursor& c) { applyShortcut(c, shortcut); });
    return true;
}

// Opens `panel`, or closes it if it is open; `panel` must be one of the two colour panels. The
// other is merely hidden, so a running press filter stays in place when switching between them.
void RichTextEditor::togglePanel(ColourPanel* panel) {
    ColourPanel* other = panel == m_textPanel ? m_highlightPanel : m_textPanel;
    other->hide();
    if (panel->isVisible()) {
        closePanels();
        return;
    }
    // Toolbar and panels share the editor as parent, so these are its coordinates. With a one-row
    // toolbar at (1, 1), 43 high, the bottom is 43 and the text panel opens at (9, 47), the
    // highlight panel at (41, 47).
    const QPoint at =
        m_toolbar->geometry().bottomLeft() +
        QPoint(kToolbarPadding + (panel == m_highlightPanel ? kHighlightOffset : 0), kPanelGap);
    panel->move(at);
    // Clicks do not focus toolbar buttons, so focus inside the toolbar means the user got there by
    // keyboard. After mouse use the focus, and with it the selection, stays in the area.
    const bool fromKeyboard = m_toolbar->isAncestorOf(QApplication::focusWidget());
    panel->show();
    panel->raise();
    if (fromKeyboard) {
        // Opened by keyboard: the keyboard goes on into the swatches.
        panel->swatches().value(0)->setFocus(Qt::TabFocusReason);
    }
    if (!m_watchingPresses) {
        // Set on the application because presses on other widgets of the window would not reach
        // the editor's own handlers.
        qApp->installEventFilter(this);
        m_watchingPresses = true;
    }
}

// Can be called with no panel open: hiding again changes nothing, and the flag keeps the filter
// from being removed twice.
void RichTextEditor::closePanels() {
    m_textPanel->hide();
    m_highlightPanel->hide();
    if (m_watchingPresses) {
        qApp->removeEventFilter(this);
        m_watchingPresses = false;
    }
}

// While a colour panel is open, a press anywhere but on the toolbar or the panels closes both.
bool RichTextEditor::eventFilter(QObject* watched, QEvent* event) {
    // An application filter also sees presses sent to objects that are not widgets, such as the
    // native window, so the type is checked before the cast.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        const auto* widget = static_cast<QWidget*>(watched);
        const auto inside = [widget](const QWidget* part) {
            return widget == part || part->isAncestorOf(widget);
        };
        // The toolbar counts as inside so that a panel's own button can close it: otherwise the
        // press would hide the panel and the click that follows would open it again.
        if (!inside(m_toolbar) && !inside(m_textPanel) && !inside(m_highlightPanel)) {
            closePanels();
        }
    }
    // The press is not consumed, so it still does its normal work where it landed.
    return QWidget::eventFilter(watched, event);
}

void RichTextEditor::openLinkDialog() {
    closePanels();
    if (!m_link) {
        // The link the caret stands in is found again when the dialog answers: nothing in the
        // area can change while it is open.
        m_link = new LinkDialog(
            window(),
            [this](const QString& address, const QString& text) {
                command([&](QTextCursor& cursor) {
                    if (const LinkSpan link = linkAt(cursor); link.isValid()) {
                        changeLink(cursor, link, address, text);
                    } else {
                        insertLink(cursor, address, text);
                    }
                });
            },
            [this] { command([](QTextCursor& cursor) { removeLink(cursor, linkAt(cursor)); }); });
    }
    // The dialog is kept between uses, so each opening passes the state at the caret: address and
    // text of the link there, or nothing for a new one.
    const QTextCursor cursor = m_area->textCursor();
    if (const LinkSpan link = linkAt(cursor); link.isValid()) {
        m_link->openFor(link.address, linkText(cursor.document(), link));
    } else {
        m_link->open();
    }
}

void RichTextEditor::setOnChange(std::function<void()> onChange) {
    m_onChange = std::move(onChange);
}

bool RichTextEditor::isModified() const {
    return m_area->isEdited();
}

std::string RichTextEditor::content() const {
    return m_area->content();
}

QTextEdit* RichTextEditor::area() const {
    return m_area;
}

// Null when no button has this name. The match is exact and covers all buttons below the editor.
QAbstractButton* RichTextEditor::toolButton(const QString& name) const {
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == name) {
            return button;
        }
    }
    return nullptr;
}

void RichTextEditor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // Moved in by half a pixel so that the one-pixel border, centred on the path, covers whole
    // pixels and is not cut at the widget's edge.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    p.save();
    p.setClipPath(box);
    const QRect bar = m_toolbar->geometry();
    p.fillRect(bar, palette::at(palette::slate800, 50));
    // Fills the one-pixel layout spacing under the toolbar, which is why that spacing must stay in
    // step with this line.
    p.fillRect(QRect(bar.left(), bar.bottom() + 1, bar.width(), 1), palette::slate700);
    // Reaches to the editor's bottom corner, not the area's, so the stretch below the area has the
    // same fill.
    p.fillRect(QRect(m_area->geometry().topLeft(), rect().bottomRight()),
               palette::at(palette::slate900, 50));
    // The clip must be gone before the border is drawn, or it would cut away the outer half of the
    // line.
    p.restore();
    p.strokePath(box, QPen(palette::slate700, 1));
}

} // namespace quillary::ui

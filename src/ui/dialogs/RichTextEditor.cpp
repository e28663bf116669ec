#include "ui/dialogs/RichTextEditor.h"

#include "ui/dialogs/ColourPanel.h"
#include "ui/dialogs/ContentReader.h"
#include "ui/dialogs/LinkDialog.h"
#include "ui/dialogs/RichTextArea.h"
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
constexpr int kButtonSize = kIconSize + 12;
constexpr int kToolbarPadding = 8;
constexpr int kGap = 2;
constexpr int kSeparatorHeight = 24;
constexpr int kSeparatorMargin = 4; // on each side of a separator's line
constexpr int kRadius = 8;
constexpr int kPanelGap = 4;         // between the toolbar and an open colour panel
constexpr int kHighlightOffset = 32; // the highlight panel sits this much further right
const QString kMonoFamily = QStringLiteral("JetBrains Mono");

// An icon button of the toolbar; it never takes the keyboard by a click, so the selection in
// the area stays where it is while a command runs.
class ToolButton final : public QAbstractButton {
public:
    ToolButton(QString icon, const QString& tooltip, QWidget* parent)
        : QAbstractButton(parent)
        , m_icon(std::move(icon)) {
        setToolTip(tooltip);
        setAccessibleName(tooltip);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFixedSize(kButtonSize, kButtonSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool over = underMouse() || hasFocus() || isDown();
        if (over) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), theme::kRadiusSmall, theme::kRadiusSmall);
            p.fillPath(path, palette::at(palette::slate700, 50));
        }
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

// A row of buttons that wraps onto more rows when it is narrower than they are together.
class Toolbar final : public QWidget {
public:
    using QWidget::QWidget;

    void add(QWidget* item) { m_items.push_back(item); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override {
        int width = 2 * kToolbarPadding;
        for (const QWidget* item : m_items) {
            width += item->width() + kGap;
        }
        return {width - kGap, place(width, false)};
    }
    QSize minimumSizeHint() const override {
        return {kButtonSize + 2 * kToolbarPadding, place(kButtonSize + 2 * kToolbarPadding, false)};
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }
    // Taken here, so the press does not travel on to the editor as one outside the toolbar.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

private:
    int place(int width, bool apply) const {
        int x = kToolbarPadding;
        int y = kToolbarPadding;
        for (QWidget* item : m_items) {
            if (x > kToolbarPadding && x + item->width() > width - kToolbarPadding) {
                x = kToolbarPadding;
                y += kButtonSize + kGap;
            }
            if (apply) {
                item->move(x, y + (kButtonSize - item->height()) / 2);
            }
            x += item->width() + kGap;
        }
        return y + kButtonSize + kToolbarPadding;
    }

    std::vector<QWidget*> m_items;
};

// ---- Formats ----------------------------------------------------------------------------------

bool isInlineCode(const QTextCharFormat& format) {
    return format.fontFamilies().toStringList().value(0) == kMonoFamily;
}

int headingWeight(const QTextBlock& block) {
    const int level = std::min(block.blockFormat().headingLevel(), 3);
    return level > 0 ? contentLooks().heading[level - 1].chars.fontWeight() : QFont::Normal;
}

bool isBold(const QTextCharFormat& format, const QTextBlock& block) {
    return format.fontWeight() >= QFont::DemiBold && format.fontWeight() > headingWeight(block);
}

// Calls `each` with the block and the cursor spanning the selected part of every block the
// selection touches (or the whole block at the caret).
template <typename Each> void forEachSelectedBlock(const QTextCursor& cursor, Each each) {
    QTextDocument* document = cursor.document();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    for (QTextBlock block = document->findBlock(start); block.isValid(); block = block.next()) {
        if (block.position() > end) {
            break;
        }
        QTextCursor part(document);
        part.setPosition(std::max(start, block.position()));
        part.setPosition(std::min(end, block.position() + block.length() - 1),
                         QTextCursor::KeepAnchor);
        each(block, part);
    }
}

// Whether every selected character (or the caret's format) passes `test`.
template <typename Test> bool allSelected(const QTextCursor& cursor, Test test) {
    if (!cursor.hasSelection()) {
        return test(cursor.charFormat(), cursor.block());
    }
    bool all = true;
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    forEachSelectedBlock(cursor, [&](const QTextBlock& block, const QTextCursor&) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.position() + f.length() > start && f.position() < end &&
                !f.charFormat().isImageFormat() && !test(f.charFormat(), block)) {
                all = false;
            }
        }
    });
    return all;
}

// Applies `format(block)` over the selection, or to what is typed next at the caret.
template <typename Format> void mergeSelected(QTextCursor& cursor, Format format) {
    if (!cursor.hasSelection()) {
        cursor.mergeCharFormat(format(cursor.block()));
        return;
    }
    forEachSelectedBlock(cursor, [&](const QTextBlock& block, QTextCursor& part) {
        if (part.hasSelection()) {
            part.mergeCharFormat(format(block));
        }
    });
}

// A format with the user's inline formatting gone and the look of where it stands kept.
QTextCharFormat withoutInlineFormatting(QTextCharFormat format, const QTextBlock& block) {
    const ContentLooks& looks = contentLooks();
    for (const int property :
         {int(QTextFormat::ForegroundBrush), int(QTextFormat::BackgroundBrush),
          int(QTextFormat::FontWeight), int(QTextFormat::FontItalic),
          int(QTextFormat::FontUnderline), int(QTextFormat::TextUnderlineStyle),
          int(QTextFormat::FontStrikeOut)}) {
        format.clearProperty(property);
    }
    const int level = std::min(block.blockFormat().headingLevel(), 3);
    if (level > 0) {
        format.setForeground(looks.heading[level - 1].chars.foreground());
        format.setFontWeight(looks.heading[level - 1].chars.fontWeight());
    }
    if (block.blockFormat().boolProperty(kQuoteBlockProperty)) {
        format.setForeground(looks.quote.chars.foreground());
        format.setFontItalic(true);
    }
    if (format.isAnchor()) {
        format.setForeground(looks.link.foreground());
        format.setFontUnderline(true);
    } else if (isInlineCode(format)) {
        format.setForeground(looks.inlineCode.foreground());
    }
    return format;
}

void clearInlineFormatting(QTextCursor& cursor) {
    if (!cursor.hasSelection()) {
        cursor.setCharFormat(withoutInlineFormatting(cursor.charFormat(), cursor.block()));
        return;
    }
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    forEachSelectedBlock(cursor, [&](const QTextBlock& block, const QTextCursor&) {
        std::vector<std::pair<QTextCursor, QTextCharFormat>> changes;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const int from = std::max(start, f.position());
            const int to = std::min(end, f.position() + f.length());
            if (from >= to || f.charFormat().isImageFormat()) {
                continue;
            }
            QTextCursor part(cursor.document());
            part.setPosition(from);
            part.setPosition(to, QTextCursor::KeepAnchor);
            changes.emplace_back(part, withoutInlineFormatting(f.charFormat(), block));
        }
        for (auto& [part, format] : changes) {
            part.setCharFormat(format);
        }
    });
}

// Gives every character of `block` the look of the block kind: its colour where the user gave
// none, and the given weight, size and italics.
void restyleBlock(const QTextBlock& block, const QTextCharFormat& look, const QColor& previous) {
    QTextCursor cursor(block);
    std::vector<std::pair<QTextCursor, QTextCharFormat>> changes;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        QTextCharFormat format = f.charFormat();
        if (format.isImageFormat()) {
            continue;
        }
        if (previous.isValid() && format.foreground().color() == previous) {
            format.clearForeground();
        }
        if (!format.hasProperty(QTextFormat::ForegroundBrush) && !format.isAnchor() &&
            !isInlineCode(format)) {
            format.setForeground(look.foreground());
        }
        for (const int property : {int(QTextFormat::FontWeight), int(QTextFormat::FontPixelSize),
                                   int(QTextFormat::FontItalic)}) {
            if (look.hasProperty(property) &&
                !(property == QTextFormat::FontPixelSize && isInlineCode(format))) {
                format.setProperty(property, look.property(property));
            }
        }
        QTextCursor part = cursor;
        part.setPosition(f.position());
        part.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
        changes.emplace_back(part, format);
    }
    for (auto& [part, format] : changes) {
        part.setCharFormat(format);
    }
    QTextCharFormat blockChars = block.charFormat();
    blockChars.merge(look);
    cursor.setBlockCharFormat(blockChars);
}

void makeHeading(QTextCursor& cursor, int level) {
    const ContentLooks::Block& look = contentLooks().heading[level - 1];
    forEachSelectedBlock(cursor, [&](const QTextBlock& block, QTextCursor& part) {
        const int old = std::min(block.blockFormat().headingLevel(), 3);
        QTextBlockFormat format = block.blockFormat();
        format.setHeadingLevel(level);
        format.setTopMargin(look.block.topMargin());
        format.setBottomMargin(look.block.bottomMargin());
        part.setBlockFormat(format);
        restyleBlock(block, look.chars,
                     old > 0 ? contentLooks().heading[old - 1].chars.foreground().color()
                             : QColor());
    });
}

void makeQuote(QTextCursor& cursor) {
    const ContentLooks::Block& look = contentLooks().quote;
    const QTextBlock first = cursor.document()->findBlock(cursor.selectionStart());
    const QTextBlock last = cursor.document()->findBlock(cursor.selectionEnd());
    forEachSelectedBlock(cursor, [&](const QTextBlock& block, QTextCursor& part) {
        QTextBlockFormat format = block.blockFormat();
        const bool joinsAbove =
            block != first || (block.previous().isValid() &&
                               block.previous().blockFormat().boolProperty(kQuoteBlockProperty));
        format.setProperty(kQuoteBlockProperty, true);
        format.setLeftMargin(look.block.leftMargin());
        if (block.blockFormat().headingLevel() == 0) {
            format.setTopMargin(joinsAbove ? 0 : look.block.topMargin());
            format.setBottomMargin(block == last ? look.block.bottomMargin() : 0);
        }
        part.setBlockFormat(format);
        if (block.blockFormat().headingLevel() == 0) {
            QTextCharFormat chars;
            chars.setForeground(look.chars.foreground());
            chars.setFontItalic(true);
            restyleBlock(block, chars, QColor());
        }
    });
}

void toggleList(QTextCursor& cursor, bool numbered) {
    QTextList* list = cursor.currentList();
    if (list != nullptr && list->format().boolProperty(kNumberedListProperty) == numbered) {
        forEachSelectedBlock(cursor, [&](const QTextBlock& block, QTextCursor& part) {
            if (QTextList* own = block.textList()) {
                own->remove(block);
                QTextBlockFormat format = block.blockFormat();
                format.setIndent(0);
                part.setBlockFormat(format);
            }
        });
    } else if (list != nullptr) {
        QTextListFormat format = list->format();
        format.setProperty(kNumberedListProperty, numbered);
        list->setFormat(format);
    } else {
        cursor.createList(numbered ? contentLooks().numbered : contentLooks().bulleted);
    }
}

// Puts a block of `look` where the caret is, followed by an empty paragraph for the caret. An
// empty caret block becomes the new block; text around the caret stays in blocks of its own
// kind on either side, so a heading or quote split by the insertion stays one.
void insertBlock(QTextCursor& cursor, const ContentLooks::Block& look, const QString& text) {
    cursor.removeSelectedText();
    const QTextBlockFormat around = cursor.blockFormat();
    const QTextCharFormat aroundChars = cursor.blockCharFormat();
    const QTextBlock block = cursor.block();
    const bool atStart = cursor.position() == block.position();
    const bool atEnd = cursor.position() == block.position() + block.length() - 1;
    const bool empty = block.text().isEmpty();
    // An empty heading or quote stays what it is; the new block goes after it.
    const bool plain = around.headingLevel() == 0 && !around.boolProperty(kQuoteBlockProperty);
    if (empty && plain) {
        cursor.setBlockFormat(look.block);
        cursor.setBlockCharFormat(look.chars);
    } else if (atStart && !empty) {
        cursor.insertBlock(around, aroundChars);
        cursor.movePosition(QTextCursor::PreviousBlock);
        cursor.setBlockFormat(look.block);
        cursor.setBlockCharFormat(look.chars);
    } else {
        cursor.insertBlock(look.block, look.chars);
    }
    if (!text.isEmpty()) {
        cursor.insertText(text, look.chars);
    }
    if (atStart && !empty) {
        cursor.movePosition(QTextCursor::NextBlock);
    } else if (atEnd) {
        cursor.insertBlock(contentLooks().paragraph.block, contentLooks().paragraph.chars);
    } else {
        cursor.insertBlock(around, aroundChars);
        cursor.movePosition(QTextCursor::StartOfBlock);
    }
}

} // namespace

RichTextEditor::RichTextEditor(std::string_view value, const QString& placeholder, QWidget* parent)
    : QWidget(parent)
    , m_area(new RichTextArea(this))
    , m_toolbar(new Toolbar(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(1); // the toolbar's bottom border
    layout->addWidget(m_toolbar);
    layout->addWidget(m_area);
    layout->addStretch(1); // given more height than the area takes, the box ends in its fill
    m_toolbar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_area->setPlaceholderText(placeholder);
    m_area->fill(value);
    m_area->setOnEdit([this] { edited(); });
    m_area->setKeyHandler([this](QKeyEvent* event) { return handleKey(event); });

    const auto choose = [this](bool highlight) {
        return [this, highlight](const QString& value) {
            closePanels();
            command([&](QTextCursor& cursor) {
                if (value == QStringView(kTransparent)) {
                    clearInlineFormatting(cursor);
                    return;
                }
                QColor colour = QColor::fromString(QStringView(value).left(7));
                if (value.size() == 9) {
                    colour.setAlpha(QStringView(value).mid(7).toInt(nullptr, 16));
                }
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
    // Tab runs as the eye does: along the toolbar, then into the area.
    QWidget* previous = nullptr;
    for (QAbstractButton* button : m_toolbar->findChildren<QAbstractButton*>()) {
        if (previous != nullptr) {
            setTabOrder(previous, button);
        }
        previous = button;
    }
    setTabOrder(previous, m_area);
}

RichTextEditor::~RichTextEditor() {
    if (m_watchingPresses) {
        qApp->removeEventFilter(this);
    }
    delete m_link.data();
}

void RichTextEditor::buildToolbar() {
    const auto toggle = [this](auto test, auto set) {
        return [this, test, set] {
            command([&](QTextCursor& cursor) {
                const bool on = !allSelected(cursor, test);
                mergeSelected(cursor, [&](const QTextBlock& block) { return set(on, block); });
            });
        };
    };
    addButton("bold", "Жирный",
              toggle([](const QTextCharFormat& f, const QTextBlock& b) { return isBold(f, b); },
                     [](bool on, const QTextBlock& b) {
                         QTextCharFormat f;
                         f.setFontWeight(on ? QFont::Bold : headingWeight(b));
                         return f;
                     }));
    addButton("italic", "Курсив",
              toggle([](const QTextCharFormat& f, const QTextBlock&) { return f.fontItalic(); },
                     [](bool on, const QTextBlock&) {
                         QTextCharFormat f;
                         f.setFontItalic(on);
                         return f;
                     }));
    addButton("underline", "Подчёркнутый",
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
            text.replace(u'\n', QChar::LineSeparator);
            insertBlock(cursor, contentLooks().code, text);
        });
    });
    addButton("link", "Ссылка", [this] { openLinkDialog(); });
    addButton("minus", "Линия",
              [this] { command([](QTextCursor& c) { insertBlock(c, contentLooks().rule, {}); }); });
    addSeparator();
    addButton("eraser", "Очистить формат",
              [this] { command([](QTextCursor& cursor) { clearInlineFormatting(cursor); }); });
}

void RichTextEditor::addButton(const QString& icon, const QString& tooltip,
                               std::function<void()> action) {
    auto* button = new ToolButton(icon, tooltip, m_toolbar);
    static_cast<Toolbar*>(m_toolbar)->add(button);
    connect(button, &QAbstractButton::clicked, this, std::move(action));
}

void RichTextEditor::addSeparator() {
    static_cast<Toolbar*>(m_toolbar)->add(new Separator(m_toolbar));
}

void RichTextEditor::command(const std::function<void(QTextCursor&)>& change) {
    m_inCommand = true;
    m_changedInCommand = false;
    QTextCursor cursor = m_area->textCursor();
    cursor.beginEditBlock();
    change(cursor);
    cursor.endEditBlock();
    m_area->setTextCursor(cursor);
    m_inCommand = false;
    m_area->setFocus(Qt::OtherFocusReason);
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

bool RichTextEditor::handleKey(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (!(mods & Qt::ControlModifier) || (mods & (Qt::AltModifier | Qt::MetaModifier))) {
        return false;
    }
    const bool shift = mods & Qt::ShiftModifier;
    const auto press = [this](const QString& tooltip) {
        if (QAbstractButton* button = toolButton(tooltip)) {
            button->click();
        }
        return true;
    };
    switch (event->key()) {
    case Qt::Key_B:
        return !shift && press(QStringLiteral("Жирный"));
    case Qt::Key_I:
        return !shift && press(QStringLiteral("Курсив"));
    case Qt::Key_U:
        return !shift && press(QStringLiteral("Подчёркнутый"));
    case Qt::Key_K:
        return !shift && press(QStringLiteral("Ссылка"));
    case Qt::Key_Z:
        shift ? m_area->redo() : m_area->undo();
        return true;
    case Qt::Key_Y:
        m_area->redo();
        return true;
    default:
        return false;
    }
}

void RichTextEditor::togglePanel(ColourPanel* panel) {
    ColourPanel* other = panel == m_textPanel ? m_highlightPanel : m_textPanel;
    other->hide();
    if (panel->isVisible()) {
        closePanels();
        return;
    }
    const QPoint at =
        m_toolbar->geometry().bottomLeft() +
        QPoint(kToolbarPadding + (panel == m_highlightPanel ? kHighlightOffset : 0), kPanelGap);
    panel->move(at);
    const bool fromKeyboard = m_toolbar->isAncestorOf(QApplication::focusWidget());
    panel->show();
    panel->raise();
    if (fromKeyboard) {
        // Opened by keyboard: the keyboard goes on into the swatches.
        panel->swatches().value(0)->setFocus(Qt::TabFocusReason);
    }
    if (!m_watchingPresses) {
        qApp->installEventFilter(this);
        m_watchingPresses = true;
    }
}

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
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        const auto* widget = static_cast<QWidget*>(watched);
        const auto inside = [widget](const QWidget* part) {
            return widget == part || part->isAncestorOf(widget);
        };
        if (!inside(m_toolbar) && !inside(m_textPanel) && !inside(m_highlightPanel)) {
            closePanels();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RichTextEditor::openLinkDialog() {
    closePanels();
    if (!m_link) {
        m_link = new LinkDialog(window(), [this](const QString& address, const QString& text) {
            m_area->setFocus(Qt::OtherFocusReason);
            command([&](QTextCursor& cursor) {
                const QTextCharFormat before = cursor.charFormat();
                QTextCharFormat link = before;
                link.setAnchor(true);
                link.setAnchorHref(address);
                link.setForeground(contentLooks().link.foreground());
                link.setFontUnderline(true);
                cursor.insertText(text, link);
                cursor.setCharFormat(before); // typing goes on outside the link
            });
        });
    }
    m_link->open();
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

QAbstractButton* RichTextEditor::toolButton(const QString& tooltip) const {
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        if (button->toolTip() == tooltip) {
            return button;
        }
    }
    return nullptr;
}

void RichTextEditor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    p.save();
    p.setClipPath(box);
    const QRect bar = m_toolbar->geometry();
    p.fillRect(bar, palette::at(palette::slate800, 50));
    p.fillRect(QRect(bar.left(), bar.bottom() + 1, bar.width(), 1), palette::slate700);
    p.fillRect(QRect(m_area->geometry().topLeft(), rect().bottomRight()),
               palette::at(palette::slate900, 50));
    p.restore();
    p.strokePath(box, QPen(palette::slate700, 1));
}

} // namespace quillary::ui

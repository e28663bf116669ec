/*
 * Builds a scrolling sheet of shortcuts from the table that keys::sheet() returns. All labels are
 * made once, in the constructor, so opening only shows the dialog and sets the scroll position.
 * Headings and key labels are also kept in lists, in sheet order: the first to find a section to
 * scroll to, the second to give the key column one width. Closing merely hides the dialog, which
 * leaves it ready to be opened again.
 */
#include "ui/dialogs/KeySheet.h"

#include "ui/frame/Keys.h"
#include "ui/theme/Button.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace quillary::ui {

namespace {

constexpr int kWidth = 680;
constexpr int kPadding = 24;

// The colour goes in through WindowText, the palette role a label draws its text with. The parent
// owns the label.
QLabel* label(const QString& text, const QFont& font, const QColor& ink, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    QPalette colours = l->palette();
    colours.setColor(QPalette::WindowText, ink);
    l->setPalette(colours);
    return l;
}

// The keys of a line as key-caps: monospace on slate-700, rounded, one cap per key of a
// combination.
QString capsOf(const QString& keys) {
    QString html;
    // Only " / " with its spaces separates caps: "F1 / Ctrl+/" gives two, and the slash inside the
    // second combination stays part of its cap.
    const QStringList alternatives = keys.split(QStringLiteral(" / "));
    for (int a = 0; a < alternatives.size(); ++a) {
        if (a > 0) {
            html += QStringLiteral("<span style=\"color:%1\">&nbsp;/&nbsp;</span>")
                        .arg(palette::slate300.name());
        }
        // The key text is escaped, as a key like "<" would otherwise be read as markup. The three
        // arguments are filled in together, so a "%1" in the text would not be replaced in turn.
        html +=
            QStringLiteral("<span style=\"background-color:%1; color:%2\">&nbsp;%3&nbsp;</span>")
                .arg(palette::slate600.name(), palette::defaultText.name(),
                     alternatives[a].toHtmlEscaped());
    }
    return html;
}

} // namespace

KeySheet::KeySheet(QWidget* window)
    : DialogFrame(window, kWidth, 0.85, 60, theme::kRadiusLarge) {
    QWidget* face = panel();
    auto* column = new QVBoxLayout(face);
    column->setContentsMargins(kPadding, kPadding - 4, kPadding, kPadding);
    column->setSpacing(12);

    auto* head = new QHBoxLayout;
    // The stretch of 1 gives the heading the spare width and pushes the button to the right edge.
    head->addWidget(label(QStringLiteral("Горячие клавиши"),
                          theme::font(theme::Family::Sans, 16, 600), palette::cyan400, face),
                    1);
    m_close = new theme::Button(&theme::ghostButton(), QStringLiteral("x"),
                                QStringLiteral("Закрыть"), face);
    head->addWidget(m_close);
    column->addLayout(head);

    auto* body = new DialogBody;
    auto* sections = new QVBoxLayout(body);
    // The 8 on the right keeps the text off the scroll bar.
    sections->setContentsMargins(0, 0, 8, 0);
    sections->setSpacing(16);
    for (const keys::Section& section : keys::sheet()) {
        auto* block = new QVBoxLayout;
        block->setSpacing(6);
        QLabel* title = label(section.title, theme::font(theme::Family::Sans, 13, 600),
                              palette::slate200, body);
        title->setAccessibleName(section.title);
        block->addWidget(title);
        m_sections.push_back(title);
        // Each section has its own grid, so the grids don't share column widths; the pass after
        // the loop evens them out.
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(16);
        grid->setVerticalSpacing(6);
        // Spare width goes to the descriptions, while the key column stays as narrow as its caps
        // allow.
        grid->setColumnStretch(1, 1);
        int row = 0;
        for (const keys::Line& line : section.lines) {
            QLabel* caps = label(capsOf(line.keys), theme::font(theme::Family::Mono, 12),
                                 palette::slate200, body);
            caps->setTextFormat(Qt::RichText);
            QLabel* what =
                label(line.what, theme::font(theme::Family::Sans, 13), palette::slate200, body);
            what->setWordWrap(true);
            // Read as one: the keys, then what they do.
            caps->setAccessibleName(line.keys + QStringLiteral(" — ") + line.what);
            what->setAccessibleName(line.what);
            grid->addWidget(caps, row, 0, Qt::AlignLeft | Qt::AlignTop);
            grid->addWidget(what, row, 1);
            m_lines.push_back(caps);
            ++row;
        }
        block->addLayout(grid);
        sections->addLayout(block);
    }
    // One column of keys down the whole sheet.
    int widest = 0;
    // Must run after every section is built, since the widest caps may be in the last one. Labels
    // of 90, 140 and 110 all end up at least 140 wide, so the descriptions start at the same place
    // in each grid.
    for (const QLabel* caps : m_lines) {
        widest = std::max(widest, caps->sizeHint().width());
    }
    for (QLabel* caps : m_lines) {
        caps->setMinimumWidth(widest);
    }
    // Takes up the height left over, so that a short sheet stays at the top instead of spreading
    // out.
    sections->addStretch(1);
    m_body = scrollingBody(body, face);
    column->addWidget(m_body, 1);

    connect(m_close, &QAbstractButton::clicked, this, [this] { hide(); });
}

// Shows the dialog before scrolling and puts the keyboard on the close button. A name that matches
// no heading leaves the sheet at the top.
void KeySheet::open(const QString& section) {
    DialogFrame::open(m_close);
    QScrollBar* bar = m_body->verticalScrollBar();
    // The dialog is reused, so the bar may still stand where the last reader left it.
    bar->setValue(0);
    if (QLabel* title = sectionTitle(section)) {
        // Heading positions and the bar's range depend on the layout, so it is brought up to date
        // before they are used.
        m_body->widget()->layout()->activate();
        // The heading's distance from the top of the body is the scroll value that brings it to
        // the upper edge. Near the end the bar stops at its maximum, and the heading then stands
        // lower.
        bar->setValue(title->mapTo(m_body->widget(), QPoint(0, 0)).y());
    }
}

// The match is exact, case included, and the first one wins.
QLabel* KeySheet::sectionTitle(const QString& section) const {
    for (QLabel* title : m_sections) {
        if (title->text() == section) {
            return title;
        }
    }
    return nullptr;
}

// The same keys close the sheet whichever child has the focus, if that child leaves them
// unhandled. Modifiers must match exactly: plain Escape, plain F1 and Ctrl+/ close it, while
// Shift+F1 goes on to the base class.
void KeySheet::keyPressEvent(QKeyEvent* event) {
    const bool closing = (event->key() == Qt::Key_Escape || event->key() == Qt::Key_F1) &&
                         event->modifiers() == Qt::NoModifier;
    if (closing || (event->key() == Qt::Key_Slash && event->modifiers() == Qt::ControlModifier)) {
        hide();
        return;
    }
    DialogFrame::keyPressEvent(event);
}

} // namespace quillary::ui

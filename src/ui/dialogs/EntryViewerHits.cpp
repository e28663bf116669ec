// The entry viewer's marks of a search: kept apart from the dialog's own controls.

#include "ui/dialogs/EntryViewer.h"
#include "ui/frame/Keys.h"
#include "ui/theme/HitStyle.h"
#include "ui/widgets/ContentView.h"
#include "ui/widgets/DisplayText.h"

#include <QScrollBar>
#include <QShortcut>
#include <QTextCursor>

namespace quillary::ui {

// A non-empty query builds the matcher first, since both marking passes read m_search. The
// shortcuts are made while no search is set yet; later queries only swap the matcher, and stepHit
// works on whatever hits are then current.
void EntryViewer::showSearchHits(const std::string& query) {
    const bool first = !m_search;
    m_search.reset();
    if (!query.empty()) {
        m_search.emplace(query);
    }
    markTitleHits();
    markContentHits();
    if (first) {
        for (const auto& [keys, by] :
             {std::pair{keys::kNextHit, 1}, std::pair{keys::kPreviousHit, -1}}) {
            auto* shortcut = new QShortcut(keys::sequence(keys), this);
            // The keys work while the focus is in the dialog or in one of its children, such as
            // the content view.
            shortcut->setContext(Qt::WidgetWithChildrenShortcut);
            // `by` is copied into the lambda, as the loop's pair is gone by the time the key is
            // pressed.
            connect(shortcut, &QShortcut::activated, this, [this, by = by] { stepHit(by); });
        }
    }
}

void EntryViewer::markTitleHits() {
    if (!m_search || !m_shown) {
        return;
    }
    const QString title = displayTitle(*m_shown);
    const std::vector<TextHit> hits = textHits(*m_search, title);
    // Without a hit the label goes back to plain text, so a title holding "<b>" is shown letter
    // for letter, and the accessible name set for marked text is dropped.
    if (hits.empty()) {
        m_title->setTextFormat(Qt::PlainText);
        m_title->setText(title);
        m_title->setAccessibleName(QString());
        return;
    }
    // The label's rich text draws no translucency: the wash is mixed with the panel beneath.
    const theme::HitStyle& style = theme::hitStyle();
    const QString open =
        QStringLiteral("<span style=\"background-color:%1; color:%2\">")
            .arg(theme::washed(palette::slate800, style.fill).name(), style.text.name());
    QString html = QStringLiteral("<span style=\"white-space:pre-wrap\">");
    int at = 0;
    // Hits must come in ascending order without overlap, as `at` only moves forward. They count
    // characters of the raw title, so each piece is cut first and escaped after: for "a<b c" with
    // a hit at 2 of length 1, "a&lt;" is added, then "b" in its span, then " c" from position 3.
    for (const TextHit& hit : hits) {
        html += title.mid(at, hit.from - at).toHtmlEscaped() + open +
                title.mid(hit.from, hit.length).toHtmlEscaped() + QStringLiteral("</span>");
        at = hit.from + hit.length;
    }
    html += title.mid(at).toHtmlEscaped() + QStringLiteral("</span>");
    m_title->setTextFormat(Qt::RichText);
    m_title->setText(html);
    m_title->setAccessibleName(title); // read as the title, not as its markup
}

void EntryViewer::markContentHits() {
    m_hits = m_search ? documentHits(*m_search, *m_content->document()) : std::vector<TextHit>();
    m_currentHit = m_hits.empty() ? -1 : 0;
    paintContentHits();
    if (m_currentHit >= 0) {
        scrollToCurrentHit();
    }
}

// Extra selections lie over the document without changing its text. The whole list is replaced
// each time, so an empty m_hits also takes away the old marks.
void EntryViewer::paintContentHits() {
    const theme::HitStyle& style = theme::hitStyle();
    QList<QTextEdit::ExtraSelection> marks;
    marks.reserve(static_cast<qsizetype>(m_hits.size()));
    for (std::size_t i = 0; i < m_hits.size(); ++i) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(m_content->document());
        mark.cursor.setPosition(m_hits[i].from);
        mark.cursor.setPosition(m_hits[i].from + m_hits[i].length, QTextCursor::KeepAnchor);
        mark.format.setBackground(static_cast<int>(i) == m_currentHit ? style.currentFill
                                                                      : style.fill);
        mark.format.setForeground(style.text);
        marks << mark;
    }
    m_content->setExtraSelections(marks);
}

void EntryViewer::stepHit(int by) {
    const int count = static_cast<int>(m_hits.size());
    if (count == 0) {
        return;
    }
    // The remainder keeps the sign in C++, hence the added count: with 3 hits, stepping back from
    // 0 gives -1, then 2; stepping on from 2 gives 0.
    m_currentHit = ((m_currentHit + by) % count + count) % count;
    paintContentHits();
    scrollToCurrentHit();
}

// Needs a valid m_currentHit; both callers make sure of at least one hit first.
void EntryViewer::scrollToCurrentHit() {
    const TextHit& hit = m_hits[static_cast<std::size_t>(m_currentHit)];
    // Brought into view by the cursor (no selection: the mark is the extra selection's), then
    // set a third of the way down, with room above it for what leads up to it.
    QTextCursor cursor(m_content->document());
    cursor.setPosition(hit.from);
    m_content->setTextCursor(cursor);
    const QRect at = m_content->cursorRect(cursor);
    const int height = m_content->viewport()->height();
    // The rectangle is relative to the viewport. At height 600 a hit between 100 and 500 stays
    // put; one with its top at 550 moves the bar by 350 and lands at 200.
    if (at.top() < height / 6 || at.bottom() > height - height / 6) {
        QScrollBar* bar = m_content->verticalScrollBar();
        bar->setValue(bar->value() + at.top() - height / 3);
    }
    m_content->ensureCursorVisible();
}

} // namespace quillary::ui

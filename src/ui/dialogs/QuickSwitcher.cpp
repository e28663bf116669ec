/*
 * Shows a text field over a list of matches and reports the row that is chosen. Each `open()`
 * brings a mode, which sets the wording, and a finder, which `refresh()` calls with the field's
 * text on every change to fill the list. The field keeps the keyboard while an event filter turns
 * its arrow and page keys into steps through the list. Enter and an activated row both go through
 * `choose()`, which hides the switcher before calling `m_onChoose`.
 */
#include "ui/dialogs/QuickSwitcher.h"

#include "ui/theme/Fonts.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quillary::ui {

namespace {

constexpr int kWidth = 560;
constexpr int kPadding = 12;

const QString kPlacesPrompt = QStringLiteral("Перейти к…");
const QString kCommandsPrompt = QStringLiteral("Команда…");

} // namespace

// `window` must not be null: besides being the parent, it is watched for resizes.
QuickSwitcher::QuickSwitcher(QWidget* window, std::function<void(const SwitcherItem&)> onChoose)
    : DialogFrame(window, kWidth, 0.8, 60, theme::kRadiusLarge)
    , m_onChoose(std::move(onChoose)) {
    QWidget* face = panel();
    auto* column = new QVBoxLayout(face);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QWidget(face);
    auto* topLine = new QVBoxLayout(top);
    topLine->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    m_field = dialogField(15, top);
    topLine->addWidget(m_field);
    column->addWidget(top);

    auto* band = new DialogBand(Qt::TopEdge, palette::slate700, face);
    auto* listLine = new QVBoxLayout(band);
    listLine->setContentsMargins(0, 0, 0, 0);
    m_list = new SwitcherList(band);
    listLine->addWidget(m_list);
    column->addWidget(band, 1);

    auto* foot = new DialogBand(Qt::TopEdge, palette::slate700, face);
    auto* footLine = new QVBoxLayout(foot);
    footLine->setContentsMargins(kPadding + 4, 7, kPadding, 8);
    m_hint = new QLabel(foot);
    m_hint->setFont(theme::font(theme::Family::Sans, 11));
    QPalette hintInk = m_hint->palette();
    hintInk.setColor(QPalette::WindowText, palette::slate200);
    m_hint->setPalette(hintInk);
    footLine->addWidget(m_hint);
    column->addWidget(foot);

    setTabOrder(m_field, m_list);
    m_field->installEventFilter(this);
    // Every change counts, typed or set through the accessibility interface.
    connect(m_field, &QLineEdit::textChanged, this, [this] { refresh(); });
    // The current row may not exist when nothing was found; `choose()` checks the range.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { choose(m_list->currentRow()); });
    m_list->setOnActivate([this](int row) { choose(row); });
    // The frame covers its window whatever the window's size.
    window->installEventFilter(this);
}

void QuickSwitcher::open(Mode mode, Finder find) {
    m_mode = mode;
    // Set before the field is cleared below, since clearing runs `refresh()` and must already use
    // the new finder.
    m_find = std::move(find);
    const QString& prompt = mode == Mode::Places ? kPlacesPrompt : kCommandsPrompt;
    m_field->setPlaceholderText(prompt);
    m_field->setAccessibleName(prompt);
    m_list->setAccessibleName(mode == Mode::Places ? QStringLiteral("Найдено")
                                                   : QStringLiteral("Команды"));
    m_hint->setText(mode == Mode::Places
                        ? QStringLiteral("↑ ↓ — выбор · Enter — открыть · Esc — закрыть")
                        : QStringLiteral("↑ ↓ — выбор · Enter — выполнить · Esc — закрыть"));
    // Clearing an empty field emits no `textChanged`, so the list is refreshed directly in that
    // case; either way it is filled once.
    if (m_field->text().isEmpty()) {
        refresh();
    } else {
        m_field->clear(); // lists afresh through textChanged
    }
    // Already open, as when switching from places to commands: the contents are new by now and
    // only the focus has to return to the field.
    if (isVisible()) {
        m_field->setFocus(Qt::OtherFocusReason);
        return;
    }
    DialogFrame::open(m_field);
}

void QuickSwitcher::refresh() {
    // Without a finder the list is simply emptied.
    m_list->setItems(m_find ? m_find(m_field->text()) : std::vector<SwitcherItem>{});
}

void QuickSwitcher::choose(int row) {
    if (row < 0 || row >= m_list->count()) {
        return;
    }
    // A copy, because the callback may open the switcher again and replace the list's items while
    // the choice is still in use.
    const SwitcherItem chosen = m_list->item(row);
    hide(); // the focus goes back before the choice opens anything
    if (m_onChoose) {
        m_onChoose(chosen);
    }
}

// Takes Escape when a widget other than the field has the focus and lets the key through; the
// field's own Escape is caught in `eventFilter()`.
void QuickSwitcher::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    DialogFrame::keyPressEvent(event);
}

bool QuickSwitcher::eventFilter(QObject* watched, QEvent* event) {
    // The window already has its new size when this event arrives. The event is not consumed, so
    // the window still handles it.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        setGeometry(parentWidget()->rect());
    }
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Up:
            m_list->step(-1);
            // Returning true keeps the key from the field, so its cursor stays put while the row
            // moves.
            return true;
        case Qt::Key_Down:
            m_list->step(1);
            return true;
        case Qt::Key_PageUp:
            m_list->step(-SwitcherList::kRowsShown);
            return true;
        case Qt::Key_PageDown:
            m_list->step(SwitcherList::kRowsShown);
            return true;
        case Qt::Key_Escape:
            hide();
            return true;
        // Other keys, Enter among them, go on to the field, which types them or emits
        // `returnPressed`.
        default:
            break;
        }
    }
    return DialogFrame::eventFilter(watched, event);
}

} // namespace quillary::ui
